/*
 * Holds the fixed code lists of request fields. Each Entry pairs a code with a label, and TipoRec
 * also carries a third text. entries builds every list once into a static array indexed by the
 * List value. isValid, labelOf and codeOf scan one list linearly and take the first exact match.
 * labelOf and codeOf give nullopt when nothing matches.
 */
#include "requests/CodeLists.h"

namespace zol::CodeLists {
namespace {

// Builds a fresh list per call; a List value with no case gives an empty list.
QList<Entry> build(List list)
{
    switch (list) {
    case List::TipoRec:
        return {{QStringLiteral("1"), QStringLiteral("Permesso di costruire / Certificato di Agibilità"),
                 QStringLiteral("Permesso di Costruire / Certificato di Agibilità")},
                {QStringLiteral("2"), QStringLiteral("Denuncia di inizio attività (ZOL)"),
                 QStringLiteral("Denuncia di Inizio Attività")}};
    case List::QualificaRichiedente:
        return {{QStringLiteral("1"), QStringLiteral("1- Proprietario"), {}},
                {QStringLiteral("2"), QStringLiteral("2- Usufruttuario"), {}},
                {QStringLiteral("3"), QStringLiteral("3- Titolare di altro diritto sull'immobile"), {}},
                {QStringLiteral("4"),
                 QStringLiteral("4- Rappresentante legale o volontario di uno degli aventi titolo"),
                 {}}};
    case List::TipologiaIntervento:
        return {
            {QStringLiteral("1"),
             QStringLiteral("1- Interventi di manutenzione ordinaria (art. 3, comma 1, lett. a) DPR 380/2001"),
             {}},
            {QStringLiteral("2"),
             QStringLiteral("2- Interventi di manutenzione straordinaria (art. 3, comma 1, lett. b) DPR 380/2001"),
             {}},
            {QStringLiteral("3"),
             QStringLiteral(
                 "3- Interventi di restauro e di risanamento conservativo (art. 3, comma 1, lett. c) DPR 380/2001"),
             {}},
            {QStringLiteral("4"),
             QStringLiteral("4- Interventi di ristrutturazione edilizia (art. 3, comma 1, lett. d) DPR 380/2001"),
             {}},
            {QStringLiteral("5"),
             QStringLiteral("5- Interventi di nuova costruzione (art. 3, comma 1, lett. e) DPR 380/2001"),
             {}},
            {QStringLiteral("6"),
             QStringLiteral("6- Interventi di ristrutturazione urbanistica (art. 3, comma 1, lett. f) DPR 380/2001"),
             {}},
            {QStringLiteral("7"), QStringLiteral("7- Altro"), {}}};
    case List::TipologiaRichiesta:
        return {{QStringLiteral("0"), QStringLiteral("0- Rilascio"), {}},
                {QStringLiteral("1"), QStringLiteral("1- Cessazione"), {}}};
    case List::QualificaProfessionista:
        return {{QStringLiteral("0"), QStringLiteral("0- Progettista"), {}},
                {QStringLiteral("1"), QStringLiteral("1- Direttore dei lavori"), {}},
                {QStringLiteral("2"), QStringLiteral("2- Progettista e direttore dei lavori"), {}}};
    case List::TipoUnita:
        return {{QStringLiteral("F"), QStringLiteral("Fabbricati"), {}},
                {QStringLiteral("T"), QStringLiteral("Terreni"), {}}};
    case List::TipoParticella:
        // The empty first entry lets isValid accept an empty code for this list, and labelOf gives
        // an empty label for it.
        return {{QStringLiteral(""), QStringLiteral(""), {}},
                {QStringLiteral("F"), QStringLiteral("Fondiario"), {}},
                {QStringLiteral("E"), QStringLiteral("Edificiale"), {}}};
    case List::TipoRichiedente:
        return {{QStringLiteral("P"), QStringLiteral("Persona Fisica"), {}},
                {QStringLiteral("A"), QStringLiteral("Persona non fisica"), {}}};
    case List::Sesso:
        return {{QStringLiteral("M"), QStringLiteral("Maschile"), {}},
                {QStringLiteral("F"), QStringLiteral("Femminile"), {}}};
    case List::Albo:
        return {{QStringLiteral("1"), QStringLiteral("Agronomo"), {}},
                {QStringLiteral("2"), QStringLiteral("Architetto"), {}},
                {QStringLiteral("3"), QStringLiteral("Geometra"), {}},
                {QStringLiteral("4"), QStringLiteral("Ingegnere"), {}},
                {QStringLiteral("5"), QStringLiteral("Perito"), {}},
                {QStringLiteral("6"), QStringLiteral("Altro"), {}}};
    }
    return {};
}

} // namespace

const QList<Entry>& entries(List list)
{
    // The static local is built once on first use, even with concurrent callers (C++11). The array
    // is indexed by int(list), so its order must follow the enum's numbering.
    static const QList<Entry> lists[] = {
        build(List::TipoRec),
        build(List::QualificaRichiedente),
        build(List::TipologiaIntervento),
        build(List::TipologiaRichiesta),
        build(List::QualificaProfessionista),
        build(List::TipoUnita),
        build(List::TipoParticella),
        build(List::TipoRichiedente),
        build(List::Sesso),
        build(List::Albo),
    };
    return lists[int(list)];
}

// Codes are compared exactly and case-sensitively, so "f" is not a valid Sesso code while "F" is.
bool isValid(List list, const QString& code)
{
    for (const Entry& e : entries(list))
        if (e.code == code)
            return true;
    return false;
}

std::optional<QString> labelOf(List list, const QString& code)
{
    for (const Entry& e : entries(list))
        if (e.code == code)
            return e.label;
    return std::nullopt;
}

// The reverse lookup needs the exact label text; for TipoRec, "Denuncia di inizio attività (ZOL)"
// gives "2".
std::optional<QString> codeOf(List list, const QString& label)
{
    for (const Entry& e : entries(list))
        if (e.label == label)
            return e.code;
    return std::nullopt;
}

} // namespace zol::CodeLists

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zol {

// The coded fields of requests, their detail rows and the registries: each list with the codes
// that are stored and the labels the drop-downs show, in the order they are offered. Fixed data
// of the program, the one place where the codes are known: the entry windows fill their
// drop-downs from here, the transmission file and its validator check the stored codes against
// it. Codes are stored, written and handed to reports as they are; only the labels are shown.
namespace CodeLists {

enum class List {
    TipoRec,                 // RICHIESTE.TIPO_REC
    QualificaRichiedente,    // RICHIESTE.QUALIFICA_RICHIEDENTE and BENEFICIARI.QUALIFICA
    TipologiaIntervento,     // RICHIESTE.TIPOLOGIA_INTERVENTO
    TipologiaRichiesta,      // RICHIESTE.TIPOLOGIA_RICHIESTA
    QualificaProfessionista, // MDPROF.QUALIFICA
    TipoUnita,               // CATASTO.TIPO_UNITA
    TipoParticella,          // CATASTO.TIPO_PARTICELLA (may stay empty)
    TipoRichiedente,         // RICHIEDENTI.TIPO_RICHIEDENTE
    Sesso,                   // RICHIEDENTI.PERS_SESSO
    Albo,                    // PROFESSIONISTI.ALBO (stored as a whole number)
};

struct Entry
{
    QString code;
    QString label;
    // For TipoRec: the request editor's caption for this kind; empty for the other lists.
    QString caption;
};

// The entries of a list, in the order the drop-down offers them.
const QList<Entry>& entries(List list);

// True when code is one of the list's codes, exactly (case included). The empty code is valid
// only where the list has an empty entry (TipoParticella).
bool isValid(List list, const QString& code);

// The label of a stored code; nullopt for a code outside the list.
std::optional<QString> labelOf(List list, const QString& code);

// The code of a label as the drop-down shows it; nullopt for a label outside the list.
std::optional<QString> codeOf(List list, const QString& label);

} // namespace CodeLists
} // namespace zol

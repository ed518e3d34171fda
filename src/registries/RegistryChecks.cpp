/*
 * Builds the text of each registry check. Every failed rule appends one line ending in a line
 * break, in the order of the fields. An empty result means the entry may be saved; a non-empty one
 * is shown after kHeading. blank() counts a field that CodeRules::trimBlanks reduces to nothing as
 * missing.
 */
#include "registries/RegistryChecks.h"

#include "fiscal/CodeLengthRules.h"

namespace zol::RegistryChecks {

namespace {
bool blank(const QString& s)
{
    return CodeRules::trimBlanks(s).isEmpty();
}
} // namespace

QString richiedentePersona(const QString& cognome, const QString& nome, const QDate& nascita, bool dateTyped,
                           const QString& sesso)
{
    QString out;
    if (blank(cognome))
        out += QStringLiteral("Cognome - campo obbligatorio\n");
    if (blank(nome))
        out += QStringLiteral("Nome - campo obbligatorio\n");
    // An invalid date gives one of two lines: with dateTyped true (for example 31/02/2008) it is
    // "non valida", and with an empty field it is "campo obbligatorio".
    if (!nascita.isValid())
        out += dateTyped ? QStringLiteral("Data di nascita non valida\n")
                         : QStringLiteral("Data di nascita - campo obbligatorio\n");
    if (blank(sesso))
        out += QStringLiteral("Sesso - campo obbligatorio\n");
    return out;
}

QString richiedenteSoggetto(const QString& denominazione)
{
    return blank(denominazione) ? QStringLiteral("Denominazione - campo obbligatorio\n") : QString();
}

QString professionista(const QString& codiceFiscale, const QString& albo)
{
    QString out;
    if (!CodeRules::isValidProfessionalCodiceFiscale(codiceFiscale))
        out += CodeRules::kProfessionalCodiceFiscaleInvalid + QLatin1Char('\n');
    if (blank(albo))
        out += QStringLiteral("Albo - campo obbligatorio\n");
    return out;
}

QString impresa(const QString& denominazione, qlonglong idComune)
{
    QString out;
    if (blank(denominazione))
        out += QStringLiteral("Denominazione - campo obbligatorio\n");
    // An id of zero or below counts as no municipality chosen.
    if (idComune <= 0)
        out += QStringLiteral("Comune della sede - campo obbligatorio\n");
    return out;
}

} // namespace zol::RegistryChecks

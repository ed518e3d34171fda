#pragma once

#include <QDate>
#include <QString>

namespace zol {

// The checks the registry editors make on "Salva". Each gives one line per problem, each line
// ending with a line break, in the order the user reads them; empty when the entry may be saved.
namespace RegistryChecks {

inline const QString kHeading = QStringLiteral("Sono stati rilevati i seguenti problemi:\n");

// A natural person: surname, first name, birth date and sex are mandatory. dateTyped tells a
// date field holding a date that does not exist (31/02/2008) from an empty one.
QString richiedentePersona(const QString& cognome, const QString& nome, const QDate& nascita, bool dateTyped,
                           const QString& sesso);
// A non-natural person: the name is mandatory.
QString richiedenteSoggetto(const QString& denominazione);
// A professional: a codice fiscale of 16 characters with its check character, and a register.
QString professionista(const QString& codiceFiscale, const QString& albo);
// A company: the name and the seat municipality.
QString impresa(const QString& denominazione, qlonglong idComune);

} // namespace RegistryChecks
} // namespace zol

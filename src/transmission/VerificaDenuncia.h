#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zol {

class MemTable;
class Tdm;
struct ReportRequest;

// One problem found by the check of a whole filing.
struct FilingProblem
{
    // Where the problem belongs, in the order the list shows the groups.
    enum class Group { Ente, Richieste, Anagrafica };
    // Which check finds it: the request editor's, the transmission file's, the codici fiscali's.
    enum class Source { Scheda, CreaFile, CodiceFiscale };

    Group group = Group::Richieste;
    Source source = Source::CreaFile;
    qlonglong idRichiesta = 0; // 0 when the problem belongs to no request
    QString protocollo;        // NUMERO_PROTOCOLLO as stored
    QString richiedente;       // the applicant's name ("ROSSI MARIO", a company's denomination)
    QString text;              // the problem, in the words of the check that finds it

    // One line for a list or a terminal: "Protocollo 45/2007 - ROSSI MARIO - Crea file: ...".
    QString line() const;
};

QString groupTitle(FilingProblem::Group group);
QString sourceTitle(FilingProblem::Source source);

// The outcome of the check of one filing.
struct FilingCheck
{
    bool done = false;    // false: the archive could not be read, see error
    QString error;
    qlonglong requests = 0;
    QList<FilingProblem> problems; // groups in order; the requests' group by protocol number

    bool isClean() const { return done && problems.isEmpty(); }
};

// The text shown when nothing is wrong.
inline const QString kFilingCheckClean =
    QStringLiteral("Nessun problema rilevato: la denuncia è pronta per la creazione del file.");
inline const QString kFilingCheckProgress = QStringLiteral("Verifica della denuncia");

// Lists every problem of every request of the filing idDenuncia, and what the creation of its
// transmission file would report beyond the requests, writing nothing to the archive:
// - the request editor's checks of both stages (RequestChecks.h);
// - what the generation of the file refuses or reports for the request: its pre-checks and the
//   checks of every record (TransmissionRules.h), with the generation's own texts;
// - persons of the request whose codice fiscale differs from the one derived from their data;
// - the Ente's data (group Ente) and the other persons of the registry that the consistency
//   check of the codici fiscali reports (group Anagrafica).
// The rules are the generation's own functions, so that a filing with no problem listed here is
// not refused by the generation. Shows progress while it works.
FilingCheck VerificaDenuncia(Tdm& dm, qlonglong idDenuncia);

// The problems as the report "verifica.frf" prints them: a list with the fields gruppo,
// protocollo, richiedente, controllo and problema, one row per problem, and what the preview
// gets (variables ENTE and DENUNCIA, the filing's name). The list must outlive the preview.
MemTable* newFilingCheckList(QObject* parent);
bool fillFilingCheckList(const FilingCheck& check, MemTable& list, QString* error);
ReportRequest filingCheckReport(Tdm& dm, const QString& denuncia, MemTable* list);

// "Denuncia n. 3 del 2007", for titles.
QString filingTitle(Tdm& dm, qlonglong idDenuncia);

// The order of protocol numbers in the list: by number, then by year ("9/2008" before
// "10/2007" before "10/2008"); protocols that are not of that form after them, by text.
bool protocolLess(const QString& a, const QString& b);

} // namespace zol

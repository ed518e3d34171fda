#pragma once

#include "interaction/Interaction.h"

#include <QList>
#include <QPair>
#include <QString>

namespace zol {

class Tdm;

// The choices of the report dialog "Stampa rapporto", with the values the dialog stores.
struct RequestsReportChoices
{
    QChar tipoReport = QLatin1Char('E'); // 'E' list with the summary data, 'D' full detail
    int anno = 0;                        // 0 every year
    int tipoRichieste = 0;               // 0 every kind, 1 TIPO_REC '1', 2 TIPO_REC '2'

    bool richiedenteChosen = false;
    qlonglong idRichiedente = 0;
    QString richiedenteNome;         // as the drop-down shows it (CDENOM)
    bool ruoloBeneficiario = false;  // false: as applicant ("Richiedente")

    bool professionistaChosen = false;
    qlonglong idProfessionista = 0;
    QString professionistaCognome; // as the drop-down shows it
    QString professionistaNome;    // as the read-only box shows it

    bool impresaChosen = false;
    qlonglong idImpresa = 0;
    QString impresaNome;
};

// An entry of the dialog's drop-downs: the registry id, the text shown, and for a professional
// the first name that the read-only box beside the drop-down shows.
struct ReportChoice
{
    qlonglong id = 0;
    QString text;
    QString nome;
};

// The drop-downs' entries in alphabetical order: every applicant (surname and name of a person,
// denomination of another subject), every professional (surname; name apart), every company.
// Empty with *error when the registry could not be read.
QList<ReportChoice> applicantChoices(Tdm& dm, QString* error);
QList<ReportChoice> professionalChoices(Tdm& dm, QString* error);
QList<ReportChoice> companyChoices(Tdm& dm, QString* error);

// The years the dialog offers after "Tutti": every year the main window's year buttons offer.
QList<int> reportYears();

// The statement, its parameters and the criteria text the choices give.
struct RequestsSelection
{
    QString sql;
    QVariantMap params; // only those the statement contains
    QString criteri;
};
RequestsSelection requestsSelection(const RequestsReportChoices& c);

// Opens the selection on the data module's scratch query Q1 and returns what the preview gets:
// the variables ENTE, ANNUALITA, TIPODOC, CRITERI, Q1 as the master data and
// "richieste_elenco.frf" or "richieste_dettaglio.frf" from the program folder. False with
// *error when the statement could not be opened.
bool requestsReport(Tdm& dm, const RequestsReportChoices& c, ReportRequest* request, QString* error);

// "Esegui": the selection and its preview. False when the report could not be shown (the
// reason has been shown).
bool PrintRichieste(Tdm& dm, const RequestsReportChoices& c);

} // namespace zol

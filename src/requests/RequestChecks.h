#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace zol {

// The checks of a request before it is saved: one source for the request editor (which shows
// them in two stages) and for the check of a whole filing (which lists them for every request).

// One cadastral unit as far as the checks need it.
struct CadastralUnitFacts
{
    QString tipoUnita;
    QString foglio;
    QString particella;
};

// What the checks read of a request: its own fields and its detail rows.
struct RequestFacts
{
    qint64 idRichiedente = 0;
    QString qualificaRichiedente;
    QString tipologiaIntervento;
    QString numeroProtocollo;
    QString tipologiaRichiesta;
    QString tipoRec;          // '1' asks for a start date, '2' does not
    QDate dataPresentazione;  // invalid when missing
    QDate dataInizio;         // invalid when missing
    QString indirizzo;
    int beneficiari = 0;      // beneficiary links
    int professionisti = 0;   // professional links
    QList<CadastralUnitFacts> catasto; // in list order
};

// Leading and trailing blanks removed, nothing else: the archive's texts keep other white
// space as typed. The request checks and the quick searches trim typed codes this way.
QString trimBlanks(const QString& s);

// The heading of the message that lists the problems.
QString requestProblemsHeading();

// Stage 1: what cannot be overridden, in the order the message lists it.
QStringList requestStage1Problems(const RequestFacts& r);

// Stage 2: what the user may choose to save anyway, in order. `startDateRequired` is whether
// the start date field is in use (type '1').
QStringList requestStage2Problems(const RequestFacts& r, bool startDateRequired);

// Index of the first cadastral unit without its kind, sheet or parcel; -1 when every unit has
// all three (or there is none).
int firstIncompleteCadastralUnit(const QList<CadastralUnitFacts>& units);

} // namespace zol

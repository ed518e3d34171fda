#pragma once

#include "archive/EnteSettings.h"
#include "transmission/TransmissionChecks.h"
#include "transmission/TransmissionRecords.h"

#include <QStringList>

namespace zol {

// The rules by which the generation of the transmission file refuses a filing, one function per
// rule. The generation applies them to the Ente, to the current request and to each record it
// writes, stopping at the first refusal; the check of a whole filing (VerificaDenuncia) applies
// the same functions to every request and every record and lists everything, so that a filing
// the check passes is never refused by the generation for a reason the check did not list.
namespace TransmissionRules {

// The pre-check of the Ente's data: the lines the generation shows, in order ("Codice Fiscale
// Ente non valido", "Denominazione Ente non valida", "Codice belfiore del Comune non valido").
QStringList enteProblems(const TEnteSettings& ente);

// What the pre-check reads of a request: its applicant's id and whether it has each kind of
// child that the file requires.
struct RequestPrecheck
{
    qlonglong idRichiedente = 0;
    bool hasBeneficiary = false;
    bool hasUnit = false;
    bool hasProfessional = false;
};

// The pre-check of a request: "Dati richiedente mancanti", "Deve essere dichiarato almeno un
// Beneficiario", "... una unità Catastale", "... un Professionista", in order. An executing
// company is never required.
QStringList requestPrecheckProblems(const RequestPrecheck& r);

// The records. Each builds its record and puts into out what stops it: the record builder's
// reason (a party that is missing or of no known kind, shown as a plain notice), the
// incompleteness of a child record (SegnalaIncompletezza's text), then the values that the file
// cannot carry as stored (TransmissionChecks). The record is to be written only when nothing was
// added to out; out's mode says whether the value checks stop at the first problem.
QString requestRecord(const RichiestaData& request, const SoggettoData* applicant, TransmissionProblems& out);
QString beneficiaryRecord(const ChildKey& key, const SoggettoData* beneficiary, const QString& qualifica,
                          TransmissionProblems& out);
QString unitRecord(const ChildKey& key, const CatastoData& unit, TransmissionProblems& out);
QString professionalRecord(const ChildKey& key, const ProfessionistaData* professional, const QString& qualifica,
                           TransmissionProblems& out);
QString companyRecord(const ChildKey& key, const ImpresaData* company, bool comuneFound, const QString& codiceComune,
                      TransmissionProblems& out);

} // namespace TransmissionRules
} // namespace zol

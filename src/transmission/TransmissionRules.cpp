/*
 * Turns each record of a filing into its text plus the reasons to refuse it, so that the
 * generation and the whole-filing check apply the same rules. Each record function first builds
 * the record and adds a notice when the builder names a missing or unknown party. It then adds an
 * incompleteness entry when a child record fails its Valida check. The TransmissionChecks value
 * checks run only on a record that was built and is complete, and only such a record comes from a
 * non-null party pointer, so dereferencing it there is valid.
 */
#include "transmission/TransmissionRules.h"

#include "fiscal/CodeLengthRules.h"
#include "transmission/TransmissionFile.h"

namespace zol {

// An unknown kind leaves only the prefix; kind "P" for protocol "123" gives "Protocollo n.123.
// Incompletezza dei dati relativi ad un professionista".
QString incompletezzaMessage(const QString& numeroProtocollo, const QString& kind)
{
    QString what;
    if (kind == QLatin1String("B"))
        what = QStringLiteral(". Incompletezza dei dati relativi ad un beneficiario");
    else if (kind == QLatin1String("C"))
        what = QStringLiteral(". Incompletezza di una voce delle unità catastali");
    else if (kind == QLatin1String("P"))
        what = QStringLiteral(". Incompletezza dei dati relativi ad un professionista");
    else if (kind == QLatin1String("I"))
        what = QStringLiteral(". Incompletezza dei dati relativi ad una Impresa esecutrice");
    return QStringLiteral("Protocollo n.") + numeroProtocollo + what;
}

namespace TransmissionRules {
namespace {

void notice(const QString& protocollo, const QString& text, TransmissionProblems& out)
{
    // The builders leave the problem text empty on success, so only a real reason becomes an
    // entry.
    if (!text.isEmpty())
        out.add({protocollo, QStringLiteral("ID_RICHIEDENTE"), text, true});
}

void incomplete(const ChildKey& key, const char* kind, const char* table, TransmissionProblems& out)
{
    // The entry's field is the table the incomplete record comes from.
    out.addAlso({key.numeroProtocollo, QLatin1String(table),
                 incompletezzaMessage(key.numeroProtocollo, QLatin1String(kind)), false});
}

} // namespace

QStringList enteProblems(const TEnteSettings& ente)
{
    QStringList lines;
    if (!CodeRules::isEnteCodiceFiscaleTransmittable(ente.CODICEFISCALE))
        lines << CodeRules::kEnteCodiceFiscaleNotTransmittable;
    if (ente.DENOMINAZIONE.trimmed().isEmpty())
        lines << QStringLiteral("Denominazione Ente non valida");
    if (!CodeRules::isEnteBelfioreTransmittable(ente.BELFIORE))
        lines << CodeRules::kEnteBelfioreNotTransmittable;
    return lines;
}

QStringList requestPrecheckProblems(const RequestPrecheck& r)
{
    QStringList lines;
    // Below 1 catches the default 0 of a request read without an applicant, as well as any
    // negative id.
    if (r.idRichiedente < 1)
        lines << QStringLiteral("Dati richiedente mancanti");
    if (!r.hasBeneficiary)
        lines << QStringLiteral("Deve essere dichiarato almeno un Beneficiario");
    if (!r.hasUnit)
        lines << QStringLiteral("Deve essere dichiarato almeno una unità Catastale");
    if (!r.hasProfessional)
        lines << QStringLiteral("Deve essere dichiarato almeno un Professionista");
    return lines;
}

QString requestRecord(const RichiestaData& request, const SoggettoData* applicant, TransmissionProblems& out)
{
    QString problem;
    const QString record = RecordRichiesta(request, applicant, &problem);
    // The request record has no Valida check, so only the builder's reason is reported, never an
    // incompleteness.
    if (record.isEmpty()) {
        notice(request.numeroProtocollo, problem, out);
        return {};
    }
    // Reached only with a built record, which requires applicant to be non-null.
    TransmissionChecks::checkRichiesta(request, *applicant, out);
    return record;
}

QString beneficiaryRecord(const ChildKey& key, const SoggettoData* beneficiary, const QString& qualifica,
                          TransmissionProblems& out)
{
    QString problem;
    const QString record = RecordBeneficiario(key, beneficiary, qualifica, &problem);
    // Added before the completeness test, so a missing beneficiary produces both the notice and
    // the incompleteness entry.
    notice(key.numeroProtocollo, problem, out);
    if (!ValidaRecordBeneficiario(record)) {
        incomplete(key, "B", "BENEFICIARI", out);
        return {};
    }
    // A record that passed validation is non-empty, so beneficiary was non-null.
    TransmissionChecks::checkBeneficiario(key, *beneficiary, qualifica, out);
    return record;
}

QString unitRecord(const ChildKey& key, const CatastoData& unit, TransmissionProblems& out)
{
    // RecordCatasto always builds; only the completeness check can refuse a unit.
    const QString record = RecordCatasto(key, unit);
    if (!ValidaRecordCatasto(record)) {
        incomplete(key, "C", "CATASTO", out);
        return {};
    }
    TransmissionChecks::checkCatasto(key, unit, out);
    return record;
}

QString professionalRecord(const ChildKey& key, const ProfessionistaData* professional, const QString& qualifica,
                           TransmissionProblems& out)
{
    const QString record = RecordProfessionista(key, professional, qualifica);
    // A null professional gives the empty text, which fails here before the dereference below.
    if (!ValidaRecordProfessionista(record)) {
        incomplete(key, "P", "MDPROF", out);
        return {};
    }
    TransmissionChecks::checkProfessionista(key, *professional, qualifica, out);
    return record;
}

QString companyRecord(const ChildKey& key, const ImpresaData* company, bool comuneFound, const QString& codiceComune,
                      TransmissionProblems& out)
{
    const QString record = RecordImpresa(key, company, comuneFound, codiceComune);
    // A missing company or municipality row gives the empty text and so an incompleteness, never a
    // value check.
    if (!ValidaRecordImpresa(record)) {
        incomplete(key, "I", "MDIMPR", out);
        return {};
    }
    TransmissionChecks::checkImpresa(key, *company, codiceComune, out);
    return record;
}

} // namespace TransmissionRules
} // namespace zol

/*
 * Builds the fixed-length records of the transmission file and checks the child records for
 * completeness. Every builder goes through Fields, which appends each field at its width, cut or
 * padded with blanks, so a record's layout is simply the order of its calls; finish adds the
 * closing "A" and asserts the length of 368. A missing party row or one of unknown kind makes the
 * builder return the empty text. The Valida functions reject an empty record by its length, so a
 * record that could not be built also counts as incomplete. Positions are counted from 1, as in
 * the file's layout.
 */
#include "transmission/TransmissionRecords.h"

#include "fiscal/CodiceFiscale.h"

namespace zol {
namespace {

const QChar kBlank = QLatin1Char(' ');
constexpr int kLength = Transmission::kRecordLength;

// Positions from..to (counted from 1, both included) of a record.
QStringView positions(const QString& record, int from, int to)
{
    // Example: positions 38..53 give mid(37, 16), the 16 characters that follow the child key.
    return QStringView(record).mid(from - 1, to - from + 1);
}

// Blanks and characters below the space count as empty; any other character, accented letters
// included, fills the span.
bool filled(const QString& record, int from, int to)
{
    for (const QChar c : positions(record, from, to))
        if (c.unicode() > ' ')
            return true;
    return false;
}

bool isRecordOfType(const QString& record, QChar type)
{
    // The length test makes the empty text, the builders' failure result, fail every Valida check.
    return record.size() == kLength && record.at(0) == type;
}

// A record being built: its fields are appended in order into one buffer of 368 characters.
class Fields
{
public:
    Fields() { m_s.reserve(kLength); }
    explicit Fields(QChar type) : Fields() { m_s += type; }
    Fields& text(const QString& value, int width)
    {
        // Only the part appended here is scanned, so earlier fields are not rewritten.
        const qsizetype start = m_s.size();
        m_s.append(value.constData(), qMin<qsizetype>(value.size(), width));
        // A control character (a line break typed into an address) would break the record.
        for (qsizetype i = start; i < m_s.size(); ++i)
            if (m_s.at(i).unicode() < ' ' || m_s.at(i).unicode() == 0x7f)
                m_s[i] = kBlank;
        // resize pads a short value with blanks; a longer value was already cut to width by the
        // append, so the buffer always grows by exactly width. Example: text("ROSSI", 26) adds 5
        // letters and 21 blanks.
        m_s.resize(start + width, kBlank);
        return *this;
    }
    Fields& blanks(int n)
    {
        m_s.resize(m_s.size() + n, kBlank);
        return *this;
    }
    Fields& date(const QDate& d)
    {
        // The same bound as the validator's checkDate, which refuses 30 December 1899 and earlier.
        static const QDate zero(1899, 12, 30);
        if (!d.isValid() || d <= zero)
            return blanks(8);
        // Digits are computed arithmetically, so no locale affects them: day 5, month 3, year 2010
        // give "05032010".
        const int digits[] = {d.day() / 10,         d.day() % 10,        d.month() / 10,     d.month() % 10,
                              d.year() / 1000 % 10, d.year() / 100 % 10, d.year() / 10 % 10, d.year() % 10};
        for (int digit : digits)
            m_s += QLatin1Char(char('0' + digit));
        return *this;
    }
    Fields& block(const SoggettoData& p)
    {
        // Company layout: codice fiscale 16, 64 blanks where a person's data would go, name 60,
        // seat code 4, for 144 in all. Any tipo other than "A" takes the person layout, so callers
        // filter kinds through knownParty first.
        if (p.tipo == QLatin1String("A"))
            return text(p.cf, 16).blanks(64).text(p.denominazione, 60).text(p.codiceComuneAz, 4);
        // Person layout: 16 + 26 + 25 + 1 + 8 + 4 = 80 characters, then 64 blanks for the company
        // part.
        return text(p.cf, 16)
            .text(p.cognome, 26)
            .text(p.nome, 25)
            .text(p.sesso, 1)
            .date(p.dnascita.date)
            .text(p.codiceComune, 4)
            .blanks(64);
    }
    // The key fills positions 2-37 of every child record, which the validator compares with its
    // request's codice fiscale and protocol.
    Fields& childKey(const ChildKey& key) { return text(key.cfRichiedente, 16).text(key.numeroProtocollo, 20); }
    QString finish()
    {
        // Example for a beneficiary: type 1 + key 36 + block 144 + qualifica 1 + blanks 185 = 367,
        // and the "A" makes 368.
        m_s += QLatin1Char('A');
        Q_ASSERT(m_s.size() == kLength);
        return m_s;
    }
    // No closing "A" and no length assertion: used for single fields and blocks.
    QString take() { return m_s; }

private:
    QString m_s;
};

// The party, or nothing with the reason in *problem.
bool knownParty(const SoggettoData* party, QString* problem)
{
    // why stays empty when the party is usable; its emptiness is the result.
    QString why;
    if (!party)
        why = Transmission::kApplicantNotFound;
    else if (party->tipo != QLatin1String("A") && party->tipo != QLatin1String("P"))
        why = Transmission::kApplicantKindUnknown;
    // *problem is written only on failure, so a caller's text is left as it was on success.
    if (problem && !why.isEmpty())
        *problem = why;
    return why.isEmpty();
}

} // namespace

QString Allinea(const QString& value, int width)
{
    // Example: Allinea("Via\nRoma", 8) gives "Via Roma".
    return Fields().text(value, width).take();
}

QString Allinea(const QVariant& value, int width)
{
    return Allinea(value.isNull() ? QString() : value.toString(), width);
}

QString FormattaData(const QDate& date)
{
    return Fields().date(date).take();
}

QString FormattaData(const QVariant& date)
{
    return FormattaData(date.isNull() ? QDate() : date.toDate());
}

QString BloccoSoggetto(const SoggettoData* party, QString* problem)
{
    if (!knownParty(party, problem))
        return {};
    return Fields().block(*party).take();
}

QString RecordTesta(const QString& tipo, const TEnteSettings& ente, int anno)
{
    SoggettoData e;
    e.tipo = QStringLiteral("A");
    e.cf = ente.CODICEFISCALE;
    e.denominazione = ente.DENOMINAZIONE;
    e.codiceComuneAz = ente.BELFIORE;
    // An empty tipo writes a blank as type. Layout: fixed code 2-8, Ente block 9-152, year
    // 153-156, blanks to 367; "%04d" turns 99 into "0099" and text keeps at most four characters.
    return Fields(tipo.isEmpty() ? kBlank : tipo.at(0))
        .text(Transmission::kFixedCode, 7)
        .block(e)
        .text(QString::asprintf("%04d", anno), 4)
        .blanks(211)
        .finish();
}

QString RecordRichiesta(const RichiestaData& r, const SoggettoData* applicant, QString* problem)
{
    if (!knownParty(applicant, problem))
        return {};
    // "0" Permesso di Costruire / Certificato di Agibilità, "1" any other kind (DIA): a DIA
    // carries no start date.
    const bool permesso = r.tipoRec == QLatin1String("1");
    // Layout: block 2-145, qualifica 146, kind 147, intervention 148, protocol 149-168, request
    // type 169, dates at 170, 178 and 186, address 194-228.
    Fields f(QLatin1Char('1'));
    f.block(*applicant)
        .text(r.qualificaRichiedente, 1)
        .text(permesso ? QStringLiteral("0") : QStringLiteral("1"), 1)
        .text(r.tipologiaIntervento, 1)
        .text(r.numeroProtocollo, 20)
        .text(r.tipologiaRichiesta, 1)
        .date(r.dataPresentazione.date);
    // The validator expects blanks at 178-185 exactly when position 147 holds "1".
    if (permesso)
        f.date(r.dataInizio.date);
    else
        f.blanks(8);
    return f.date(r.dataFine.date).text(r.indirizzo, 35).blanks(139).finish();
}

QString RecordBeneficiario(const ChildKey& key, const SoggettoData* beneficiary, const QString& qualifica,
                           QString* problem)
{
    if (!knownParty(beneficiary, problem))
        return {};
    return Fields(QLatin1Char('2')).childKey(key).block(*beneficiary).text(qualifica, 1).blanks(185).finish();
}

QString RecordCatasto(const ChildKey& key, const CatastoData& u)
{
    return Fields(QLatin1Char('3'))
        .childKey(key)
        .text(u.tipoUnita, 1)
        .text(u.sezione, 3)
        .text(u.foglio, 5)
        .text(u.particella, 5)
        .text(u.estParticella, 4)
        .text(u.tipoParticella, 1)
        .text(u.subalterno, 4)
        .blanks(307)
        .finish();
}

QString RecordProfessionista(const ChildKey& key, const ProfessionistaData* p, const QString& qualifica)
{
    if (!p)
        return {};
    // ALBO is a whole number; a text that found its way into the column is written as it is.
    QString albo;
    // A text is written as stored, and the field is one character wide, so only its first
    // character remains; a null ALBO gives a blank, which ValidaRecordProfessionista refuses at
    // position 54.
    if (p->albo.typeId() == QMetaType::QString)
        albo = p->albo.toString();
    else if (!p->albo.isNull())
        albo = QString::number(p->albo.toLongLong());
    return Fields(QLatin1Char('4'))
        .childKey(key)
        .text(p->codiceFiscale, 16)
        .text(albo, 1)
        .text(p->provinciaAlbo, 2)
        .text(p->numeroIscrizione, 10)
        .text(qualifica, 1)
        .blanks(300)
        .finish();
}

QString RecordImpresa(const ChildKey& key, const ImpresaData* company, bool comuneFound, const QString& codiceComune)
{
    // Either missing row gives the empty text, which then fails ValidaRecordImpresa.
    if (!company || !comuneFound)
        return {};
    return Fields(QLatin1Char('5'))
        .childKey(key)
        .text(company->partitaIva, 11)
        .text(company->denominazione, 50)
        .text(codiceComune, 4)
        .blanks(265)
        .finish();
}

bool ValidaRecordBeneficiario(const QString& record)
{
    // 38-53 hold the beneficiary's codice fiscale, 182 the link's qualifica.
    return isRecordOfType(record, QLatin1Char('2')) && filled(record, 38, 53) && filled(record, 182, 182);
}

bool ValidaRecordCatasto(const QString& record)
{
    // 38 unit kind, 42-46 foglio, 47-51 particella; sezione, extension and subalterno may be
    // blank.
    return isRecordOfType(record, QLatin1Char('3')) && filled(record, 38, 38) && filled(record, 42, 46) &&
           filled(record, 47, 51);
}

bool ValidaRecordProfessionista(const QString& record)
{
    // The codice fiscale at 38-53 must also pass ControllaCodiceFiscale as written, padding
    // included; 54 holds the albo, 67 the qualifica.
    return isRecordOfType(record, QLatin1Char('4')) && filled(record, 38, 53) &&
           ControllaCodiceFiscale(positions(record, 38, 53).toString()) && filled(record, 54, 54) &&
           filled(record, 67, 67);
}

bool ValidaRecordImpresa(const QString& record)
{
    // Partita IVA 38-48, name 49-98, municipality code 99-102.
    return isRecordOfType(record, QLatin1Char('5')) && filled(record, 38, 48) && filled(record, 49, 98) &&
           filled(record, 99, 102);
}

} // namespace zol

/*
 * Checks the values that a transmission record would take from the archive and turns each value
 * the file cannot hold into a message for the user. Each record function (checkTesta,
 * checkRichiesta, checkBeneficiario, checkCatasto, checkProfessionista, checkImpresa) pairs a
 * Field constant with a Where that locates the value, then calls the rule functions checkCode,
 * checkWhole, checkCut and checkDate. A rule that finds a problem calls report, which builds the
 * text with problemText and passes it to TransmissionProblems::add. Every rule first asks
 * wantsMore, so in StopAtFirst mode nothing is checked after the first problem, while CollectAll
 * keeps going.
 */
#include "transmission/TransmissionChecks.h"

#include "archive/Cp1252.h"
#include "fiscal/CodiceFiscale.h"

namespace zol {

void TransmissionProblems::add(const TransmissionProblem& p)
{
    // In StopAtFirst mode this drops every problem after the first; addAlso is the way around that
    // limit.
    if (wantsMore())
        m_list.append(p);
}

// Keeps only the message text of each problem, in the order the problems were added; protocollo,
// field and notice are left out.
QStringList TransmissionProblems::texts() const
{
    QStringList out;
    for (const TransmissionProblem& p : m_list)
        out << p.text;
    return out;
}

namespace TransmissionChecks {
namespace {

using CodeLists::List;

// A character that has no place in a record: the C0 controls, DEL, and the C1 controls (which
// Windows-1252 either maps to other characters or leaves undefined).
bool isControl(char16_t c)
{
    // For example, a tab (U+0009) and U+0085 are refused, while a no-break space (U+00A0) passes.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Any code unit at or below a space counts as blank, so an empty text, spaces, and tabs or other
// controls are all blank; a single code unit above U+0020, even a no-break space, makes the text
// non-blank.
bool isBlankText(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > ' ')
            return false;
    return true;
}

// A stored value as it can be shown inside a message: one line, not too long.
QString shown(const QString& value)
{
    // A 45-character value shows its first 40 code units followed by an ellipsis; control
    // characters and replacement characters become '?' so the message stays on one line.
    constexpr int kShown = 40;
    QString s = value.left(kShown);
    for (QChar& c : s)
        if (isControl(c.unicode()) || c == QChar::ReplacementCharacter)
            c = QLatin1Char('?');
    if (value.size() > kShown)
        s += QChar(0x2026);
    // An empty value is shown as "testo vuoto", so a message never ends in "()".
    return s.isEmpty() ? QStringLiteral("testo vuoto") : s;
}

QString labelOf(const Where& at, const Field& f)
{
    // The role follows after a space: "codice fiscale" with "del richiedente" gives "codice
    // fiscale del richiedente".
    QString label = QString::fromUtf8(f.label);
    if (at.role)
        label += QLatin1Char(' ') + QString::fromUtf8(at.role);
    return label;
}

void report(const Where& at, const Field& f, const QString& what, TransmissionProblems& out)
{
    // For the filing and the Ente (request null), protocollo stays empty, and the text is built
    // from the label followed by the finding.
    out.add({at.request ? at.request->numeroProtocollo : QString(), QString::fromLatin1(f.column),
             problemText(at.request, labelOf(at, f) + QLatin1Char(' ') + what)});
}

QString invalid(const Field& f, const QString& value)
{
    // The gender flag picks the adjective: kDNascita is feminine, so a stored "abc" gives "non
    // valida (abc)".
    return (f.feminine ? QStringLiteral("non valida (") : QStringLiteral("non valido (")) + shown(value) +
           QLatin1Char(')');
}

QString missing()
{
    return QStringLiteral("mancante");
}

// The fields, as the records carry them.
constexpr Field kTipoRichiedente{"TIPO_RICHIEDENTE", "tipo", false};
constexpr Field kCf{"PERS_CF", "codice fiscale", false};
constexpr Field kCognome{"PERS_COGNOME", "cognome", false};
constexpr Field kNome{"PERS_NOME", "nome", false};
constexpr Field kSesso{"PERS_SESSO", "sesso", false};
constexpr Field kDNascita{"PERS_DNASCITA", "data di nascita", true};
constexpr Field kComuneNascita{"ID_COMUNE", "codice del comune di nascita", false};
constexpr Field kDenominazione{"AZ_DENOMINAZIONE", "denominazione", true};
constexpr Field kComuneSede{"ID_COMUNE_AZ", "codice del comune della sede", false};

constexpr Field kQualificaRichiedente{"QUALIFICA_RICHIEDENTE", "qualifica del richiedente", true};
constexpr Field kTipoRec{"TIPO_REC", "tipo di richiesta", false};
constexpr Field kTipologiaIntervento{"TIPOLOGIA_INTERVENTO", "tipologia di intervento", true};
constexpr Field kProtocollo{"NUMERO_PROTOCOLLO", "numero di protocollo", false};
constexpr Field kTipologiaRichiesta{"TIPOLOGIA_RICHIESTA", "tipologia della richiesta", true};
constexpr Field kDataPresentazione{"DATA_PRESENTAZIONE", "data di presentazione", true};
constexpr Field kDataInizio{"DATA_INIZIO", "data di inizio lavori", true};
constexpr Field kDataFine{"DATA_FINE", "data di fine lavori", true};
constexpr Field kIndirizzo{"INDIRIZZO", "indirizzo", false};

// Several columns share a name (QUALIFICA, ID_COMUNE, DENOMINAZIONE) across different records, so
// only the label tells the user which record is meant.
constexpr Field kQualificaBeneficiario{"QUALIFICA", "qualifica del beneficiario", true};

constexpr Field kTipoUnita{"TIPO_UNITA", "tipo di unità", false};
constexpr Field kSezione{"SEZIONE", "sezione", true};
constexpr Field kFoglio{"FOGLIO", "foglio", false};
constexpr Field kParticella{"PARTICELLA", "particella", true};
constexpr Field kEstParticella{"EST_PARTICELLA", "estensione della particella", true};
constexpr Field kTipoParticella{"TIPO_PARTICELLA", "tipo di particella", false};
constexpr Field kSubalterno{"SUBALTERNO", "subalterno", false};

constexpr Field kCfProfessionista{"CODICE_FISCALE", "codice fiscale del professionista", false};
constexpr Field kAlbo{"ALBO", "albo del professionista", false};
constexpr Field kProvinciaAlbo{"PROVINCIA_ALBO", "provincia dell'albo del professionista", true};
constexpr Field kNumeroIscrizione{"NUMERO_ISCRIZIONE", "numero di iscrizione del professionista", false};
constexpr Field kQualificaProfessionista{"QUALIFICA", "qualifica del professionista", true};

constexpr Field kPartitaIva{"PARTITA_IVA", "partita IVA dell'impresa", true};
constexpr Field kDenominazioneImpresa{"DENOMINAZIONE", "denominazione dell'impresa", true};
constexpr Field kComuneImpresa{"ID_COMUNE", "codice del comune dell'impresa", false};

constexpr Field kAnno{"ANNO", "anno della denuncia", false};
constexpr Field kCfEnte{"CODICEFISCALE", "codice fiscale dell'Ente", false};
constexpr Field kDenominazioneEnte{"DENOMINAZIONE", "denominazione dell'Ente", true};
constexpr Field kBelfioreEnte{"BELFIORE", "codice belfiore dell'Ente", false};

// The party block (TransmissionRecords.h): a company fills code, denominazione and seat; a
// person code, names, sex, birth date and birthplace.
void checkSoggetto(const ChildKey& key, const char* role, const SoggettoData& p, TransmissionProblems& out)
{
    // Each message about this party gets the role after its label, which tells the applicant apart
    // from a beneficiary.
    const Where at{&key, role};
    checkCode(at, kTipoRichiedente, List::TipoRichiedente, p.tipo, out);
    checkWhole(at, kCf, p.cf, 16, true, out);
    // Only the code "A" takes the company branch. Any other tipo, including an empty or invalid
    // one that was just reported, is checked as a person.
    if (p.tipo == QLatin1String("A")) {
        checkCut(at, kDenominazione, p.denominazione, 60, true, out);
        checkWhole(at, kComuneSede, p.codiceComuneAz, 4, false, out);
        return;
    }
    checkCut(at, kCognome, p.cognome, 26, true, out);
    checkCut(at, kNome, p.nome, 25, true, out);
    checkCode(at, kSesso, List::Sesso, p.sesso, out);
    checkDate(at, kDNascita, p.dnascita, out);
    checkWhole(at, kComuneNascita, p.codiceComune, 4, false, out);
}

} // namespace

// Picks the most specific name for where the problem is: the protocol number, then the applicant's
// code, then neither.
QString problemText(const ChildKey* request, const QString& what)
{
    if (!request) {
        QString text = what;
        // Messages for the filing and the Ente begin with the finding itself, so its first letter
        // is made upper case.
        if (!text.isEmpty())
            text[0] = text.at(0).toUpper();
        return text;
    }
    if (!isBlankText(request->numeroProtocollo))
        return QStringLiteral("Protocollo n.") + shown(request->numeroProtocollo) + QStringLiteral(": ") + what;
    // Without its protocol number a request is known by its applicant.
    if (!isBlankText(request->cfRichiedente))
        return QStringLiteral("Richiesta senza protocollo del richiedente ") + shown(request->cfRichiedente) +
               QStringLiteral(": ") + what;
    return QStringLiteral("Richiesta senza protocollo né richiedente: ") + what;
}

// Reports only the first offending code unit. Printable ASCII is accepted at once, and every other
// character needs a Windows-1252 byte.
QString characterProblem(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c < 0x7F)
            continue;
        if (isControl(c))
            return QStringLiteral("contiene un carattere di controllo (%1)").arg(QString::asprintf("0x%02X", uint(c)));
        if (c == QChar::ReplacementCharacter)
            return QStringLiteral("contiene dati che non sono testo UTF-8 valido");
        if (Cp1252::byteOf(QChar(c)) < 0) {
            // A character outside the BMP is shown as its full surrogate pair, so the message
            // names the real character and not half of it.
            const QString ch =
                text.at(i).isHighSurrogate() && i + 1 < text.size() ? text.mid(i, 2).toString() : QString(QChar(c));
            return QStringLiteral("contiene il carattere \"%1\", che non si può scrivere nel file").arg(ch);
        }
    }
    return {};
}

void checkDate(const Where& at, const Field& f, const StoredDate& d, TransmissionProblems& out)
{
    // Only a date flagged as unreadable is reported, with its stored text; a date without that
    // flag passes here.
    if (d.unreadable && out.wantsMore())
        report(at, f, invalid(f, d.stored), out);
}

void checkCode(const Where& at, const Field& f, CodeLists::List list, const QString& code, TransmissionProblems& out)
{
    // Whether a code is valid is decided entirely by CodeLists::isValid, so an empty code passes
    // when its list accepts it; otherwise an empty code is "mancante".
    if (!out.wantsMore() || CodeLists::isValid(list, code))
        return;
    report(at, f, code.isEmpty() ? missing() : invalid(f, code), out);
}

void checkWhole(const Where& at, const Field& f, const QString& value, int width, bool required,
                TransmissionProblems& out)
{
    if (!out.wantsMore())
        return;
    // Length is checked first, and a value that is too long gets no further checks. With width 4,
    // "12345" gives "più lungo di 4 caratteri (12345)".
    if (value.size() > width) {
        report(at, f,
               (f.feminine ? QStringLiteral("più lunga di %1 caratteri (%2)")
                           : QStringLiteral("più lungo di %1 caratteri (%2)"))
                   .arg(width)
                   .arg(shown(value)),
               out);
        return;
    }
    // A character problem takes precedence over blankness, so a value made only of tabs is
    // reported as containing a control character, not as missing.
    const QString why = characterProblem(value);
    if (!why.isEmpty())
        report(at, f, why, out);
    else if (required && isBlankText(value))
        report(at, f, missing(), out);
}

void checkCut(const Where& at, const Field& f, const QString& value, int width, bool required,
              TransmissionProblems& out)
{
    if (!out.wantsMore())
        return;
    // Only the part that will be written is examined. With width 35, a bad character at position
    // 38 is not reported, and text that is blank for its first 35 characters counts as missing.
    const QStringView written = QStringView(value).left(width);
    const QString why = characterProblem(written);
    if (!why.isEmpty())
        report(at, f, why, out);
    else if (required && isBlankText(written))
        report(at, f, missing(), out);
}

void checkTesta(const TEnteSettings& ente, const QVariant& anno, TransmissionProblems& out)
{
    // With no request, the messages carry no protocol and start with a capital letter.
    const Where at{nullptr, nullptr};
    bool ok = false;
    const qlonglong year = anno.toLongLong(&ok);
    // The year must convert to a whole number within 1..9999, so the later int conversion by the
    // caller fits.
    if (!ok || year < 1 || year > 9999)
        report(at, kAnno, invalid(kAnno, anno.toString()), out);
    checkWhole(at, kCfEnte, ente.CODICEFISCALE, 16, true, out);
    checkCut(at, kDenominazioneEnte, ente.DENOMINAZIONE, 60, true, out);
    checkWhole(at, kBelfioreEnte, ente.BELFIORE, 4, true, out);
}

void checkRichiesta(const RichiestaData& r, const SoggettoData& applicant, TransmissionProblems& out)
{
    // The key carries the applicant's code as well as the protocol, so problemText can still name
    // a request whose protocol is blank.
    const ChildKey key{applicant.cf, r.numeroProtocollo};
    const Where at{&key, nullptr};
    checkSoggetto(key, "del richiedente", applicant, out);
    checkCode(at, kQualificaRichiedente, List::QualificaRichiedente, r.qualificaRichiedente, out);
    checkCode(at, kTipoRec, List::TipoRec, r.tipoRec, out);
    checkCode(at, kTipologiaIntervento, List::TipologiaIntervento, r.tipologiaIntervento, out);
    // The protocol is required and must fit 20 characters whole; cutting it would turn it into a
    // different protocol.
    checkWhole(at, kProtocollo, r.numeroProtocollo, 20, true, out);
    checkCode(at, kTipologiaRichiesta, List::TipologiaRichiesta, r.tipologiaRichiesta, out);
    checkDate(at, kDataPresentazione, r.dataPresentazione, out);
    // A Denuncia di Inizio Attività carries no start date: whatever is stored is not written.
    if (r.tipoRec == QLatin1String("1"))
        checkDate(at, kDataInizio, r.dataInizio, out);
    checkDate(at, kDataFine, r.dataFine, out);
    // The address is optional and cut at 35 characters, so only those characters must be ones the
    // file can carry.
    checkCut(at, kIndirizzo, r.indirizzo, 35, false, out);
}

void checkBeneficiario(const ChildKey& key, const SoggettoData& beneficiary, const QString& qualifica,
                       TransmissionProblems& out)
{
    checkSoggetto(key, "del beneficiario", beneficiary, out);
    // The beneficiary's qualifica is checked against the same code list as the applicant's.
    checkCode({&key, nullptr}, kQualificaBeneficiario, List::QualificaRichiedente, qualifica, out);
}

void checkCatasto(const ChildKey& key, const CatastoData& u, TransmissionProblems& out)
{
    // Foglio and particella are required; sezione, estensione and subalterno may be empty but must
    // fit their widths when they are present.
    const Where at{&key, nullptr};
    checkCode(at, kTipoUnita, List::TipoUnita, u.tipoUnita, out);
    checkWhole(at, kSezione, u.sezione, 3, false, out);
    checkWhole(at, kFoglio, u.foglio, 5, true, out);
    checkWhole(at, kParticella, u.particella, 5, true, out);
    checkWhole(at, kEstParticella, u.estParticella, 4, false, out);
    checkCode(at, kTipoParticella, List::TipoParticella, u.tipoParticella, out);
    checkWhole(at, kSubalterno, u.subalterno, 4, false, out);
}

void checkProfessionista(const ChildKey& key, const ProfessionistaData& p, const QString& qualifica,
                         TransmissionProblems& out)
{
    const Where at{&key, nullptr};
    // Comparing the size of the list with its earlier value runs the check-digit test only when
    // the code passed checkWhole, so a code that is too long or blank gets one message, not two.
    const qsizetype before = out.list().size();
    checkWhole(at, kCfProfessionista, p.codiceFiscale, 16, true, out);
    if (out.list().size() == before && out.wantsMore() && !ControllaCodiceFiscale(p.codiceFiscale))
        report(at, kCfProfessionista, invalid(kCfProfessionista, p.codiceFiscale), out);
    // ALBO is a whole number; anything else that found its way into the column is refused as it is.
    const QString albo = p.albo.isNull() ? QString() : p.albo.toString();
    checkCode(at, kAlbo, List::Albo, albo, out);
    checkWhole(at, kProvinciaAlbo, p.provinciaAlbo, 2, false, out);
    checkWhole(at, kNumeroIscrizione, p.numeroIscrizione, 10, false, out);
    checkCode(at, kQualificaProfessionista, List::QualificaProfessionista, qualifica, out);
}

void checkImpresa(const ChildKey& key, const ImpresaData& firm, const QString& codiceComune, TransmissionProblems& out)
{
    const Where at{&key, nullptr};
    // The partita IVA is required and kept whole at 11 characters. The comune code comes from the
    // caller rather than from the firm data.
    checkWhole(at, kPartitaIva, firm.partitaIva, 11, true, out);
    checkCut(at, kDenominazioneImpresa, firm.denominazione, 50, true, out);
    checkWhole(at, kComuneImpresa, codiceComune, 4, true, out);
}

} // namespace TransmissionChecks
} // namespace zol

/*
 * Drives CreaFileTrasmissione on filings built in an ArchiveFixture. It checks the file written in
 * the Trasmissioni folder, the filing's STATO and NOME_FILE, and what a ScriptedInteraction
 * records of the messages, answers, progress and busy state. A run either writes a file of
 * 370-byte CRLF-ended records that TransmissionValidator accepts and marks the filing C, or stops
 * with messages and leaves the previous file, the folder and the filing as they were.
 * TransmissionOptions::outputFilter wraps the file device so that tests can make writes fail or
 * spoil a byte. Each test creates its ScriptedInteraction before the call and reads its record
 * afterwards.
 */
#include "ArchiveFixture.h"
#include "ScriptedInteraction.h"

#include "archive/Cp1252.h"
#include "transmission/TransmissionFile.h"
#include "transmission/TransmissionSources.h"
#include "transmission/TransmissionValidator.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace zol;
using namespace zol::test;

namespace {

// The first line of the success message with its newline; the path and the third line follow it in
// the shown text.
const QString kCreatedPrefix = TransmissionText::kCreatedLine1 + QLatin1Char('\n');

// Passes bytes on to the file until a limit, then refuses them as a full disk would.
class FailingDevice : public QIODevice
{
public:
    // The device opens itself write-only at once, because QIODevice::write refuses a device that
    // is not open.
    FailingDevice(QIODevice* target, qint64 limit) : m_target(target), m_limit(limit) { open(WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // A chunk that would pass the limit is refused whole, with nothing forwarded and the count
        // left as it was. So m_written counts only forwarded bytes, and the refusal comes at the
        // first chunk that would cross the limit.
        if (m_written + len > m_limit) {
            // This text reaches the user inside the write-error message, as
            // failureHalfWayKeepsPreviousFile checks.
            setErrorString(QStringLiteral("disco pieno"));
            return -1;
        }
        m_written += len;
        // Returns what the target reports, so a failure of the real file is passed on as well.
        return m_target->write(data, len);
    }

private:
    QIODevice* m_target;
    qint64 m_limit;
    qint64 m_written = 0;
};

// Passes bytes on to the file with one byte replaced, as a faulty disk or filter would.
class CorruptingDevice : public QIODevice
{
public:
    CorruptingDevice(QIODevice* target, qint64 offset, char byte) : m_target(target), m_offset(offset), m_byte(byte)
    {
        open(WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // A copy, because data is const; the chunk is forwarded with at most one byte changed.
        QByteArray bytes(data, len);
        // m_offset counts from the start of the whole stream. Only the chunk whose range from
        // m_written to m_written + len contains it is changed. For example, for offset 669, a
        // chunk covering bytes 512 to 1023 has its bytes[157] replaced.
        if (m_offset >= m_written && m_offset < m_written + len)
            bytes[m_offset - m_written] = m_byte;
        // The count advances by len whatever the target accepts, so offsets follow the stream as
        // it was handed over.
        m_written += len;
        return m_target->write(bytes);
    }

private:
    QIODevice* m_target;
    qint64 m_offset;
    char m_byte;
    qint64 m_written = 0;
};

QStringList filesIn(const QString& folder)
{
    // Hidden and system entries count too, so a hidden temporary file left behind would show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList linesOf(const QByteArray& bytes)
{
    // Records end in CR LF, and the bytes are decoded from Windows-1252 before the split.
    QStringList out = Cp1252::decode(bytes).split(QStringLiteral("\r\n"));
    // The final CR LF leaves an empty piece, which is dropped here. So seven records give seven
    // lines, and empty bytes give an empty list.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The file the views give when walked with the record functions on the data module: header,
// for each request its record and children, trailer.
QByteArray fileFromViews(Tdm& dm)
{
    QByteArray out;
    const auto add = [&](const QString& r) { out += Cp1252::encode(r) + "\r\n"; };
    // Header and trailer come from the same function, told apart by the record type 0 or 9.
    add(RecordTesta(dm, QStringLiteral("0")));
    for (dm.ttRICHIESTE.first(); !dm.ttRICHIESTE.eof(); dm.ttRICHIESTE.next()) {
        add(RecordRichiesta(dm));
        // The child loops below rely on the child views showing the rows of the current request,
        // so the key is taken after moving ttRICHIESTE.
        const ChildKey key = childKeyOfCurrentRequest(dm);
        for (dm.ttBENEFICIARI.first(); !dm.ttBENEFICIARI.eof(); dm.ttBENEFICIARI.next())
            add(RecordBeneficiario(dm, key));
        for (dm.ttCATASTO.first(); !dm.ttCATASTO.eof(); dm.ttCATASTO.next())
            add(RecordCatasto(dm, key));
        for (dm.ttMDPROF.first(); !dm.ttMDPROF.eof(); dm.ttMDPROF.next())
            add(RecordProfessionista(dm, key));
        for (dm.ttMDIMPR.first(); !dm.ttMDIMPR.eof(); dm.ttMDIMPR.next())
            add(RecordImpresa(dm, key));
    }
    add(RecordTesta(dm, QStringLiteral("9")));
    return out;
}

} // namespace

// Each slot builds its own ArchiveFixture, so tests share no folder or archive.
class TestTransmissionFile : public QObject
{
    Q_OBJECT
private slots:
    void sevenLines();
    void sameAsTheViews();
    void otherRequestWithoutProfessional();
    void preliminaryChecks_data();
    void preliminaryChecks();
    void incompleteChild_data();
    void incompleteChild();
    void secondGenerationReplacesFirst();
    void failureHalfWayKeepsPreviousFile();
    void cannotWrite_data();
    void cannotWrite();
    void orphanLinksDeleted();
    void noRequests();
    void codiceFiscaleProblems_data();
    void codiceFiscaleProblems();
    void badStoredValue_data();
    void badStoredValue();
    void valuesThatAreCutOrLeftOut_data();
    void valuesThatAreCutOrLeftOut();
    void refusedByTheValidator();
    void archiveErrorGivesItsReason();
};

void TestTransmissionFile::sevenLines()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    // One request with one beneficiary, two units and one professional, which makes seven records
    // with the header and the trailer.
    const qlonglong filing = a.completeFiling(2007, 12, "45/2007");
    QVERIFY(a.show(filing));

    // Created before the call so that it records every message, answer and progress step of the
    // generation.
    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());

    // The name is ZOL_ followed by the year, the progressive number and .txt. r.path is the same
    // path with native separators.
    const QString path = a.transmissionFolder() + "ZOL_2007_12.txt";
    QVERIFY(r.written);
    QCOMPARE(r.path, QDir::toNativeSeparators(path));
    const QByteArray bytes = a.readFile(path);
    QCOMPARE(bytes.size(), 7 * 370);
    // Each 370-byte record ends with CR LF in its last two bytes, at offsets 368 and 369 of the
    // record.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(bytes.mid(i * 370 + 368, 2), QByteArray("\r\n"));
    QStringList types;
    for (const QString& line : linesOf(bytes))
        types << line.left(1);
    // Record types in order: header, request, beneficiary, two cadastral units, professional,
    // trailer.
    QCOMPARE(types, (QStringList{"0", "1", "2", "3", "3", "4", "9"}));
    // QBuffer takes a non-const array, hence the copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TransmissionValidator v;
    QVERIFY(v.validate(&buffer));
    QVERIFY2(v.isValid(), qPrintable(v.problemLines().join('\n')));

    // The filing remembers the file and is in state "C"; the user is told and sees the folder.
    QCOMPARE(a.scalar("SELECT NOME_FILE FROM DENUNCE WHERE ID_DENUNCIA = ?", {filing}).toString(), r.path);
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE WHERE ID_DENUNCIA = ?", {filing}).toString(), QStringLiteral("C"));
    // A single message is shown, with the path between the first and third lines of the success
    // text.
    QCOMPARE(ui.texts(), QStringList{kCreatedPrefix + r.path + "\n" + TransmissionText::kCreatedLine3});
    // The folder, not the file, is opened for the user, named without a trailing separator.
    QCOMPARE(ui.openedUrls, QList<QUrl>{QUrl::fromLocalFile(a.folder().path() + "Trasmissioni")});
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList{"ZOL_2007_12.txt"});
    // Busy indications are balanced, and the progress window is closed after reaching 100.
    QCOMPARE(ui.busyDepth(), 0);
    QVERIFY(!ui.progressOpen());
    QCOMPARE(ui.progressCaptions, QStringList{TransmissionText::kProgressCaption});
    QCOMPARE(ui.progressValues.last(), 100);
}

void TestTransmissionFile::sameAsTheViews()
{
    // A filing with every kind of record: companies as applicant and beneficiary, a DIA, two
    // companies on one request, missing dates.
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling(2008, 3, "1/2008");
    const qlonglong firm = a.addCompany("01234567890", "IMMOBILIARE SANT'ANNA S.R.L.", "F205");
    // tipoRec 2 makes the second request a DIA. The firm is both its applicant and one of its
    // beneficiaries.
    const qlonglong r2 = a.addRequest(filing, firm, "2/2008", "2");
    a.addBeneficiary(r2, firm, "4");
    a.addBeneficiary(r2, a.addPerson("LI", "WEI", "M", QDate(2001, 3, 7), "Z210"), "1");
    a.addUnit(r2, "T", "1", "2");
    a.linkProfessional(r2, a.addProfessional("RSSMRA80A01H501U", 4), "1");
    const QVariant impresa = a.addImpresa("09876543210", "COSTRUZIONI NICCOLÒ & C.");
    // The same company linked twice on one request, in two municipalities, gives two company
    // records.
    a.linkImpresa(r2, impresa, a.comune("L219"));
    a.linkImpresa(r2, impresa, a.comune("H501"));
    const qlonglong r3 =
        a.addRequest(filing, a.addPerson("D'ANGELO", "ALESSANDRO", "M", QDate(1999, 12, 31), "A944"), "3/2008");
    a.addUnit(r3);
    QVERIFY(a.show(filing));

    // The expected file comes from walking the views. show is called again afterwards, so that the
    // generation starts from the views as show leaves them and not from where the walk stopped.
    const QByteArray expected = fileFromViews(a.dm());
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(r.written);
    const QByteArray bytes = a.readFile(QDir::fromNativeSeparators(r.path));
    const QStringList got = linesOf(bytes), want = linesOf(expected);
    // Sixteen lines in all. That is header 1, first request 5, second 7 (request, two
    // beneficiaries, unit, professional, two companies), third 2 (request, unit) and trailer 1.
    QCOMPARE(got.size(), 16);
    // Lines are compared one by one first, so a mismatch names its line before the whole byte
    // comparison runs.
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got.at(i) == want.at(i),
                 qPrintable(QStringLiteral("line %1\n got: %2\nwant: %3").arg(i + 1).arg(got.at(i), want.value(i))));
    QCOMPARE(bytes, expected);
    TransmissionValidator v;
    QVERIFY(v.validateFile(QDir::fromNativeSeparators(r.path)));
    QVERIFY2(v.isValid(), qPrintable(v.problemLines().join('\n')));
}

void TestTransmissionFile::otherRequestWithoutProfessional()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    const qlonglong other =
        a.addRequest(filing, a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501"), "46/2007");
    a.addUnit(other);
    QVERIFY(a.show(filing)); // the current request is the complete one

    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(r.written);
    QStringList types;
    for (const QString& line : linesOf(a.readFile(QDir::fromNativeSeparators(r.path))))
        types << line.left(1);
    // The added request, with no professional or beneficiary, is still written as its request and
    // unit records after the complete one.
    QCOMPARE(types, (QStringList{"0", "1", "2", "3", "3", "4", "1", "3", "9"}));
}

void TestTransmissionFile::preliminaryChecks_data()
{
    // change is either SQL run on the archive or a name=value edit of the Ente settings; "all"
    // breaks everything at once.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no professional") << "DELETE FROM MDPROF"
                                     << QStringList{"Deve essere dichiarato almeno un Professionista"};
    QTest::newRow("no beneficiary") << "DELETE FROM BENEFICIARI"
                                    << QStringList{"Deve essere dichiarato almeno un Beneficiario"};
    QTest::newRow("no cadastral unit") << "DELETE FROM CATASTO"
                                       << QStringList{"Deve essere dichiarato almeno una unità Catastale"};
    QTest::newRow("no applicant") << "UPDATE RICHIESTE SET ID_RICHIEDENTE = NULL"
                                  << QStringList{"Dati richiedente mancanti"};
    // A belfiore of length 0 or 3 fails, while the complete filing's own code passes.
    QTest::newRow("ente: empty belfiore") << "belfiore=" << QStringList{"Codice belfiore del Comune non valido"};
    QTest::newRow("ente: belfiore of 3") << "belfiore=A00" << QStringList{"Codice belfiore del Comune non valido"};
    QTest::newRow("ente: denominazione of blanks")
        << "denominazione=   " << QStringList{"Denominazione Ente non valida"};
    QTest::newRow("ente: codice fiscale with a blank")
        << "cf=80012340285 " << QStringList{"Codice Fiscale Ente non valido"};
    // Every problem is listed, in a fixed order: Ente codice fiscale, denomination, belfiore,
    // applicant, beneficiaries, units, professionals.
    QTest::newRow("everything missing, in order") << "all"
                                                  << QStringList{"Codice Fiscale Ente non valido",
                                                                 "Denominazione Ente non valida",
                                                                 "Codice belfiore del Comune non valido",
                                                                 "Dati richiedente mancanti",
                                                                 "Deve essere dichiarato almeno un Beneficiario",
                                                                 "Deve essere dichiarato almeno una unità Catastale",
                                                                 "Deve essere dichiarato almeno un Professionista"};
}

void TestTransmissionFile::preliminaryChecks()
{
    QFETCH(QString, change);
    QFETCH(QStringList, lines);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    TEnteSettings& ente = a.dm().EnteSettings;
    // mid skips the prefix: 9 characters for "belfiore=", 14 for "denominazione=" and 3 for "cf=".
    if (change.startsWith("belfiore="))
        ente.BELFIORE = change.mid(9);
    else if (change.startsWith("denominazione="))
        ente.DENOMINAZIONE = change.mid(14);
    else if (change.startsWith("cf="))
        ente.CODICEFISCALE = change.mid(3);
    else if (change == "all") {
        // Default Ente settings fail the codice fiscale and belfiore checks. The denomination is
        // also cleared, so its check fails too.
        ente = TEnteSettings();
        ente.DENOMINAZIONE.clear();
        for (const char* sql : {"DELETE FROM MDPROF", "DELETE FROM BENEFICIARI", "DELETE FROM CATASTO",
                                "UPDATE RICHIESTE SET ID_RICHIEDENTE = NULL"})
            QVERIFY(a.exec(sql) >= 0);
    } else {
        {
            // Some values are refused by the server archive's column types; in that case the row
            // is skipped.
            const bool planted = a.exec(change) >= 0;
            if (!planted && test::serverRefusedValue(a.dm().db()))
                QSKIP(test::kServerHoldsNoSuchValue);
            QVERIFY2(planted, qPrintable(a.errorString()));
        }
    }
    QVERIFY(a.show(filing));

    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(!r.written);
    // The preliminary problems come as one message under a heading, one per line with a closing
    // newline, followed by the cancellation message.
    QCOMPARE(ui.texts(), (QStringList{TransmissionText::kProblemsHeading + "\n" + lines.join('\n') + "\n",
                                      TransmissionText::kCancelled}));
    // Nothing is left in the folder, and the filing is as it was.
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList());
    // State A and a null NOME_FILE are what completeFiling leaves, so they show the filing was not
    // touched.
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    QVERIFY(a.scalar("SELECT NOME_FILE FROM DENUNCE").isNull());
    QCOMPARE(ui.busyDepth(), 0);
}

void TestTransmissionFile::incompleteChild_data()
{
    // change is "kind:argument", and the argument may be empty.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("messages");
    // The second request of the filing (protocol 46/2007) carries the fault; the first is complete.
    QTest::newRow("professional with a wrong check character")
        << "prof:BNCNNA75H45F205B"
        << QStringList{"Protocollo n.46/2007. Incompletezza dei dati relativi ad un professionista"};
    QTest::newRow("professional with 11 digits")
        << "prof:01234567890"
        << QStringList{"Protocollo n.46/2007. Incompletezza dei dati relativi ad un professionista"};
    QTest::newRow("professional not in the registry")
        << "profid:9999" << QStringList{"Protocollo n.46/2007. Incompletezza dei dati relativi ad un professionista"};
    // A beneficiary missing from the registry is reported twice: first by the registry lookup,
    // then as an incomplete beneficiary.
    QTest::newRow("beneficiary not in the registry")
        << "ben:9999"
        << QStringList{"Richiedente non trovato in archivio",
                       "Protocollo n.46/2007. Incompletezza dei dati relativi ad un beneficiario"};
    QTest::newRow("beneficiary without qualifica")
        << "benq:" << QStringList{"Protocollo n.46/2007. Incompletezza dei dati relativi ad un beneficiario"};
    QTest::newRow("unit without foglio") << "unit:"
                                         << QStringList{"Protocollo n.46/2007. Incompletezza di una voce delle unità "
                                                        "catastali"};
    QTest::newRow("company whose municipality was never chosen")
        << "firm:" << QStringList{"Protocollo n.46/2007. Incompletezza dei dati relativi ad una Impresa esecutrice"};
    // A null TIPO_RICHIEDENTE stops the generation with its own message and no protocol.
    QTest::newRow("applicant of no kind") << "applicant:" << QStringList{"Tipo richiedente non riconosciuto"};
}

void TestTransmissionFile::incompleteChild()
{
    QFETCH(QString, change);
    QFETCH(QStringList, messages);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    const qlonglong applicant = a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501");
    const qlonglong r2 = a.addRequest(filing, applicant, "46/2007");
    // section splits at the first colon. For example, "prof:01234567890" gives what = "prof" and
    // arg = "01234567890", and "unit:" gives an empty arg.
    const QString arg = change.section(':', 1);
    const QString what = change.section(':', 0, 0);
    if (what == "prof")
        a.linkProfessional(r2, a.addProfessional(arg));
    else if (what == "profid")
        a.linkProfessional(r2, arg.toLongLong());
    else if (what == "ben")
        a.addBeneficiary(r2, arg.toLongLong());
    else if (what == "benq")
        a.addBeneficiary(r2, applicant, arg);
    else if (what == "unit")
        a.addUnit(r2, "F", arg, "1");
    else if (what == "firm")
        a.linkImpresa(r2, a.addImpresa("01234567890", "EDILIZIA ROSSI"), 999999);
    else if (what == "applicant")
        a.exec("UPDATE RICHIEDENTI SET TIPO_RICHIEDENTE = NULL WHERE ID_RICHIEDENTE = ?", {applicant});
    // The first, complete request stays current; the fault lies only in the second.
    QVERIFY(a.show(filing));

    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(!r.written);
    // Only these messages are shown: no heading, no question and no success message.
    QCOMPARE(ui.texts(), messages);
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList());
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    QCOMPARE(ui.busyDepth(), 0);
    QVERIFY(!ui.progressOpen());
}

void TestTransmissionFile::secondGenerationReplacesFirst()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    const TransmissionResult first = CreaFileTrasmissione(a.dm());
    QVERIFY(first.written);
    const QString path = QDir::fromNativeSeparators(first.path);
    QVERIFY(!a.readFile(path).contains("VIA GARIBALDI 7"));

    // The filing is left in state C from the first run, and the second generation still goes
    // ahead.
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = 'VIA GARIBALDI 7'") >= 0);
    QVERIFY(a.show(filing));
    const TransmissionResult second = CreaFileTrasmissione(a.dm());
    QVERIFY(second.written);
    // Same name and a single file in the folder: the new content replaces the old.
    QCOMPARE(second.path, first.path);
    QVERIFY(a.readFile(path).contains("VIA GARIBALDI 7"));
    QCOMPARE(a.readFile(path).size(), 7 * 370);
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList{"ZOL_2007_1.txt"});
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("C"));
}

void TestTransmissionFile::failureHalfWayKeepsPreviousFile()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    // Enough requests for the writer to hand a first block to the device before it fails.
    QVERIFY(a.exec("BEGIN") >= 0);
    for (int i = 0; i < 400; ++i) {
        const qlonglong r = a.addRequest(filing, a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501"),
                                         QStringLiteral("%1/2007").arg(100 + i));
        a.addUnit(r);
    }
    QVERIFY(a.exec("COMMIT") >= 0);
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    const TransmissionResult good = CreaFileTrasmissione(a.dm());
    QVERIFY(good.written);
    const QString path = QDir::fromNativeSeparators(good.path);
    const QByteArray before = a.readFile(path);
    // 807 records: the 7 of the complete request plus a request record and a unit record for each
    // of the 400, which is 298590 bytes.
    QCOMPARE(before.size(), (7 + 400 * 2) * 370);

    // State A and a recognisable NOME_FILE let the test see that the failed run writes neither.
    QVERIFY(a.exec("UPDATE DENUNCE SET STATO = 'A', NOME_FILE = 'altro.txt'") >= 0);
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = 'VIA NUOVA 1'") >= 0);
    QVERIFY(a.show(filing));
    ui.messages.clear();
    TransmissionOptions failing;
    // The limit of 280000 bytes is below the 298590 of a full file, so the write fails part way
    // through, after earlier bytes have reached the device.
    failing.outputFilter = [](QIODevice* file) { return std::make_unique<FailingDevice>(file, 280000); };
    const TransmissionResult bad = CreaFileTrasmissione(a.dm(), failing);

    QVERIFY(!bad.written);
    // The write-error text ends with the device's own error string.
    QCOMPARE(ui.texts(), QStringList{TransmissionText::kWriteError + "\nScrittura del file non riuscita: disco pieno"});
    // The earlier file keeps its bytes, and nothing else is left beside it.
    QCOMPARE(a.readFile(path), before);
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList{"ZOL_2007_1.txt"});
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    QCOMPARE(a.scalar("SELECT NOME_FILE FROM DENUNCE").toString(), QStringLiteral("altro.txt"));
    QCOMPARE(ui.busyDepth(), 0);
    QVERIFY(!ui.progressOpen());
}

void TestTransmissionFile::cannotWrite_data()
{
    // "file" puts a file where the Trasmissioni folder goes. "folder" puts a folder at the file's
    // name. "readonly" removes write permission from the folder after a first generation.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message"); // the start of the one message shown
    QTest::newRow("folder name taken by a file") << "file"
                                                 << "Impossibile creare la cartella ";
    QTest::newRow("file name taken by a folder") << "folder"
                                                 << "Impossibile creare il file ";
    QTest::newRow("read-only folder") << "readonly"
                                      << "Impossibile creare il file ";
}

void TestTransmissionFile::cannotWrite()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    const QString folder = a.folder().path() + "Trasmissioni";
    QByteArray before;
    QFile dir(folder);
    // Owner read, write and execute; these are put back on the folder after the run.
    const QFileDevice::Permissions was = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (obstacle == "file") {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    } else if (obstacle == "folder") {
        // mkpath makes Trasmissioni and, inside it, a folder with the name of the file to be
        // written.
        QVERIFY(QDir().mkpath(folder + "/ZOL_2007_1.txt"));
    } else {
        // A first generation gives a file whose bytes must survive. Its own ScriptedInteraction
        // keeps its messages out of the one checked below.
        ScriptedInteraction first;
        QVERIFY(CreaFileTrasmissione(a.dm()).written);
        before = a.readFile(folder + "/ZOL_2007_1.txt");
        QVERIFY(dir.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // If a file can still be created, for example for an administrator, the permissions are
        // put back and the row is skipped.
        QFile probe(folder + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            dir.setPermissions(was);
            QSKIP("the folder stays writable for this user (administrator)");
        }
    }
    // The readonly row left the filing in C. Putting it back to A lets the final check show that
    // the failed run did not change it.
    QVERIFY(a.exec("UPDATE DENUNCE SET STATO = 'A'") >= 0);
    QVERIFY(a.show(filing));

    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    // Permissions are restored before any check, so a failing check does not leave the folder
    // read-only.
    if (obstacle == "readonly")
        dir.setPermissions(was);
    QVERIFY(!r.written);
    // Exactly one message, carrying the error icon.
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages.first().text.startsWith(message), qPrintable(ui.messages.first().text));
    QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    if (obstacle == "folder")
        QCOMPARE(filesIn(folder), QStringList()); // no temporary left beside the folder in the way
    // The read-only folder keeps the first file, with its bytes unchanged, and nothing else.
    if (obstacle == "readonly") {
        QCOMPARE(a.readFile(folder + "/ZOL_2007_1.txt"), before);
        QCOMPARE(filesIn(folder), QStringList{"ZOL_2007_1.txt"});
    }
}

void TestTransmissionFile::orphanLinksDeleted()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    const qlonglong request = a.scalar("SELECT ID_RICHIESTA FROM RICHIESTE").toLongLong();
    // A beneficiary, a professional link and a company link with no party behind them.
    a.addBeneficiary(request, QVariant());
    a.linkProfessional(request, QVariant());
    a.linkImpresa(request, QVariant(), a.comune("H501"));
    // Orphans of another filing go too: the clean-up works on the whole archive.
    const qlonglong otherFiling = a.addFiling(2006, 1, "T");
    const qlonglong otherRequest = a.addRequest(otherFiling, QVariant(), "1/2006");
    a.addBeneficiary(otherRequest, QVariant());
    a.linkImpresa(otherRequest, QVariant(), QVariant());
    QVERIFY(a.show(filing));
    // The orphan beneficiary shows in the view next to the real one.
    QCOMPARE(a.dm().ttBENEFICIARI.rowCount(), 2);

    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY2(r.written, qPrintable(ui.texts().join('\n')));
    // All three tables lose their null links, including those of the other filing, and only one
    // beneficiary stays in the whole archive.
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM BENEFICIARI WHERE ID_RICHIEDENTE IS NULL").toInt(), 0);
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM MDPROF WHERE ID_PROFESSIONISTA IS NULL").toInt(), 0);
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM MDIMPR WHERE ID_IMPRESA IS NULL").toInt(), 0);
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM BENEFICIARI").toInt(), 1);
    // The view no longer shows the orphan after the clean-up.
    QCOMPARE(a.dm().ttBENEFICIARI.rowCount(), 1);
    // Seven records, so the orphans gave no record.
    QCOMPARE(a.readFile(QDir::fromNativeSeparators(r.path)).size(), 7 * 370);
}

void TestTransmissionFile::noRequests()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    // A filing with no request at all.
    const qlonglong filing = a.addFiling(2007, 1);
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    QVERIFY(!CreaFileTrasmissione(a.dm()).written);
    QCOMPARE(ui.texts(), QStringList{TransmissionText::kNoRequests});
    // The folder may be absent or empty.
    QVERIFY(!QDir(a.transmissionFolder()).exists() || filesIn(a.transmissionFolder()).isEmpty());
}

void TestTransmissionFile::codiceFiscaleProblems_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    // The answer to the "Problemi rilevati" question, and whether the file is then written.
    QTest::newRow("stop") << int(Interaction::No) << false;
    QTest::newRow("go on") << int(Interaction::Yes) << true;
}

void TestTransmissionFile::codiceFiscaleProblems()
{
    QFETCH(int, answer);
    QFETCH(bool, written);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    // A second ROSSI MARIO with a lower-case codice fiscale, and an orphan beneficiary link on the
    // request.
    a.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501", "rssmra80a01h501u");
    a.addBeneficiary(a.scalar("SELECT ID_RICHIESTA FROM RICHIESTE").toLongLong(), QVariant());
    QVERIFY(a.show(filing));

    ScriptedInteraction ui;
    // Answers are used in order: Ok for the notice, then the row's answer for the question.
    ui.answer(Interaction::Ok); // the message before the list
    ui.answer(answer);
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QCOMPARE(r.written, written);
    // Notice and question; a written file adds the success message.
    QCOMPARE(ui.messages.size(), written ? 3 : 2);
    const ScriptedInteraction::Message& q = ui.messages.at(1);
    QCOMPARE(q.title, QStringLiteral("Problemi rilevati"));
    QCOMPARE(q.text, QStringLiteral("Si vuole continuare lo stesso ?"));
    QCOMPARE(q.buttons, int(Interaction::Yes | Interaction::No));
    QCOMPARE(q.defaultButton, int(Interaction::No));
    // The report lists a single row.
    QCOMPARE(ui.reportRowCounts, QList<int>{1});
    // The orphan link went before the check, whatever the answer.
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM BENEFICIARI WHERE ID_RICHIEDENTE IS NULL").toInt(), 0);
    QCOMPARE(filesIn(a.transmissionFolder()).size(), written ? 1 : 0);
}

void TestTransmissionFile::badStoredValue_data()
{
    QTest::addColumn<QString>("sql"); // one statement, "ente:" for a value of the settings
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("listed"); // the consistency check lists the person first
    QTest::addColumn<QString>("message");

    // Templates for the applicant and the beneficiary of the complete filing, each found through
    // the subquery on its link table; %1 is the column.
    const QString applicant =
        "UPDATE RICHIEDENTI SET %1 = ? WHERE ID_RICHIEDENTE = (SELECT ID_RICHIEDENTE FROM RICHIESTE)";
    const QString beneficiary =
        "UPDATE RICHIEDENTI SET %1 = ? WHERE ID_RICHIEDENTE = (SELECT ID_RICHIEDENTE FROM BENEFICIARI)";
    const QString request = "UPDATE RICHIESTE SET %1 = ?";
    const QString p = "Protocollo n.45/2007: ";
    const auto row = [](const char* name, const QString& sql, const QVariant& value, bool listed,
                        const QString& message) { QTest::newRow(name) << sql << value << listed << message; };

    // Dates that are not dates.
    row("submission date of letters", request.arg("DATA_PRESENTAZIONE"), "abc", false,
        p + "data di presentazione non valida (abc)");
    row("submission date out of the calendar", request.arg("DATA_PRESENTAZIONE"), "2010-13-45", false,
        p + "data di presentazione non valida (2010-13-45)");
    // An empty text is quoted as "testo vuoto", not as empty brackets.
    row("submission date an empty text", request.arg("DATA_PRESENTAZIONE"), "", false,
        p + "data di presentazione non valida (testo vuoto)");
    row("start date of a Permesso, trailing text", request.arg("DATA_INIZIO"), "2007-03-15xyz", false,
        p + "data di inizio lavori non valida (2007-03-15xyz)");
    row("end date stored as a number", request.arg("DATA_FINE"), 20070201, false,
        p + "data di fine lavori non valida (20070201)");
    row("birth date of the beneficiary", beneficiary.arg("PERS_DNASCITA"), "05/06/1975", true,
        p + "data di nascita del beneficiario non valida (05/06/1975)");

    // Codes outside their lists or ranges.
    row("ALBO of 12", "UPDATE PROFESSIONISTI SET ALBO = ?", 12, false, p + "albo del professionista non valido (12)");
    row("negative ALBO", "UPDATE PROFESSIONISTI SET ALBO = ?", -1, false,
        p + "albo del professionista non valido (-1)");
    row("ALBO of 0", "UPDATE PROFESSIONISTI SET ALBO = ?", 0, false, p + "albo del professionista non valido (0)");
    // Filing-level problems carry no protocol prefix.
    row("year of five digits", "UPDATE DENUNCE SET ANNO = ?", 12345, false, "Anno della denuncia non valido (12345)");
    row("empty QUALIFICA of the applicant", request.arg("QUALIFICA_RICHIEDENTE"), "", false,
        p + "qualifica del richiedente mancante");
    row("QUALIFICA of the applicant outside 1-4", request.arg("QUALIFICA_RICHIEDENTE"), "5", false,
        p + "qualifica del richiedente non valida (5)");
    row("TIPO_REC outside its list", request.arg("TIPO_REC"), "3", false, p + "tipo di richiesta non valido (3)");
    // A null string, which is stored as NULL.
    row("empty TIPOLOGIA_INTERVENTO", request.arg("TIPOLOGIA_INTERVENTO"), QVariant(QMetaType(QMetaType::QString)),
        false, p + "tipologia di intervento mancante");
    row("TIPOLOGIA_INTERVENTO of 8", request.arg("TIPOLOGIA_INTERVENTO"), "8", false,
        p + "tipologia di intervento non valida (8)");
    row("TIPOLOGIA_RICHIESTA of 2", request.arg("TIPOLOGIA_RICHIESTA"), "2", false,
        p + "tipologia della richiesta non valida (2)");
    row("QUALIFICA of the beneficiary outside 1-4", "UPDATE BENEFICIARI SET QUALIFICA = ?", "0", false,
        p + "qualifica del beneficiario non valida (0)");
    row("QUALIFICA of the professional outside 0-2", "UPDATE MDPROF SET QUALIFICA = ?", "3", false,
        p + "qualifica del professionista non valida (3)");
    row("TIPO_UNITA in lower case", "UPDATE CATASTO SET TIPO_UNITA = ?", "f", false,
        p + "tipo di unità non valido (f)");
    row("TIPO_PARTICELLA outside its list", "UPDATE CATASTO SET TIPO_PARTICELLA = ?", "X", false,
        p + "tipo di particella non valido (X)");
    row("sex in lower case", applicant.arg("PERS_SESSO"), "m", true, p + "sesso del richiedente non valido (m)");

    // Texts that cutting would turn into other values.
    row("protocol number longer than its field", request.arg("NUMERO_PROTOCOLLO"), "45/2007-ABCDEFGHIJKLMN", false,
        "Protocollo n.45/2007-ABCDEFGHIJKLMN: numero di protocollo più lungo di 20 caratteri "
        "(45/2007-ABCDEFGHIJKLMN)");
    // Without a protocol, the request is named by its applicant's codice fiscale.
    row("empty protocol number", request.arg("NUMERO_PROTOCOLLO"), "", false,
        "Richiesta senza protocollo del richiedente RSSMRA80A01H501U: numero di protocollo mancante");
    row("protocol number of blanks", request.arg("NUMERO_PROTOCOLLO"), "   ", false,
        "Richiesta senza protocollo del richiedente RSSMRA80A01H501U: numero di protocollo mancante");
    row("codice fiscale of the applicant longer than 16", applicant.arg("PERS_CF"), "RSSMRA80A01H501UX", true,
        p + "codice fiscale del richiedente più lungo di 16 caratteri (RSSMRA80A01H501UX)");
    row("codice fiscale of the professional longer than 16", "UPDATE PROFESSIONISTI SET CODICE_FISCALE = ?",
        "BNCNNA75H45F205A1", false,
        p + "codice fiscale del professionista più lungo di 16 caratteri (BNCNNA75H45F205A1)");
    row("foglio longer than its field", "UPDATE CATASTO SET FOGLIO = ?", "123456", false,
        p + "foglio più lungo di 5 caratteri (123456)");
    // " A001" is five characters, so it fails the length check of four.
    row("Ente belfiore with a leading blank", "ente:BELFIORE", " A001", false,
        "Codice belfiore dell'Ente più lungo di 4 caratteri ( A001)");

    // Characters the file cannot carry.
    row("line break in the address", request.arg("INDIRIZZO"), "VIA ROMA\n1", false,
        p + "indirizzo contiene un carattere di controllo (0x0A)");
    row("C1 control in the surname", applicant.arg("PERS_COGNOME"), QString("ROSSI") + QChar(0x81), false,
        p + "cognome del richiedente contiene un carattere di controllo (0x81)");
    row("emoji in the beneficiary's name", beneficiary.arg("PERS_NOME"), QString("ANNA ") + QString::fromUtf8("😀"),
        false, p + "nome del beneficiario contiene il carattere \"😀\", che non si può scrivere nel file");
    row("letter outside Windows-1252", request.arg("INDIRIZZO"), QString::fromUtf8("PIAZZA ĀBC"), false,
        p + "indirizzo contiene il carattere \"Ā\", che non si può scrivere nel file");
    // Raw bytes, given as a QByteArray, that are not valid UTF-8.
    row("surname that is not UTF-8", applicant.arg("PERS_COGNOME") + " || ''", QByteArray("ROSS\xC3"), false,
        p + "cognome del richiedente contiene dati che non sono testo UTF-8 valido");
}

// Every bad value stops the generation with its message: the file of the previous generation
// stays as it was, nothing else is left in the folder and the filing keeps its state and file.
void TestTransmissionFile::badStoredValue()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    QFETCH(bool, listed);
    QFETCH(QString, message);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    // A good first file, whose bytes must survive the refused run.
    const TransmissionResult previous = CreaFileTrasmissione(a.dm());
    QVERIFY(previous.written);
    const QString path = QDir::fromNativeSeparators(previous.path);
    const QByteArray before = a.readFile(path);
    // State A and a marker NOME_FILE, as in the other failure tests.
    QVERIFY(a.exec("UPDATE DENUNCE SET STATO = 'A', NOME_FILE = 'precedente.txt'") >= 0);

    // The server reads these as the dates they spell: its DATE column holds no number or other form.
    // Nor does it hold a text that is not UTF-8.
    if (a.dm().db().isServer() && (QByteArray(QTest::currentDataTag()) == "end date stored as a number" ||
                                   QByteArray(QTest::currentDataTag()) == "birth date of the beneficiary" ||
                                   QByteArray(QTest::currentDataTag()) == "surname that is not UTF-8"))
        QSKIP(test::kServerHoldsNoSuchValue);
    if (sql.startsWith("ente:")) {
        QCOMPARE(sql, QStringLiteral("ente:BELFIORE"));
        // The Ente value changes only in memory, on the data module the generation reads.
        a.dm().EnteSettings.BELFIORE = value.toString();
    } else {
        // A text that is not UTF-8 can only be put there as bytes.
        if (value.typeId() == QMetaType::QByteArray)
            sql.replace("= ? ", "= CAST(? AS TEXT) ");
        {
            // Some values are refused by the server archive's column types; in that case the row
            // is skipped.
            const bool planted = a.exec(sql, {value}) >= 0;
            if (!planted && test::serverRefusedValue(a.dm().db()))
                QSKIP(test::kServerHoldsNoSuchValue);
            QVERIFY2(planted, qPrintable(a.errorString()));
        }
    }
    QVERIFY(a.show(filing));
    ui.messages.clear();
    ui.openedUrls.clear();
    // For listed rows, the consistency notice and question are answered first, so that the
    // generation goes on to the value check.
    if (listed) {
        ui.answer(Interaction::Ok); // the message before the list
        ui.answer(Interaction::Yes);
    }

    const TransmissionResult r = CreaFileTrasmissione(a.dm());

    QVERIFY(!r.written);
    QStringList expected{message};
    // The bad value's message comes after the notice and the question.
    if (listed)
        expected = QStringList{kCodiciFiscaliProblemMessage, TransmissionText::kContinueQuestion, message};
    QCOMPARE(ui.texts(), expected);
    // The stopping message is a warning.
    QCOMPARE(ui.messages.last().icon, Interaction::Icon::Warning);
    QCOMPARE(a.readFile(path), before);
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList{"ZOL_2007_1.txt"});
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    QCOMPARE(a.scalar("SELECT NOME_FILE FROM DENUNCE").toString(), QStringLiteral("precedente.txt"));
    // The folder is not opened for the user.
    QVERIFY(ui.openedUrls.isEmpty());
    QCOMPARE(ui.busyDepth(), 0);
    QVERIFY(!ui.progressOpen());
}

void TestTransmissionFile::valuesThatAreCutOrLeftOut_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("line"); // line of the file, from 1
    // Position counts from 1 within the line.
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("expected");

    const QString request = "UPDATE RICHIESTE SET %1 = ?";
    // The expected 36 bytes are the 35 of the field plus the next byte: a blank where the stored
    // text's "A" would fall.
    QTest::newRow("address cut to 35") << request.arg("INDIRIZZO")
                                       << QVariant("VIA DEI MILLE GARIBALDINI SBARCATI A MARSALA 1860") << 2 << 194
                                       << QByteArray("VIA DEI MILLE GARIBALDINI SBARCATI  ");
    // 26 characters, ending at the "IN" of the stored surname.
    QTest::newRow("beneficiary's surname cut to 26")
        << "UPDATE RICHIEDENTI SET PERS_COGNOME = ? WHERE ID_RICHIEDENTE = (SELECT ID_RICHIEDENTE FROM BENEFICIARI)"
        << QVariant("BIANCHI DI SAN GIOVANNI IN PERSICETO") << 3 << 54 << QByteArray("BIANCHI DI SAN GIOVANNI IN");
    QTest::newRow("a DIA's start date is not written, whatever is stored")
        << "UPDATE RICHIESTE SET TIPO_REC = '2', DATA_INIZIO = ?" << QVariant("abc") << 2 << 147
        << QByteArray("1445/2007             001022007        ");
    // 1899-12-30 is written as eight blanks, like any missing date.
    QTest::newRow("the old zero date is a missing date")
        << request.arg("DATA_FINE") << QVariant("1899-12-30") << 2 << 186 << QByteArray(8, ' ');
    QTest::newRow("empty TIPO_PARTICELLA")
        << "UPDATE CATASTO SET TIPO_PARTICELLA = ?" << QVariant("") << 4 << 56 << QByteArray(" ");
}

// Texts that the record layout cuts are still cut, and what the record does not carry is not
// looked at: the file is written and passes the validator.
void TestTransmissionFile::valuesThatAreCutOrLeftOut()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    QFETCH(int, line);
    QFETCH(int, position);
    QFETCH(QByteArray, expected);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    {
        const bool planted = a.exec(sql, {value}) >= 0;
        if (!planted && test::serverRefusedValue(a.dm().db()))
            QSKIP(test::kServerHoldsNoSuchValue);
        QVERIFY2(planted, qPrintable(a.errorString()));
    }
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    // Queued in case the consistency check lists the renamed beneficiary: Ok for the notice, Yes
    // to go on.
    ui.answer(Interaction::Ok); // the consistency check may list a beneficiary renamed here
    ui.answer(Interaction::Yes);
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY2(r.written, qPrintable(ui.texts().join('\n')));
    const QByteArray bytes = a.readFile(QDir::fromNativeSeparators(r.path));
    // The offset is (line − 1) × 370 + position − 1; for the address row that is 370 + 193 = 563.
    QCOMPARE(bytes.mid((line - 1) * 370 + position - 1, expected.size()), expected);
    TransmissionValidator v;
    QVERIFY(v.validateFile(QDir::fromNativeSeparators(r.path)));
    QVERIFY2(v.isValid(), qPrintable(v.problemLines().join('\n')));
}

// A file that the validator refuses (here a byte spoilt on its way to the disk) never replaces
// the previous one, and the user reads the validator's finding.
void TestTransmissionFile::refusedByTheValidator()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    const TransmissionResult previous = CreaFileTrasmissione(a.dm());
    QVERIFY(previous.written);
    const QString path = QDir::fromNativeSeparators(previous.path);
    const QByteArray before = a.readFile(path);
    // The address is changed so that the new file would differ from the old one.
    QVERIFY(a.exec("UPDATE DENUNCE SET STATO = 'A'") >= 0);
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = 'VIA NUOVA 2'") >= 0);
    QVERIFY(a.show(filing));
    ui.messages.clear();

    // Offset 370 + 299: the second line starts at byte 370, and position 300 is its 300th byte.
    TransmissionOptions spoilt;
    // Line 2, position 300 (among the blanks after the address) becomes a tab.
    spoilt.outputFilter = [](QIODevice* file) { return std::make_unique<CorruptingDevice>(file, 370 + 299, '\t'); };
    const TransmissionResult r = CreaFileTrasmissione(a.dm(), spoilt);

    QVERIFY(!r.written);
    // The validator reports the tab itself, and also that the stretch from 229 to 367 is no longer
    // all blanks; both appear in one message under kNotValid.
    QCOMPARE(ui.texts(),
             QStringList{TransmissionText::kNotValid + "\nriga 2, posizioni 300-300: carattere di controllo 0x09"
                                                       "\nriga 2, posizioni 229-367: devono esserci solo spazi"});
    // The refused file never replaced the earlier one.
    QCOMPARE(a.readFile(path), before);
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList{"ZOL_2007_1.txt"});
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
    QCOMPARE(ui.busyDepth(), 0);
}

void TestTransmissionFile::archiveErrorGivesItsReason()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    // A table left with an older layout, behind the views' back.
    if (a.dm().db().isServer())
        QSKIP("older layouts exist only in table files; the server's layout is checked at opening");
    // Renaming a column the generation reads makes its query fail, and the driver's own text ends
    // the message.
    QVERIFY(a.exec("ALTER TABLE CATASTO RENAME COLUMN SUBALTERNO TO SUB") >= 0);
    ScriptedInteraction ui;
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(!r.written);
    QCOMPARE(ui.texts(), QStringList{TransmissionText::kWriteError +
                                     "\nErrore nella lettura dell'archivio: no such column: U.SUBALTERNO"});
    QCOMPARE(ui.messages.last().icon, Interaction::Icon::Error);
    // No file is left behind.
    QCOMPARE(filesIn(a.transmissionFolder()), QStringList());
}

QTEST_GUILESS_MAIN(TestTransmissionFile)
#include "tst_TransmissionFile.moc"

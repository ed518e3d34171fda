/*
 * Checks that the program gives the same output whether its archive is embedded or on the server.
 * initTestCase fills one embedded archive, imports it into a fresh server database and opens a
 * second data module on it, giving it the same EnteSettings. transmissionFile runs the
 * transmission generation on both and compares the messages, with the program folder masked as %F,
 * and the bytes written. report renders each report through zolctl on both folders, turns the PDFs
 * into text with pdftotext and compares them line by line. Data functions run after initTestCase,
 * so they can use m_complete.
 */
#include "ArchiveFixture.h"
#include "SampleArchive.h"
#include "TestFolder.h"

#include "archive/ServerConnection.h"
#include "archive/ServerTransfer.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "transmission/TransmissionFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace zol;

namespace {

// The user at the generation: answers "Sì" to every question (the generation goes on past the
// codice fiscale problems it lists) and keeps the texts, the program folder written as %F so
// that the two archives' messages compare.
class Recorder : public QuietInteraction
{
public:
    explicit Recorder(const QString& folder) : m_folder(QDir::toNativeSeparators(folder)) {}
    int message(const QString&, const QString& text, Icon, int buttons, int defaultButton) override
    {
        // Masking the folder path makes messages that quote a path equal across the two program
        // folders.
        texts << QString(text).replace(m_folder, QStringLiteral("%F/"));
        // Answers Yes whenever Yes is among the buttons, otherwise takes the box's default.
        return (buttons & Yes) ? int(Yes) : defaultButton;
    }
    bool openUrl(const QUrl&) override { return true; }
    QStringList texts;

private:
    QString m_folder;
};

} // namespace

// One archive, embedded and imported into the server: the program gives the same output from
// both, byte for byte in the transmission files and word for word in the printed reports.
class TestSameOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void transmissionFile_data();
    void transmissionFile();
    void report_data();
    void report();

private:
    // The generation on one archive: the messages shown and the bytes written (empty when none).
    QPair<QStringList, QByteArray> generate(Tdm& dm, const QString& folder, qlonglong filing);
    // zolctl render on one program folder, as text (pdftotext -layout).
    QString render(const QString& folder, const QString& model, const QString& filing, QString* error);

    std::unique_ptr<test::ArchiveFixture> m_embedded;
    std::unique_ptr<test::TestFolder> m_serverFolder;
    std::unique_ptr<Tdm> m_server;
    // Id of the filing added in initTestCase; 0 until then.
    qlonglong m_complete = 0;
};

void TestSameOutput::initTestCase()
{
    // The embedded archive: the reports' sample (two filings with persons, a company, names with
    // an apostrophe and an accent, a request without units) and a
    // filing that can be transmitted, with every kind of row a request has.
    qunsetenv("ZOL_TEST_ENGINE");
    m_embedded = std::make_unique<test::ArchiveFixture>();
    QVERIFY2(m_embedded->isValid(), qPrintable(m_embedded->errorString()));
    test::ArchiveFixture& a = *m_embedded;
    QString error;
    QVERIFY2(test::fillSampleArchive(a.dm(), &error), qPrintable(error));
    m_complete = a.addFiling(2010, 1);
    const qlonglong person = a.addPerson("D'ANGELO", "NICOLÒ", "M", QDate(1975, 3, 10), "L219");
    const qlonglong company = a.addCompany("01234567891", "EDILIZIA ÀLFA SRL", "F205");
    const qlonglong first = a.addRequest(m_complete, person, "2010/0001", "1");
    a.addBeneficiary(first, a.addPerson("BIANCHI", "ANNA", "F", QDate(1985, 8, 1), "F205"), "1");
    a.addBeneficiary(first, company, "2");
    a.addUnit(first, "F", "12", "345");
    a.addUnit(first, "T", "13", "346");
    const qlonglong professional = a.addProfessional("BNCNNA75H45F205A", 2);
    a.linkProfessional(first, professional, "2");
    const qlonglong impresa = a.addImpresa("09876543211", "COSTRUZIONI BETA SPA");
    a.linkImpresa(first, impresa, a.comune("F205"));
    const qlonglong second = a.addRequest(m_complete, company, "2010/0002", "2");
    a.addBeneficiary(second, person, "3");
    a.addUnit(second, "F", "7", "1001");
    a.linkProfessional(second, professional, "0");
    a.linkImpresa(second, impresa, a.comune("L219"));
    QVERIFY2(a.errorString().isEmpty(), qPrintable(a.errorString()));

    // The same archive imported into a new database on the server, and a program folder on it.
    qputenv("ZOL_TEST_ENGINE", "server");
    m_serverFolder = std::make_unique<test::TestFolder>();
    qunsetenv("ZOL_TEST_ENGINE");
    QVERIFY2(m_serverFolder->isValid(), qPrintable(m_serverFolder->errorString()));
    {
        ServerParams params;
        QVERIFY2(ServerParams::fromDsn(m_serverFolder->serverDsn(), &params, &error), qPrintable(error));
        ServerConnection connection;
        QVERIFY2(connection.open(params), qPrintable(connection.errorText()));
        ServerTransfer transfer(connection);
        QVERIFY2(transfer.importArchive(a.folder().dataPath()),
                 qPrintable(transfer.errorString() + '\n' + transfer.problems().join('\n')));
    }
    m_server = std::make_unique<Tdm>(m_serverFolder->path());
    m_server->DataModuleCreate();
    QVERIFY2(m_server->startError().isEmpty(), qPrintable(m_server->startError()));
    QVERIFY(m_server->isServerArchive());
    // Both data modules then share the same ente data, so any difference in output comes from the
    // archive itself.
    m_server->EnteSettings = a.dm().EnteSettings;
}

void TestSameOutput::cleanupTestCase()
{
    // The server data module is closed and released before the folder it lives in.
    if (m_server)
        m_server->DataModuleDestroy();
    m_server.reset();
    m_serverFolder.reset();
    m_embedded.reset();
}

QPair<QStringList, QByteArray> TestSameOutput::generate(Tdm& dm, const QString& folder, qlonglong filing)
{
    Recorder user(folder);
    InteractionGuard guard(&user);
    dm.ttDENUNCE.refresh();
    // A filing that is not found comes back as one message and no bytes, so the comparison shows
    // what went wrong.
    if (!dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), filing))
        return {{QStringLiteral("denuncia %1 non trovata").arg(filing)}, {}};
    // The generation starts from the first request of the located filing.
    dm.ttRICHIESTE.first();
    const TransmissionResult r = CreaFileTrasmissione(dm);
    QByteArray bytes;
    if (r.written) {
        QFile f(r.path);
        // An unreadable file still gives non-empty bytes, so it counts as written and fails the
        // byte comparison visibly.
        bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("illeggibile");
    }
    return {user.texts, bytes};
}

void TestSameOutput::transmissionFile_data()
{
    QTest::addColumn<qlonglong>("filing");
    QTest::addColumn<bool>("written");
    QTest::newRow("2008, file already made, a request without units") << qlonglong(1) << false;
    QTest::newRow("2009") << qlonglong(2) << false;
    QTest::newRow("2010, every kind of row") << m_complete << true;
}

void TestSameOutput::transmissionFile()
{
    QFETCH(qlonglong, filing);
    QFETCH(bool, written);
    const auto embedded = generate(m_embedded->dm(), m_embedded->folder().path(), filing);
    const auto server = generate(*m_server, m_serverFolder->path(), filing);
    QCOMPARE(server.first, embedded.first);
    // Bytes exist exactly when the row expects a file; on a mismatch, the messages explain why.
    QVERIFY2(!embedded.second.isEmpty() == written, qPrintable(embedded.first.join('\n')));
    if (written) {
        QCOMPARE(embedded.first.last(), TransmissionText::kCreatedLine1 + "\n%F/Trasmissioni/ZOL_2010_1.txt\n" +
                                            TransmissionText::kCreatedLine3);
        // Header and trailer; the first request with two beneficiaries, two units, a professional
        // and a company; the second with one of each; records of 370 bytes.
        QCOMPARE(embedded.second.size(), (2 + 7 + 5) * 370);
        QVERIFY(embedded.second.contains("NICOL"));
        QVERIFY(embedded.second.contains("EDILIZIA \xC0LFA SRL"));
    }
    QVERIFY(server.second == embedded.second);
}

QString TestSameOutput::render(const QString& folder, const QString& model, const QString& filing, QString* error)
{
    // Any earlier PDF is removed first, so a failed run cannot leave an old file to be read as
    // this one's.
    const QString pdf = folder + QStringLiteral("stampa.pdf");
    QFile::remove(pdf);
    QStringList args = {QStringLiteral("render"), folder, model, QStringLiteral("--pdf"), pdf};
    if (!filing.isEmpty())
        args << QStringLiteral("--denuncia") << filing;
    QProcess zolctl;
    zolctl.start(QStringLiteral(ZOLCTL_PATH), args);
    // A timeout after 120 s or a nonzero exit fills error with zolctl's stderr and returns an
    // empty string.
    if (!zolctl.waitForFinished(120000) || zolctl.exitCode() != 0) {
        *error = QString::fromUtf8(zolctl.readAllStandardError());
        return {};
    }
    QProcess text;
    // With "-" as output, the layout text goes to stdout and is read from there.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) {
        *error = QString::fromUtf8(text.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(text.readAllStandardOutput());
}

void TestSameOutput::report_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("filing");
    QTest::addColumn<QString>("shown");
    QTest::newRow("filing 2008") << "denuncia.frf" << "1"
                                 << "EDILIZIA ALFA SRL";
    QTest::newRow("filing 2009") << "denuncia.frf" << "2"
                                 << "D'ANGELO";
    QTest::newRow("filing 2010") << "denuncia.frf" << QString::number(m_complete) << "2010/0002";
    QTest::newRow("applicants") << "richiedenti.frf" << ""
                                << "BIANCHI";
    QTest::newRow("professionals") << "professionisti.frf" << ""
                                   << "VERDI";
    QTest::newRow("companies") << "Imprese.frf" << ""
                               << "COSTRUZIONI BETA SPA";
    QTest::newRow("requests, list") << "richieste_elenco.frf" << ""
                                    << "2009/0002";
    QTest::newRow("requests, detail") << "richieste_dettaglio.frf" << ""
                                      << "CORSO FRANCIA 200";
    // An empty shown string matches any text, so this row checks only that output exists and that
    // both sides agree.
    QTest::newRow("codice fiscale problems") << "problemi.frf" << ""
                                             << "";
}

void TestSameOutput::report()
{
    QFETCH(QString, model);
    QFETCH(QString, filing);
    QFETCH(QString, shown);
    // Skipped rather than failed where pdftotext is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QString error;
    const QString embedded = render(m_embedded->folder().path(), model, filing, &error);
    QVERIFY2(!embedded.trimmed().isEmpty(), qPrintable(error));
    QVERIFY2(embedded.contains(shown), qPrintable(embedded));
    const QString server = render(m_serverFolder->path(), model, filing, &error);
    // error is still empty here because the embedded render succeeded, so anything in it comes
    // from the server render.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Lines are compared up to the shorter text, so the first differing line is reported with its
    // 1-based number before a length mismatch is.
    const QStringList e = embedded.split('\n'), v = server.split('\n');
    for (int i = 0; i < qMin(e.size(), v.size()); ++i)
        QVERIFY2(e.at(i) == v.at(i), qPrintable(QStringLiteral("riga %1:\n  incorporato: %2\n  server:      %3")
                                                     .arg(i + 1)
                                                     .arg(e.at(i), v.at(i))));
    QCOMPARE(v.size(), e.size());
}

QTEST_MAIN(TestSameOutput)
#include "tst_sameoutput.moc"

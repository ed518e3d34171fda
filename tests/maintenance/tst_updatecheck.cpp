// The update check against a server started here on 127.0.0.1: what the user is told, whether a
// setup is handed to the system, and that nothing unchecked ever is.

#include "LocalHttpServer.h"
#include "support/ScriptedInteraction.h"

#include "maintenance/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;
using zol::test::ScriptedInteraction;
using Outcome = zol::UpdateCheck::Outcome;

// This declaration is needed so that Outcome can be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(zol::UpdateCheck::Outcome)

namespace {

// Every message shown during the check must carry this title, which is verified after each row.
const QString kTitle = QStringLiteral("Aggiornamento via Internet");

// The setup is 300000 deterministic letters, so the bytes served and the bytes hashed for the
// expected checksum are always identical. For i=1, 7919 % 26 = 15 gives 'P'. The qint64 cast
// matters because 299999 * 7919 ≈ 2.376e9 exceeds the range of int.
QByteArray setupBytes()
{
    QByteArray b;
    for (int i = 0; i < 300000; ++i)
        b += char('A' + (qint64(i) * 7919) % 26);
    return b;
}

// This builds a CRLF information file that starts with a ';' comment line. The SETUP and SHA256
// lines are omitted when their argument is empty, which is how the "no checksum" row is made.
QByteArray info(const QString& version, const QString& setup, const QByteArray& sha256Hex)
{
    QByteArray text = "; release information\r\nVERSIONE=" + version.toUtf8() + "\r\n";
    if (!setup.isEmpty())
        text += "SETUP=" + setup.toUtf8() + "\r\n";
    if (!sha256Hex.isEmpty())
        text += "SHA256=" + sha256Hex + "\r\n";
    return text;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void versionsCompareByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("same") << "8.14"
                              << "8.14" << 0;
        QTest::newRow("next minor") << "8.15"
                                    << "8.14" << 1;
        // Each part is compared as a number: 9 < 14, so 8.9 is older, even though "8.9" sorts
        // after "8.14" as text.
        QTest::newRow("minor by number, not by text") << "8.9"
                                                      << "8.14" << -1;
        QTest::newRow("next major") << "9.0"
                                    << "8.14" << 1;
        QTest::newRow("more parts") << "8.14.1"
                                    << "8.14" << 1;
        // Missing parts count as zero, so 8.14.0 and 8.14 compare equal.
        QTest::newRow("trailing zero") << "8.14.0"
                                       << "8.14" << 0;
        QTest::newRow("not a version") << "nuova"
                                       << "8.14" << -1;
    }
    void versionsCompareByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(a, b), expected);
    }

    // infoStatus and infoBody are what the server returns for the information file. setupCut is
    // handed to the server for the setup download. closedPort redirects the information URL to a
    // port with no listener. answers are the replies queued for the questions the check asks.
    void check_data()
    {
        QTest::addColumn<QByteArray>("infoBody");
        QTest::addColumn<int>("infoStatus");
        QTest::addColumn<bool>("setupCut");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("launched");

        // "good" is the hex SHA-256 of exactly the served setup. "wrong" is a well-formed digest
        // of other data, so only the comparison can reject it.
        const QByteArray good = QCryptographicHash::hash(setupBytes(), QCryptographicHash::Sha256).toHex();
        const QByteArray wrong = QCryptographicHash::hash("altro", QCryptographicHash::Sha256).toHex();
        const QString ask = QStringLiteral("È disponibile la versione 8.15 del programma (versione in uso: 8.14).\n"
                                           "Scaricare e installare l'aggiornamento?\n"
                                           "Al termine dello scaricamento il programma verrà chiuso per permettere "
                                           "l'installazione.");
        const QString mismatch = QStringLiteral(
            "Il programma di installazione scaricato non corrisponde all'impronta di controllo (SHA-256) indicata dal "
            "server: l'aggiornamento è stato annullato e il file scaricato è stato eliminato.");
        const QList<int> yes{Interaction::Yes};

        // When the version is the same or older, no question is asked; this is why answers stays
        // empty and the pending-answers check still passes.
        QTest::newRow("no newer version")
            << info("8.14", "setup.exe", good) << 200 << false << false << QList<int>{} << Outcome::NoUpdate
            << QStringList{"Al momento nessun aggiornamento è disponibile per questo "
                           "prodotto."}
            << false;
        QTest::newRow("an older one") << info("8.9", "setup.exe", good) << 200 << false << false << QList<int>{}
                                      << Outcome::NoUpdate
                                      << QStringList{"Al momento nessun aggiornamento è disponibile per questo "
                                                     "prodotto."}
                                      << false;
        QTest::newRow("newer, checksum matches") << info("8.15", "setup.exe", good) << 200 << false << false << yes
                                                 << Outcome::SetupLaunched << QStringList{ask} << true;
        QTest::newRow("newer, declined") << info("8.15", "setup.exe", good) << 200 << false << false
                                         << QList<int>{Interaction::No} << Outcome::Declined << QStringList{ask}
                                         << false;
        // The question comes first and the mismatch message after it, so the checksum is checked
        // only after the user agrees and the download ends.
        QTest::newRow("newer, checksum does not match")
            << info("8.15", "setup.exe", wrong) << 200 << false << false << yes << Outcome::Refused
            << QStringList{ask, mismatch} << false;
        // Without a SHA256 line the check refuses before asking anything, so nothing is
        // downloaded.
        QTest::newRow("newer, no checksum")
            << info("8.15", "setup.exe", QByteArray()) << 200 << false << false << QList<int>{} << Outcome::Refused
            << QStringList{"È disponibile la versione 8.15, ma le informazioni del server non indicano l'impronta di "
                           "controllo (SHA-256) del programma di installazione: per sicurezza l'aggiornamento non "
                           "viene scaricato."}
            << false;
        // A cut download after a "yes" ends as Aborted, and the last progress value reported is 0.
        QTest::newRow("download broken off")
            << info("8.15", "setup.exe", good) << 200 << true << false << yes << Outcome::Aborted
            << QStringList{ask, "Operazione di aggiornamento interrotta"} << false;
        // Both a 404 response and a body with no VERSIONE line end as NoInformation with the same
        // message.
        QTest::newRow("no information file")
            << QByteArray() << 404 << false << false << QList<int>{} << Outcome::NoInformation
            << QStringList{"Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di "
                           "riprovare più tardi"}
            << false;
        QTest::newRow("information file without a version")
            << QByteArray("<html>pagina non trovata</html>") << 200 << false << false << QList<int>{}
            << Outcome::NoInformation
            << QStringList{"Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di "
                           "riprovare più tardi"}
            << false;
        QTest::newRow("closed port") << QByteArray() << 200 << false << true << QList<int>{} << Outcome::HostUnreachable
                                     << QStringList{"Impossibile connettersi al server degli aggiornamenti. Si "
                                                    "consiglia di riprovare più tardi"}
                                     << false;
    }
    void check()
    {
        QFETCH(QByteArray, infoBody);
        QFETCH(int, infoStatus);
        QFETCH(bool, setupCut);
        QFETCH(bool, closedPort);
        QFETCH(QList<int>, answers);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, texts);
        QFETCH(bool, launched);

        LocalHttpServer server;
        server.set(QStringLiteral("/zol/release.inf"), {infoStatus, infoBody, false});
        server.set(QStringLiteral("/zol/setup.exe"), {200, setupBytes(), setupCut});
        QUrl infoUrl = server.url(QStringLiteral("/zol/release.inf"));
        // The probe takes a free port from the system and then releases it, so the information URL
        // points at a port where, most likely, nothing is listening.
        if (closedPort) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            infoUrl.setPort(probe.serverPort());
            probe.close();
        }
        QTemporaryDir downloads;
        ScriptedInteraction user;
        for (int a : answers)
            user.answer(a);
        // updateStarted is cleared before and after every row, so a launch in one row cannot leak
        // into the next.
        updateStarted = false;

        UpdateCheck check;
        check.setInfoUrl(infoUrl);
        check.setCurrentVersion(QStringLiteral("8.14"));
        check.setDownloadFolder(downloads.path());
        QSignalSpy finished(&check, &UpdateCheck::finished);
        QSignalSpy started(&check, &UpdateCheck::downloadStarted);
        QList<int> percents;
        connect(&check, &UpdateCheck::progress, this, [&percents](int p) { percents << p; });
        check.start();
        // The check runs asynchronously; this waits up to 20 s for finished.
        QVERIFY(finished.wait(20000));
        QCOMPARE(check.outcome(), outcome);
        QCOMPARE(user.texts(), texts);
        for (const auto& m : std::as_const(user.messages))
            QCOMPARE(m.title, kTitle);
        // Every queued answer must have been used, and every busy state that was opened must have
        // been closed again.
        QCOMPARE(user.pendingAnswers(), 0);
        QCOMPARE(user.busyDepth(), 0);
        QCOMPARE(updateStarted, launched);
        // The files remaining in the download folder show whether a rejected setup was deleted.
        const QStringList left = QDir(downloads.path()).entryList(QDir::Files);
        if (launched) {
            QCOMPARE(started.size(), 1);
            QCOMPARE(user.openedUrls.size(), 1);
            // The setup is handed over as a local file URL inside the download folder, and it must
            // hold exactly the bytes that were served.
            const QString file = user.openedUrls.first().toLocalFile();
            QCOMPARE(file, downloads.filePath(QStringLiteral("setup.exe")));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), setupBytes());
            QCOMPARE(left, QStringList{QStringLiteral("setup.exe")});
            QVERIFY(percents.contains(100));
        } else {
            // Nothing unchecked is handed over or kept.
            QVERIFY(user.openedUrls.isEmpty());
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
        // This relies on progress having been reported at least once when a download breaks off.
        if (outcome == Outcome::Aborted)
            QCOMPARE(percents.last(), 0);
        updateStarted = false;
    }

    // A setup address given relative to the information file, and one on another server path.
    void setupAddressRelativeToTheInformation()
    {
        const ReleaseInfo r = ReleaseInfo::parse("\xEF\xBB\xBFversione = 8.15\nsetup=../pacchetti/zol.exe\n"
                                                 "sha256=" +
                                                     QByteArray(64, 'a') + "\n",
                                                 QUrl(QStringLiteral("http://h/zol/release.inf")));
        QVERIFY(r.isValid());
        QCOMPARE(r.version, QStringLiteral("8.15"));
        QCOMPARE(r.setupUrl, QUrl(QStringLiteral("http://h/pacchetti/zol.exe")));
        // Sixty-four hex 'a' digits decode to 32 bytes of 0xaa.
        QCOMPARE(r.sha256, QByteArray(32, '\xaa'));
        // A digest with 63 hex digits is not accepted, and sha256 stays empty.
        QVERIFY(ReleaseInfo::parse("sha256=" + QByteArray(63, 'a'), QUrl()).sha256.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"

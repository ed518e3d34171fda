// The server archive going away in the middle of the work. Each run has a cluster of its own
// (pgcluster.sh), which the tests stop at once, as a crash would ("pg_ctl stop -m immediate"), at a
// chosen statement of a request save, a filing copy and a transmission file generation, or freeze
// (SIGSTOP) to play a server that no longer answers. The user must see one message, "Il server
// dell'archivio non risponde: ...", with "Riprova" and "Chiudi il programma"; nothing half written
// may stay in the archive, an earlier transmission file stays byte for byte, and after "Riprova"
// the same work succeeds.

#include "ArchiveFixture.h"
#include "RequestFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Tdm.h"
#include "filings/FilingRequests.h"
#include "interaction/EventPump.h"
#include "requests/forms/TdlgRichiesta.h"
#include "transmission/TransmissionFile.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace zol;
using zol::test::ArchiveFixture;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

const QString kTitle = QStringLiteral("Archivio sul server");
const QString kLossPrefix = QStringLiteral("Il server dell'archivio non risponde: ");
const QString kLossChoice = QStringLiteral(
    "\n\nL'operazione in corso non è stata completata e nulla ne è stato salvato. \"Riprova\" si collega di "
    "nuovo al server; \"Chiudi il programma\" termina il programma senza salvare altro.");
const QString kStartChoice =
    QStringLiteral("\n\n\"Riprova\" tenta di nuovo il collegamento; \"Chiudi il programma\" termina il programma.");

// The rows of the tables a request touches, as the archive holds them.
const QStringList kTables{"DENUNCE", "RICHIESTE", "BENEFICIARI", "CATASTO", "MDPROF", "MDIMPR"};

} // namespace

class TestLostServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void requestSaveThroughTheEditor();
    void closeTheProgramInstead();
    void filingCopy();
    void transmissionFileGeneration();
    void lossMetByAGridsLookups();
    void batchUseTellsTheReasonOnly();
    void startWhileTheServerIsDown_data();
    void startWhileTheServerIsDown();
    void frozenServer();

private:
    bool cluster(const QString& action, bool quiet = false);
    // Stops the cluster at once and starts it again: every session of the program is gone.
    bool crash() { return cluster(QStringLiteral("halt")) && cluster(QStringLiteral("resume")); }
    // Every row of the tables a request touches, in key order, one text per row.
    static QStringList archiveRows(Tdm& dm);
    // The single message the user must see after a lost connection, checked whole.
    static void verifyLossMessage(const ScriptedInteraction::Message& m);
    // Shows the editor and types address over its "Indirizzo", as the clerk would; the field.
    static QLineEdit* typeAddress(TdlgRichiesta& dlg, const QString& address);

    QTemporaryDir m_tmp;
    QString m_info;
};

void TestLostServer::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_info = m_tmp.filePath(QStringLiteral("pgcluster.info"));
    QVERIFY(cluster(QStringLiteral("start")));
    // The program folders of this run make their databases on this cluster.
    qputenv("ZOL_PG_INFO", m_info.toUtf8());
    qputenv("ZOL_TEST_ENGINE", "server");
}

void TestLostServer::cleanupTestCase()
{
    cluster(QStringLiteral("stop"));
}

void TestLostServer::init()
{
    // A test that failed half-way may have left the cluster frozen or down.
    cluster(QStringLiteral("thaw"), true);
    cluster(QStringLiteral("resume"), true);
}

bool TestLostServer::cluster(const QString& action, bool quiet)
{
    QProcess p;
    if (!quiet)
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PGCLUSTER_SH), {action, m_info});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList TestLostServer::archiveRows(Tdm& dm)
{
    QStringList out;
    for (const QString& table : kTables) {
        Statement s = dm.db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        while (s.step()) {
            QStringList cells{table};
            for (int i = 0; i < s.columnCount(); ++i)
                cells << s.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        if (s.error().isError())
            out << s.error().text;
    }
    return out;
}

QLineEdit* TestLostServer::typeAddress(TdlgRichiesta& dlg, const QString& address)
{
    dlg.show();
    auto* indirizzo = dlg.findChild<QLineEdit*>(QStringLiteral("indirizzo"));
    if (!QTest::qWaitForWindowExposed(&dlg) || !indirizzo)
        return nullptr;
    indirizzo->setFocus();
    indirizzo->selectAll();
    QTest::keyClicks(indirizzo, address);
    return indirizzo;
}

void TestLostServer::verifyLossMessage(const ScriptedInteraction::Message& m)
{
    QCOMPARE(m.title, kTitle);
    QCOMPARE(m.icon, Interaction::Icon::Error);
    QCOMPARE(m.buttons, int(Interaction::Retry | Interaction::Quit));
    QCOMPARE(m.defaultButton, int(Interaction::Retry));
    QVERIFY2(m.text.startsWith(kLossPrefix) && m.text.endsWith(kLossChoice), qPrintable(m.text));
    // The reason between them is the server's or libpq's, on one line.
    const QString reason = m.text.mid(kLossPrefix.size(), m.text.size() - kLossPrefix.size() - kLossChoice.size());
    QVERIFY2(!reason.trimmed().isEmpty() && !reason.contains(QLatin1Char('\n')), qPrintable(reason));
}

void TestLostServer::requestSaveThroughTheEditor()
{
    ScriptedInteraction user;
    RequestArchive a;
    QVERIFY2(a.folder.isValid(), qPrintable(a.folder.errorString()));
    a.dm.offerReconnect = true;
    const qlonglong id = a.addCompleteRequest(QStringLiteral("PROT 1/2008"));
    QVERIFY(id > 0);
    const QStringList before = archiveRows(a.dm);
    QCOMPARE(before.size(), 6); // the filing, the request and one row of each detail

    // "Modifica" of the filing window, a new address typed, "Salva ed esci": the server is
    // stopped just before the request's row is written.
    QVERIFY(a.dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), id));
    QVERIFY(a.beginEdit());
    TdlgRichiesta dlg(a.dm);
    QLineEdit* indirizzo = typeAddress(dlg, QStringLiteral("VIA VERDI 9"));
    QVERIFY(indirizzo);
    int crashes = 0;
    const auto unhook = qScopeGuard([&] { a.dm.db().beforeServerStatement = nullptr; });
    const QRegularExpression update(QStringLiteral("^UPDATE\\s+\"?RICHIESTE\\b"), QRegularExpression::CaseInsensitiveOption);
    a.dm.db().beforeServerStatement = [&](const QString& sql) {
        if (crashes == 0 && update.match(sql).hasMatch()) {
            ++crashes;
            QVERIFY(crash());
        }
    };
    user.answer(Interaction::Retry);
    auto* save = dlg.findChild<QAbstractButton*>(QStringLiteral("bSalvaEsci"));
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(crashes, 1);

    // One message, nothing written, the editor still open with what was typed.
    QCOMPARE(user.messages.size(), 1);
    verifyLossMessage(user.messages.first());
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.finished());
    QCOMPARE(indirizzo->text(), QStringLiteral("VIA VERDI 9"));
    QVERIFY(a.dm.isConnected());
    QVERIFY(a.dm.InTransaction());
    a.dm.db().beforeServerStatement = nullptr;
    {
        // What another clerk sees meanwhile: the request as it was.
        Tdm other(a.folder.path());
        other.DataModuleCreate();
        QCOMPARE(archiveRows(other), before);
    }

    // Saving again stores the request as typed.
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(user.messages.size(), 1);
    QVERIFY(dlg.finished());
    QVERIFY(!a.dm.InTransaction());
    QCOMPARE(a.rows(QStringLiteral("SELECT INDIRIZZO, NUMERO_PROTOCOLLO FROM RICHIESTE")),
             QStringList{QStringLiteral("VIA VERDI 9|PROT 1/2008")});
    QStringList after = archiveRows(a.dm);
    QCOMPARE(after.size(), before.size());
}

void TestLostServer::closeTheProgramInstead()
{
    ScriptedInteraction user;
    RequestArchive a;
    QVERIFY2(a.folder.isValid(), qPrintable(a.folder.errorString()));
    a.dm.offerReconnect = true;
    int closings = 0;
    a.dm.closeProgram = [&] { ++closings; };
    const qlonglong id = a.addCompleteRequest(QStringLiteral("PROT 2/2008"));
    QVERIFY(id > 0);
    const QStringList before = archiveRows(a.dm);
    QFile ini(a.dm.settingsFile());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    ini.close();
    // A setting changed in this session, which a normal end would write.
    a.dm.EnteSettings.DENOMINAZIONE = QStringLiteral("COMUNE DI PROVA");

    QVERIFY(a.dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), id));
    QVERIFY(a.beginEdit());
    TdlgRichiesta dlg(a.dm);
    QLineEdit* indirizzo = typeAddress(dlg, QStringLiteral("VIA NERI 4"));
    QVERIFY(indirizzo);
    bool crashed = false;
    const auto unhook = qScopeGuard([&] { a.dm.db().beforeServerStatement = nullptr; });
    a.dm.db().beforeServerStatement = [&](const QString& sql) {
        if (!crashed && sql.startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive)) {
            crashed = true;
            QVERIFY(crash());
        }
    };
    user.answer(Interaction::Quit);
    QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bSalvaEsci")), Qt::LeftButton);
    QVERIFY(crashed);
    // One message; the program is asked to end once; the editor has closed without a word more.
    QCOMPARE(user.messages.size(), 1);
    verifyLossMessage(user.messages.first());
    QCOMPARE(closings, 1);
    QVERIFY(a.dm.closingAfterLoss());
    QVERIFY(dlg.finished());
    // The program's end writes nothing, not even the settings.
    a.dm.DataModuleDestroy();
    QCOMPARE(user.messages.size(), 1);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), settings);
    Tdm other(a.folder.path());
    other.DataModuleCreate();
    QCOMPARE(archiveRows(other), before);
}

void TestLostServer::filingCopy()
{
    ScriptedInteraction user;
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.dm().offerReconnect = true;
    const qlonglong filing = a.completeFiling(2007, 1, QStringLiteral("45/2007"));
    const qlonglong second = a.addRequest(filing, a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501"),
                                          QStringLiteral("46/2007"));
    a.addBeneficiary(second, a.addPerson("NERI", "ANNA", "F", QDate(1975, 3, 3), "H501"));
    a.addUnit(second);
    const qlonglong target = a.addFiling(2007, 2);
    QVERIFY(filing > 0 && second > 0 && target > 0);
    QVERIFY(a.show(filing));
    QList<qlonglong> requests;
    for (const QVariant& v : {a.scalar("SELECT MIN(ID_RICHIESTA) FROM RICHIESTE"), QVariant(second)})
        requests << v.toLongLong();
    const QStringList before = archiveRows(a.dm());

    // "Copia in": the server goes while the second request's row is written, the first request
    // and its details already copied inside the same transaction.
    int inserts = 0;
    const auto unhook = qScopeGuard([&] { a.dm().db().beforeServerStatement = nullptr; });
    const QRegularExpression insert(QStringLiteral("^INSERT\\s+INTO\\s+\"?RICHIESTE\\b"),
                                    QRegularExpression::CaseInsensitiveOption);
    a.dm().db().beforeServerStatement = [&](const QString& sql) {
        if (insert.match(sql).hasMatch() && ++inserts == 2)
            QVERIFY(crash());
    };
    user.answer(Interaction::Retry);
    QVERIFY(!CopyRichieste(a.dm(), requests, target, {}));
    QCOMPARE(inserts, 2);
    QCOMPARE(user.messages.size(), 1);
    verifyLossMessage(user.messages.first());
    QVERIFY(!a.dm().InTransaction());
    QCOMPARE(archiveRows(a.dm()), before);

    // Reconnected: the same copy goes through.
    a.dm().db().beforeServerStatement = nullptr;
    QVERIFY(CopyRichieste(a.dm(), requests, target, {}));
    QCOMPARE(user.texts().mid(1), QStringList{FilingRequestsText::kCopyDone});
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM RICHIESTE WHERE ID_DENUNCIA = ?", {target}).toLongLong(), 2);
}

void TestLostServer::lossMetByAGridsLookups()
{
    // A grid reads its derived columns (the applicant's name of each request) while it paints:
    // a loss met there is told after the painting, once, and the columns come back on the new
    // connection.
    ScriptedInteraction user;
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.dm().offerReconnect = true;
    QVERIFY(a.show(a.completeFiling()));
    const QString field = QStringLiteral("lkCognomeRich");
    const QVariant surname = a.dm().ttRICHIESTE.value(field);
    QVERIFY(!surname.toString().isEmpty());
    QCoreApplication::processEvents(); // the rows looked up in this turn are forgotten
    QVERIFY(crash());
    user.answer(Interaction::Retry);
    QVERIFY(!a.dm().ttRICHIESTE.value(field).isValid());
    QVERIFY(user.messages.isEmpty());
    QTRY_COMPARE(user.messages.size(), 1);
    verifyLossMessage(user.messages.first());
    QCOMPARE(a.dm().ttRICHIESTE.value(field), surname);
    QCoreApplication::processEvents();
    QCOMPARE(user.messages.size(), 1);
}

void TestLostServer::transmissionFileGeneration()
{
    ScriptedInteraction user;
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.dm().offerReconnect = true;
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    QStringList statements;
    bool crashed = false;
    const auto unhook = qScopeGuard([&] { a.dm().db().beforeServerStatement = nullptr; });
    a.dm().db().beforeServerStatement = [&](const QString& sql) { statements << sql; };
    const TransmissionResult first = CreaFileTrasmissione(a.dm());
    QVERIFY(first.written);
    const QString path = QDir::fromNativeSeparators(first.path);
    const QByteArray file = a.readFile(path);
    QVERIFY(file.size() > 0);

    // A second generation, the server stopped at the first statement that reads the records'
    // rows once the file has been begun (the same statements run as in the first).
    const QRegularExpression records(QStringLiteral("FROM\\s+BENEFICIARI\\s+B\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    const auto reads = [&](const QString& sql) { return sql.contains(records); };
    QVERIFY2(std::count_if(statements.cbegin(), statements.cend(), reads) > 0,
             qPrintable(statements.join(QLatin1Char('\n'))));
    QVERIFY(a.show(filing));
    const QStringList before = archiveRows(a.dm());
    const int shown = int(user.messages.size());
    a.dm().db().beforeServerStatement = [&](const QString& sql) {
        if (!crashed && sql.contains(records)) {
            crashed = true;
            QVERIFY(crash());
        }
    };
    user.answer(Interaction::Retry);
    const TransmissionResult second = CreaFileTrasmissione(a.dm());
    QVERIFY(crashed);
    QVERIFY(!second.written);
    QCOMPARE(user.messages.size(), shown + 1);
    verifyLossMessage(user.messages.last());
    // The earlier file byte for byte, nothing beside it, the filing as it was.
    QCOMPARE(a.readFile(path), file);
    QCOMPARE(QDir(a.transmissionFolder()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(archiveRows(a.dm()), before);

    // Reconnected: the generation runs to its end and writes the same file.
    a.dm().db().beforeServerStatement = nullptr;
    QVERIFY(a.show(filing));
    QVERIFY(CreaFileTrasmissione(a.dm()).written);
    QCOMPARE(a.readFile(path), file);
}

void TestLostServer::batchUseTellsTheReasonOnly()
{
    // zolctl's data module has nobody to ask: the reason is told once, everything after fails
    // quietly, and the command ends with its failure.
    ScriptedInteraction user;
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(!a.dm().offerReconnect);
    const qlonglong filing = a.completeFiling();
    QVERIFY(a.show(filing));
    const QRegularExpression records(QStringLiteral("FROM\\s+BENEFICIARI\\s+B\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    bool crashed = false;
    const auto unhook = qScopeGuard([&] { a.dm().db().beforeServerStatement = nullptr; });
    a.dm().db().beforeServerStatement = [&](const QString& sql) {
        if (!crashed && sql.contains(records)) {
            crashed = true;
            QVERIFY(crash());
        }
    };
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    QVERIFY(crashed);
    QVERIFY(!r.written);
    QCOMPARE(user.messages.size(), 1);
    const ScriptedInteraction::Message& m = user.messages.first();
    QCOMPARE(m.title, kTitle);
    QCOMPARE(m.icon, Interaction::Icon::Error);
    QCOMPARE(m.buttons, int(Interaction::Ok));
    QVERIFY2(m.text.startsWith(kLossPrefix) && !m.text.contains(QLatin1Char('\n')), qPrintable(m.text));
    QVERIFY(QDir(a.transmissionFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(!CreaFileTrasmissione(a.dm()).written);
    QCOMPARE(user.messages.size(), 1);
}

void TestLostServer::startWhileTheServerIsDown_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Riprova") << int(Interaction::Retry);
    QTest::newRow("Chiudi il programma") << int(Interaction::Quit);
}

void TestLostServer::startWhileTheServerIsDown()
{
    QFETCH(int, answer);
    TestFolder folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    QVERIFY(cluster(QStringLiteral("halt")));
    ScriptedInteraction user;
    // The first question comes while the server is down; it is back for the answer.
    user.onMessage = [&](const ScriptedInteraction::Message&) {
        if (user.messages.size() == 1)
            QVERIFY(cluster(QStringLiteral("resume")));
    };
    user.answer(answer);
    Tdm dm(folder.path());
    dm.offerReconnect = true;
    dm.serverTimeouts.connectSeconds = 2;
    dm.DataModuleCreate();
    QCOMPARE(user.messages.size(), 1);
    const ScriptedInteraction::Message& m = user.messages.first();
    QCOMPARE(m.title, kTitle);
    QCOMPARE(m.buttons, int(Interaction::Retry | Interaction::Quit));
    const QString unreachable = QStringLiteral("Il server dell'archivio %1:5432 non è raggiungibile.\n")
                                    .arg(dm.serverParams()->host());
    QVERIFY2(m.text.startsWith(unreachable) && m.text.endsWith(kStartChoice), qPrintable(m.text));
    if (answer == Interaction::Retry) {
        QVERIFY(!dm.startRefused());
        QVERIFY(dm.isConnected());
        QVERIFY(dm.isTableOpen(QStringLiteral("RICHIESTE")));
        QCOMPARE(dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DENUNCE")).toLongLong(), 0);
    } else {
        QVERIFY(dm.startRefused());
        QVERIFY(!dm.isConnected());
    }
}

void TestLostServer::frozenServer()
{
    TestFolder folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    ScriptedInteraction user;
    Tdm dm(folder.path());
    dm.offerReconnect = true;
    dm.serverTimeouts.statementSeconds = 1;
    dm.serverTimeouts.graceSeconds = 2;
    dm.DataModuleCreate();
    QVERIFY(dm.isConnected());
    QVERIFY(dm.StartTransaction());
    QVERIFY(dm.db().exec(QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, STATO) "
                                        "VALUES (2009, 1, 'PROVA', 'A')")));

    // Frozen: the statement comes back on its own within the timeout and its grace, told once;
    // the server thaws before "Riprova" is answered.
    QVERIFY(cluster(QStringLiteral("freeze")));
    user.onMessage = [&](const ScriptedInteraction::Message&) { QVERIFY(cluster(QStringLiteral("thaw"))); };
    user.answer(Interaction::Retry);
    QElapsedTimer waited;
    waited.start();
    const int pumped = user.eventPumps();
    {
        // Inside a loop that shows its progress the windows go on painting meanwhile.
        EventPump pump;
        QVERIFY(!dm.db().exec(QStringLiteral("UPDATE DENUNCE SET DESCRIZIONE = 'CAMBIATA'")));
    }
    const qint64 ms = waited.elapsed();
    QVERIFY2(user.eventPumps() - pumped >= 20, qPrintable(QString::number(user.eventPumps() - pumped)));
    QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
    QCOMPARE(user.messages.size(), 1);
    verifyLossMessage(user.messages.first());
    QCOMPARE(user.messages.first().text, kLossPrefix + QStringLiteral("nessuna risposta entro 3 secondi") + kLossChoice);
    QVERIFY(dm.db().error().serverLost);

    // The lost transaction refuses the rest of its work, commits nothing, and the next one works.
    QVERIFY(dm.InTransaction());
    QVERIFY(!dm.Commit());
    QVERIFY(dm.Rollback());
    QVERIFY(!dm.InTransaction());
    QCOMPARE(dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DENUNCE")).toLongLong(), 0);
    QVERIFY(dm.StartTransaction());
    QVERIFY(dm.db().exec(QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, STATO) "
                                        "VALUES (2009, 1, 'PROVA', 'A')")));
    QVERIFY(dm.Commit());
    QCOMPARE(dm.db().scalar(QStringLiteral("SELECT DESCRIZIONE FROM DENUNCE")).toString(), QStringLiteral("PROVA"));
    QCOMPARE(user.messages.size(), 1);
}

QTEST_MAIN(TestLostServer)
#include "tst_lostserver.moc"

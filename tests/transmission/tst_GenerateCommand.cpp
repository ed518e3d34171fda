/*
 * Runs the zolctl executable as a separate process on a fixture's program folder and checks its
 * exit code, its standard output and the lines it prints on standard error. Each data row gives
 * the command options, whether a second person with a lower-case codice fiscale is added, and an
 * optional SQL statement applied before the run. The fixture's in-memory Ente settings are written
 * to the settings file first, so that the child process reads the same Ente from the folder. A
 * successful run must leave a seven-record file that zolctl validate accepts, with the filing in
 * state C.
 */
#include "ArchiveFixture.h"

#include "archive/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace zol;
using namespace zol::test;

// zolctl generate on a program folder, as the IT staff run it from a script.
class TestGenerateCommand : public QObject
{
    Q_OBJECT
private slots:
    void generate_data();
    void generate();
};

void TestGenerateCommand::generate_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("wrongCode");
    QTest::addColumn<QString>("change"); // a statement run on the archive first
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stderrLines"); // lines expected among those on standard error
    // The line the consistency check prints for the added person, and the question it asks.
    // Without --continua the answer is No and the run stops with exit code 1.
    const QString person = QStringLiteral("ROSSI MARIO rssmra80a01h501u M 01/01/1980");
    const QString question = QStringLiteral("Problemi rilevati: Si vuole continuare lo stesso ?");
    QTest::newRow("complete filing") << QStringList{"--anno", "2007", "--progressivo", "12"} << false << QString() << 0
                                     << QStringList{"Il file è stato creato correttamente nella posizione: "};
    QTest::newRow("wrong code, stop") << QStringList{"--anno", "2007", "--progressivo", "12"} << true << QString() << 1
                                      << QStringList{person, question, "  -> No"};
    // The same options in another order, with --continua added, give the answer Sì and a written
    // file, so the options are read regardless of their position.
    QTest::newRow("wrong code, go on") << QStringList{"--progressivo", "12", "--continua", "--anno", "2007"} << true
                                       << QString() << 0 << QStringList{person, question, "  -> Sì"};
    QTest::newRow("bad date") << QStringList{"--anno", "2007", "--progressivo", "12"} << false
                              << "UPDATE RICHIESTE SET DATA_PRESENTAZIONE = 'abc'" << 1
                              << QStringList{"Protocollo n.45/2007: data di presentazione non valida (abc)"};
    QTest::newRow("no such filing") << QStringList{"--anno", "2007", "--progressivo", "9"} << false << QString() << 1
                                    << QStringList{"Denuncia n. 9 / 2007 non trovata."};
    // Without --anno the command prints its usage and exits with 2, which is distinct from the 1
    // of a refused filing.
    QTest::newRow("missing year") << QStringList{"--progressivo", "12"} << false << QString() << 2
                                  << QStringList{
                                         "uso: zolctl generate CARTELLA --anno ANNO --progressivo N [--continua]"};
}

void TestGenerateCommand::generate()
{
    QFETCH(QStringList, options);
    QFETCH(bool, wrongCode);
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stderrLines);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.completeFiling(2007, 12, "45/2007");
    // The added person's codice fiscale is stored in lower case, and the consistency check reports
    // that person on standard error.
    if (wrongCode)
        a.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501", "rssmra80a01h501u");
    if (!change.isEmpty())
        {
            // Some values are refused by the server archive's column types; in that case the row
            // is skipped instead of failing.
            const bool planted = a.exec(change) >= 0;
            if (!planted && test::serverRefusedValue(a.dm().db()))
                QSKIP(test::kServerHoldsNoSuchValue);
            QVERIFY2(planted, qPrintable(a.errorString()));
        }
    QString error;
    // The child process reads the Ente from the folder's settings file, not from this process's
    // memory.
    QVERIFY2(writeSettingsFile(a.dm().settingsFile(), a.dm().EnteSettings, &error), qPrintable(error));

    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), QStringList{"generate", a.folder().path()} + options);
    // Sixty seconds for the whole run, so that a hanging command fails here instead of blocking
    // the test.
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The output is split into lines, so each expected entry must match one whole line of standard
    // error, not just a fragment of it.
    const QStringList err = QString::fromUtf8(p.readAllStandardError()).split('\n');
    QCOMPARE(p.exitCode(), exitCode);
    for (const QString& line : stderrLines)
        QVERIFY2(err.contains(line), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, err.join('\n'))));

    const QString path = a.folder().path() + "Trasmissioni/ZOL_2007_12.txt";
    // On any refusal nothing goes to standard output and no file exists under the expected name.
    if (exitCode != 0) {
        QCOMPARE(out, QString());
        QVERIFY(!QFile::exists(path));
        return;
    }
    // On success, standard output carries only the native path of the file followed by a newline,
    // so a script can read it directly.
    QCOMPARE(out, QDir::toNativeSeparators(path) + "\n");
    // Seven records of 370 bytes each, from the complete filing's single request.
    QCOMPARE(QFileInfo(path).size(), 7 * 370);
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("C"));

    // Every generated file passes the validator.
    QProcess v;
    v.start(QStringLiteral(ZOLCTL_PATH), {"validate", path});
    QVERIFY(v.waitForFinished(30000));
    QCOMPARE(v.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestGenerateCommand)
#include "tst_GenerateCommand.moc"

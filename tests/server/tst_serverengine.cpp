/*
 * Checks the data module Tdm on the server archive against the embedded one. An Engine object sets
 * ZOL_TEST_ENGINE for its lifetime, and every test folder made while it lives uses that engine.
 * parameters tests serverParameters, which rewrites the embedded dialect for PostgreSQL: "?", "?N"
 * and ":name" become numbered "$N", CAST to INTEGER becomes a parse of leading digits, LIKE
 * becomes a case-insensitive match in C collation with no escape, and ORDER BY items gain a NULLS
 * placement. The other tests run the same work on both engines and compare the results: values and
 * their types, new keys and change counts, transactions, the password prompt at start, and the
 * refusal of file repair.
 */
#include "ArchiveProbe.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/ArchiveSettings.h"
#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "maintenance/RepairTable.h"
#include "maintenance/ServerArchiveNotice.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace zol;

namespace {

// The scripted seam with the masked box answered from a list (an empty list refuses).
class PasswordAnswers : public test::ScriptedInteraction
{
public:
    // Records each title and prompt as "title|prompt", then hands out the answers in order. When
    // none are left it returns false, as a cancelled box would.
    bool passwordBox(const QString& title, const QString& prompt, QString& value) override
    {
        asked << title + QLatin1Char('|') + prompt;
        if (answers.isEmpty())
            return false;
        value = answers.takeFirst();
        return true;
    }
    // Consumed from the front, one answer per prompt.
    QStringList answers;
    QStringList asked;
};

// Makes test folders on the embedded or on the server archive, whichever the row names.
class Engine
{
public:
    // Saves the current value so the destructor can put it back once the test is done.
    explicit Engine(bool server) : m_before(qEnvironmentVariable("ZOL_TEST_ENGINE"))
    {
        qputenv("ZOL_TEST_ENGINE", server ? "server" : "embedded");
    }
    // Restores the value read at construction, so a later row or test sees the engine selected
    // before this object existed.
    ~Engine() { qputenv("ZOL_TEST_ENGINE", m_before.toUtf8()); }

private:
    QString m_before;
};

} // namespace

// The data module's statements on the server archive: parameters, the values rows give back,
// keys of new rows, counts of changed rows and transactions, compared with the embedded archive.
class TestServerEngine : public QObject
{
    Q_OBJECT

private slots:
    // Only checks that the fixture's information file exists; this file reads no connection
    // details from it.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(qEnvironmentVariable("ZOL_PG_INFO")),
                 "the fixture pg_cluster has not started the test cluster");
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("sql");
        // The rewritten statement expected for the server.
        QTest::addColumn<QString>("server");
        // The number of distinct "$N" parameters in the rewritten statement.
        QTest::addColumn<int>("count");
        // Each name and its number as "name=N", sorted.
        QTest::addColumn<QStringList>("names");
        // Plain marks are numbered from left to right.
        QTest::newRow("positional") << "SELECT A FROM T WHERE B = ? AND C = ?"
                                    << "SELECT A FROM T WHERE B = $1 AND C = $2" << 2 << QStringList{};
        // A repeated name reuses the number it got first, so two numbers cover three placeholders.
        QTest::newRow("a name used twice")
            << "WHERE (PERS_COGNOME = :cogn) OR (AZ_DENOMINAZIONE = :cogn) AND ID = :id"
            << "WHERE (PERS_COGNOME = $1) OR (AZ_DENOMINAZIONE = $1) AND ID = $2" << 2
            << QStringList{":cogn=1", ":id=2"};
        // Marks and names inside single-quoted texts or double-quoted identifiers stay untouched.
        QTest::newRow("quotes left alone") << "SELECT ':no', 'it''s ?', \"a?b\" FROM T WHERE A = :si"
                                           << "SELECT ':no', 'it''s ?', \"a?b\" FROM T WHERE A = $1" << 1
                                           << QStringList{":si=1"};
        // The "::" of a PostgreSQL cast does not start a name.
        QTest::newRow("casts left alone") << "SELECT X::integer, :p" << "SELECT X::integer, $1" << 1
                                          << QStringList{":p=1"};
        QTest::newRow("comments left alone") << "SELECT 1 -- which one?\n, ? /* :not */"
                                             << "SELECT 1 -- which one?\n, $1 /* :not */" << 1 << QStringList{};
        // "?N" keeps its own number, whatever its position in the text.
        QTest::newRow("numbered") << "SELECT ?2, ?1" << "SELECT $2, $1" << 2 << QStringList{};
        // Marks and names share one counter: "?" is $1, ":b" is $2, and the second "?" is $3.
        QTest::newRow("names and marks share the numbers")
            << "UPDATE T SET A = ? WHERE B = :b AND C = ?" << "UPDATE T SET A = $1 WHERE B = $2 AND C = $3" << 3
            << QStringList{":b=2"};
        // An unterminated quote makes the rest of the statement text, so nothing is rewritten and
        // the count is 0.
        QTest::newRow("unfinished text") << "SELECT 'abc" << "SELECT 'abc" << 0 << QStringList{};
        // CAST to INTEGER becomes a parse of an optional sign and up to 18 leading digits of the
        // value's text. It gives 0 when no digits lead.
        QTest::newRow("whole number of a text")
            << "SELECT P.* FROM PROFESSIONISTI P JOIN MDPROF M ON P.ID = CAST(M.ID_PROFESSIONISTA as INTEGER)"
            << "SELECT P.* FROM PROFESSIONISTI P JOIN MDPROF M ON P.ID = COALESCE(CAST(substring(CAST("
               "M.ID_PROFESSIONISTA AS TEXT) from '^\\s*([-+]?[0-9]{1,18})') AS BIGINT), 0)"
            << 0 << QStringList{};
        // The parameter inside the cast is numbered before the cast is rewritten.
        QTest::newRow("whole number of a parameter")
            << "WHERE ID = CAST(:id AS INTEGER) AND X = ?"
            << "WHERE ID = COALESCE(CAST(substring(CAST($1 AS TEXT) from '^\\s*([-+]?[0-9]{1,18})') AS BIGINT), 0) "
               "AND X = $2"
            << 2 << QStringList{":id=1"};
        // Casts to other types, in any letter case, are left as written.
        QTest::newRow("other casts left alone") << "SELECT CAST(X AS VARCHAR(10)), cast(? as date)"
                                                << "SELECT CAST(X AS VARCHAR(10)), cast($1 as date)" << 1
                                                << QStringList{};
        // Both LIKE and like become ILIKE with COLLATE "C" and an empty ESCAPE.
        QTest::newRow("like") << "AND ((PERS_COGNOME LIKE :cogn) OR (AZ_DENOMINAZIONE like 'A%'))"
                              << "AND ((PERS_COGNOME ILIKE $1 COLLATE \"C\" ESCAPE '') OR (AZ_DENOMINAZIONE ILIKE "
                                 "'A%' COLLATE \"C\" ESCAPE ''))"
                              << 1 << QStringList{":cogn=1"};
        // When the pattern is an expression, an empty text carrying the collation is put in front
        // of it, and no ESCAPE is added.
        QTest::newRow("like with a pattern of parts")
            << "WHERE NOME LIKE '%' || ? || '%'" << "WHERE NOME ILIKE '' COLLATE \"C\" || '%' || $1 || '%'" << 1
            << QStringList{};
        // An ascending item gets NULLS FIRST and a DESC item gets NULLS LAST, so missing values
        // sort first when ascending, as on the embedded archive.
        QTest::newRow("order by: missing values first when ascending")
            << "SELECT A FROM T ORDER BY 2 DESC, 1" << "SELECT A FROM T ORDER BY 2 DESC NULLS LAST, 1 NULLS FIRST" << 0
            << QStringList{};
        // The placement words go right after each item, before LIMIT.
        QTest::newRow("order by, then limit") << "SELECT A FROM T WHERE X = ? ORDER BY A, B desc LIMIT ?"
                                             << "SELECT A FROM T WHERE X = $1 ORDER BY A NULLS FIRST, B desc NULLS "
                                                "LAST LIMIT $2"
                                             << 2 << QStringList{};
        // The comma inside the quoted text does not split an item, and the closing parenthesis
        // ends the subquery's ORDER BY.
        QTest::newRow("order by in a subquery") << "SELECT (SELECT max(X) FROM T ORDER BY f(Y, 'a,b')) FROM U"
                                               << "SELECT (SELECT max(X) FROM T ORDER BY f(Y, 'a,b') NULLS FIRST) "
                                                  "FROM U"
                                               << 0 << QStringList{};
        QTest::newRow("order by that says where missing values go")
            << "SELECT A FROM T ORDER BY A NULLS LAST" << "SELECT A FROM T ORDER BY A NULLS LAST" << 0 << QStringList{};
        // Only the whole word LIKE is rewritten.
        QTest::newRow("words that only hold like") << "SELECT LIKED, UNLIKE FROM T"
                                                   << "SELECT LIKED, UNLIKE FROM T" << 0 << QStringList{};
    }
    void parameters()
    {
        QFETCH(QString, sql);
        QString out;
        QHash<QString, int> names;
        // Returns the parameter count, and fills in the rewritten text and the number given to
        // each name.
        const int count = serverParameters(sql, &out, &names);
        QTEST(out, "server");
        QTEST(count, "count");
        QStringList got;
        // The hash has no fixed order, so the entries are sorted before being compared.
        for (auto it = names.begin(); it != names.end(); ++it)
            got << it.key() + QLatin1Char('=') + QString::number(it.value());
        got.sort();
        QTEST(got, "names");
    }

    // The same statements on both archives give the same values, of the same types.
    void valuesAsOnTheEmbeddedArchive_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        // Holds its type as well as its value; the test compares both.
        QTest::addColumn<QVariant>("expected");
        // 8182 is the number of rows the test folder's COMUNI holds.
        QTest::newRow("count") << "SELECT count(*) FROM COMUNI" << QVariantList{} << QVariant(qlonglong(8182));
        QTest::newRow("key") << "SELECT ID FROM COMUNI WHERE CODICE = ?" << QVariantList{"H501"}
                             << QVariant(qlonglong(5986));
        // The body binds ":c" to H501 for every row, so this row needs no list of parameters.
        QTest::newRow("text by name") << "SELECT NOME FROM COMUNI WHERE CODICE = :c" << QVariantList{}
                                      << QVariant(QStringLiteral("ROMA"));
        // Dates come back as ISO text on both archives.
        QTest::newRow("date as ISO text") << "SELECT DATA_CREAZIONE FROM DENUNCE WHERE ANNO = ?"
                                          << QVariantList{2012} << QVariant(QStringLiteral("2012-03-04"));
        // Whole numbers come back as qlonglong on both engines, even for a small column.
        QTest::newRow("small number") << "SELECT ANNO FROM DENUNCE" << QVariantList{} << QVariant(qlonglong(2012));
        QTest::newRow("sum") << "SELECT sum(PROGRESSIVO) FROM DENUNCE" << QVariantList{} << QVariant(qlonglong(7));
        QTest::newRow("negative number") << "SELECT -ANNO FROM DENUNCE" << QVariantList{} << QVariant(qlonglong(-2012));
        QTest::newRow("largest whole number") << "SELECT 9223372036854775807" << QVariantList{}
                                              << QVariant(std::numeric_limits<qlonglong>::max());
        // Written as -9223372036854775807 - 1 because 9223372036854775808 on its own does not fit
        // a 64-bit integer.
        QTest::newRow("smallest whole number") << "SELECT -9223372036854775807 - 1" << QVariantList{}
                                               << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("fraction") << "SELECT 2.5" << QVariantList{} << QVariant(2.5);
        QTest::newRow("accented text") << "SELECT NOME FROM COMUNI WHERE NOME LIKE 'ALÌ T%'" << QVariantList{}
                                       << QVariant(QStringLiteral("ALÌ TERME"));
        QTest::newRow("null") << "SELECT DESCRIZIONE FROM DENUNCE" << QVariantList{} << QVariant();
        QTest::newRow("date parameter") << "SELECT count(*) FROM DENUNCE WHERE DATA_CREAZIONE = ?"
                                        << QVariantList{QDate(2012, 3, 4)} << QVariant(qlonglong(1));
        // With no row, step() is false and the value is an invalid QVariant, the same as a null.
        QTest::newRow("no row") << "SELECT NOME FROM COMUNI WHERE CODICE = 'NONE'" << QVariantList{} << QVariant();
        // The null sorts before ROMA when ascending, so the first row holds the null.
        QTest::newRow("missing values sort first")
            << "SELECT NOME FROM COMUNI WHERE CODICE = 'H501' UNION ALL SELECT NULL ORDER BY 1" << QVariantList{}
            << QVariant();
        QTest::newRow("missing values sort last, the other way round")
            << "SELECT NOME FROM COMUNI WHERE CODICE = 'H501' UNION ALL SELECT NULL ORDER BY 1 DESC" << QVariantList{}
            << QVariant(QStringLiteral("ROMA"));
        // Sorting by character codes, descending: "rm" (r is 114) comes before "Ro", and "Ro" (o
        // is 111) before "RM" (M is 77).
        QTest::newRow("texts sort by their characters' numbers")
            << "SELECT PROV FROM COMUNI WHERE CODICE = 'H501' UNION ALL SELECT 'rm' UNION ALL SELECT 'Ro' ORDER BY 1 "
               "DESC"
            << QVariantList{} << QVariant(QStringLiteral("rm"));
        // Leading spaces are skipped, and the digits 12 are read up to the first letter.
        QTest::newRow("whole number of a text") << "SELECT CAST(? AS INTEGER)" << QVariantList{" 12abc"}
                                                << QVariant(qlonglong(12));
        QTest::newRow("no number in a text") << "SELECT CAST(? AS INTEGER)" << QVariantList{"abc"}
                                             << QVariant(qlonglong(0));
        QTest::newRow("like ignores the case of letters")
            << "SELECT count(*) FROM COMUNI WHERE NOME LIKE ?" << QVariantList{"roma"} << QVariant(qlonglong(1));
        // Case folding leaves accented letters apart: a lower-case "ì" does not match the stored
        // "Ì".
        QTest::newRow("like keeps accented letters apart")
            << "SELECT count(*) FROM COMUNI WHERE NOME LIKE ?" << QVariantList{"alì%"} << QVariant(qlonglong(0));
        QTest::newRow("like with the accented letter as stored")
            << "SELECT count(*) FROM COMUNI WHERE NOME LIKE ?" << QVariantList{"alÌ%"} << QVariant(qlonglong(2));
        // With no escape character, the backslash is an ordinary character, so "ROMA\" matches
        // nothing.
        QTest::newRow("like with no escape character")
            << "SELECT count(*) FROM COMUNI WHERE NOME LIKE ?" << QVariantList{"ROMA\\"} << QVariant(qlonglong(0));
        QTest::newRow("like with a pattern of parts") << "SELECT count(*) FROM COMUNI WHERE NOME LIKE 'ALÌ' || ?"
                                                      << QVariantList{"% terme"} << QVariant(qlonglong(1));
    }
    void valuesAsOnTheEmbeddedArchive()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QVariant, expected);
        // The embedded engine runs first, then the server engine, each with its own folder and
        // data module, so their results are checked the same way.
        for (const bool server : {false, true}) {
            Engine engine(server);
            test::TestFolder folder;
            QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
            test::ScriptedInteraction ui;
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            QCOMPARE(dm.isServerArchive(), server);
            // The one DENUNCE row (year 2012, number 7, 2012-03-04) that the DENUNCE rows read.
            dm.ttDENUNCE.append();
            dm.ttDENUNCE.setValue("ANNO", 2012);
            dm.ttDENUNCE.setValue("PROGRESSIVO", 7);
            dm.ttDENUNCE.setValue("DATA_CREAZIONE", QDate(2012, 3, 4));
            QVERIFY2(dm.ttDENUNCE.post(), qPrintable(dm.ttDENUNCE.errorString()));
            Statement s = dm.db().prepare(sql);
            QVERIFY(s.isValid());
            s.bindAll(params);
            s.bind(QStringLiteral(":c"), QStringLiteral("H501"));
            // With no row, the value is an invalid QVariant, which the "no row" case expects.
            const QVariant got = s.step() ? s.value(0) : QVariant();
            QVERIFY2(!s.error().isError(), qPrintable(s.error().text));
            // Types are compared before values, so a type mismatch fails even when the values
            // would compare equal.
            QCOMPARE(got.typeId(), expected.typeId());
            QCOMPARE(got, expected);
        }
    }

    void newKeysAndChangedRows_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void newKeysAndChangedRows()
    {
        QFETCH(bool, server);
        Engine engine(server);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        Connection& db = dm.db();
        QVERIFY(db.exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE) VALUES (?)"), QVariantList{"ALFA"}));
        // The key of the row just inserted, taken right after its statement.
        const qint64 first = db.lastInsertRowid();
        QVERIFY(db.exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE) VALUES (:d)"),
                        QVariantMap{{QStringLiteral(":d"), QStringLiteral("BETA")}}));
        const qint64 second = db.lastInsertRowid();
        QVERIFY(first > 0);
        // The second key directly follows the first.
        QCOMPARE(second, first + 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT DENOMINAZIONE FROM IMPRESE WHERE ID_IMPRESA = ?"), {second}),
                 QVariant(QStringLiteral("BETA")));
        // Several rows in one statement: the last one's key, as the embedded engine tells it.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE) SELECT DENOMINAZIONE FROM IMPRESE "
                                       "ORDER BY ID_IMPRESA"),
                        QVariantList{}));
        // The statement copies the two existing rows, so two rows change.
        QCOMPARE(db.changes(), 2);
        // With first = k and second = k+1, the copies get k+2 and k+3. The last copy, BETA's, is
        // second + 2.
        QCOMPARE(db.lastInsertRowid(), second + 2);
        QCOMPARE(db.scalar(QStringLiteral("SELECT DENOMINAZIONE FROM IMPRESE WHERE ID_IMPRESA = ?"), {second + 2}),
                 QVariant(QStringLiteral("BETA")));
        // Deletes the two copies, leaving ALFA and BETA.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM IMPRESE WHERE ID_IMPRESA > ?"), QVariantList{second}));
        QCOMPARE(db.changes(), 2);
        QVERIFY(db.exec(QStringLiteral("UPDATE IMPRESE SET PARTITA_IVA = '01234567890'"), QVariantList{}));
        QCOMPARE(db.changes(), 2);
        // A view's new row gets its key from the archive, and the row lands there.
        QVERIFY(dm.ttIMPRESE.refresh());
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("DENOMINAZIONE", QStringLiteral("GAMMA"));
        QVERIFY2(dm.ttIMPRESE.post(), qPrintable(dm.ttIMPRESE.errorString()));
        // second + 1 and second + 2 were deleted, yet the new row gets second + 3.
        QCOMPARE(dm.ttIMPRESE.integer("ID_IMPRESA"), second + 3); // a key is never given twice
        // Reads the archive through a separate probe, so the check does not rely on the view's own
        // copy.
        QCOMPARE(test::ArchiveProbe(folder, QStringLiteral("IMPRESE"))
                     .scalar(QStringLiteral("SELECT DENOMINAZIONE FROM IMPRESE WHERE ID_IMPRESA = ?"), {second + 3}),
                 QVariant(QStringLiteral("GAMMA")));
        QVERIFY(dm.ttIMPRESE.remove());
        // The removal brings the table back to ALFA and BETA.
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 2);
    }

    // A statement that fails inside a transaction undoes only itself, on both archives; what the
    // transaction did before and after it is committed.
    void failedStatementInsideATransaction_data() { newKeysAndChangedRows_data(); }
    void failedStatementInsideATransaction()
    {
        QFETCH(bool, server);
        Engine engine(server);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        Connection& db = dm.db();
        QVERIFY(dm.StartTransaction());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE) VALUES ('PRIMA')"), QVariantList{}));
        // Fails on the unknown column, and the error text names it.
        QVERIFY(!db.exec(QStringLiteral("INSERT INTO IMPRESE (NESSUNA) VALUES (1)"), QVariantList{}));
        QVERIFY(db.error().text.contains(QStringLiteral("nessuna"), Qt::CaseInsensitive));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE) VALUES ('DOPO')"), QVariantList{}));
        // The failed statement does not end the transaction on either engine.
        QVERIFY(dm.InTransaction());
        QVERIFY2(dm.Commit(), qPrintable(dm.errorString()));
        QVERIFY(!dm.InTransaction());
        // min and max of PRIMA and DOPO joined give "DOPOPRIMA", showing that both inserts were
        // committed.
        QCOMPARE(test::ArchiveProbe(folder, QStringLiteral("IMPRESE"))
                     .scalar(QStringLiteral("SELECT min(DENOMINAZIONE) || max(DENOMINAZIONE) FROM IMPRESE")),
                 QVariant(QStringLiteral("DOPOPRIMA")));
        // A rollback leaves nothing behind.
        QVERIFY(dm.StartTransaction());
        QVERIFY(db.exec(QStringLiteral("DELETE FROM IMPRESE"), QVariantList{}));
        QVERIFY(dm.Rollback());
        // The rolled-back delete left both rows in place.
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 2);
    }

    // The password that neither ZOL.INI's server nor the password file gives is asked through the
    // masked box, kept in memory only; cancelled, the start says why, in the server's words.
    void passwordAskedAtStart_data()
    {
        QTest::addColumn<QStringList>("answers");
        // The number of times the masked box is shown.
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("error");
        QTest::newRow("right at once") << QStringList{"segreta"} << 1 << true << QString();
        // A refused password is followed by a second prompt, which carries the server's reason.
        QTest::newRow("wrong, then right") << QStringList{"sbagliata", "segreta"} << 2 << true << QString();
        QTest::newRow("cancelled") << QStringList{} << 1 << false
                                   << "Il server %1:5432 chiede la password dell'utente zol, che non è nella stringa "
                                      "di connessione né nel file delle password di PostgreSQL (%2).";
    }
    void passwordAskedAtStart()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, asked);
        QFETCH(bool, opened);
        QFETCH(QString, error);
        Engine engine(true);
        test::TestFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
        // Saved so it can be restored right after the start, where the prompt happens.
        const QByteArray passFile = qgetenv("PGPASSFILE");
        QTemporaryDir none;
        const QString emptyPassFile = none.filePath(QStringLiteral("vuoto"));
        // A path in an empty temporary folder, so no password file answers for the server.
        qputenv("PGPASSFILE", emptyPassFile.toUtf8());
        PasswordAnswers ui;
        ui.answers = answers;
        Tdm dm(folder.path());
        // The password is asked while the module is created, through the PasswordAnswers installed
        // just above.
        dm.DataModuleCreate();
        qputenv("PGPASSFILE", passFile);
        QCOMPARE(ui.asked.size(), asked);
        // Every prompt's title is "Archivio sul server".
        QVERIFY(ui.asked.first().startsWith(QStringLiteral("Archivio sul server|")));
        if (asked > 1)
            QVERIFY2(ui.asked.at(1).contains(QStringLiteral("non ha accettato la password dell'utente zol")),
                     qPrintable(ui.asked.at(1)));
        // The municipalities view opens only when a password was accepted.
        QCOMPARE(dm.ttCOMUNI.isActive(), opened);
        if (opened) {
            QCOMPARE(ui.messages.size(), 0);
            QCOMPARE(dm.ttCOMUNI.rowCount(), 8182);
            // Never written anywhere.
            QFile ini(folder.filePath(QStringLiteral("ZOL.INI")));
            QVERIFY(ini.open(QIODevice::ReadOnly));
            // The accepted password is not written to ZOL.INI.
            QVERIFY(!ini.readAll().contains("segreta"));
        } else {
            ArchiveSettings settings;
            QVERIFY(readArchiveSettingsFile(folder.filePath(QStringLiteral("ZOL.INI")), &settings, nullptr));
            // A cancelled prompt leaves a single message, naming the server from ZOL.INI and the
            // empty password file.
            QCOMPARE(ui.texts(), QStringList{error.arg(settings.server, emptyPassFile)});
        }
    }

    // The repair of a table file: on a server archive it says why it does not run there; on the
    // embedded archive it goes on.
    void fileUtilitiesOnTheServerArchive_data()
    {
        QTest::addColumn<int>("utility");
        QTest::addColumn<QString>("notice");
        QTest::newRow("repair") << int(FileMaintenance::Repair)
                                << "L'archivio è sul server PostgreSQL (%1), che custodisce da sé l'integrità delle sue "
                                   "tabelle: non c'è nulla da riparare.";
    }
    void fileUtilitiesOnTheServerArchive()
    {
        QFETCH(int, utility);
        QFETCH(QString, notice);
        {
            // The embedded case runs in its own scope, so its Engine and folder are gone before
            // the server case begins.
            Engine engine(false);
            test::TestFolder folder;
            test::ScriptedInteraction ui;
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            // On the embedded archive the utility is not refused and nothing is shown.
            QVERIFY(!refusedOnServerArchive(dm, FileMaintenance(utility)));
            QVERIFY(ui.messages.isEmpty());
        }
        Engine engine(true);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        ArchiveSettings settings;
        QVERIFY(readArchiveSettingsFile(folder.filePath(QStringLiteral("ZOL.INI")), &settings, nullptr));
        // The server's description is built from ZOL.INI, just as the notice is meant to show it.
        const QString where =
            QStringLiteral("il database %1 sul server %2:5432 (utente zol)").arg(settings.database, settings.server);
        QVERIFY(refusedOnServerArchive(dm, FileMaintenance(utility)));
        QCOMPARE(ui.texts(), QStringList{notice.arg(where)});
        // The refusal is shown as information, not as an error.
        QCOMPARE(ui.messages.first().icon, Interaction::Icon::Information);
        if (FileMaintenance(utility) == FileMaintenance::Repair) {
            // Nor does the repair's own door touch a table file.
            const QString file = folder.dataPath() + QStringLiteral("CATASTO.DAT");
            const QDateTime before = QFileInfo(file).lastModified();
            // A direct call to RepairTable also refuses, with the same notice. The file's
            // modification time stays unchanged.
            const RepairOutcome r = RepairTable(dm, QStringLiteral("CATASTO"), {});
            QVERIFY(!r.ok);
            QCOMPARE(r.reason, notice.arg(where));
            QCOMPARE(QFileInfo(file).lastModified(), before);
        }
    }

    // The server keeps its own integrity: nothing to repair, nothing found by the check.
    void repairIsNotNeededOnTheServer()
    {
        Engine engine(true);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        const TableRepairResult r = dm.repairTable(QStringLiteral("DENUNCE"));
        QVERIFY(!r.ok);
        // repairTable's reason starts in lower case and ends without a full stop.
        QCOMPARE(r.reason, QStringLiteral("l'archivio è sul server PostgreSQL, che custodisce da sé l'integrità delle "
                                          "sue tabelle: non c'è nulla da riparare"));
        // An empty string from checkTable means it found nothing.
        QCOMPARE(dm.checkTable(QStringLiteral("DENUNCE")), QString());
        int major = 0, minor = 0;
        // Reads RICHIEDENTI's layout version from the server archive, expected to be 2.0.
        QVERIFY(dm.tableVersion(QStringLiteral("RICHIEDENTI"), &major, &minor));
        QCOMPARE(QStringLiteral("%1.%2").arg(major).arg(minor), QStringLiteral("2.0"));
    }
};

// Builds main() around a QCoreApplication, since no test needs widgets.
QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_serverengine.moc"

/*
 * Tests the codice fiscale check over the RICHIEDENTI table. Each case plants one applicant with
 * raw SQL, then runs VerificaCodiciFiscali on the fixture's data module while a
 * ScriptedInteraction records what the check shows. It compares whether the check lists the person
 * with what the row expects. When the person is listed, the test expects one message, one report
 * printed over the mtProblemi table, and that table holding the stored values. Further tests cover
 * the order of listed rows, the emptying of the list between runs, and stored values wider than
 * the list's columns.
 */
#include "ArchiveFixture.h"
#include "ScriptedInteraction.h"

#include "transmission/VerificaCodiciFiscali.h"

#include <QTest>

using namespace zol;
using namespace zol::test;

class TestVerificaCodiciFiscali : public QObject
{
    Q_OBJECT
private slots:
    void persons_data();
    void persons();
    void listInQueryOrderAndEmptiedEachRun();
    void valuesWiderThanTheList();
};

// Each row is one applicant, and listed says whether the check must report it. The rows that share
// the matching code's data differ from it in one field, so each row isolates the single rule its
// name states.
void TestVerificaCodiciFiscali::persons_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("sesso");
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QString>("comune"); // empty: no ID_COMUNE; "none": an ID without COMUNI row
    QTest::addColumn<QString>("cf");
    QTest::addColumn<bool>("listed");

    // One birth date is shared by all rows, so only the column under test changes between a listed
    // and an unlisted case.
    const QDate born(1980, 1, 1);
    QTest::newRow("matching code") << "P"
                                   << "ROSSI"
                                   << "M" << born << "H501"
                                   << "RSSMRA80A01H501U" << false;
    QTest::newRow("code in lower case") << "P"
                                        << "ROSSI"
                                        << "M" << born << "H501"
                                        << "rssmra80a01h501u" << true;
    QTest::newRow("sex m derives the female day") << "P"
                                                  << "ROSSI"
                                                  << "m" << born << "H501"
                                                  << "RSSMRA80A01H501U" << true;
    QTest::newRow("woman without the 40 added") << "P"
                                                << "ROSSI"
                                                << "F" << born << "H501"
                                                << "RSSMRA80A01H501U" << true;
    QTest::newRow("woman with her day plus 40") << "P"
                                                << "ROSSI"
                                                << "F" << born << "H501"
                                                << "RSSMRA80A41H501Y" << false;
    QTest::newRow("omocodia variant") << "P"
                                      << "ROSSI"
                                      << "M" << born << "H501"
                                      << "RSSMRA80A01H50MM" << true;
    // With no birth date the person is listed whatever the stored code is, even an empty one, as
    // the next row shows.
    QTest::newRow("missing birth date") << "P"
                                        << "ROSSI"
                                        << "M" << QDate() << "H501"
                                        << "RSSMRA80A01H501U" << true;
    QTest::newRow("missing birth date and code") << "P"
                                                 << "ROSSI"
                                                 << "M" << QDate() << "H501"
                                                 << "" << true;
    // These rows are never examined, so even an obviously wrong code leaves them unlisted: one has
    // no municipality, one has an id with no COMUNI row, and one has TIPO 'A'.
    QTest::newRow("no municipality: not examined") << "P"
                                                   << "ROSSI"
                                                   << "M" << born << ""
                                                   << "WRONG" << false;
    QTest::newRow("municipality not in COMUNI: not examined") << "P"
                                                              << "ROSSI"
                                                              << "M" << born << "none"
                                                              << "WRONG" << false;
    QTest::newRow("company never examined") << "A"
                                            << "ROSSI"
                                            << "M" << born << "H501"
                                            << "WRONG" << false;
    // No code can be derived from these data. An empty stored code then agrees with the derived
    // one, while any stored code is listed.
    QTest::newRow("underivable and empty code agree") << "P"
                                                      << "R"
                                                      << "M" << born << "H501"
                                                      << "" << false;
    QTest::newRow("underivable but a code stored") << "P"
                                                   << "R"
                                                   << "M" << born << "H501"
                                                   << "RSSMRA80A01H501U" << true;
}

// Each row gets a fresh archive. The applicant is planted with raw SQL so that a NULL code, a
// missing date or a dangling municipality id can be stored.
void TestVerificaCodiciFiscali::persons()
{
    QFETCH(QString, tipo);
    QFETCH(QString, cognome);
    QFETCH(QString, sesso);
    QFETCH(QDate, born);
    QFETCH(QString, comune);
    QFETCH(QString, cf);
    QFETCH(bool, listed);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    // The comune column gives one of three values: NULL when empty, an id no COMUNI row has when
    // it is "none", or otherwise the id the fixture finds for that code.
    const QVariant idComune = comune.isEmpty() ? QVariant() : comune == "none" ? QVariant(999999) : a.comune(comune);
    // An empty cf is stored as NULL, not as an empty string. The list is then expected to hold a
    // null value for it too.
    QVERIFY(a.exec("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                   "PERS_DNASCITA, ID_COMUNE) VALUES (?, ?, ?, 'MARIO', ?, ?, ?)",
                   {tipo, cf.isEmpty() ? QVariant() : QVariant(cf), cognome, sesso, born, idComune}) > 0);

    // The interaction is created before the check runs, so it records every message and report the
    // check shows.
    ScriptedInteraction ui;
    QString error;
    QCOMPARE(VerificaCodiciFiscali(a.dm(), &error), listed);
    // The error out-parameter stays empty in every case: a wrong code is a listed problem, not a
    // failure of the check.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Any busy indicator the check opens must be closed again by the time it returns.
    QCOMPARE(ui.busyDepth(), 0);
    MemTable& list = a.dm().mtProblemi;
    // An unlisted person leaves no message, no report and an empty list.
    if (!listed) {
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(ui.reports.isEmpty());
        QCOMPARE(list.rowCount(), 0);
        return;
    }
    QCOMPARE(ui.texts(), QStringList{kCodiciFiscaliProblemMessage});
    QCOMPARE(ui.reports.size(), 1);
    // The report uses the template in the archive folder and is printed over mtProblemi itself. It
    // has no variables and holds one row, for the single planted person.
    QCOMPARE(ui.reports.first().templatePath, a.folder().path() + "problemi.frf");
    QVERIFY(ui.reports.first().master == &list);
    QVERIFY(ui.reports.first().variables.isEmpty());
    QCOMPARE(ui.reportRowCounts, QList<int>{1});
    // The person as stored: the code found wrong, not the derived one.
    list.first();
    QCOMPARE(list.value("cognome").toString(), cognome);
    QCOMPARE(list.value("nome").toString(), QStringLiteral("MARIO"));
    QCOMPARE(list.value("cf"), cf.isEmpty() ? QVariant() : QVariant(cf));
    QCOMPARE(list.value("sesso").toString(), sesso);
    QCOMPARE(list.value("dnascita").toDate(), born);
}

// ROSSI is added without an explicit code and is not expected in the list. The duplicate BIANCHI
// row shows that equal persons are not merged. Running twice on the same data must give the same
// three rows, so the list is emptied at each run rather than appended to.
void TestVerificaCodiciFiscali::listInQueryOrderAndEmptiedEachRun()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501", "WRONG1");
    a.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501");
    a.addPerson("BIANCHI", "ANNA", "F", QDate(1975, 6, 5), "F205", "WRONG2");
    a.addPerson("BIANCHI", "ANNA", "F", QDate(1975, 6, 5), "F205", "WRONG2"); // a duplicate is listed twice

    ScriptedInteraction ui;
    for (int run = 0; run < 2; ++run) {
        QVERIFY(VerificaCodiciFiscali(a.dm()));
        MemTable& list = a.dm().mtProblemi;
        QStringList codes;
        for (list.first(); !list.eof(); list.next())
            codes << list.value("cf").toString();
        QCOMPARE(codes, (QStringList{"WRONG1", "WRONG2", "WRONG2"}));
    }
    // Each of the two runs prints one report of three rows.
    QCOMPARE(ui.reportRowCounts, (QList<int>{3, 3}));
}

// A person stored around the program, with values wider than the list's columns or characters it
// cannot hold, is listed as far as the list can show it; the check goes on to the others.
void TestVerificaCodiciFiscali::valuesWiderThanTheList()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const QString longSurname = QStringLiteral("DELLA ROVERE DI SAN GIOVANNI IN PERSICETO"); // 41 characters
    // The planted row has a 19-character code, a two-character sex and a name holding a character
    // outside the basic plane. A server that refuses such values makes the test skip instead of
    // fail.
    const bool planted =
        a.exec("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
               "PERS_DNASCITA, ID_COMUNE) VALUES ('P', ?, ?, ?, 'MM', ?, ?)",
               {"RSSMRA80A01H501UXYZ", longSurname, QString::fromUtf8("MARIO 😀"), QDate(1980, 1, 1),
                a.comune("H501")}) > 0;
    if (!planted && test::serverRefusedValue(a.dm().db()))
        QSKIP(test::kServerHoldsNoSuchValue);
    QVERIFY(planted);
    a.addPerson("BIANCHI", "ANNA", "F", QDate(1975, 6, 5), "F205", "WRONG");

    ScriptedInteraction ui;
    QString error;
    QVERIFY(VerificaCodiciFiscali(a.dm(), &error));
    QCOMPARE(error, QString());
    QCOMPARE(ui.texts(), QStringList{kCodiciFiscaliProblemMessage});
    MemTable& list = a.dm().mtProblemi;
    // The wide row does not stop the check: both persons are listed, the planted one first.
    QCOMPARE(list.rowCount(), 2);
    list.first();
    // The surname of 41 characters is cut to 34 plus an ellipsis. The code keeps 15 characters
    // plus an ellipsis. The two-character sex shows only the ellipsis. The emoji in the name
    // becomes a question mark.
    QCOMPARE(list.value("cognome").toString(), longSurname.left(34) + QChar(0x2026));
    QCOMPARE(list.value("nome").toString(), QStringLiteral("MARIO ?"));
    QCOMPARE(list.value("cf").toString(), QStringLiteral("RSSMRA80A01H501") + QChar(0x2026));
    QCOMPARE(list.value("sesso").toString(), QString(QChar(0x2026)));
    list.next();
    QCOMPARE(list.value("cf").toString(), QStringLiteral("WRONG"));
}

QTEST_GUILESS_MAIN(TestVerificaCodiciFiscali)
#include "tst_VerificaCodiciFiscali.moc"

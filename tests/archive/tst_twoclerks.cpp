#include "ArchiveProbe.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/ArchiveLocks.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QThread>

#include <memory>

using namespace zol;

namespace {

const QString kChanged = QStringLiteral("Il dato è stato modificato da un altro utente nel frattempo.\n");

// Two clerks on one archive: two data modules on the same program folder (the same table files,
// or the same server database).
struct TwoClerks
{
    test::TestFolder folder;
    test::ScriptedInteraction ui;
    Tdm a{folder.path()};
    Tdm b{folder.path()};
};

Table& view(Tdm& dm, const QString& table)
{
    return table == QLatin1String("RICHIESTE") ? dm.ttRICHIESTE : dm.ttRICHIEDENTI;
}

// "edit FIELD=VALUE" or "delete", on the current row of the view.
bool act(Table& t, const QString& action)
{
    if (action == QLatin1String("delete"))
        return t.remove();
    const QString assignment = action.mid(5);
    const int eq = assignment.indexOf(QLatin1Char('='));
    return t.edit() && t.setValue(assignment.left(eq), assignment.mid(eq + 1)) && t.post();
}

} // namespace

class TestTwoClerks : public QObject
{
    Q_OBJECT
private slots:
    void staleRowNeverOverwritten_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("first");  // what the first clerk saves
        QTest::addColumn<QString>("second"); // what the second clerk then tries on the row as read before
        QTest::addColumn<QString>("message");  // the second clerk's refusal; empty when it is saved
        QTest::addColumn<QString>("stored");   // the row in the archive afterwards (SELECT below)
        const QString request = QStringLiteral("Tabella RICHIESTE: richiesta protocollo P1 (ID_RICHIESTA = 1).");
        const QString applicant = QStringLiteral("Tabella RICHIEDENTI: ROSSI MARIO RSSMRA80A01H501U (ID_RICHIEDENTE = 1).");
        QTest::newRow("both edit one request")
            << "RICHIESTE" << "edit INDIRIZZO=VIA ROMA 1" << "edit INDIRIZZO=VIA MILANO 2" << kChanged + request
            << "P1|VIA ROMA 1";
        QTest::newRow("both edit other fields of one request")
            << "RICHIESTE" << "edit NUMERO_PROTOCOLLO=P2" << "edit INDIRIZZO=VIA MILANO 2" << kChanged + request
            << "P2|VIA VECCHIA";
        QTest::newRow("edit of an applicant deleted meanwhile")
            << "RICHIEDENTI" << "delete" << "edit PERS_NOME=LUIGI" << kChanged + applicant << "";
        QTest::newRow("delete of an applicant edited meanwhile")
            << "RICHIEDENTI" << "edit PERS_NOME=MARIA" << "delete"
            << kChanged + QStringLiteral("Tabella RICHIEDENTI: ROSSI MARIO RSSMRA80A01H501U (ID_RICHIEDENTE = 1).")
            << "ROSSI|MARIA";
        QTest::newRow("nobody else touched the request") << "RICHIESTE" << "" << "edit INDIRIZZO=VIA MILANO 2" << ""
                                                         << "P1|VIA MILANO 2";
        QTest::newRow("nobody else touched the applicant, delete")
            << "RICHIEDENTI" << "" << "delete" << "" << "";
    }
    void staleRowNeverOverwritten()
    {
        QFETCH(QString, table);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TwoClerks c;
        QVERIFY2(c.folder.isValid(), qPrintable(c.folder.errorString()));
        {
            test::ArchiveProbe p(c.folder, QStringLiteral("DENUNCE"));
            QVERIFY(p.exec(QStringLiteral("INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, DESCRIZIONE) "
                                          "VALUES (1, 2024, 1, 'Denuncia n. 1 / 2024')")));
            test::ArchiveProbe r(c.folder, QStringLiteral("RICHIESTE"));
            QVERIFY(r.exec(QStringLiteral("INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, ID_RICHIEDENTE, "
                                          "NUMERO_PROTOCOLLO, INDIRIZZO, DATA_PRESENTAZIONE) "
                                          "VALUES (1, 1, 1, 'P1', 'VIA VECCHIA', '2024-03-01')")));
            test::ArchiveProbe a(c.folder, QStringLiteral("RICHIEDENTI"));
            QVERIFY(a.exec(QStringLiteral("INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_CF, "
                                          "PERS_COGNOME, PERS_NOME, PERS_DNASCITA) "
                                          "VALUES (1, 'P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', '1980-01-01')")));
        }
        c.a.DataModuleCreate();
        c.b.DataModuleCreate();
        Table& mine = view(c.a, table);
        Table& theirs = view(c.b, table);
        // Both read the row.
        QVERIFY(mine.locate(mine.fieldNames().first(), 1));
        QVERIFY(theirs.locate(theirs.fieldNames().first(), 1));
        if (!first.isEmpty())
            QVERIFY2(act(mine, first), qPrintable(mine.errorString()));
        const bool saved = act(theirs, second);
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(theirs.isConflict(), !message.isEmpty());
        if (!saved) {
            QCOMPARE(theirs.errorString(), message);
            // The input stays in the row being edited, for the clerk to see.
            if (second.startsWith(QLatin1String("edit"))) {
                QVERIFY(theirs.isEditing());
                const QString assignment = second.mid(5);
                const int eq = assignment.indexOf(QLatin1Char('='));
                QCOMPARE(theirs.text(assignment.left(eq)), assignment.mid(eq + 1));
            }
        }
        test::ArchiveProbe p(c.folder, table);
        const QString select = table == QLatin1String("RICHIESTE")
                                   ? QStringLiteral("SELECT NUMERO_PROTOCOLLO || '|' || INDIRIZZO FROM RICHIESTE")
                                   : QStringLiteral("SELECT PERS_COGNOME || '|' || PERS_NOME FROM RICHIEDENTI");
        QCOMPARE(p.scalar(select).toString(), stored);
        QCOMPARE(p.count(table), stored.isEmpty() ? 0 : 1);
    }

    void bothAddRequestsToOneFiling()
    {
        // Each clerk appends requests to the same filing at the same time: none is lost, each has
        // its own number.
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        {
            test::ArchiveProbe p(folder, QStringLiteral("DENUNCE"));
            QVERIFY(p.exec(QStringLiteral("INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, STATO) "
                                          "VALUES (1, 2024, 1, 'A')")));
        }
        constexpr int kEach = 25;
        const auto clerk = [&](QString* failure) {
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            if (!dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), 1)) {
                *failure = QStringLiteral("filing not found");
                return;
            }
            for (int i = 0; i < kEach && failure->isEmpty(); ++i)
                if (!dm.ttRICHIESTE.append() || !dm.ttRICHIESTE.post())
                    *failure = dm.ttRICHIESTE.errorString();
        };
        QString failureA, failureB;
        std::unique_ptr<QThread> other(QThread::create([&] { clerk(&failureB); }));
        other->start();
        clerk(&failureA);
        QVERIFY(other->wait(60000));
        QCOMPARE(failureA, QString());
        QCOMPARE(failureB, QString());
        test::ArchiveProbe p(folder, QStringLiteral("RICHIESTE"));
        QCOMPARE(p.scalar(QStringLiteral("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = 1")).toInt(), 2 * kEach);
        QCOMPARE(p.scalar(QStringLiteral("SELECT count(DISTINCT ID_RICHIESTA) FROM RICHIESTE")).toInt(), 2 * kEach);
    }

    void bothCreateTheNextFilingOfAYear()
    {
        // The first clerk holds the numbering of the filings while creating the next filing of
        // 2024; the second clerk, asking for the same at that moment, waits, then finds the
        // filing just opened, as the office's rule wants (one open filing per year).
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        {
            test::ArchiveProbe p(folder, QStringLiteral("DENUNCE"));
            QVERIFY(p.exec(QStringLiteral("INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, DESCRIZIONE, STATO) "
                                          "VALUES (1, 2024, 1, 'Denuncia n. 1 / 2024', 'C')")));
        }
        Tdm a(folder.path());
        a.DataModuleCreate();
        QString why;
        QVERIFY2(startWriteTransaction(a, &why), qPrintable(why));
        QVERIFY2(lockForNumbering(a, QStringLiteral("DENUNCE"), &why), qPrintable(why));
        bool createdB = true;
        std::unique_ptr<QThread> other(QThread::create([&] {
            Tdm b(folder.path());
            b.DataModuleCreate();
            createdB = CreateDenuncia(b, 2024);
        }));
        other->start();
        QVERIFY(!other->wait(400)); // the second clerk waits for the numbering
        QVERIFY(CreateDenuncia(a, 2024));
        QVERIFY2(a.Commit(), qPrintable(a.errorString()));
        QVERIFY(other->wait(60000));
        QVERIFY(!createdB);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.at(0).text,
                 QStringLiteral("Operazione annullata. E' probabile che esiste una denuncia ancora aperta per l'anno 2024"));
        test::ArchiveProbe p(folder, QStringLiteral("DENUNCE"));
        QCOMPARE(p.scalar(QStringLiteral("SELECT count(*) FROM DENUNCE")).toInt(), 2);
        QCOMPARE(p.scalar(QStringLiteral("SELECT DESCRIZIONE FROM DENUNCE WHERE STATO = 'A'")).toString(),
                 QStringLiteral("Denuncia n. 2 / 2024"));
    }

    void storedValueInAnotherFormIsNoConflict()
    {
        // An old archive may keep a date with a time: it reads as the same date, so saving the
        // row is no conflict with anyone.
        if (test::TestFolder::serverArchive())
            QSKIP(test::kServerHoldsNoSuchValue);
        TwoClerks c;
        {
            test::ArchiveProbe a(c.folder, QStringLiteral("RICHIEDENTI"));
            QVERIFY(a.exec(QStringLiteral("INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, PERS_COGNOME, PERS_DNASCITA) "
                                          "VALUES (1, 'ROSSI', '1980-01-01 00:00:00')")));
        }
        c.a.DataModuleCreate();
        QVERIFY(c.a.ttRICHIEDENTI.locate("ID_RICHIEDENTE", 1));
        QVERIFY(act(c.a.ttRICHIEDENTI, QStringLiteral("edit PERS_NOME=MARIO")));
        test::ArchiveProbe p(c.folder, QStringLiteral("RICHIEDENTI"));
        QCOMPARE(p.scalar(QStringLiteral("SELECT PERS_NOME FROM RICHIEDENTI")).toString(), QStringLiteral("MARIO"));
    }
};

QTEST_GUILESS_MAIN(TestTwoClerks)
#include "tst_twoclerks.moc"

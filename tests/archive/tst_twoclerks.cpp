#include "ArchiveProbe.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/ArchiveLocks.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "registries/RegistryGuards.h"

#include <QElapsedTimer>
#include <QSemaphore>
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

// One entry in each registry and a request of an open filing, naming nobody yet.
bool seedRegistries(test::TestFolder& folder)
{
    const QList<QPair<QString, QString>> rows{
        {"DENUNCE", "INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, STATO) VALUES (1, 2024, 1, 'A')"},
        {"RICHIESTE", "INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, NUMERO_PROTOCOLLO) VALUES (1, 1, 'P1')"},
        {"RICHIEDENTI", "INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME) "
                        "VALUES (1, 'P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO')"},
        {"PROFESSIONISTI", "INSERT INTO PROFESSIONISTI (ID_PROFESSIONISTA, CODICE_FISCALE, COGNOME, NOME) "
                           "VALUES (1, 'VRDLCU70B02F205K', 'VERDI', 'LUCA')"},
        {"IMPRESE",
         "INSERT INTO IMPRESE (ID_IMPRESA, PARTITA_IVA, DENOMINAZIONE) VALUES (1, '09876543210', 'BETA SPA')"},
    };
    for (const auto& [table, sql] : rows) {
        test::ArchiveProbe p(folder, table);
        if (!p.exec(sql))
            return false;
    }
    return true;
}

// What a clerk links to request 1 in the request entry: "richiesta" (its applicant),
// "beneficiario", "professionista", "impresa" (a row of the detail list). The registry's rows
// are read first, as the clerk chose from them. The view that saved is returned; false when
// the archive refused the link (*view tells why).
struct Link
{
    QString registry;  // the registry's table
    QString linkTable; // where the link is stored
    QString linkColumn;
    QString registryKey; // the registry's key column
};

Link linkOf(const QString& kind)
{
    if (kind == QLatin1String("professionista"))
        return {"PROFESSIONISTI", "MDPROF", "ID_PROFESSIONISTA", "ID_PROFESSIONISTA"};
    if (kind == QLatin1String("impresa"))
        return {"IMPRESE", "MDIMPR", "ID_IMPRESA", "ID_IMPRESA"};
    return {"RICHIEDENTI", kind == QLatin1String("richiesta") ? "RICHIESTE" : "BENEFICIARI", "ID_RICHIEDENTE",
            "ID_RICHIEDENTE"};
}

bool prepareLink(Tdm& dm, const QString& kind)
{
    const Link l = linkOf(kind);
    return dm.view(l.registry)->locate(l.registryKey, 1) && dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), 1);
}

bool link(Tdm& dm, const QString& kind, QString* refusal)
{
    const Link l = linkOf(kind);
    Table& t = *dm.view(l.linkTable);
    const bool written =
        (kind == QLatin1String("richiesta") ? t.edit() : t.append()) &&
        t.setValue(l.linkColumn, kind == QLatin1String("professionista") ? QVariant("1") : QVariant(1)) && t.post();
    *refusal = written ? QString() : t.errorString();
    if (!written)
        t.cancel(); // the clerk gives up the link
    return written;
}

bool deleteEntry(Tdm& dm, const QString& registry)
{
    if (registry == QLatin1String("PROFESSIONISTI"))
        return DeleteProfessionista(dm, 1);
    if (registry == QLatin1String("IMPRESE"))
        return DeleteImpresa(dm, 1);
    return DeleteRichiedente(dm, 1);
}

QString linksStored(test::TestFolder& folder, const Link& l)
{
    test::ArchiveProbe p(folder, l.linkTable);
    return p.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL").arg(l.linkTable, l.linkColumn))
        .toString();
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

    void deletionRacingALink_data()
    {
        QTest::addColumn<QString>("kind");     // what the linking clerk links (see link())
        QTest::addColumn<bool>("linkerFirst"); // whose transaction is open while the other tries
        QTest::addColumn<QString>("message");  // what the clerk who came second is told
        const QString applicant = QStringLiteral("ROSSI MARIO RSSMRA80A01H501U (ID_RICHIEDENTE = 1)");
        const QString gone = QStringLiteral(" è stato eliminato da un altro utente nel frattempo: non può essere "
                                            "collegato alla richiesta.");
        QTest::newRow("one deletes an applicant while the other links it")
            << "richiesta" << false << QStringLiteral("Il richiedente ") + applicant + gone;
        QTest::newRow("one links an applicant while the other deletes it")
            << "richiesta" << true << RegistryTexts::kRichiedenteInUse;
        QTest::newRow("one deletes a beneficiary while the other links it")
            << "beneficiario" << false << QStringLiteral("Il beneficiario ") + applicant + gone;
        QTest::newRow("one links a beneficiary while the other deletes it")
            << "beneficiario" << true << RegistryTexts::kRichiedenteInUse;
        QTest::newRow("one deletes a professional while the other links it")
            << "professionista" << false
            << QStringLiteral("Il professionista VERDI LUCA VRDLCU70B02F205K (ID_PROFESSIONISTA = 1)") + gone;
        QTest::newRow("one links a professional while the other deletes it")
            << "professionista" << true << RegistryTexts::kProfessionistaInUse;
        QTest::newRow("one deletes a company while the other links it")
            << "impresa" << false
            << QStringLiteral("L'impresa BETA SPA 09876543210 (ID_IMPRESA = 1) è stata eliminata da un altro utente "
                              "nel frattempo: non può essere collegata alla richiesta.");
        QTest::newRow("one links a company while the other deletes it")
            << "impresa" << true << RegistryTexts::kImpresaInUse;
    }
    void deletionRacingALink()
    {
        // The first clerk's transaction stays open while the second tries: the second waits for
        // it, then meets what the first committed. Never a link to an entry that is gone.
        QFETCH(QString, kind);
        QFETCH(bool, linkerFirst);
        QFETCH(QString, message);
        const Link l = linkOf(kind);
        test::TestFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
        test::ScriptedInteraction ui;
        QVERIFY(seedRegistries(folder));
        ui.answer(Interaction::Yes); // the deleting clerk confirms
        Tdm first(folder.path());
        first.DataModuleCreate();
        QSemaphore ready, go;
        bool secondDone = false;
        QString refusal;
        std::unique_ptr<QThread> other(QThread::create([&] {
            Tdm second(folder.path());
            second.DataModuleCreate();
            const bool prepared = linkerFirst || prepareLink(second, kind);
            ready.release();
            go.acquire();
            if (prepared)
                secondDone = linkerFirst ? deleteEntry(second, l.registry) : link(second, kind, &refusal);
        }));
        QString why;
        if (linkerFirst) {
            QVERIFY(prepareLink(first, kind));
            QVERIFY(first.StartTransaction());
            QVERIFY2(link(first, kind, &why), qPrintable(why));
        } else {
            QVERIFY2(startWriteTransaction(first, &why), qPrintable(why));
            QVERIFY(deleteEntry(first, l.registry));
        }
        other->start();
        ready.acquire();
        go.release();
        QVERIFY(!other->wait(400)); // the second clerk waits for the first one's transaction
        QVERIFY2(first.Commit(), qPrintable(first.errorString()));
        QVERIFY(other->wait(60000));
        test::ArchiveProbe registry(folder, l.registry);
        if (linkerFirst) {
            QVERIFY(secondDone); // the deletion was confirmed, then refused
            QCOMPARE(ui.texts(), QStringList({RegistryTexts::kConfirmDelete, message}));
            QCOMPARE(registry.count(l.registry), 1);
            QCOMPARE(linksStored(folder, l), QStringLiteral("1"));
        } else {
            QVERIFY(!secondDone);
            QCOMPARE(refusal, message);
            QCOMPARE(ui.texts(), QStringList{RegistryTexts::kConfirmDelete});
            QCOMPARE(registry.count(l.registry), 0);
            QCOMPARE(linksStored(folder, l), QStringLiteral("0"));
        }
    }

    void deletionsRacingLinksLeaveNoneDangling()
    {
        // One clerk links applicants as beneficiaries while the other deletes the same applicants,
        // each going through them from its own end: each applicant ends either deleted and unlinked, or linked and
        // kept.
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        constexpr int kEach = 20;
        QVERIFY(seedRegistries(folder));
        {
            test::ArchiveProbe p(folder, QStringLiteral("RICHIEDENTI"));
            for (int id = 2; id <= kEach; ++id)
                QVERIFY(p.exec(QStringLiteral("INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, "
                                              "PERS_COGNOME) VALUES (?, 'P', 'ROSSI')"),
                               {id}));
        }
        QStringList refusals;
        QSemaphore ready, go;
        std::unique_ptr<QThread> linker(QThread::create([&] {
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), 1);
            Table& t = dm.ttBENEFICIARI;
            ready.release();
            go.acquire();                         // both clerks start together
            for (int id = kEach; id >= 1; --id) { // from the other end: the two meet on the way
                if (t.append() && t.setValue(QStringLiteral("ID_RICHIEDENTE"), id) && t.post())
                    continue;
                refusals << t.errorString();
                t.cancel();
            }
        }));
        linker->start();
        Tdm deleter(folder.path());
        deleter.DataModuleCreate();
        ready.acquire();
        go.release();
        for (int id = 1; id <= kEach; ++id) {
            ui.answer(Interaction::Yes);
            QVERIFY(DeleteRichiedente(deleter, id));
        }
        QVERIFY(linker->wait(60000));
        QSet<qlonglong> linked, kept;
        {
            test::ArchiveProbe p(folder, QStringLiteral("BENEFICIARI"));
            Statement s = p.connection().prepare(QStringLiteral("SELECT ID_RICHIEDENTE FROM BENEFICIARI"));
            while (s.step())
                linked.insert(s.value(0).toLongLong());
            test::ArchiveProbe r(folder, QStringLiteral("RICHIEDENTI"));
            Statement k = r.connection().prepare(QStringLiteral("SELECT ID_RICHIEDENTE FROM RICHIEDENTI"));
            while (k.step())
                kept.insert(k.value(0).toLongLong());
        }
        QCOMPARE(linked, kept);
        QCOMPARE(linked.size() + refusals.size(), kEach);
        for (const QString& r : std::as_const(refusals))
            QVERIFY2(r.endsWith(QStringLiteral(" è stato eliminato da un altro utente nel frattempo: non può essere "
                                               "collegato alla richiesta.")),
                     qPrintable(r));
        // The deleting clerk was asked each time, and told of each applicant kept.
        QStringList expected;
        for (int id = 1; id <= kEach; ++id)
            expected << RegistryTexts::kConfirmDelete;
        for (int i = 0; i < kept.size(); ++i)
            expected << RegistryTexts::kRichiedenteInUse;
        QStringList texts = ui.texts();
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(texts, expected);
    }

    void requestNamingALostApplicantStillSaves()
    {
        // An old archive's request may name an applicant that is gone: saving the request without
        // changing its applicant makes no new link, and is not refused for it.
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        QVERIFY(seedRegistries(folder));
        {
            test::ArchiveProbe p(folder, QStringLiteral("RICHIESTE"));
            QVERIFY(p.exec(QStringLiteral("UPDATE RICHIESTE SET ID_RICHIEDENTE = 7")));
        }
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), 1));
        QVERIFY2(act(dm.ttRICHIESTE, QStringLiteral("edit INDIRIZZO=VIA ROMA 1")),
                 qPrintable(dm.ttRICHIESTE.errorString()));
        QVERIFY(dm.ttRICHIESTE.edit());
        QVERIFY(dm.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"), 8));
        QVERIFY(!dm.ttRICHIESTE.post());
        QCOMPARE(dm.ttRICHIESTE.errorString(),
                 QStringLiteral("Il richiedente (ID_RICHIEDENTE = 8) è stato eliminato da un altro utente nel "
                                "frattempo: non può essere collegato alla richiesta."));
        test::ArchiveProbe p(folder, QStringLiteral("RICHIESTE"));
        QCOMPARE(p.scalar(QStringLiteral("SELECT ID_RICHIEDENTE || '|' || INDIRIZZO FROM RICHIESTE")).toString(),
                 QStringLiteral("7|VIA ROMA 1"));
    }

    void archiveBusyIsToldInItalian()
    {
        // The embedded archive: one clerk's write transaction holds the table files; the other's
        // save waits, then fails with a message the clerk can act on, and nothing is written.
        if (test::TestFolder::serverArchive())
            QSKIP("the server locks rows, not the whole archive");
        TwoClerks c;
        QVERIFY(seedRegistries(c.folder));
        c.a.DataModuleCreate();
        c.b.DataModuleCreate();
        QString error;
        QVERIFY2(startWriteTransaction(c.a, &error), qPrintable(error));
        QVERIFY(c.b.ttRICHIEDENTI.locate(QStringLiteral("ID_RICHIEDENTE"), 1));
        QVERIFY(!act(c.b.ttRICHIEDENTI, QStringLiteral("edit PERS_NOME=LUIGI")));
        QVERIFY2(c.b.ttRICHIEDENTI.errorString().endsWith(
                     QStringLiteral("L'archivio è in uso da un altro utente o programma in questo momento: "
                                    "riprovare più tardi.")),
                 qPrintable(c.b.ttRICHIEDENTI.errorString()));
        c.b.ttRICHIEDENTI.cancel();
        QVERIFY(c.a.Rollback());
        test::ArchiveProbe p(c.folder, QStringLiteral("RICHIEDENTI"));
        QCOMPARE(p.scalar(QStringLiteral("SELECT PERS_NOME FROM RICHIEDENTI")).toString(), QStringLiteral("MARIO"));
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

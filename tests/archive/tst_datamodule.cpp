/*
 * Exercises the data module Tdm on a new test folder per case. It covers the installed tables, the
 * order of the start's hooks, defaults and master keys of new rows, looked-up and computed
 * columns, and refusal of text the archive cannot keep. It also covers transactions, queries with
 * named parameters, the grid model, sorting, a memory table and a missing data folder. Most cases
 * build a TestFolder, install a ScriptedInteraction to collect what would be shown to the user,
 * and call DataModuleCreate before touching any table; hooks such as readSettings are assigned
 * before that call. Results are checked both through the module's tables and straight in the files
 * via Connection or ArchiveProbe, so a change must reach the archive and not only the view.
 */
#include "ArchiveProbe.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/Connection.h"
#include "archive/DatasetModel.h"
#include "archive/Installer.h"
#include "archive/Tdm.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>

#include <QTest>
#include <ctime>

using namespace zol;

namespace {

// Exact text expected when an IMPRESE row with a 12-character PARTITA_IVA cannot be saved. The
// first line gives the field's limit and the length entered, the second says the row stays in
// edit. Three cases share it.
const QString kRefusedPartitaIva = QStringLiteral(
    "Il campo PARTITA_IVA accetta al massimo 11 caratteri (ne sono stati inseriti 12): il dato non è stato "
    "salvato.\nLa riga di IMPRESE resta in modifica: correggere il dato o annullare la modifica.");

} // namespace

class TestDataModule : public QObject
{
    Q_OBJECT

private:
    // SHA-256 of a file's whole contents, so that table files can be compared byte for byte before
    // and after a rollback.
    static QByteArray fileHash(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    // Layout version, as major and minor, and row count of each table in a new installation; only
    // COMUNI comes filled, with 8182 rows.
    void newInstallation_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("rows");
        QTest::newRow("DENUNCE") << "DENUNCE" << 1 << 1 << 0;
        QTest::newRow("RICHIESTE") << "RICHIESTE" << 1 << 0 << 0;
        QTest::newRow("RICHIEDENTI") << "RICHIEDENTI" << 2 << 0 << 0;
        QTest::newRow("IMPRESE") << "IMPRESE" << 2 << 0 << 0;
        QTest::newRow("PROFESSIONISTI") << "PROFESSIONISTI" << 2 << 0 << 0;
        QTest::newRow("BENEFICIARI") << "BENEFICIARI" << 1 << 0 << 0;
        QTest::newRow("CATASTO") << "CATASTO" << 1 << 0 << 0;
        QTest::newRow("MDPROF") << "MDPROF" << 2 << 0 << 0;
        QTest::newRow("MDIMPR") << "MDIMPR" << 2 << 0 << 0;
        QTest::newRow("COMUNI") << "COMUNI" << 1 << 0 << 8182;
    }
    void newInstallation()
    {
        QFETCH(QString, table);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, rows);
        test::TestFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
        Tdm dm(folder.path());
        int ma = -1, mi = -1;
        // tableVersion is called before DataModuleCreate, so it must read the version without the
        // module's tables being open; the case fails if it returns false.
        QVERIFY(dm.tableVersion(table, &ma, &mi)); // readable before the table is open
        QCOMPARE(ma, major);
        QCOMPARE(mi, minor);
        QCOMPARE(test::countRows(folder, table), rows);
    }

    // Looks inside the installed table files for two named indexes, a reference town row, a
    // declared column type and a named index of RICHIESTE; it is skipped for the server archive.
    void namedIndexesAndColumns()
    {
        if (test::TestFolder::serverArchive())
            QSKIP("looks inside the table files; the server's layout is checked by tst_serverarchive");
        test::TestFolder folder;
        Connection c;
        QVERIFY(c.open(folder.dataPath() + QStringLiteral("COMUNI.DAT")));
        QCOMPARE(
            c
                .scalar(QStringLiteral(
                    "SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN ('ttCOMUNIIndex1','idx_nome')"))
                .toInt(),
            2);
        // Code H501 must give ROMA, so the installed COMUNI holds its reference rows.
        QCOMPARE(c.scalar(QStringLiteral("SELECT NOME FROM COMUNI WHERE CODICE='H501'")).toString(),
                 QStringLiteral("ROMA"));
        Connection r;
        QVERIFY(r.open(folder.dataPath() + QStringLiteral("RICHIESTE.DAT")));
        // The declared type text of NUMERO_PROTOCOLLO is kept in the file as written, VARCHAR(16).
        QCOMPARE(
            r.scalar(QStringLiteral("SELECT type FROM pragma_table_info('RICHIESTE') WHERE name='NUMERO_PROTOCOLLO'"))
                .toString(),
            QStringLiteral("VARCHAR(16)"));
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='DENUNCIA_IDX'")).toInt(), 1);
    }

    // A TestFolder already holds an archive, so createProgramFolder must refuse it and say why in
    // error.
    void refusesExistingArchive()
    {
        test::TestFolder folder;
        QString error;
        QVERIFY(!Installer::createProgramFolder(folder.path(), &error));
        QVERIFY(error.contains(QStringLiteral("contiene già un archivio")));
    }

    // Three starting situations for the old-named and new-named settings files, with whether the
    // old file must still exist afterwards and the bytes the new one must then hold.
    void oldSettingsFileName_data()
    {
        QTest::addColumn<bool>("oldExists");
        QTest::addColumn<bool>("newExists");
        QTest::addColumn<bool>("oldAfter");
        QTest::addColumn<QByteArray>("newContentAfter");
        // Only the old file: it is renamed, so the new name holds its content and the old name is
        // gone.
        QTest::newRow("only old: renamed") << true << false << false << QByteArray("[ENTE]\r\nBELFIORE=OLD\r\n");
        // When both exist nothing is renamed: the old file stays and the new one keeps its own
        // content.
        QTest::newRow("both: both stay") << true << true << true << QByteArray("[ENTE]\r\nBELFIORE=NEW\r\n");
        QTest::newRow("only new") << false << true << false << QByteArray("[ENTE]\r\nBELFIORE=NEW\r\n");
    }
    void oldSettingsFileName()
    {
        QFETCH(bool, oldExists);
        QFETCH(bool, newExists);
        QFETCH(bool, oldAfter);
        QFETCH(QByteArray, newContentAfter);
        if (test::TestFolder::serverArchive())
            QSKIP("the test folder's ZOL.INI names the server archive: the old file is never renamed over it");
        test::TestFolder folder;
        // Writes the bytes to a file. A QVERIFY failure here marks the case as failed but returns
        // only from the lambda.
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        if (oldExists)
            write(folder.filePath(QStringLiteral("ZOL2007.INI")), "[ENTE]\r\nBELFIORE=OLD\r\n");
        if (newExists)
            write(folder.filePath(QStringLiteral("ZOL.INI")), "[ENTE]\r\nBELFIORE=NEW\r\n");
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        bool settingsRead = false;
        // Replaces the settings reader with a probe that records whether the settings file exists
        // at the moment the settings are read.
        dm.readSettings = [&](Tdm& d) { settingsRead = QFile::exists(d.settingsFile()); };
        dm.DataModuleCreate();
        QVERIFY(settingsRead); // the rename happens before the settings are read
        QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("ZOL2007.INI"))), oldAfter);
        QFile f(folder.filePath(QStringLiteral("ZOL.INI")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), newContentAfter);
        QVERIFY(ui.messages.isEmpty());
    }

    void startOpensEveryTable()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        QStringList order;
        // Each hook records its name and the module's state when called, so the list shows both
        // the order of the steps and what was open at each.
        dm.readSettings = [&](Tdm& d) { order << QStringLiteral("settings:") + (d.isConnected() ? "open" : "closed"); };
        dm.upgradeSchema = [&](Tdm& d) {
            order << QStringLiteral("upgrade:") + (d.ttDENUNCE.isActive() ? "tables" : "notables");
        };
        // The migration hook reports success, so the start goes on to the mark step.
        dm.migrateRequestLayout = [&](Tdm&) {
            order << QStringLiteral("migrate");
            return true;
        };
        dm.markMigrationDone = [&](Tdm&) { order << QStringLiteral("mark"); };
        dm.DataModuleCreate();
        // The table files' upgrades and migration are not for the server, whose layout is checked.
        if (test::TestFolder::serverArchive())
            QCOMPARE(order, (QStringList{"settings:closed"}));
        else
            QCOMPARE(order, (QStringList{"settings:closed", "upgrade:notables", "migrate", "mark"}));
        // Every view is open after a normal start, and nothing was shown: no message and no
        // progress window.
        for (Table* t : dm.views())
            QVERIFY2(t->isActive(), qPrintable(t->name()));
        QCOMPARE(dm.ttCOMUNI.rowCount(), 8182);
        QCOMPARE(dm.ttCOMUNI.text("NOME"), QStringLiteral("ABANO TERME")); // read in name order
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(ui.progressCaptions.isEmpty());
        bool written = false;
        // DataModuleDestroy must write the settings only after disconnecting, and it leaves the
        // tables closed.
        dm.writeSettings = [&](Tdm& d) { written = !d.isConnected(); };
        dm.DataModuleDestroy();
        QVERIFY(written);
        QVERIFY(!dm.ttDENUNCE.isActive());
    }

    // Master keys flow down: a new RICHIESTE row takes the current DENUNCE's ID_DENUNCIA, and each
    // detail row takes the current request's ID_RICHIESTA.
    void newRequestDefaultsAndMasterKeys()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        // Only ANNO is set; ID_DENUNCIA is filled on post, so it is read after post and must be
        // positive.
        QVERIFY(dm.ttDENUNCE.append());
        dm.ttDENUNCE.setValue("ANNO", 2012);
        QVERIFY2(dm.ttDENUNCE.post(), qPrintable(dm.ttDENUNCE.errorString()));
        const qlonglong idDenuncia = dm.ttDENUNCE.integer("ID_DENUNCIA");
        QVERIFY(idDenuncia > 0);

        QVERIFY(dm.ttRICHIESTE.append());
        // Defaults are there before anything is typed.
        QCOMPARE(dm.ttRICHIESTE.value("NUM_TRASM").toInt(), 1);
        QCOMPARE(dm.ttRICHIESTE.value("PADRE").toInt(), 0);
        QCOMPARE(dm.ttRICHIESTE.value("DATA_CREAZIONE").toDate(), QDate::currentDate());
        QCOMPARE(dm.ttRICHIESTE.integer("ID_DENUNCIA"), idDenuncia);
        QVERIFY(dm.ttRICHIESTE.post());
        const qlonglong idRichiesta = dm.ttRICHIESTE.integer("ID_RICHIESTA");

        // One row in each of the four detail tables, each posted with nothing typed; the check
        // below reads BENEFICIARI's key from its file.
        for (Table* detail : {&dm.ttBENEFICIARI, &dm.ttCATASTO, &dm.ttMDPROF, &dm.ttMDIMPR}) {
            QVERIFY(detail->append());
            QVERIFY2(detail->post(), qPrintable(detail->errorString()));
        }
        test::ArchiveProbe c(folder, QStringLiteral("BENEFICIARI"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT ID_RICHIESTA FROM BENEFICIARI")).toLongLong(), idRichiesta);
        test::ArchiveProbe r(folder, QStringLiteral("RICHIESTE"));
        // Reads the stored defaults back from the file joined into one text, for example 1/0/
        // followed by today's date in ISO form, so they were written and not only shown.
        QCOMPARE(r.scalar(QStringLiteral("SELECT NUM_TRASM || '/' || PADRE || '/' || DATA_CREAZIONE FROM RICHIESTE"))
                     .toString(),
                 QStringLiteral("1/0/") + QDate::currentDate().toString(Qt::ISODate));

        // A second filing shows none of the first one's requests; going back shows them again.
        QVERIFY(dm.ttDENUNCE.append());
        QVERIFY(dm.ttDENUNCE.post());
        // The new filing has no requests, so both detail views are empty; back on the first filing
        // they show its one request and its one CATASTO row.
        QCOMPARE(dm.ttRICHIESTE.rowCount(), 0);
        QCOMPARE(dm.ttCATASTO.rowCount(), 0);
        dm.ttDENUNCE.first();
        QCOMPARE(dm.ttRICHIESTE.rowCount(), 1);
        QCOMPARE(dm.ttCATASTO.rowCount(), 1);
    }

    void derivedColumns()
    {
        test::TestFolder folder;
        // Fifty N's with an X at index 35, so the first 35 characters are all N: a lookup cut to
        // 35 characters gives exactly those and drops the X.
        const QString longName = QString(50, QLatin1Char('N')).replace(35, 1, QLatin1Char('X'));
        {
            // Rows written straight into the files before the module starts; the probes are
            // destroyed at the end of the block, before the module opens the tables.
            test::ArchiveProbe c(folder, QStringLiteral("COMUNI"));
            QVERIFY(
                c.exec(QStringLiteral(
                           "INSERT INTO COMUNI (ID, CODICE, NOME, PROV, CAP) VALUES (90000, 'Z999', ?, 'XX', '00000')"),
                       QVariantList{longName}));
            test::ArchiveProbe r(folder, QStringLiteral("RICHIEDENTI"));
            // Three applicants, each taking a different branch of CDENOM. The first is a person
            // with a known town and a business town id, 424242, that matches no row. The second
            // has no type, and the third has the lowercase type p.
            QVERIFY(r.exec(
                QStringLiteral("INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, "
                               "PERS_NOME, AZ_DENOMINAZIONE, ID_COMUNE, ID_COMUNE_AZ) VALUES "
                               "(1, 'P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'NON USATA', 90000, 424242),"
                               "(2, NULL, NULL, 'VERDI', 'ANNA', 'EDIL SRL', NULL, NULL),"
                               "(3, 'p', NULL, 'BIANCHI', 'LUCA', 'ALTRA', NULL, NULL)")));
            test::ArchiveProbe p(folder, QStringLiteral("PROFESSIONISTI"));
            QVERIFY(
                p.exec(QStringLiteral("INSERT INTO PROFESSIONISTI (ID_PROFESSIONISTA, CODICE_FISCALE, COGNOME, ALBO) "
                                      "VALUES (7, 'PRFGNN70A01H501X', 'GIANNI', 2)")));
        }
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.ttRICHIEDENTI.locate("ID_RICHIEDENTE", 1));
        // The town looked up through ID_COMUNE, cut to its first 35 characters.
        QCOMPARE(dm.ttRICHIEDENTI.text("lkCOMUNE"), longName.left(35));
        QCOMPARE(dm.ttRICHIEDENTI.value("lkCOMUNE_AZ"), QVariant()); // key finds nothing
        QCOMPARE(dm.ttRICHIEDENTI.text("CDENOM"), QStringLiteral("ROSSI MARIO"));
        QVERIFY(dm.ttRICHIEDENTI.locate("ID_RICHIEDENTE", 2));
        QCOMPARE(dm.ttRICHIEDENTI.text("CDENOM"), QStringLiteral("EDIL SRL")); // empty type: the denomination
        QVERIFY(dm.ttRICHIEDENTI.locate("ID_RICHIEDENTE", 3));
        QCOMPARE(dm.ttRICHIEDENTI.text("CDENOM"), QStringLiteral("ALTRA")); // only exactly "P" is a person

        dm.ttDENUNCE.append();
        dm.ttDENUNCE.post();
        dm.ttRICHIESTE.append();
        dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", 1);
        // The lookup follows the value typed into ID_RICHIEDENTE even before the request is
        // posted.
        QCOMPARE(dm.ttRICHIESTE.text("lkCOMUNE"), longName.left(35)); // also while editing
        QVERIFY(dm.ttRICHIESTE.post());
        QCOMPARE(dm.ttRICHIESTE.text("lkCodFisRich"), QStringLiteral("RSSMRA80A01H501U"));
        QCOMPARE(dm.ttRICHIESTE.text("lkCOMUNE"), longName.left(35));

        dm.ttMDPROF.append();
        // ID_PROFESSIONISTA given as the text 7 still finds the professional stored with the
        // number 7, filling both the surname and the register number.
        dm.ttMDPROF.setValue("ID_PROFESSIONISTA", "7");
        dm.ttMDPROF.post();
        QCOMPARE(dm.ttMDPROF.text("lkCOGN"), QStringLiteral("GIANNI"));
        QCOMPARE(dm.ttMDPROF.value("lkALBO").toInt(), 2);
        dm.ttMDPROF.append();
        dm.ttMDPROF.setValue("ID_PROFESSIONISTA", "8");
        dm.ttMDPROF.post();
        // For a key that finds no professional, the looked-up fields are null and not empty text.
        QCOMPARE(dm.ttMDPROF.value("lkCOGN"), QVariant());
        QCOMPARE(dm.ttMDPROF.value("lkCODFIS"), QVariant());
    }

    // A derived column shows the registry as it is now: after the clerk's own change at once, after
    // another clerk's change as soon as the program is back in its event loop (the next painting).
    void lookupsFollowChanges()
    {
        test::TestFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        // An applicant who is a person, saved through the module, then used as the applicant of a
        // new request under a new filing.
        QVERIFY(dm.ttRICHIEDENTI.append());
        dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "P");
        dm.ttRICHIEDENTI.setValue("PERS_COGNOME", "ROSSI");
        dm.ttRICHIEDENTI.setValue("PERS_NOME", "MARIO");
        QVERIFY2(dm.ttRICHIEDENTI.post(), qPrintable(dm.ttRICHIEDENTI.errorString()));
        const QVariant id = dm.ttRICHIEDENTI.value("ID_RICHIEDENTE");
        QVERIFY(dm.ttDENUNCE.append());
        QVERIFY(dm.ttDENUNCE.post());
        QVERIFY(dm.ttRICHIESTE.append());
        dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", id);
        QVERIFY2(dm.ttRICHIESTE.post(), qPrintable(dm.ttRICHIESTE.errorString()));
        QCOMPARE(dm.ttRICHIESTE.text("lkCognomeRich"), QStringLiteral("ROSSI"));
        QCOMPARE(dm.ttRICHIESTE.text("lkNomeRich"), QStringLiteral("MARIO"));

        // A change saved through the module's own RICHIEDENTI shows at once in the lookups of
        // RICHIESTE, with no event processing in between.
        QVERIFY(dm.ttRICHIEDENTI.edit());
        dm.ttRICHIEDENTI.setValue("PERS_COGNOME", "VERDI");
        QVERIFY2(dm.ttRICHIEDENTI.post(), qPrintable(dm.ttRICHIEDENTI.errorString()));
        QCOMPARE(dm.ttRICHIESTE.text("lkCognomeRich"), QStringLiteral("VERDI"));

        // A separate connection writes the change in the file; processEvents must be enough for
        // the lookup to show it, while the surname changed earlier is kept.
        test::ArchiveProbe other(folder, QStringLiteral("RICHIEDENTI"));
        QVERIFY(other.exec(QStringLiteral("UPDATE RICHIEDENTI SET PERS_NOME = 'ANNA' WHERE ID_RICHIEDENTE = ?"), {id}));
        QCoreApplication::processEvents();
        QCOMPARE(dm.ttRICHIESTE.text("lkNomeRich"), QStringLiteral("ANNA"));
        QCOMPARE(dm.ttRICHIESTE.text("lkCognomeRich"), QStringLiteral("VERDI"));
    }

    // Each row holds a field, a value the archive must refuse and the exact message shown. Two
    // rows hold a character the archive cannot keep, and one holds a text one character longer
    // than the field.
    void refusedText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("o with double acute")
            << "PERS_COGNOME" << QStringLiteral("KŐVÁRI")
            << QStringLiteral("Il campo PERS_COGNOME contiene il carattere \"Ő\", che l'archivio "
                              "non può conservare: il dato non è stato salvato.");
        QTest::newRow("emoji") << "AZ_DENOMINAZIONE" << QStringLiteral("EDIL 😀 SRL")
                               << QStringLiteral(
                                      "Il campo AZ_DENOMINAZIONE contiene il carattere \"😀\", che l'archivio "
                                      "non può conservare: il dato non è stato salvato.");
        QTest::newRow("too long") << "PERS_CF" << QStringLiteral("RSSMRA80A01H501UX")
                                  << QStringLiteral("Il campo PERS_CF accetta al massimo 16 caratteri (ne sono stati "
                                                    "inseriti 17): il dato non è stato salvato.");
    }
    void refusedText()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.ttRICHIEDENTI.append());
        // A name the archive can keep is typed first; it must come back whole after the refusal
        // and the correction, so the refusal loses nothing else of the row.
        dm.ttRICHIEDENTI.setValue("PERS_NOME", QStringLiteral("GIOSUÈ €")); // Windows-1252 holds these
        // setValue accepts the value; the refusal comes only with post, which leaves the file
        // without any row.
        QVERIFY(dm.ttRICHIEDENTI.setValue(field, value));
        QVERIFY(!dm.ttRICHIEDENTI.post());
        QCOMPARE(dm.ttRICHIEDENTI.errorString(), message);
        QCOMPARE(test::countRows(folder, QStringLiteral("RICHIEDENTI")), 0);
        // Corrected, the same row is stored whole.
        dm.ttRICHIEDENTI.setValue(field, QStringLiteral("ROSSI"));
        QVERIFY(dm.ttRICHIEDENTI.post());
        QCOMPARE(test::countRows(folder, QStringLiteral("RICHIEDENTI")), 1);
        // refresh reads the row back from the file, so the check below is on the stored text.
        dm.ttRICHIEDENTI.refresh();
        QCOMPARE(dm.ttRICHIEDENTI.text("PERS_NOME"), QStringLiteral("GIOSUÈ €"));
    }

    void movingOffARefusedRowKeepsIt()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        for (const char* name : {"ALFA", "BETA"}) {
            dm.ttIMPRESE.append();
            dm.ttIMPRESE.setValue("DENOMINAZIONE", name);
            QVERIFY(dm.ttIMPRESE.post());
        }
        // After two appends the current row is BETA, the second, at recNo 1: recNo counts from 0.
        QCOMPARE(dm.ttIMPRESE.recNo(), 1);
        dm.ttIMPRESE.edit();
        dm.ttIMPRESE.setValue("PARTITA_IVA", QStringLiteral("012345678901")); // 12 of 11
        // Each move first tries to save the row in edit; refused, the row keeps its place, its
        // Edit state and both values, and the move returns false.
        for (auto move : {&Dataset::first, &Dataset::last, &Dataset::next, &Dataset::prior}) {
            QVERIFY(!(dm.ttIMPRESE.*move)()); // says it did not move
            QCOMPARE(dm.ttIMPRESE.recNo(), 1);
            QCOMPARE(dm.ttIMPRESE.state(), Dataset::State::Edit);
            QCOMPARE(dm.ttIMPRESE.text("DENOMINAZIONE"), QStringLiteral("BETA"));
            QCOMPARE(dm.ttIMPRESE.text("PARTITA_IVA"), QStringLiteral("012345678901"));
        }
        // moveTo and append are refused the same way: four moves plus these two make six refusals,
        // each told once.
        QVERIFY(!dm.ttIMPRESE.moveTo(0));
        QVERIFY(!dm.ttIMPRESE.append());
        // Each refusal is told, with the field and the table.
        QCOMPARE(ui.texts().size(), 6);
        QCOMPARE(ui.texts().first(), kRefusedPartitaIva);
        QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);
        // cancel drops the edit: ALFA comes first with no PARTITA_IVA, moving works again, next
        // past the last row returns false with eof set, and no new message is added.
        dm.ttIMPRESE.cancel();
        QVERIFY(dm.ttIMPRESE.first());
        QCOMPARE(dm.ttIMPRESE.text("DENOMINAZIONE"), QStringLiteral("ALFA"));
        QCOMPARE(dm.ttIMPRESE.value("PARTITA_IVA"), QVariant());
        QVERIFY(dm.ttIMPRESE.next());
        QVERIFY(!dm.ttIMPRESE.next()); // past the last row
        QVERIFY(dm.ttIMPRESE.eof());
        QCOMPARE(ui.texts().size(), 6);
    }

    // A walk over the rows ends even when the row being edited cannot be saved.
    void loopOverAnUnsaveableRowEnds_data()
    {
        // Index of the row put in edit, or -1 for a new appended row.
        QTest::addColumn<int>("editedRow");
        QTest::newRow("first row in edit") << 0;
        QTest::newRow("middle row in edit") << 1;
        QTest::newRow("new row") << -1;
    }
    void loopOverAnUnsaveableRowEnds()
    {
        QFETCH(int, editedRow);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        for (const char* name : {"ALFA", "BETA", "GAMMA"}) {
            dm.ttIMPRESE.append();
            dm.ttIMPRESE.setValue("DENOMINAZIONE", name);
            QVERIFY(dm.ttIMPRESE.post());
        }
        if (editedRow >= 0) {
            dm.ttIMPRESE.moveTo(editedRow);
            dm.ttIMPRESE.edit();
        } else {
            dm.ttIMPRESE.append();
        }
        dm.ttIMPRESE.setValue("PARTITA_IVA", QStringLiteral("012345678901"));
        int visited = 0;
        // With the row unsaveable, first is refused and eof is true, so the loop body never runs;
        // the cap of 10 stops the loop if eof never turns true.
        for (dm.ttIMPRESE.first(); !dm.ttIMPRESE.eof(); dm.ttIMPRESE.next())
            if (++visited > 10)
                break;
        QCOMPARE(visited, 0);
        int walked = 0;
        // moveTo is refused as well; walked under 10 means eof turned true while next kept being
        // refused, so a while loop over the rows ends too.
        dm.ttIMPRESE.moveTo(2);
        while (!dm.ttIMPRESE.eof() && ++walked < 10)
            dm.ttIMPRESE.next();
        QVERIFY(walked < 10);
        // The pending row keeps its Edit or Insert state and the first refusal's text, and the
        // file still holds only the three saved rows.
        QCOMPARE(dm.ttIMPRESE.state(), editedRow >= 0 ? Dataset::State::Edit : Dataset::State::Insert);
        QCOMPARE(ui.texts().first(), kRefusedPartitaIva);
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 3);
    }

    // The request's detail list keeps a row that cannot be saved: the request stays where it is.
    void refusedDetailRowStopsTheMaster()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.ttDENUNCE.append();
        QVERIFY(dm.ttDENUNCE.post());
        for (int i = 0; i < 2; ++i) {
            dm.ttRICHIESTE.append();
            QVERIFY(dm.ttRICHIESTE.post());
        }
        QVERIFY(dm.ttRICHIESTE.first());
        const qlonglong first = dm.ttRICHIESTE.integer("ID_RICHIESTA");
        QVERIFY(dm.ttCATASTO.append());
        // FOGLIO takes at most 5 characters, so this new CATASTO row cannot be saved.
        dm.ttCATASTO.setValue("FOGLIO", QStringLiteral("123456")); // 6 of 5
        // Moving the request first tries to save its detail; the refusal keeps the request on the
        // first one and the detail on its single pending row.
        QVERIFY(!dm.ttRICHIESTE.next());
        QCOMPARE(dm.ttRICHIESTE.integer("ID_RICHIESTA"), first);
        QCOMPARE(dm.ttCATASTO.rowCount(), 1);
        QCOMPARE(dm.ttCATASTO.state(), Dataset::State::Insert);
        QCOMPARE(dm.ttCATASTO.text("FOGLIO"), QStringLiteral("123456"));
        QCOMPARE(ui.texts(), QStringList{QStringLiteral(
                                 "Il campo FOGLIO accetta al massimo 5 caratteri (ne sono stati inseriti 6): il dato "
                                 "non è stato salvato.\nLa riga di CATASTO resta in modifica: correggere il dato o "
                                 "annullare la modifica.")});
        // Nor can the request go, nor the filing move, while the unit is pending.
        QVERIFY(!dm.ttRICHIESTE.remove());
        // The filing cannot move either, and the file still holds both requests, so remove stored
        // nothing.
        QVERIFY(!dm.ttDENUNCE.last());
        QCOMPARE(test::countRows(folder, QStringLiteral("RICHIESTE")), 2);
        // Corrected, it is saved under its own request when the request moves.
        dm.ttCATASTO.setValue("FOGLIO", QStringLiteral("12345"));
        // Corrected to 5 characters, the detail is saved when the request moves; the second
        // request shows no CATASTO rows, and the file holds the row under the first request.
        QVERIFY(dm.ttRICHIESTE.next());
        QCOMPARE(dm.ttCATASTO.rowCount(), 0);
        test::ArchiveProbe c(folder, QStringLiteral("CATASTO"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT ID_RICHIESTA || '/' || FOGLIO FROM CATASTO")).toString(),
                 QStringLiteral("%1/12345").arg(first));
    }

    // Reading the rows again saves the row being edited, or keeps it with the reason.
    void refreshKeepsARowInEdit()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("PARTITA_IVA", QStringLiteral("012345678901"));
        // refresh first tries to save the pending row; refused, it returns false, keeps the row in
        // Insert and shows the message once.
        QVERIFY(!dm.ttIMPRESE.refresh());
        QCOMPARE(dm.ttIMPRESE.state(), Dataset::State::Insert);
        QCOMPARE(ui.texts(), QStringList{kRefusedPartitaIva});
        dm.ttIMPRESE.setValue("PARTITA_IVA", QStringLiteral("01234567890"));
        // With 11 characters the save succeeds and the refresh goes on: one row in the view and
        // one in the file.
        QVERIFY(dm.ttIMPRESE.refresh());
        QCOMPARE(dm.ttIMPRESE.rowCount(), 1);
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 1);
    }

    // A table of an older layout has a plain id column that the new row's number fills in; when
    // that fails, the row is not stored at all.
    void plainIdOfAnOlderLayout()
    {
        if (test::TestFolder::serverArchive())
            QSKIP("older layouts exist only in table files");
        test::TestFolder folder;
        const QString file = folder.dataPath() + QStringLiteral("IMPRESE.DAT");
        QFile::remove(file);
        {
            // Builds IMPRESE in an older layout: ID_IMPRESA is a plain integer under a unique
            // index, not the row number, and the one row has rowid 1 but ID_IMPRESA 2.
            Connection c;
            QVERIFY(c.open(file, true));
            QVERIFY(c.exec(QStringLiteral("CREATE TABLE IMPRESE (ID_IMPRESA INTEGER, PARTITA_IVA VARCHAR(11), "
                                          "DENOMINAZIONE VARCHAR(50), ID_COMUNE INTEGER)")));
            QVERIFY(c.exec(QStringLiteral("CREATE UNIQUE INDEX IMPRESE_ID ON IMPRESE (ID_IMPRESA)")));
            // An id given by hand, equal to the next row's number.
            QVERIFY(
                c.exec(QStringLiteral("INSERT INTO IMPRESE (rowid, ID_IMPRESA, DENOMINAZIONE) VALUES (1, 2, 'A')")));
            QVERIFY(c.exec(QStringLiteral("PRAGMA user_version = 65536")));
        }
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.ttIMPRESE.isActive());
        QVERIFY(dm.ttIMPRESE.append());
        dm.ttIMPRESE.setValue("DENOMINAZIONE", QStringLiteral("B"));
        // The new row takes the next rowid, 2, as its ID_IMPRESA, which row A already holds. The
        // unique index refuses the insert, the error names the file and carries the engine's
        // UNIQUE text, and the file keeps its single row.
        QVERIFY(!dm.ttIMPRESE.post());
        QVERIFY(dm.ttIMPRESE.errorString().startsWith(QStringLiteral("Salvataggio in IMPRESE.DAT non riuscito: ")));
        QVERIFY(dm.ttIMPRESE.errorString().contains(QStringLiteral("UNIQUE")));
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 1);
        // Inside a transaction the rest of the transaction is untouched.
        dm.ttIMPRESE.cancel();
        // The same refusal inside a transaction: the DENUNCE row posted earlier stays, the
        // transaction stays open, and it commits with that row.
        QVERIFY(dm.StartTransaction());
        dm.ttDENUNCE.append();
        QVERIFY(dm.ttDENUNCE.post());
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("DENOMINAZIONE", QStringLiteral("C"));
        QVERIFY(!dm.ttIMPRESE.post());
        dm.ttIMPRESE.cancel();
        QVERIFY(dm.InTransaction());
        QVERIFY(dm.Commit());
        QCOMPARE(test::countRows(folder, QStringLiteral("DENUNCE")), 1);
        QCOMPARE(test::countRows(folder, QStringLiteral("IMPRESE")), 1);
        // A row whose number is free takes it as its id.
        Connection c;
        c.open(file);
        // Moves A's id to 100, so the number the next row takes is free.
        QVERIFY(c.exec(QStringLiteral("UPDATE IMPRESE SET ID_IMPRESA = 100")));
        c.close();
        QVERIFY(dm.ttIMPRESE.refresh());
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("DENOMINAZIONE", QStringLiteral("D"));
        // Now the insert succeeds, and the file must hold D with ID_IMPRESA equal to its own rowid
        // and to the id the view reports.
        QVERIFY2(dm.ttIMPRESE.post(), qPrintable(dm.ttIMPRESE.errorString()));
        const qlonglong id = dm.ttIMPRESE.integer("ID_IMPRESA");
        QVERIFY(id > 1);
        c.open(file);
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT count(*) FROM IMPRESE WHERE ID_IMPRESA = rowid AND DENOMINAZIONE = 'D' "
                                    "AND ID_IMPRESA = ?"),
                     {id})
                .toInt(),
            1);
    }

    void editAndDeleteReachTheFile()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("DENOMINAZIONE", "EDILIZIA ROSSI");
        dm.ttIMPRESE.setValue("PARTITA_IVA", "01234567890");
        QVERIFY(dm.ttIMPRESE.post());
        // locate places the view on the row found, so edit applies to it.
        QVERIFY(dm.ttIMPRESE.locate("DENOMINAZIONE", QStringLiteral("edilizia rossi"))); // without regard to case
        QVERIFY(dm.ttIMPRESE.edit());
        dm.ttIMPRESE.setValue("DENOMINAZIONE", "EDILIZIA BIANCHI");
        // cancel brings back the stored value of the field.
        dm.ttIMPRESE.cancel();
        QCOMPARE(dm.ttIMPRESE.text("DENOMINAZIONE"), QStringLiteral("EDILIZIA ROSSI"));
        dm.ttIMPRESE.edit();
        // An empty QString is stored as NULL, not as empty text, as the coalesce check on the file
        // shows.
        dm.ttIMPRESE.setValue("PARTITA_IVA", QString());
        QVERIFY(dm.ttIMPRESE.post());
        test::ArchiveProbe c(folder, QStringLiteral("IMPRESE"));
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT coalesce(PARTITA_IVA, 'NULL') || DENOMINAZIONE FROM IMPRESE")).toString(),
            QStringLiteral("NULLEDILIZIA ROSSI"));
        // remove deletes the row from the file as well, leaving the view empty.
        QVERIFY(dm.ttIMPRESE.remove());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM IMPRESE")).toInt(), 0);
        QVERIFY(dm.ttIMPRESE.isEmpty());
    }

    void rollbackLeavesFilesAsBefore()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.ttDENUNCE.append();
        dm.ttDENUNCE.post();
        const QStringList tables{"RICHIESTE", "RICHIEDENTI", "CATASTO"};
        // Byte comparison applies only to table files; with the server archive only row counts are
        // checked, and empty arrays keep the list aligned with tables.
        const bool files = !test::TestFolder::serverArchive();
        QList<QByteArray> before;
        for (const QString& t : tables)
            before << (files ? fileHash(folder.dataPath() + t + QStringLiteral(".DAT")) : QByteArray());
        QVERIFY(dm.StartTransaction());
        // A second StartTransaction is refused while one is open, with the reason in errorString.
        QVERIFY(!dm.StartTransaction()); // one at a time
        QCOMPARE(dm.errorString(), QStringLiteral("È già in corso un'altra operazione sull'archivio."));
        // 300 RICHIEDENTI rows, one request and one CATASTO row, across three files, all inside
        // the one transaction.
        for (int i = 0; i < 300; ++i) {
            dm.ttRICHIEDENTI.append();
            dm.ttRICHIEDENTI.setValue("PERS_COGNOME", QStringLiteral("COGNOME %1").arg(i));
            QVERIFY(dm.ttRICHIEDENTI.post());
        }
        dm.ttRICHIESTE.append();
        dm.ttRICHIESTE.post();
        dm.ttCATASTO.append();
        dm.ttCATASTO.setValue("FOGLIO", "12");
        dm.ttCATASTO.post();
        QVERIFY(dm.InTransaction());
        QVERIFY(dm.Rollback());
        QVERIFY(!dm.InTransaction());
        // After Rollback each table file matches its earlier hash where files are compared, and
        // every table holds no rows.
        for (int i = 0; i < tables.size(); ++i) {
            if (files)
                QCOMPARE(fileHash(folder.dataPath() + tables[i] + QStringLiteral(".DAT")), before[i]);
            QCOMPARE(test::countRows(folder, tables[i]), 0);
        }
        QCOMPARE(dm.ttRICHIEDENTI.rowCount(), 0); // the views show the archive as it is
        QCOMPARE(dm.ttRICHIESTE.rowCount(), 0);
    }

    void queryWithNamedParameters()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.Q1.setSql(QStringLiteral("select NOME, CAP from COMUNI where CODICE = :cod"));
        // The parameter is named with its colon here and without it below; both forms are
        // accepted.
        dm.Q1.setParam(QStringLiteral(":cod"), QStringLiteral("F205"));
        QVERIFY2(dm.Q1.open(), qPrintable(dm.Q1.errorString()));
        QCOMPARE(dm.Q1.rowCount(), 1);
        // Field names match without regard to case: nome reads the NOME column.
        QCOMPARE(dm.Q1.text("nome"), QStringLiteral("MILANO"));
        dm.Q1.setSql(QStringLiteral("delete from MDPROF where ID_RICHIESTA = :idr"));
        dm.Q1.setParam(QStringLiteral("idr"), 5);
        // execSql runs a statement that returns no rows; no request with id 5 exists, and it still
        // succeeds.
        QVERIFY(dm.Q1.execSql());
        dm.Q1.setSql(QStringLiteral("select nonexistent from COMUNI"));
        // A bad query makes open return false, and errorString carries the engine's text naming
        // the unknown column.
        QVERIFY(!dm.Q1.open());
        QVERIFY(dm.Q1.errorString().contains(QStringLiteral("nonexistent")));
    }

    void gridModelFollowsTheView()
    {
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        DatasetModel model(&dm.ttDENUNCE);
        model.setColumns(
            {QStringLiteral("DESCRIZIONE"), QStringLiteral("DATA_CREAZIONE"), QStringLiteral("PROGRESSIVO")},
            {QStringLiteral("Denuncia"), QStringLiteral("Creata il"), QStringLiteral("N.")});
        // The model follows the view's rows: none before, three after the three posts, with the
        // given headers.
        QCOMPARE(model.rowCount(), 0);
        for (int n : {2, 10, 1}) {
            dm.ttDENUNCE.append();
            dm.ttDENUNCE.setValue("PROGRESSIVO", n);
            dm.ttDENUNCE.setValue("DATA_CREAZIONE", QDate(2012, 3, n));
            dm.ttDENUNCE.post();
        }
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Creata il"));
        // Row 1 is the second row posted, PROGRESSIVO 10 dated 10 March 2012, shown as dd/MM/yyyy.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("10/03/2012"));
        QSortFilterProxyModel sorted;
        sorted.setSourceModel(&model);
        // Sorting on EditRole compares the stored values: 1, 2, 10 sort as numbers, so 10 is last,
        // where as text 10 would come before 2.
        sorted.setSortRole(Qt::EditRole);
        sorted.sort(2, Qt::AscendingOrder);
        QCOMPARE(sorted.index(2, 2).data().toInt(), 10); // as numbers, not as texts
        // Dates sort by value too: descending puts 10 March first.
        sorted.sort(1, Qt::DescendingOrder);
        QCOMPARE(sorted.index(0, 1).data().toString(), QStringLiteral("10/03/2012"));
        // An edit saved through the view shows in the model's first row with no reset of the
        // model.
        dm.ttDENUNCE.first();
        dm.ttDENUNCE.edit();
        dm.ttDENUNCE.setValue("DESCRIZIONE", QStringLiteral("Denuncia n. 2 / 2012"));
        dm.ttDENUNCE.post();
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Denuncia n. 2 / 2012"));
    }

    // A view sorted by a field: stored, computed or looked up; missing values first, accented
    // letters in their alphabetical place; the current row stays; the order outlives a reload.
    void sortByField_data()
    {
        // Each row names a field, an order and the surnames in view order after sorting. The empty
        // surname is the applicant with no date and no town, so missing values come first when
        // ascending and last when descending.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("surnames");
        QTest::newRow("surname") << "PERS_COGNOME" << int(Qt::AscendingOrder)
                                 << QStringList{"", "D'ANGELO", "DA SILVA", "ÉTOILE", "ROSSI"};
        QTest::newRow("computed name, the other way")
            << "CDENOM" << int(Qt::DescendingOrder) << QStringList{"ROSSI", "ÉTOILE", "DA SILVA", "D'ANGELO", ""};
        QTest::newRow("town looked up") << "lkCOMUNE" << int(Qt::AscendingOrder)
                                        << QStringList{"", "DA SILVA", "ÉTOILE", "ROSSI", "D'ANGELO"};
        // By date: the one with none first, then 1960, 1970, 1980, 1990, that is DA SILVA, ROSSI,
        // D'ANGELO, ÉTOILE.
        QTest::newRow("birth date") << "PERS_DNASCITA" << int(Qt::AscendingOrder)
                                    << QStringList{"", "DA SILVA", "ROSSI", "D'ANGELO", "ÉTOILE"};
        // Descending by id reverses the order of posting, so the applicant posted last, with the
        // empty surname, comes first.
        QTest::newRow("number") << "ID_RICHIEDENTE" << int(Qt::DescendingOrder)
                                << QStringList{"", "ÉTOILE", "D'ANGELO", "DA SILVA", "ROSSI"};
    }
    void sortByField()
    {
        QFETCH(QString, field);
        QFETCH(int, order);
        test::TestFolder folder;
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        // Five applicants, the last with an empty surname and no date or town, to see where
        // missing values go.
        const struct
        {
            const char* cognome;
            const char* nascita;
            const char* comune; // cadastral code of the town of birth
        } people[] = {{"ROSSI", "1970-05-01", "H501"},
                      {"DA SILVA", "1960-01-01", "Z602"},
                      {"D'ANGELO", "1980-01-01", "L219"},
                      {"ÉTOILE", "1990-01-01", "D704"},
                      {"", nullptr, nullptr}};
        Table& r = dm.ttRICHIEDENTI;
        for (const auto& p : people) {
            QVERIFY(r.append());
            r.setValue("TIPO_RICHIEDENTE", "P");
            r.setValue("PERS_COGNOME", QString::fromUtf8(p.cognome));
            if (p.nascita)
                r.setValue("PERS_DNASCITA", QDate::fromString(QLatin1String(p.nascita), Qt::ISODate));
            if (p.comune) {
                // Looks up the town's ID from its code, since ID_COMUNE holds the id and not the
                // code.
                Query q(&dm, QStringLiteral("qComune"));
                q.setSql(QStringLiteral("select ID from COMUNI where CODICE = :c"));
                q.setParam("c", QLatin1String(p.comune));
                QVERIFY(q.open());
                r.setValue("ID_COMUNE", q.valueAt(0, 0));
            }
            QVERIFY2(r.post(), qPrintable(r.errorString()));
        }
        // Row 2 in order of posting is D'ANGELO; sortBy must keep that row current, though its
        // position changes.
        QVERIFY(r.moveTo(2));
        const qlonglong current = r.integer("ID_RICHIEDENTE");
        QVERIFY(r.sortBy(field, Qt::SortOrder(order)));
        QCOMPARE(r.integer("ID_RICHIEDENTE"), current);
        const auto surnames = [&] {
            QStringList out;
            for (int i = 0; i < r.rowCount(); ++i)
                out << r.valueAt(i, "PERS_COGNOME").toString();
            return out;
        };
        QTEST(surnames(), "surnames");
        // refresh reloads the rows; the same order and the same current row must come back.
        QVERIFY(r.refresh());
        QTEST(surnames(), "surnames");
        QCOMPARE(r.integer("ID_RICHIEDENTE"), current);
        // A field the table does not have is refused.
        QVERIFY(!r.sortBy(QStringLiteral("NESSUNO")));
    }

    void waitSecondsKeepsEventsFlowingWithoutBusyLoop()
    {
        int fired = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++fired; });
        // A 100 ms timer fires about ten times in one second, so at least five ticks show the wait
        // kept handling events.
        ticker.start(100);
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpu = std::clock();
        WaitSeconds(1);
        // Processor time read with std::clock before and after the wait, converted to milliseconds
        // with CLOCKS_PER_SEC.
        const double cpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
        QVERIFY(wall.elapsed() >= 1000);
        QVERIFY(fired >= 5);                                       // events were handled during the wait
        QVERIFY2(cpuMs < 300, qPrintable(QString::number(cpuMs))); // and the processor rested
    }

    void memTable()
    {
        // Built with no folder: the memory table is used without any archive.
        Tdm dm;
        dm.mtProblemi.open();
        dm.mtProblemi.append();
        dm.mtProblemi.setValue("cognome", "ROSSI");
        dm.mtProblemi.setValue("dnascita", QDate(1980, 1, 1));
        QVERIFY(dm.mtProblemi.post());
        dm.mtProblemi.append();
        // Seventeen characters in cf are refused on post; cancel drops that row, leaving the first
        // one with its date.
        dm.mtProblemi.setValue("cf", QString(17, QLatin1Char('A')));
        QVERIFY(!dm.mtProblemi.post());
        dm.mtProblemi.cancel();
        QCOMPARE(dm.mtProblemi.rowCount(), 1);
        QCOMPARE(dm.mtProblemi.value("dnascita").toDate(), QDate(1980, 1, 1));
        // emptyTable removes every row of the memory table.
        dm.mtProblemi.emptyTable();
        QCOMPARE(dm.mtProblemi.rowCount(), 0);
    }

    void missingDataFolderIsReported()
    {
        QTemporaryDir empty;
        test::ScriptedInteraction ui;
        // An empty temporary folder has no dati/ subfolder: the start reports the full data path
        // with native separators, once, and opens no table.
        Tdm dm(empty.path());
        dm.DataModuleCreate();
        QCOMPARE(ui.texts(), QStringList{QStringLiteral("La cartella dei dati %1 non esiste.")
                                             .arg(QDir::toNativeSeparators(empty.path() + QStringLiteral("/dati/")))});
        QVERIFY(!dm.ttDENUNCE.isActive());
    }
};

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"

// "Aggiorna" (F5) on every list window: another clerk, on the same archive, adds, changes and
// deletes entries while the list is on screen; F5 in the window shows the list as it now stands
// in the archive, on the entry the user was on (or the row now at its place when it is gone).

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/TfrmMain.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/forms/TdlgDenunce.h"
#include "filings/forms/TdlgSelDenuncia.h"
#include "forms/DataGrid.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/TdlgSeleziona.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QAction>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// One list window: where its entries are stored and how it is opened.
struct ListWindow
{
    // Table that holds the window's entries; the other clerk's UPDATE and DELETE put it, key and
    // nameColumn into the SQL text with arg(), so these must be plain table and column names.
    QString table;
    // Key column matched against the id that add returns, so a row's key is expected to be the id
    // of the row just inserted.
    QString key;
    // Left empty for a list whose shown name is read from another table; such a window must supply
    // rename.
    QString nameColumn;
    // Adds an entry with its code (the list's order) and name, as another clerk would.
    std::function<qlonglong(Tdm&, const QString& code, const QString& name)> add;
    // Opens the window on the data module's views as they have been read.
    std::function<QWidget*(Tdm&)> open;
    // Object name looked up with findChild in the opened window; "listadenunce" also marks the
    // main window, whose list holds one more filing.
    QString gridName;
    int nameShownIn; // the grid's column that shows the name
    // Gives an entry another name, as another clerk would; empty: nameColumn of the entry's row.
    std::function<bool(Tdm&, qlonglong key, const QString& name)> rename = {};
};

// Runs the statement with its values bound on the module's own connection and returns that
// connection's last insert id; a failed insert is only warned about, and the test then fails at a
// later comparison.
qlonglong insert(Tdm& dm, const QString& sql, const QVariantList& values)
{
    if (!dm.db().exec(sql, values))
        qWarning("%s", qPrintable(dm.db().error().text));
    return dm.db().lastInsertRowid();
}

// The filing whose window, or whose copy targets, are shown.
void filingOfTheWindow(Tdm& dm)
{
    // Progressive 1 of 2020; the request and detail inserts attach to MIN(ID_DENUNCIA), which is
    // this filing when it is the first one made in a fresh folder.
    insert(dm, QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (2020, 1, ?, 'A')"),
           {QStringLiteral("Denuncia n. 1 / 2020")});
    // The data module's view of DENUNCE is read again so that windows opened later see this
    // filing.
    dm.ttDENUNCE.refresh();
}

// The request whose editor is shown, in the filing of the window.
void requestOfTheEditor(Tdm& dm)
{
    // Gives the editor's detail lists a request to hang from: their inserts use MIN(ID_RICHIESTA),
    // which is this one.
    insert(dm,
           QStringLiteral("INSERT INTO RICHIESTE (ID_DENUNCIA, TIPO_REC, NUMERO_PROTOCOLLO, INDIRIZZO) "
                          "VALUES ((SELECT MIN(ID_DENUNCIA) FROM DENUNCE), '1', 'P/1', 'VIA ROMA 1')"),
           {});
}

// The request editor on its request, as "Modifica" of the filing window opens it, on a page.
QWidget* requestEditor(Tdm& dm, int page)
{
    // The filing and its first request are made current, a transaction is started and the request
    // put in edit, in that order, as the editor is opened from the filing window; each failure is
    // only warned about.
    dm.ttDENUNCE.first();
    if (!dm.ttRICHIESTE.first() || !dm.StartTransaction() || !dm.ttRICHIESTE.edit())
        qWarning("the request cannot be edited: %s", qPrintable(dm.ttRICHIESTE.errorString()));
    auto* editor = new TdlgRichiesta(dm);
    // Page 3 holds the cadastral grid and page 4 the company grid, as chosen by the two
    // "Richiesta" entries below.
    editor->pages()->setCurrentIndex(page);
    return editor;
}

// Builds the windows afresh on each call, keyed by the name that starts each data row; QMap keeps
// the keys sorted, so the rows come in alphabetical window order.
QMap<QString, ListWindow> listWindows()
{
    QMap<QString, ListWindow> w;
    // code goes into the fiscal code column and name into the surname; the three adders each
    // return the new row's id.
    const auto applicant = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm,
                      QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_SESSO) "
                                     "VALUES ('P', ?, ?, 'M')"),
                      {code, name});
    };
    const auto professional = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm, QStringLiteral("INSERT INTO PROFESSIONISTI (CODICE_FISCALE, COGNOME, ALBO) VALUES (?, ?, 2)"),
                      {code, name});
    };
    const auto company = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm, QStringLiteral("INSERT INTO IMPRESE (PARTITA_IVA, DENOMINAZIONE) VALUES (?, ?)"),
                      {code, name});
    };
    w.insert(QStringLiteral("Anagrafica Richiedenti"),
             {QStringLiteral("RICHIEDENTI"), QStringLiteral("ID_RICHIEDENTE"), QStringLiteral("PERS_COGNOME"),
              applicant, [](Tdm& dm) { return new TfrmRichPers(dm); }, QStringLiteral("gridRichiedenti"), 1});
    w.insert(QStringLiteral("Anagrafica Professionisti"),
             {QStringLiteral("PROFESSIONISTI"), QStringLiteral("ID_PROFESSIONISTA"), QStringLiteral("COGNOME"),
              professional, [](Tdm& dm) { return new TfrmProfessionisti(dm); }, QStringLiteral("gridProfessionisti"),
              0});
    w.insert(QStringLiteral("Anagrafica Imprese"),
             {QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA"), QStringLiteral("DENOMINAZIONE"), company,
              [](Tdm& dm) { return new TfrmImprese(dm); }, QStringLiteral("gridImprese"), 0});
    w.insert(QStringLiteral("Selezione... richiedenti"),
             {QStringLiteral("RICHIEDENTI"), QStringLiteral("ID_RICHIEDENTE"), QStringLiteral("PERS_COGNOME"),
              applicant, [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('R')); }, QStringLiteral("GridSel"),
              1});
    w.insert(QStringLiteral("Selezione... professionisti"),
             {QStringLiteral("PROFESSIONISTI"), QStringLiteral("ID_PROFESSIONISTA"), QStringLiteral("COGNOME"),
              professional, [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('P')); }, QStringLiteral("GridSel"),
              1});
    w.insert(QStringLiteral("Selezione... imprese"),
             {QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA"), QStringLiteral("DENOMINAZIONE"), company,
              [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('I')); }, QStringLiteral("GridSel"), 1});

    // The filings: the filing of the window is the first of 2020; its requests, and the other
    // filings of its year (the targets of "Copia in..."), go in the order they were made.
    const auto filing = [](Tdm& dm, const QString& code, const QString& name) {
        // Codes "C1".."C9" become progressives 2..10 (mid(1) drops the letter, +1 skips the
        // window's own filing), e.g. "C3" gives progressive 4, so none collides with progressive
        // 1.
        return insert(
            dm, QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (2020, ?, ?, 'A')"),
            {code.mid(1).toInt() + 1, name});
    };
    const auto request = [](Tdm& dm, const QString& code, const QString& name) {
        // The protocol number takes the code and the address takes the name, since INDIRIZZO is
        // the column these lists show and rename.
        return insert(dm,
                      QStringLiteral("INSERT INTO RICHIESTE (ID_DENUNCIA, TIPO_REC, NUMERO_PROTOCOLLO, INDIRIZZO) "
                                     "VALUES ((SELECT MIN(ID_DENUNCIA) FROM DENUNCE), '1', ?, ?)"),
                      {code, name});
    };
    // The filing dialogs show what belongs to the current filing, so DENUNCE is put on its first
    // row before they are built.
    const auto onFirstFiling = [](Tdm& dm) { dm.ttDENUNCE.first(); };
    w.insert(QStringLiteral("Denuncia: richieste"),
             {QStringLiteral("RICHIESTE"), QStringLiteral("ID_RICHIESTA"), QStringLiteral("INDIRIZZO"), request,
              [onFirstFiling](Tdm& dm) {
                  onFirstFiling(dm);
                  return new TdlgDenunce(dm);
              },
              QStringLiteral("gridRichieste"), 2});
    w.insert(QStringLiteral("Selezione Denuncia"),
             {QStringLiteral("DENUNCE"), QStringLiteral("ID_DENUNCIA"), QStringLiteral("DESCRIZIONE"), filing,
              [onFirstFiling](Tdm& dm) {
                  onFirstFiling(dm);
                  auto* chooser = new TdlgSelDenuncia(dm);
                  // The chooser's grid is filled only by load(), which has to follow construction.
                  chooser->load();
                  return chooser;
              },
              QStringLiteral("gridDenunce"), 1});
    // The request editor's detail lists.
    const auto unit = [](Tdm& dm, const QString& code, const QString& name) {
        // The order of the values is swapped: the name goes into FOGLIO, the column renamed and
        // shown, and the code into PARTICELLA.
        return insert(dm,
                      QStringLiteral("INSERT INTO CATASTO (ID_RICHIESTA, TIPO_UNITA, FOGLIO, PARTICELLA) "
                                     "VALUES ((SELECT MIN(ID_RICHIESTA) FROM RICHIESTE), 'F', ?, ?)"),
                      {name, code});
    };
    // Makes a company and links it to the first request; it returns the link's id, so the DELETE
    // of GAMMA removes only the link and leaves the company in IMPRESE.
    const auto companyLink = [company](Tdm& dm, const QString& code, const QString& name) {
        const qlonglong id = company(dm, code, name);
        return insert(dm,
                      QStringLiteral("INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA) "
                                     "VALUES ((SELECT MIN(ID_RICHIESTA) FROM RICHIESTE), ?)"),
                      {id});
    };
    w.insert(QStringLiteral("Richiesta: dati catastali"),
             {QStringLiteral("CATASTO"), QStringLiteral("ID_CATASTO"), QStringLiteral("FOGLIO"), unit,
              [](Tdm& dm) { return requestEditor(dm, 3); }, QStringLiteral("gridCatasto"), 2});
    w.insert(
        QStringLiteral("Richiesta: imprese"),
        {QStringLiteral("MDIMPR"), QStringLiteral("ID_MDIMPR"), QString(), companyLink,
         [](Tdm& dm) { return requestEditor(dm, 4); }, QStringLiteral("gridImprese"), 0,
         // The link changed to another company (the names are read with the rows shown).
         [company](Tdm& dm, qlonglong link, const QString& name) {
             // The new company takes code "C0"; the link is pointed at it and the name shown
             // changes with no change to IMPRESE rows.
             const qlonglong other = company(dm, QStringLiteral("C0"), name);
             return dm.db().exec(QStringLiteral("UPDATE MDIMPR SET ID_IMPRESA = ? WHERE ID_MDIMPR = ?"), {other, link});
         }});
    w.insert(QStringLiteral("Finestra principale: denunce"),
             {QStringLiteral("DENUNCE"), QStringLiteral("ID_DENUNCIA"), QStringLiteral("DESCRIZIONE"), filing,
              [](Tdm& dm) {
                  // Settings are filled before TfrmMain is built, and splashSeconds is 0 so that
                  // the test does not wait for it.
                  dm.EnteSettings.PRIMAESECUZIONE = false;
                  dm.EnteSettings.BELFIORE = QStringLiteral("D704");
                  dm.EnteSettings.DENOMINAZIONE = QStringLiteral("COMUNE DI FORLI'");
                  dm.EnteSettings.PROVAUPDATE = dayNumber(QDate::currentDate());
                  auto* main = new TfrmMain(dm);
                  main->splashSeconds = 0;
                  return main;
              },
              QStringLiteral("listadenunce"), 1});
    return w;
}

// One column's display text for every model row, top to bottom, so the comparisons check both what
// is listed and in which order.
QStringList shownNames(QAbstractItemView* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, column).data().toString();
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared; the _data slot feeds one row per
// case to f5ShowsOtherClerksWork.
class TestListRefresh : public QObject
{
    Q_OBJECT
private slots:
    void f5ShowsOtherClerksWork_data();
    void f5ShowsOtherClerksWork();
    void buttonKeepsThePlaceInALongList();
};

// Three rows per window, 33 for the 11 windows: the user stays on an unchanged entry, on the entry
// renamed ALFA→ALFIO, or on GAMMA, which is deleted.
void TestListRefresh::f5ShowsOtherClerksWork_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("current");   // the entry the user is on
    QTest::addColumn<QStringList>("shown"); // the list after F5
    QTest::addColumn<QString>("after");     // the entry current after F5
    // After F5, ALFA is renamed, GAMMA is gone and ZETA has been added, so every window must show
    // these three.
    const QStringList shown = {"ALFIO", "BETA", "ZETA"};
    for (const QString& w : listWindows().keys()) {
        QTest::addRow("%s, on an entry kept", qPrintable(w)) << w << "BETA" << shown << "BETA";
        QTest::addRow("%s, on the entry changed", qPrintable(w)) << w << "ALFA" << shown << "ALFIO";
        // With GAMMA gone the current row stays at its place, the third one, which now holds ZETA.
        QTest::addRow("%s, on the entry deleted", qPrintable(w)) << w << "GAMMA" << shown << "ZETA";
    }
}

void TestListRefresh::f5ShowsOtherClerksWork()
{
    QFETCH(QString, window);
    QFETCH(QString, current);
    QFETCH(QStringList, shown);
    QFETCH(QString, after);
    // Each row gets its own copy of the windows, so its lambdas keep no state from another row.
    const ListWindow list = listWindows().value(window);
    TestFolder folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    Tdm dm(folder.path());
    dm.DataModuleCreate();
    ScriptedInteraction user;
    filingOfTheWindow(dm);
    // CATASTO and MDIMPR are shown only in the request editor, which holds a transaction open from
    // requestEditor.
    const bool editor = list.table == QLatin1String("CATASTO") || list.table == QLatin1String("MDIMPR");
    if (editor && !TestFolder::serverArchive())
        QSKIP("on the embedded archive the editor's transaction keeps the files it has read locked: another clerk "
              "saves in them only after it ends");
    if (editor)
        requestOfTheEditor(dm);
    // The ids of ALFA and GAMMA are kept for the other clerk's rename and delete; BETA is never
    // touched.
    const qlonglong alfa = list.add(dm, QStringLiteral("C1"), QStringLiteral("ALFA"));
    list.add(dm, QStringLiteral("C2"), QStringLiteral("BETA"));
    const qlonglong gamma = list.add(dm, QStringLiteral("C3"), QStringLiteral("GAMMA"));
    // The windows open on views as they were last read, so these four are read again after the
    // three inserts.
    for (Table* t : {&dm.ttDENUNCE, &dm.ttRICHIEDENTI, &dm.ttPROFESSIONISTI, &dm.ttIMPRESE})
        t->refresh();

    std::unique_ptr<QWidget> w(list.open(dm));
    auto* main = qobject_cast<TfrmMain*>(w.get());
    // Made before show() so that a formShown emitted while showing is still counted; only the main
    // window's spy is waited on.
    QSignalSpy firstShowing(w.get(), main ? SIGNAL(formShown()) : SIGNAL(destroyed()));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (main) {
        // The main window's list is on its page "Gestione dei dati".
        QVERIFY(firstShowing.count() > 0 || firstShowing.wait(5000));
        main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    }
    auto* grid = w->findChild<QAbstractItemView*>(list.gridName);
    QVERIFY(grid);
    // "Aggiorna" with F5 in the list's context menu; the button where the window has a button
    // row, else the list's hint names F5.
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Exactly one action, so the context menu offers nothing but "Aggiorna".
    QCOMPARE(grid->actions().size(), 1);
    QCOMPARE(grid->actions().first()->text(), QStringLiteral("Aggiorna"));
    QCOMPARE(grid->actions().first()->shortcut(), QKeySequence(Qt::Key_F5));
    auto* button = w->findChild<QAbstractButton*>(QStringLiteral("bAggiorna"));
    // Main window and request editor lists have no button row; the check holds both ways, so a
    // stray button fails too.
    const bool withButton =
        !window.startsWith(QLatin1String("Finestra principale")) && !window.startsWith(QLatin1String("Richiesta"));
    QCOMPARE(button != nullptr, withButton);
    if (button) {
        QCOMPARE(button->text(), QStringLiteral("A&ggiorna"));
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Legge di nuovo l'elenco dall'archivio, con le modifiche degli altri utenti (F5)"));
    } else {
        QVERIFY2(grid->toolTip().endsWith(QStringLiteral("Premere F5 per leggere di nuovo l'elenco dall'archivio, "
                                                         "con le modifiche degli altri utenti.")),
                 qPrintable(grid->toolTip()));
    }
    QStringList before = {"ALFA", "BETA", "GAMMA"};
    // The main window lists the filing of the other windows first.
    const bool allFilings = list.gridName == QLatin1String("listadenunce");
    // The main window lists every filing, so the window's own filing comes first both before and
    // after F5.
    if (allFilings) {
        before.prepend(QStringLiteral("Denuncia n. 1 / 2020"));
        shown.prepend(QStringLiteral("Denuncia n. 1 / 2020"));
    }
    QCOMPARE(shownNames(grid, list.nameShownIn), before);
    // A click in the middle of the current entry's name cell selects it as a user would; the next
    // check proves that the click landed.
    const int row = int(shownNames(grid, list.nameShownIn).indexOf(current));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, list.nameShownIn)).center());
    QCOMPARE(grid->currentIndex().row(), row);

    // Another clerk, on the same archive.
    Tdm other(folder.path());
    other.DataModuleCreate();
    if (list.rename)
        QVERIFY(list.rename(other, alfa, QStringLiteral("ALFIO")));
    else
        QVERIFY(other.db().exec(
            QStringLiteral("UPDATE %1 SET %2 = 'ALFIO' WHERE %3 = ?").arg(list.table, list.nameColumn, list.key),
            {alfa}));
    QVERIFY(other.db().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(list.table, list.key), {gamma}));
    // Code "C9" sorts after the others; for filings it becomes progressive 10.
    list.add(other, QStringLiteral("C9"), QStringLiteral("ZETA"));
    // Before F5 the window still shows its old rows, so the new content checked later comes from
    // F5 alone.
    QCOMPARE(shownNames(grid, list.nameShownIn), before);

    // Messages shown to the user so far; after F5 none may be added, so a refresh that reports an
    // error fails.
    const int told = int(user.texts().size());
    grid->setFocus();
    // F5 goes to the grid that has focus, as the user would press it on the list.
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(shownNames(grid, list.nameShownIn), shown);
    // Reads the name in the current row, so the check covers both the row kept and, after GAMMA's
    // delete, the row now at its place.
    QCOMPARE(grid->model()->index(grid->currentIndex().row(), list.nameShownIn).data().toString(), after);
    QCOMPARE(user.texts().mid(told), QStringList());
    QCOMPARE(test::accessibilityProblems(w.get()), QStringList());
}

void TestListRefresh::buttonKeepsThePlaceInALongList()
{
    // The filing window's list of 400 requests, scrolled to the middle, on request 200.
    TestFolder folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    Tdm dm(folder.path());
    dm.DataModuleCreate();
    ScriptedInteraction user;
    filingOfTheWindow(dm);
    const ListWindow list = listWindows().value(QStringLiteral("Denuncia: richieste"));
    // The 400 inserts go in one transaction, so the archive is written once instead of once per
    // insert.
    QVERIFY(dm.db().exec(QStringLiteral("BEGIN")));
    for (int i = 1; i <= 400; ++i)
        list.add(dm, QStringLiteral("P%1").arg(i), QStringLiteral("VIA %1").arg(i, 3, 10, QLatin1Char('0')));
    QVERIFY(dm.db().exec(QStringLiteral("COMMIT")));
    dm.ttDENUNCE.refresh();
    std::unique_ptr<QWidget> w(list.open(dm));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = w->findChild<DataGrid*>(list.gridName);
    QCOMPARE(grid->model()->rowCount(), 400);
    // Row 199, counted from 0, is the 200th request; centring it makes the scroll bar move, and
    // the click in column 2 makes it current.
    grid->scrollTo(grid->model()->index(199, 0), QAbstractItemView::PositionAtCenter);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(199, 2)).center());
    const int scrolled = grid->verticalScrollBar()->value();
    // A scroll value above zero is needed, or keeping it after the refresh would prove nothing.
    QVERIFY(scrolled > 0);

    Tdm other(folder.path());
    other.DataModuleCreate();
    // The last request is deleted and one added after it: the list keeps 400 rows and rows 0..398
    // are unchanged, so row 199 and the scroll value must come back exactly.
    QVERIFY(other.db().exec(QStringLiteral("DELETE FROM RICHIESTE WHERE INDIRIZZO = 'VIA 400'")));
    list.add(other, QStringLiteral("P401"), QStringLiteral("VIA 401"));
    auto* button = w->findChild<QAbstractButton*>(QStringLiteral("bAggiorna"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("A&ggiorna"));
    // Here the refresh comes from the button, not F5, on the same window as the first test.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(grid->model()->index(399, 2).data().toString(), QStringLiteral("VIA 401"));
    QCOMPARE(grid->currentIndex().row(), 199);
    QCOMPARE(grid->model()->index(199, 2).data().toString(), QStringLiteral("VIA 200"));
    QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
    QCOMPARE(user.texts(), QStringList());
}

// QTEST_MAIN builds the application and runs every slot; the .moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestListRefresh)
#include "tst_listrefresh.moc"

// The main window as the user sees it: its pages, every button with its text and hint, the
// year buttons creating a filing that appears in the list, the list following the current
// filing, the documents, the about box, the version history and the buttons of other windows.

#include "FormChecks.h"
#include "ModalWatcher.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/Startup.h"
#include "app/forms/TfrmMain.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <stdexcept>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

const QString kYearTip = QStringLiteral(
    "Crea una nuova denuncia per l'anno %1.\n\nIn caso una denuncia per tale anno sia ancora aperta, l'operazione non "
    "viene consentita in quanto è possibile utilizzare tale denuncia invece di crearne una nuova.");

} // namespace

// Qt test class whose private slots run as tests in declaration order, each `_data` slot feeding
// rows to the slot of the same name. Every test builds its own `Program`, so no state carries over
// between tests except `m_launchers`.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // One running application for one test. Members are built in declaration order: folder, then
    // user. The constructor body writes the INI file before creating `Startup`. Destruction runs
    // in reverse: the window is closed first, then `startup`, `user` and `folder` are released.
    struct Program
    {
        // Program folder given to `Startup`. The document tests expect `Manuale` and `Normativa`
        // PDFs to be present in it.
        TestFolder folder;
        // Tests read from this the messages the program showed (`texts()`) and the URLs it asked
        // to open (`openedUrls`). They set `openUrlResult` to make an open fail.
        ScriptedInteraction user;
        // Held by pointer because it can only be created in the constructor body, after the INI
        // file has been written.
        std::unique_ptr<Startup> startup;
        Program()
        {
            // Writes CRLF lines into `ZOL.INI`. `DENOMINAZIONE` is the text later looked for in
            // `statusEnte`. `PROVAUPDATE` gets today's `dayNumber`. If the file cannot be opened,
            // nothing is written and startup goes on without it.
            QFile f(folder.filePath(QStringLiteral("ZOL.INI")));
            if (f.open(QIODevice::WriteOnly))
                f.write("[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORLI'\r\nBELFIORE=D704\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n"
                        "PROVAUPDATE=" +
                        QByteArray::number(dayNumber(QDate::currentDate())) + "\r\n");
            // Closing flushes the bytes to disk before `Startup` reads the folder.
            f.close();
            Startup::Options o;
            o.programFolder = folder.path();
            // Zero seconds so startup does not wait on a splash screen.
            o.splashSeconds = 0;
            startup = std::make_unique<Startup>(o);
            startup->start();
            // Waits at most 5000 ms for `formShown`. On timeout only a warning is printed, and the
            // test's own checks then fail.
            QSignalSpy shown(&window(), &TfrmMain::formShown);
            if (!shown.wait(5000))
                qWarning("the main window did not finish its first showing");
        }
        // `updateStarted` is raised only for the duration of `close()` and lowered afterwards, so
        // the next `Program` starts with it false.
        ~Program()
        {
            updateStarted = true;
            window().close();
            updateStarted = false;
        }
        // Both accessors go through `startup`, so they are valid only while the `Program` lives.
        TfrmMain& window() { return startup->mainWindow(); }
        Tdm& dm() { return startup->dm(); }
        // Searches the whole child tree of the window by `objectName`. It returns null when no
        // child has that name or the child is not a `T`.
        template <class T = QPushButton> T* find(const QString& name) { return window().findChild<T*>(name); }
        QTabWidget* pages() { return find<QTabWidget>(QStringLiteral("PageControl1")); }
        // Makes the named page the current tab. Widgets on other tabs are not visible, which
        // `click` and `buttons` depend on.
        void showPage(const QString& name) { pages()->setCurrentWidget(find<QWidget>(name)); }
        // A failed `QVERIFY2` here returns from this helper only: the failure is recorded, but the
        // calling test keeps running.
        void click(const QString& name)
        {
            QPushButton* b = find(name);
            QVERIFY2(b, qPrintable(name));
            // The button must be visible, so a test cannot press a button on a page that is not
            // shown.
            QVERIFY2(b->isVisible(), qPrintable(name));
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QTableView* list() { return find<QTableView>(QStringLiteral("listadenunce")); }
        // Reads the display text of each cell and joins a row with `|`. For example, a
        // three-column row becomes `"2011|Denuncia n. 1 / 2011|Creata"`.
        QStringList listRows()
        {
            QStringList rows;
            const QAbstractItemModel* m = list()->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                rows << cells.join(QLatin1Char('|'));
            }
            return rows;
        }
        // Appends and posts a record straight into `ttDENUNCE`, bypassing the window. The
        // description comes from `descrizioneDenuncia`, which the tests expect to give `"Denuncia
        // n. 12345 / 2018"` for `(12345, 2018)`.
        void addFiling(int anno, int progressivo, const char* stato)
        {
            Table& d = dm().ttDENUNCE;
            QVERIFY(d.append());
            d.setValue(QStringLiteral("ANNO"), anno);
            d.setValue(QStringLiteral("PROGRESSIVO"), progressivo);
            d.setValue(QStringLiteral("DESCRIZIONE"), descrizioneDenuncia(progressivo, anno));
            d.setValue(QStringLiteral("STATO"), QLatin1String(stato));
            // A failed post reports the table's error text in the failure message.
            QVERIFY2(d.post(), qPrintable(d.errorString()));
        }
    };

    // Collects the text of every `QLabel` under the page, nested ones included, whatever their
    // visibility.
    static QStringList labelTexts(QWidget* page)
    {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

private slots:
    // Checks the window's title, that it starts maximised, its three tabs in order with their
    // object names, the first tab current, and the entity name from the INI in the status bar.
    void window()
    {
        Program p;
        QCOMPARE(p.window().windowTitle(), QStringLiteral("ZOL - Comunicazione dei comuni in materia di edilizia"));
        QVERIFY(p.window().isMaximized());
        QTabWidget* pages = p.pages();
        QCOMPARE(pages->count(), 3);
        // `&` marks the Alt letter in tab texts, so it is removed before comparing.
        QCOMPARE(pages->tabText(0).remove(QLatin1Char('&')), QStringLiteral("Principale"));
        QCOMPARE(pages->tabText(1).remove(QLatin1Char('&')), QStringLiteral("Gestione dei dati"));
        QCOMPARE(pages->tabText(2).remove(QLatin1Char('&')), QStringLiteral("Utilità"));
        QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("pgIDLE"));
        QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("pgOPE"));
        QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("pgUTIL"));
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(p.window().statusBar()->isVisible());
        QVERIFY(p.find<QLabel>(QStringLiteral("statusEnte"))->text().contains(QStringLiteral("COMUNE DI FORLI'")));
    }

    // Each row gives the page, the button's object name, its text with `&` removed, and its exact
    // tooltip. An empty tip means the button must have no tooltip.
    void buttons_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        const QString exitTip = QStringLiteral("Uscita dal programma.");
        QTest::newRow("Configurazione") << "pgIDLE"
                                        << "btnConfigurazione"
                                        << "Configurazione"
                                        << "Mostra la scheda per impostare:\n\n- i dati dell'Ente;";
        QTest::newRow("Guida") << "pgIDLE"
                               << "btnGuida"
                               << "Guida"
                               << "Mostra il manuale d'uso del programma.";
        QTest::newRow("Normativa") << "pgIDLE"
                                   << "btnNormativa"
                                   << "Normativa"
                                   << "Permette l'accesso ai documenti della Normativa";
        QTest::newRow("Info") << "pgIDLE"
                              << "btnInfo"
                              << "Info"
                              << "Informazioni sul programma.";
        // The trailing space in `"Uscita "` is part of the expected text, which is compared
        // exactly.
        QTest::newRow("Uscita Principale") << "pgIDLE"
                                           << "btnUscita"
                                           << "Uscita " << exitTip;
        // Adds 14 rows, one per year from 2005 to 2018. For 2012 the row expects `btnAnno2012`
        // with text `"Anno 2012"` and `kYearTip` filled with 2012.
        for (int year = 2005; year <= 2018; ++year)
            QTest::addRow("Anno %d", year) << "pgOPE" << QStringLiteral("btnAnno%1").arg(year)
                                           << QStringLiteral("Anno %1").arg(year) << kYearTip.arg(year);
        QTest::newRow("Richiedenti") << "pgOPE"
                                     << "btnRichiedenti"
                                     << "Richiedenti"
                                     << "";
        QTest::newRow("Professionisti") << "pgOPE"
                                        << "btnProfessionisti"
                                        << "Professionisti"
                                        << "";
        QTest::newRow("Imprese") << "pgOPE"
                                 << "btnImprese"
                                 << "Imprese"
                                 << "";
        QTest::newRow("Cerca") << "pgOPE"
                               << "btnCerca"
                               << "Cerca in anagrafica"
                               << "";
        QTest::newRow("Reports") << "pgOPE"
                                 << "btnReports"
                                 << "Reports"
                                 << "";
        QTest::newRow("Uscita Gestione") << "pgOPE"
                                         << "btnUscitaOpe"
                                         << "Uscita " << exitTip;
        QTest::newRow("Salvataggio") << "pgUTIL"
                                     << "bSalvataggio"
                                     << "Salvataggio dei dati"
                                     << "";
        QTest::newRow("Ripristino") << "pgUTIL"
                                    << "bRipristino"
                                    << "Ripristino dei dati"
                                    << "";
        QTest::newRow("Ripara") << "pgUTIL"
                                << "bRipara"
                                << "Ripara archivi"
                                << "";
        QTest::newRow("Aggiornamenti") << "pgUTIL"
                                       << "bUtilAgg"
                                       << "Verifica aggiornamenti automatici"
                                       << "";
        QTest::newRow("Scrivici") << "pgUTIL"
                                  << "bUtilEmail"
                                  << "Scrivici "
                                  << "";
        QTest::newRow("Storico") << "pgUTIL"
                                 << "bUtilHist"
                                 << "Storico Versioni"
                                 << "";
        QTest::newRow("Uscita Utilità") << "pgUTIL"
                                        << "btnUscitaUtil"
                                        << "Uscita " << exitTip;
    }
    // Shows the page first, because a button on a hidden tab is not visible. It then checks the
    // button is enabled and really lies under that page via `isAncestorOf`.
    void buttons()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        Program p;
        p.showPage(page);
        QPushButton* b = p.find(name);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        QVERIFY(b->isEnabled());
        QVERIFY(p.find<QWidget>(page)->isAncestorOf(b));
        QTEST(b->text().remove(QLatin1Char('&')), "text"); // '&' marks the Alt letter
        QTEST(b->toolTip(), "tip");
    }

    // Every page can be used with the keyboard alone and read by a screen reader: names, Alt
    // letters without clashes (the page tabs count on every page), Enter on a focused button.
    void keyboardAndScreenReader()
    {
        Program p;
        // Each page is shown in turn, because the checks only see widgets on the current tab. An
        // empty list means no problem was found.
        for (const char* page : {"pgIDLE", "pgOPE", "pgUTIL"}) {
            p.showPage(QLatin1String(page));
            QCOMPARE(test::accessibilityProblems(&p.window()), QStringList());
        }
        // Alt+G shows the page "Gestione dei dati"; Enter on a focused button presses it.
        p.showPage(QStringLiteral("pgIDLE"));
        // Relies on G being the Alt letter of the "Gestione dei dati" tab and on Alt+G working
        // while another page is shown.
        QTest::keyClick(&p.window(), Qt::Key_G, Qt::AltModifier);
        QCOMPARE(p.pages()->currentWidget()->objectName(), QStringLiteral("pgOPE"));
        QPushButton* anno = p.find(QStringLiteral("btnAnno2012"));
        anno->setFocus();
        // `QTRY_VERIFY` polls, because focus can arrive only after pending events are processed.
        QTRY_VERIFY(anno->hasFocus());
        // Counted before the press, so `+1` proves exactly one filing was created.
        const int before = p.dm().ttDENUNCE.rowCount();
        // The new filing opens in the filing window, closed here with Escape.
        ModalWatcher filingWindow([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        test::pressEnter(anno);
        QCOMPARE(filingWindow.className(), QStringLiteral("zol::TdlgDenunce"));
        QCOMPARE(p.dm().ttDENUNCE.rowCount(), before + 1);
        // The new filing is the current record and gets number 1, since no 2012 filing existed.
        QCOMPARE(p.dm().ttDENUNCE.text(QStringLiteral("DESCRIZIONE")), QStringLiteral("Denuncia n. 1 / 2012"));
    }

    // At the size the window takes when it is not maximised, the list still shows each whole
    // description, year included.
    void filingListShowsWholeDescription()
    {
        Program p;
        // The progressive number 12345 gives a long description to stress the column width.
        p.addFiling(2018, 12345, "A");
        p.showPage(QStringLiteral("pgOPE"));
        // Leaves the maximised state and shrinks to the smallest size hint; the short wait lets
        // the layout settle.
        p.window().showNormal();
        p.window().resize(p.window().minimumSizeHint());
        QTest::qWait(50);
        QTableView* list = p.list();
        // The filing just added is expected in the last row.
        const int row = list->model()->rowCount() - 1;
        const QString text = list->model()->index(row, 1).data().toString();
        QCOMPARE(text, QStringLiteral("Denuncia n. 12345 / 2018"));
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        // Requires 8 px of spare room. For example, a text 160 px wide needs a cell of at least
        // 168 px.
        QVERIFY2(list->fontMetrics().horizontalAdvance(text) + 8 <= cell.width(),
                 qPrintable(QStringLiteral("%1 px for a text of %2 px")
                                .arg(cell.width())
                                .arg(list->fontMetrics().horizontalAdvance(text))));
        // The cell's right edge must lie inside the viewport, so the column is not cut off or
        // scrolled out of view.
        QVERIFY(list->viewport()->rect().contains(cell.topRight() - QPoint(1, 0)));
    }

    // Exact label texts expected somewhere on each page. Embedded newlines and spaces must match
    // too.
    void texts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("ZOL") << "pgIDLE"
                             << "ZOL";
        QTest::newRow("choose") << "pgOPE"
                                << "Scegliere cosa si desidera fare:";
        QTest::newRow("years") << "pgOPE"
                               << "Crea un nuova denuncia \nda trasmettere";
        QTest::newRow("legend") << "pgOPE"
                                << "Legenda dei simboli";
        QTest::newRow("open") << "pgOPE"
                              << "Denuncia Aperta";
        QTest::newRow("created") << "pgOPE"
                                 << "File già Creato";
        QTest::newRow("double click") << "pgOPE"
                                      << "Doppio clic per aprire la denuncia";
    }
    void texts()
    {
        QFETCH(QString, page);
        QFETCH(QString, text);
        Program p;
        // The page is not shown; `labelTexts` finds labels on hidden tabs as well.
        QVERIFY2(labelTexts(p.find<QWidget>(page)).contains(text), qPrintable(text));
    }

    void heading()
    {
        Program p;
        // The label holds HTML. Parsing it into a `QTextDocument` lets the test compare the plain
        // text whatever the markup.
        QLabel* h = p.find<QLabel>(QStringLiteral("RichEdit1"));
        QTextDocument doc;
        doc.setHtml(h->text());
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("Comunicazioni dei comuni in materia di edilizia\n"
                                "Programma per la  trasmissione  dei dati da parte degli uffici comunali per  "
                                "l'edilizia,  dei  permessi  di costruire  e  ogni  altro  atto  di assenso   "
                                "comunque   denominato  in materia   di    attività   edilizia relativam.  ai "
                                "soggetti dichiaranti agli  esecutori  e  ai  progettisti dell'opera."));
        // The plain text has one newline, so the document has two blocks. The second block's
        // character format must have this orange foreground.
        QCOMPARE(doc.begin().next().charFormat().foreground().color(), QColor(0xFF, 0x80, 0x40));
    }

    // "Anno 2012" creates the filing, which appears in the list as the current row; a second
    // press is refused while it is open.
    void yearButtonCreatesFiling()
    {
        Program p;
        int opened = 0;
        p.window().launchers.denunce = [&] {
            ++opened;
            QCOMPARE(p.dm().ttDENUNCE.text(QStringLiteral("DESCRIZIONE")), QStringLiteral("Denuncia n. 1 / 2012"));
        };
        // A closed 2011 filing shows that only an open filing of the same year blocks creation.
        p.addFiling(2011, 1, "C");
        p.showPage(QStringLiteral("pgOPE"));
        p.click(QStringLiteral("btnAnno2012"));
        QCOMPARE(p.user.texts(), QStringList());
        QCOMPARE(opened, 1);
        // The rows appear in year order: the existing filing as `"Creata"`, the new one as
        // `"Aperta"`.
        QCOMPARE(p.listRows(), (QStringList{"2011|Denuncia n. 1 / 2011|Creata", "2012|Denuncia n. 1 / 2012|Aperta"}));
        QCOMPARE(p.list()->currentIndex().row(), 1);
        // The new row must be both current and selected, and its state cell must carry an icon.
        QVERIFY(p.list()->selectionModel()->isRowSelected(1, {}));
        QVERIFY(!p.list()->model()->index(1, 2).data(Qt::DecorationRole).value<QIcon>().isNull());

        // The second press on the same year must show only the refusal message. It must neither
        // call the launcher nor add a row.
        p.click(QStringLiteral("btnAnno2012"));
        QCOMPARE(
            p.user.texts(),
            QStringList{"Operazione annullata. E' probabile che esiste una denuncia ancora aperta per l'anno 2012"});
        QCOMPARE(opened, 1);
        QCOMPARE(p.listRows().size(), 2);
    }

    // States `A`, `C` and `T` each map to a label and an icon. Any other code, here `"X"`, gives
    // an empty label and no icon.
    void stateColumn_data()
    {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("icon");
        QTest::newRow("A") << "A"
                           << "Aperta" << true;
        QTest::newRow("C") << "C"
                           << "Creata" << true;
        QTest::newRow("T") << "T"
                           << "Trasmessa" << true;
        QTest::newRow("other") << "X"
                               << "" << false;
    }
    void stateColumn()
    {
        QFETCH(QString, stato);
        Program p;
        // The temporary `QByteArray` lives until the end of this statement, so the pointer stays
        // valid for the whole call.
        p.addFiling(2009, 4, stato.toLatin1().constData());
        // Row 0, since the list starts empty and this is the only filing.
        const QModelIndex cell = p.list()->model()->index(0, 2);
        QTEST(cell.data().toString(), "label");
        QTEST(!cell.data(Qt::DecorationRole).value<QIcon>().isNull(), "icon");
    }

    // Choosing a row makes it the current filing; moving the current filing moves the row.
    void listFollowsCurrentFiling()
    {
        Program p;
        p.addFiling(2008, 1, "C");
        p.addFiling(2008, 2, "A");
        p.addFiling(2009, 1, "T");
        p.showPage(QStringLiteral("pgOPE"));
        QTableView* list = p.list();
        // After three posts the last appended filing is current, and the list follows it to row 2.
        QCOMPARE(list->currentIndex().row(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
        // Clicking row 0 moves the table's record to 0. The next steps move the record and expect
        // the list to follow the other way.
        QCOMPARE(p.dm().ttDENUNCE.recNo(), 0);
        QCOMPARE(p.dm().ttDENUNCE.text(QStringLiteral("DESCRIZIONE")), QStringLiteral("Denuncia n. 1 / 2008"));
        p.dm().ttDENUNCE.moveTo(1);
        QCOMPARE(list->currentIndex().row(), 1);

        QString openedOn;
        p.window().launchers.denunce = [&] { openedOn = p.dm().ttDENUNCE.text(QStringLiteral("DESCRIZIONE")); };
        const QPoint row2 = list->visualRect(list->model()->index(2, 0)).center();
        // The single click first makes row 2 current; the double click then opens the filing of
        // that row, `"1 / 2009"`.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row2);
        QCOMPARE(openedOn, QStringLiteral("Denuncia n. 1 / 2009"));
        // From the keyboard: arrows to the row, Enter opens it.
        openedOn.clear();
        list->setFocus();
        // Up moves from row 2 to row 1, so Return opens `"Denuncia n. 2 / 2008"`.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(openedOn, QStringLiteral("Denuncia n. 2 / 2008"));
        QCOMPARE(
            list->toolTip(),
            QStringLiteral("Elenco delle denunce presenti in archivio.\n\nFare doppio clic per aprire una denuncia.\n\n"
                           "Premere F5 per leggere di nuovo l'elenco dall'archivio, con le modifiche degli altri "
                           "utenti."));
    }

    // With no filings, neither a double click on blank viewport space nor a direct call to the
    // handler may call the launcher.
    void doubleClickOnEmptyList()
    {
        Program p;
        int opened = 0;
        p.window().launchers.denunce = [&] { ++opened; };
        p.showPage(QStringLiteral("pgOPE"));
        QTest::mouseDClick(p.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        p.window().listadenunceDblClick();
        QCOMPARE(opened, 0);
    }

    void documents_data()
    {
        // Names starting with `btn` are buttons; any other name is looked up as a `QAction`.
        QTest::addColumn<QString>("trigger"); // a button or a menu item
        QTest::addColumn<QString>("document");
        QTest::newRow("Guida") << "btnGuida"
                               << "Manuale/Manuale.pdf";
        QTest::newRow("Provvedimento") << "miProvvedimento"
                                       << "Normativa/Provvedimento_ZOL.pdf";
        QTest::newRow("Correttiva") << "miCorrettiva"
                                    << "Normativa/CORRETTIVA_ZOL_ver_19012007.pdf";
    }
    void documents()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, document);
        Program p;
        if (trigger.startsWith(QLatin1String("btn")))
            p.click(trigger);
        else
            p.window().findChild<QAction*>(trigger)->trigger();
        // Comparing the whole list proves exactly one URL was opened: the local-file URL of the
        // document in the program folder.
        QCOMPARE(p.user.openedUrls, QList<QUrl>{QUrl::fromLocalFile(p.folder.filePath(document))});
        // The document is in the program folder, and is a PDF.
        QFile f(p.folder.filePath(document));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(document));
        // `%PDF-` is the header every PDF file begins with.
        QCOMPARE(f.read(5), QByteArray("%PDF-"));
        QCOMPARE(p.user.texts(), QStringList());
    }

    // A missing document is left to the desktop: no message of the program's own.
    void missingDocument()
    {
        Program p;
        // The file is removed and the open is made to fail. Exactly one open is still requested,
        // and the program shows no message.
        QFile::remove(p.folder.filePath(QStringLiteral("Manuale/Manuale.pdf")));
        p.user.openUrlResult = false;
        p.click(QStringLiteral("btnGuida"));
        QCOMPARE(p.user.openedUrls.size(), 1);
        QCOMPARE(p.user.texts(), QStringList());
    }

    void aboutBox()
    {
        Program p;
        QStringList seen;
        // Gathers the title, the three label texts and the button text. It also appends any
        // accessibility problems, so a problem shows up as extra entries and fails the final
        // comparison.
        ModalWatcher about([&](QWidget* w) {
            seen << w->windowTitle() << w->findChild<QLabel*>(QStringLiteral("prod_name"))->text()
                 << w->findChild<QLabel*>(QStringLiteral("ver"))->text()
                 << w->findChild<QLabel*>(QStringLiteral("comments"))->text();
            QPushButton* chiudi = w->findChild<QPushButton*>(QStringLiteral("lChiudi"));
            seen << chiudi->text().remove(QLatin1Char('&'));
            QCOMPARE(chiudi->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
            seen << test::accessibilityProblems(w);
            QTest::mouseClick(chiudi, Qt::LeftButton);
        });
        p.click(QStringLiteral("btnInfo"));
        QCOMPARE(about.seen(), 1);
        // Without a mouse: Enter closes it (its one button is the default).
        ModalWatcher byKeyboard([&](QWidget* w) { test::pressEnter(w); });
        p.click(QStringLiteral("btnInfo"));
        QCOMPARE(byKeyboard.seen(), 1);
        // No modal window may remain open after both rounds.
        QVERIFY(!QApplication::activeModalWidget());
        // Exactly five entries, so the first round found no accessibility problems.
        QCOMPARE(seen, (QStringList{
                           "Informazioni sul prodotto", "ZOL", "Versione: 8.14",
                           "Programma per la trasmissione dei dati da parte degli uffici comunali per l'edilizia, dei "
                           "permessi di costruire e ogni altro atto di assenso comunque denominato in materia di "
                           "attività edilizia  relativamente ai soggetti dichiaranti, agli esecutori e ai progettisti "
                           "dell'opera.",
                           "Chiudi finestra"}));
    }

    // An error escaping a window opened from the main window is shown with its own text, the
    // work it left half done is rolled back, and the program goes on.
    void errorEscapingAWindow()
    {
        Program p;
        p.window().launchers.imprese = [&] {
            QVERIFY(p.dm().StartTransaction());
            p.dm().ttIMPRESE.append();
            p.dm().ttIMPRESE.setValue(QStringLiteral("DENOMINAZIONE"), QStringLiteral("EDIL SRL"));
            QVERIFY(p.dm().ttIMPRESE.post());
            throw std::runtime_error("Indice fuori dai limiti");
        };
        p.showPage(QStringLiteral("pgOPE"));
        p.click(QStringLiteral("btnImprese"));
        // The message is the exception's own text followed by a line saying the pending changes
        // were cancelled.
        QCOMPARE(p.user.texts(),
                 QStringList{QStringLiteral("Indice fuori dai limiti\nLe modifiche in corso sono state annullate.")});
        // The transaction must be closed and the posted company undone, leaving the table empty.
        QVERIFY(!p.dm().InTransaction());
        QCOMPARE(p.dm().ttIMPRESE.rowCount(), 0);
        QVERIFY(p.window().isVisible());
        // The program goes on: the next function works.
        int opened = 0;
        // A new launcher on the same button must still run, so the earlier exception left the
        // window usable.
        p.window().launchers.imprese = [&] { ++opened; };
        p.click(QStringLiteral("btnImprese"));
        QCOMPARE(opened, 1);
    }

    void versionHistory()
    {
        Program p;
        p.showPage(QStringLiteral("pgUTIL"));
        QList<QWidget*> dialogs;
        // Two rounds, each with a new watcher that records the dialog it saw, checks its content
        // and closes it with OK.
        for (int i = 0; i < 2; ++i) {
            ModalWatcher memo([&](QWidget* w) {
                dialogs << w;
                QCOMPARE(w->windowTitle(), QStringLiteral("Storico delle versioni"));
                QCOMPARE(w->findChild<QTextBrowser*>()->toPlainText(),
                         QStringLiteral("Versione 6.00\nPrima versione rilasciata per l'annualità 2012\n\n"));
                QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("bOK"));
                QCOMPARE(ok->text(), QStringLiteral("OK"));
                QCOMPARE(test::accessibilityProblems(w), QStringList());
                QTest::mouseClick(ok, Qt::LeftButton);
            });
            p.click(QStringLiteral("bUtilHist"));
            QCOMPARE(memo.seen(), 1);
        }
        // The same window each time, kept for the whole run.
        QCOMPARE(dialogs.size(), 2);
        // Pointer equality means the second press showed the same dialog object as the first.
        QCOMPARE(dialogs[0], dialogs[1]);
    }

    void configurazione()
    {
        Program p;
        // Fills the settings fields and presses save.
        ModalWatcher settings([](QWidget* w) {
            const auto edit = [w](const char* n) { return w->findChild<QLineEdit*>(QLatin1String(n)); };
            // `FORLÌ` differs from the INI's `FORLI'`, so the status label can only match if it
            // was updated.
            edit("edenom")->setText(QStringLiteral("COMUNE DI FORLÌ"));
            edit("eindirizzo")->setText(QStringLiteral("PIAZZA SAFFI 8"));
            edit("ecap")->setText(QStringLiteral("47121"));
            edit("eprov")->setText(QStringLiteral("FC"));
            edit("ecodfisc")->setText(QStringLiteral("00606620409"));
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("bSalvaConf")), Qt::LeftButton);
        });
        p.click(QStringLiteral("btnConfigurazione"));
        QCOMPARE(settings.className(), QStringLiteral("zol::TdlgImpostazioni"));
        // The saved name must reach both the data module's settings and the status bar label.
        QCOMPARE(p.dm().EnteSettings.DENOMINAZIONE, QStringLiteral("COMUNE DI FORLÌ"));
        QVERIFY(p.find<QLabel>(QStringLiteral("statusEnte"))->text().contains(QStringLiteral("COMUNE DI FORLÌ")));
    }

    // The buttons of windows made elsewhere: they call their function when it is there, and do
    // nothing (no message, no window) before; the utilities open their own windows until another
    // function is set.
    void otherFunctions_data()
    {
        // A pointer to member cannot travel through a test column, so each row carries its index.
        // `m_launchers` is filled in the same order and looked up by that index in
        // `otherFunctions`.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("launcher");
        QTest::addColumn<QString>("ownWindow");
        using L = TfrmMain::Launchers;
        const struct
        {
            const char* page;
            const char* name;
            std::function<void()> L::*launcher;
            const char* ownWindow;
        } rows[] = {
            {"pgOPE", "btnRichiedenti", &L::richiedenti, "zol::TfrmRichPers"},
            {"pgOPE", "btnProfessionisti", &L::professionisti, "zol::TfrmProfessionisti"},
            {"pgOPE", "btnImprese", &L::imprese, "zol::TfrmImprese"},
            {"pgOPE", "btnCerca", &L::ricerca, "zol::TdlgRicerca"},
            {"pgOPE", "btnReports", &L::reports, "zol::TdlgReports"},
            {"pgUTIL", "bSalvataggio", &L::salvataggio, "zol::TdlgBckRstBox"},
            {"pgUTIL", "bRipristino", &L::ripristino, "zol::TdlgBckRstBox"},
            {"pgUTIL", "bRipara", &L::ripara, "zol::TdlgRepairBox"},
            {"pgUTIL", "bUtilAgg", &L::aggiornamenti, "zol::TdlgUpdateBox"},
            {"pgUTIL", "bUtilEmail", &L::scrivici, ""},
        };
        for (int i = 0; i < int(std::size(rows)); ++i)
            QTest::newRow(rows[i].name) << rows[i].page << rows[i].name << i << QString::fromLatin1(rows[i].ownWindow);
        // Cleared first, so running the data function again does not append a second copy.
        m_launchers.clear();
        for (const auto& r : rows)
            m_launchers << r.launcher;
    }
    // The first press uses a fresh `Program` with this launcher unset. It must open only the
    // listed window, or none, and show no message.
    void otherFunctions()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QFETCH(int, launcher);
        QFETCH(QString, ownWindow);
        Program p;
        p.showPage(page);
        // Closes any modal window it sees, so an unexpected dialog cannot block the test.
        ModalWatcher anyDialog([](QWidget* w) { w->close(); });
        p.click(name);
        // Gives a window that opens without blocking time to appear before the checks.
        QTest::qWait(30);
        QCOMPARE(anyDialog.seen(), ownWindow.isEmpty() ? 0 : 1);
        // When no window was seen, the class name is expected to be empty.
        QCOMPARE(anyDialog.className(), ownWindow);
        QCOMPARE(p.user.texts(), QStringList());
        int called = 0;
        // `.*` applies the member pointer to the window's launchers. For example, index 2 sets
        // `launchers.imprese`, after which the second press must call it exactly once.
        p.window().launchers.*m_launchers.at(launcher) = [&] { ++called; };
        p.click(name);
        QCOMPARE(called, 1);
    }

private:
    // Pointers into `TfrmMain::Launchers`, indexed by the `launcher` column of
    // `otherFunctions_data`.
    QList<std::function<void()> TfrmMain::Launchers::*> m_launchers;
};

// Creates the application and runs every private slot. The `moc` include is needed because this
// `Q_OBJECT` class is defined in a `.cpp` file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

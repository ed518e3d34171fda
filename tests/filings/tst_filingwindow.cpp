// The filing window driven as a clerk drives it: its list, the guards of the filing's state,
// deletion of a request with its details (all or nothing), the copy of selected requests into
// another filing through the chooser, the transmission file on the window's own progress bar,
// print, file information, change of year, and the main window that opens it.

#include "ArchiveFixture.h"
#include "support/FormChecks.h"
#include "support/ModalWatcher.h"
#include "support/ScriptedInteraction.h"

#include "app/forms/Startup.h"
#include "app/forms/TfrmMain.h"
#include "app/forms/WindowCalls.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/FilingRequests.h"
#include "filings/forms/TdlgDenunce.h"
#include "filings/forms/TdlgSelDenuncia.h"
#include "forms/DataGrid.h"
#include "maintenance/UpdateState.h"
#include "transmission/TransmissionFile.h"

#include <QDir>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace zol;
using zol::test::ArchiveFixture;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// A filing of some requests, shown in the filing window.
struct Window
{
    ScriptedInteraction user;
    ArchiveFixture archive;
    std::unique_ptr<TdlgDenunce> dlg;

    Tdm& dm() { return archive.dm(); }

    void open(qlonglong filing)
    {
        QVERIFY2(archive.show(filing), qPrintable(archive.errorString()));
        dlg = std::make_unique<TdlgDenunce>(dm());
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }
    QToolButton* button(const char* name) const
    {
        auto* b = dlg->findChild<QToolButton*>(QLatin1String(name));
        if (!b)
            qWarning("no button %s", name);
        return b;
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    DataGrid* grid() const { return dlg->findChild<DataGrid*>(QStringLiteral("gridRichieste")); }
    QProgressBar* bar() const { return dlg->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")); }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        DataGrid* g = grid();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, modifiers, g->visualRect(g->model()->index(row, 1)).center());
    }
    // The rows of the list as shown, cells joined by '|'.
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    qlonglong count(const QString& sql, const QVariantList& params = {})
    {
        return archive.scalar(sql, params).toLongLong();
    }
    // The bytes of every table file of the archive.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        const QDir d(archive.folder().dataPath());
        for (const QString& f : d.entryList(QDir::Files))
            out.insert(f, archive.readFile(d.filePath(f)));
        return out;
    }
};

// A request with two beneficiaries, two units, a professional and a company; returns its id.
qlonglong fullRequest(ArchiveFixture& a, qlonglong filing, const QString& protocollo, const QString& tipo = "1")
{
    const qlonglong applicant = a.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501");
    const qlonglong r = a.addRequest(filing, applicant, protocollo, tipo);
    a.addBeneficiary(r, a.addPerson("BIANCHI", "ANNA", "F", QDate(1975, 6, 5), "F205"), "2");
    a.addBeneficiary(r, a.addCompany("01234567890", "EDIL " + protocollo, "F205"), "1");
    a.addUnit(r, "F", "12", "345");
    a.addUnit(r, "T", "13", "346");
    a.linkProfessional(r, a.addProfessional("BNCNNA75H45F205A"), "2");
    a.linkImpresa(r, a.addImpresa("09876543210", "COSTRUZIONI " + protocollo), a.comune("F205"));
    return r;
}

// What a request holds, apart from its key and its filing: its own fields, then its details.
QString contents(ArchiveFixture& a, qlonglong request)
{
    QStringList out;
    Statement s = a.dm().db().prepare(QStringLiteral(
        "select TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, TIPOLOGIA_INTERVENTO, NUMERO_PROTOCOLLO, "
        "TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, DATA_FINE, INDIRIZZO from RICHIESTE "
        "where ID_RICHIESTA = ?"));
    s.bind(1, request);
    while (s.step())
        for (int i = 0; i < s.columnCount(); ++i)
            out << s.value(i).toString();
    const QStringList details = {
        "select ID_RICHIEDENTE || '/' || QUALIFICA from BENEFICIARI where ID_RICHIESTA = ? order by ID_BENEFICIARIO",
        "select TIPO_UNITA || '/' || FOGLIO || '/' || PARTICELLA from CATASTO where ID_RICHIESTA = ? order by ID_CATASTO",
        "select ID_PROFESSIONISTA || '/' || QUALIFICA from MDPROF where ID_RICHIESTA = ?",
        "select ID_IMPRESA || '/' || ID_COMUNE from MDIMPR where ID_RICHIESTA = ?"};
    for (const QString& sql : details) {
        Statement d = a.dm().db().prepare(sql);
        d.bind(1, request);
        QStringList rows;
        while (d.step())
            rows << d.value(0).toString();
        out << QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out.join(QLatin1Char('|'));
}

QList<qlonglong> requestsOf(ArchiveFixture& a, qlonglong filing)
{
    QList<qlonglong> ids;
    Statement s = a.dm().db().prepare(
        QStringLiteral("select ID_RICHIESTA from RICHIESTE where ID_DENUNCIA = ? order by ID_RICHIESTA"));
    s.bind(1, filing);
    while (s.step())
        ids << s.value(0).toLongLong();
    return ids;
}

} // namespace

class TestFilingWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { connectWindowCalls(); }
    // The list with its seven columns and the applicant's values; the caption and "Copia in..."
    // follow the filing's state; every control can be reached by a screen reader.
    void showsFiling_data()
    {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<bool>("copyEnabled");
        QTest::newRow("open") << "A" << false;
        QTest::newRow("file created") << "C" << true;
        QTest::newRow("transmitted") << "T" << true;
    }
    void showsFiling()
    {
        QFETCH(QString, stato);
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 3, stato);
        w.archive.addRequest(filing, w.archive.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501"), "P/1");
        w.archive.addRequest(filing, w.archive.addCompany("01234567890", "EDIL SRL", "F205"), "P/2", "2");
        w.archive.addRequest(w.archive.addFiling(2008, 4), QVariant(), "OTHER");
        w.open(filing);
        QCOMPARE(w.dlg->windowTitle(), QStringLiteral("Denuncia n. 3 / 2008"));
        QTEST(w.button("btnCopiaIn")->isEnabled(), "copyEnabled");
        QStringList headers;
        for (int c = 0; c < w.grid()->model()->columnCount(); ++c)
            headers << w.grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"TR", "Protocollo", "Indirizzo immobile", "Cod. Fisc.", "Cognome", "Nome",
                                       "Azienda/Ditta"}));
        QCOMPARE(w.rows(), (QStringList{"1|P/1|VIA ROMA 1|RSSMRA80A01H501U|ROSSI|MARIO|",
                                        "2|P/2|VIA ROMA 1|01234567890|||EDIL SRL"}));
        QCOMPARE(w.grid()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(test::accessibilityProblems(w.dlg.get()), QStringList());
        // The tool bars, in their order.
        QStringList order;
        for (const char* bar : {"ToolBar1", "ToolBar2"}) {
            auto* toolBar = w.dlg->findChild<QToolBar*>(QLatin1String(bar));
            for (QAction* action : toolBar->actions())
                if (auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(action)))
                    order << b->text();
        }
        QCOMPARE(order, (QStringList{"&Nuova", "&Modifica", "&Elimina", "S&tampa", "A&ggiorna", "&Uscita",
                                     "&Copia in...", "&Verifica", "Crea &file", "&Info sul file", "Cambio &anno"}));
        QCOMPARE(w.user.texts(), QStringList());
    }

    // A click on a heading sorts by that column; a second one the other way round.
    void sortsByHeading()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "C");
        w.archive.addRequest(filing, w.archive.addPerson("VERDI", "LUCA", "M", QDate(1970, 1, 1), "H501"), "P/1");
        w.archive.addRequest(filing, w.archive.addPerson("BIANCHI", "ANNA", "F", QDate(1971, 1, 1), "H501"), "P/2");
        w.archive.addRequest(filing, w.archive.addPerson("NERI", "ADA", "F", QDate(1972, 1, 1), "H501"), "P/3");
        w.open(filing);
        QHeaderView* h = w.grid()->horizontalHeader();
        const QPoint cognome(h->sectionViewportPosition(4) + 10, h->height() / 2);
        auto protocols = [&] {
            QStringList out;
            for (int r = 0; r < 3; ++r)
                out << w.grid()->model()->index(r, 1).data().toString();
            return out;
        };
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, cognome);
        QCOMPARE(protocols(), (QStringList{"P/2", "P/3", "P/1"}));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, cognome);
        QCOMPARE(protocols(), (QStringList{"P/1", "P/3", "P/2"}));
    }

    // "Modifica", "Elimina", Enter and a double click on an empty list do nothing.
    void emptyListDoesNothing()
    {
        Window w;
        w.open(w.archive.addFiling(2008, 1, "T"));
        w.click("bEditRich");
        w.click("bElimRich");
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Return);
        QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(w.user.texts(), QStringList());
        QVERIFY(!w.dm().InTransaction());
    }

    // In a transmitted filing nothing may change.
    void guardsOfTransmittedFiling_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("Nuova") << "bNuovaRich" << "Denuncia nello stato <Trasmesso>: operazione non consentita";
        QTest::newRow("Modifica") << "bEditRich" << "Denuncia nello stato <Trasmessa>: operazione non consentita";
        QTest::newRow("Elimina") << "bElimRich" << "Denuncia nello stato <Trasmessa>: operazione non consentita";
        QTest::newRow("double click") << "" << "Denuncia nello stato <Trasmessa>: operazione non consentita";
    }
    void guardsOfTransmittedFiling()
    {
        QFETCH(QString, button);
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "T");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const auto before = w.files();
        if (button.isEmpty()) {
            DataGrid* g = w.grid();
            w.clickRow(0);
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
        } else {
            w.click(button.toLatin1().constData());
        }
        QTEST(w.user.texts().join(QLatin1Char('#')), "message");
        QVERIFY(!w.dm().InTransaction());
        QCOMPARE(w.files(), before);
    }

    // "Nuova" begins a transaction and adds a row for the type chooser; giving up there leaves
    // no row, no transaction and the archive's files as they were.
    void newRequestGivenUpInTypeChooser()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "A");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const auto before = w.files();
        int rowsWhileChoosing = -1;
        bool transactionWhileChoosing = false;
        ModalWatcher chooser([&](QWidget* dlg) {
            rowsWhileChoosing = w.dm().ttRICHIESTE.rowCount();
            transactionWhileChoosing = w.dm().InTransaction();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        // (The type chooser may still be a notice that the entry is not available: then the row
        // is seen as it is added.)
        QObject::connect(&w.dm().ttRICHIESTE, &Dataset::stateChanged, w.dlg.get(), [&] {
            if (w.dm().ttRICHIESTE.state() == Dataset::State::Insert) {
                rowsWhileChoosing = w.dm().ttRICHIESTE.rowCount();
                transactionWhileChoosing = w.dm().InTransaction();
            }
        });
        w.click("bNuovaRich");
        QTRY_VERIFY(!w.dm().InTransaction());
        QCOMPARE(rowsWhileChoosing, 2);
        QVERIFY(transactionWhileChoosing);
        QCOMPARE(w.dm().ttRICHIESTE.rowCount(), 1);
        QCOMPARE(w.dm().ttRICHIESTE.state(), Dataset::State::Browse);
        QCOMPARE(w.rows().size(), 1);
        QCOMPARE(w.files(), before);
    }

    // "Nuova" in a filing in 'C': the type chosen, the editor opens on the new row, stored with
    // the values of a new request inside the transaction; "Esci senza salvare" leaves the
    // archive's files as they were and the list as it was.
    void newRequestThroughEditor()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "C");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const auto before = w.files();
        QString seen;
        std::unique_ptr<ModalWatcher> editor;
        ModalWatcher chooser([&](QWidget* dlg) {
            editor = std::make_unique<ModalWatcher>([&](QWidget* e) {
                Table& r = w.dm().ttRICHIESTE;
                seen = QStringLiteral("%1|%2|%3|%4|%5|%6")
                           .arg(e->metaObject()->className(), r.text("TIPO_REC"), r.text("NUM_TRASM"),
                                r.text("PADRE"), r.text("ID_DENUNCIA"))
                           .arg(w.dm().InTransaction() && r.state() == Dataset::State::Edit &&
                                r.value("DATA_CREAZIONE").toDate() == QDate::currentDate());
                QTest::mouseClick(e->findChild<QToolButton*>(QStringLiteral("bAnnulla")), Qt::LeftButton);
            });
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bDia")), Qt::LeftButton);
        });
        w.click("bNuovaRich");
        QTRY_VERIFY(editor && editor->seen() == 1);
        QCOMPARE(chooser.className(), QStringLiteral("zol::TdlgSelTipo"));
        QCOMPARE(seen, QStringLiteral("zol::TdlgRichiesta|2|1|0|%1|1").arg(filing));
        QVERIFY(!w.dm().InTransaction());
        QCOMPARE(w.rows().size(), 1);
        QCOMPARE(w.files(), before);
    }

    // "Modifica" (and Enter on a row) hands the request in edit to the editor inside a
    // transaction; when the editor gives up, the request is as it was and no transaction is open.
    void editRequestHandsOverTransaction()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "C");
        const qlonglong r = fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const QString before = contents(w.archive, r);
        bool editing = false;
        QObject::connect(&w.dm().ttRICHIESTE, &Dataset::stateChanged, w.dlg.get(), [&] {
            if (w.dm().ttRICHIESTE.state() == Dataset::State::Edit && w.dm().InTransaction())
                editing = true;
        });
        ModalWatcher editor([](QWidget* dlg) {
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("bAnnulla")), Qt::LeftButton);
        });
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Return);
        QTRY_VERIFY(!w.dm().InTransaction());
        QCOMPARE(editor.className(), QStringLiteral("zol::TdlgRichiesta"));
        QVERIFY(editing);
        QCOMPARE(w.dm().ttRICHIESTE.state(), Dataset::State::Browse);
        QCOMPARE(contents(w.archive, r), before);
    }

    // "Elimina" asks first; "No" keeps everything.
    void deleteAsksFirst()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "A");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const auto before = w.files();
        w.user.answer(Interaction::No);
        w.click("bElimRich");
        QCOMPARE(w.user.messages.size(), 1);
        const auto& m = w.user.messages.first();
        QCOMPARE(m.title, QStringLiteral("Richiesta conferma"));
        QCOMPARE(m.text, QStringLiteral("Si è scelto di eliminare la richiesta selezionata. Si vuole realmente "
                                        "eseguire questa operazione?"));
        QCOMPARE(m.icon, Interaction::Icon::Information);
        QCOMPARE(m.buttons, Interaction::Yes | Interaction::No);
        QCOMPARE(m.defaultButton, int(Interaction::No));
        QCOMPARE(w.files(), before);
    }

    // "Yes" deletes the current request with its four kinds of details, and nothing else: not the
    // other selected row, not the other requests' details, not the registries.
    void deleteRemovesRequestWithDetails()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "C");
        const qlonglong first = fullRequest(w.archive, filing, "P/1");
        const qlonglong second = fullRequest(w.archive, filing, "P/2");
        const qlonglong third = fullRequest(w.archive, filing, "P/3");
        w.open(filing);
        const QString kept1 = contents(w.archive, first), kept3 = contents(w.archive, third);
        const qlonglong registries = w.count("select (select count(*) from RICHIEDENTI) + (select count(*) from "
                                             "PROFESSIONISTI) + (select count(*) from IMPRESE)");
        w.clickRow(0);
        w.clickRow(1, Qt::ControlModifier); // the current row is the second
        QCOMPARE(w.dm().ttRICHIESTE.integer("ID_RICHIESTA"), second);
        w.user.answer(Interaction::Yes);
        w.click("bElimRich");
        QCOMPARE(w.user.texts().size(), 1);
        QCOMPARE(requestsOf(w.archive, filing), (QList<qlonglong>{first, third}));
        for (const char* t : {"BENEFICIARI", "CATASTO", "MDPROF", "MDIMPR"})
            QCOMPARE(w.count(QStringLiteral("select count(*) from %1 where ID_RICHIESTA = ?").arg(t), {second}), 0);
        QCOMPARE(contents(w.archive, first), kept1);
        QCOMPARE(contents(w.archive, third), kept3);
        QCOMPARE(w.count("select (select count(*) from RICHIEDENTI) + (select count(*) from PROFESSIONISTI) + "
                         "(select count(*) from IMPRESE)"),
                 registries);
        QCOMPARE(w.rows().size(), 2);
        QVERIFY(!w.dm().InTransaction());
    }

    // The archive fails after the second of the four deletions (the company links): nothing is
    // deleted, the user is told, the request stays in the list.
    void deleteIsAllOrNothing()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "A");
        const qlonglong r = fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        const QString before = contents(w.archive, r);
        const auto files = w.files();
        QVERIFY(test::plantFault(w.dm().db(), QStringLiteral("MDIMPR"), QStringLiteral("delete"), QString(),
                                 QStringLiteral("disk I/O error simulated")));
        w.user.answer(Interaction::Yes);
        w.click("bElimRich");
        QCOMPARE(w.user.texts().size(), 2);
        QCOMPARE(w.user.texts().at(1),
                 QStringLiteral("Non è stato possibile eliminare la richiesta: l'archivio è rimasto com'era.\n") +
                     test::faultText(w.dm().db(), QStringLiteral("disk I/O error simulated")));
        QCOMPARE(w.user.messages.at(1).icon, Interaction::Icon::Error);
        QCOMPARE(contents(w.archive, r), before);
        QCOMPARE(w.files(), files);
        QVERIFY(!w.dm().InTransaction());
        QCOMPARE(w.rows().size(), 1);
        QCOMPARE(w.dm().ttBENEFICIARI.rowCount(), 2);

        // Once the archive works again the deletion goes through.
        QVERIFY(test::removeFault(w.dm().db(), QStringLiteral("MDIMPR")));
        w.user.answer(Interaction::Yes);
        w.click("bElimRich");
        QCOMPARE(w.user.texts().size(), 3);
        QCOMPARE(requestsOf(w.archive, filing), QList<qlonglong>());
        QCOMPARE(w.count("select count(*) from MDIMPR"), 0);
        QCOMPARE(w.rows(), QStringList());
    }

    // "Copia in..." is refused for an open filing, and without a selection.
    void copyRefused()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "A");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        QVERIFY(!w.button("btnCopiaIn")->isEnabled());
        w.dlg->btnCopiaInClick();
        QCOMPARE(w.user.texts(),
                 QStringList{"Impossibile copiare le richieste da una denuncia ancora Aperta in una'altra denuncia"});

        Window c;
        const qlonglong created = c.archive.addFiling(2008, 1, "C");
        fullRequest(c.archive, created, "P/1");
        c.open(created);
        c.clickRow(0, Qt::ControlModifier); // takes the current row out of the selection
        QVERIFY(!c.grid()->selectionModel()->hasSelection());
        c.click("btnCopiaIn");
        QCOMPARE(c.user.texts(),
                 QStringList{"Non vi sono richieste selezionate. Per selezionare una richiesta cliccare sulla riga "
                             "corrispondente tenendo premuto il tasto CTRL"});
    }

    // Three requests selected with Ctrl in a filing in 'C' go into the chosen filing of the same
    // year (in any state): three new requests with their own ids and their own details, without
    // the values of a new request; the source is unchanged, the selection cleared, the progress
    // bar moved and is back at 0.
    void copyThreeRequests_data()
    {
        QTest::addColumn<QString>("targetState");
        QTest::newRow("open target") << "A";
        QTest::newRow("transmitted target") << "T";
    }
    void copyThreeRequests()
    {
        QFETCH(QString, targetState);
        Window w;
        w.archive.addFiling(2007, 5, "A"); // another year: never offered
        const qlonglong source = w.archive.addFiling(2008, 1, "C");
        const qlonglong target = w.archive.addFiling(2008, 2, targetState);
        w.archive.addFiling(2008, 3, "C");
        QList<qlonglong> ids;
        ids << fullRequest(w.archive, source, "P/1") << fullRequest(w.archive, source, "P/2", "2")
            << fullRequest(w.archive, source, "P/3") << fullRequest(w.archive, source, "P/4");
        w.open(source);
        const auto sourceBefore = [&] {
            QStringList out;
            for (qlonglong id : requestsOf(w.archive, source))
                out << contents(w.archive, id);
            return out;
        };
        const QStringList before = sourceBefore();
        w.clickRow(0);
        w.clickRow(1, Qt::ControlModifier);
        w.clickRow(3, Qt::ControlModifier);
        QSignalSpy progress(w.bar(), &QProgressBar::valueChanged);
        QStringList offered;
        QString current;
        ModalWatcher chooser([&](QWidget* dlg) {
            auto* list = dlg->findChild<QTableView*>(QStringLiteral("gridDenunce"));
            for (int r = 0; r < list->model()->rowCount(); ++r)
                offered << list->model()->index(r, 0).data().toString() + QLatin1Char('|') +
                               list->model()->index(r, 1).data().toString();
            current = list->currentIndex().sibling(list->currentIndex().row(), 1).data().toString();
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Selezione Denuncia"));
            QCOMPARE(test::accessibilityProblems(dlg), QStringList());
            // Up to the filing number 2, then Enter chooses it.
            QTest::keyClick(list, Qt::Key_Up);
            QTest::keyClick(list, Qt::Key_Return);
        });
        w.click("btnCopiaIn");
        QCOMPARE(chooser.seen(), 1);
        QCOMPARE(offered, (QStringList{"2008|Denuncia n. 2 / 2008", "2008|Denuncia n. 3 / 2008"}));
        QCOMPARE(current, QStringLiteral("Denuncia n. 3 / 2008"));
        QCOMPARE(w.user.texts(),
                 (QStringList{"Selezionare la denuncia di destinazione, ovvero la denuncia nella quale\n"
                              " copiare le richieste selezionate.",
                              "Operazione completata. Le richieste sono state copiate nella denuncia selezionata"}));

        const QList<qlonglong> copies = requestsOf(w.archive, target);
        QCOMPARE(copies.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!ids.contains(copies.at(i)));
            const qlonglong original = ids.at(QList<int>{0, 1, 3}.at(i));
            QCOMPARE(contents(w.archive, copies.at(i)), contents(w.archive, original));
            QCOMPARE(w.count("select count(*) from RICHIESTE where ID_RICHIESTA = ? and DATA_CREAZIONE is null and "
                             "NUM_TRASM is null and PADRE is null",
                             {copies.at(i)}),
                     1);
        }
        // The request of type '2' keeps its missing end date missing.
        QCOMPARE(w.count("select count(*) from RICHIESTE where ID_RICHIESTA = ? and DATA_FINE is null", {copies.at(1)}),
                 1);
        QCOMPARE(w.count("select count(*) from BENEFICIARI where ID_RICHIESTA in (?, ?, ?)",
                         {copies.at(0), copies.at(1), copies.at(2)}),
                 6);
        QCOMPARE(sourceBefore(), before);
        QVERIFY(!w.grid()->selectionModel()->hasSelection());
        QCOMPARE(w.bar()->value(), 0);
        QList<int> values;
        for (const auto& args : progress)
            values << args.at(0).toInt();
        QCOMPARE(values, (QList<int>{1, 2, 3, 0}));
        QCOMPARE(w.rows().size(), 4);
        QVERIFY(!w.dm().InTransaction());
        QCOMPARE(w.user.busyDepth(), 0);
    }

    // A failure while the second request is copied: nothing of the copy stays, the user is told
    // the copy was cancelled and why, and the selection is left as it was.
    void copyFailureRollsBackEverything()
    {
        Window w;
        const qlonglong source = w.archive.addFiling(2008, 1, "C");
        const qlonglong target = w.archive.addFiling(2008, 2, "A");
        fullRequest(w.archive, source, "P/1");
        fullRequest(w.archive, source, "P/2");
        fullRequest(w.archive, source, "P/3");
        w.open(source);
        const auto files = w.files();
        QVERIFY(test::plantFault(w.dm().db(), QStringLiteral("CATASTO"), QStringLiteral("insert"),
                                 QStringLiteral("(select count(*) from CATASTO where ID_RICHIESTA in (select "
                                                "ID_RICHIESTA from RICHIESTE where ID_DENUNCIA = %1)) >= 2")
                                     .arg(target),
                                 QStringLiteral("database or disk is full")));
        w.clickRow(0);
        w.clickRow(1, Qt::ControlModifier);
        w.clickRow(2, Qt::ControlModifier);
        ModalWatcher chooser([](QWidget* dlg) {
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bSeleziona")), Qt::LeftButton);
        });
        w.click("btnCopiaIn");
        QCOMPARE(w.user.texts().mid(1), (QStringList{"Si è verificato un errore durante la copia. L'operazione è "
                                                     "stata annullata.",
                                                     test::faultText(w.dm().db(), "database or disk is full")}));
        QCOMPARE(requestsOf(w.archive, target), QList<qlonglong>());
        QCOMPARE(w.files(), files);
        QVERIFY(!w.dm().InTransaction());
        QCOMPARE(w.grid()->selectionModel()->selectedRows().size(), 3);
        QCOMPARE(w.bar()->value(), 0);
        QVERIFY(w.button("btnCopiaIn")->isEnabled());
        QVERIFY(w.grid()->isEnabled());
    }

    // No other filing of the year: the chooser says so and opens empty; "Seleziona" keeps it
    // open, "Annulla" ends the copy.
    void copyWithoutTarget()
    {
        Window w;
        const qlonglong source = w.archive.addFiling(2008, 1, "C");
        w.archive.addFiling(2009, 1, "A");
        fullRequest(w.archive, source, "P/1");
        w.open(source);
        const auto files = w.files();
        bool stayedOpen = false;
        int rows = -1;
        ModalWatcher chooser([&](QWidget* dlg) {
            rows = dlg->findChild<QTableView*>(QStringLiteral("gridDenunce"))->model()->rowCount();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bSeleziona")), Qt::LeftButton);
            stayedOpen = dlg->isVisible();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bAnnulla")), Qt::LeftButton);
        });
        w.click("btnCopiaIn");
        QCOMPARE(rows, 0);
        QVERIFY(stayedOpen);
        QCOMPARE(w.user.texts(),
                 QStringList{"Non vi sono denuncie in cui copiare la richiesta selezionata.\nE' necessario creare "
                             "una nuova denuncia della stesssa annualità di quella corrente."});
        QCOMPARE(w.files(), files);
    }

    // "Crea file" on a filing in 'A': the progress runs on the window's own bar (no progress
    // window), the filing takes state 'C', yet "Copia in..." and the caption stay as they were
    // until the window is shown again.
    void createFileOnWindowBar()
    {
        Window w;
        const qlonglong filing = w.archive.completeFiling(2007, 1, "45/2007");
        w.open(filing);
        QSignalSpy progress(w.bar(), &QProgressBar::valueChanged);
        w.click("btnCreaFile");
        const QString path = QDir::toNativeSeparators(w.archive.transmissionFolder() + "ZOL_2007_1.txt");
        QVERIFY2(w.user.texts().join('\n').contains(path), qPrintable(w.user.texts().join('\n')));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(w.dm().ttDENUNCE.text("STATO"), QStringLiteral("C"));
        QCOMPARE(w.user.progressCaptions, QStringList());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), 0);
        bool moved = false;
        for (const auto& args : progress)
            moved = moved || args.at(0).toInt() > 0;
        QVERIFY(moved);
        QVERIFY(!w.button("btnCopiaIn")->isEnabled());
        QVERIFY(w.button("bNuovaRich")->isEnabled());

        w.dlg->hide();
        w.dlg->show();
        QVERIFY(w.button("btnCopiaIn")->isEnabled());

        // The file is there now.
        w.user.messages.clear();
        w.click("bInfo");
        QCOMPARE(w.user.texts(), QStringList{"File: " + path});
    }

    void printsFiling()
    {
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 2, "C");
        fullRequest(w.archive, filing, "P/1");
        w.open(filing);
        w.click("bStampa");
        QCOMPARE(w.user.reports.size(), 1);
        const ReportRequest& r = w.user.reports.first();
        QVERIFY(r.templatePath.endsWith(QLatin1String("/denuncia.frf")));
        QCOMPARE(r.variables.value("NOME_DENUNCIA").toString(), QStringLiteral("Denuncia n. 2 / 2008"));
        QCOMPARE(r.variables.value("STATO").toString(), QStringLiteral("File Creato"));
        QCOMPARE(r.master, &w.dm().ttRICHIESTE);
        QCOMPARE(w.user.reportRowCounts, QList<int>{1});
    }

    // "Info sul file" and "Cambio anno" from the keyboard (their Alt letters); the caption keeps
    // the year it had when the window was shown.
    void infoAndChangeYear()
    {
        Window w;
        w.archive.addFiling(2006, 1, "C");
        const qlonglong filing = w.archive.addFiling(2007, 1, "A");
        w.open(filing);
        QTest::keyClick(w.dlg.get(), Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(w.user.texts(), QStringList{"La denuncia è ancora Aperta"});
        w.user.answerInput(QStringLiteral("2006"));
        QTest::keyClick(w.dlg.get(), Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w.user.texts().size(), 2);
        QCOMPARE(w.user.texts().last(), QStringLiteral("L'anno è stato cambiato in: 2006"));
        QCOMPARE(w.count("select DESCRIZIONE = 'Denuncia n. 2 / 2006' from DENUNCE where ID_DENUNCIA = ?", {filing}),
                 1);
        QCOMPARE(w.dlg->windowTitle(), QStringLiteral("Denuncia n. 1 / 2007"));
    }

    // Pictures of the filing window and of the chooser, under <build>/pictures/, to look at.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
        QVERIFY(QDir().mkpath(dir));
        Window w;
        const qlonglong filing = w.archive.addFiling(2008, 1, "C");
        w.archive.addFiling(2008, 2, "A");
        w.archive.addFiling(2008, 3, "T");
        const QStringList names = {"ROSSI", "BIANCHI", "D'ANGELO", "FORLÌ", "VERDI", "NERI"};
        for (int i = 0; i < names.size(); ++i)
            w.archive.addRequest(
                filing, w.archive.addPerson(names.at(i), "MARIA", "F", QDate(1960 + i, 3, 1 + i), "H501"),
                QStringLiteral("%1/2008").arg(101 + i), i % 3 == 2 ? "2" : "1");
        w.archive.addRequest(filing, w.archive.addCompany("01234567890", "EDILIZIA ÀLFA SRL", "F205"), "107/2008");
        w.open(filing);
        w.clickRow(1);
        w.clickRow(3, Qt::ControlModifier);
        w.bar()->setRange(0, 10);
        w.bar()->setValue(4);
        QVERIFY(w.dlg->grab().save(dir + QStringLiteral("filing_window.png")));
        w.bar()->setValue(0);
        ModalWatcher chooser([&](QWidget* dlg) {
            QTest::qWait(50);
            QVERIFY(dlg->grab().save(dir + QStringLiteral("filing_chooser.png")));
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        w.click("btnCopiaIn");
        QCOMPARE(chooser.seen(), 1);
    }

    // The main window opens the filing window after a year button and on Enter in its list, and
    // shows the filing's new description once the window is closed.
    void mainWindowOpensFilingWindow()
    {
        TestFolder folder;
        ScriptedInteraction user;
        QFile ini(folder.filePath(QStringLiteral("ZOL.INI")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORLI'\r\nBELFIORE=D704\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n"
                  "PROVAUPDATE=" +
                  QByteArray::number(dayNumber(QDate::currentDate())) + "\r\n");
        ini.close();
        Startup::Options o;
        o.programFolder = folder.path();
        o.splashSeconds = 0;
        Startup startup(o);
        startup.start();
        TfrmMain& main = startup.mainWindow();
        QSignalSpy shown(&main, &TfrmMain::formShown);
        QVERIFY(shown.wait(5000));
        const auto closeMain = qScopeGuard([&] {
            updateStarted = true; // no question on leaving
            main.close();
            updateStarted = false;
        });
        Tdm& dm = startup.dm();
        QVERIFY(dm.ttDENUNCE.append() && dm.ttDENUNCE.setValue("ANNO", 2006) && dm.ttDENUNCE.setValue("PROGRESSIVO", 1) &&
                dm.ttDENUNCE.setValue("DESCRIZIONE", "Denuncia n. 1 / 2006") && dm.ttDENUNCE.setValue("STATO", "C") &&
                dm.ttDENUNCE.post());

        QString caption;
        user.answerInput(QStringLiteral("2006"));
        ModalWatcher filingWindow([&](QWidget* dlg) {
            caption = dlg->windowTitle();
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("AdvGlowButton1")), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("bUscita")), Qt::LeftButton);
        });
        auto* tabs = main.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        tabs->setCurrentWidget(main.findChild<QWidget*>(QStringLiteral("pgOPE")));
        QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("btnAnno2012")), Qt::LeftButton);
        QCOMPARE(filingWindow.seen(), 1);
        QCOMPARE(filingWindow.className(), QStringLiteral("zol::TdlgDenunce"));
        QCOMPARE(caption, QStringLiteral("Denuncia n. 1 / 2012"));
        QCOMPARE(user.texts(), QStringList{"L'anno è stato cambiato in: 2006"});
        auto* list = main.findChild<QTableView*>(QStringLiteral("listadenunce"));
        QStringList rows;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            rows << list->model()->index(r, 1).data().toString();
        QCOMPARE(rows, (QStringList{"Denuncia n. 1 / 2006", "Denuncia n. 2 / 2006"}));

        // Enter on the first filing opens it.
        ModalWatcher again([&](QWidget* dlg) {
            caption = dlg->windowTitle();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(again.seen(), 1);
        QCOMPARE(caption, QStringLiteral("Denuncia n. 1 / 2006"));
    }
};

QTEST_MAIN(TestFilingWindow)
#include "tst_filingwindow.moc"

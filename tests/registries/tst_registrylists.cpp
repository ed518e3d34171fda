// The registry lists and the search, driven as the user drives them, headless: columns and
// sorting, the toolbar and its enablement, double click, deletion through the guards, the print,
// "Ricerca in anagrafica".

#include "FormChecks.h"
#include "ModalScript.h"
#include "RegistryFixture.h"
#include "support/ScriptedInteraction.h"

#include "fiscal/CodiceFiscale.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/DataGrid.h"
#include "forms/DateField.h"
#include "forms/UpperCaseEdit.h"
#include "registries/RegistryGuards.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/TdlgImpresa.h"
#include "registries/forms/TdlgProfessionista.h"
#include "registries/forms/TdlgRichAz.h"
#include "registries/forms/TdlgRichPers.h"
#include "registries/forms/TdlgRicerca.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace zol;
using zol::test::RegistryArchive;
using zol::test::ScriptedInteraction;

namespace {

// Reads one column through the grid's model as display text, so it sees what the user sees, in the
// order currently on screen.
QStringList gridColumn(DataGrid* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, column).data().toString();
    return out;
}

// The grid's horizontal header texts, left to right.
QStringList headers(DataGrid* grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The first click makes the row current, then a double click at the centre of its first cell, as a
// user does. The row must be laid out for visualRect to have a place.
void doubleClickRow(DataGrid* grid, int row)
{
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Built with QTEST_MAIN because the windows need a GUI application. The modal dialogs are answered
// by ModalScript handlers.
class TestRegistryLists : public QObject
{
    Q_OBJECT
private slots:
    void applicantsListColumnsAndSort();
    void applicantsToolbar();
    void professionalsAndCompaniesLists();
    void deleteFromTheList();
    void listFollowsEditsDeletesAndSorting();
    void entriesDeletedElsewhere();
    void editKeepsThePlaceInALongList();
    void aggiornaThenEditShowsOtherClerksEntry_data();
    void aggiornaThenEditShowsOtherClerksEntry();
    void printFromTheList();
    void searchDialog();
    void searchDoubleClickOpensTheRightEditor_data();
    void searchDoubleClickOpensTheRightEditor();
};

void TestRegistryLists::applicantsListColumnsAndSort()
{
    RegistryArchive a;
    ScriptedInteraction user;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("RSSMRA80A01H501U"));
    a.subject(QStringLiteral("ALFA SRL"), QStringLiteral("01234567890"));
    a.person(QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), QStringLiteral("BNCNNA70A41F205X"));
    a.refresh();
    TfrmRichPers w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Anagrafica Richiedenti"));
    QCOMPARE(headers(w.grid), QStringList({"Codice Fiscale", "Cognome", "Nome", "Persona non fisica"}));
    // The applicants' window opens sorted by code, so the subject's partita IVA comes first.
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"01234567890", "BNCNNA70A41F205X", "RSSMRA80A01H501U"}));
    QCOMPARE(w.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    // A click on "Cognome" sorts by surname (the subject has none: first).
    QTest::mouseClick(w.grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w.grid->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    // The subject has no surname and comes first.
    QCOMPARE(gridColumn(w.grid, 1), QStringList({"", "BIANCHI", "ROSSI"}));
    QCOMPARE(test::accessibilityProblems(&w), QStringList());
}

void TestRegistryLists::applicantsToolbar()
{
    RegistryArchive a;
    ScriptedInteraction user;
    TfrmRichPers w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The button text keeps its trailing blank, and the tests name the button that way.
    QCOMPARE(w.bModifica->text(), QStringLiteral("&Modifica "));
    // Empty registry: only "Nuovo", "Stampa" and "Uscita".
    QVERIFY(w.bNuovo->isEnabled());
    QVERIFY(!w.bModifica->isEnabled());
    QVERIFY(!w.bElimina->isEnabled());
    {
        // A double click on the empty grid does nothing.
        ModalScript none;
        // No dialog opens: with no row there is nothing to edit.
        QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(none.shown, QStringList());
    }
    {
        // Two dialogs in turn: the first handler answers the kind chooser with the person button,
        // and the second fills in the person editor and saves.
        ModalScript script;
        script.then([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("bPersonaFisica"), Qt::LeftButton); })
            .then([&](QDialog* d) {
                // While the editor is open the list's "Nuovo" and "Modifica " are off.
                QVERIFY(!w.bNuovo->isEnabled());
                QVERIFY(!w.bModifica->isEnabled());
                auto* p = qobject_cast<TdlgRichPers*>(d);
                p->ecognome->setText(QStringLiteral("VERDI"));
                p->enome->setText(QStringLiteral("ADA"));
                // The date is typed digit by digit, as a user enters it in the date field.
                QTest::keyClicks(p->edatanascita, QStringLiteral("05061975"));
                p->cbsesso->setCode(QStringLiteral("F"));
                QTest::mouseClick(p->bSalva, Qt::LeftButton);
            });
        // Returns only after both modal dialogs have closed, so the names shown can be checked
        // straight after.
        QTest::mouseClick(w.bNuovo, Qt::LeftButton);
        QCOMPARE(script.shown, QStringList({"dlgSelTipoRich", "dlgRichPers"}));
    }
    // After saving, the list holds the new entry, so editing and deleting are enabled.
    QCOMPARE(gridColumn(w.grid, 1), QStringList{"VERDI"});
    QVERIFY(w.bModifica->isEnabled());
    QVERIFY(w.bElimina->isEnabled());
    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* p = qobject_cast<TdlgRichPers*>(d);
            QCOMPARE(p->ecognome->text(), QStringLiteral("VERDI"));
            p->enome->setText(QStringLiteral("ADELE"));
            QTest::mouseClick(p->bSalva, Qt::LeftButton);
        });
        // A double click on a row opens the editor on that entry, like "Modifica ".
        doubleClickRow(w.grid, 0);
        QCOMPARE(script.shown, QStringList{"dlgRichPers"});
    }
    QCOMPARE(gridColumn(w.grid, 2), QStringList{"ADELE"});
    // The change reached the file, not only the grid.
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE PERS_NOME = 'ADELE'")), 1);
    QTest::mouseClick(w.bUscita, Qt::LeftButton);
    // "Uscita" hides the window.
    QVERIFY(!w.isVisible());
}

void TestRegistryLists::professionalsAndCompaniesLists()
{
    RegistryArchive a;
    ScriptedInteraction user;
    a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), QStringLiteral("VRDLCU70A01H501X"));
    a.professional(QStringLiteral("BIANCHI"), QStringLiteral("ADA"), QStringLiteral("BNCDAA70A41H501X"));
    a.company(QStringLiteral("BETA SPA"), QStringLiteral("22222222222"), a.comuneId(QStringLiteral("H501")));
    a.company(QStringLiteral("ALFA SRL"), QStringLiteral("11111111111"), a.comuneId(QStringLiteral("F205")));
    a.refresh();
    {
        TfrmProfessionisti w(a.dm);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Anagrafica Professionisti"));
        QCOMPARE(headers(w.grid), QStringList({"Cognome", "Nome", "Cod.Fis.", "Albo", "Pr.albo", "N.Iscrizione"}));
        // Professionals open sorted by surname.
        QCOMPARE(gridColumn(w.grid, 0), QStringList({"BIANCHI", "VERDI"}));
        QCOMPARE(gridColumn(w.grid, 3), QStringList({"2", "2"}));
        QCOMPARE(test::accessibilityProblems(&w), QStringList());
        ModalScript script;
        script.then([](QDialog* d) {
            auto* p = qobject_cast<TdlgProfessionista*>(d);
            QCOMPARE(p->ecognome->text(), QStringLiteral("BIANCHI"));
            // Escape rejects the editor without saving.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::mouseClick(w.bModifica, Qt::LeftButton);
        QCOMPARE(script.shown, QStringList{"dlgProfessionista"});
        // Cancelling leaves the view browsing, not still editing.
        QCOMPARE(a.dm.ttPROFESSIONISTI.state(), Dataset::State::Browse);
    }
    {
        TfrmImprese w(a.dm);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Anagrafica Imprese"));
        QCOMPARE(headers(w.grid), QStringList({"Denominazione", "P.Iva", "Sede", "Prov."}));
        QCOMPARE(gridColumn(w.grid, 1), QStringList({"11111111111", "22222222222"})); // opens by P.Iva
        // Seat name and province are looked up in COMUNI from each company's seat id.
        QCOMPARE(gridColumn(w.grid, 2), QStringList({"MILANO", "ROMA"}));
        QCOMPARE(gridColumn(w.grid, 3), QStringList({"MI", "RM"}));
        QCOMPARE(test::accessibilityProblems(&w), QStringList());
    }
}

// "Elimina" goes through the guard: a used entry stays, an unused one leaves the grid and the file.
void TestRegistryLists::deleteFromTheList()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong used = a.company(QStringLiteral("ALFA SRL"), QStringLiteral("11111111111"));
    a.company(QStringLiteral("BETA SPA"), QStringLiteral("22222222222"));
    // Links ALFA to a request, so the guard must refuse to delete it.
    a.exec(QStringLiteral("INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA) VALUES (1, ?)"), {used});
    a.refresh();
    TfrmImprese w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Row 0 is ALFA, because the grid opens in partita IVA order.
    w.grid->selectRow(0);
    user.answer(Interaction::Yes);
    QTest::mouseClick(w.bElimina, Qt::LeftButton);
    QCOMPARE(user.texts(), QStringList({RegistryTexts::kConfirmDelete, RegistryTexts::kImpresaInUse}));
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"ALFA SRL", "BETA SPA"}));
    // BETA has no link and goes after the single confirmation.
    w.grid->selectRow(1);
    user.answer(Interaction::Yes);
    QTest::mouseClick(w.bElimina, Qt::LeftButton);
    QCOMPARE(gridColumn(w.grid, 0), QStringList{"ALFA SRL"});
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE WHERE DENOMINAZIONE = 'BETA SPA'")), 0);
}

// The entry edited stays current where the order takes it; after a deletion the row at the same
// place is current; a sort keeps the current entry; the print follows the order on screen.
void TestRegistryLists::listFollowsEditsDeletesAndSorting()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // The editor checks the code on save, so the codes are built with their computed check
    // character to let the save through.
    const auto valid = [](const QString& first15) { return first15 + CarattereControllo(first15); };
    a.professional(QStringLiteral("BIANCHI"), QStringLiteral("ADA"), valid(QStringLiteral("BNCDAA70A41H501")));
    a.professional(QStringLiteral("NERI"), QStringLiteral("LUCA"), valid(QStringLiteral("NRELCU70A01H501")));
    a.professional(QStringLiteral("VERDI"), QStringLiteral("PIO"), valid(QStringLiteral("VRDPIO70A01H501")));
    a.refresh();
    TfrmProfessionisti w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.grid->currentIndex().row(), 0);
    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* p = qobject_cast<TdlgProfessionista*>(d);
            QCOMPARE(p->ecognome->text(), QStringLiteral("BIANCHI"));
            p->ecognome->setText(QStringLiteral("ZETA"));
            QTest::mouseClick(p->bSalva, Qt::LeftButton);
        });
        // Enter on the grid does what "Modifica " does.
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_Return);
        QCOMPARE(script.shown, QStringList{"dlgProfessionista"});
    }
    // No message: the save passed the checks.
    QCOMPARE(user.texts(), QStringList());
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"NERI", "VERDI", "ZETA"}));
    // ZETA moves to the end of surname order, and the current row follows it to row 2.
    QCOMPARE(w.grid->currentIndex().row(), 2);

    w.grid->selectRow(1);
    user.answer(Interaction::Yes);
    QTest::mouseClick(w.bElimina, Qt::LeftButton);
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"NERI", "ZETA"}));
    // After deleting row 1 the entry that takes its place, ZETA, becomes current.
    QCOMPARE(w.grid->currentIndex().data().toString(), QStringLiteral("ZETA"));
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFESSIONISTI WHERE COGNOME = 'VERDI'")), 0);

    // By first name: ZETA (ADA) first, and still current.
    QTest::mouseClick(w.grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w.grid->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    // ZETA's first name, ADA, sorts before NERI's, LUCA, and the current entry stays ZETA.
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"ZETA", "NERI"}));
    QCOMPARE(w.grid->currentIndex().row(), 0);
    // The current entry survives the sort, so editing stays enabled.
    QVERIFY(w.bModifica->isEnabled());
    // Clicked again: the other way round, the current entry with it.
    QTest::mouseClick(w.grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w.grid->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(gridColumn(w.grid, 0), QStringList({"NERI", "ZETA"}));
    QCOMPARE(w.grid->currentIndex().row(), 1);

    QTest::mouseClick(w.bStampa, Qt::LeftButton);
    QCOMPARE(user.reports.size(), 1);
    // The print is fed the table view, which has been put in the grid's order, so the paper
    // matches the screen.
    QCOMPARE(user.reports.at(0).master, &a.dm.ttPROFESSIONISTI);
    QCOMPARE(a.dm.ttPROFESSIONISTI.valueAt(0, QStringLiteral("COGNOME")).toString(), QStringLiteral("NERI"));
    QCOMPARE(a.dm.ttPROFESSIONISTI.valueAt(1, QStringLiteral("COGNOME")).toString(), QStringLiteral("ZETA"));
}

// Entries deleted by someone else while the list is open: "Modifica " says so and reads the list
// again; "Elimina" asks nothing and reads the list again.
void TestRegistryLists::entriesDeletedElsewhere()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong alfa = a.company(QStringLiteral("ALFA SRL"), QStringLiteral("1"));
    const qlonglong beta = a.company(QStringLiteral("BETA SPA"), QStringLiteral("2"));
    a.company(QStringLiteral("GAMMA SNC"), QStringLiteral("3"));
    // Opened without a refresh: the window reads the list itself.
    TfrmImprese w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Two entries go from the file while the window still lists them; ALFA is the current one.
    QVERIFY(a.exec(QStringLiteral("DELETE FROM IMPRESE WHERE ID_IMPRESA IN (?, ?)"), {alfa, beta}));
    {
        ModalScript none;
        // "Modifica " on a vanished entry opens no editor; it shows the message below and reads
        // the list again.
        QTest::mouseClick(w.bModifica, Qt::LeftButton);
        QCOMPARE(none.shown, QStringList());
    }
    QCOMPARE(user.texts(), QStringList{QStringLiteral(
                               "La voce scelta non è più nella tabella IMPRESE: l'elenco viene letto di nuovo.")});
    QCOMPARE(gridColumn(w.grid, 0), QStringList{"GAMMA SNC"});
    // The view is left browsing, not in an unfinished edit.
    QCOMPARE(a.dm.ttIMPRESE.state(), Dataset::State::Browse);
}

// In a list longer than the window, an edit that leaves the entry where it was keeps the grid
// scrolled as it was, on the same row.
void TestRegistryLists::editKeepsThePlaceInALongList()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const QString cf = QStringLiteral("RSSMRA80A01H501");
    QVERIFY(a.dm.StartTransaction());
    // 600 entries, padded to 3 digits so row 300 is P300. Only P300 gets a code that passes the
    // check, since it is the one saved.
    for (int i = 0; i < 600; ++i)
        a.professional(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("N"),
                       i == 300 ? cf + CarattereControllo(cf) : QStringLiteral("X%1").arg(i));
    QVERIFY(a.dm.Commit());
    TfrmProfessionisti w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.grid->model()->rowCount(), 600);
    const QModelIndex at = w.grid->model()->index(300, 0);
    // The row is scrolled to the middle before it is made current, and the scroll position reached
    // is kept for the comparison below.
    w.grid->scrollTo(at, QAbstractItemView::PositionAtCenter);
    w.grid->setCurrentIndex(at);
    const int scrolled = w.grid->verticalScrollBar()->value();
    // The list is longer than the window, so a position of 0 would prove nothing.
    QVERIFY(scrolled > 0);
    ModalScript script;
    script.then([](QDialog* d) {
        auto* p = qobject_cast<TdlgProfessionista*>(d);
        QCOMPARE(p->ecognome->text(), QStringLiteral("P300"));
        p->enome->setText(QStringLiteral("NUOVO"));
        QTest::mouseClick(p->bSalva, Qt::LeftButton);
    });
    QTest::mouseClick(w.bModifica, Qt::LeftButton);
    QCOMPARE(script.shown, QStringList{"dlgProfessionista"});
    QCOMPARE(user.texts(), QStringList());
    QCOMPARE(w.grid->currentIndex().row(), 300);
    QCOMPARE(w.grid->model()->index(300, 1).data().toString(), QStringLiteral("NUOVO"));
    // The entry stayed at row 300, and the grid did not scroll away from it.
    QCOMPARE(w.grid->verticalScrollBar()->value(), scrolled);
}

// After "Aggiorna", "Modifica " opens the entry as another clerk left it, and "Elimina" deletes
// it: one added after the list was read, or one changed since (neither may start from the values
// read before).
void TestRegistryLists::aggiornaThenEditShowsOtherClerksEntry_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("shown"); // the name in the list and in the editor
    QTest::addColumn<bool>("remove");   // "Elimina" instead of "Modifica "
    // DELTA SNC appears only after the list is read again.
    const QString added = QStringLiteral("INSERT INTO IMPRESE (PARTITA_IVA, DENOMINAZIONE) VALUES ('3', 'DELTA SNC')");
    const QString changed = QStringLiteral("UPDATE IMPRESE SET DENOMINAZIONE = 'ALFIO SRL' WHERE PARTITA_IVA = '1'");
    QTest::newRow("added by another clerk, Modifica") << added << "DELTA SNC" << false;
    QTest::newRow("changed by another clerk, Modifica") << changed << "ALFIO SRL" << false;
    QTest::newRow("added by another clerk, Elimina") << added << "DELTA SNC" << true;
    QTest::newRow("changed by another clerk, Elimina") << changed << "ALFIO SRL" << true;
}

void TestRegistryLists::aggiornaThenEditShowsOtherClerksEntry()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);
    QFETCH(bool, remove);
    RegistryArchive a;
    ScriptedInteraction user;
    a.company(QStringLiteral("ALFA SRL"), QStringLiteral("1"));
    a.company(QStringLiteral("BETA SPA"), QStringLiteral("2"));
    a.refresh();
    // The view has read its rows before the other clerk's change, so its values are out of date
    // until re-read.
    QCOMPARE(a.dm.ttIMPRESE.rowCount(), 2); // the table's view has read its rows
    TfrmImprese w(a.dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A second data module on the same folder writes through its own connection, like another
    // clerk working at the same time.
    Tdm other(a.folder.path());
    other.DataModuleCreate();
    QVERIFY(other.db().exec(change));
    w.grid->setFocus();
    // F5 is "Aggiorna": the list is read again and sees the other clerk's change.
    QTest::keyClick(w.grid, Qt::Key_F5);
    // The entry is looked up by name, since the order can put it in any row.
    const int row = int(gridColumn(w.grid, 0).indexOf(shown));
    QVERIFY2(row >= 0, qPrintable(gridColumn(w.grid, 0).join(QLatin1Char(','))));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                      w.grid->visualRect(w.grid->model()->index(row, 0)).center());
    if (remove) {
        user.answer(Interaction::Yes);
        QTest::mouseClick(w.bElimina, Qt::LeftButton);
        // Only the confirmation: the entry is not in use.
        QCOMPARE(user.texts(), QStringList{RegistryTexts::kConfirmDelete});
        QCOMPARE(gridColumn(w.grid, 0).contains(shown), false);
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE WHERE DENOMINAZIONE = ?"), {shown}), 0);
        // The grid and the file agree on the row count, so the list was read again after the
        // deletion.
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE")), qlonglong(w.grid->model()->rowCount()));
        return;
    }
    QString seen;
    ModalScript script;
    script.then([&](QDialog* d) {
        // Reads the name the editor shows, then rejects, so nothing is saved.
        seen = qobject_cast<TdlgImpresa*>(d)->edenominazione->text();
        d->reject();
    });
    QTest::mouseClick(w.bModifica, Qt::LeftButton);
    QCOMPARE(script.shown, QStringList{"dlgImpresa"});
    // The editor shows the value after "Aggiorna", not the one read before the other clerk's
    // change.
    QCOMPARE(seen, shown);
    QCOMPARE(user.texts(), QStringList());
}

void TestRegistryLists::printFromTheList()
{
    RegistryArchive a;
    ScriptedInteraction user;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    a.refresh();
    TfrmRichPers rich(a.dm);
    rich.show();
    QTest::mouseClick(rich.bStampa, Qt::LeftButton);
    TfrmProfessionisti prof(a.dm);
    prof.show();
    QTest::mouseClick(prof.bStampa, Qt::LeftButton);
    TfrmImprese impr(a.dm);
    impr.show();
    QTest::mouseClick(impr.bStampa, Qt::LeftButton);
    QCOMPARE(user.reports.size(), 3);
    QVERIFY(user.reports.at(0).templatePath.endsWith(QLatin1String("richiedenti.frf")));
    QCOMPARE(user.reports.at(0).master, &a.dm.ttRICHIEDENTI);
    // The applicants' print holds the single entry.
    QCOMPARE(user.reportRowCounts.at(0), 1);
    QVERIFY(user.reports.at(1).templatePath.endsWith(QLatin1String("professionisti.frf")));
    QVERIFY(user.reports.at(2).templatePath.endsWith(QLatin1String("Imprese.frf")));
    // The registry prints carry the Ente's variable only.
    for (const ReportRequest& r : user.reports)
        QCOMPARE(r.variables.keys(), QStringList{"ENTE"});
}

void TestRegistryLists::searchDialog()
{
    RegistryArchive a;
    ScriptedInteraction user;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("RSSMRA80A01H501U"));
    a.subject(QStringLiteral("ROSSINI SRL"), QStringLiteral("01234567890"));
    a.person(QStringLiteral("DEROSA"), QStringLiteral("ANNA"));
    a.refresh();
    TdlgRicerca dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ricerca in anagrafica"));
    QCOMPARE(test::accessibilityProblems(&dlg), QStringList());
    // No kind is chosen when the dialog opens, so the user must pick one.
    QVERIFY(!dlg.rbRichiedente->isChecked() && !dlg.rbProfessionista->isChecked() && !dlg.rbImpresa->isChecked());
    QVERIFY(dlg.bCerca->toolTip().contains(QStringLiteral("Esecuzione ricerca")));
    QVERIFY(dlg.bPulisci->toolTip().contains(QStringLiteral("Azzera il risultato della ricerca")));

    QTest::keyClicks(dlg.ecognome, QStringLiteral("ros"));
    // The surname box turns typed letters into capitals.
    QCOMPARE(dlg.ecognome->text(), QStringLiteral("ROS"));
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    // Searching without a kind shows the message and fills no grid.
    QCOMPARE(user.texts(), QStringList{RegistrySearch::kNoKind});
    QCOMPARE(dlg.gridRisultati->model()->rowCount(), 0);

    dlg.rbRichiedente->setChecked(true);
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    // ROS as an applicant finds the person and the subject, but not DEROSA.
    QCOMPARE(dlg.lblTrovati->text(), QStringLiteral("Nominativi trovati: 2"));
    QCOMPARE(gridColumn(dlg.gridRisultati, 1), QStringList({"ROSSI MARIO", "ROSSINI SRL"}));
    QCOMPARE(headers(dlg.gridRisultati), QStringList({"Codice Fiscale / P.IVA", "Cognome / Denominazione"}));

    // Both boxes blank: the message, and the previous result stays on screen.
    dlg.ecognome->setText(QStringLiteral("  "));
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    QCOMPARE(user.texts().last(), RegistrySearch::kNoCriteria);
    QCOMPARE(dlg.gridRisultati->model()->rowCount(), 2);
    QCOMPARE(dlg.lblTrovati->text(), QStringLiteral("Nominativi trovati: 2"));

    dlg.ecognome->setText(QStringLiteral("ZZZ"));
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    // No match is not an error: the count reads 0 and the grid is emptied.
    QCOMPARE(dlg.lblTrovati->text(), QStringLiteral("Nominativi trovati: 0"));
    QCOMPARE(dlg.gridRisultati->model()->rowCount(), 0);

    dlg.ecognome->setText(QStringLiteral("ROSSI"));
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    // "Pulisci" empties both the grid and the count line.
    QTest::mouseClick(dlg.bPulisci, Qt::LeftButton);
    QCOMPARE(dlg.gridRisultati->model()->rowCount(), 0);
    QCOMPARE(dlg.lblTrovati->text(), QString());

    // A new opening empties everything.
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    dlg.hide();
    dlg.show();
    QVERIFY(!dlg.rbRichiedente->isChecked());
    QCOMPARE(dlg.ecognome->text(), QString());
    QCOMPARE(dlg.ecodfisc->text(), QString());
    QCOMPARE(dlg.lblTrovati->text(), QString());
    QCOMPARE(dlg.gridRisultati->model()->rowCount(), 0);
}

void TestRegistryLists::searchDoubleClickOpensTheRightEditor_data()
{
    // The radio button's object name, the text typed in the surname box, and the object name of
    // the editor expected to open.
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("editor");
    // ROSSI also matches ROSSINI SRL, but in NOME order "ROSSI MARIO" comes first, because a blank
    // sorts before I, so row 0 is the person.
    QTest::newRow("applicant person") << "rbRichiedente" << "ROSSI" << "dlgRichPers";
    QTest::newRow("applicant subject") << "rbRichiedente" << "ROSSINI" << "dlgRichAz";
    QTest::newRow("professional") << "rbProfessionista" << "VERDI" << "dlgProfessionista";
    QTest::newRow("company") << "rbImpresa" << "BETA" << "dlgImpresa";
}

void TestRegistryLists::searchDoubleClickOpensTheRightEditor()
{
    QFETCH(QString, radio);
    QFETCH(QString, name);
    QFETCH(QString, editor);
    RegistryArchive a;
    ScriptedInteraction user;
    a.subject(QStringLiteral("ROSSINI SRL"), QStringLiteral("01234567890"));
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("RSSMRA80A01H501U"));
    const auto valid = [](const QString& first15) { return first15 + CarattereControllo(first15); };
    // A professional named ROSSI too, so an applicant search cannot reach the other registry, and
    // the count at the end shows which registry changed.
    a.professional(QStringLiteral("ROSSI"), QStringLiteral("PIO"), valid(QStringLiteral("RSSPIO80A01H501")));
    a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), valid(QStringLiteral("VRDLCU70A01H501")));
    a.company(QStringLiteral("ALFA"), QStringLiteral("1"));
    a.company(QStringLiteral("BETA"), QStringLiteral("2"));
    a.refresh();
    TdlgRicerca dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.findChild<QRadioButton*>(radio)->setChecked(true);
    dlg.ecognome->setText(name);
    QTest::mouseClick(dlg.bCerca, Qt::LeftButton);
    // The double click below always opens row 0.
    QVERIFY(dlg.gridRisultati->model()->rowCount() >= 1);
    ModalScript script;
    script.then([&](QDialog* d) {
        // The editor shows the entry found, and its change is stored.
        if (auto* p = qobject_cast<TdlgRichPers*>(d)) {
            QCOMPARE(p->ecognome->text(), name);
            p->enome->setText(QStringLiteral("MODIFICATO"));
        } else if (auto* z = qobject_cast<TdlgRichAz*>(d)) {
            QCOMPARE(z->edenominazione->text(), QStringLiteral("ROSSINI SRL"));
            z->ecf->setText(QStringLiteral("MODIFICATO"));
        } else if (auto* pr = qobject_cast<TdlgProfessionista*>(d)) {
            QCOMPARE(pr->ecognome->text(), name);
            pr->enome->setText(QStringLiteral("MODIFICATO"));
        } else if (auto* i = qobject_cast<TdlgImpresa*>(d)) {
            QCOMPARE(i->edenominazione->text(), name);
            i->epiva->setText(QStringLiteral("MODIFICATO"));
            // The company editor requires a seat, so one is set before saving.
            i->ecomune->setComuneCodice(QStringLiteral("H501"));
        }
        // The save button has the same object name in all four editors.
        QTest::mouseClick(d->findChild<QPushButton*>("bSalva"), Qt::LeftButton);
    });
    doubleClickRow(dlg.gridRisultati, 0);
    QCOMPARE(script.shown, QStringList{editor});
    QCOMPARE(script.leftOpen, 0);
    // No message: each editor's checks passed.
    QCOMPARE(user.texts(), QStringList());
    // Adds up the marked rows of all three registries. A total of 1 means exactly the entry opened
    // was saved; for companies only BETA counts.
    const qlonglong changed = a.scalar(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM RICHIEDENTI WHERE 'MODIFICATO' IN (PERS_NOME, PERS_CF)) + "
        "(SELECT COUNT(*) FROM PROFESSIONISTI WHERE NOME = 'MODIFICATO') + "
        "(SELECT COUNT(*) FROM IMPRESE WHERE PARTITA_IVA = 'MODIFICATO' AND DENOMINAZIONE = 'BETA')"));
    QCOMPARE(changed, 1);
}

QTEST_MAIN(TestRegistryLists)
#include "tst_registrylists.moc"

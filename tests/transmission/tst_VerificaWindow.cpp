// The window of the check of a whole filing, driven as the user drives it: its groups and lines,
// Enter on a line opening that request in the editor inside a transaction and the list checked
// again afterwards, the print of the list. Pictures and the PDF go into <build>/pictures/.
#include "ArchiveFixture.h"
#include "FormChecks.h"
#include "ScriptedInteraction.h"

#include "app/forms/WindowCalls.h"
#include "filings/FilingLifecycle.h"
#include "filings/forms/TdlgDenunce.h"
#include "fiscal/CodiceFiscale.h"
#include "reports/ReportEngine.h"
#include "transmission/forms/TdlgVerifica.h"

#include "ModalWatcher.h"

#include <QDir>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace zol;
using namespace zol::test;

namespace {

// Flattens the tree into text so a whole list is compared at once: each group gives its
// first-column text, then each child follows indented by two spaces.
QStringList treeLines(QTreeWidget* tree)
{
    QStringList out;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        out << group->text(0);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* line = group->child(i);
            // A line spanning every column carries a message alone, like the entity and registry
            // lines expected below, so only its first column is taken.
            if (line->isFirstColumnSpanned()) {
                out << "  " + line->text(0);
                continue;
            }
            QStringList cells;
            // Request lines give four columns (protocol, person, form, message), joined by " | ".
            for (int c = 0; c < 4; ++c)
                cells << line->text(c);
            out << "  " + cells.join(" | ");
        }
    }
    return out;
}

// Saves a picture of a window and checks that it holds something drawn.
void save(const QPixmap& pixmap, const QString& path)
{
    // It samples every seventh pixel in both directions; a blank or one-colour grab gives three
    // colours or fewer and fails with the path as message.
    QVERIFY(!pixmap.isNull());
    const QImage img = pixmap.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            colours.insert(img.pixel(x, y));
    QVERIFY2(colours.size() > 3, qPrintable(path));
    QVERIFY2(pixmap.save(path), qPrintable(path));
}

} // namespace

class TestVerificaWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listsEveryProblemAndOpensTheRequest();
    void cleanFiling();
    void fromTheFilingWindow();
    void transmittedFilingIsNotEdited();

private:
    // Set once in initTestCase; it ends with a slash, so file names are appended directly.
    QString m_pictures;
};

void TestVerificaWindow::initTestCase()
{
    connectWindowCalls();
    // When the variable is unset the path becomes "/pictures/" at the root, where mkpath may fail
    // and stop every test.
    m_pictures = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
    QVERIFY(QDir().mkpath(m_pictures));
}

void TestVerificaWindow::listsEveryProblemAndOpensTheRequest()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    // The filing gets number 3 of 2007, as the title check below shows; its own request gives no
    // problem line.
    const qlonglong filing = a.completeFiling(2007, 3, "45/2007");
    const qlonglong verdi = a.addPerson("VERDI", "LUCA", "M", QDate(1970, 5, 5), "H501");
    // A second request, for VERDI, with a beneficiary and a unit of which only some fields are
    // given, and no professional.
    const qlonglong r2 = a.addRequest(filing, verdi, "12/2007", "2");
    a.addBeneficiary(r2, verdi, "1");
    a.addUnit(r2, "F", "7", "");
    // The address is emptied and the end date given month 99; a server that refuses such a value
    // skips the test instead of failing it.
    const bool planted =
        a.exec("UPDATE RICHIESTE SET INDIRIZZO = NULL, DATA_FINE = '2007-99-01' WHERE ID_RICHIESTA = ?", {r2}) >= 0;
    if (!planted && test::serverRefusedValue(a.dm().db()))
        QSKIP(test::kServerHoldsNoSuchValue);
    QVERIFY(planted);
    const QString neri = CalcolaCodiceFiscale("NERI", "PAOLO", "M", DataPerCodiceFiscale(QDate(1960, 1, 1)), "H501");
    // The last character is swapped for X, or for Y when it already is X, so the stored code
    // always differs from the computed one.
    const QString wrongNeri = neri.left(15) + (neri.endsWith('X') ? "Y" : "X");
    a.addPerson("NERI", "PAOLO", "M", QDate(1960, 1, 1), "H501", wrongNeri);
    // Gives the single line of the entity-data group.
    a.dm().EnteSettings.BELFIORE = "A01";
    QVERIFY(a.show(filing));

    ScriptedInteraction ui;
    TdlgVerifica dlg(a.dm(), filing);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = dlg.findChild<QTreeWidget*>("gridProblemi");
    QCOMPARE(dlg.findChild<QLabel*>("lTitolo")->text(), QStringLiteral("Denuncia n. 3 del 2007"));
    // The start of every line of r2: protocol, then the person's name, then the form column.
    const QString p = "12/2007 | VERDI LUCA | ";
    QCOMPARE(treeLines(tree),
             (QStringList{
                 "Dati dell'Ente",
                 "  Codice belfiore del Comune non valido",
                 "Richieste",
                 "  " + p + "Scheda richiesta | Indirizzo",
                 "  " + p + "Scheda richiesta | Deve essere inserito almeno un professionista",
                 "  " + p + "Scheda richiesta | Dati catastali incompleti",
                 "  " + p + "Crea file | Deve essere dichiarato almeno un Professionista",
                 "  " + p + "Crea file | Protocollo n.12/2007: data di fine lavori non valida (2007-99-01)",
                 "  " + p + "Crea file | Protocollo n.12/2007. Incompletezza di una voce delle unità catastali",
                 "Anagrafica",
                 "  NERI PAOLO: il codice fiscale " + wrongNeri + " non corrisponde a quello calcolato dai "
                 "dati anagrafici (" + neri + ")",
             }));
    // 8 = 1 entity line + 6 request lines + 1 registry line; the 6 all belong to one of the
    // filing's two requests.
    QVERIFY(dlg.findChild<QLabel*>("lEsito")->text().startsWith("Problemi rilevati: 8, di cui 6 in 1 richieste su 2."));
    QCOMPARE(accessibilityProblems(&dlg), QStringList());
    save(dlg.grab(), m_pictures + "verifica-denuncia.png");

    // The list printed through the report engine, as the preview would prepare it.
    QString renderError;
    // The renderer is replaced so the print goes to a PDF in the pictures folder; a failure is
    // left in renderError.
    ui.reportRenderer = [&](const ReportRequest& r) {
        return renderReportToPdf(r, m_pictures + "verifica-denuncia.pdf", &renderError);
    };
    QTest::mouseClick(dlg.findChild<QPushButton*>("bStampa"), Qt::LeftButton);
    QVERIFY2(renderError.isEmpty(), qPrintable(renderError));
    QCOMPARE(ui.reports.size(), 1);
    QCOMPARE(ui.reports.first().templatePath, a.folder().path() + "verifica.frf");
    QCOMPARE(ui.reports.first().variables.value("DENUNCIA").toString(), QStringLiteral("Denuncia n. 3 del 2007"));
    // One row per problem, the same 8 as in lEsito.
    QCOMPARE(ui.reportRowCounts.first(), 8);

    // Enter on a line of the request: the editor opens on it, in edit state inside a transaction;
    // the address is corrected there and saved (the other problems accepted); when the editor
    // closes the list is checked again.
    tree->setFocus();
    // Group 1 is "Richieste", and its first child is the address line.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    ui.messages.clear();
    // Answers are taken in the order queued: first the editor's list of what is missing, then the
    // question whether to save.
    ui.answer(Interaction::Ok);  // the editor's list of what is still missing
    ui.answer(Interaction::Yes); // saved all the same
    bool editing = false;
    qlonglong edited = 0;
    // Runs while the editor is open, so the transaction and edit state are read before saving ends
    // them.
    ModalWatcher editor([&](QWidget* w) {
        editing = a.dm().InTransaction() && a.dm().ttRICHIESTE.isEditing();
        edited = a.dm().ttRICHIESTE.integer("ID_RICHIESTA");
        auto* address = w->findChild<QLineEdit*>("indirizzo");
        QVERIFY(address);
        address->setText("VIA PO 1");
        QTest::mouseClick(w->findChild<QToolButton*>("bSalvaEsci"), Qt::LeftButton);
    });
    // The modal editor is opened and closed inside this call, so the checks below see the state
    // after the save.
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(editor.seen(), 1);
    QCOMPARE(editor.className(), QStringLiteral("zol::TdlgRichiesta"));
    QVERIFY(editing);
    QCOMPARE(edited, r2);
    QCOMPARE(a.scalar("SELECT INDIRIZZO FROM RICHIESTE WHERE ID_RICHIESTA = ?", {r2}).toString(),
             QStringLiteral("VIA PO 1"));
    QVERIFY(!a.dm().InTransaction());
    QVERIFY(!a.dm().ttRICHIESTE.isEditing());
    // The address line is gone after the list is checked again: 6 − 1 = 5.
    QCOMPARE(tree->topLevelItem(1)->childCount(), 5);
    QCOMPARE(dlg.currentRequest(), r2); // the place in the list is kept
    QVERIFY(dlg.isVisible());
}

void TestVerificaWindow::cleanFiling()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling(2008, 1, "1/2008");
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    TdlgVerifica dlg(a.dm(), filing);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.findChild<QLabel*>("lEsito")->text(),
             QStringLiteral("Nessun problema rilevato: la denuncia è pronta per la creazione del file."));
    QVERIFY(!dlg.findChild<QTreeWidget*>("gridProblemi")->isVisible());
    QVERIFY(!dlg.findChild<QPushButton*>("bApri")->isEnabled());
    save(dlg.grab(), m_pictures + "verifica-denuncia-pulita.png");
    QCOMPARE(ui.texts(), QStringList());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
}

// "Verifica" sits on the filing window's second tool bar just before "Crea file" and opens the
// check of the window's filing.
void TestVerificaWindow::fromTheFilingWindow()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    // A first filing exists so the check must be of the window's own filing; the expected list
    // names only 7/2007.
    a.completeFiling(2007, 1, "45/2007");
    const qlonglong second = a.completeFiling(2007, 2, "7/2007");
    // Empties the address of every request of the second filing, which gives the single expected
    // line.
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = NULL WHERE ID_DENUNCIA = ?", {second}) >= 0);
    QVERIFY(a.show(second));
    ScriptedInteraction ui;
    TdlgDenunce w(a.dm());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto* bar = w.findChild<QToolBar*>("ToolBar2");
    QStringList order;
    // Actions without a widget are skipped; value(at + 1) gives an empty string when bVerifica is
    // last, so the comparison fails without going out of range.
    for (QAction* action : bar->actions())
        if (QWidget* b = bar->widgetForAction(action))
            order << b->objectName();
    const qsizetype at = order.indexOf("bVerifica");
    QVERIFY(at >= 0);
    QCOMPARE(order.value(at + 1), QStringLiteral("btnCreaFile"));
    auto* verifica = w.findChild<QToolButton*>("bVerifica");
    QCOMPARE(verifica->toolTip(), QStringLiteral("Controlla tutte le richieste della denuncia prima di creare il file"));
    QCOMPARE(accessibilityProblems(&w), QStringList());
    save(w.grab(), m_pictures + "denuncia-con-verifica.png");

    QStringList lines;
    ModalWatcher check([&](QWidget* dlg) {
        lines = treeLines(dlg->findChild<QTreeWidget*>("gridProblemi"));
        // Closing the check lets the click below return.
        dlg->close();
    });
    QTest::mouseClick(verifica, Qt::LeftButton);
    QCOMPARE(check.className(), QStringLiteral("zol::TdlgVerifica"));
    QCOMPARE(lines, (QStringList{"Richieste", "  7/2007 | ROSSI MARIO | Scheda richiesta | Indirizzo"}));
    QCOMPARE(ui.texts(), QStringList());
}

// A transmitted filing is checked like any other, but its requests are not opened for editing:
// the filing window's refusal is shown and no transaction is begun.
void TestVerificaWindow::transmittedFilingIsNotEdited()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.completeFiling(2007, 1, "45/2007");
    // Every request loses its address, so the requests group has at least one line to select.
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = NULL") >= 0);
    QVERIFY(a.exec("UPDATE DENUNCE SET STATO = 'T'") >= 0);
    QVERIFY(a.show(filing));
    ScriptedInteraction ui;
    TdlgVerifica dlg(a.dm(), filing);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = dlg.findChild<QTreeWidget*>("gridProblemi");
    tree->setFocus();
    // With the entity data untouched, group 0 here is the requests group, as the check of
    // currentRequest below confirms.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QVERIFY(dlg.currentRequest() > 0);
    QTest::mouseClick(dlg.findChild<QPushButton*>("bApri"), Qt::LeftButton);
    // Exactly one message: the filing guard's refusal for state T and request editing.
    QCOMPARE(ui.texts(), QStringList{guardMessage(QStringLiteral("T"), FilingOperation::EditRequest)});
    QVERIFY(!a.dm().InTransaction());
    QVERIFY(!a.dm().ttRICHIESTE.isEditing());
    QVERIFY(dlg.isVisible());
}

QTEST_MAIN(TestVerificaWindow)
#include "tst_VerificaWindow.moc"

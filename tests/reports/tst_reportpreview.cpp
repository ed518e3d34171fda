/*
 * Drives ReportPreviewDialog the way a user would, over reports prepared by ReportEngine from the
 * inline template and an in-memory list of names. It checks page navigation, zoom, find, saving to
 * PDF, printing a page range, and the messages shown when a template cannot be prepared. Each test
 * builds its own engine and dataset. The dataset is parented to a local QObject, so it lives until
 * the test function returns. Where a test creates a test::ScriptedInteraction before the dialog,
 * the messages and file questions the dialog raises are recorded there and answered from it, and
 * the test reads them back.
 */
#include "FormChecks.h"
#include "ScriptedInteraction.h"

#include "archive/Query.h"
#include "reports/ReportEngine.h"
#include "reports/forms/ReportPreviewDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace zol;

namespace {

// Bands are closed by end. At preparation ENTE is filled from an engine variable, NOME from the
// dataset field, and PAGE and PAGES from page numbers. The tests depend on these heights and
// margins: 60 names fill 3 pages and 30 names fill 2, so changing a band height changes those
// counts.
const char* const kTemplate = "page size=A4 margins=15,15,15,15\n"
                              "band title height=12\n"
                              "text x=0 y=0 w=180 h=8 size=14 bold \"Elenco di prova - [ENTE]\"\n"
                              "end\n"
                              "band masterdata height=10\n"
                              "text x=0 y=0 w=100 h=5 \"[NOME]\"\n"
                              "end\n"
                              "band pagefooter height=10\n"
                              "text x=0 y=5 w=180 h=5 align=right \"Pagina [PAGE] di [PAGES]\"\n"
                              "end\n";

// Builds an open table named mtNomi with one text column, NOME, holding NOMINATIVO 1 to NOMINATIVO
// rows in that order. Each row is appended, set and posted. parent owns the table, so the caller's
// QObject must outlive the engine's use of it. With rows 0 the table is open and empty.
MemTable* names(QObject* parent, int rows)
{
    auto* t = new MemTable(QStringLiteral("mtNomi"),
                           {Dataset::Field{QStringLiteral("NOME"), ColumnType::Text, 40, false}}, parent);
    t->open();
    for (int i = 1; i <= rows; ++i) {
        t->append();
        t->setValue(QStringLiteral("NOME"), QStringLiteral("NOMINATIVO %1").arg(i));
        t->post();
    }
    return t;
}

} // namespace

// The preview window driven as a user would: pages, zoom, find, save, and the messages of a
// report that cannot be prepared.
class TestReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void navigationZoomAndFind();
    void savesPdf();
    void printsToPdfPrinter();
    void templateProblemShown_data();
    void templateProblemShown();
    void previewShownAndClosed();

private:
    // Holds the files written by savesPdf, printsToPdfPrinter and previewShownAndClosed, and is
    // removed with the test object.
    QTemporaryDir m_dir;
};

// currentPage is zero-based, while the spin box and the label are one-based. After one Next,
// currentPage is 1 and the spin box shows 2.
void TestReportPreview::navigationZoomAndFind()
{
    QObject owner;
    ReportEngine engine;
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setDataset(names(&owner, 60));
    QVERIFY(engine.loadFromText(QString::fromLatin1(kTemplate), QStringLiteral("prova.frf")));
    QVERIFY(engine.prepareReport());
    test::ScriptedInteraction ui;
    ReportPreviewDialog dialog(engine.prepared());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.pageCount(), 3);
    QCOMPARE(dialog.findChild<QLabel*>("numeroPagine")->text(), QStringLiteral("di 3"));
    auto* next = dialog.findChild<QToolButton*>("btnSuccessiva");
    auto* last = dialog.findChild<QToolButton*>("btnUltima");
    auto* spin = dialog.findChild<QSpinBox*>("pagina");
    // Previous starts disabled because the dialog opens on the first page.
    QVERIFY(!dialog.findChild<QToolButton*>("btnPrecedente")->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(dialog.currentPage(), 1);
    QCOMPARE(spin->value(), 2);
    QTest::mouseClick(last, Qt::LeftButton);
    QCOMPARE(dialog.currentPage(), 2);
    // Next is disabled on the last page.
    QVERIFY(!next->isEnabled());
    // Setting the spin box to 1 moves to page index 0, the same path the user takes when typing a
    // page number.
    spin->setValue(1);
    QCOMPARE(dialog.currentPage(), 0);
    // Page Down is handled by the dialog itself, not only by the scroll area.
    QTest::keyClick(&dialog, Qt::Key_PageDown);
    QCOMPARE(dialog.currentPage(), 1);

    auto* zoom = dialog.findChild<QComboBox*>("zoom");
    // Zoom entries are looked up by their shown text; 200% must give a factor of exactly 2.0.
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("200%")));
    QCOMPARE(dialog.zoomFactor(), 2.0);
    auto* view = dialog.findChild<QWidget*>("pageView");
    const int wide = view->width();
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("50%")));
    // 50% against 200% is a quarter of the width, so checking for less than a third leaves room
    // for margins around the page.
    QVERIFY(view->width() < wide / 3);

    // Find goes from page to page; a text that is nowhere is told.
    auto* find = dialog.findChild<QLineEdit*>("trova");
    // The search ignores case: lowercase text finds NOMINATIVO 50 on the third page (index 2), and
    // foundRect marks where it is.
    find->setText(QStringLiteral("nominativo 50"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnTrova"), Qt::LeftButton);
    QCOMPARE(dialog.currentPage(), 2);
    QVERIFY(dialog.foundRect().isValid());
    find->setText(QStringLiteral("nominativo 1"));
    QVERIFY(dialog.findNext(find->text())); // NOMINATIVO 1 on page 1, after the current page 3
    QCOMPARE(dialog.currentPage(), 0);
    // findNext resumes after the previous match, so repeated calls step through every hit of a
    // substring before moving to another page.
    QVERIFY(dialog.findNext(find->text())); // NOMINATIVO 10
    QCOMPARE(dialog.currentPage(), 0);
    // Searches that find something raise no message.
    QVERIFY(ui.messages.isEmpty());
    find->setText(QStringLiteral("ROSSI"));
    // A miss returns false and raises exactly one message that quotes the searched text.
    QVERIFY(!dialog.findNext(find->text()));
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("Il testo \"ROSSI\" non è stato trovato.")});
    // From the keyboard: Enter in the search field looks once more and leaves the window open.
    find->setFocus();
    // Focus may not arrive at once, so QTRY_VERIFY polls until the field has it.
    QTRY_VERIFY(find->hasFocus());
    test::pressEnter(find);
    // The second identical not-found message proves that Enter ran the search again.
    QCOMPARE(ui.texts().size(), 2);
    QVERIFY(dialog.isVisible());
    QCOMPARE(test::accessibilityProblems(&dialog), QStringList());

    zoom->setCurrentIndex(zoom->findText(QStringLiteral("Larghezza pagina")));
    // Without ZOL_BINARY_DIR the picture goes under the system temporary folder; mkpath makes
    // report-pages first so the save cannot fail for a missing folder.
    const QString png = qEnvironmentVariable("ZOL_BINARY_DIR", QDir::tempPath()) + "/report-pages/anteprima.png";
    QDir().mkpath(QFileInfo(png).path());
    QVERIFY(dialog.grab().save(png));
}

// Saves a five-name report directly, then through the Salva PDF button with file names supplied by
// the seam. It checks the error for a path that cannot be written, the added suffix, the replace
// question and cancelling.
void TestReportPreview::savesPdf()
{
    QObject owner;
    ReportEngine engine;
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setDataset(names(&owner, 5));
    QVERIFY(engine.loadFromText(QString::fromLatin1(kTemplate), QStringLiteral("prova.frf")));
    QVERIFY(engine.prepareReport());
    test::ScriptedInteraction ui;
    ReportPreviewDialog dialog(engine.prepared());
    const QString pdf = m_dir.filePath(QStringLiteral("anteprima.pdf"));
    QVERIFY(dialog.savePdf(pdf));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF begins with the %PDF- header, so five bytes tell that a real PDF was written.
    QVERIFY(f.read(5) == "%PDF-");
    // The subfolder manca does not exist, so the write fails; savePdf returns false and shows one
    // error message.
    QVERIFY(!dialog.savePdf(m_dir.filePath(QStringLiteral("manca/anteprima.pdf"))));
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages.first().text.startsWith(QStringLiteral("Impossibile scrivere il file ")));
    QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);

    // "Salva PDF" asks for the file through the seam, adds the suffix, and asks before replacing a file.
    ui.messages.clear();
    const QString asked = m_dir.filePath(QStringLiteral("chiesto"));
    // The queued answer has no suffix, so the file that must appear is the answer plus .pdf.
    ui.answerFile(asked);
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("btnSalvaPdf"));
    QVERIFY(button);
    button->click();
    QVERIFY(QFile::exists(asked + QStringLiteral(".pdf")));
    QCOMPARE(ui.fileQuestions.size(), 1);
    QVERIFY(ui.fileQuestions.first().startsWith(QStringLiteral("Salva PDF|")));
    // Truncating to 0 bytes lets the later size check show whether the file was replaced.
    QFile::resize(asked + QStringLiteral(".pdf"), 0);
    ui.answerFile(asked + QStringLiteral(".pdf"));
    // Refusing the replace question leaves one message about the existing file and the file still
    // 0 bytes long.
    ui.answer(Interaction::No);
    button->click();
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages.first().text.contains(QStringLiteral("esiste già")));
    QCOMPARE(QFileInfo(asked + QStringLiteral(".pdf")).size(), 0);
    ui.answerFile(QString()); // cancelled: nothing written, nothing asked
    button->click();
    QCOMPARE(ui.messages.size(), 1);
}

// Prints pages 2 to 3 of the 60-name report to a PDF printer and reads the text back with
// pdftotext.
void TestReportPreview::printsToPdfPrinter()
{
    QObject owner;
    ReportEngine engine;
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setDataset(names(&owner, 60));
    QVERIFY(engine.loadFromText(QString::fromLatin1(kTemplate), QStringLiteral("prova.frf")));
    QVERIFY(engine.prepareReport());
    ReportPreviewDialog dialog(engine.prepared());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath(QStringLiteral("stampante.pdf"));
    printer.setOutputFileName(pdf);
    // setFromTo counts from 1, so 2 to 3 selects the last two of the three pages.
    printer.setFromTo(2, 3);
    dialog.printTo(printer);
    // The skip comes after printTo, so printing is still exercised on machines without pdftotext.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess p;
    // The output file "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so two form feeds mean two printed pages; page
    // 2's footer must be there and page 1's must not.
    QCOMPARE(text.count(QLatin1Char('\f')), 2);
    QVERIFY(text.contains(QStringLiteral("Pagina 2 di 3")));
    QVERIFY(!text.contains(QStringLiteral("Pagina 1 di 3")));
}

// The missing-file message holds %1, which the test fills with the temporary folder. In the
// unknown-field case, column 24 of row 2 is the C of COGNOME, counted from 1 after the quote at 22
// and the bracket at 23.
void TestReportPreview::templateProblemShown_data()
{
    QTest::addColumn<QString>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QString()
                                  << QStringLiteral("Impossibile preparare la stampa.\nIl modello di stampa "
                                                    "\"elenco.frf\" non si trova nella cartella del programma (%1).");
    QTest::newRow("unknown field") << QStringLiteral(
                                          "band masterdata height=6\ntext x=0 y=0 w=9 h=5 \"[COGNOME]\"\nend\n")
                                   << QStringLiteral(
                                          "Impossibile preparare la stampa.\nModello di stampa \"elenco.frf\", "
                                          "riga 2, colonna 24: campo o variabile sconosciuta: COGNOME.");
}

// The template is always named elenco.frf in a fresh folder; empty content means the file is never
// created.
void TestReportPreview::templateProblemShown()
{
    QFETCH(QString, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("elenco.frf"));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    QObject owner;
    test::ScriptedInteraction ui;
    // The request holds the template path, no variables and the master dataset; the call returns
    // false when the report cannot be prepared.
    QVERIFY(!showReportPreview({path, {}, names(&owner, 3)}));
    QCOMPARE(ui.messages.size(), 1);
    // Only a message containing %1 has the folder path substituted; the other is compared as
    // written.
    QCOMPARE(ui.messages.first().text, message.contains("%1") ? message.arg(dir.path()) : message);
    QCOMPARE(ui.messages.first().title, QStringLiteral("Stampa"));
    QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);
}

// showReportPreview opens the preview modally. The zero-delay timer queued before the call
// therefore runs inside that modal loop, reads the page count and clicks Chiudi. If no modal
// preview is found, pages stays -1 and the comparison with 2 fails.
void TestReportPreview::previewShownAndClosed()
{
    const QString path = m_dir.filePath(QStringLiteral("prova.frf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kTemplate);
    f.close();
    QObject owner;
    test::ScriptedInteraction ui;
    int pages = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ReportPreviewDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            pages = dialog->pageCount();
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnChiudi"), Qt::LeftButton);
        }
    });
    // With 30 names the report has 2 pages, and a report that was prepared and shown gives true.
    QVERIFY(showReportPreview({path, {{"ENTE", "COMUNE DI PROVA"}}, names(&owner, 30)}));
    QCOMPARE(pages, 2);
    QVERIFY(ui.messages.isEmpty());
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"

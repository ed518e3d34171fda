/*
 * Shows a prepared report in a window with a toolbar (page navigation, zoom, search, print, PDF,
 * close) above a scroll area that holds a ReportPageView. Every change of page, zoom, window size
 * or search result goes through updatePage. updatePage syncs the page box and the navigation
 * buttons, then has the view repaint the shown page at zoomFactor, with the found rectangle only
 * when it lies on that page. The view and the dialog both read the same PreparedReport by
 * reference. showReportPreview builds that report with a ReportEngine from a ReportRequest and
 * runs the dialog modally while the engine is still alive.
 */
#include "reports/forms/ReportPreviewDialog.h"

#include "forms/FormLayout.h"
#include "reports/ReportEngine.h"
#include "reports/ReportPainter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace zol {

// Paints one page of the report at the chosen scale, on a grey desk with a margin around it.
class ReportPageView : public QWidget
{
public:
    ReportPageView(const report::PreparedReport& report, QWidget* parent) : QWidget(parent), m_report(report)
    {
        setObjectName(QStringLiteral("pageView"));
        // Without auto-fill the grey Window colour would not be painted around the sheet, so the
        // desk would not show.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(p);
    }

    // The fixed size is the sheet at the current scale plus kDesk on every side, so the scroll
    // area's bars follow the zoom; at scale 2 the widget is twice paperSize plus 24 pixels each
    // way.
    void show(int page, double zoom, const QRectF& highlight)
    {
        m_page = page;
        m_zoom = zoom;
        m_highlight = highlight;
        const QSizeF paper = m_report.paperSize * scale();
        setFixedSize(int(paper.width()) + 2 * kDesk, int(paper.height()) + 2 * kDesk);
        update();
    }

    // Converts report units (kDotsPerInch per inch) to screen pixels; zoom 1.5 on a 96 dpi screen
    // gives 144 / kDotsPerInch pixels per unit.
    double scale() const { return m_zoom * logicalDpiX() / report::kDotsPerInch; }
    static constexpr int kDesk = 12;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QSizeF paper = m_report.paperSize * scale();
        const QRectF sheet(kDesk, kDesk, paper.width(), paper.height());
        // The shadow is filled first and offset by 3 pixels, so the white sheet covers all of it
        // but a strip at the right and bottom.
        p.fillRect(sheet.translated(3, 3), QColor(60, 60, 60));
        p.fillRect(sheet, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Translating before scaling keeps the desk margin in pixels while paintPage draws in
        // report units.
        p.translate(kDesk, kDesk);
        p.scale(scale(), scale());
        report::paintPage(p, m_report, m_page, m_highlight);
    }

private:
    const report::PreparedReport& m_report;
    int m_page = 0;
    double m_zoom = 1;
    QRectF m_highlight;
};

namespace {

// The combo's item data holds these negative values for the fit choices, so zoomFactor tells them
// from real factors by sign.
enum ZoomChoice { FitPage = -2, FitWidth = -1 };

QToolButton* toolButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const report::PreparedReport& report, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("Anteprima di stampa - %1").arg(report.title));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    buildUi();
    resize(900, 1000);
    // Runs after resize so the fit zoom is first worked out against the dialog's starting size;
    // resizeEvent redoes it when the size changes.
    updatePage();
}

void ReportPreviewDialog::buildUi()
{
    auto* bar = new QHBoxLayout;
    m_first = toolButton(QStringLiteral("btnPrima"), QStringLiteral("|<"), QStringLiteral("Prima pagina"), this);
    m_prev =
        toolButton(QStringLiteral("btnPrecedente"), QStringLiteral("<"), QStringLiteral("Pagina precedente"), this);
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("pagina"));
    // qMax keeps a valid range for a report with no pages; the label then reads "di 0".
    m_pageBox->setRange(1, qMax(1, pageCount()));
    m_pageBox->setToolTip(QStringLiteral("Pagina mostrata"));
    m_pageCount = new QLabel(QStringLiteral("di %1").arg(pageCount()), this);
    m_pageCount->setObjectName(QStringLiteral("numeroPagine"));
    m_next =
        toolButton(QStringLiteral("btnSuccessiva"), QStringLiteral(">"), QStringLiteral("Pagina successiva"), this);
    m_last = toolButton(QStringLiteral("btnUltima"), QStringLiteral(">|"), QStringLiteral("Ultima pagina"), this);
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    m_zoom->setToolTip(QStringLiteral("Ingrandimento"));
    // Each item's data is either a fit marker or the factor itself, e.g. 1.25 for "125%".
    m_zoom->addItem(QStringLiteral("Pagina intera"), double(FitPage));
    m_zoom->addItem(QStringLiteral("Larghezza pagina"), double(FitWidth));
    for (int percent : {50, 75, 100, 125, 150, 200, 300})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_findText = new QLineEdit(this);
    m_findText->setObjectName(QStringLiteral("trova"));
    m_findText->setPlaceholderText(QStringLiteral("Testo da cercare"));
    m_findText->setClearButtonEnabled(true);
    auto* find = new QPushButton(QStringLiteral("&Trova"), this);
    find->setObjectName(QStringLiteral("btnTrova"));
    auto* print = new QPushButton(QStringLiteral("&Stampa..."), this);
    print->setObjectName(QStringLiteral("btnStampa"));
    auto* pdf = new QPushButton(QStringLiteral("Salva &PDF..."), this);
    pdf->setObjectName(QStringLiteral("btnSalvaPdf"));
    auto* close = new QPushButton(QStringLiteral("&Chiudi"), this);
    close->setObjectName(QStringLiteral("btnChiudi"));
    // Enter in the search field looks for the text (and does not close the window).
    setDefaultButton(find);

    bar->addWidget(m_first);
    bar->addWidget(m_prev);
    bar->addWidget(fieldLabel(QStringLiteral("Pa&gina"), m_pageBox, this));
    for (QWidget* w : std::initializer_list<QWidget*>{m_pageBox, m_pageCount, m_next, m_last})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(fieldLabel(QStringLiteral("&Ingrandimento"), m_zoom, this));
    bar->addWidget(m_zoom);
    bar->addSpacing(12);
    bar->addWidget(fieldLabel(QStringLiteral("C&erca"), m_findText, this));
    bar->addWidget(m_findText, 1);
    bar->addWidget(find);
    bar->addSpacing(12);
    bar->addWidget(print);
    bar->addWidget(pdf);
    bar->addWidget(close);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pagine"));
    m_scroll->setAccessibleName(QStringLiteral("Pagina della stampa"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new ReportPageView(m_report, m_scroll);
    m_scroll->setWidget(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    // setPage clamps, so these buttons cannot leave the page range even if reached while enabled.
    connect(m_first, &QToolButton::clicked, this, [this] { setPage(0); });
    connect(m_prev, &QToolButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setPage(pageCount() - 1); });
    // The spin box is 1-based and setPage 0-based; updatePage blocks the box's signals while
    // writing it, so this does not loop.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { applyZoom(); });
    connect(find, &QPushButton::clicked, this, [this] { findNext(m_findText->text()); });
    // Changing the text drops the previous hit, so the next search starts from the shown page's
    // first item and the highlight disappears.
    connect(m_findText, &QLineEdit::textChanged, this, [this] {
        m_foundPage = m_foundItem = -1;
        m_found = QRectF();
        updatePage();
    });
    connect(print, &QPushButton::clicked, this, [this] { askPrint(); });
    connect(pdf, &QPushButton::clicked, this, [this] { askSavePdf(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Moving from index 0 to "Larghezza pagina" fires currentIndexChanged, so the first layout
    // already goes through applyZoom.
    m_zoom->setCurrentIndex(1);
}

// Clamps to the pages there are; with 5 pages, 7 becomes 4 and -1 becomes 0, and with none every
// page becomes 0. The view goes back to the top only when the page really changes.
void ReportPreviewDialog::setPage(int page)
{
    page = qBound(0, page, qMax(0, pageCount() - 1));
    if (page != m_page) {
        m_page = page;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    updatePage();
}

void ReportPreviewDialog::updatePage()
{
    // Keeps setValue from re-entering setPage through valueChanged.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    m_first->setEnabled(m_page > 0);
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
    m_view->show(m_page, zoomFactor(), m_foundPage == m_page ? m_found : QRectF());
}

// A positive item value is returned as it is. For a fit choice the room is the viewport minus both
// desk margins and 4 pixels of slack, divided by the sheet's size in pixels at zoom 1. Fit width
// uses only the width ratio; fit page takes the smaller ratio so the whole sheet fits. With 400
// pixels of room and a sheet 800 pixels wide at zoom 1, the result is 0.5.
double ReportPreviewDialog::zoomFactor() const
{
    const double choice = m_zoom->currentData().toDouble();
    if (choice > 0)
        return choice;
    const double dpi = m_view->logicalDpiX() / report::kDotsPerInch;
    const QSize room =
        m_scroll->viewport()->size() - QSize(2 * ReportPageView::kDesk + 4, 2 * ReportPageView::kDesk + 4);
    const double byWidth = room.width() / (m_report.paperSize.width() * dpi);
    const double byHeight = room.height() / (m_report.paperSize.height() * dpi);
    // The 0.1 floor keeps a tiny or collapsed viewport from giving a zero or negative scale.
    return qMax(0.1, choice == FitWidth ? byWidth : qMin(byWidth, byHeight));
}

// Selects the existing item whose value fuzzily equals factor; otherwise appends a new "%" item,
// e.g. 0.8 becomes "80%", and selects it, which triggers applyZoom.
void ReportPreviewDialog::setZoomFactor(double factor)
{
    for (int i = 0; i < m_zoom->count(); ++i) {
        if (qFuzzyCompare(m_zoom->itemData(i).toDouble(), factor)) {
            m_zoom->setCurrentIndex(i);
            return;
        }
    }
    m_zoom->addItem(QStringLiteral("%1%").arg(qRound(factor * 100)), factor);
    m_zoom->setCurrentIndex(m_zoom->count() - 1);
}

void ReportPreviewDialog::applyZoom()
{
    updatePage();
}

// The fit choices depend on the viewport, so every resize recomputes the page.
void ReportPreviewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updatePage();
}

void ReportPreviewDialog::keyPressEvent(QKeyEvent* event)
{
    // PageDown and PageUp turn pages only without modifiers; the Find shortcut moves to the search
    // field; other keys go to QDialog, which keeps Escape closing the window.
    if (event->key() == Qt::Key_PageDown && event->modifiers() == Qt::NoModifier)
        setPage(m_page + 1);
    else if (event->key() == Qt::Key_PageUp && event->modifiers() == Qt::NoModifier)
        setPage(m_page - 1);
    else if (event->matches(QKeySequence::Find))
        m_findText->setFocus();
    else
        QDialog::keyPressEvent(event);
}

bool ReportPreviewDialog::findNext(const QString& text)
{
    // A blank search gives false with no message; a non-blank text is searched untrimmed.
    if (text.trimmed().isEmpty() || pageCount() == 0)
        return false;
    // From just after the last item found, round all the pages once.
    int page = m_foundPage >= 0 ? m_foundPage : m_page;
    // Continues just after the last hit; with no hit yet it starts from the first item of the
    // shown page.
    int item = m_foundPage >= 0 ? m_foundItem + 1 : 0;
    // pageCount()+1 rounds revisit the starting page from item 0, so hits before the starting item
    // are found last. With 3 pages and a last hit on page 1, item 4: page 1 from item 5, page 2,
    // page 0, then page 1 from item 0.
    for (int step = 0; step <= pageCount(); ++step) {
        const QList<report::PageItem>& items = m_report.pages.at(page).items;
        for (; item < items.size(); ++item) {
            if (items.at(item).text().contains(text, Qt::CaseInsensitive)) {
                m_foundPage = page;
                m_foundItem = item;
                // The highlight is the item's rectangle grown by 10 report units on each side.
                m_found = items.at(item).rect.adjusted(-10, -10, 10, 10);
                setPage(page);
                const double s = m_view->scale();
                // The centre of the hit, converted to view pixels, is scrolled into sight with 40
                // and 80 pixel margins.
                m_scroll->ensureVisible(int(m_found.center().x() * s), int(m_found.center().y() * s), 40, 80);
                return true;
            }
        }
        page = (page + 1) % pageCount();
        item = 0;
    }
    // When nothing is found the previous hit and highlight are dropped before the message.
    m_foundPage = m_foundItem = -1;
    m_found = QRectF();
    updatePage();
    ui().information(QStringLiteral("Il testo \"%1\" non è stato trovato.").arg(text), QStringLiteral("Trova"));
    return false;
}

bool ReportPreviewDialog::savePdf(const QString& path)
{
    QString error;
    BusyCursor busy;
    if (!report::writePdf(m_report, path, &error)) {
        ui().error(error, QStringLiteral("Salva PDF"));
        return false;
    }
    return true;
}

void ReportPreviewDialog::printTo(QPrinter& printer)
{
    // Full-page mode puts the painter's origin at the paper's corner rather than the printable
    // area's, as the report's coordinates expect.
    printer.setFullPage(true);
    printer.setPageOrientation(m_report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    int from = printer.fromPage(), to = printer.toPage();
    // A printer with no range set reports 0, which means every page.
    if (from <= 0 || to <= 0) {
        from = 1;
        to = pageCount();
    }
    from = qBound(1, from, pageCount());
    // Both ends are clamped to the pages there are; a range of 3 to 9 on 5 pages prints 3 to 5.
    to = qBound(from, to, pageCount());
    QPainter p;
    if (!p.begin(&printer)) {
        ui().error(QStringLiteral("La stampante non è disponibile."), QStringLiteral("Stampa"));
        return;
    }
    BusyCursor busy;
    const double sx = printer.logicalDpiX() / report::kDotsPerInch;
    const double sy = printer.logicalDpiY() / report::kDotsPerInch;
    // Pages are 0-based here; every page but the first starts with newPage. save/restore keeps the
    // scales from compounding.
    for (int page = from - 1; page < to; ++page) {
        if (page > from - 1)
            printer.newPage();
        p.save();
        p.scale(sx, sy);
        report::paintPage(p, m_report, page);
        p.restore();
    }
    p.end();
}

void ReportPreviewDialog::askPrint()
{
    // The dialog opens with the whole range and the report's orientation; printTo then reads the
    // range the user left.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.title);
    printer.setPageOrientation(m_report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFromTo(1, pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Stampa"));
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

void ReportPreviewDialog::askSavePdf()
{
    // The suggested file is named after the report title, in the user's documents folder.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(m_report.title + QStringLiteral(".pdf"));
    QString path = ui().saveFileName(QStringLiteral("Salva PDF"), start, QStringLiteral("Documenti PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".pdf"; an existing file is replaced only after the user
    // agrees.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    if (QFileInfo::exists(path) &&
        !ui().question(QStringLiteral("Il file %1 esiste già. Sostituirlo?").arg(QDir::toNativeSeparators(path)),
                       QStringLiteral("Salva PDF")))
        return;
    savePdf(path);
}

bool showReportPreview(const ReportRequest& request)
{
    ReportEngine engine;
    // Variables are cleared before the request's variables are set, so none are left over from
    // earlier use of the engine.
    engine.clearVariables();
    for (auto it = request.variables.cbegin(); it != request.variables.cend(); ++it)
        engine.setVariable(it.key(), it.value());
    engine.setDataset(request.master);
    bool ok;
    {
        BusyCursor busy;
        // Preparation runs only if the template loaded; any failure shows the engine's error
        // string.
        ok = engine.loadFromFile(request.templatePath) && engine.prepareReport();
    }
    if (!ok) {
        ui().error(QStringLiteral("Impossibile preparare la stampa.\n%1").arg(engine.errorString()),
                   QStringLiteral("Stampa"));
        return false;
    }
    // prepared() is read while engine is still in scope, and the modal dialog closes before engine
    // is destroyed.
    ReportPreviewDialog dialog(engine.prepared(), QApplication::activeWindow());
    dialog.exec();
    return true;
}

} // namespace zol

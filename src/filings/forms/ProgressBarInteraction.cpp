/*
 * Routes progress reports to a window's bar while passing every other request on, unchanged, to
 * the interaction that was in force. The constructor captures that interaction, then installs
 * itself through the guard. The three progress methods drive the bar, and every other method
 * forwards to the captured interaction. The bar is held through a QPointer, so once the bar is
 * destroyed the progress calls do nothing.
 */
#include "filings/forms/ProgressBarInteraction.h"

#include <QProgressBar>

namespace zol {

// m_next is declared before m_guard, so ui() is read before the guard is built, while it still
// returns the interaction that was in force.
ProgressBarInteraction::ProgressBarInteraction(QProgressBar* bar) : m_next(ui()), m_bar(bar), m_guard(this) {}

ProgressBarInteraction::~ProgressBarInteraction()
{
    // Clears the bar even when the routine stopped without ending its progress.
    endProgress();
}

int ProgressBarInteraction::message(const QString& title, const QString& text, Icon icon, int buttons,
                                    int defaultButton)
{
    return m_next.message(title, text, icon, buttons, defaultButton);
}

bool ProgressBarInteraction::inputBox(const QString& title, const QString& prompt, QString& value)
{
    return m_next.inputBox(title, prompt, value);
}

int ProgressBarInteraction::choose(const QString& title, const QString& prompt, const QStringList& items)
{
    return m_next.choose(title, prompt, items);
}

QString ProgressBarInteraction::openFileName(const QString& title, const QString& start, const QString& filter)
{
    return m_next.openFileName(title, start, filter);
}

QString ProgressBarInteraction::saveFileName(const QString& title, const QString& start, const QString& filter)
{
    return m_next.saveFileName(title, start, filter);
}

QString ProgressBarInteraction::folderName(const QString& title, const QString& start)
{
    return m_next.folderName(title, start);
}

void ProgressBarInteraction::setBusy(bool busy)
{
    m_next.setBusy(busy);
}

void ProgressBarInteraction::beginProgress(const QString& caption, const QString& label)
{
    if (!m_bar)
        return;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // With an empty label the caption is shown instead.
    m_bar->setFormat(label.isEmpty() ? caption : label);
    m_bar->setTextVisible(true);
    m_bar->repaint();
}

void ProgressBarInteraction::setProgress(const QString& label, int percent)
{
    if (!m_bar)
        return;
    // Qt replaces %p with the percentage: label "Copia" at 40 shows "Copia (40%)", and an empty
    // label shows just "40%".
    m_bar->setFormat(label.isEmpty() ? QStringLiteral("%p%") : label + QStringLiteral(" (%p%)"));
    // Out-of-range values are clamped: 130 shows as 100, and -5 as 0.
    m_bar->setValue(qBound(0, percent, 100));
}

void ProgressBarInteraction::endProgress()
{
    if (!m_bar)
        return;
    m_bar->setValue(0);
    m_bar->setFormat(QString());
    m_bar->setTextVisible(false);
}

void ProgressBarInteraction::processEvents()
{
    m_next.processEvents();
}

bool ProgressBarInteraction::openUrl(const QUrl& url)
{
    return m_next.openUrl(url);
}

bool ProgressBarInteraction::previewReport(const ReportRequest& request)
{
    return m_next.previewReport(request);
}

} // namespace zol

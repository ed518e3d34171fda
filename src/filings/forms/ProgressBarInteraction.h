#pragma once

#include "interaction/Interaction.h"

#include <QPointer>

class QProgressBar;

namespace zol {

// While it lives, the progress that a routine reports through ui() (beginProgress, setProgress,
// endProgress) moves the given bar of a window instead of opening a progress window; everything
// else (messages, questions, repainting) goes on to the interaction that was in force.
//
//     ProgressBarInteraction onBar(ProgressBar1);
//     CreaFileTrasmissione(m_dm); // its progress runs along the window's bottom edge
class ProgressBarInteraction : public Interaction
{
public:
    explicit ProgressBarInteraction(QProgressBar* bar);
    ~ProgressBarInteraction() override;
    ProgressBarInteraction(const ProgressBarInteraction&) = delete;
    ProgressBarInteraction& operator=(const ProgressBarInteraction&) = delete;

    int message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton) override;
    bool inputBox(const QString& title, const QString& prompt, QString& value) override;
    int choose(const QString& title, const QString& prompt, const QStringList& items) override;
    QString openFileName(const QString& title, const QString& start, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& start, const QString& filter) override;
    QString folderName(const QString& title, const QString& start) override;
    void setBusy(bool busy) override;
    void beginProgress(const QString& caption, const QString& label) override;
    void setProgress(const QString& label, int percent) override;
    void endProgress() override;
    void processEvents() override;
    bool openUrl(const QUrl& url) override;
    bool previewReport(const ReportRequest& request) override;

private:
    Interaction& m_next;
    QPointer<QProgressBar> m_bar;
    InteractionGuard m_guard;
};

} // namespace zol

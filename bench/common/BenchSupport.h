#pragma once

// What the benchmark programs share besides their archives: the processor time of the process and
// a user who answers every question with its default.
#include "interaction/Interaction.h"

#include <QCoreApplication>
#include <QStringList>

#include <ctime>

namespace zol::bench {

// Milliseconds of processor time this process has used.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Answers every question with its default, lets events through as the program does, opens no
// folder and no preview, and keeps what it was told.
class BenchInteraction : public QuietInteraction
{
public:
    int message(const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        messages << text;
        return defaultButton;
    }
    void processEvents() override { QCoreApplication::processEvents(); }
    bool openUrl(const QUrl&) override { return true; }
    bool previewReport(const ReportRequest&) override { return true; }
    QStringList messages;
};

} // namespace zol::bench

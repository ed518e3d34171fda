#pragma once

#include <QString>

#include <functional>

namespace zol {

// What a long maintenance operation (backup, restore, repair) tells whoever runs it while it
// works: lines for the log of its window (or standard error for zolctl) and the percentage done.
// The window lets itself repaint in progress(); either may be left empty.
struct MaintenanceObserver
{
    std::function<void(const QString& line)> log;
    std::function<void(int percent)> progress;

    void logLine(const QString& line) const
    {
        if (log)
            log(line);
    }
    void setProgress(int percent) const
    {
        if (progress)
            progress(percent);
    }
};

} // namespace zol

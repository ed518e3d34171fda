#pragma once

#include <QString>

#include <functional>

namespace zol {

// Rows of the oldest layout written into an archive at layout 1.0 (LegacyLayout): filings and
// requests whose cadastral unit, professional and company are in the requests' own columns, and
// registries whose municipalities are names as typed. Every code and date is valid, so that a
// migrated archive yields transmission files that pass the record checks. For trying an upgrade
// (zolctl init --layout 1.0 --richieste N), the tests and the benchmark.
namespace LegacySample {

struct Options
{
    int requests = 20;
    int filings = 1;       // the requests are shared out among them, filings of consecutive years
    int firstYear = 2006;
    // Requests whose company municipality is typed wrongly ("ROMAA"): each asks the user once,
    // as every misspelling differs.
    int misspelt = 0;
};

// Writes the rows into the table files of dataFolder in one transaction per file. step is told
// of progress. False (with the reason) when a file cannot be written.
bool fill(const QString& dataFolder, const Options& options, QString* error,
          const std::function<void(const QString&)>& step = {});

} // namespace LegacySample
} // namespace zol

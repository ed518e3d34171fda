#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace zol {

class Tdm;

// What the filing window opens of the other parts of the program: the request entry, the check
// of the whole filing, the filing's print and its transmission file. Those parts build on the
// filings, so the filing window cannot name them; the program hands them in at its start
// (connectWindowCalls), and so does every test that drives the filing window with them.
struct FilingWindowCalls
{
    // The type chooser of a new request: false when the user cancels.
    std::function<bool(Tdm&, QWidget* parent)> chooseRequestType;
    // The request editor on the current request (it ends the transaction the caller began).
    std::function<void(Tdm&, QWidget* parent)> editRequest;
    // The check of the whole filing, with its window.
    std::function<void(Tdm&, qlonglong idDenuncia, QWidget* parent)> checkFiling;
    // The filing's print on the preview.
    std::function<void(Tdm&)> printFiling;
    // The transmission file of the current filing.
    std::function<void(Tdm&)> createTransmissionFile;
};

FilingWindowCalls& filingWindowCalls();

} // namespace zol

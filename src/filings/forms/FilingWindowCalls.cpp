/*
 * Gives every caller the same call table, built at first use.
 */
#include "filings/forms/FilingWindowCalls.h"

namespace zol {

FilingWindowCalls& filingWindowCalls()
{
    static FilingWindowCalls calls;
    return calls;
}

} // namespace zol

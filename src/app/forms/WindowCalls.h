#pragma once

namespace zol {

// Hands each window the windows of the parts above it that it opens (the filing window: the
// request entry, the check of the whole filing, the print, the transmission file). Run once at
// the program's start, before any window opens; running it again changes nothing.
void connectWindowCalls();

} // namespace zol

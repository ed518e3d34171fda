#pragma once

namespace zol {

// Set when the update check begins to download a new version of the program (and cleared again
// when that download fails): the main window then closes without asking, so that the setup can
// replace the program.
extern bool updateStarted;

} // namespace zol

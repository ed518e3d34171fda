#pragma once

class QWidget;

namespace zol {

// The window a dialog of the program comes up over: the modal dialog open at the moment, else
// the active window, else, while the program starts and nothing else is shown, the start-up
// window (the splash). A dialog shown over it stays above it, so a message at start-up is never
// hidden behind the splash.
QWidget* dialogParent();

// The start-up window while it is shown (the splash); nullptr when it has gone.
void setStartupWindow(QWidget* window);

} // namespace zol

#pragma once

class QWidget;

namespace zol {

// The keyboard conventions of the program's windows.
//
// - Enter (Return or the keypad's Enter) on a focused push or tool button presses it, in every
//   window (Qt alone presses the dialog's default button instead, or nothing in a main window).
// - In a window marked with setEnterMovesOn(), Enter in an input field (text field, date field,
//   drop-down, spin box, check box, radio button) moves to the next field, as Tab does. Multi-
//   line texts and grids keep their own Enter.
// - Shift+F10 opens the context menu of the focused widget (the Menu key does too, by Qt).
// - A widget that gives Enter a meaning of its own (the municipality chooser picks the town it
//   shows) calls setHandlesEnter() and, when it is done, focusNextField() itself if its window
//   moves on with Enter.
//
// A window calls setEnterMovesOn(this) in its constructor; main() calls
// installKeyboardConventions() once so that the button rule holds in every window. Both may be
// called any number of times.
void installKeyboardConventions();
void setEnterMovesOn(QWidget* window, bool on = true);
bool entersMoveOn(const QWidget* widget); // whether the window of widget moves on with Enter
void setHandlesEnter(QWidget* widget, bool handles = true);
// Moves the focus from widget to the next field of its window, as Tab does.
void focusNextField(QWidget* widget);

} // namespace zol

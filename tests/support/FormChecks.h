#pragma once

#include <QStringList>

class QWidget;

namespace zol::test {

// What keeps a window from being used with the keyboard and a screen reader, one line per
// problem (empty when none):
// - an input field (text, date, drop-down, spin box, multi-line text) without an accessible
//   name, or without a label whose buddy it is;
// - a button, or a grid or list, without an accessible name (a button's text counts);
// - two controls of the window with the same Alt letter (labels, buttons, group titles).
// Only the controls shown at the moment count (a page of tabs not shown does not).
QStringList accessibilityProblems(QWidget* window);

// The Alt letters of the controls shown in window, lower case, with the text they belong to.
QStringList mnemonics(QWidget* window);

// Presses and releases Enter on the widget that has the focus in the widget's window, through
// the application as the keyboard does (so that the program's key conventions apply).
void pressEnter(QWidget* anyInWindow);

} // namespace zol::test

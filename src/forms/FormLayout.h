#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace zol {

// The label of an input field. The label is the field's buddy, so that Alt and the label's
// underlined letter ("&Cognome": Alt+C) move to the field, and the field's accessible name is the
// label's text without '&' and without a closing colon ("Cognome"), which a screen reader says
// when the field gets the focus.
//
//     grid->addWidget(fieldLabel("C.&A.P.", ecap), 0, 1);
QLabel* fieldLabel(const QString& text, QWidget* field, QWidget* parent = nullptr);

// The text of a label or button as a screen reader says it: without '&' ("&&" stays one '&')
// and without a closing colon.
QString accessibleText(const QString& text);

// Marks the button that Enter presses when the focus is on no other button (drawn with a
// stronger frame), and makes the window's other push buttons press on Enter when they have the
// focus. Every dialog marks one.
void setDefaultButton(QPushButton* button);

} // namespace zol

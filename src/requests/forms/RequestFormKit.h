#pragma once

#include "forms/CodeCombo.h"
#include "requests/CodeLists.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QLabel;
class QWidget;

namespace zol {

// Small pieces the request editor and its item dialogs share.

// The drop-down entries of a code list, in its order.
CodeCombo::CodeList comboCodes(CodeLists::List list);

// Gives Enter in widget (no list open) a meaning of its own: the handler runs and the key goes
// no further (neither to the next field nor to the dialog's default button).
void onEnter(QWidget* widget, std::function<void()> handler);

// One message with a heading line and the problems below it, one per line.
void showProblems(const QString& heading, const QStringList& lines, const QString& title);

// "Attenzione tutti le modifiche saranno perse." / "Si vuole continuare?." (Yes/No, "Avviso",
// No the default): true for Yes.
bool confirmLeaveWithoutSaving();

// A read-only value shown beside its label (a looked-up field); the label names it for a
// screen reader.
QLabel* valueLabel(const QString& objectName, const QString& accessibleName, QWidget* parent = nullptr);

// Runs a long-lived dialog modally over parent and gives it back free of that parent, so that
// it outlives the window that showed it.
int execOver(QDialog& dialog, QWidget* parent);

} // namespace zol

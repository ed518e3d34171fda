/*
 * Shared helpers for the request editor and its item dialogs: drop-down entries built from a code
 * list, an Enter handler attached through an event filter, a problem list and a
 * leave-without-saving question shown through the interaction layer, a framed read-only value
 * label, and a modal run that borrows a parent only while the dialog is shown. The helpers keep no
 * state of their own. The Enter filter is a child of its widget, so it is destroyed with that
 * widget.
 */
#include "requests/forms/RequestFormKit.h"

#include "forms/Keyboard.h"
#include "interaction/Interaction.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace zol {

// Copies the code and label of every entry in the list's order; an empty code list gives an empty
// drop-down.
CodeCombo::CodeList comboCodes(CodeLists::List list)
{
    CodeCombo::CodeList codes;
    for (const CodeLists::Entry& e : CodeLists::entries(list))
        codes.append({e.code, e.label});
    return codes;
}

namespace {

// The watched widget is the filter's QObject parent. The same filter may also watch a combo's line
// edit, and in that case parent() still names the combo.
class EnterFilter : public QObject
{
public:
    EnterFilter(QWidget* widget, std::function<void()> handler) : QObject(widget), m_handler(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off so the keypad's Enter counts like Return. Enter with
        // Shift, Ctrl or Alt passes through untouched.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return false;
        auto* owner = static_cast<QWidget*>(parent());
        // An open list takes Enter as the choice of its row.
        if (auto* combo = qobject_cast<QComboBox*>(owner); combo && combo->view() && combo->view()->isVisible())
            return false;
        Q_UNUSED(watched);
        m_handler();
        // Returning true consumes the key, so it moves no focus and presses no default button.
        return true;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void onEnter(QWidget* widget, std::function<void()> handler)
{
    setHandlesEnter(widget);
    auto* filter = new EnterFilter(widget, std::move(handler));
    widget->installEventFilter(filter);
    // The text part of an editable drop-down gets the keys first.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
}

void showProblems(const QString& heading, const QStringList& lines, const QString& title)
{
    // Example: heading "Errori" and lines {"a", "b"} give "Errori\na\nb\n".
    QString text = heading + QLatin1Char('\n');
    for (const QString& l : lines)
        text += l + QLatin1Char('\n');
    ui().warning(text, title);
}

bool confirmLeaveWithoutSaving()
{
    return ui().message(QStringLiteral("Avviso"),
                        QStringLiteral("Attenzione tutti le modifiche saranno perse.\nSi vuole continuare?."),
                        Interaction::Icon::Warning, Interaction::Yes | Interaction::No,
                        Interaction::No) == Interaction::Yes;
}

QLabel* valueLabel(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setAccessibleName(accessibleName);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(60);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

int execOver(QDialog& dialog, QWidget* parent)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The dialog's own flags are passed so it stays a top-level window over parent; setParent
    // without flags would make it a child widget.
    dialog.setParent(parent, flags);
    const int result = dialog.exec();
    // The dialog is detached again after exec, so deleting parent later does not delete the
    // dialog.
    dialog.setParent(nullptr, flags);
    return result;
}

} // namespace zol

#include "forms/Keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace zol {
namespace {

const char* const kEnterMovesOn = "zolEnterMovesOn";
const char* const kHandlesEnter = "zolHandlesEnter";

bool isEnter(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// The field a focused widget belongs to: the line edit inside a drop-down or spin box counts as
// the drop-down or spin box.
QWidget* fieldOf(QWidget* w)
{
    if (qobject_cast<QLineEdit*>(w) && w->parentWidget() &&
        (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
        return w->parentWidget();
    return w;
}

bool isInputField(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
}

bool handlesEnter(QWidget* w)
{
    for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (p->property(kHandlesEnter).toBool())
            return true;
    return false;
}

class KeyboardConventions : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        // A key press travels up from the focused widget to its parents: act once, where it starts.
        auto* w = static_cast<QWidget*>(watched);
        if (w != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            // The context menu from the keyboard, as on the office's desktops.
            const QPoint at = w->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
            const QPoint pos = w->rect().contains(at) ? at : w->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, w->mapToGlobal(pos));
            QCoreApplication::sendEvent(w, &menu);
            return true;
        }
        if (!isEnter(key) || handlesEnter(w))
            return false;
        if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (!push->isEnabled())
                return true;
            if (push->menu())
                push->showMenu();
            else
                push->click();
            return true;
        }
        if (auto* tool = qobject_cast<QToolButton*>(w)) {
            if (tool->isEnabled())
                tool->click();
            return true;
        }
        QWidget* field = fieldOf(w);
        if (isInputField(field) && entersMoveOn(field)) {
            // An open list takes Enter as the choice of its row.
            if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->view() && combo->view()->isVisible())
                return false;
            focusNextField(w);
            return true;
        }
        return false;
    }
};

} // namespace

void installKeyboardConventions()
{
    static KeyboardConventions* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new KeyboardConventions(qApp);
    qApp->installEventFilter(installed);
}

void setEnterMovesOn(QWidget* window, bool on)
{
    installKeyboardConventions();
    window->setProperty(kEnterMovesOn, on);
}

bool entersMoveOn(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->property(kEnterMovesOn).toBool();
}

void setHandlesEnter(QWidget* widget, bool handles)
{
    widget->setProperty(kHandlesEnter, handles);
}

void focusNextField(QWidget* widget)
{
    // A Tab press follows the window's tab order and its focus proxies exactly.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &tab);
}

} // namespace zol

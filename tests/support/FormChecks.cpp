/*
 * Inspects a window's widget tree for keyboard and screen-reader problems, and sends key presses
 * as the keyboard would. mnemonics collects the Alt letter and text of shown labels with a buddy,
 * buttons, group boxes and tabs; accessibilityProblems checks each shown widget by its kind, then
 * groups the output of mnemonics by letter to report letters used more than once. A widget counts
 * only when it belongs to the given window and is visible within it.
 */
#include "FormChecks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

namespace zol::test {
namespace {

QString describe(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(senza nome)") : w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// Returns the letter after the first single '&', lower case, or a null QChar when there is none.
// "&&" is a literal ampersand and is skipped whole: in "Salva && &chiudi" the pair is passed over
// and 'c' is returned. A '&' at the very end is never read, since the loop stops one short.
QChar mnemonicOf(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

bool shown(const QWidget* w, const QWidget* window)
{
    // isVisibleTo checks visibility relative to the window, so a widget on a tab page that is not
    // current is left out even while the window is shown.
    return w->window() == window && w->isVisibleTo(window);
}

bool isPartOfAnother(const QWidget* w)
{
    // The text part of a drop-down or spin box, the corner button of a grid, the clear button
    // of a text field: Qt names them with their owner.
    const QWidget* p = w->parentWidget();
    return p && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
                 qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QLineEdit*>(p));
}

} // namespace

QStringList mnemonics(QWidget* window)
{
    QStringList out;
    const auto add = [&](const QWidget* w, const QString& text) {
        const QChar c = mnemonicOf(text);
        if (!c.isNull() && shown(w, window))
            out << QString(c) + QLatin1Char(' ') + text;
    };
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            add(l, l->text());
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
        add(b, b->text());
    for (const QGroupBox* g : window->findChildren<QGroupBox*>())
        add(g, g->title());
    // The tabs of a page control: their letters hold on every page.
    for (const QTabBar* t : window->findChildren<QTabBar*>())
        for (int i = 0; i < t->count(); ++i)
            add(t, t->tabText(i));
    return out;
}

QStringList accessibilityProblems(QWidget* window)
{
    QStringList problems;
    QList<const QWidget*> labelled;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            labelled << l->buddy();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!shown(w, window) || isPartOfAnother(w))
            continue;
        // A text only to read (a history, a preview) needs a name but no label.
        const bool readOnlyText = (qobject_cast<QTextEdit*>(w) && static_cast<QTextEdit*>(w)->isReadOnly()) ||
                                  (qobject_cast<QPlainTextEdit*>(w) && static_cast<QPlainTextEdit*>(w)->isReadOnly());
        const bool field = !readOnlyText && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
                                             qobject_cast<QPlainTextEdit*>(w));
        if (field) {
            if (w->accessibleName().isEmpty())
                problems << describe(w) + QStringLiteral(": campo senza nome accessibile");
            if (!labelled.contains(w))
                problems << describe(w) + QStringLiteral(": campo senza etichetta collegata (buddy)");
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button passes with an accessible name or with text left after removing '&' and
            // spaces, so a button showing only an icon needs an accessible name.
            if (b->accessibleName().isEmpty() && b->text().remove(QLatin1Char('&')).trimmed().isEmpty())
                problems << describe(w) + QStringLiteral(": pulsante senza nome accessibile");
        } else if (qobject_cast<QAbstractItemView*>(w) || readOnlyText) {
            if (w->accessibleName().isEmpty())
                problems << describe(w) + QStringLiteral(": elenco senza nome accessibile");
        }
    }
    QMap<QChar, QStringList> byLetter;
    for (const QString& m : mnemonics(window))
        byLetter[m.at(0)] << m.mid(2);
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1)
            problems
                << QStringLiteral("Alt+%1 ripetuto: %2").arg(it.key().toUpper(), it.value().join(QStringLiteral(", ")));
    return problems;
}

void pressEnter(QWidget* anyInWindow)
{
    QWidget* target = QApplication::focusWidget();
    // The application's focus widget is used only when it is in the same window; otherwise the
    // window's own focus widget, and failing that the widget passed in.
    if (!target || target->window() != anyInWindow->window())
        target = anyInWindow->window()->focusWidget();
    if (!target)
        target = anyInWindow;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent delivers synchronously, so the key has been handled by the time this returns.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}

} // namespace zol::test

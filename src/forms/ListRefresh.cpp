/*
 * Adds the "Aggiorna" re-read to list windows and runs it without losing the user's place.
 * refreshButton and installRefresh build the button and the F5 action, and hook both to a single
 * reread callback. rereadKeepingPlace notes the current row's key and both scroll positions, calls
 * reread, then finds the key again and restores the view. The Dataset overload supplies those
 * callbacks over a data set, matching rows by a key column.
 */
#include "forms/ListRefresh.h"

#include "archive/Dataset.h"
#include "forms/FormLayout.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace zol {

QString refreshHint()
{
    return QStringLiteral("Legge di nuovo l'elenco dall'archivio, con le modifiche degli altri utenti (F5)");
}

QString refreshListHint()
{
    return QStringLiteral("Premere F5 per leggere di nuovo l'elenco dall'archivio, con le modifiche degli altri "
                          "utenti.");
}

QPushButton* refreshButton(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("bAggiorna"));
    b->setAccessibleName(accessibleText(text));
    b->setToolTip(refreshHint());
    b->setMinimumWidth(90);
    return b;
}

QAction* installRefresh(QWidget* window, const QList<QAbstractItemView*>& lists, const std::function<void()>& reread,
                        QAbstractButton* button)
{
    auto* action = new QAction(QStringLiteral("Aggiorna"), window);
    action->setObjectName(QStringLiteral("actAggiorna"));
    action->setShortcut(QKeySequence(Qt::Key_F5));
    // The window and whatever has the focus in it: a grid, a field, a button.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(refreshHint());
    window->addAction(action);
    // Each lambda holds its own copy of reread, so the caller's function object need not outlive
    // this call. With window as the context, the connections go when the window is destroyed.
    QObject::connect(action, &QAction::triggered, window, [reread] { reread(); });
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, window, [reread] { reread(); });
    for (QAbstractItemView* list : lists) {
        list->addAction(action);
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        if (button)
            continue;
        // The list always gets the F5 hint, added after any hint it already had. Its viewport gets
        // it only when the viewport has a hint of its own, which would otherwise be shown in place
        // of the list's.
        for (QWidget* w : {static_cast<QWidget*>(list), list->viewport()}) {
            const QString hint = w->toolTip();
            if (w == list || !hint.isEmpty())
                w->setToolTip(hint.isEmpty() ? refreshListHint() : hint + QStringLiteral("\n\n") + refreshListHint());
        }
    }
    return action;
}

bool rereadKeepingPlace(QAbstractItemView* view, const std::function<bool()>& reread,
                        const std::function<qlonglong(int)>& keyOf, const std::function<int(qlonglong)>& rowOf,
                        const std::function<void(int)>& makeCurrent)
{
    const int row = view->currentIndex().row();
    // The key is taken before the re-read, because afterwards the row numbers may point to other
    // entries. With no current row (-1), key stays 0, which means none.
    const qlonglong key = row >= 0 ? keyOf(row) : 0;
    const int scrolled = view->verticalScrollBar()->value();
    const int across = view->horizontalScrollBar()->value();
    const bool ok = reread();
    const int count = view->model() ? view->model()->rowCount() : 0;
    if (count > 0) {
        // Example: the user was on row 7, its entry was deleted, and 5 rows remain. rowOf gives
        // -1, so the clamp picks row 4, the last one. With no current row before (row -1), it
        // picks row 0.
        int at = key != 0 ? rowOf(key) : -1;
        if (at < 0)
            at = std::clamp(row, 0, count - 1);
        makeCurrent(at);
        // Where the list was; the current entry is scrolled into view only when it has moved out.
        view->verticalScrollBar()->setValue(scrolled);
        view->horizontalScrollBar()->setValue(across);
        view->scrollTo(view->model()->index(at, 0), QAbstractItemView::EnsureVisible);
    }
    return ok;
}

bool rereadKeepingPlace(QAbstractItemView* view, Dataset& rows, const QString& keyField)
{
    return rereadKeepingPlace(
        view, [&rows] { return rows.isActive() && rows.refresh(); },
        [&rows, keyField](int row) { return rows.valueAt(row, keyField).toLongLong(); },
        [&rows, keyField](qlonglong key) {
            // The column is looked up once, and the rows are scanned in order, so when keys repeat
            // the first match wins.
            const int field = rows.fieldIndex(keyField);
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.valueAt(r, field).toLongLong() == key)
                    return r;
            return -1;
        },
        [&rows](int row) {
            if (rows.recNo() != row)
                rows.moveTo(row);
        });
}

} // namespace zol

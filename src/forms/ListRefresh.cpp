#include "forms/ListRefresh.h"

#include "archive/Dataset.h"
#include "forms/FormLayout.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>

namespace zol {

QString refreshHint()
{
    return QStringLiteral("Legge di nuovo l'elenco dall'archivio, con le modifiche degli altri utenti (F5)");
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

QShortcut* installRefresh(QWidget* window, const std::function<void()>& reread, QPushButton* button)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), window);
    shortcut->setObjectName(QStringLiteral("scAggiorna"));
    // The window and whatever it holds: a grid, a field, a button with the focus.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, reread);
    if (button)
        QObject::connect(button, &QPushButton::clicked, window, reread);
    return shortcut;
}

bool rereadKeepingPlace(QAbstractItemView* view, const std::function<bool()>& reread,
                        const std::function<qlonglong(int)>& keyOf, const std::function<int(qlonglong)>& rowOf,
                        const std::function<void(int)>& makeCurrent)
{
    const int row = view->currentIndex().row();
    const qlonglong key = row >= 0 ? keyOf(row) : 0;
    const int scrolled = view->verticalScrollBar()->value();
    const int across = view->horizontalScrollBar()->value();
    const bool ok = reread();
    const int count = view->model() ? view->model()->rowCount() : 0;
    if (count > 0) {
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

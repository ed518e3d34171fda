#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QPushButton;
class QWidget;

namespace zol {

class Dataset;

// "Aggiorna" (F5): every list window reads its rows again from the archive on demand, so that a
// clerk sees what the other clerks on the same archive have added, changed or deleted since the
// list was read. The entry the user was on stays current (when it is gone, the row now at its
// place, or the last one), and the list keeps its scroll position.
//
//     QPushButton* bAggiorna = refreshButton(QStringLiteral("A&ggiorna"));
//     installRefresh(this, {grid}, guarded(m_dm, [this] { rereadList(); }), bAggiorna);

// The hint of the button.
QString refreshHint();
// What the hint of a list says when its window has no button "Aggiorna".
QString refreshListHint();

// A button for the window's button row; text carries an Alt letter free in its window.
QPushButton* refreshButton(const QString& text);

// F5 anywhere in window runs reread, and so do the item "Aggiorna" of the lists' context menu and
// button, when given. Without a button, the lists' hints name F5 (refreshListHint()).
QAction* installRefresh(QWidget* window, const QList<QAbstractItemView*>& lists, const std::function<void()>& reread,
                        QAbstractButton* button = nullptr);

// Reads a list's rows again keeping the user's place: reread() reads them (false: they could
// not be read and the list stays as reread() left it), keyOf(row) is the entry of a row (0 for
// none), rowOf(key) its row now (-1 when gone), makeCurrent(row) moves the list there.
bool rereadKeepingPlace(QAbstractItemView* view, const std::function<bool()>& reread,
                        const std::function<qlonglong(int)>& keyOf, const std::function<int(qlonglong)>& rowOf,
                        const std::function<void(int)>& makeCurrent);

// The same for a list over a data set of the data module (the list's current row is the data
// set's), its entries told apart by keyField.
bool rereadKeepingPlace(QAbstractItemView* view, Dataset& rows, const QString& keyField);

} // namespace zol

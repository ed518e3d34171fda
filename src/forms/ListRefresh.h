#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
class QPushButton;
class QShortcut;
class QWidget;

namespace zol {

class Dataset;

// "Aggiorna" (F5): every list window reads its rows again from the archive on demand, so that a
// clerk sees what the other clerks on the same archive have added, changed or deleted since the
// list was read. The entry the user was on stays current (when it is gone, the row now at its
// place, or the last one), and the list keeps its scroll position.
//
//     QPushButton* bAggiorna = refreshButton(QStringLiteral("A&ggiorna"));
//     installRefresh(this, guarded(m_dm, [this] { rereadList(); }), bAggiorna);

// The hint of the button and of the lists that have no button.
QString refreshHint();

// A button for the window's button row; text carries an Alt letter free in its window.
QPushButton* refreshButton(const QString& text);

// F5 anywhere in window runs reread, and so does button when given. The window's lists that have
// no button of their own say so in their hint (see refreshHint()).
QShortcut* installRefresh(QWidget* window, const std::function<void()>& reread, QPushButton* button = nullptr);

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

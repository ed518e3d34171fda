/*
 * Puts a DataGrid over one Table beside a column of push buttons, and keeps each button's enabled
 * state matched to the table's state through its Kind. The constructor connects the table's state,
 * reset, current-row, insert and remove signals to updateButtons, so the states are decided again
 * after each of those changes. Buttons are added after construction through addButton and stack
 * above a trailing stretch. A list with rows runs the activation handler through the grid's
 * rowActivated signal. An empty list runs it through the event filter, and only when setActivation
 * allowed it.
 */
#include "requests/forms/LinkListPanel.h"

#include "archive/Table.h"
#include "forms/DataGrid.h"
#include "forms/ListRefresh.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

LinkListPanel::LinkListPanel(Table& list, const QString& gridName, const QString& accessibleName,
                             const QStringList& fields, const QStringList& headers, QWidget* parent)
    : QWidget(parent), m_list(list)
{
    m_grid = new DataGrid;
    m_grid->setObjectName(gridName);
    m_grid->setAccessibleName(accessibleName);
    m_grid->setDataset(&list, fields, headers);
    m_grid->setSortable(false);
    // The filter goes on the viewport for double clicks, because a scroll area's mouse events
    // reach its viewport and not the widget. It goes on the grid itself for key presses.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    // m_activate is read when the signal fires, so setActivation can be called after construction.
    // With no handler set, the signal does nothing.
    connect(m_grid, &DataGrid::rowActivated, this, [this] {
        if (m_activate)
            m_activate();
    });

    m_buttons = new QVBoxLayout;
    // The stretch stays the last item, which keeps the buttons at the top in the order they were
    // added.
    m_buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_grid, 1);
    row->addLayout(m_buttons);

    for (auto signal : {&Dataset::stateChanged, &Dataset::rowsReset, &Dataset::currentChanged})
        connect(&list, signal, this, [this] { updateButtons(); });
    connect(&list, &Dataset::rowInserted, this, [this] { updateButtons(); });
    connect(&list, &Dataset::rowRemoved, this, [this] { updateButtons(); });
}

QPushButton* LinkListPanel::addButton(const QString& objectName, const QString& text, Kind kind,
                                      std::function<void()> handler)
{
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setMinimumWidth(150);
    connect(b, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
    // count() - 1 is the index of the stretch added in the constructor, so the new button goes
    // just above it.
    m_buttons->insertWidget(m_buttons->count() - 1, b);
    m_kinds.append({b, kind});
    // Sets the new button's state at once, without waiting for the next table signal.
    updateButtons();
    return b;
}

void LinkListPanel::setActivation(std::function<void()> handler, bool onEmpty)
{
    m_activate = std::move(handler);
    m_activateOnEmpty = onEmpty;
}

void LinkListPanel::updateButtons()
{
    const bool editing = m_list.isEditing();
    // An inactive table counts as empty, so Change buttons stay off until the table is open and
    // has rows.
    const bool empty = !m_list.isActive() || m_list.isEmpty();
    for (const auto& [button, kind] : std::as_const(m_kinds)) {
        switch (kind) {
        case Kind::Add:
            button->setEnabled(!editing);
            break;
        case Kind::Change:
            button->setEnabled(!editing && !empty);
            break;
        case Kind::Always:
            button->setEnabled(true);
            break;
        }
    }
}

void LinkListPanel::reread()
{
    const TableDef* def = Schema::table(m_list.tableName());
    // With no schema entry for the table, the reread is skipped, but the buttons are still
    // refreshed.
    if (def)
        rereadKeepingPlace(m_grid, m_list, def->keyColumn);
    updateButtons();
}

bool LinkListPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A list with rows handles Enter and a double click itself (rowActivated); an empty one
    // starts a new row where that is allowed.
    if (!m_activate || !m_activateOnEmpty || !m_list.isEmpty())
        return false;
    // Returning true consumes the event, so the grid does not process the same double click as
    // well.
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        m_activate();
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_activate();
            return true;
        }
    }
    return false;
}

} // namespace zol

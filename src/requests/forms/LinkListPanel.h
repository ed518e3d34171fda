#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace zol {

class DataGrid;
class Table;

// A detail list of the request editor (beneficiaries, professionals, companies) with its buttons:
// the add buttons are disabled while the list has a row in edit, the change and delete buttons
// also while the list is empty; a button marked Always stays enabled. Enter or a double click
// on the list runs the change handler, also on an empty list when allowed.
class LinkListPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Add, Change, Always };

    LinkListPanel(Table& list, const QString& gridName, const QString& accessibleName, const QStringList& fields,
                  const QStringList& headers, QWidget* parent = nullptr);

    QPushButton* addButton(const QString& objectName, const QString& text, Kind kind, std::function<void()> handler);
    // The handler of Enter and of a double click; onEmpty: also when the list is empty.
    void setActivation(std::function<void()> handler, bool onEmpty);
    void updateButtons();
    // Reads the list again from the archive, on the same row ("Aggiorna").
    void reread();
    DataGrid* grid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Table& m_list;
    DataGrid* m_grid = nullptr;
    QVBoxLayout* m_buttons = nullptr;
    QList<QPair<QPushButton*, Kind>> m_kinds;
    std::function<void()> m_activate;
    bool m_activateOnEmpty = false;
};

} // namespace zol

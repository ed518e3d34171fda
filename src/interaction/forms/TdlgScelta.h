#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace zol {

// The seam's chooser: a prompt over a list of items, "OK" and "Annulla". The answer is the
// position of the item chosen, so that two items with the same text (two towns of one name)
// are told apart. Enter or a double click on an item chooses it; Escape cancels.
class TdlgScelta : public QDialog
{
    Q_OBJECT
public:
    TdlgScelta(const QString& title, const QString& prompt, const QStringList& items, QWidget* parent = nullptr);
    // The row chosen; -1 when none is current.
    int chosen() const;

private:
    QLabel* m_prompt;
    QListWidget* m_list;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace zol

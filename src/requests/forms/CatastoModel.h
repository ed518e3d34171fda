#pragma once

#include "archive/DatasetModel.h"

#include <QStyledItemDelegate>

namespace zol {

// The cadastral units of the request as the list on the page "Dati catastali" shows them: seven
// columns, the two coded ones by their labels. Only the unit in edit (added with "Aggiungi
// unità" or put in edit with "Modifica dati") can be typed into; what is typed goes into its
// row at once, and is stored with "Salva modifiche".
class CatastoModel : public DatasetModel
{
    Q_OBJECT
public:
    explicit CatastoModel(Dataset* catasto, QObject* parent = nullptr);

    // The width of a text column; 0 for the coded ones.
    int widthOf(int column) const;
    // The code list of a coded column; -1 for the text ones.
    int codeListOf(int column) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};

// The cell editors of the list: a drop-down of labels for a coded column, an upper-case field of
// the column's width for the others.
class CatastoDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

} // namespace zol

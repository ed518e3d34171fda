/*
 * Presents a cadastral dataset as a list of seven columns. A fixed column table gives each column
 * its field, header, editor width and optional code list. The display shows coded columns by their
 * labels, but EditRole gives the stored value, so the delegate works on codes. Only the dataset's
 * current row, while it is in edit, is editable, and setData writes straight into that row. The
 * delegate makes a CodeCombo for a coded column or an UpperCaseEdit of the column's width, and
 * copies the text between the editor and the model.
 */
#include "requests/forms/CatastoModel.h"

#include "archive/Dataset.h"
#include "forms/CodeCombo.h"
#include "forms/UpperCaseEdit.h"
#include "requests/CodeLists.h"
#include "requests/forms/RequestFormKit.h"

namespace zol {

namespace {

struct Column
{
    const char* field;
    const char* header;
    int width;
    // This is kept as an int so that -1 can mark a text column; it is cast back to CodeLists::List
    // where it is used.
    int codeList; // CodeLists::List, or -1
};

// The array order is the model's column order, and widthOf and codeListOf index it directly by
// column number.
const Column kColumns[] = {
    {"TIPO_UNITA", "Tipo unità", 0, int(CodeLists::List::TipoUnita)},
    {"SEZIONE", "Sez.", 3, -1},
    {"FOGLIO", "Foglio", 5, -1},
    {"PARTICELLA", "Partic.", 5, -1},
    {"SUBALTERNO", "Sub.", 4, -1},
    {"EST_PARTICELLA", "Est. Part.", 4, -1},
    {"TIPO_PARTICELLA", "Tipo part.", 0, int(CodeLists::List::TipoParticella)},
};

} // namespace

CatastoModel::CatastoModel(Dataset* catasto, QObject* parent) : DatasetModel(catasto, parent)
{
    QStringList fields, headers;
    for (const Column& c : kColumns) {
        fields << QString::fromLatin1(c.field);
        // Headers are read as UTF-8 because some contain accented letters, such as "Tipo unità";
        // field names are Latin-1.
        headers << QString::fromUtf8(c.header);
    }
    setColumns(fields, headers);
    // A unit going into or out of edit changes which cells can be typed into.
    connect(catasto, &Dataset::stateChanged, this, [this] {
        // This repaints every cell so that views fetch the changed flags again. It is skipped on
        // an empty list, where rowCount() - 1 would give row -1.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

int CatastoModel::widthOf(int column) const
{
    // A column outside the table gives 0, like a coded column, instead of reading past the array.
    return column >= 0 && column < int(std::size(kColumns)) ? kColumns[column].width : 0;
}

int CatastoModel::codeListOf(int column) const
{
    return column >= 0 && column < int(std::size(kColumns)) ? kColumns[column].codeList : -1;
}

QVariant CatastoModel::data(const QModelIndex& index, int role) const
{
    const int list = codeListOf(index.column());
    if (list >= 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        const QString code = value(index).toString();
        // A code that is not in the list is shown as stored rather than as a blank cell.
        return CodeLists::labelOf(CodeLists::List(list), code).value_or(code);
    }
    // The stored value is returned unchanged, so setEditorData gets codes and not labels.
    if (role == Qt::EditRole)
        return value(index);
    return DatasetModel::data(index, role);
}

Qt::ItemFlags CatastoModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    const Dataset* d = dataset();
    // A cell is editable only on the current record while the dataset is in edit; on every other
    // row the editable flag is cleared, even if the base model sets it.
    if (d && d->isEditing() && index.row() == d->recNo())
        f |= Qt::ItemIsEditable;
    else
        f &= ~Qt::ItemIsEditable;
    return f;
}

bool CatastoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Dataset* d = dataset();
    // This is the same condition as in flags, so a write to another row, a write outside edit or a
    // role other than EditRole returns false.
    if (role != Qt::EditRole || !d || !d->isEditing() || index.row() != d->recNo())
        return false;
    return d->setValue(fieldAt(index.column()), value.toString());
}

QWidget* CatastoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CatastoModel*>(index.model());
    const QString header = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    QWidget* editor = nullptr;
    if (model && model->codeListOf(index.column()) >= 0) {
        auto* combo = new CodeCombo(parent);
        // The drop-down is filled from the column's code list through comboCodes.
        combo->setCodes(comboCodes(CodeLists::List(model->codeListOf(index.column()))));
        editor = combo;
    } else {
        // If the model is not a CatastoModel, the width passed is 0.
        editor = new UpperCaseEdit(model ? model->widthOf(index.column()) : 0, parent);
    }
    // The column header becomes the editor's accessible name.
    editor->setAccessibleName(header);
    return editor;
}

void CatastoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString v = index.data(Qt::EditRole).toString();
    // The combo is set by the stored code; a QLineEdit gets the text as is.
    if (auto* combo = qobject_cast<CodeCombo*>(editor))
        combo->setCode(v);
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(v);
}

void CatastoDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<CodeCombo*>(editor))
        model->setData(index, combo->code());
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text());
}

} // namespace zol

/*
 * Shows the cadastral units of ttCATASTO in a QTableView with a CatastoModel and a
 * CatastoDelegate, so units are typed directly into the grid. After each table signal,
 * updateButtons enables the four buttons from the table's state. The buttons append, edit, remove
 * or store a unit. Append and edit then open the first cell of the current row for typing.
 * writeBack first pushes an open cell editor's content into the row and then posts it. rereadLists
 * rereads only when writeBack succeeded, keeping the current unit by its ID_CATASTO key.
 */
#include "requests/forms/PageCatasto.h"

#include "archive/Tdm.h"
#include "forms/DatasetBinder.h"
#include "forms/ListRefresh.h"
#include "requests/forms/CatastoModel.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zol {

PageCatasto::PageCatasto(Tdm& dm, TdlgRichiesta& editor) : RequestPage(dm, editor)
{
    setObjectName(QStringLiteral("tabCatasto"));
    Table& c = dm.ttCATASTO;
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("gridCatasto"));
    m_grid->setAccessibleName(QStringLiteral("Elenco delle unità catastali"));
    m_model = new CatastoModel(&c, m_grid);
    m_delegate = new CatastoDelegate(m_grid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving onto a cell of the unit in edit opens it for typing; other units are read only.
    m_grid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Row height is the font's line height plus 10 pixels, so rows grow with the font.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 10);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first six columns; the last section then stretches to fill the remaining
    // width.
    const int widths[] = {110, 60, 80, 80, 70, 80};
    for (int i = 0; i < 6; ++i)
        m_grid->setColumnWidth(i, widths[i]);
    new DatasetBinder(m_grid, &c, m_grid);

    const auto button = [this](const char* name, const QString& text, void (PageCatasto::*handler)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(140);
        // Each click goes through the editor's runHandler, which calls the given member function
        // on this page.
        connect(b, &QPushButton::clicked, this, [this, handler] { m_editor.runHandler([this, handler] { (this->*handler)(); }); });
        return b;
    };
    bAggiungiUnita = button("bAggiungiUnita", QStringLiteral("Aggiungi &unità"), &PageCatasto::bAggiungiUnitaClick);
    bModificaUnita = button("bModificaUnita", QStringLiteral("&Modifica dati"), &PageCatasto::bModificaUnitaClick);
    bEliminaUnita = button("bEliminaUnita", QStringLiteral("E&limina"), &PageCatasto::bEliminaUnitaClick);
    bSalvaUnita = button("bSalvaUnita", QStringLiteral("Salva mo&difiche"), &PageCatasto::bSalvaUnitaClick);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {bAggiungiUnita, bModificaUnita, bEliminaUnita, bSalvaUnita})
        buttons->addWidget(b);
    // The stretch keeps the four buttons together at the top.
    buttons->addStretch();

    auto* note = new QLabel(QStringLiteral(
        "Premere \"Aggiungi unità\" per inserire una riga nella quale scrivere i valori; le modifiche si "
        "salvano con \"Salva modifiche\".\n"
        "I campi TIPO UNITA, FOGLIO e PARTICELLA sono obbligatori.\n"
        "Le colonne \"Estensione particella\" e \"Tipo particella\" riguardano solo i comuni nei quali vige il "
        "SISTEMA TAVOLARE."));
    note->setObjectName(QStringLiteral("lNotaCatasto"));
    note->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->addWidget(m_grid, 1);
    row->addLayout(buttons);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row, 1);
    top->addWidget(note);

    for (auto signal : {&Dataset::stateChanged, &Dataset::rowsReset, &Dataset::currentChanged})
        connect(&c, signal, this, [this] { updateButtons(); });
    connect(&c, &Dataset::rowInserted, this, [this] { updateButtons(); });
    connect(&c, &Dataset::rowRemoved, this, [this] { updateButtons(); });
    // Sets the initial states, since no table signal has fired for this page yet.
    updateButtons();
}

void PageCatasto::load()
{
    updateButtons();
}

void PageCatasto::updateButtons()
{
    const Table& c = m_dm.ttCATASTO;
    const bool editing = c.isEditing();
    // An inactive table counts as empty, like in LinkListPanel.
    const bool empty = !c.isActive() || c.isEmpty();
    bAggiungiUnita->setEnabled(!editing);
    bModificaUnita->setEnabled(!editing && !empty);
    bEliminaUnita->setEnabled(!editing && !empty);
    // Save is enabled only while a unit is in edit, the opposite of the add button.
    bSalvaUnita->setEnabled(editing);
}

void PageCatasto::commitOpenCell()
{
    const QModelIndex current = m_grid->currentIndex();
    if (QWidget* editor = current.isValid() ? m_grid->indexWidget(current) : nullptr) {
        // The view handles these delegate signals: commitData writes the editor's content into the
        // model, and closeEditor then closes the editor, as when the user leaves the cell.
        emit m_delegate->commitData(editor);
        emit m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void PageCatasto::editFirstCell()
{
    Table& c = m_dm.ttCATASTO;
    // The table's record number is used as the model row, so after append or edit the first column
    // of that unit becomes current.
    const QModelIndex first = m_model->index(c.recNo(), 0);
    m_grid->setFocus(Qt::OtherFocusReason);
    m_grid->setCurrentIndex(first);
    // edit is called only when the cell has no widget yet, because with the CurrentChanged trigger
    // setCurrentIndex can already have opened an editor.
    if (!m_grid->indexWidget(first))
        m_grid->edit(first);
}

void PageCatasto::bAggiungiUnitaClick()
{
    Table& c = m_dm.ttCATASTO;
    // The check repeats the button rule for calls that do not come from the button, so a second
    // unit is never started while one is in edit.
    if (c.isEditing())
        return;
    if (!c.append()) {
        m_editor.archiveWriteFailed(c.errorString());
        return;
    }
    editFirstCell();
}

void PageCatasto::bModificaUnitaClick()
{
    Table& c = m_dm.ttCATASTO;
    if (c.isEditing() || c.isEmpty())
        return;
    if (!c.edit()) {
        m_editor.archiveWriteFailed(c.errorString());
        return;
    }
    editFirstCell();
}

void PageCatasto::bEliminaUnitaClick()
{
    Table& c = m_dm.ttCATASTO;
    if (c.isEditing() || c.isEmpty())
        return;
    if (!c.remove())
        m_editor.archiveWriteFailed(c.errorString());
}

void PageCatasto::bSalvaUnitaClick()
{
    // The result is dropped here, because any failure has already been shown by writeBack.
    writeBack();
}

QList<QAbstractItemView*> PageCatasto::lists() const
{
    return {m_grid};
}

void PageCatasto::rereadLists()
{
    if (!writeBack())
        return;
    // ID_CATASTO is the key used to find the same unit again after the reread.
    rereadKeepingPlace(m_grid, m_dm.ttCATASTO, QStringLiteral("ID_CATASTO"));
    updateButtons();
}

bool PageCatasto::writeBack()
{
    // The open cell is committed before the edit check, so the last typed value reaches the row
    // before it is posted.
    commitOpenCell();
    Table& c = m_dm.ttCATASTO;
    if (!c.isEditing())
        return true;
    if (!c.post())
        return m_editor.archiveWriteFailed(c.errorString());
    return true;
}

} // namespace zol

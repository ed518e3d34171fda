#include "forms/ComuneChooser.h"

#include "archive/Dataset.h"

#include "forms/Keyboard.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"

#include <QAbstractTableModel>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zol {

enum ComuniColumn { colNome, colProv, colCap, colCodice, colCount };

// The rows of COMUNI as the chooser shows them.
class ComuniModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setComuni(const QList<Comune>& comuni)
    {
        beginResetModel();
        m_comuni = comuni;
        // The alphabetical place of each name as an Italian reader orders them (FORLÌ before
        // FORLIMPOPOLI), worked out once: the matches are sorted by it at every key. Towns of
        // one name keep the order of the list (by province).
        std::vector<std::pair<QString, QString>> keys;
        keys.reserve(m_comuni.size());
        for (const Comune& c : std::as_const(m_comuni))
            keys.emplace_back(alphabeticalKey(c.nome), c.nome);
        std::vector<int> order(m_comuni.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        m_place = QList<int>(m_comuni.size());
        for (int i = 0; i < int(order.size()); ++i)
            m_place[order[i]] = i;
        endResetModel();
    }
    const QList<Comune>& comuni() const { return m_comuni; }
    int place(int row) const { return m_place.value(row); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_comuni.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : colCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole))
            return {};
        const Comune& c = m_comuni.at(index.row());
        switch (index.column()) {
        case colNome:
            if (role == Qt::AccessibleTextRole)
                return c.nome + QLatin1Char(' ') + c.prov;
            return c.nome;
        case colProv:
            return c.prov;
        case colCap:
            return c.cap;
        case colCodice:
            return c.codice;
        }
        return {};
    }

private:
    QList<Comune> m_comuni;
    QList<int> m_place;
};

// The municipalities whose name contains what was typed, the closest first.
class ComuniMatches : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setTyped(const QString& typed)
    {
        m_typed = typed.trimmed();
        invalidate();
        sort(colNome);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        return !m_typed.isEmpty() &&
               name(sourceModel()->index(row, colNome, parent)).contains(m_typed, Qt::CaseInsensitive);
    }
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override
    {
        const int ra = rank(name(a));
        const int rb = rank(name(b));
        if (ra != rb)
            return ra < rb;
        const auto* comuni = static_cast<const ComuniModel*>(sourceModel());
        return comuni->place(a.row()) < comuni->place(b.row());
    }

private:
    static QString name(const QModelIndex& i) { return i.siblingAtColumn(colNome).data().toString(); }
    int rank(const QString& n) const
    {
        if (n.compare(m_typed, Qt::CaseInsensitive) == 0)
            return 0;
        if (n.startsWith(m_typed, Qt::CaseInsensitive))
            return 1;
        const int at = int(n.indexOf(m_typed, 0, Qt::CaseInsensitive));
        return at > 0 && !n.at(at - 1).isLetterOrNumber() ? 2 : 3;
    }
    QString m_typed;
};

namespace {

// The rows of the lists are all of one height; the completer sizes its popup from this.
class ComuniView : public QTableView
{
public:
    ComuniView()
    {
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setShowGrid(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setWordWrap(false);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        horizontalHeader()->setStretchLastSection(true);
        setMinimumWidth(420);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAccessibleName(QStringLiteral("Elenco dei comuni"));
    }
    int sizeHintForRow(int) const override { return verticalHeader()->defaultSectionSize(); }
};

void sizeColumns(QAbstractItemView* view)
{
    auto* v = static_cast<QTableView*>(view);
    v->setColumnWidth(colNome, 230);
    v->setColumnWidth(colProv, 40);
    v->setColumnWidth(colCap, 70);
}

} // namespace

// The text part of the chooser: Enter is the chooser's, whether it comes from the keyboard or is
// handed on by the list of matches after a pick. (QComboBox would look the text up again and
// take the first municipality of that name.)
class ChooserLineEdit : public QLineEdit
{
public:
    explicit ChooserLineEdit(ComuneChooser* chooser) : QLineEdit(chooser), m_chooser(chooser) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            if (m_chooser->searchCompleter()->popup()->isVisible()) {
                // The list of matches hands Enter here first: left alone, it picks its row.
                event->ignore();
                return;
            }
            if (m_chooser->enterPressed()) {
                m_chooser->m_passEnter = true;
                event->ignore();
            } else {
                event->accept();
            }
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        // Leaving the field, QComboBox looks the text up and takes the first municipality of
        // that name: the chooser must know that no user picked it.
        m_chooser->m_leaving = true;
        QLineEdit::focusOutEvent(event);
        m_chooser->m_leaving = false;
    }

private:
    ComuneChooser* m_chooser;
};

ComuneChooser::ComuneChooser(QWidget* parent)
    : QComboBox(parent), m_model(new ComuniModel(this)), m_matches(new ComuniMatches(this))
{
    setEditable(true);
    setLineEdit(new ChooserLineEdit(this));
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    setMinimumWidth(240);
    lineEdit()->setValidator(new UpperCaseValidator(this));
    setModel(m_model);
    setModelColumn(colNome);
    setView(new ComuniView);
    sizeColumns(view());

    m_matches->setSourceModel(m_model);
    m_completer = new QCompleter(m_matches, this);
    m_completer->setObjectName(QStringLiteral("comuniCompleter"));
    m_completer->setCompletionColumn(colNome);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(15);
    m_completer->setPopup(new ComuniView);
    sizeColumns(m_completer->popup());
    // On the text part, not on the drop-down: QComboBox would look a picked name up again by
    // its text and take the first municipality of that name.
    m_completer->setWidget(lineEdit());
    lineEdit()->setCompleter(m_completer);
    setHandlesEnter(this);

    connect(lineEdit(), &QLineEdit::textEdited, this, &ComuneChooser::typed);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& index) {
        const auto* completion = qobject_cast<const QAbstractProxyModel*>(index.model());
        const QModelIndex match = completion ? completion->mapToSource(index) : index;
        choose(m_matches->mapToSource(match).row(), true);
    });
    // A pick in the drop-down list. The same signal comes when the field is left on a typed name:
    // one municipality of that name is taken, but of several (SAMONE TN and SAMONE TO) none is,
    // rather than the first.
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (m_leaving && row >= 0 && rowsNamed(itemText(row)).size() > 1) {
            setCurrentIndex(m_chosen);
            if (m_chosen < 0)
                setEditText(itemText(row));
            return;
        }
        choose(row, true);
    });
    setCurrentIndex(-1);
}

bool ComuneChooser::load(Tdm& dm, ComuniScope scope)
{
    QList<Comune> comuni;
    QString error;
    if (!readComuni(dm, scope, &comuni, &error)) {
        ui().error(error);
        return false;
    }
    setComuni(comuni);
    return true;
}

void ComuneChooser::setComuni(const QList<Comune>& comuni)
{
    const QString shown = currentText();
    m_model->setComuni(comuni);
    m_chosen = -1;
    setCurrentIndex(-1);
    setEditText(shown);
}

const QList<Comune>& ComuneChooser::comuni() const
{
    return m_model->comuni();
}

QAbstractItemModel* ComuneChooser::matches() const
{
    return m_matches;
}

Comune ComuneChooser::comune() const
{
    return m_chosen >= 0 ? m_model->comuni().at(m_chosen) : Comune{};
}

void ComuneChooser::choose(int row, bool byUser)
{

    if (row < 0 || row >= m_model->rowCount()) {
        m_chosen = -1;
        return;
    }
    m_chosen = row;
    if (currentIndex() != row)
        setCurrentIndex(row);
    setEditText(m_model->comuni().at(row).nome);
    if (byUser)
        emit comuneChosen(m_model->comuni().at(row));
}

bool ComuneChooser::setComuneId(qlonglong id)
{
    const QList<Comune>& all = m_model->comuni();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).id == id) {
            choose(i, false);
            return true;
        }
    clearComune();
    return false;
}

bool ComuneChooser::setComuneCodice(const QString& codice)
{
    const QList<Comune>& all = m_model->comuni();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).codice.compare(codice, Qt::CaseInsensitive) == 0) {
            choose(i, false);
            return true;
        }
    clearComune();
    return false;
}

void ComuneChooser::setName(const QString& name)
{
    const QList<int> rows = rowsNamed(name);
    if (rows.size() == 1) {
        choose(rows.first(), false);
        return;
    }
    m_chosen = -1;
    setCurrentIndex(-1);
    setEditText(name);
}

void ComuneChooser::clearComune()
{
    m_chosen = -1;
    setCurrentIndex(-1);
    setEditText(QString());
}

QList<int> ComuneChooser::rowsNamed(const QString& name) const
{
    QList<int> rows;
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return rows;
    const QList<Comune>& all = m_model->comuni();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).nome.compare(wanted, Qt::CaseInsensitive) == 0)
            rows << i;
    return rows;
}

void ComuneChooser::typed(const QString& text)
{
    if (m_chosen >= 0 && m_model->comuni().at(m_chosen).nome != text)
        m_chosen = -1;
    m_matches->setTyped(text);
    if (m_matches->rowCount() > 0)
        m_completer->complete();
    else
        m_completer->popup()->hide();
}

bool ComuneChooser::enterPressed()
{

    if (m_completer->popup()->isVisible())
        m_completer->popup()->hide();
    const QString text = currentText();
    if (m_chosen < 0 || m_model->comuni().at(m_chosen).nome != text) {
        const QList<int> rows = rowsNamed(text);
        if (rows.size() == 1) {
            choose(rows.first(), true);
        } else if (rows.size() > 1) {
            // Several of that name: the user says which.
            m_matches->setTyped(text);
            m_completer->complete();
            return false;
        }
    }
    if (entersMoveOn(this)) {
        focusNextField(this);
        return false;
    }
    return true;
}

void ComuneChooser::keyPressEvent(QKeyEvent* event)
{
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & ~Qt::KeypadModifier);
    if (!enter) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (m_passEnter || m_completer->popup()->isVisible()) {
        // Handed on by the text part (the window's default button has it), or the list of
        // matches is open and picks its row.
        m_passEnter = false;
        event->ignore();
        return;
    }
    if (enterPressed())
        event->ignore();
    else
        event->accept();
}

} // namespace zol

/*
 * Supplies the pieces the registry editors share: buttons, the red note and the Delete filter for
 * municipality choosers, ComuneField, and RegistryEditor. ComuneField keeps a stored municipality
 * id that the chooser cannot show. RegistryEditor is a dialog frame: subclasses fill it with
 * addRow and seal it with finish. On first show, FormShow loads the bound fields and then each
 * ComuneField. On Salva, bSalvaClick checks for unstorable text, then the subclass's problems,
 * then writes the binding, the municipalities and storeExtra in that order, accepting only if all
 * of them succeed.
 */
#include "registries/forms/RegistryForms.h"

#include "archive/Cp1252.h"
#include "archive/Dataset.h"
#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "forms/FormLayout.h"
#include "forms/Keyboard.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"
#include "registries/RegistryChecks.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zol {

namespace {

// The filter's parent is the chooser, so it is destroyed together with it. It is installed on both
// the combo and its line edit, because key presses reach the line edit when the combo is editable.
class DeleteClears : public QObject
{
public:
    explicit DeleteClears(ComuneChooser* chooser) : QObject(chooser), m_chooser(chooser) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Delete is handled, so Delete with any modifier passes through. The
            // explicit editTextChanged with empty text makes ComuneField drop any kept id.
            // Returning true swallows the key, so the text is not edited one character at a time.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                m_chooser->clearComune();
                emit m_chooser->editTextChanged(QString());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ComuneChooser* m_chooser;
};

} // namespace

QPushButton* registryButton(const QString& text, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setMinimumWidth(90);
    return b;
}

QLabel* comuneNote()
{
    auto* note = new QLabel(QStringLiteral("Premere CANC per azzerare la scelta del comune"));
    note->setObjectName(QStringLiteral("lNotaComune"));
    note->setStyleSheet(QStringLiteral("color: #c00000;"));
    return note;
}

void clearComuneOnDelete(ComuneChooser* chooser)
{
    auto* filter = new DeleteClears(chooser);
    chooser->installEventFilter(filter);
    if (chooser->lineEdit())
        chooser->lineEdit()->installEventFilter(filter);
}

ComuneField::ComuneField(ComuneChooser* chooser, const QString& field)
    : QObject(chooser), m_chooser(chooser), m_field(field)
{
    // Any change of the text by the user (a choice, a clearing, typing) ends the keeping.
    connect(chooser, &QComboBox::editTextChanged, this, [this] {
        // m_loading shields against load()'s own setComuneId or clearComune. Either may change the
        // text, which would erase the id that load has just kept.
        if (!m_loading)
            m_kept = QVariant();
    });
}

void ComuneField::load(const Dataset& ds)
{
    m_loading = true;
    const QVariant v = ds.value(m_field);
    m_kept = QVariant();
    // A null value clears the chooser and keeps nothing. A known positive id is shown and nothing
    // is kept. A value of 0 or less, or an id the chooser rejects (say 9999, gone from COMUNI),
    // clears the chooser and is kept, so value() still returns it.
    if (v.isNull() || v.toLongLong() <= 0 || !m_chooser->setComuneId(v.toLongLong())) {
        m_chooser->clearComune();
        if (!v.isNull())
            m_kept = v;
    }
    m_loading = false;
}

QVariant ComuneField::value() const
{
    // A municipality chosen in the chooser always wins over a kept id.
    const Comune c = m_chooser->comune();
    if (c.isValid())
        return c.id;
    return m_kept;
}

RegistryEditor::RegistryEditor(Tdm& dm, Dataset& dataset, const QString& name, const QString& title,
                               const QString& page, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_dataset(dataset), m_binding(dataset)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    m_grid = new QGridLayout(sheet);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(1, 1);
    m_pages->addTab(sheet, page);

    bSalva = registryButton(QStringLiteral("&Salva"), QStringLiteral("bSalva"));
    bAnnulla = registryButton(QStringLiteral("A&nnulla"), QStringLiteral("bAnnulla"));
    connect(bSalva, &QPushButton::clicked, this, &RegistryEditor::bSalvaClick);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSalva);
    buttons->addWidget(bAnnulla);

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pages, 1);
    top->addLayout(buttons);
    setMinimumWidth(520);
}

void RegistryEditor::addRow(const QString& label, QWidget* field, QWidget* beside)
{
    m_grid->addWidget(fieldLabel(label, field), m_row, 0);
    if (beside) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(field, 1);
        row->addWidget(beside);
        m_grid->addLayout(row, m_row, 1);
    } else {
        m_grid->addWidget(field, m_row, 1);
    }
    ++m_row;
}

void RegistryEditor::addNote(QWidget* note)
{
    m_grid->addWidget(note, m_row++, 1);
}

// The row stretch below the last field pushes the rows to the top. The tab chain runs through
// order and then Salva and Annulla.
void RegistryEditor::finish(const QList<QWidget*>& order)
{
    m_grid->setRowStretch(m_row, 1);
    QList<QWidget*> all = order;
    all << bSalva << bAnnulla;
    for (int i = 1; i < all.size(); ++i)
        setTabOrder(all.at(i - 1), all.at(i));
    setDefaultButton(bSalva);
    setEnterMovesOn(this);
    m_firstField = order.value(0);
}

void RegistryEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag makes a later show, such as a restore, keep what was typed. done() resets it, so
    // the next opening of the same editor loads the row again.
    if (m_loaded)
        return;
    m_loaded = true;
    FormShow();
}

void RegistryEditor::done(int result)
{
    m_loaded = false;
    QDialog::done(result);
}

void RegistryEditor::FormShow()
{
    m_binding.load();
    // The municipality fields are loaded after the binding and read from the same current row.
    for (ComuneField* c : std::as_const(m_comuni))
        c->load(m_dataset);
    // The first field in input order, not the page's tab, which would otherwise take the focus.
    if (m_firstField)
        m_firstField->setFocus();
}

// By default there is nothing extra to write, so saving goes on.
bool RegistryEditor::storeExtra(QString*)
{
    return true;
}

// A text the archive could not keep (a character outside Windows-1252, more characters than its
// column), which the field itself did not stop (a text set by a program, a paste the platform
// passed on whole): named by the field's label, before anything is written.
QString RegistryEditor::unstorableText() const
{
    // The first problem found is returned, named by the field's accessibleName. For example, a
    // field with maxLength 35 holding 40 characters gives the too-long message with 35 and 40.
    for (const UpperCaseEdit* e : findChildren<UpperCaseEdit*>()) {
        const QString text = e->text();
        const QString bad = Cp1252::firstUnencodable(text);
        if (!bad.isEmpty())
            return fieldBadCharMessage(e->accessibleName(), bad);
        if (e->maxLength() > 0 && text.size() > e->maxLength())
            return fieldTooLongMessage(e->accessibleName(), e->maxLength(), int(text.size()));
    }
    return QString();
}

void RegistryEditor::bSalvaClick()
{
    const QString unstorable = unstorableText();
    if (!unstorable.isEmpty()) {
        ui().error(unstorable, windowTitle());
        return;
    }
    const QString list = problems();
    if (!list.isEmpty()) {
        ui().warning(RegistryChecks::kHeading + list, windowTitle());
        return;
    }
    QString error;
    // The municipality ids are written only if the binding stored, and the first failure's error
    // is the one reported. storeExtra runs only after everything else has succeeded.
    bool stored = m_binding.store();
    if (!stored)
        error = m_binding.errorString();
    for (const ComuneField* c : std::as_const(m_comuni)) {
        if (stored && !m_dataset.setValue(c->field(), c->value())) {
            stored = false;
            error = m_dataset.errorString();
        }
    }
    if (stored)
        stored = storeExtra(&error);
    if (!stored) {
        ui().error(error, windowTitle());
        return;
    }
    accept();
}

} // namespace zol

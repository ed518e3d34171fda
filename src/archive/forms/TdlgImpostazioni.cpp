/*
 * Builds a modal dialog that edits the Ente settings held in the data module's EnteSettings. The
 * constructor lays out the fields and loads the municipalities, foreign states excluded, into a
 * four-column model shared by the city combo box and its completer, whose filter proxy ranks
 * matches by how closely the name fits what was typed. On the first show FormShow copies the
 * stored settings into the fields; picking a municipality fills postal code, code and province
 * from its row and may propose a denomination. Saving checks the required fields and writes back
 * only when none fails, while Enter in a field moves focus on instead of closing the dialog.
 */
#include "archive/forms/TdlgImpostazioni.h"

#include "interaction/Interaction.h"
#include "archive/Cp1252.h"
#include "archive/Query.h"
#include "archive/Tdm.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

namespace zol {
namespace {

// Column order of the municipality model; it must match the order of the columns in loadComuni's
// SELECT, because values are copied by position.
enum ComuniColumn { colNome, colProv, colCap, colCodice, colCount };

// Typed letters a-z become capitals (accented letters stay as typed, as the archive keeps
// them); characters that the Ente's files cannot hold in Windows-1252 are not accepted.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Returns only Invalid or Acceptable: any character with no Windows-1252 form refuses the
    // whole input, otherwise a-z are changed in place, so letters turn to capitals as they are
    // typed.
    State validate(QString& input, int&) const override
    {
        if (!Cp1252::canEncode(input))
            return Invalid;
        for (QChar& c : input)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - ('a' - 'A'));
        return Acceptable;
    }
};

// The municipalities whose name contains what was typed, the closest first: the name itself,
// then names that begin with it, then names with a word that begins with it, then the rest.
class MunicipalityMatches : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setTyped(const QString& typed)
    {
        // Trims the typed text, refilters and sorts again by name so lessThan ranks the new
        // matches; needed on each edit because the filter reads m_typed.
        m_typed = typed.trimmed();
        invalidate();
        sort(colNome);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Nothing passes while the typed text is empty, so an empty field offers no list.
        return !m_typed.isEmpty() &&
               name(sourceModel()->index(row, colNome, parent)).contains(m_typed, Qt::CaseInsensitive);
    }
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override
    {
        // Lower rank first, ties in alphabetical order of name.
        const int ra = rank(name(a));
        const int rb = rank(name(b));
        if (ra != rb)
            return ra < rb;
        return name(a) < name(b);
    }

private:
    static QString name(const QModelIndex& i) { return i.data().toString(); }
    // Typed "ROMA": "ROMA" ranks 0, "ROMANO" 1, "MONTE ROMANO" 2 since a space comes before the
    // match, and "BROMA" 3.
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

QLabel* caption(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

// The drop-down lists of municipalities show name, province, postal code and code side by side,
// so that two municipalities of the same name can be told apart.
class MunicipalityView : public QTableView
{
public:
    // The completer sizes its popup from this: rows are all of one height.
    int sizeHintForRow(int) const override { return verticalHeader()->defaultSectionSize(); }
};

// One popup view for both the combo's list and the completer: whole rows selected one at a time,
// no headers, grid, editing or wrapping, rows as tall as the font plus 4 pixels, and the last
// column, the code, stretching to fill the width.
QTableView* municipalityView()
{
    auto* v = new MunicipalityView;
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->setShowGrid(false);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setWordWrap(false);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setStretchLastSection(true);
    v->setMinimumWidth(420);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return v;
}

// Once the view has its model.
void sizeColumns(QAbstractItemView* view)
{
    // Both callers pass views made by municipalityView, which are QTableViews; the code column
    // keeps the stretched rest.
    auto* v = static_cast<QTableView*>(view);
    v->setColumnWidth(colNome, 230);
    v->setColumnWidth(colProv, 40);
    v->setColumnWidth(colCap, 70);
}

} // namespace

// The window flags leave a title bar without a close button.
TdlgImpostazioni::TdlgImpostazioni(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgImpostazioni"));
    setWindowTitle(QStringLiteral("Impostazioni"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Impostazione dei dati del Comune"));
    heading->setObjectName(QStringLiteral("lTitolo"));
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);

    m_comuni = new QStandardItemModel(this);
    ecitta = new QComboBox;
    ecitta->setObjectName(QStringLiteral("ecitta"));
    ecitta->setEditable(true);
    ecitta->setInsertPolicy(QComboBox::NoInsert);
    ecitta->setMaxVisibleItems(20);
    ecitta->setMinimumWidth(240);
    // The validator is owned by the combo box; the event filter lets eventFilter catch Enter in
    // the combo's edit too.
    ecitta->lineEdit()->setValidator(new UpperCaseValidator(ecitta));
    ecitta->lineEdit()->installEventFilter(this);
    // The model is filled before the combo takes it.
    loadComuni();
    ecitta->setModel(m_comuni);
    ecitta->setModelColumn(colNome);
    ecitta->setView(municipalityView());
    // Typing part of a name offers every municipality that contains it.
    auto* matches = new MunicipalityMatches(ecitta);
    matches->setSourceModel(m_comuni);
    auto* completer = new QCompleter(matches, ecitta);
    completer->setObjectName(QStringLiteral("ecittaCompleter"));
    completer->setCompletionColumn(colNome);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(15);
    completer->setPopup(municipalityView());
    ecitta->setCompleter(completer);
    sizeColumns(ecitta->view());
    sizeColumns(completer->popup());
    // textEdited comes only from typing, not from setEditText in FormShow, so loading the settings
    // opens no popup; each edit refilters and then shows or hides the popup by whether anything
    // matched.
    connect(ecitta->lineEdit(), &QLineEdit::textEdited, this, [matches, completer](const QString& text) {
        matches->setTyped(text);
        if (matches->rowCount() > 0)
            completer->complete();
        else
            completer->popup()->hide();
    });
    // No municipality is selected at first; FormShow selects the stored one.
    ecitta->setCurrentIndex(-1);
    connect(ecitta, &QComboBox::activated, this, [this](int) { dxLookupEdit1CloseUp(); });

    // Each maxLength caps what the field takes; the tax code's 11 is also the exact length
    // problems() requires.
    ecap = addEdit("ecap", 5);
    eBelf = addEdit("eBelf", 4);
    eprov = addEdit("eprov", 2);
    edenom = addEdit("edenom", 50);
    eindirizzo = addEdit("eindirizzo", 40);
    ecodfisc = addEdit("ecodfisc", 11);
    etel = addEdit("etel", 16);
    efax = addEdit("efax", 16);
    eemail = addEdit("eemail", 80);
    eresp = addEdit("eresp", 50);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    int r = 0;
    grid->addWidget(caption(QStringLiteral("Città"), ecitta), r, 0);
    grid->addWidget(caption(QStringLiteral("C.A.P."), ecap), r, 1);
    grid->addWidget(caption(QStringLiteral("Cod. Cat."), eBelf), r, 2);
    grid->addWidget(caption(QStringLiteral("Prov."), eprov), r, 3);
    ++r;
    grid->addWidget(ecitta, r, 0);
    grid->addWidget(ecap, r, 1);
    grid->addWidget(eBelf, r, 2);
    grid->addWidget(eprov, r, 3);
    const QFontMetrics fm(font());
    // Widths fit six digits, four and three wide letters plus 16 pixels, a little more than the 5,
    // 4 and 2 characters these fields take.
    ecap->setFixedWidth(fm.horizontalAdvance(QStringLiteral("000000")) + 16);
    eBelf->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MMMM")) + 16);
    eprov->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MMM")) + 16);
    // Each call takes three grid rows: a 6-pixel spacer, the caption and the field, both across
    // all four columns; r is advanced before each use, so it always holds the last row taken.
    const auto row = [&](const QString& label, QWidget* field) {
        grid->setRowMinimumHeight(++r, 6);
        grid->addWidget(caption(label, field), ++r, 0, 1, 4);
        grid->addWidget(field, ++r, 0, 1, 4);
    };
    row(QStringLiteral("Denominazione dell'Ente (es. COMUNE DI ROMA)"), edenom);
    row(QStringLiteral("Indirizzo"), eindirizzo);
    row(QStringLiteral("Codice fiscale dell'Ente (max 11 caratteri)"), ecodfisc);
    ecodfisc->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("00000000000")) + 24);
    {
        // Phone and fax share a nested grid, captions above fields, placed across two rows of the
        // outer grid; r ends on the last of them, as after row().
        grid->setRowMinimumHeight(++r, 6);
        ++r;
        auto* telRow = new QGridLayout;
        telRow->setVerticalSpacing(2);
        telRow->addWidget(caption(QStringLiteral("Telefono"), etel), 0, 0);
        telRow->addWidget(caption(QStringLiteral("FAX"), efax), 0, 1);
        telRow->addWidget(etel, 1, 0);
        telRow->addWidget(efax, 1, 1);
        grid->addLayout(telRow, r, 0, 2, 4);
        ++r;
    }
    row(QStringLiteral("Indirizzo e-mail"), eemail);
    row(QStringLiteral("Responsabile"), eresp);

    bSalvaConf = new QPushButton(QStringLiteral("Salva"));
    bSalvaConf->setObjectName(QStringLiteral("bSalvaConf"));
    bAnnullaConf = new QPushButton(QStringLiteral("Annulla"));
    bAnnullaConf->setObjectName(QStringLiteral("bAnnullaConf"));
    // Neither button becomes the default, so Enter does not save or cancel the dialog.
    for (QPushButton* b : {bSalvaConf, bAnnullaConf}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
    }
    connect(bSalvaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bSalvaConfClick);
    connect(bAnnullaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bAnnullaConfClick);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bSalvaConf);
    buttons->addWidget(bAnnullaConf);
    buttons->addStretch();

    auto* body = new QHBoxLayout;
    body->addLayout(grid, 1);
    body->addSpacing(12);
    body->addLayout(buttons);
    auto* top = new QVBoxLayout(this);
    top->addWidget(heading);
    top->addSpacing(8);
    top->addLayout(body);
    setMinimumWidth(620);
}

QLineEdit* TdlgImpostazioni::addEdit(const char* name, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    e->setValidator(new UpperCaseValidator(e));
    e->installEventFilter(this);
    return e;
}

void TdlgImpostazioni::loadComuni()
{
    // The column count is set first, so a failed query still leaves the four columns the views
    // size.
    m_comuni->setColumnCount(colCount);
    // Foreign states share the table (province EE, for places of birth) but are no Ente.
    Query q(&m_dm, QStringLiteral("qComuniEnte"));
    q.setSql(QStringLiteral("select NOME, PROV, CAP, CODICE from COMUNI where PROV <> :estero order by NOME, PROV"));
    q.setParam(QStringLiteral("estero"), QStringLiteral("EE"));
    // If the query cannot open, the model stays empty: no municipality can be picked, but the
    // fields still take typed text.
    if (!q.open())
        return;
    m_comuni->setRowCount(q.rowCount());
    for (int i = 0; i < q.rowCount(); ++i)
        for (int c = 0; c < colCount; ++c) {
            // Each cell becomes a read-only item, copied by position in NOME, PROV, CAP, CODICE
            // order.
            auto* item = new QStandardItem(q.valueAt(i, c).toString());
            item->setEditable(false);
            m_comuni->setItem(i, c, item);
        }
}

int TdlgImpostazioni::comuneRow(const QString& name) const
{
    // MatchFixedString compares the whole name without regard to case; with two municipalities of
    // one name the first in NOME, PROV order wins, and -1 means none.
    const QList<QStandardItem*> found = m_comuni->findItems(name, Qt::MatchFixedString, colNome);
    return found.isEmpty() ? -1 : found.first()->row();
}

void TdlgImpostazioni::showEvent(QShowEvent* event)
{
    // FormShow runs only on the first show, so showing the dialog again does not overwrite what is
    // being edited; sizing and centring on the screen's available area follow once the fields hold
    // their text.
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TdlgImpostazioni::FormShow()
{
    const TEnteSettings& s = m_dm.EnteSettings;
    const int row = comuneRow(s.CITTA);
    // The row (or -1 for none) is selected first and the text set after, so a city that is not in
    // the list still appears as stored.
    ecitta->setCurrentIndex(row);
    ecitta->setEditText(s.CITTA);
    ecap->setText(s.CAP);
    eBelf->setText(s.BELFIORE);
    eprov->setText(s.PROVINCIA);
    edenom->setText(s.DENOMINAZIONE);
    eindirizzo->setText(s.INDIRIZZO);
    ecodfisc->setText(s.CODICEFISCALE);
    etel->setText(s.TEL);
    efax->setText(s.FAX);
    eemail->setText(s.EMAIL);
    eresp->setText(s.RESPONSABILE);
}

void TdlgImpostazioni::dxLookupEdit1CloseUp()
{
    // Does nothing without a valid selection in the model.
    const int row = ecitta->currentIndex();
    if (row < 0 || row >= m_comuni->rowCount())
        return;
    // The combo uses m_comuni directly, unsorted and unfiltered, so its index is a row of the
    // model.
    const auto cell = [this, row](int column) { return m_comuni->item(row, column)->text(); };
    ecap->setText(cell(colCap));
    eBelf->setText(cell(colCodice));
    eprov->setText(cell(colProv));
    // The placeholder of a new installation ("COMUNE DI ...") is no denomination either.
    const QString denominazione = edenom->text().trimmed();
    // A denomination is proposed only when empty or still the default of a fresh TEnteSettings, so
    // one the user wrote is kept: picking ROMA then gives COMUNE DI ROMA.
    if (denominazione.isEmpty() || denominazione == TEnteSettings().DENOMINAZIONE)
        edenom->setText(QStringLiteral("COMUNE DI ") + cell(colNome));
}

QString TdlgImpostazioni::problems() const
{
    // One line per failed check, empty when all pass; city, telephone, fax, e-mail and person in
    // charge are not checked, and the tax code must be exactly 11 characters once trimmed, so 10
    // fails.
    QString out;
    const auto empty = [](const QLineEdit* e) { return e->text().trimmed().isEmpty(); };
    if (empty(edenom))
        out += QStringLiteral("Denominazione Ente - campo obbligatorio\n");
    if (empty(eindirizzo))
        out += QStringLiteral("Indirizzo - campo obbligatorio\n");
    if (empty(ecap))
        out += QStringLiteral("CAP - campo obbligatorio\n");
    if (empty(eBelf))
        out += QStringLiteral("Codice belfiore dell'ente - campo obbligatorio\n");
    if (empty(eprov))
        out += QStringLiteral("Provincia - campo obbligatorio\n");
    if (ecodfisc->text().trimmed().size() != 11)
        out += QStringLiteral("Codice Fiscale Ente - valore errato o mancante\n");
    return out;
}

void TdlgImpostazioni::bSalvaConfClick()
{
    const QString list = problems();
    // Nothing is written unless every check passes; the warning lists all problems at once and the
    // dialog stays open.
    if (!list.isEmpty()) {
        ui().warning(QStringLiteral("Sono stati riscontrati i seguenti problemi:\n") + list, windowTitle());
        return;
    }
    // Writes straight into the data module's settings, each value as the field holds it,
    // untrimmed.
    TEnteSettings& s = m_dm.EnteSettings;
    // The combo's text is saved, so a city typed but not in the list is stored too.
    s.CITTA = ecitta->currentText();
    s.CAP = ecap->text();
    s.BELFIORE = eBelf->text();
    s.PROVINCIA = eprov->text();
    s.DENOMINAZIONE = edenom->text();
    s.INDIRIZZO = eindirizzo->text();
    s.CODICEFISCALE = ecodfisc->text();
    s.TEL = etel->text();
    s.FAX = efax->text();
    s.EMAIL = eemail->text();
    s.RESPONSABILE = eresp->text();
    // Closes with Accepted, so the caller can tell a save from Annulla's reject().
    accept();
}

void TdlgImpostazioni::bAnnullaConfClick()
{
    reject();
}

bool TdlgImpostazioni::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves on to the next field, as in the office's other forms.
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Only a bare Enter or Return is taken and consumed, so the field never sees it; with a
        // modifier the key passes on to the base filter.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zol

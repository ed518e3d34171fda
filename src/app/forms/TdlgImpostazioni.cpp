/*
 * A modal dialog edits the Ente's data and the archive choice. The constructor builds the fields
 * and the ArchiveGroup and fixes the tab order; the first showing fills the fields from
 * dm.EnteSettings and loads the group from the settings file. Choosing a municipality copies its
 * postal code, cadastral code and province into their fields. Salva runs problems(), writes the
 * archive section only when it differs from the file, then copies the fields into dm.EnteSettings
 * and accepts. While the group tries a connection, both buttons and reject() are blocked.
 */
#include "app/forms/TdlgImpostazioni.h"

#include "app/forms/ArchiveGroup.h"
#include "archive/ArchiveSettings.h"
#include "archive/Tdm.h"
#include "fiscal/CodeLengthRules.h"
#include "forms/ComuneChooser.h"
#include "forms/FormLayout.h"
#include "forms/Keyboard.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zol {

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
    // Scales the heading's current size by 1.2, so a base of 10 points becomes 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);

    ecitta = new ComuneChooser;
    ecitta->setObjectName(QStringLiteral("ecitta"));
    // The Ente is an Italian municipality: the foreign states of the table are not offered.
    ecitta->load(m_dm, ComuniScope::Italian);
    // The signal's arguments are dropped: the slot reads the choice back from the chooser itself.
    connect(ecitta, &ComuneChooser::comuneChosen, this, [this] { dxLookupEdit1CloseUp(); });

    // The number is passed to UpperCaseEdit as each field's maximum length: 5 for the postal code,
    // 4 for the cadastral code, 2 for the province, 11 for the fiscal code.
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
    // r counts grid rows as they are used; the first four fields share rows 0 and 1, label above
    // field.
    int r = 0;
    grid->addWidget(fieldLabel(QStringLiteral("&Città"), ecitta), r, 0);
    grid->addWidget(fieldLabel(QStringLiteral("C.&A.P."), ecap), r, 1);
    grid->addWidget(fieldLabel(QStringLiteral("C&od. Cat."), eBelf), r, 2);
    grid->addWidget(fieldLabel(QStringLiteral("P&rov."), eprov), r, 3);
    ++r;
    grid->addWidget(ecitta, r, 0);
    grid->addWidget(ecap, r, 1);
    grid->addWidget(eBelf, r, 2);
    grid->addWidget(eprov, r, 3);
    const QFontMetrics fm(font());
    // Widths come from sample text in the dialog's font plus 16 pixels: six digit widths for the
    // postal code, four and three wide letters for the two codes.
    ecap->setFixedWidth(fm.horizontalAdvance(QStringLiteral("000000")) + 16);
    eBelf->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MMMM")) + 16);
    eprov->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MMM")) + 16);
    // Each call adds a 6-pixel spacer row, a label row and a field row, all spanning the four
    // columns; with r at 1, the first call uses rows 2, 3 and 4.
    const auto row = [&](const QString& label, QWidget* field) {
        grid->setRowMinimumHeight(++r, 6);
        grid->addWidget(fieldLabel(label, field), ++r, 0, 1, 4);
        grid->addWidget(field, ++r, 0, 1, 4);
    };
    row(QStringLiteral("&Denominazione dell'Ente (es. COMUNE DI ROMA)"), edenom);
    row(QStringLiteral("&Indirizzo"), eindirizzo);
    row(QStringLiteral("Codice &fiscale dell'Ente (max 11 caratteri)"), ecodfisc);
    ecodfisc->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("00000000000")) + 24);
    {
        // Telephone and fax sit side by side in a nested grid that takes two outer rows. After the
        // fiscal code r is 10, so the spacer is row 11 and the nested grid rows 12 and 13, with r
        // left at 13; the next row() call then uses 14, 15 and 16.
        grid->setRowMinimumHeight(++r, 6);
        ++r;
        auto* telRow = new QGridLayout;
        telRow->setVerticalSpacing(2);
        telRow->addWidget(fieldLabel(QStringLiteral("&Telefono"), etel), 0, 0);
        telRow->addWidget(fieldLabel(QStringLiteral("FA&X"), efax), 0, 1);
        telRow->addWidget(etel, 1, 0);
        telRow->addWidget(efax, 1, 1);
        grid->addLayout(telRow, r, 0, 2, 4);
        ++r;
    }
    row(QStringLiteral("Indiri&zzo e-mail"), eemail);
    row(QStringLiteral("Responsa&bile"), eresp);

    gArchivio = new ArchiveGroup;
    // While a connection is tried, Salva and Annulla are disabled and m_trying makes reject()
    // ignore Escape, so the dialog stays open until the try answers.
    connect(gArchivio, &ArchiveGroup::tryingConnection, this, [this](bool trying) {
        m_trying = trying;
        bSalvaConf->setEnabled(!trying);
        bAnnullaConf->setEnabled(!trying);
    });

    bSalvaConf = new QPushButton(QStringLiteral("&Salva"));
    bSalvaConf->setObjectName(QStringLiteral("bSalvaConf"));
    bAnnullaConf = new QPushButton(QStringLiteral("A&nnulla"));
    bAnnullaConf->setObjectName(QStringLiteral("bAnnullaConf"));
    for (QPushButton* b : {bSalvaConf, bAnnullaConf})
        b->setMinimumWidth(100);
    connect(bSalvaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bSalvaConfClick);
    connect(bAnnullaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bAnnullaConfClick);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bSalvaConf);
    buttons->addWidget(bAnnullaConf);
    buttons->addStretch();

    auto* fields = new QVBoxLayout;
    fields->addLayout(grid);
    fields->addSpacing(8);
    fields->addWidget(gArchivio);
    auto* body = new QHBoxLayout;
    body->addLayout(fields, 1);
    body->addSpacing(12);
    body->addLayout(buttons);
    auto* top = new QVBoxLayout(this);
    top->addWidget(heading);
    top->addSpacing(8);
    top->addLayout(body);
    setMinimumWidth(620);

    setDefaultButton(bSalvaConf);
    setEnterMovesOn(this);
    setTabOrder(ecitta, ecap);
    // The tab order follows the screen: the four top fields, the remaining fields top to bottom,
    // the archive group's own widgets, then the two buttons, each chained to the one before.
    QList<QWidget*> order = {ecitta, ecap, eBelf, eprov, edenom, eindirizzo, ecodfisc, etel, efax, eemail, eresp};
    order << gArchivio->tabOrder() << bSalvaConf << bAnnullaConf;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

UpperCaseEdit* TdlgImpostazioni::addEdit(const char* name, int maxLength)
{
    auto* e = new UpperCaseEdit(maxLength);
    e->setObjectName(QLatin1String(name));
    return e;
}

void TdlgImpostazioni::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fields are filled only at the first showing, so hiding and showing the dialog again keeps
    // what the user typed.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // The archive group reads the settings file itself, apart from dm.EnteSettings.
    gArchivio->load(m_dm.settingsFile());
    // Resized before centring, so the centre is taken from the final size.
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TdlgImpostazioni::FormShow()
{
    const TEnteSettings& s = m_dm.EnteSettings;
    // The cadastral code tells two towns of the same name apart (SAMONE TN, SAMONE TO).
    if (!(ecitta->setComuneCodice(s.BELFIORE) && ecitta->comune().nome == s.CITTA))
        ecitta->setName(s.CITTA);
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
    const Comune c = ecitta->comune();
    // An invalid choice leaves every field as it was.
    if (!c.isValid())
        return;
    ecap->setText(c.cap);
    eBelf->setText(c.codice);
    eprov->setText(c.prov);
    // The placeholder of a new installation ("COMUNE DI ...") is no denomination either.
    const QString denominazione = CodeRules::trimBlanks(edenom->text());
    // A denomination the user typed survives choosing another town. Choosing ROMA while the field
    // is blank gives COMUNE DI ROMA.
    if (denominazione.isEmpty() || denominazione == TEnteSettings().DENOMINAZIONE)
        edenom->setText(QStringLiteral("COMUNE DI ") + c.nome);
}

QString TdlgImpostazioni::problems() const
{
    // Blanks around a value do not make it given; the texts and the length rule of the codes
    // are the fiscal rules' own.
    QString out;
    const auto empty = [](const QLineEdit* e) { return CodeRules::trimBlanks(e->text()).isEmpty(); };
    if (empty(edenom))
        out += QStringLiteral("Denominazione Ente - campo obbligatorio\n");
    if (empty(eindirizzo))
        out += QStringLiteral("Indirizzo - campo obbligatorio\n");
    if (empty(ecap))
        out += QStringLiteral("CAP - campo obbligatorio\n");
    // The cadastral code and the fiscal code are judged by the fiscal rules' own checks and
    // messages, not by a plain emptiness test.
    if (!CodeRules::isEnteBelfioreGiven(eBelf->text()))
        out += CodeRules::kEnteBelfioreMissing + QLatin1Char('\n');
    if (empty(eprov))
        out += QStringLiteral("Provincia - campo obbligatorio\n");
    if (!CodeRules::isEnteCodiceFiscaleLength(ecodfisc->text()))
        out += CodeRules::kEnteCodiceFiscaleInvalid + QLatin1Char('\n');
    // The archive group's validation adds its message as the last line; the settings it fills are
    // thrown away, as problems() only reports.
    ArchiveSettings archive;
    QString archiveError;
    if (!gArchivio->settings(&archive, &archiveError))
        out += archiveError + QLatin1Char('\n');
    return out;
}

void TdlgImpostazioni::bSalvaConfClick()
{
    // Nothing is written while any problem remains, and the warning lists them all at once.
    const QString list = problems();
    if (!list.isEmpty()) {
        ui().warning(QStringLiteral("Sono stati riscontrati i seguenti problemi:\n") + list, windowTitle());
        return;
    }
    // [ARCHIVIO] is written now (the Ente's sections when the program ends, keeping it): the
    // archive is chosen at start, so a change counts from the next one.
    ArchiveSettings archive;
    // problems() has just validated the group, so no error text is asked for here.
    gArchivio->settings(&archive, nullptr);
    // The file is written only when the archive settings differ from it. A failed write stops the
    // save before dm.EnteSettings is touched, so the dialog stays open with the user's input.
    if (gArchivio->differsFromFile(archive)) {
        QString error;
        if (!writeArchiveSettingsFile(m_dm.settingsFile(), archive, &error)) {
            ui().error(error, windowTitle());
            return;
        }
        // The notice appears only when changesArchive reports a different archive, not for every
        // difference from the file.
        if (gArchivio->changesArchive(archive))
            ui().information(QStringLiteral("La scelta dell'archivio vale dal prossimo avvio del programma."),
                             windowTitle());
    }
    TEnteSettings& s = m_dm.EnteSettings;
    // The city is taken as the chooser's current text.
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
    accept();
}

void TdlgImpostazioni::bAnnullaConfClick()
{
    reject();
}

void TdlgImpostazioni::reject()
{
    // Not while a connection is being tried: the try is waited for, and its answer belongs here.
    if (m_trying)
        return;
    QDialog::reject();
}

} // namespace zol

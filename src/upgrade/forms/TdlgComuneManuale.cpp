/*
 * Builds the modal dialog that resolves one municipality name during the migration. The
 * constructor lays out a notice, the unresolved name, a note on namesakes, a municipality chooser
 * loaded from dm (foreign states included) and a confirm button. ask runs prepare to reset the
 * choice and fill the labels, then runs the dialog and returns m_choice. bConfermaClick sets
 * m_choice from what the chooser shows and closes the dialog only when that is a real
 * municipality.
 */
#include "upgrade/forms/TdlgComuneManuale.h"

#include "forms/ComuneChooser.h"
#include "forms/FormLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

QString TdlgComuneManuale::noticeHtml()
{
    return QStringLiteral(
        "<p><b>AVVISO: </b>In seguito alle nuove disposizioni tecniche dell'Agenzia delle Entrate che ha introdotto "
        "l'uso del <b>codice catasto</b> dei comuni, questa procedura di aggiornamento sta eseguendo le operazioni "
        "una-tantum di reallineamento dei dati allo scopo di <b><span style=\"color:#FF8040;\">recuperare "
        "totalmente</span></b> il lavoro di inserimento fin qui svolto.Il programma non è stato in grado di "
        "individuare il Comune di seguito indicato, probabilmente a causa di una errata digitazione. Si prega quindi "
        "di selezionare il Comune corrispondente nell'elenco sottostante.</p>");
}

TdlgComuneManuale::TdlgComuneManuale(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dlgComuneManuale"));
    setWindowTitle(QStringLiteral("Risoluzione nome Comune"));
    setModal(true);

    avviso = new QLabel(noticeHtml());
    avviso->setObjectName(QStringLiteral("avviso"));
    avviso->setTextFormat(Qt::RichText);
    avviso->setWordWrap(true);
    avviso->setMinimumWidth(460);

    auto* lNome = new QLabel(QStringLiteral("Nome del comune non trovato, come inserito dall'utente:"));
    lNome->setObjectName(QStringLiteral("lNome"));
    nome = new QLabel;
    nome->setObjectName(QStringLiteral("nome"));
    // Plain text, so a typed name is shown exactly as stored and never read as markup.
    nome->setTextFormat(Qt::PlainText);
    QFont bold = nome->font();
    bold.setBold(true);
    // Makes the name stand out at 1.15 times the label's normal point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    nome->setFont(bold);
    nome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lOmonimi = new QLabel;
    lOmonimi->setObjectName(QStringLiteral("lOmonimi"));
    lOmonimi->setWordWrap(true);
    // Shown only by prepare, and only when the name has namesakes.
    lOmonimi->hide();

    lkc = new ComuneChooser;
    lkc->setObjectName(QStringLiteral("lkc"));
    lkc->load(dm, ComuniScope::WithForeignStates);
    // Choosing in the list records the id at once; bConfermaClick checks it again against what the
    // chooser shows.
    connect(lkc, &ComuneChooser::comuneChosen, this, [this](const Comune& c) { m_choice = c.id; });

    bConferma = new QPushButton(QStringLiteral("&Conferma"));
    bConferma->setObjectName(QStringLiteral("bConferma"));
    setDefaultButton(bConferma);
    connect(bConferma, &QPushButton::clicked, this, [this] { bConfermaClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bConferma);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->addWidget(avviso);
    layout->addSpacing(10);
    layout->addWidget(lNome);
    layout->addWidget(nome);
    layout->addWidget(lOmonimi);
    layout->addSpacing(8);
    layout->addWidget(fieldLabel(QStringLiteral("&Scegliere qui di seguito il comune a cui corrisponde:"), lkc));
    layout->addWidget(lkc);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void TdlgComuneManuale::prepare(const QString& name, const QList<Comune>& sameName)
{
    // Reset on every call, so a choice left over from the previous name is never returned for this
    // one.
    m_choice = 0;
    nome->setText(name);
    if (sameName.isEmpty()) {
        lOmonimi->hide();
        lkc->clearComune();
    } else {
        // Offered together, with their provinces: the user says which one was meant.
        QStringList which;
        for (const Comune& c : sameName)
            which << QStringLiteral("%1 (%2)").arg(c.nome, c.prov);
        lOmonimi->setText(QStringLiteral("Più comuni hanno questo nome: %1. Scegliere quello giusto.")
                              .arg(which.join(QStringLiteral(", "))));
        lOmonimi->show();
        // Puts the shared name into the chooser, so its matches are offered straight away.
        lkc->setName(sameName.first().nome);
    }
    lkc->setFocus();
}

qlonglong TdlgComuneManuale::ask(const QString& name, const QList<Comune>& sameName)
{
    prepare(name, sameName);
    adjustSize();
    exec();
    // The id held when the dialog closes, or 0.
    return m_choice;
}

void TdlgComuneManuale::bConfermaClick()
{
    // The municipality shown must be one chosen in the list: a name typed over it is no choice.
    const Comune shown = lkc->comune();
    // An invalid municipality, or an id of 0 or less, counts as no choice. The dialog then stays
    // open with the focus back on the chooser.
    m_choice = shown.isValid() ? shown.id : 0;
    if (m_choice <= 0) {
        lkc->setFocus();
        return;
    }
    accept();
}

} // namespace zol

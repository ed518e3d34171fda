/*
 * Builds the one-off notice shown before the data of an older archive are upgraded: a rich-text
 * label over a single centred Conferma button. Unlike the chooser dialog, the window keeps its
 * close box. Conferma accepts the dialog and the close box rejects it. The result is not read in
 * UpgradeWindows::showNotice, so either way the upgrade goes on.
 */
#include "upgrade/forms/TdlgNotifica1.h"

#include "forms/FormLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

QString TdlgNotifica1::noticeHtml()
{
    return QStringLiteral(
        "<p><span style=\"font-size:12pt; font-weight:bold; color:#FF8040;\">NOTIFICA DI AGGIORNAMENTO</span>"
        "<span style=\"font-size:12pt;\">.</span><br>"
        "<span style=\"font-size:10pt;\">Il programma avvierà adesso una procedura di aggiornamento dei dati, per "
        "l'adeguamento alle <b>ultime specifiche dall'Agenzia delle Entrate</b>. Si avverte che l'operazione, in "
        "dipendenza della quantità dei dati già inseriti, potrebbe richiedere qualche minuto, per cui si prega di "
        "attendere. Si avverte inoltre che durante la fase di aggiornamento potrebbe essere chiesto all'utente la "
        "conferma di alcuni dati riguardanti i nomi dei Comuni.</span></p>");
}

TdlgNotifica1::TdlgNotifica1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgNotifica1"));
    setWindowTitle(QStringLiteral("Notifica di Aggiornamento"));
    setModal(true);

    testo = new QLabel(noticeHtml());
    testo->setObjectName(QStringLiteral("testo"));
    testo->setTextFormat(Qt::RichText);
    testo->setWordWrap(true);
    testo->setMinimumWidth(440);
    testo->setAccessibleName(QStringLiteral("Notifica di aggiornamento"));

    bConferma = new QPushButton(QStringLiteral("&Conferma"));
    bConferma->setObjectName(QStringLiteral("bConferma"));
    setDefaultButton(bConferma);
    connect(bConferma, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bConferma);
    // A stretch on both sides centres the single button.
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(14);
    layout->addWidget(testo);
    layout->addLayout(buttons);
    // The button has the focus from the start, so Enter or Space confirms at once.
    bConferma->setFocus();
}

} // namespace zol

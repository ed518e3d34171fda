/*
 * Builds the update dialog around an UpdateCheck that it owns. "Avvia Verifica" starts the check,
 * the check's progress signal drives the bar, and its finished signal re-enables the button. When
 * the outcome is SetupLaunched, finished also accepts the dialog. Leaving by "Uscita" or by
 * closing the window goes through reject(), which cancels a running check before the dialog
 * closes.
 */
#include "maintenance/forms/TdlgUpdateBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

// m_check has the dialog as its Qt parent, so it is deleted with the dialog. It is created here,
// before the connects below use it.
TdlgUpdateBox::TdlgUpdateBox(QWidget* parent) : QDialog(parent), m_check(new UpdateCheck(this))
{
    setObjectName(QStringLiteral("dlgUpdateBox"));
    setWindowTitle(QStringLiteral("Aggiornamento via Internet"));

    m_text = new QLabel(QStringLiteral("Il programma contatterà il server degli aggiornamenti del produttore per "
                                       "verificare se è disponibile una versione più recente del software."));
    m_text->setObjectName(QStringLiteral("lSpiegazione"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    bVerifica = new QPushButton(QStringLiteral("&Avvia Verifica"));
    bVerifica->setObjectName(QStringLiteral("bVerifica"));
    bVerifica->setDefault(true);
    bUscita = new QPushButton(QStringLiteral("&Uscita"));
    bUscita->setObjectName(QStringLiteral("bUscita"));
    // Without auto-default, Enter pressed while "Uscita" has focus still goes to the default
    // "Avvia Verifica".
    bUscita->setAutoDefault(false);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setAccessibleName(QStringLiteral("Avanzamento dell'aggiornamento"));

    connect(bVerifica, &QPushButton::clicked, this, &TdlgUpdateBox::bVerificaClick);
    connect(bUscita, &QPushButton::clicked, this, &TdlgUpdateBox::reject);
    connect(m_check, &UpdateCheck::progress, m_bar, &QProgressBar::setValue);
    connect(m_check, &UpdateCheck::finished, this, &TdlgUpdateBox::finished);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bVerifica);
    buttons->addWidget(bUscita);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->addWidget(m_text);
    layout->addSpacing(10);
    layout->addWidget(m_bar);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(440);
}

void TdlgUpdateBox::bVerificaClick()
{
    // A click while a check runs is ignored, so start() is never called on a running check.
    if (m_check->isRunning())
        return;
    bVerifica->setEnabled(false);
    m_check->start();
}

void TdlgUpdateBox::finished(UpdateCheck::Outcome outcome)
{
    // The button comes back on every outcome so the user can try again. Only SetupLaunched closes
    // the dialog, and setupLaunched() reports that to the caller.
    bVerifica->setEnabled(true);
    if (outcome == UpdateCheck::Outcome::SetupLaunched)
        accept();
}

void TdlgUpdateBox::reject()
{
    // Leaving stops the check; a download broken off this way leaves nothing behind.
    if (m_check->isRunning())
        m_check->cancel();
    QDialog::reject();
}

} // namespace zol

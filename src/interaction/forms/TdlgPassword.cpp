#include "interaction/forms/TdlgPassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgPassword::TdlgPassword(const QString& title, const QString& prompt, QWidget* parent)
    : QDialog(parent), m_prompt(new QLabel), m_password(new QLineEdit), m_ok(new QPushButton(QStringLiteral("OK"))),
      m_cancel(new QPushButton(QStringLiteral("&Annulla")))
{
    setObjectName(QStringLiteral("dlgPassword"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("ZOL") : title);
    // The prompt names a user and a server: a '&' in them is no Alt letter. The field has the
    // focus from the start, so it needs none.
    QString shown = prompt;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    m_prompt->setText(shown);
    m_prompt->setObjectName(QStringLiteral("lPassword"));
    m_prompt->setWordWrap(true);
    m_prompt->setBuddy(m_password);
    m_password->setObjectName(QStringLiteral("ePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("Password"));
    m_password->setAccessibleDescription(prompt);
    // A password manager or an input method must not learn it either.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_password->setMinimumWidth(320);
    m_ok->setObjectName(QStringLiteral("bOK"));
    m_cancel->setObjectName(QStringLiteral("bAnnulla"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_password);
    layout->addLayout(buttons);
    m_password->setFocus();
}

QString TdlgPassword::password() const
{
    return m_password->text();
}

} // namespace zol

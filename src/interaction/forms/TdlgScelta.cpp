/*
 * Builds a chooser dialog and reports which row of its list was picked. The constructor puts a
 * wrapped prompt label above the list and makes the label the list's buddy. It fills the list with
 * the items and makes the first row current. The OK button accepts and Annulla rejects. Once the
 * dialog has closed, chosen() reads the list's current row.
 */
#include "interaction/forms/TdlgScelta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgScelta::TdlgScelta(const QString& title, const QString& prompt, const QStringList& items, QWidget* parent)
    : QDialog(parent), m_prompt(new QLabel(prompt)), m_list(new QListWidget),
      m_ok(new QPushButton(QStringLiteral("OK"))), m_cancel(new QPushButton(QStringLiteral("&Annulla")))
{
    setObjectName(QStringLiteral("dlgScelta"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("ZOL") : title);
    m_prompt->setObjectName(QStringLiteral("lScelta"));
    m_prompt->setWordWrap(true);
    m_prompt->setBuddy(m_list);
    m_list->setObjectName(QStringLiteral("listaScelta"));
    QString name = prompt;
    name.remove(QLatin1Char('&'));
    // The accessible name is the prompt with its mnemonic ampersands and any final colon removed,
    // so "&Comune:" becomes "Comune".
    m_list->setAccessibleName(name.trimmed().endsWith(QLatin1Char(':')) ? name.trimmed().chopped(1) : name.trimmed());
    m_list->addItems(items);
    // With no items, no row is current, so chosen() returns -1 even when OK is pressed.
    m_list->setCurrentRow(items.isEmpty() ? -1 : 0);
    m_list->setMinimumWidth(320);
    m_ok->setObjectName(QStringLiteral("bOK"));
    m_cancel->setObjectName(QStringLiteral("bAnnulla"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    m_list->setFocus();
}

int TdlgScelta::chosen() const
{
    return m_list->currentRow();
}

} // namespace zol

/*
 * A dialog shows the version history as HTML in a read-only text browser, with a centred OK button
 * that accepts it. history() supplies the fixed text: a bold heading for the version, followed by
 * its note.
 */
#include "app/forms/TdlgMemo.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zol {

QString TdlgMemo::history()
{
    return QStringLiteral("<b>Versione 6.00</b><br>Prima versione rilasciata per l'annualità 2012<br><br>");
}

TdlgMemo::TdlgMemo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgMemo"));
    setWindowTitle(QStringLiteral("Storico delle versioni"));
    auto* text = new QTextBrowser;
    text->setObjectName(QStringLiteral("Memo"));
    text->setAccessibleName(QStringLiteral("Storico delle versioni"));
    text->setHtml(history());
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addWidget(text);
    top->addLayout(buttons);
    // Only the initial size is set; the user can still resize the dialog, and the browser takes
    // the extra space.
    resize(420, 300);
}

} // namespace zol

/*
 * Builds the modal chooser for the kind of the current RICHIESTE row. It offers two buttons
 * labelled from the TipoRec code list and a cancel button. A type button puts the row into edit if
 * needed, writes its code into TIPO_REC and accepts. Cancel rejects and leaves the row untouched.
 */
#include "requests/forms/TdlgSelTipo.h"

#include "archive/Tdm.h"
#include "forms/FormLayout.h"
#include "interaction/Interaction.h"
#include "requests/CodeLists.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

namespace {

// Looks up the label of the code in the TipoRec list; a code missing from the list is shown as
// itself, so "2" with no entry gives the button text "&2".
QString buttonLabel(const QString& code)
{
    for (const CodeLists::Entry& e : CodeLists::entries(CodeLists::List::TipoRec))
        if (e.code == code)
            return e.label;
    return code;
}

} // namespace

TdlgSelTipo::TdlgSelTipo(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgSelTipo"));
    setWindowTitle(QStringLiteral("Tipo di richiesta"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Scegliere il tipo della richiesta:"));
    heading->setObjectName(QStringLiteral("lTitolo"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    // The labels of the code list, with an Alt letter each ("&" is not part of the text read).
    bPermesso = new QPushButton(QLatin1Char('&') + buttonLabel(QStringLiteral("1")));
    bPermesso->setObjectName(QStringLiteral("bPermesso"));
    bDia = new QPushButton(QLatin1Char('&') + buttonLabel(QStringLiteral("2")));
    bDia->setObjectName(QStringLiteral("bDia"));
    bAnnulla = new QPushButton(QStringLiteral("A&nnulla"));
    bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
    for (QPushButton* b : {bPermesso, bDia, bAnnulla})
        b->setMinimumHeight(34);

    connect(bPermesso, &QPushButton::clicked, this, [this] { choose(QStringLiteral("1")); });
    connect(bDia, &QPushButton::clicked, this, [this] { choose(QStringLiteral("2")); });
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(heading);
    top->addSpacing(6);
    top->addWidget(bPermesso);
    top->addWidget(bDia);
    top->addSpacing(10);
    top->addWidget(bAnnulla);
    setMinimumWidth(420);
    setDefaultButton(bPermesso);
}

void TdlgSelTipo::choose(const QString& code)
{
    Table& r = m_dm.ttRICHIESTE;
    // Edit starts only when the row is not already in edit, which keeps the values pending on a
    // row being added. When edit is refused, the error is shown and the dialog stays open for
    // another choice or for Annulla.
    if (!r.isEditing() && !r.edit()) {
        ui().error(r.errorString(), windowTitle());
        return;
    }
    r.setValue(QStringLiteral("TIPO_REC"), code);
    accept();
}

} // namespace zol

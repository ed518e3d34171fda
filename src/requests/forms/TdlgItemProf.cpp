/*
 * Dialog for a request's professional link: a registry professional found by its code, created, or
 * picked from a list, with the role in the works chosen from a drop-down. The professional's data
 * are read-only labels filled from the link's lk columns. The role is the only typed field, and
 * both storePending and takeEntry write it to the link. problems checks the professional's number,
 * which the link keeps as text, and the role.
 */
#include "requests/forms/TdlgItemProf.h"

#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/FormLayout.h"
#include "registries/forms/RegistryOperations.h"
#include "requests/forms/RequestFormKit.h"

#include <QGridLayout>
#include <QLabel>

namespace zol {

// The base gets the link table dm.ttMDPROF, the professional search kind and the dialog's names
// and texts.
TdlgItemProf::TdlgItemProf(Tdm& dm, QWidget* parent)
    : LinkDialog(dm, dm.ttMDPROF, QuickSearchKind::Professionista,
                 {QStringLiteral("dlgItemProf"), QStringLiteral("Scheda professionista"),
                  QStringLiteral("Scheda del Professionista"), QStringLiteral("Codice &fiscale:"),
                  QStringLiteral("profsearch"), 16, QStringLiteral("findProfessionista"),
                  QStringLiteral("Seleziona da &elenco")},
                 parent)
{
    lCodFis = valueLabel(QStringLiteral("lCodFis"), QStringLiteral("Codice fiscale del professionista"));
    QFont bold = lCodFis->font();
    bold.setBold(true);
    lCodFis->setFont(bold);
    lCognome = valueLabel(QStringLiteral("lCognome"), QStringLiteral("Cognome"));
    lNome = valueLabel(QStringLiteral("lNome"), QStringLiteral("Nome"));
    qualifica = new CodeCombo;
    qualifica->setObjectName(QStringLiteral("qualifica"));
    qualifica->setCodes(comboCodes(CodeLists::List::QualificaProfessionista));

    QGridLayout* g = fieldsGrid();
    g->addWidget(new QLabel(QStringLiteral("Codice fiscale")), 0, 0);
    g->addWidget(lCodFis, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Cognome")), 1, 0);
    g->addWidget(lCognome, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Nome")), 2, 0);
    g->addWidget(lNome, 2, 1);
    g->setRowMinimumHeight(3, 8);
    g->addWidget(fieldLabel(QStringLiteral("&Qualifica"), qualifica), 4, 0);
    g->addWidget(qualifica, 4, 1);
    g->setColumnStretch(1, 1);
    finishLayout(qualifica);
}

// All fields are read from the link, so a showLink after takeEntry shows the new professional's
// data.
void TdlgItemProf::showLink()
{
    lCodFis->setText(m_link.text(QStringLiteral("lkCODFIS")));
    lCognome->setText(m_link.text(QStringLiteral("lkCOGN")));
    lNome->setText(m_link.text(QStringLiteral("lkNOME")));
    qualifica->setCode(m_link.text(QStringLiteral("QUALIFICA")));
}

bool TdlgItemProf::storePending()
{
    m_link.setValue(QStringLiteral("QUALIFICA"), qualifica->code());
    return true;
}

QStringList TdlgItemProf::problems() const
{
    QStringList p;
    // The link holds the professional's number as text.
    bool ok = false;
    // Examples: " 42 " trims to "42" and passes. An empty text or "abc" fails toLongLong, and "0"
    // fails the sign test; all three are reported as not chosen.
    const qlonglong id = m_link.text(QStringLiteral("ID_PROFESSIONISTA")).trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        p << QStringLiteral("Professionista: scelta obbligatoria");
    // The role is checked on the link, so a choice on screen counts only once storePending has
    // written it.
    if (m_link.text(QStringLiteral("QUALIFICA")).isEmpty())
        p << QStringLiteral("Qualifica: campo obbligatorio");
    return p;
}

void TdlgItemProf::takeEntry(qlonglong id, qlonglong)
{
    // The role picked so far is stored before the professional changes, so it survives the link
    // being shown again.
    m_link.setValue(QStringLiteral("QUALIFICA"), qualifica->code());
    // The id is stored as decimal text, the form problems parses back.
    m_link.setValue(QStringLiteral("ID_PROFESSIONISTA"), QString::number(id));
}

qlonglong TdlgItemProf::createEntry(const QString& code, qlonglong*)
{
    if (!NewProfessionistaFromCode(m_dm, this, code))
        return 0;
    // Returns 0 when creation fails. Otherwise the new id is read from the current row of the
    // professional table.
    return m_dm.ttPROFESSIONISTI.integer(QStringLiteral("ID_PROFESSIONISTA"));
}

qlonglong TdlgItemProf::chooseFromList(qlonglong*)
{
    // The municipality out-pointer is not touched for a professional.
    SelectFromList(m_dm, this, QStringLiteral("P"));
    return SelectedId();
}

} // namespace zol

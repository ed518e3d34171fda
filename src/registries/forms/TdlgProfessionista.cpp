/*
 * Builds the editor of a professional on the current row of PROFESSIONISTI: upper-case boxes for
 * fiscal code, surname, name, register province and enrolment number, and a code combo for the
 * professional register, each bound to its own column. FormShow runs the base editor's showing
 * first and then puts the focus on the surname. problems() checks the fiscal code together with
 * the register's code through RegistryChecks.
 */
#include "registries/forms/TdlgProfessionista.h"

#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/UpperCaseEdit.h"
#include "registries/RegistryChecks.h"

namespace zol {

TdlgProfessionista::TdlgProfessionista(Tdm& dm, QWidget* parent)
    : RegistryEditor(dm, dm.ttPROFESSIONISTI, QStringLiteral("dlgProfessionista"),
                     QStringLiteral("Scheda Professionisti"), QStringLiteral("Dati del professionista"), parent)
{
    // Makes one upper-case box with its object name and the number given, so the five boxes below
    // are built the same way.
    const auto edit = [](const char* name, int width) {
        auto* e = new UpperCaseEdit(width);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    ecodfisc = edit("ecodfisc", 16);
    ecognome = edit("ecognome", 26);
    enome = edit("enome", 25);
    cbalbo = new CodeCombo;
    cbalbo->setObjectName(QStringLiteral("cbalbo"));
    // The combo offers an empty code with an empty label before the six codes 1 to 6, so no
    // register at all can be chosen.
    cbalbo->setCodes({{QString(), QString()},
                      {QStringLiteral("1"), QStringLiteral("Agronomo")},
                      {QStringLiteral("2"), QStringLiteral("Architetto")},
                      {QStringLiteral("3"), QStringLiteral("Geometra")},
                      {QStringLiteral("4"), QStringLiteral("Ingegnere")},
                      {QStringLiteral("5"), QStringLiteral("Perito")},
                      {QStringLiteral("6"), QStringLiteral("Altro")}});
    eprovalbo = edit("eprovalbo", 2);
    eiscrizione = edit("eiscrizione", 10);

    addRow(QStringLiteral("Cod.&Fisc.:"), ecodfisc);
    addRow(QStringLiteral("&Cognome:"), ecognome);
    addRow(QStringLiteral("N&ome:"), enome);
    addRow(QStringLiteral("A&lbo:"), cbalbo);
    addRow(QStringLiteral("&Provincia albo:"), eprovalbo);
    addRow(QStringLiteral("N. &iscrizione:"), eiscrizione);
    const QFontMetrics fm(font());
    // Each width follows the longest content: 16 M's for the fiscal code, the label Architetto
    // plus 48 pixels for the register, 3 M's for a two-letter province, 11 M's for the enrolment
    // number.
    ecodfisc->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMMMMM")) + 16);
    cbalbo->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("Architetto")) + 48);
    eprovalbo->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMM")) + 16);
    eiscrizione->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMMMMMMMMM")) + 16);

    m_binding.bind(ecodfisc, QStringLiteral("CODICE_FISCALE"));
    m_binding.bind(ecognome, QStringLiteral("COGNOME"));
    m_binding.bind(enome, QStringLiteral("NOME"));
    m_binding.bind(cbalbo, QStringLiteral("ALBO"));
    m_binding.bind(eprovalbo, QStringLiteral("PROVINCIA_ALBO"));
    m_binding.bind(eiscrizione, QStringLiteral("NUMERO_ISCRIZIONE"));
    finish({ecodfisc, ecognome, enome, cbalbo, eprovalbo, eiscrizione});
}

void TdlgProfessionista::FormShow()
{
    // The focus is set after the base editor's showing, so the surname box gets it whatever that
    // showing did with the focus.
    RegistryEditor::FormShow();
    ecognome->setFocus();
}

QString TdlgProfessionista::problems() const
{
    // Only the fiscal code and the register's code are passed; surname, name, province and
    // enrolment number are not checked here.
    return RegistryChecks::professionista(ecodfisc->text(), cbalbo->code());
}

} // namespace zol

#include "registries/forms/RegistryOperations.h"

#include "archive/Tdm.h"
#include "fiscal/CodeLengthRules.h"
#include "forms/ConflictPrompt.h"
#include "interaction/Interaction.h"
#include "registries/forms/TdlgImpresa.h"
#include "registries/forms/TdlgProfessionista.h"
#include "registries/forms/TdlgRichAz.h"
#include "registries/forms/TdlgRichPers.h"
#include "registries/forms/TdlgSelTipoRich.h"
#include "registries/forms/TdlgSeleziona.h"

namespace zol {

namespace {

int g_selectedId = 0;
int g_selectedIdComune = 0;

// Shows an editor on the row in insert or edit, and posts the row when the editor is accepted.
// When the archive refuses the row (a locked file, a full disk), the user is told why and the
// editor comes back with what was typed, to try again or to leave with "Annulla"; leaving cancels
// the row, which restores the stored values (or drops a new row).
bool runEditor(Table& table, QDialog& editor)
{
    bool conflicted = false;
    while (editor.exec() == QDialog::Accepted) {
        if (table.post())
            return true;
        if (table.isServerLost())
            continue; // told by the data module; the editor comes back with what was typed
        if (table.isConflict()) {
            // Another clerk saved this row meanwhile: the editor comes back with the stored
            // values when the user reloads them, else with what was typed.
            conflicted = true;
            if (askReloadAfterConflict(table, editor.windowTitle()) == ConflictOutcome::Gone)
                return false;
            continue;
        }
        ui().error(QStringLiteral("Impossibile salvare nella tabella %1:\n%2").arg(table.tableName(), table.errorString()),
                   editor.windowTitle());
    }
    table.cancel();
    // What the lists show after giving up is what the other clerk stored, not the row as read.
    if (conflicted)
        table.refresh();
    return false;
}

// The row the editor works on: the caller's row in insert or edit; a row in browse is put in edit.
bool ready(Table& table)
{
    if (table.isEditing())
        return true;
    if (!table.isActive() || table.isEmpty() || !table.edit()) {
        if (!table.errorString().isEmpty())
            ui().error(table.errorString());
        return false;
    }
    return true;
}

} // namespace

int SelectFromList(Tdm& dm, QWidget* parent, const QString& kind)
{
    g_selectedId = 0;
    const QChar k = kind.isEmpty() ? QChar() : kind.at(0).toUpper();
    TdlgSeleziona dlg(dm, k, parent);
    if (dlg.exec() == QDialog::Accepted) {
        g_selectedId = int(dlg.chosenId());
        if (k != QLatin1Char('R') && k != QLatin1Char('P'))
            g_selectedIdComune = int(dlg.chosenIdComune());
    }
    return g_selectedId;
}

int SelectedId()
{
    return g_selectedId;
}

int SelectedIdComune()
{
    return g_selectedIdComune;
}

bool EditRichiedente(Tdm& dm, QWidget* parent)
{
    Table& t = dm.ttRICHIEDENTI;
    if (!ready(t))
        return false;
    if (CodeRules::trimBlanks(t.text(QStringLiteral("TIPO_RICHIEDENTE"))).isEmpty()) {
        TdlgSelTipoRich chooser(dm, parent);
        if (chooser.exec() != QDialog::Accepted) {
            // No kind, no editor: a new row is dropped, an edit is given up.
            t.cancel();
            return false;
        }
    }
    const QString kind = t.text(QStringLiteral("TIPO_RICHIEDENTE"));
    if (kind == QLatin1String("P")) {
        TdlgRichPers dlg(dm, parent);
        return runEditor(t, dlg);
    }
    if (kind == QLatin1String("A")) {
        TdlgRichAz dlg(dm, parent);
        return runEditor(t, dlg);
    }
    t.cancel();
    return false;
}

bool EditProfessionista(Tdm& dm, QWidget* parent)
{
    Table& t = dm.ttPROFESSIONISTI;
    if (!ready(t))
        return false;
    TdlgProfessionista dlg(dm, parent);
    return runEditor(t, dlg);
}

bool EditImpresa(Tdm& dm, QWidget* parent)
{
    Table& t = dm.ttIMPRESE;
    if (!ready(t))
        return false;
    TdlgImpresa dlg(dm, parent);
    return runEditor(t, dlg);
}

namespace {

// Appends a row with the values given, for an editor to complete.
bool appendWith(Table& t, const QList<QPair<QString, QString>>& values)
{
    if (!t.isActive()) {
        ui().error(t.errorString().isEmpty() ? QStringLiteral("La tabella %1 non è aperta.").arg(t.tableName())
                                             : t.errorString());
        return false;
    }
    if (!t.append()) {
        ui().error(t.errorString());
        return false;
    }
    for (const auto& [field, value] : values) {
        if (!t.setValue(field, value)) {
            ui().error(t.errorString());
            t.cancel();
            return false;
        }
    }
    return true;
}

} // namespace

bool NewRichiedenteFromCode(Tdm& dm, QWidget* parent, const QString& code)
{
    Table& t = dm.ttRICHIEDENTI;
    const QString typed = CodeRules::trimBlanks(code);
    const QString kind = CodeRules::applicantKindForCode(typed);
    if (!appendWith(t, {{QStringLiteral("TIPO_RICHIEDENTE"), kind}, {QStringLiteral("PERS_CF"), typed}}))
        return false;
    if (kind == QLatin1String("P")) {
        TdlgRichPers dlg(dm, parent);
        return runEditor(t, dlg);
    }
    TdlgRichAz dlg(dm, parent);
    return runEditor(t, dlg);
}

bool NewProfessionistaFromCode(Tdm& dm, QWidget* parent, const QString& code)
{
    Table& t = dm.ttPROFESSIONISTI;
    if (!appendWith(t, {{QStringLiteral("CODICE_FISCALE"), CodeRules::trimBlanks(code)}}))
        return false;
    TdlgProfessionista dlg(dm, parent);
    return runEditor(t, dlg);
}

bool NewImpresaFromCode(Tdm& dm, QWidget* parent, const QString& code)
{
    Table& t = dm.ttIMPRESE;
    if (!appendWith(t, {{QStringLiteral("PARTITA_IVA"), CodeRules::trimBlanks(code)}}))
        return false;
    TdlgImpresa dlg(dm, parent);
    return runEditor(t, dlg);
}

} // namespace zol

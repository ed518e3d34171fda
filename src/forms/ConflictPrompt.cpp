#include "forms/ConflictPrompt.h"

#include "archive/Table.h"
#include "interaction/Interaction.h"

namespace zol {

QString conflictQuestion(const QString& conflict)
{
    return conflict + QStringLiteral("\n\nRicaricare i dati come sono ora nell'archivio? Scegliendo No restano "
                                     "sullo schermo i dati inseriti, che non sono stati salvati.");
}

ConflictOutcome askReloadAfterConflict(Table& table, const QString& title)
{
    const QString conflict = table.errorString();
    const int answer = ui().message(title, conflictQuestion(conflict), Interaction::Icon::Warning,
                                    Interaction::Yes | Interaction::No, Interaction::Yes);
    if (answer != Interaction::Yes)
        return ConflictOutcome::Kept;
    const TableDef* def = Schema::table(table.tableName());
    const QString keyColumn = def ? def->keyColumn : QString();
    const QVariant key = table.value(keyColumn);
    // The rows are read again without this clerk's changes; the row is found again by its key.
    table.cancel();
    table.refresh();
    if (!key.isNull() && table.locate(keyColumn, key) && table.edit())
        return ConflictOutcome::Reloaded;
    // The conflict's second line names the table and the record.
    ui().error(QStringLiteral("Il dato è stato eliminato da un altro utente nel frattempo.\n") +
                   conflict.section(QLatin1Char('\n'), 1, 1),
               title);
    return ConflictOutcome::Gone;
}

} // namespace zol

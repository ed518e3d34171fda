#pragma once

#include <QString>

namespace zol {

class Table;

enum class ConflictOutcome {
    Reloaded, // the row is in edit again with the values stored now: the editor shows them
    Kept,     // the input stays in the row being edited, to be copied or given up with "Annulla"
    Gone      // the row was deleted meanwhile: nothing is left to edit, the editor closes
};

// What an editor does when saving its row met another clerk's change (Table::isConflict()):
// tells the user, with the table and the record, and asks whether to reload the stored values.
ConflictOutcome askReloadAfterConflict(Table& table, const QString& title);

// The question's text, after the conflict message of the table.
QString conflictQuestion(const QString& conflict);

} // namespace zol

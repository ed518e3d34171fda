/*
 * Runs the migration's prompts without a user: the notice and every unresolved municipality name
 * become lines passed to the say callback.
 */
#include "upgrade/UnattendedMigration.h"

namespace zol {

void UnattendedMigrationDialogs::showNotice()
{
    if (m_say)
        m_say(QStringLiteral("L'archivio è di una versione precedente del programma: viene aggiornato."));
}

qlonglong UnattendedMigrationDialogs::chooseComune(const QString& name, const QList<Comune>& sameName)
{
    if (m_say)
        m_say(QStringLiteral("Il comune «%1» %2: resta senza comune.")
                  .arg(name, sameName.isEmpty() ? QStringLiteral("non è nell'elenco dei comuni")
                                                : QStringLiteral("è il nome di %1 comuni").arg(sameName.size())));
    // Always 0, whatever sameName holds.
    return 0;
}

} // namespace zol

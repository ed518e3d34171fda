#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace zol {

class Tdm;

// What keeps two clerks on one archive from giving the same number twice, or from deleting what
// the other has just linked: a write transaction that holds a lock named after the numbering (or
// the registry entry) until it ends. The second clerk waits there, then reads what the first
// committed.

// Starts the data module's transaction for writing at once: on the embedded archive the write
// lock of every table file is taken at BEGIN IMMEDIATE, so that a transaction that reads and
// then writes never meets another writer in between. False, with *error, when it cannot start
// (another operation is running, the archive stays locked past the wait: *busy then set).
bool startWriteTransaction(Tdm& dm, QString* error, bool* busy = nullptr);

// Inside the data module's transaction: waits for, and holds until the end of the transaction,
// the lock of the numbering (or the links) of table. The embedded archive holds its write lock
// from BEGIN IMMEDIATE; the server takes a transaction-level advisory lock named after the table.
bool lockForNumbering(Tdm& dm, const QString& table, QString* error);

// A column that names an entry of a registry: RICHIESTE.ID_RICHIEDENTE and
// BENEFICIARI.ID_RICHIEDENTE (applicants), MDPROF.ID_PROFESSIONISTA (the professional's id
// written as text), MDIMPR.ID_IMPRESA (companies). Nothing in the archive itself stops such a
// column from naming an entry that is gone: the linking and the deletion guards keep them true.
struct RegistryReference
{
    QString column;
    QString registry;    // the registry's table
    QString registryKey; // its key column
};
// The references a table's rows make (none for most tables).
QList<RegistryReference> registryReferencesOf(const QString& table);
// The registry entry a stored value names: 0 when it names none (missing, 0, not a number).
qlonglong referencedEntry(const QVariant& value);

// Linking: inside the data module's transaction, after the row that names the entry has been
// written in it. Tells whether the entry still exists and keeps it from being deleted until the
// transaction ends: the server locks the entry's row as a foreign key would (FOR KEY SHARE, which
// waits for a deletion in progress and then finds the row gone); on the embedded archive the
// write just made holds the write lock of the link's table file, which a deletion must take
// before it counts the links. False, with *error, when the archive could not be asked.
bool holdRegistryEntry(Tdm& dm, const RegistryReference& ref, qlonglong id, bool* exists, QString* error);

// The refusal of a row that names an entry another clerk has deleted meanwhile; table is the
// table of the row (RICHIESTE names an applicant, BENEFICIARI a beneficiary), entry the entry's
// words ("ROSSI MARIO ... (ID_RICHIEDENTE = 1)").
QString registryEntryGoneText(const QString& table, const QString& entry);

// Deleting: inside the deleter's write transaction (startWriteTransaction), before the links are
// counted. Locks the entry against new links and tells whether it still exists. A link being
// saved by another clerk is waited for as long as the embedded engine waits for a lock (3
// seconds); *busy is then set and the error says the entry is in use.
bool lockRegistryEntryForDeletion(Tdm& dm, const QString& registry, qlonglong id, bool* exists, bool* busy,
                                  QString* error);

// Whether the archive's last failure was a lock another clerk held past the wait (the embedded
// engine's busy wait, the server's lock_timeout): a COMMIT that could not take the write lock.
bool lastFailureWasBusy(Tdm& dm);

// The words of the refusals: how long a deletion waits for other clerks' links, and the
// reason given when that wait runs out or the archive stays locked.
inline constexpr int kLinkWaitMilliseconds = 3000;
inline const QString kRegistryEntryBusy =
    QStringLiteral("la voce, o una richiesta che la utilizza, è in uso da un altro utente in questo momento. "
                   "Riprovare più tardi.");

} // namespace zol

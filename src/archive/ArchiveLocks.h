#pragma once

#include <QString>

namespace zol {

class Tdm;

// What keeps two clerks on one archive from giving the same number twice, or from deleting what
// the other has just linked: a write transaction that holds a lock named after the numbering (or
// the registry) until it ends. The second clerk waits there, then reads what the first committed.

// Starts the data module's transaction for writing at once: on the embedded archive the write
// lock of every table file is taken at BEGIN IMMEDIATE, so that a transaction that reads and
// then writes never meets another writer in between. False, with *error, when it cannot start
// (another operation is running, the archive stays locked past the wait).
bool startWriteTransaction(Tdm& dm, QString* error);

// Inside the data module's transaction: waits for, and holds until the end of the transaction,
// the lock of the numbering (or the links) of table. The embedded archive holds its write lock
// from BEGIN IMMEDIATE; the server takes a transaction-level advisory lock named after the table.
bool lockForNumbering(Tdm& dm, const QString& table, QString* error);

} // namespace zol

/*
 * Describes the archive tables as they were in layout 1.0 by deriving them from the current
 * Schema, and uses that description to create a program folder or a single empty table file in the
 * old layout. build makes the changes, tables() keeps its result for the program's lifetime, and
 * every other function reads that list.
 */
#include "upgrade/LegacyLayout.h"

#include "archive/Connection.h"

#include <QFileInfo>

namespace zol::LegacyLayout {
namespace {

QList<TableDef> build()
{
    QList<TableDef> out;
    // t is a copy, so the edits below leave Schema::tables() unchanged.
    for (TableDef t : Schema::tables()) {
        const QString& n = t.name;
        const bool plainKey = n == QLatin1String("RICHIEDENTI") || n == QLatin1String("PROFESSIONISTI") ||
                              n == QLatin1String("IMPRESE") || n == QLatin1String("MDPROF") ||
                              n == QLatin1String("MDIMPR");
        if (plainKey) {
            // In these five tables the key column becomes a plain Integer.
            for (ColumnDef& c : t.columns)
                if (c.name == t.keyColumn)
                    c.type = ColumnType::Integer;
        }
        if (n == QLatin1String("RICHIEDENTI") || n == QLatin1String("IMPRESE")) {
            // The municipality ids came with layout 1.1.
            QList<ColumnDef> kept;
            for (const ColumnDef& c : std::as_const(t.columns))
                if (c.name != QLatin1String("ID_COMUNE") && c.name != QLatin1String("ID_COMUNE_AZ"))
                    kept << c;
            t.columns = kept;
        }
        // Every table, changed or not, is stamped with version 1.0.
        t.major = 1;
        t.minor = 0;
        out << t;
    }
    return out;
}

} // namespace

const QList<TableDef>& tables()
{
    // Built once on first use; table() returns pointers into this list, which stay valid for the
    // rest of the program.
    static const QList<TableDef> all = build();
    return all;
}

const TableDef* table(const QString& name)
{
    // Names match regardless of case, so "richiedenti" finds RICHIEDENTI.
    for (const TableDef& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool createProgramFolder(const QString& folder, QString* error, const Installer::StepFunction& step)
{
    return Installer::createProgramFolder(folder, error, step, tables());
}

bool createTableFile(const QString& path, const QString& name, QString* error)
{
    const TableDef* def = table(name);
    if (!def) {
        *error = QStringLiteral("La tabella %1 non fa parte dell'archivio.").arg(name);
        return false;
    }
    // An existing file is never overwritten.
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("Il file %1 esiste già.").arg(path);
        return false;
    }
    Connection c;
    // All statements run between BEGIN and COMMIT; the && chain stops at the first failure, and
    // the connection's error text is reported.
    bool ok = c.open(path, true) && c.exec(QStringLiteral("BEGIN"));
    for (const QString& sql : def->createStatements())
        ok = ok && c.exec(sql);
    // The file's user_version records the version given by the table's definition.
    ok = ok && c.exec(QStringLiteral("PRAGMA user_version=%1").arg(def->userVersion()));
    ok = ok && c.exec(QStringLiteral("COMMIT"));
    if (!ok)
        *error = c.error().text;
    return ok;
}

} // namespace zol::LegacyLayout

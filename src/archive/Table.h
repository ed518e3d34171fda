#pragma once

#include "archive/Dataset.h"

namespace zol {

class Connection;
class Tdm;

// A view on one table of the archive (ttDENUNCE ... ttCOMUNI, and the scratch tables T1 and
// T2). It holds the rows of its table, or, when linked to a master view, only the rows whose
// link column equals the master's key; a row appended to it receives that key. Derived columns
// (lookups and calculated ones) are added by the data module.
class Table : public Dataset
{
    Q_OBJECT
public:
    Table(Tdm* dm, const QString& viewName, const QString& tableName, QObject* parent = nullptr);

    QString tableName() const { return m_table; }
    QString displayName() const override { return m_table.isEmpty() ? name() : m_table; }
    // The scratch tables are pointed at a table before they are opened.
    void setTableName(const QString& table);
    QString fileName() const { return m_table + QStringLiteral(".DAT"); }

    // Shows only the rows whose detailField equals masterField of master's current row.
    void setMaster(Table* master, const QString& masterField, const QString& detailField);
    Table* master() const { return m_master; }

    struct Lookup
    {
        QString name;
        ColumnType type;
        int width;
        std::function<QVariant(const Table&, const QVariantList& row)> compute;
    };
    void addLookup(const Lookup& lookup) { m_lookups.append(lookup); }

    // Reads the table's columns and rows; false (with errorString) when the table file is not attached.
    bool open();
    bool refresh() override;
    void close() override;

    // A column of the stored row, by name, for lookups.
    QVariant rowValue(const QVariantList& row, const QString& column) const;
    // The words for the row with this key among the rows the view holds (name and key, as the
    // user's messages give them); empty when the view does not hold it. Reads nothing.
    QString heldRowDescription(const QVariant& key) const;

protected:
    void readPendingRows() override;
    bool insertRow(Row& row) override;
    bool updateRow(const Row& before, Row& after) override;
    bool deleteRow(const Row& row) override;
    QVariant derivedValue(const Row& row, int field) const override;
    void initNewRow(Row& row) override;
    void beginBulkRead() override;
    void endBulkRead() override;

private:
    bool readColumns();
    bool readRows(QList<Row>& rows);
    QVariant fromStore(const Field& f, const QVariant& v) const;
    void masterMoved();
    QVariant masterKey() const;
    QString qualified() const;
    // A column's name in a statement, and what names a row in WHERE (rowid, or the key on the server).
    QString column(const QString& name) const;
    QString rowKey() const;
    bool onServer() const;
    bool setStoredFields(QList<Field> fields);
    // SQL that holds when a column equals a bound value, NULL included.
    QString sameAs(const QString& col) const;
    // The table's words for a row in the user's messages (name, description, key).
    QString recordDescription(const Row& row) const;
    enum class Stored { Same, Changed, Gone, Failed };
    // raw receives the stored values as they stand when the row is still there.
    Stored compareStored(const Row& asRead, QVariantList* raw);
    // Runs statement (an UPDATE ... SET or a DELETE, without WHERE) on the row as read, only
    // where it still holds those values; false with a conflict when another clerk changed it.
    // Runs write (the insert or update of row) and, in the same transaction, holds every registry
    // entry the row names anew (before is null for a new row): the row is refused, and nothing
    // of it written, when another clerk has deleted such an entry. A row that names none is
    // written as it is.
    bool insertNewRow(Row& row);
    bool writeLinking(const Row* before, const Row& row, const std::function<bool()>& write);
    bool guardedWrite(const QString& statement, QVariantList values, const Row& asRead, const QString& failure);

    Tdm* m_dm;
    QString m_table;
    Table* m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    QList<Lookup> m_lookups;
    QVariant m_loadedKey;  // the master key the rows were read for
    int m_storedCount = 0; // fields before the derived ones; field 0 is the rowid
};

} // namespace zol

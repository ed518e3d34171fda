#pragma once

#include "archive/Schema.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace zol {

// A set of rows with a current row, as every window and routine of the program sees its data:
// the table views of the data module, the scratch queries and the in-memory tables.
//
// Rows are walked with first()/next() until eof(); the current row is read with value().
// append() and edit() open a row buffer that setValue() fills and post() writes (cancel()
// throws away). Values: texts as QString, whole numbers as qlonglong, dates as QDate, a
// missing value as a null QVariant. An empty text is stored as a missing value.
//
// Before the current row changes (first, next, moveTo, append, remove, a reload...), the row
// being edited is saved, and so are the rows being edited in the data sets that follow this one
// as details. A row that cannot be saved is never dropped: the data set tells the user why
// through the seam (the message names the field), keeps the row current and in edit, and the
// move returns false with eof() and bof() true, so that a walk over the rows ends there.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    struct Field
    {
        QString name;
        ColumnType type = ColumnType::Text;
        int width = 0;        // characters, for texts
        bool derived = false; // computed when read, never stored
    };

    explicit Dataset(const QString& name, QObject* parent = nullptr);

    QString name() const { return objectName(); }
    // The name of the data for the user's messages (the table's name for a view).
    virtual QString displayName() const { return name(); }
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }

    const QList<Field>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // without regard to case; -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;

    int rowCount() const
    {
        ensureRows();
        return int(m_rows.size());
    }
    bool isEmpty() const
    {
        ensureRows();
        return m_rows.isEmpty();
    }
    int recNo() const // 0-based; -1 when empty
    {
        ensureRows();
        return m_current;
    }
    bool eof() const
    {
        ensureRows();
        return m_eof || m_rows.isEmpty();
    }
    bool bof() const
    {
        ensureRows();
        return m_bof || m_rows.isEmpty();
    }
    // Each says whether the current row is now where it was asked to go: false on an empty data
    // set, past the last (next) or before the first (prior) row, and when a row being edited
    // could not be saved.
    bool first();
    bool last();
    bool next();
    bool prior();
    bool moveTo(int row);

    // The current row (the row buffer while inserting or editing).
    QVariant value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString(); }
    qlonglong integer(const QString& field) const { return value(field).toLongLong(); }
    // Any row, with derived columns; used by grids and reports.
    QVariant valueAt(int row, int field) const;
    QVariant valueAt(int row, const QString& field) const { return valueAt(row, fieldIndex(field)); }

    bool setValue(const QString& field, const QVariant& value);
    bool append();
    bool edit();
    bool post();
    void cancel();
    bool remove();

    // Makes current the first row whose field equals value (texts without regard to case).
    bool locate(const QString& field, const QVariant& value);

    // Saves the row being edited here and in the data sets that follow this one. False when one
    // of them cannot be saved: the user has been told why, the row stays in edit.
    bool postPending();
    // A data set whose rows follow this one's current row (a detail view).
    void addDetail(Dataset* detail);

    // Re-reads the rows, keeping the current row where it can.
    virtual bool refresh() { return true; }
    virtual void close();

    // Puts the rows in the order of one field (numbers as numbers, dates as dates, texts in
    // Italian alphabetical order, missing values first when ascending). The current row stays
    // current; the order holds when the rows are read again, until clearSort(). Rows appended
    // afterwards go to the end, as a new row always does. A grid calls this when its column
    // heading is clicked; false when the field does not exist.
    bool sortBy(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort();
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    QString errorString() const { return m_error; }
    // The last post() or remove() failed because another clerk changed or deleted the row since
    // it was read: errorString() then holds conflictMessage() with the table and the record.
    bool isConflict() const { return m_conflict; }
    // The last failure came from the server archive's connection breaking: the user has been
    // told by the data module, and nothing more is to be said of it.
    bool isServerLost() const { return m_serverLost; }

    // Run right after a row is appended, before anyone sees it (ttRICHIESTEAfterInsert).
    std::function<void(Dataset&)> afterInsert;

signals:
    void currentChanged();
    // The rows are about to be replaced as a whole / have been (opened, read again, closed).
    void aboutToResetRows();
    void rowsReset();
    void rowChanged(int row);
    // One row comes or goes; the "about to" signal comes before the rows change, the other after.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // The same rows in another order: newRowOf[old row] is where each row went.
    void aboutToReorderRows();
    void rowsReordered(const QList<int>& newRowOf);
    void stateChanged();

protected:
    using Row = QVariantList;

    // Storage hooks of the subclasses. insertRow fills in what the store assigned (the key).
    virtual bool insertRow(Row& row) = 0;
    virtual bool updateRow(const Row& before, Row& after) = 0;
    virtual bool deleteRow(const Row& row) = 0;
    virtual QVariant derivedValue(const Row& row, int field) const;
    // Values a new row starts with (the master's key).
    virtual void initNewRow(Row& row) { Q_UNUSED(row); }
    // Around a read of one derived field on every row (a sort): a view may keep what it looks up.
    virtual void beginBulkRead() {}
    virtual void endBulkRead() {}

    void setFields(const QList<Field>& fields);
    // Replaces the rows (in the sort order when one is set); current is a row of rows.
    void setRows(QList<Row> rows, int current = 0);
    // The rows are read at the first look at them, through readPendingRows(): a table of many
    // rows costs nothing until someone uses it. Announced as a reset, as setRows does.
    void deferRows();
    bool rowsPending() const { return m_pending; }
    // Reads the deferred rows into m_rows with the first row current; no signal is sent, as
    // nobody has seen the rows missing.
    virtual void readPendingRows() {}
    // rows put in the order of the sort field, when one is set.
    QList<Row> inSortOrder(QList<Row> rows) const;
    void setState(State s);
    void setError(const QString& e) { m_error = e; }
    void setConflict(const QString& e)
    {
        m_error = e;
        m_conflict = true;
    }
    bool checkValue(const Field& f, const QVariant& v, QVariant* normalised);
    // Tells the user that the row being edited could not be saved, and why.
    void reportRefusedPost();
    const Row& rowAt(int i) const { return m_rows.at(i); }
    Row& rowRef(int i) { return m_rows[i]; }

    QList<Field> m_fields;
    QList<Row> m_rows;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    Row m_buffer;   // the row being inserted or edited
    Row m_original; // the row before the edit
    QString m_error;
    bool m_conflict = false;
    bool m_serverLost = false;

private:
    void ensureRows() const
    {
        if (m_pending) {
            auto* self = const_cast<Dataset*>(this);
            self->m_pending = false;
            self->readPendingRows();
        }
    }
    bool m_pending = false;
    bool refuseMove();
    QList<QPointer<Dataset>> m_details;
    // The positions of rows in the order of the sort field.
    QList<int> sortedOrder(const QList<Row>& rows) const;
    void removeRowAt(int row);
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The key by which texts are put in alphabetical order, as an Italian reader orders them: letters
// without their accents and without regard to case (FORLÌ before FORLIMPOPOLI, D'ANGELO before
// DA SILVA). Texts with the same key are then ordered as they are written (the accented after).
QString alphabeticalKey(const QString& text);

// Texts for the user on a value that cannot be stored.
QString fieldTooLongMessage(const QString& field, int width, int length);
QString fieldBadCharMessage(const QString& field, const QString& character);
// What the user is told when a row was changed by another clerk since it was read.
QString conflictMessage(const QString& table, const QString& record);

} // namespace zol

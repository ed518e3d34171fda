/*
 * Describes the archive's ten tables once, as data, and turns each description into the SQLite
 * statements that create it. buildTables fills the list a single time behind Schema::tables(), a
 * function-local static, and the lookups table() and TableDef::column() compare names
 * case-insensitively and return pointers into it, or nullptr. Because the list is never rebuilt,
 * pointers from Schema::table stay valid until the program ends. declaredType maps each column
 * kind to its SQL type, and createStatements uses it to build one CREATE TABLE and then one CREATE
 * INDEX per index.
 */
#include "archive/Schema.h"

namespace zol {
namespace {

// The column helpers fill ColumnDef in the order name, type, width, legacy flag; width is used
// only by Text and is 0 for every other kind.
ColumnDef autoInc(const char* n)
{
    return {QString::fromLatin1(n), ColumnType::AutoInc, 0, false};
}
ColumnDef integer(const char* n, bool legacy = false)
{
    return {QString::fromLatin1(n), ColumnType::Integer, 0, legacy};
}
ColumnDef smallInt(const char* n)
{
    return {QString::fromLatin1(n), ColumnType::SmallInt, 0, false};
}
ColumnDef text(const char* n, int w, bool legacy = false)
{
    return {QString::fromLatin1(n), ColumnType::Text, w, legacy};
}
ColumnDef date(const char* n)
{
    return {QString::fromLatin1(n), ColumnType::Date, 0, false};
}
// Builds a single-column index; unique defaults to false, and only COMUNI's ID index sets it.
IndexDef index(const char* n, const char* col, bool unique = false)
{
    return {QString::fromLatin1(n), {QString::fromLatin1(col)}, unique};
}

QList<TableDef> buildTables()
{
    // A named constant lets the lists below read text("X", 1, legacy) instead of a bare true.
    constexpr bool legacy = true;
    QList<TableDef> t;
    // DESCRIZIONE holds "Denuncia n. %d / %d"; NOME_FILE a full path.
    t.append({QStringLiteral("DENUNCE"),
              {autoInc("ID_DENUNCIA"), integer("ANNO"), integer("PROGRESSIVO"), text("DESCRIZIONE", 40),
               date("DATA_CREAZIONE"), text("STATO", 1), text("NOME_FILE", 255)},
              {},
              QStringLiteral("ID_DENUNCIA"),
              QStringLiteral("ID_DENUNCIA"),
              1,
              1});
    // The columns marked legacy here repeat names that other tables also carry, such as TIPO_UNITA
    // to SUBALTERNO in CATASTO, ID_PROFESSIONISTA and ID_IMPRESA; here FOGLIO and PARTICELLA are
    // integers.
    t.append({QStringLiteral("RICHIESTE"),
              {autoInc("ID_RICHIESTA"),
               integer("ID_DENUNCIA"),
               text("TIPO_REC", 1),
               integer("ID_RICHIEDENTE"),
               text("QUALIFICA_RICHIEDENTE", 1),
               text("TIPOLOGIA_INTERVENTO", 1),
               text("NUMERO_PROTOCOLLO", 16),
               text("TIPOLOGIA_RICHIESTA", 1),
               date("DATA_PRESENTAZIONE"),
               date("DATA_INIZIO"),
               date("DATA_FINE"),
               text("INDIRIZZO", 35),
               date("DATA_CREAZIONE"),
               smallInt("NUM_TRASM"),
               integer("PADRE"),
               text("TIPO_UNITA", 1, legacy),
               text("SEZIONE", 3, legacy),
               integer("FOGLIO", legacy),
               integer("PARTICELLA", legacy),
               integer("ESTENSIONE_PARTICELLA", legacy),
               text("TIPO_PARTICELLA", 1, legacy),
               integer("SUBALTERNO", legacy),
               integer("ID_PROFESSIONISTA", legacy),
               text("QUALIFICA_PROFESSIONISTA", 1, legacy),
               integer("ID_IMPRESA", legacy),
               text("COMUNE_IMPRESA", 40, legacy),
               text("PROV_IMPRESA", 2, legacy)},
              // IDX_RICHIEDENTE: the deletion guard of the applicants counts by it.
              {index("DENUNCIA_IDX", "ID_DENUNCIA"), index("IDX_RICHIEDENTE", "ID_RICHIEDENTE")},
              QStringLiteral("ID_RICHIESTA"),
              QStringLiteral("ID_RICHIESTA"),
              1,
              0});
    t.append({QStringLiteral("RICHIEDENTI"),
              {autoInc("ID_RICHIEDENTE"), text("TIPO_RICHIEDENTE", 1), text("PERS_CF", 16), text("PERS_COGNOME", 26),
               text("PERS_NOME", 25), text("PERS_SESSO", 1), date("PERS_DNASCITA"), text("PERS_CNASCITA", 40, legacy),
               text("PERS_PNASCITA", 2, legacy), text("AZ_DENOMINAZIONE", 50), text("AZ_COMUNE", 40, legacy),
               text("AZ_PROVINCIA", 2, legacy), integer("ID_COMUNE"), integer("ID_COMUNE_AZ")},
              {},
              QStringLiteral("ID_RICHIEDENTE"),
              QStringLiteral("ID_RICHIEDENTE"),
              2,
              0});
    t.append({QStringLiteral("IMPRESE"),
              {autoInc("ID_IMPRESA"), text("PARTITA_IVA", 11), text("DENOMINAZIONE", 50), text("COMUNE", 40, legacy),
               text("PROVINCIA", 2, legacy), integer("ID_COMUNE")},
              {},
              QStringLiteral("ID_IMPRESA"),
              QStringLiteral("ID_IMPRESA"),
              2,
              0});
    t.append({QStringLiteral("PROFESSIONISTI"),
              {autoInc("ID_PROFESSIONISTA"), text("CODICE_FISCALE", 16), text("COGNOME", 26), text("NOME", 25),
               integer("ALBO"), text("PROVINCIA_ALBO", 2), text("NUMERO_ISCRIZIONE", 10)},
              {},
              QStringLiteral("ID_PROFESSIONISTA"),
              QStringLiteral("ID_PROFESSIONISTA"),
              2,
              0});
    t.append({QStringLiteral("BENEFICIARI"),
              {autoInc("ID_BENEFICIARIO"), integer("ID_RICHIESTA"), text("QUALIFICA", 1), integer("ID_RICHIEDENTE")},
              {index("IDX_RICHIESTA", "ID_RICHIESTA"), index("IDX_RICHIEDENTE", "ID_RICHIEDENTE")},
              QStringLiteral("ID_BENEFICIARIO"),
              QStringLiteral("ID_BENEFICIARIO"),
              1,
              0});
    // CATASTO holds FOGLIO, PARTICELLA and the other parcel fields as text of fixed width, one row
    // per parcel, each linked by ID_RICHIESTA and indexed on it.
    t.append(
        {QStringLiteral("CATASTO"),
         {autoInc("ID_CATASTO"), integer("ID_RICHIESTA"), text("TIPO_UNITA", 1), text("SEZIONE", 3), text("FOGLIO", 5),
          text("PARTICELLA", 5), text("EST_PARTICELLA", 4), text("TIPO_PARTICELLA", 1), text("SUBALTERNO", 4)},
         {index("IDX_RICHIESTA", "ID_RICHIESTA")},
         QStringLiteral("ID_CATASTO"),
         QStringLiteral("ID_CATASTO"),
         1,
         0});
    t.append({QStringLiteral("MDPROF"),
              {autoInc("ID_MDPROF"), integer("ID_RICHIESTA"), text("ID_PROFESSIONISTA", 10), text("QUALIFICA", 1)},
              {index("IDX_RICHIESTA", "ID_RICHIESTA"), index("IDX_PROFESSIONISTA", "ID_PROFESSIONISTA")},
              QStringLiteral("ID_MDPROF"),
              QStringLiteral("ID_MDPROF"),
              2,
              0});
    t.append({QStringLiteral("MDIMPR"),
              {autoInc("ID_MDIMPR"), integer("ID_RICHIESTA"), integer("ID_IMPRESA"), integer("ID_COMUNE")},
              {index("IDX_RICHIESTA", "ID_RICHIESTA"), index("IDX_IMPRESA", "ID_IMPRESA")},
              QStringLiteral("ID_MDIMPR"),
              QStringLiteral("ID_MDIMPR"),
              2,
              0});
    // COMUNI is the only table whose key column is not first. Its columns begin CODICE, NOME,
    // PROV, CAP, the order of the municipality lines, and the autoincrement ID comes last. The
    // second key string is two columns, "NOME, ID", where every other table repeats its key
    // column.
    t.append({QStringLiteral("COMUNI"),
              {text("CODICE", 4), text("NOME", 50), text("PROV", 2), text("CAP", 5), autoInc("ID")},
              {index("ttCOMUNIIndex1", "ID", true), index("idx_nome", "NOME")},
              QStringLiteral("ID"),
              QStringLiteral("NOME, ID"),
              1,
              0});
    return t;
}

} // namespace

// Linear, case-insensitive search over columns. The pointer returned points into this TableDef's
// list, so it is only good while that TableDef lives unchanged; an unknown name gives nullptr.
const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// For example, IMPRESE gives only "CREATE TABLE IMPRESE (ID_IMPRESA INTEGER PRIMARY KEY
// AUTOINCREMENT, PARTITA_IVA VARCHAR(11), ...)". COMUNI adds "CREATE UNIQUE INDEX ttCOMUNIIndex1
// ON COMUNI (ID)" and "CREATE INDEX idx_nome ON COMUNI (NOME)". Names go in as they stand, without
// quoting.
QStringList TableDef::createStatements() const
{
    QStringList cols;
    for (const ColumnDef& c : columns)
        cols << c.name + QLatin1Char(' ') + Schema::declaredType(c);
    QStringList out;
    // The table statement comes first because each CREATE INDEX needs its table to exist; callers
    // have to run the list in order.
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(name, cols.join(QStringLiteral(", ")));
    for (const IndexDef& i : indexes) {
        // Index names are per database file in SQLite, so the same name may serve several tables.
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, name,
                        i.columns.join(QStringLiteral(", ")));
    }
    return out;
}

namespace Schema {

// The list is built on the first call, which C++ makes thread-safe for a local static, and it
// lives until the program exits, so the references and pointers handed out never dangle.
const QList<TableDef>& tables()
{
    static const QList<TableDef> all = buildTables();
    return all;
}

// Gives nullptr for a name that is not one of the ten tables; the comparison ignores case, so
// "comuni" finds COMUNI.
const TableDef* table(const QString& name)
{
    for (const TableDef& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// A column gets its primary key through its declared type: AutoInc carries PRIMARY KEY
// AUTOINCREMENT, so no table statement needs a separate key clause. Text becomes VARCHAR with its
// width; text("PROV", 2), for example, gives VARCHAR(2).
QString declaredType(const ColumnDef& column)
{
    switch (column.type) {
    case ColumnType::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(column.width);
    }
    // Reached only by a value outside the enum, which then gets an empty type.
    return {};
}

} // namespace Schema
} // namespace zol

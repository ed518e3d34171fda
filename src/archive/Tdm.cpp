/*
 * Runs the data module: it picks the archive (table files in a data folder, or a server), opens
 * the connection, settles an interrupted restore and runs the upgrade hooks, then opens the ten
 * table views, with RICHIESTE a detail of DENUNCE and four tables details of RICHIESTE. It maps
 * engine errors to archive error codes and Italian texts, and computes derived lookup columns
 * through statements prepared once, with a row cache on the server that lasts until the event loop
 * runs again. Transactions cover all views together. A lost server connection is told to the user
 * once, with the offer to reconnect; m_lookupsRunning, m_inLossHandler, m_lossUnmended and
 * m_closingAfterLoss coordinate that telling with lookups that are already running.
 */
#include "archive/Tdm.h"

#include "archive/ArchiveSettings.h"
#include "archive/ServerSchema.h"
#include "archive/Settings.h"
#include "archive/TableRepair.h"
#include "archive/TableSwap.h"
#include "interaction/Interaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <sqlite3.h>

namespace zol {

namespace {

// Title of every message about the server archive.
const QString kServerTitle = QStringLiteral("Archivio sul server");
// Appended to the message when the server is lost during an operation.
const QString kLossChoice = QStringLiteral(
    "\n\nL'operazione in corso non è stata completata e nulla ne è stato salvato. \"Riprova\" si collega di "
    "nuovo al server; \"Chiudi il programma\" termina il programma senza salvare altro.");
// Appended to the message when the server cannot be reached at start.
const QString kStartChoice = QStringLiteral(
    "\n\n\"Riprova\" tenta di nuovo il collegamento; \"Chiudi il programma\" termina il programma.");

} // namespace

// --- ArchiveError

bool ArchiveError::isDamage() const
{
    // Damage means broken structures or I/O errors of a table file; a missing or locked table and
    // the other codes are not damage.
    switch (code) {
    case BlobEndReached:
    case HeaderCorrupt:
    case DataRecordCorrupt:
    case BlobBlockCorrupt:
    case IndexPageCorrupt:
    case ReadError:
    case WriteError:
    case InvalidBlobOffset:
    case InvalidIndexField:
    case InvalidBlobLength:
        return true;
    default:
        return false;
    }
}

ArchiveError ArchiveError::fromSql(const SqlError& e, const QString& fileName)
{
    ArchiveError a;
    switch (e.code) {
    // No error: a default-constructed ArchiveError is returned.
    case SQLITE_OK:
        return a;
    case SQLITE_NOTADB:
        a.code = HeaderCorrupt;
        a.text = QStringLiteral("L'intestazione della tabella \"%1\" è danneggiata.").arg(fileName);
        break;
    case SQLITE_CORRUPT:
        // Decided from the engine's message text: a message that mentions "index" gives
        // IndexPageCorrupt, any other corruption gives DataRecordCorrupt.
        a.code = e.text.contains(QLatin1String("index"), Qt::CaseInsensitive) ? IndexPageCorrupt : DataRecordCorrupt;
        a.text = QStringLiteral("La tabella \"%1\" è danneggiata (%2).").arg(fileName, e.text);
        break;
    case SQLITE_IOERR:
        // Only a failed write or fsync counts as a write error; every other I/O failure is
        // reported as a read error.
        a.code = (e.extended == SQLITE_IOERR_WRITE || e.extended == SQLITE_IOERR_FSYNC) ? WriteError : ReadError;
        a.text =
            QStringLiteral("Errore di %1 sulla tabella \"%2\" (%3).")
                .arg(a.code == WriteError ? QStringLiteral("scrittura") : QStringLiteral("lettura"), fileName, e.text);
        break;
    case SQLITE_CANTOPEN:
        a.code = TableMissing;
        a.text = QStringLiteral("La tabella \"%1\" non si trova nella cartella dei dati.").arg(fileName);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        a.code = TableLocked;
        a.text = QStringLiteral("La tabella \"%1\" è in uso da un altro programma.").arg(fileName);
        break;
    default:
        // Any other engine code is offset from Other, e.g. SQLITE_FULL (13) gives Other + 13.
        a.code = Other + e.code;
        a.text = QStringLiteral("Impossibile aprire la tabella \"%1\": %2").arg(fileName, e.text);
        break;
    }
    return a;
}

// --- Tdm

Tdm::Tdm(const QString& programFolder, QObject* parent)
    : QObject(parent), ttDENUNCE(this, QStringLiteral("ttDENUNCE"), QStringLiteral("DENUNCE"), this),
      ttRICHIESTE(this, QStringLiteral("ttRICHIESTE"), QStringLiteral("RICHIESTE"), this),
      ttRICHIEDENTI(this, QStringLiteral("ttRICHIEDENTI"), QStringLiteral("RICHIEDENTI"), this),
      ttIMPRESE(this, QStringLiteral("ttIMPRESE"), QStringLiteral("IMPRESE"), this),
      ttPROFESSIONISTI(this, QStringLiteral("ttPROFESSIONISTI"), QStringLiteral("PROFESSIONISTI"), this),
      ttBENEFICIARI(this, QStringLiteral("ttBENEFICIARI"), QStringLiteral("BENEFICIARI"), this),
      ttCATASTO(this, QStringLiteral("ttCATASTO"), QStringLiteral("CATASTO"), this),
      ttMDPROF(this, QStringLiteral("ttMDPROF"), QStringLiteral("MDPROF"), this),
      ttMDIMPR(this, QStringLiteral("ttMDIMPR"), QStringLiteral("MDIMPR"), this),
      ttCOMUNI(this, QStringLiteral("ttCOMUNI"), QStringLiteral("COMUNI"), this), Q1(this, QStringLiteral("Q1"), this),
      Q2(this, QStringLiteral("Q2"), this), QSel(this, QStringLiteral("QSel"), this),
      T1(this, QStringLiteral("T1"), QString(), this), T2(this, QStringLiteral("T2"), QString(), this),
      mtRicorda(QStringLiteral("mtRicorda"),
                {{QStringLiteral("NOME"), ColumnType::Text, 40, false},
                 {QStringLiteral("ID"), ColumnType::Integer, 0, false}},
                this),
      mtProblemi(QStringLiteral("mtProblemi"),
                 {{QStringLiteral("cognome"), ColumnType::Text, 35, false},
                  {QStringLiteral("nome"), ColumnType::Text, 30, false},
                  {QStringLiteral("cf"), ColumnType::Text, 16, false},
                  {QStringLiteral("sesso"), ColumnType::Text, 1, false},
                  {QStringLiteral("dnascita"), ColumnType::Date, 0, false}},
                 this)
{
    // No folder given means the executable's folder; it is made absolute, with '/' separators and
    // one trailing '/'.
    QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    folder = QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_programFolder = folder;

    // Details follow their master by the key columns named here: RICHIESTE by ID_DENUNCIA, the
    // four others by ID_RICHIESTA.
    ttRICHIESTE.setMaster(&ttDENUNCE, QStringLiteral("ID_DENUNCIA"), QStringLiteral("ID_DENUNCIA"));
    for (Table* t : {&ttBENEFICIARI, &ttCATASTO, &ttMDPROF, &ttMDIMPR})
        t->setMaster(&ttRICHIESTE, QStringLiteral("ID_RICHIESTA"), QStringLiteral("ID_RICHIESTA"));
    ttRICHIESTE.afterInsert = &Tdm::ttRICHIESTEAfterInsert;
    // The lookup columns are attached to the views built above.
    setUpLookups();
    // Damage met by any statement, once the tables are open, is named and offered for repair.
    m_db.damageHandler = [this](const QStringList& schemas, SqlError& error) { onDamage(schemas, error); };
    // A server archive that stops answering is told once, with the choice to reconnect.
    m_db.serverFailureHandler = [this](const SqlError& error) { onServerFailure(error); };
    // The Ente settings: read at start, written back at the end.
    readSettings = &ReadSettings;
    writeSettings = &WriteSettings;
}

Tdm::~Tdm()
{
    // Tables are closed before the connection they read through.
    CloseTables();
    closeConnection();
}

void Tdm::ttRICHIESTEAfterInsert(Dataset& ds)
{
    // A new request starts as its first transmission, with no parent, created today.
    ds.setValue(QStringLiteral("NUM_TRASM"), 1);
    ds.setValue(QStringLiteral("PADRE"), 0);
    ds.setValue(QStringLiteral("DATA_CREAZIONE"), QDate::currentDate());
}

void Tdm::holdLookups(bool hold)
{
    // A nesting counter, floored at zero so an extra release cannot go negative; the cache is
    // dropped only when the last hold ends (hold, hold, release keeps it; the next release clears
    // it).
    m_lookupHolds = qMax(0, m_lookupHolds + (hold ? 1 : -1));
    if (m_lookupHolds == 0)
        m_heldLookups.clear();
}

QVariant Tdm::lookup(const QString& sql, const QVariant& key, int width)
{
    // A null or invalid key, or a closed archive, gives an empty value without running any
    // statement.
    if (key.isNull() || !key.isValid() || !m_db.isOpen())
        return {};
    if (m_lookupHolds == 0)
        return lookupNow(sql, key, width);
    // Each derived column keeps its statement text in one place for the whole run: its address
    // tells the columns apart.
    QHash<QString, QVariant>& held = m_heldLookups[&sql];
    // Keys are compared as text, so 5 and "5" share an entry; an empty result is cached too, so a
    // missing row is not asked for again during the hold.
    const QString k = key.toString();
    const auto found = held.constFind(k);
    if (found != held.constEnd())
        return found.value();
    const QVariant v = lookupNow(sql, key, width);
    held.insert(k, v);
    return v;
}

// On the server each lookup is a round trip: the derived columns of a grid's row (the applicant's
// code, surname, name and company) would cost one each, for every row painted. A lookup of one
// column of a table by its key reads the whole row once instead; the rows read are kept until
// the program gets back to its event loop, or a statement writes, or the views are read again.
std::optional<QVariant> Tdm::serverRowLookup(const QString& sql, const QVariant& key)
{
    // Only statements of exactly this shape qualify: the professionals' lookup with CAST(? AS
    // INTEGER), or a commune through the applicant's subselect, returns nullopt and goes by the
    // prepared statement instead.
    static const QRegularExpression shape(QStringLiteral("^SELECT (\\w+) FROM (\\w+) WHERE (\\w+) = \\?$"));
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    // The cache is dropped when the server counts a write since it was filled, or when it holds
    // more than 2000 rows, which bounds its size.
    if (m_serverRowsWrites != m_db.serverWrites() || m_serverRows.size() > 2000) {
        m_serverRows.clear();
        m_serverRowsWrites = m_db.serverWrites();
    }
    const QString table = m.captured(2);
    const QString keyColumn = m.captured(3);
    // E.g. "RICHIEDENTI.ID_RICHIEDENTE=42": surname, name and code of that applicant share one
    // read.
    const QString rowKey = table + QLatin1Char('.') + keyColumn + QLatin1Char('=') + key.toString();
    auto it = m_serverRows.constFind(rowKey);
    if (it == m_serverRows.constEnd()) {
        Statement s = m_db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn));
        if (!s.isValid())
            return std::nullopt;
        s.bind(1, key);
        QVariantHash row;
        // A missing row is cached as an empty hash, whose value() gives an empty column.
        if (s.step())
            for (int i = 0; i < s.columnCount(); ++i)
                row.insert(s.columnName(i), s.value(i));
        // A failed read is not cached; nullopt lets lookupNow() try its own statement.
        if (s.error().isError())
            return std::nullopt;
        // Only the first insertion schedules the clearing; it runs when control returns to the
        // event loop.
        if (m_serverRows.isEmpty())
            QTimer::singleShot(0, this, [this] { m_serverRows.clear(); });
        it = m_serverRows.insert(rowKey, row);
    }
    // The wanted column is looked up upper-cased among the row's column names.
    return it->value(m.captured(1).toUpper());
}

QVariant Tdm::lookupNow(const QString& sql, const QVariant& key, int width)
{
    // Raised for the whole lookup, and lowered by the guard on every return; onServerFailure()
    // defers its message while this is above zero.
    ++m_lookupsRunning;
    const auto done = qScopeGuard([this] { --m_lookupsRunning; });
    if (m_db.isServer()) {
        if (std::optional<QVariant> v = serverRowLookup(sql, key)) {
            // Text longer than width is cut: width 16 and a 20-character value keep the first 16.
            if (width > 0 && v->typeId() == QMetaType::QString && v->toString().size() > width)
                *v = v->toString().left(width);
            return *v;
        }
    }
    // A table that is not open makes the statement fail, and the derived column stays empty.
    auto it = m_lookupStatements.find(sql);
    // One prepared statement per statement text, kept for reuse; a failed prepare is not stored
    // and is tried again next time.
    if (it == m_lookupStatements.end()) {
        Statement s = m_db.prepare(sql);
        if (!s.isValid())
            return {};
        it = m_lookupStatements.emplace(sql, std::move(s)).first;
    }
    Statement& s = it->second;
    // Reset before binding and again after reading, so the statement is never left in progress
    // between lookups.
    s.reset();
    s.bind(1, key);
    QVariant v = s.step() ? s.value(0) : QVariant();
    s.reset();
    if (width > 0 && v.typeId() == QMetaType::QString && v.toString().size() > width)
        v = v.toString().left(width);
    return v;
}

void Tdm::setUpLookups()
{
    using Row = QVariantList;
    // Adds a derived column named name to the view of table: its value is the lookup of sql keyed
    // by the row's keyColumn.
    auto text = [this](const QString& name, int width, const QString& keyColumn, const QString& table,
                       const QString& sql, ColumnType type = ColumnType::Text) {
        Table* t = view(table);
        t->addLookup({name, type, width, [this, keyColumn, sql, width, type](const Table& v, const Row& row) {
                          QVariant r = lookup(sql, v.rowValue(row, keyColumn), width);
                          // Dates come back as text; the first 10 characters are read as ISO, e.g.
                          // "2001-03-04 00:00:00" gives 4 March 2001.
                          if (type == ColumnType::Date && r.isValid())
                              r = QDate::fromString(r.toString().left(10), Qt::ISODate);
                          return r;
                      }});
    };
    const QString rich = QStringLiteral("SELECT %1 FROM RICHIEDENTI WHERE ID_RICHIEDENTE = ?");
    const QString comuneOfApplicant = QStringLiteral(
        "SELECT (SELECT NOME FROM COMUNI WHERE ID = R.%1) FROM RICHIEDENTI R WHERE R.ID_RICHIEDENTE = ?");
    const QString R = QStringLiteral("RICHIESTE");
    const QString idr = QStringLiteral("ID_RICHIEDENTE");
    text(QStringLiteral("lkCodFisRich"), 16, idr, R, rich.arg(QStringLiteral("PERS_CF")));
    text(QStringLiteral("lkCognomeRich"), 26, idr, R, rich.arg(QStringLiteral("PERS_COGNOME")));
    text(QStringLiteral("lkNomeRich"), 25, idr, R, rich.arg(QStringLiteral("PERS_NOME")));
    text(QStringLiteral("lkSessoRich"), 1, idr, R, rich.arg(QStringLiteral("PERS_SESSO")));
    text(QStringLiteral("lkDnascitaRich"), 0, idr, R, rich.arg(QStringLiteral("PERS_DNASCITA")), ColumnType::Date);
    text(QStringLiteral("lkDenomAz"), 50, idr, R, rich.arg(QStringLiteral("AZ_DENOMINAZIONE")));
    // From a request the commune is reached through its applicant, in one statement with a
    // subselect.
    text(QStringLiteral("lkCOMUNE"), 35, idr, R, comuneOfApplicant.arg(QStringLiteral("ID_COMUNE")));
    text(QStringLiteral("lkCOMUNE_AZ"), 35, idr, R, comuneOfApplicant.arg(QStringLiteral("ID_COMUNE_AZ")));

    const QString comune = QStringLiteral("SELECT %1 FROM COMUNI WHERE ID = ?");
    // On the applicants' own view the commune is read directly by its id.
    text(QStringLiteral("lkCOMUNE"), 35, QStringLiteral("ID_COMUNE"), QStringLiteral("RICHIEDENTI"),
         comune.arg(QStringLiteral("NOME")));
    text(QStringLiteral("lkCOMUNE_AZ"), 35, QStringLiteral("ID_COMUNE_AZ"), QStringLiteral("RICHIEDENTI"),
         comune.arg(QStringLiteral("NOME")));
    ttRICHIEDENTI.addLookup(
        {QStringLiteral("CDENOM"), ColumnType::Text, 52, [](const Table& v, const Row& row) {
             // A "P" applicant shows surname, a space and name; any other shows the company name.
             if (v.rowValue(row, QStringLiteral("TIPO_RICHIEDENTE")).toString() == QLatin1String("P"))
                 return QVariant(v.rowValue(row, QStringLiteral("PERS_COGNOME")).toString() + QLatin1Char(' ') +
                                 v.rowValue(row, QStringLiteral("PERS_NOME")).toString());
             return QVariant(v.rowValue(row, QStringLiteral("AZ_DENOMINAZIONE")).toString());
         }});
    text(QStringLiteral("lkCOMUNE"), 35, QStringLiteral("ID_COMUNE"), QStringLiteral("IMPRESE"),
         comune.arg(QStringLiteral("NOME")));
    text(QStringLiteral("lkPROV"), 2, QStringLiteral("ID_COMUNE"), QStringLiteral("IMPRESE"),
         comune.arg(QStringLiteral("PROV")));

    const QString B = QStringLiteral("BENEFICIARI");
    text(QStringLiteral("lkCODFIS"), 16, idr, B, rich.arg(QStringLiteral("PERS_CF")));
    text(QStringLiteral("lkCOGN"), 35, idr, B, rich.arg(QStringLiteral("PERS_COGNOME")));
    text(QStringLiteral("lkNOME"), 30, idr, B, rich.arg(QStringLiteral("PERS_NOME")));
    text(QStringLiteral("lkSESSO"), 1, idr, B, rich.arg(QStringLiteral("PERS_SESSO")));
    text(QStringLiteral("lkAZDENOM"), 60, idr, B, rich.arg(QStringLiteral("AZ_DENOMINAZIONE")));

    // MDPROF keeps the professional's id as text; it is compared as a whole number.
    const QString prof = QStringLiteral("SELECT %1 FROM PROFESSIONISTI WHERE ID_PROFESSIONISTA = CAST(? AS INTEGER)");
    const QString P = QStringLiteral("MDPROF");
    const QString idp = QStringLiteral("ID_PROFESSIONISTA");
    text(QStringLiteral("lkCODFIS"), 16, idp, P, prof.arg(QStringLiteral("CODICE_FISCALE")));
    // Width 0 means no cut; the value stays an integer.
    text(QStringLiteral("lkALBO"), 0, idp, P, prof.arg(QStringLiteral("ALBO")), ColumnType::Integer);
    text(QStringLiteral("lkPROV_ALBO"), 2, idp, P, prof.arg(QStringLiteral("PROVINCIA_ALBO")));
    text(QStringLiteral("lkNUM_ISCRIZIONE"), 10, idp, P, prof.arg(QStringLiteral("NUMERO_ISCRIZIONE")));
    text(QStringLiteral("lkCOGN"), 26, idp, P, prof.arg(QStringLiteral("COGNOME")));
    text(QStringLiteral("lkNOME"), 25, idp, P, prof.arg(QStringLiteral("NOME")));

    const QString impr = QStringLiteral("SELECT %1 FROM IMPRESE WHERE ID_IMPRESA = ?");
    const QString M = QStringLiteral("MDIMPR");
    text(QStringLiteral("lkPI"), 11, QStringLiteral("ID_IMPRESA"), M, impr.arg(QStringLiteral("PARTITA_IVA")));
    text(QStringLiteral("lkDENOM"), 50, QStringLiteral("ID_IMPRESA"), M, impr.arg(QStringLiteral("DENOMINAZIONE")));
    text(QStringLiteral("lkNOMECOMUNE"), 35, QStringLiteral("ID_COMUNE"), M, comune.arg(QStringLiteral("NOME")));
    text(QStringLiteral("lkCODCOMUNE"), 4, QStringLiteral("ID_COMUNE"), M, comune.arg(QStringLiteral("CODICE")));
}

QString Tdm::tableFilePath(const QString& table) const
{
    // Files are matched ignoring case, so "richieste.dat" is found on a case-sensitive disk; with
    // no match the upper-case name "RICHIESTE.DAT" is returned for the caller to create or report.
    const QString wanted = table.toUpper() + QStringLiteral(".DAT");
    const QDir dir(dataFolder());
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString& f : files)
        if (f.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return dir.filePath(wanted);
}

Table* Tdm::view(const QString& table)
{
    // Matched ignoring case; nullptr when no view has that table.
    for (Table* t : views())
        if (t->tableName().compare(table, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

QList<Table*> Tdm::views()
{
    return {&ttDENUNCE,     &ttRICHIESTE, &ttRICHIEDENTI, &ttIMPRESE, &ttPROFESSIONISTI,
            &ttBENEFICIARI, &ttCATASTO,   &ttMDPROF,      &ttMDIMPR,  &ttCOMUNI};
}

void Tdm::DataModuleCreate()
{
    m_startError.clear();
    m_startRefused = false;
    const QString oldIni = m_programFolder + QStringLiteral("ZOL2007.INI");
    // The old settings file is renamed only when the new one does not yet exist, so existing
    // settings are never overwritten.
    if (QFileInfo::exists(oldIni) && !QFileInfo::exists(settingsFile()))
        QFile::rename(oldIni, settingsFile()); // a failed rename is ignored: defaults are read
    if (readSettings)
        readSettings(*this);
    closeConnection();
    // With no usable archive section nothing is opened; the reason is shown and the module stays
    // closed.
    if (!chooseArchive()) {
        m_startError = m_error;
        ui().error(m_startError);
        return;
    }
    if (!isServerArchive())
        settleInterruptedRestore(dataFolder()); // a restore cut short while it swapped the table files
    // Retried only for a server that cannot be reached (see retryStart()); every other failure
    // ends the start with its message.
    while (!openConnection()) {
        m_startError = m_error;
        if (!retryStart()) {
            ui().error(m_startError);
            return;
        }
        // A server that is down or out of reach may come back: the user tries again or ends.
        if (ui().message(kServerTitle, m_startError + kStartChoice, Interaction::Icon::Error,
                         Interaction::Retry | Interaction::Quit, Interaction::Retry) != Interaction::Retry) {
            refuseStart(m_startError);
            return;
        }
    }
    // The server archive's layout is checked at opening; the table files' upgrades and the
    // migration of the requests' layout are for the embedded archive.
    if (!isServerArchive()) {
        if (upgradeSchema)
            upgradeSchema(*this);
        // An upgrade hook may call refuseStart(), which sets this flag; the tables are then left
        // closed.
        if (m_startRefused)
            return;
        // The migration is recorded as done only when it reports success.
        if (migrateRequestLayout && migrateRequestLayout(*this) && markMigrationDone)
            markMigrationDone(*this);
    }
    // A table that cannot be opened has been named to the user, with its reason, by OpenTables.
    OpenTables();
}

void Tdm::refuseStart(const QString& why)
{
    // Read by DataModuleCreate() right after the upgrade hooks.
    m_startRefused = true;
    m_startError = why;
}

void Tdm::DataModuleDestroy()
{
    CloseTables();
    closeConnection();
    // Closing because the server archive went away writes nothing more.
    if (writeSettings && !m_closingAfterLoss)
        writeSettings(*this);
}

bool Tdm::retryStart() const
{
    // Only a server archive with reconnection offered, after an unreachable server, a timeout or a
    // lost connection; a wrong password or layout ends the start.
    if (!offerReconnect || !isServerArchive())
        return false;
    return m_openFailure == ServerFailure::Unreachable || m_openFailure == ServerFailure::TimedOut ||
           m_openFailure == ServerFailure::ConnectionLost;
}

void Tdm::onServerFailure(const SqlError& error)
{
    // Only a lost server counts, and a message already on screen is not repeated from the
    // statements it triggers.
    if (!error.serverLost || m_inLossHandler)
        return;
    // Every statement of the operation still running fails the same way: told once. On a new
    // connection the statements of the lost transaction are refused until its rollback, quietly.
    if (m_lossUnmended || m_closingAfterLoss || (m_db.server() && m_db.server()->isOpen()))
        return;
    if (m_lookupsRunning > 0) {
        // The derived columns stay empty meanwhile; an operation that meets the loss first
        // tells it itself, and then this finds a new connection or the program closing.
        if (!m_lossToTell) {
            // The flag lets many failing lookups schedule one deferred retelling instead of one
            // each.
            m_lossToTell = true;
            QTimer::singleShot(0, this, [this, error] {
                m_lossToTell = false;
                onServerFailure(error);
            });
        }
        return;
    }
    m_inLossHandler = true;
    ++m_serverLosses;
    // Without the reconnect offer the loss is told once; m_lossUnmended silences every later
    // failure.
    if (!offerReconnect) {
        m_lossUnmended = true;
        ui().error(error.text, kServerTitle);
        m_inLossHandler = false;
        return;
    }
    QString text = error.text;
    for (;;) {
        const int answer = ui().message(kServerTitle, text + kLossChoice, Interaction::Icon::Error,
                                        Interaction::Retry | Interaction::Quit, Interaction::Retry);
        if (answer != Interaction::Retry) {
            // Read by DataModuleDestroy(), which then writes no settings.
            m_closingAfterLoss = true;
            if (closeProgram)
                closeProgram();
            break;
        }
        QString why;
        if (reconnectServer(&why))
            break;
        // The reason the reconnection failed becomes the next message, and the user chooses again.
        text = why;
    }
    m_inLossHandler = false;
}

bool Tdm::reconnectServer(QString* why)
{
    if (!m_server) {
        *why = QStringLiteral("L'archivio sul server non è configurato.");
        return false;
    }
    BusyCursor busy;
    // The new connection is opened and its layout checked before it replaces the lost one; on
    // failure the old connection stays.
    auto server = std::make_unique<ServerConnection>();
    if (!server->open(*m_server, serverTimeouts) || !ServerSchema::checkLayout(*server)) {
        *why = server->errorText();
        return false;
    }
    m_db.useServer(std::move(server));
    return true;
}

bool Tdm::chooseArchive()
{
    // Which archive: [ARCHIVIO] of ZOL.INI, unless one was given. A section that cannot be used
    // opens nothing. A password asked at an earlier opening of the same server is kept.
    if (m_serverGiven)
        return true;
    ArchiveSettings archive;
    QString error;
    if (!readArchiveSettingsFile(settingsFile(), &archive, &error)) {
        m_error = error;
        return false;
    }
    if (!archive.isServer()) {
        m_server.reset();
        return true;
    }
    ServerParams params = ServerParams::fromSettings(archive);
    // A kept password carries over only when every other entry matches: a changed host or user
    // drops it.
    if (m_server && m_server->contains(QStringLiteral("password"))) {
        ServerParams known = *m_server;
        known.remove(QStringLiteral("password"));
        if (known.entries() == params.entries())
            params.set(QStringLiteral("password"), m_server->value(QStringLiteral("password")));
    }
    m_server = params;
    return true;
}

bool Tdm::openServer()
{
    auto server = std::make_unique<ServerConnection>();
    ServerParams params = *m_server;
    // A password that is neither in the settings' connection nor in PostgreSQL's password file
    // is asked, and kept in memory only for this run of the program.
    m_openFailure = ServerFailure::None;
    // A password is asked when none is known, or after a wrong one: attempts 0 to 3 allow four
    // openings and at most three prompts.
    for (int attempt = 0;; ++attempt) {
        if (server->open(params, serverTimeouts)) {
            // A server that opens with the wrong layout fails at once, without asking again.
            if (!ServerSchema::checkLayout(*server)) {
                m_openFailure = server->failure();
                m_error = server->errorText();
                return false;
            }
            break;
        }
        m_openFailure = server->failure();
        const bool ask = server->failure() == ServerFailure::PasswordMissing ||
                         (server->failure() == ServerFailure::WrongPassword && params.contains(QStringLiteral("password")));
        if (!ask || attempt >= 3) {
            m_error = server->errorText();
            return false;
        }
        QString prompt = QStringLiteral("Password dell'utente %1 per %2:").arg(params.user(), params.describe());
        if (server->failure() == ServerFailure::WrongPassword)
            prompt = server->errorText() + QStringLiteral("\n") + prompt;
        QString password;
        // A cancelled prompt ends the opening with the server's last error.
        if (!ui().passwordBox(QStringLiteral("Archivio sul server"), prompt, password)) {
            m_error = server->errorText();
            return false;
        }
        params.set(QStringLiteral("password"), password);
    }
    // The password that worked is kept for reconnections in this run.
    m_server = params;
    m_db.useServer(std::move(server));
    return true;
}

bool Tdm::openConnection()
{
    if (m_db.isOpen())
        return true;
    if (!chooseArchive())
        return false;
    if (isServerArchive())
        return openServer();
    const QString data = dataFolder();
    if (!QFileInfo(data).isDir()) {
        m_error = QStringLiteral("La cartella dei dati %1 non esiste.").arg(QDir::toNativeSeparators(data));
        return false;
    }
    // The connection's own file holds no table: it only anchors the journal that makes one
    // transaction over the ten table files commit or roll back as a whole. Damaged, it holds
    // nothing to lose: it is set aside and made again.
    const QString anchor = data + QStringLiteral("ZOL2007.DB");
    // At most two openings: the second runs only when the first one met damage, and its result is
    // kept whatever it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_db.open(anchor, true)) {
            m_error = QStringLiteral("Impossibile aprire l'archivio in %1: %2")
                          .arg(QDir::toNativeSeparators(data), m_db.error().text);
            return false;
        }
        // Counting the schema's entries checks that the anchor file is readable.
        const bool sound = m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).isValid();
        if (sound || attempt == 1 || !Connection::isDamage(m_db.error()))
            break;
        m_db.close();
        // A previous set-aside copy is replaced; if the rename fails the damaged file is removed
        // instead.
        QFile::remove(anchor + QStringLiteral(".danneggiata"));
        if (!QFile::rename(anchor, anchor + QStringLiteral(".danneggiata")))
            QFile::remove(anchor);
    }
    return true;
}

void Tdm::closeConnection()
{
    if (!m_db.isOpen())
        return;
    // An open transaction is rolled back before the tables are closed.
    if (m_db.inTransaction())
        m_db.exec(QStringLiteral("ROLLBACK"));
    CloseTables();
    m_db.close();
}

bool Tdm::tableVersion(const QString& table, int* major, int* minor)
{
    QVariant v;
    // On the server the version is a row of the version table, keyed by the upper-case table name;
    // no row gives false.
    if (m_db.isServer()) {
        Statement s = m_db.prepare(
            QStringLiteral("SELECT MAJOR, MINOR FROM %1 WHERE TABELLA = ?").arg(ServerSchema::kVersionTable));
        s.bind(1, table.toUpper());
        if (!s.step())
            return false;
        if (major)
            *major = s.value(0).toInt();
        if (minor)
            *minor = s.value(1).toInt();
        return true;
    }
    if (isTableOpen(table)) {
        // An open table is read through its own schema name; otherwise the file is opened on a
        // connection of its own.
        v = m_db.scalar(QStringLiteral("PRAGMA \"%1\".user_version").arg(table.toUpper()));
    } else {
        Connection c;
        if (!c.open(tableFilePath(table), false, true))
            return false;
        v = c.scalar(QStringLiteral("PRAGMA user_version"));
    }
    if (!v.isValid())
        return false;
    const int n = v.toInt();
    // The stamp packs major in the high 16 bits and minor in the low: 131077 (0x00020005) gives 2
    // and 5.
    if (major)
        *major = (n >> 16) & 0xffff;
    if (minor)
        *minor = n & 0xffff;
    return true;
}

bool Tdm::StartTransaction()
{
    if (!m_db.isOpen()) {
        m_error = QStringLiteral("L'archivio non è aperto.");
        return false;
    }
    // A transaction already open is refused, unless the connection reports it as lost.
    if (m_db.inTransaction() && !m_db.transactionLost()) {
        m_error = QStringLiteral("È già in corso un'altra operazione sull'archivio.");
        return false;
    }
    if (!m_db.exec(QStringLiteral("BEGIN"))) {
        m_error = m_db.error().text;
        return false;
    }
    return true;
}

bool Tdm::Commit()
{
    // Without a transaction there is nothing to commit, and success is reported.
    if (!m_db.inTransaction())
        return true;
    for (Table* t : views())
        if (t->isEditing() && !t->post()) {
            m_error = t->errorString();
            return false;
        }
    if (!m_db.exec(QStringLiteral("COMMIT"))) {
        m_error = QStringLiteral("Salvataggio dei dati non riuscito: %1").arg(m_db.error().text);
        return false;
    }
    return true;
}

bool Tdm::Rollback()
{
    // Edits are cancelled first, so nothing is posted into the transaction being rolled back.
    for (Table* t : views())
        if (t->isEditing())
            t->cancel();
    if (m_db.inTransaction() && !m_db.exec(QStringLiteral("ROLLBACK"))) {
        m_error = m_db.error().text;
        // The views are refreshed whether or not ROLLBACK succeeded.
        refreshOpenViews();
        return false;
    }
    refreshOpenViews();
    return true;
}

void Tdm::refreshOpenViews()
{
    // The server row cache is dropped so that refreshed rows are read again.
    m_serverRows.clear();
    // Masters first: their details follow them.
    for (Table* t : views())
        if (t->isActive() && !t->master())
            t->refresh();
    for (Table* t : views())
        if (t->isActive() && t->master())
            t->refresh();
}

void WaitSeconds(int n)
{
    // With no application object there is no event loop, so nothing is waited.
    if (n <= 0 || !QCoreApplication::instance())
        return;
    // An event loop that sleeps until the timer fires: the windows keep painting and the
    // processor stays idle.
    QEventLoop loop;
    QTimer::singleShot(n * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace zol

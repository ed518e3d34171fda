#pragma once

#include "archive/CloseRecord.h"
#include "archive/Connection.h"
#include "archive/EnteSettings.h"
#include "archive/Query.h"
#include "archive/ServerConnection.h"
#include "archive/Table.h"
#include "archive/TableRepair.h"

#include <QMap>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <map>
#include <optional>

namespace zol {

// The table engine's failure on opening a table, with the archive's code for it.
struct ArchiveError
{
    // The codes on which opening a table repairs it.
    enum Code {
        None = 0,
        BlobEndReached = 8711,
        HeaderCorrupt = 8961,
        DataRecordCorrupt = 8962,
        BlobBlockCorrupt = 8963,
        IndexPageCorrupt = 8965,
        ReadError = 9217,
        WriteError = 9218,
        InvalidBlobOffset = 9998,
        InvalidIndexField = 10023,
        InvalidBlobLength = 10029,
        // Failures that are not damage.
        TableMissing = 9220,
        TableLocked = 10243,
        Other = 20000, // + SQLite's primary code
    };
    int code = None;
    QString text; // for the user, in Italian
    bool isError() const { return code != None; }
    bool isDamage() const;
    static ArchiveError fromSql(const SqlError& e, const QString& fileName);
};

// The data module: owns the archive from the start of the program to its end. Every window and
// routine reads and writes the tables through its views, queries and in-memory tables.
class Tdm : public QObject
{
    Q_OBJECT
public:
    // programFolder: where the program's files are; empty for the folder of the executable.
    explicit Tdm(const QString& programFolder = QString(), QObject* parent = nullptr);
    ~Tdm() override;

    // Start and end of the program (run once each).
    void DataModuleCreate();
    void DataModuleDestroy();

    QString ProgramFolder() const { return m_programFolder; } // with a trailing separator
    QString dataFolder() const { return m_programFolder + QStringLiteral("dati/"); }
    QString settingsFile() const { return m_programFolder + QStringLiteral("ZOL.INI"); }
    // The file of a table in the data folder, found without regard to case.
    QString tableFilePath(const QString& table) const;

    // Which archive the program works on: the embedded table files of dati/ (the default) or a
    // server archive, chosen in ZOL.INI ([ARCHIVIO] MOTORE=POSTGRESQL) or given with useServer().
    bool isServerArchive() const { return m_server.has_value(); }
    // The server archive's connection parameters (no password unless asked at start).
    const std::optional<ServerParams>& serverParams() const { return m_server; }
    // The next opening works on this server archive, whatever ZOL.INI says (zolctl --server).
    void useServer(const ServerParams& params)
    {
        m_server = params;
        m_serverGiven = true;
    }

    // The connection Database1.
    bool openConnection();
    void closeConnection();
    bool isConnected() const { return m_db.isOpen(); }
    Connection& db() { return m_db; }
    const Connection& db() const { return m_db; }

    // Opens the ten tables, each through OpenTableWithRepair; a table that cannot be opened is
    // named to the user with its reason, once. False when one could not (see startError()).
    bool OpenTables();
    // Closes the ten tables and records, for the next opening, what their files are like now.
    void CloseTables();
    // Opens one table: a light check of its file (header, description, first and last pages),
    // the full check when the file changed since the last clean close, and a repair of a
    // damaged one with the progress window.
    ArchiveError OpenTableWithRepair(Table& table);
    void RepairProgress(Table& table, int percent);
    bool isTableOpen(const QString& table) const;

    // Why a table cannot serve an operation: not open (with the reason found at opening), or
    // found damaged and not repaired yet. Empty when it can.
    QString unavailableReason(const QString& table) const;
    // True when every table named can serve; otherwise shows, in one message, "La tabella NAME
    // non è disponibile: ..." for each that cannot, and returns false.
    bool requireTables(const QStringList& tables);
    // The text requireTables shows for these tables; empty when all can serve.
    QString unavailableText(const QStringList& tables) const;
    // The names of the ten tables, in the order they are opened.
    static QStringList tableNames();

    // Repairs one table now: closes its view, rebuilds its file from every row that can still
    // be read (repairTableFile), checks it and opens it again. progress gets percentages. Not
    // while a transaction is open. The result says what was recovered, or why nothing was.
    TableRepairResult repairTable(const QString& table, const std::function<void(int percent)>& progress = {});
    // The full check of one table's file (PRAGMA integrity_check): empty when sound, else the
    // first problem, in the engine's words.
    QString checkTable(const QString& table);

    // How long the repair window keeps showing what a repair at opening recovered.
    int repairResultMilliseconds = 0;

    // The version stamp of a table file, readable whether the table is open or not.
    bool tableVersion(const QString& table, int* major, int* minor);

    // One transaction at a time, over all the tables.
    bool StartTransaction();
    bool Commit();
    bool Rollback();
    // Also while a transaction lost with the server archive's connection waits for its
    // Rollback (Commit then fails): the caller's own clean-up runs as after any failure.
    bool InTransaction() const { return m_db.inTransaction(); }

    // The server archive going away in the middle of the work. A statement that finds the
    // connection broken (or the server silent past the statement timeout) is told once: "Il
    // server dell'archivio non risponde: ..." with "Riprova" (a new connection with the same
    // parameters and the password given at start, asked again while it fails) and "Chiudi il
    // programma" (closeProgram, nothing more is written). The operation that was running has
    // failed and its transaction is undone on the server; its own messages keep quiet (see
    // ServerLossWatch). Without offerReconnect (batch use) the reason is only shown.
    bool offerReconnect = false;
    std::function<void()> closeProgram;
    ServerConnection::Timeouts serverTimeouts;
    // How many losses of the server archive the user has been told of.
    int serverLosses() const { return m_serverLosses; }
    // The user chose to close the program after a loss: nothing more is asked or written.
    bool closingAfterLoss() const { return m_closingAfterLoss; }
    // A loss has been told and no new connection replaced the broken one (batch use, or the
    // program closing): every failure from now on is the same fault.
    bool serverGone() const { return m_lossUnmended || m_closingAfterLoss; }

    // While held (calls nest), a value looked up for a derived column is kept and given again
    // for the same key: a sort by such a column then looks each key up once.
    void holdLookups(bool hold);

    // The view of a table by name, and the ten in their order.
    Table* view(const QString& table);
    QList<Table*> views();

    // The error that ended the last start or opening, for the user; empty when none.
    QString startError() const { return m_startError; }
    QString errorString() const { return m_error; }

    // Steps of the start that other parts of the program provide.
    std::function<void(Tdm&)> readSettings;
    std::function<void(Tdm&)> writeSettings;
    std::function<void(Tdm&)> upgradeSchema;
    std::function<bool(Tdm&)> migrateRequestLayout;
    std::function<void(Tdm&)> markMigrationDone;

    // Ends the start before any table is opened, for an archive this program must not touch (a
    // table of a newer layout): the text has been shown to the user, and the program ends.
    void refuseStart(const QString& why);
    bool startRefused() const { return m_startRefused; }

    TEnteSettings EnteSettings;

    // The views of the ten tables, linked master-detail.
    Table ttDENUNCE;
    Table ttRICHIESTE;
    Table ttRICHIEDENTI;
    Table ttIMPRESE;
    Table ttPROFESSIONISTI;
    Table ttBENEFICIARI;
    Table ttCATASTO;
    Table ttMDPROF;
    Table ttMDIMPR;
    Table ttCOMUNI;
    // Scratch queries and tables.
    Query Q1;
    Query Q2;
    Query QSel;
    Table T1;
    Table T2;
    // In-memory tables.
    MemTable mtRicorda;
    MemTable mtProblemi;

private:
    enum class Verdict { Open, Damaged, Unavailable };
    // Attaches a table file and checks it; full forces the full check (else it runs when the file
    // is not as it was at the last clean close). Leaves the file detached unless Open.
    Verdict attachAndCheck(const QString& table, const QString& path, std::optional<bool> full, QString* reason);
    ArchiveError openView(Table& table);
    void onDamage(const QStringList& schemas, SqlError& error);
    void offerRepairs();
    void tellUnavailable();
    void setUpLookups();
    static void ttRICHIESTEAfterInsert(Dataset& ds);
    QVariant lookup(const QString& sql, const QVariant& key, int width);
    QVariant lookupNow(const QString& sql, const QVariant& key, int width);
    std::optional<QVariant> serverRowLookup(const QString& sql, const QVariant& key);
    void refreshOpenViews();

    std::map<QString, Statement> m_lookupStatements;
    QHash<const QString*, QHash<QString, QVariant>> m_heldLookups;
    int m_lookupHolds = 0;
    QHash<QString, QVariantHash> m_serverRows; // "TABLE.KEY=value": the row, see serverRowLookup
    quint64 m_serverRowsWrites = 0;
    QString m_programFolder;
    bool chooseArchive();
    bool openServer();
    bool reconnectServer(QString* why);
    void onServerFailure(const SqlError& error);
    bool retryStart() const;
    ServerFailure m_openFailure = ServerFailure::None;
    int m_serverLosses = 0;
    bool m_inLossHandler = false;
    // Lookups run while a grid paints its rows: a lost server met there is told once the
    // painting is over (a modal box in the middle of a paint would leave the window half drawn).
    int m_lookupsRunning = 0;
    bool m_lossToTell = false;
    bool m_lossUnmended = false;   // told, and no new connection since (batch use, or closing)
    bool m_closingAfterLoss = false;
    std::optional<ServerParams> m_server;
    bool m_serverGiven = false;
    QSet<QString> m_serverTables;         // tables open on the server archive
    Connection m_db;
    QString m_startError;
    bool m_startRefused = false;
    QString m_error;
    CloseRecord m_record;                 // as read at the last opening
    bool m_recordDue = false;             // tables were opened: their close is to be recorded
    bool m_checking = false;              // the opening's own checks run: damage they meet is theirs
    QMap<QString, QString> m_unavailable; // table -> why it could not be opened
    QSet<QString> m_told;                 // tables whose unavailability the user has been told
    QSet<QString> m_damaged;              // damage met while open, not repaired
    QSet<QString> m_offered;              // damaged tables offered for repair
};

// Tells an operation whether the server archive was lost, and the user told so, while it ran:
// its own failure message would then be a second box for the same fault.
//
//     ServerLossWatch lost(dm);
//     if (!save() && !lost.told()) ui().error(...);
class ServerLossWatch
{
public:
    explicit ServerLossWatch(const Tdm& dm) : m_dm(dm), m_start(dm.serverLosses()) {}
    bool told() const { return m_dm.serverLosses() != m_start || m_dm.serverGone(); }

private:
    const Tdm& m_dm;
    int m_start;
};

// Waits n seconds while the windows go on painting.
void WaitSeconds(int n);

} // namespace zol

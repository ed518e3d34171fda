// The first start on an old archive: an archive of the earliest layout with many requests
// (50,000 by default) is upgraded and migrated by the data module's start, as in the program.
// Prints the time of each phase, how often the progress moved and the longest stretch without
// letting the windows repaint.
//   bench_upgrade [requests] [filings] [misspelt names]

#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "upgrade/LegacyLayout.h"
#include "upgrade/LegacySample.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/UpgradeAtStart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

using namespace zol;

namespace {

// Records the progress and the pauses between two chances for the windows to repaint.
class Watching : public QuietInteraction
{
public:
    // The clock starts here, so the first gap is measured from the watcher's creation to the first
    // pump.
    Watching() { m_sincePump.start(); }
    // Each call counts as one update and one chance to repaint, while the set keeps only distinct
    // percentages: calls at 0, 0, 5 and 10 give 4 updates but 3 percentages.
    void setProgress(const QString& label, int percent) override
    {
        ++updates;
        percents.insert(percent);
        lastLabel = label;
        pump();
    }
    void processEvents() override { pump(); }
    // Every message is printed and answered with its default button, so the run never stops to
    // wait for a person.
    int message(const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        std::printf("messaggio: %s\n", qPrintable(text));
        return defaultButton;
    }
    // restart() returns the time since the previous pump and starts again, and only the largest
    // gap is kept: pumps at 10, 250 and 260 ms give gaps of 10, 240 and 10, so longestGapMs is
    // 240.
    void pump()
    {
        ++pumps;
        longestGapMs = qMax(longestGapMs, m_sincePump.restart());
    }
    int updates = 0;
    int pumps = 0;
    qint64 longestGapMs = 0;
    QSet<int> percents;
    QString lastLabel;

private:
    QElapsedTimer m_sincePump;
};

class Answering : public MigrationDialogs
{
public:
    void showNotice() override { ++notices; }
    // Counts each question about a comune and always answers 1 without looking at the offered
    // list; the count is printed beside the migration time.
    qlonglong chooseComune(const QString&, const QList<Comune>&) override
    {
        ++asked;
        return 1;
    }
    int notices = 0;
    int asked = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A missing argument takes its default, and a non-numeric one becomes 0 through toInt().
    const int requests = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    const int filings = argc > 2 ? QByteArray(argv[2]).toInt() : 10;
    const int misspelt = argc > 3 ? QByteArray(argv[3]).toInt() : 20;

    QTemporaryDir dir;
    QString error;
    QElapsedTimer t;
    // This first stretch of t covers creating the folder and filling the sample, and it is printed
    // as the preparation time.
    t.start();
    if (!LegacyLayout::createProgramFolder(dir.path(), &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    LegacySample::Options o;
    o.requests = requests;
    o.filings = filings;
    o.misspelt = misspelt;
    if (!LegacySample::fill(dir.path() + QStringLiteral("/dati"), o, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    std::printf("archivio 1.0: %d richieste in %d denunce, %d nomi di comune errati (preparato in %.1f s)\n", requests,
                filings, misspelt, t.elapsed() / 1000.0);

    // The guard is declared after ui, so it is destroyed before ui.
    Watching ui;
    InteractionGuard guard(&ui);
    auto dialogs = std::make_shared<Answering>();
    Tdm dm(dir.path());
    // The wrappers below capture the hooks as they are at that moment, so they must come after
    // installUpgrade; if they came before, they would wrap the hooks without the upgrade.
    installUpgrade(dm, dialogs);
    qint64 upgradeMs = 0, migrationMs = 0;
    QElapsedTimer phase;
    // Each wrapper keeps the installed hook by value as inner and times only that call. The two
    // wrappers share phase, so each one restarts it.
    dm.upgradeSchema = [inner = dm.upgradeSchema, &upgradeMs, &phase](Tdm& d) {
        phase.start();
        inner(d);
        upgradeMs = phase.elapsed();
    };
    dm.migrateRequestLayout = [inner = dm.migrateRequestLayout, &migrationMs, &phase](Tdm& d) {
        phase.start();
        const bool ok = inner(d);
        migrationMs = phase.elapsed();
        return ok;
    };
    // The total also includes opening the tables, so it exceeds the sum of the two phases.
    t.restart();
    dm.DataModuleCreate();
    const qint64 totalMs = t.elapsed();

    Connection c;
    c.open(dm.tableFilePath(QStringLiteral("CATASTO")), false, true);
    const qlonglong units = c.scalar(QStringLiteral("SELECT count(*) FROM CATASTO")).toLongLong();
    int major = 0, minor = 0;
    dm.tableVersion(QStringLiteral("DENUNCE"), &major, &minor);
    std::printf("passi di aggiornamento delle tabelle: %.2f s\n", upgradeMs / 1000.0);
    std::printf("migrazione delle richieste: %.2f s (%d richieste, %d domande sul comune)\n", migrationMs / 1000.0,
                requests, dialogs->asked);
    std::printf("avvio completo (con l'apertura delle tabelle): %.2f s\n", totalMs / 1000.0);
    std::printf("avanzamento: %d aggiornamenti, %d percentuali diverse, ultimo \"%s\"\n", ui.updates,
                int(ui.percents.size()), qPrintable(ui.lastLabel));
    std::printf("finestre ridisegnate %d volte, pausa più lunga %lld ms\n", ui.pumps, ui.longestGapMs);
    std::printf("risultato: DENUNCE %d.%d, %lld unità catastali\n", major, minor, units);
    // The run passes only when DENUNCE ends at version 1.1, there is one CATASTO row per request
    // (50,000 requests need 50,000 units) and the migration takes under 60 s; the exit code is 0
    // or 1.
    const bool ok = major == 1 && minor == 1 && units == requests && migrationMs < 60000;
    std::printf("%s\n", ok ? "OK" : "NON RIUSCITO");
    return ok ? 0 : 1;
}

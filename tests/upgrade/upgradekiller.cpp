// Starts the program's data module on an archive of the earliest layout and stops at a named point
// inside the upgrade or the migration ("rebuild:copied", "migration:request:3", ...): says
// "ready" and waits to be killed. Used by the kill test.
#include "archive/Tdm.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UpgradeAtStart.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

class AnswerNothing : public zol::MigrationDialogs
{
public:
    void showNotice() override {}
    qlonglong chooseComune(const QString&, const QList<zol::Comune>&) override { return 0; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString point = QString::fromLocal8Bit(argv[2]);
    zol::upgradeCheckpoint = [point](const QString& reached) {
        if (reached != point)
            return;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    };
    zol::Tdm dm(QString::fromLocal8Bit(argv[1]));
    zol::installUpgrade(dm, std::make_shared<AnswerNothing>());
    dm.DataModuleCreate();
    std::printf("not reached\n");
    std::fflush(stdout);
    return 3;
}

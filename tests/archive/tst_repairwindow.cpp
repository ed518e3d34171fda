/*
 * Fills RICHIEDENTI.DAT with rows, overwrites part of one page in the middle of the file, and
 * opens the archive so that the data module repairs that table. WatchedInteraction stands in for
 * the real Qt interaction. On each progress update it lets the base class act first and then reads
 * the progress window's widgets: once at the first positive percent, and again at 100. The test
 * then checks what was recorded, that the window was freed, and that most rows came back.
 */
#include "TestFolder.h"

#include "interaction/forms/QtInteraction.h"
#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "interaction/forms/TDlgDPDbOnProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace zol;

namespace {

// The real Qt interaction, watched: the repair window is pictured the first time its gauge moves.
class WatchedInteraction : public QtInteraction
{
public:
    QString picturePath;
    QString seenCaption;
    QString seenLabel;
    int seenPercent = -1;
    bool seenVisible = false;
    bool seenBold = false;

    QString endLabel;
    bool endFits = false;
    void setProgress(const QString& label, int percent) override
    {
        // The base call comes first so that progressWindow() and its widgets show this update
        // before they are read.
        QtInteraction::setProgress(label, percent);
        // This check comes before the early return below, so the final state is captured even
        // after the first picture has been taken.
        if (percent == 100 && progressWindow()) {
            // What was recovered, shown whole at the end.
            TDlgDPDbOnProgress* w = progressWindow();
            // Pending events are handled first so the label's width reflects its new text before
            // it is compared with sizeHint().
            QApplication::processEvents();
            auto* info = w->findChild<QLabel*>(QStringLiteral("LabInfo"));
            endLabel = info->text();
            endFits = info->width() >= info->sizeHint().width();
            w->grab().save(QString(picturePath).replace(QStringLiteral(".png"), QStringLiteral("-esito.png")));
        }
        // Only the first update with a positive percent and an open window is recorded; after
        // that, seenPercent > 0 skips the rest.
        if (seenPercent > 0 || percent <= 0 || !progressWindow())
            return;
        TDlgDPDbOnProgress* w = progressWindow();
        seenCaption = w->windowTitle();
        seenLabel = w->findChild<QLabel*>(QStringLiteral("LabInfo"))->text();
        seenBold = w->findChild<QLabel*>(QStringLiteral("LabInfo"))->font().bold();
        seenPercent = w->findChild<QProgressBar*>(QStringLiteral("ProgressGauge"))->value();
        seenVisible = w->isVisible();
        w->grab().save(picturePath);
    }
};

} // namespace

class TestRepairWindow : public QObject
{
    Q_OBJECT

private slots:
    void repairShowsItsWindow()
    {
        test::TestFolder folder;
        const QString path = folder.dataPath() + QStringLiteral("RICHIEDENTI.DAT");
        {
            // The connection lives only inside this block, so it is closed before the file is
            // overwritten byte by byte below.
            Connection c;
            QVERIFY(c.open(path));
            c.exec(QStringLiteral("BEGIN"));
            for (int i = 0; i < 4000; ++i)
                c.exec(
                    QStringLiteral(
                        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME) VALUES ('P', ?, 'ANNA')"),
                    QVariantList{QStringLiteral("COGNOME %1").arg(i)});
            c.exec(QStringLiteral("COMMIT"));
        }
        // Damage one page in the middle of the file.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // With, say, 10 full 4096-byte pages, the 32 bytes land at offset 5 * 4096 = 20480.
        const qint64 pages = f.size() / 4096;
        f.seek((pages / 2) * 4096);
        f.write(QByteArray(32, '\xEE'));
        f.close();

        WatchedInteraction ui;
        ui.picturePath = QDir(QString::fromLocal8Bit(qgetenv("ZOL_BINARY_DIR"))).filePath(QStringLiteral("pictures"));
        QDir().mkpath(ui.picturePath);
        ui.picturePath += QStringLiteral("/TDlgDPDbOnProgress.png");
        InteractionGuard guard(&ui);
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QCOMPARE(ui.seenCaption, QStringLiteral("Attendere prego ..."));
        QCOMPARE(ui.seenLabel, QStringLiteral(" Riparazione Tabella RICHIEDENTI.DAT..."));
        QVERIFY(ui.seenBold);
        QVERIFY(ui.seenVisible);
        QVERIFY(ui.seenPercent > 0 && ui.seenPercent <= 100);
        QVERIFY(QFile::exists(ui.picturePath));
        QVERIFY2(ui.endLabel.startsWith(QStringLiteral("Tabella RICHIEDENTI: recuperate ")), qPrintable(ui.endLabel));
        QVERIFY(ui.endFits);
        QVERIFY(!ui.progressWindow()); // freed at the end
        QVERIFY(dm.ttRICHIEDENTI.isActive());
        // One damaged page loses only part of the 4000 rows, so more than 3800 must be recovered.
        QVERIFY(dm.ttRICHIEDENTI.rowCount() > 3800);
    }
};

QTEST_MAIN(TestRepairWindow)
#include "tst_repairwindow.moc"

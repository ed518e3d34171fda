// The migration's windows in the program: the notice and the municipality chooser driven as a
// user drives them during a real start, their pictures, and a start refused on a newer archive.
#include "FormChecks.h"
#include "LegacyFolder.h"
#include "ModalWatcher.h"
#include "ScriptedInteraction.h"

#include "app/forms/Startup.h"
#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "upgrade/forms/TdlgComuneManuale.h"
#include "upgrade/forms/TdlgNotifica1.h"
#include "upgrade/forms/UpgradeWindows.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zol;
using zol::test::LegacyFolder;
using zol::test::ScriptedInteraction;

namespace {

QString picturesFolder()
{
    const QString dir = qEnvironmentVariable("ZOL_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/pictures/");
    QDir().mkpath(dir);
    return dir;
}

void savePicture(QWidget* w, const QString& name)
{
    const QPixmap p = w->grab();
    QVERIFY(!p.isNull());
    QVERIFY(p.save(picturesFolder() + name));
}

void focus(QWidget* w)
{
    w->window()->activateWindow();
    w->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([w] { return w->hasFocus(); }, 1000))
        qWarning("no focus on %s", qPrintable(w->objectName()));
}

} // namespace

class TestUpgradeWindows : public QObject
{
    Q_OBJECT

private slots:
    // A start on an archive of the earliest layout, as the user lives it: the notice, then the
    // chooser for a misspelt name (asked once though met twice), then for a name two
    // municipalities share; what was chosen lands in the archive.
    void startWithNoticeAndChooser()
    {
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(1, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "TORRINO"}}));
        QVERIFY(f.addRequest(2, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "Torrino"}}));
        QVERIFY(f.addRequest(3, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "SAMONE"}}));
        const qlonglong torino = f.comuneId("TORINO"), samoneTN = f.comuneId("SAMONE", "TN");
        ScriptedInteraction ui;
        Tdm dm(f.path());
        installUpgradeWithWindows(dm);

        QStringList seen;
        std::unique_ptr<ModalWatcher> second, third;
        // A handler that stops half-way leaves the next window to nobody: closed after a while.
        QTimer rescue;
        QElapsedTimer clock;
        clock.start();
        connect(&rescue, &QTimer::timeout, this, [&] {
            if (clock.elapsed() > 20000 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
        });
        rescue.start(500);
        ModalWatcher notice([&](QWidget* w) {
            seen << w->windowTitle();
            auto* n = qobject_cast<TdlgNotifica1*>(w);
            QVERIFY(n);
            QCOMPARE(n->testo->text(), TdlgNotifica1::noticeHtml());
            QVERIFY(n->windowFlags() & Qt::WindowCloseButtonHint);
            QCOMPARE(test::accessibilityProblems(w), QStringList());
            second = std::make_unique<ModalWatcher>([&](QWidget* w2) {
                seen << w2->windowTitle();
                auto* c = qobject_cast<TdlgComuneManuale*>(w2);
                QVERIFY(c);
                QVERIFY(!(c->windowFlags() & Qt::WindowCloseButtonHint));
                QCOMPARE(c->nome->text(), QStringLiteral("TORRINO"));
                QVERIFY(c->lOmonimi->isHidden());
                QCOMPARE(c->lkc->currentText(), QString());
                QCOMPARE(test::accessibilityProblems(w2), QStringList());
                // Without a choice "Conferma" does nothing.
                QTest::mouseClick(c->bConferma, Qt::LeftButton);
                QVERIFY(c->isVisible());
                savePicture(c, QStringLiteral("comune-manuale.png"));
                // The name typed offers the matches, the closest first; Down and Enter take it.
                focus(c->lkc);
                QTest::keyClicks(c->lkc->lineEdit(), QStringLiteral("TORINO"));
                QTRY_VERIFY(c->lkc->searchCompleter()->popup()->isVisible());
                QTest::keyClick(c->lkc->searchCompleter()->popup(), Qt::Key_Down);
                QTest::keyClick(c->lkc->searchCompleter()->popup(), Qt::Key_Return);
                QCOMPARE(c->lkc->comune().id, torino);
                third = std::make_unique<ModalWatcher>([&](QWidget* w3) {
                    seen << w3->windowTitle();
                    auto* c3 = qobject_cast<TdlgComuneManuale*>(w3);
                    QVERIFY(c3);
                    QCOMPARE(c3->nome->text(), QStringLiteral("SAMONE"));
                    QVERIFY(c3->lOmonimi->isVisible());
                    QCOMPARE(c3->lOmonimi->text(), QStringLiteral("Più comuni hanno questo nome: SAMONE (TN), "
                                                                  "SAMONE (TO). Scegliere quello giusto."));
                    // Neither is chosen for the user.
                    QVERIFY(!c3->lkc->comune().isValid());
                    QTest::mouseClick(c3->bConferma, Qt::LeftButton);
                    QVERIFY(c3->isVisible());
                    // Enter on the name offers both; the user picks the one in Trentino.
                    focus(c3->lkc);
                    test::pressEnter(c3);
                    QAbstractItemView* popup = c3->lkc->searchCompleter()->popup();
                    QTRY_VERIFY(popup->isVisible());
                    QAbstractItemModel* m = popup->model();
                    QCOMPARE(m->rowCount() >= 2, true);
                    savePicture(c3, QStringLiteral("comune-manuale-omonimi.png"));
                    savePicture(popup, QStringLiteral("comune-manuale-omonimi-elenco.png"));
                    int row = -1;
                    for (int r = 0; r < m->rowCount(); ++r)
                        if (m->index(r, 0).data().toString() == QLatin1String("SAMONE") &&
                            m->index(r, 1).data().toString() == QLatin1String("TN"))
                            row = r;
                    QVERIFY(row >= 0);
                    popup->setCurrentIndex(m->index(row, 0));
                    QTest::keyClick(popup, Qt::Key_Return);
                    QCOMPARE(c3->lkc->comune().id, samoneTN);
                    QTest::mouseClick(c3->bConferma, Qt::LeftButton);
                });
                QTest::mouseClick(c->bConferma, Qt::LeftButton);
            });
            savePicture(n, QStringLiteral("notifica-aggiornamento.png"));
            QTest::mouseClick(n->bConferma, Qt::LeftButton);
        });
        dm.DataModuleCreate();
        QCOMPARE(seen, (QStringList{"Notifica di Aggiornamento", "Risoluzione nome Comune", "Risoluzione nome Comune"}));
        QVERIFY(third && third->seen() == 1);
        QCOMPARE(ui.messages.size(), 0);
        QCOMPARE(f.rows("MDIMPR", "SELECT ID_RICHIESTA, ID_COMUNE FROM MDIMPR ORDER BY ID_RICHIESTA"),
                 (QList<QVariantList>{{1, torino}, {2, torino}, {3, samoneTN}}));
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
    }

    // Closing the notice with its close box goes on with the migration as "Conferma" does; Escape
    // on the chooser leaves the name unresolved.
    void closeBoxAndEscape()
    {
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(1, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "XYZ"}}));
        ScriptedInteraction ui;
        Tdm dm(f.path());
        installUpgradeWithWindows(dm);
        std::unique_ptr<ModalWatcher> chooser;
        ModalWatcher notice([&](QWidget* w) {
            chooser = std::make_unique<ModalWatcher>([](QWidget* c) { QTest::keyClick(c, Qt::Key_Escape); });
            w->close();
        });
        dm.DataModuleCreate();
        QVERIFY(chooser && chooser->seen() == 1);
        QCOMPARE(f.rows("MDIMPR", "SELECT ID_COMUNE FROM MDIMPR"), (QList<QVariantList>{{0}}));
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
    }

    // An archive made by a newer version: the program says so and ends, without its main window.
    void newerArchiveEndsTheProgram()
    {
        LegacyFolder f;
        QVERIFY(f.setStamp("PROFESSIONISTI", 3, 2));
        const QByteArray before = f.bytes("RICHIEDENTI");
        ScriptedInteraction ui;
        Startup::Options o;
        o.programFolder = f.path();
        o.splashSeconds = 0;
        Startup s(o);
        QVERIFY(!s.start());
        QCOMPARE(ui.texts(), QStringList{"L'archivio è stato creato da una versione più recente del programma "
                                         "(tabella PROFESSIONISTI, versione 3.2): aggiornare il programma."});
        QCOMPARE(f.bytes("RICHIEDENTI"), before);
        QCOMPARE(f.stamp("RICHIEDENTI"), QStringLiteral("1.0"));
        s.finish();
        QVERIFY(!QFile::exists(f.path() + QStringLiteral("ZOL.INI")));
    }
};

QTEST_MAIN(TestUpgradeWindows)
#include "tst_upgradewindows.moc"

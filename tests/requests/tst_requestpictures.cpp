// Pictures of the request entry with sample data, written as PNG files into <build>/pictures/:
// the editor's five pages, the three item dialogs and the type chooser. Each picture is checked
// to hold something drawn.

#include "RequestFixture.h"
#include "support/ScriptedInteraction.h"

#include "forms/UpperCaseEdit.h"
#include "requests/forms/ItemDialogs.h"
#include "requests/forms/TdlgBeneficiario.h"
#include "requests/forms/TdlgItemImpresa.h"
#include "requests/forms/TdlgItemProf.h"
#include "requests/forms/TdlgRichiesta.h"
#include "requests/forms/TdlgSelTipo.h"

#include <QDir>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

class TestRequestPictures : public QObject
{
    Q_OBJECT

private:
    // The folder every picture is written into. It ends in a slash so that save only appends the
    // name; initTestCase sets it.
    QString m_dir;

    void save(QWidget* w, const QString& name)
    {
        // The short wait lets pending paint and layout events run, so the grab shows the page or
        // dialog as it stands after the last change.
        QTest::qWait(30);
        const QPixmap pixmap = w->grab();
        const QImage img = pixmap.toImage();
        QSet<QRgb> colours;
        // Every seventh pixel is sampled in both directions. For example, a 700×500 window gives
        // 100×72 samples.
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7)
                colours.insert(img.pixel(x, y));
        // More than three distinct colours counts as something drawn. A blank or flat grab fails
        // with the picture's name.
        QVERIFY2(colours.size() > 3, qPrintable(name));
        const QString path = m_dir + name + QStringLiteral(".png");
        QVERIFY2(pixmap.save(path), qPrintable(path));
        qInfo("%s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        // When ZOL_BINARY_DIR is not set, the path starts at the root folder.
        m_dir = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
        QVERIFY(QDir().mkpath(m_dir));
    }

    void editorAndDialogs()
    {
        RequestArchive a;
        ScriptedInteraction user;
        const qlonglong id = a.addCompleteRequest(QStringLiteral("PROT 45/2008"));
        QVERIFY(id > 0);
        // The edit starts before the end date and the unit are set, so the editor opens on the
        // request in edit with this sample data.
        QVERIFY(a.beginEdit());
        a.dm.ttRICHIESTE.setValue(QStringLiteral("DATA_FINE"), QDate(2008, 9, 30));
        a.addUnit(QStringLiteral("T"), QStringLiteral("7"), QStringLiteral("1024"));
        TdlgRichiesta editor(a.dm);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The names follow the order of the editor's tab pages, indices 0 to 4.
        const QStringList names{"richiesta-1-richiedente", "richiesta-2-richiesta", "richiesta-3-beneficiari",
                                "richiesta-4-catasto", "richiesta-5-professionisti-imprese"};
        for (int i = 0; i < 5; ++i) {
            editor.pages()->setCurrentIndex(i);
            save(&editor, names.at(i));
        }

        Table& b = a.dm.ttBENEFICIARI;
        // Each item dialog is shown on a row put in edit first. The edit is cancelled afterwards,
        // so nothing of it stays in the table.
        QVERIFY(b.edit());
        TdlgBeneficiario& benef = ItemDialogs::of(a.dm).beneficiario();
        benef.show();
        QVERIFY(QTest::qWaitForWindowExposed(&benef));
        save(&benef, QStringLiteral("scheda-beneficiario"));
        // Yes is scripted ahead of reject, so a question raised while the dialog closes gets an
        // answer instead of waiting.
        user.answer(Interaction::Yes);
        benef.reject();
        b.cancel();

        Table& p = a.dm.ttMDPROF;
        QVERIFY(p.edit());
        TdlgItemProf& prof = ItemDialogs::of(a.dm).professionista();
        prof.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prof));
        save(&prof, QStringLiteral("scheda-professionista"));
        user.answer(Interaction::Yes);
        prof.reject();
        p.cancel();

        Table& i = a.dm.ttMDIMPR;
        QVERIFY(i.edit());
        TdlgItemImpresa& impr = ItemDialogs::of(a.dm).impresa();
        // The search field is filled with the fixture's company before show, so the picture shows
        // the dialog with a search already made.
        impr.searchField()->setText(QString::fromLatin1(RequestArchive::kImpresa));
        impr.show();
        QVERIFY(QTest::qWaitForWindowExposed(&impr));
        save(&impr, QStringLiteral("scheda-impresa"));
        impr.reject();
        i.cancel();

        TdlgSelTipo tipo(a.dm);
        tipo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tipo));
        save(&tipo, QStringLiteral("tipo-richiesta"));
        tipo.reject();
        // The editor opened by beginEdit is left through its cancel handler, so none of the sample
        // data is saved.
        editor.bAnnullaClick();
    }
};

QTEST_MAIN(TestRequestPictures)
#include "tst_requestpictures.moc"

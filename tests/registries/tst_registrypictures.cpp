// Pictures of the registry windows with sample data, written as PNG files into
// <build>/pictures/ so that anyone can look at them without clicking through the program. Each
// picture is checked to hold something drawn.

#include "ModalScript.h"
#include "ModalWatcher.h"
#include "RegistryFixture.h"
#include "support/ScriptedInteraction.h"

#include "fiscal/CodiceFiscale.h"
#include "forms/CodeCombo.h"
#include "forms/ConflictPrompt.h"
#include "interaction/forms/QtInteraction.h"
#include "forms/ComuneChooser.h"
#include "forms/DateField.h"
#include "forms/UpperCaseEdit.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/RegistryOperations.h"
#include "registries/forms/TdlgImpresa.h"
#include "registries/forms/TdlgProfessionista.h"
#include "registries/forms/TdlgRichAz.h"
#include "registries/forms/TdlgRichPers.h"
#include "registries/forms/TdlgRicerca.h"
#include "registries/forms/TdlgSelTipoRich.h"
#include "registries/forms/TdlgSeleziona.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace zol;
using zol::test::RegistryArchive;
using zol::test::ScriptedInteraction;

// Each slot builds its own RegistryArchive, so the pictures do not depend on the order in which
// the slots run; m_dir is the only state shared between them.
class TestRegistryPictures : public QObject
{
    Q_OBJECT
private:
    // Folder for the pictures, ending in a slash so that save can append the name directly; set
    // once in initTestCase.
    QString m_dir;
    // QVERIFY inside this void helper returns only from the helper on failure, so a caller keeps
    // going after a failed picture; the failure is still recorded against the running test.
    void save(QWidget* w, const QString& name)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Lets pending paint events run after the window is exposed, so the grab does not catch a
        // half-drawn widget.
        QTest::qWait(30);
        const QImage img = w->grab().toImage();
        QSet<QRgb> colours;
        // Samples every seventh pixel in both directions, e.g. a 700×500 image gives 100×72 = 7200
        // samples, which is enough to tell a filled window from an empty one without reading every
        // pixel.
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7)
                colours.insert(img.pixel(x, y));
        // More than three distinct sampled colours counts as something drawn; a blank or
        // single-colour grab fails, with the picture name as the message.
        QVERIFY2(colours.size() > 3, qPrintable(name));
        const QString path = m_dir + name + QStringLiteral(".png");
        QVERIFY2(img.save(path), qPrintable(path));
        qInfo("%s", qPrintable(path));
    }
    // Builds a sixteen-character code from fifteen given characters plus the character
    // CarattereControllo returns for them; ROSSI's code is written out in full instead.
    static QString cf(const QString& first15) { return first15 + CarattereControllo(first15); }
    static void fill(RegistryArchive& a)
    {
        // The comune ids are looked up by code, so the companies below point at rows that already
        // exist in the archive.
        const qlonglong roma = a.comuneId(QStringLiteral("H501"));
        const qlonglong milano = a.comuneId(QStringLiteral("F205"));
        a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("RSSMRA80A01H501U"));
        a.person(QStringLiteral("D'ANGELO"), QStringLiteral("PIA"), cf(QStringLiteral("DNGPIA75D41F205")));
        a.person(QStringLiteral("CANTÙ"), QStringLiteral("LUIGI"), cf(QStringLiteral("CNTLGU62M10F205")));
        a.subject(QStringLiteral("EDILIZIA ALFA SRL"), QStringLiteral("01234567890"));
        a.subject(QStringLiteral("ROSSINI COSTRUZIONI SNC"), QStringLiteral("09876543210"));
        a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), cf(QStringLiteral("VRDLCU70A01H501")));
        a.professional(QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), cf(QStringLiteral("BNCNNA68C52F205")));
        a.company(QStringLiteral("COSTRUZIONI BETA SPA"), QStringLiteral("11122233344"), roma);
        a.company(QStringLiteral("IMPRESA GAMMA DI NERI E C."), QStringLiteral("55566677788"), milano);
        // Called once, after all the inserts, before any table is located or browsed.
        a.refresh();
    }

private slots:
    void initTestCase()
    {
        // If ZOL_BINARY_DIR is unset, the prefix is empty and the folder becomes "/pictures/";
        // mkpath's result is not checked, so a folder that cannot be made shows up as a failed
        // img.save.
        m_dir = QString::fromLocal8Bit(qgetenv("ZOL_BINARY_DIR")) + QStringLiteral("/pictures/");
        QDir().mkpath(m_dir);
    }

    void lists()
    {
        RegistryArchive a;
        ScriptedInteraction user;
        fill(a);
        TfrmRichPers rich(a.dm);
        save(&rich, QStringLiteral("registri-richiedenti"));
        TfrmProfessionisti prof(a.dm);
        save(&prof, QStringLiteral("registri-professionisti"));
        TfrmImprese impr(a.dm);
        save(&impr, QStringLiteral("registri-imprese"));
    }

    void editors()
    {
        RegistryArchive a;
        ScriptedInteraction user;
        fill(a);
        // Gives one person and one subject a comune, so the editor pictures show a filled comune
        // field rather than an empty one.
        a.exec(QStringLiteral("UPDATE RICHIEDENTI SET ID_COMUNE = ? WHERE PERS_COGNOME = 'ROSSI'"),
               {a.comuneId(QStringLiteral("H501"))});
        a.exec(QStringLiteral("UPDATE RICHIEDENTI SET ID_COMUNE_AZ = ? WHERE AZ_DENOMINAZIONE = 'EDILIZIA ALFA SRL'"),
               {a.comuneId(QStringLiteral("F205"))});
        a.refresh();
        QVERIFY(a.dm.ttRICHIEDENTI.locate(QStringLiteral("PERS_COGNOME"), QStringLiteral("ROSSI")));
        // The dialogs are opened on a record already in edit state; each dialog lives in its own
        // block, so it is destroyed before cancel() drops the edit and the next record is located.
        QVERIFY(a.dm.ttRICHIEDENTI.edit());
        {
            TdlgRichPers dlg(a.dm);
            save(&dlg, QStringLiteral("registri-richiedente-persona"));
        }
        a.dm.ttRICHIEDENTI.cancel();
        QVERIFY(a.dm.ttRICHIEDENTI.locate(QStringLiteral("AZ_DENOMINAZIONE"), QStringLiteral("EDILIZIA ALFA SRL")));
        QVERIFY(a.dm.ttRICHIEDENTI.edit());
        {
            TdlgRichAz dlg(a.dm);
            save(&dlg, QStringLiteral("registri-richiedente-soggetto"));
        }
        a.dm.ttRICHIEDENTI.cancel();
        {
            TdlgSelTipoRich dlg(a.dm);
            save(&dlg, QStringLiteral("registri-tipo-richiedente"));
        }
        QVERIFY(a.dm.ttPROFESSIONISTI.first());
        QVERIFY(a.dm.ttPROFESSIONISTI.edit());
        {
            TdlgProfessionista dlg(a.dm);
            save(&dlg, QStringLiteral("registri-professionista"));
        }
        a.dm.ttPROFESSIONISTI.cancel();
        QVERIFY(a.dm.ttIMPRESE.first());
        QVERIFY(a.dm.ttIMPRESE.edit());
        {
            TdlgImpresa dlg(a.dm);
            save(&dlg, QStringLiteral("registri-impresa"));
        }
        a.dm.ttIMPRESE.cancel();
    }

    void conflictMessage()
    {
        // The message a clerk sees when another clerk saved the same company meanwhile: the real
        // refusal of the save, asked through the program's own message box.
        RegistryArchive a;
        // Only one company is created here; fill is not used, so the row located by id is the only
        // one in the table.
        const qlonglong id = a.company(QStringLiteral("COSTRUZIONI BETA SPA"), QStringLiteral("11122233344"));
        a.refresh();
        QVERIFY(a.dm.ttIMPRESE.locate(QStringLiteral("ID_IMPRESA"), id));
        QVERIFY(a.dm.ttIMPRESE.edit() && a.dm.ttIMPRESE.setValue(QStringLiteral("DENOMINAZIONE"), "BETA SPA"));
        // A second data module on the same folder stands in for the other clerk; its post succeeds
        // first, so the first module's post is refused and reported as a conflict.
        Tdm other(a.folder.path());
        other.DataModuleCreate();
        QVERIFY(other.ttIMPRESE.locate(QStringLiteral("ID_IMPRESA"), id));
        QVERIFY(other.ttIMPRESE.edit() && other.ttIMPRESE.setValue(QStringLiteral("DENOMINAZIONE"), "GAMMA SRL"));
        QVERIFY(other.ttIMPRESE.post());
        QVERIFY(!a.dm.ttIMPRESE.post());
        QVERIFY(a.dm.ttIMPRESE.isConflict());

        QtInteraction qt;
        // The guard makes askReloadAfterConflict ask through real Qt message boxes, which the
        // watcher below can catch.
        InteractionGuard guard(&qt);
        QString text;
        // Runs on the modal box while it is open: it records the text, saves the picture, then
        // answers No, with the '&' mnemonic marker removed before the button texts are compared.
        ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            save(box, QStringLiteral("registri-conflitto"));
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String("No"))
                    b->click();
        });
        QCOMPARE(askReloadAfterConflict(a.dm.ttIMPRESE, QStringLiteral("Impresa")), ConflictOutcome::Kept);
        QVERIFY(text.startsWith(QStringLiteral("Il dato è stato modificato da un altro utente nel frattempo.")));
        // Answering No keeps the local edit, so the pending value is still the one set before the
        // refused post.
        QCOMPARE(a.dm.ttIMPRESE.text(QStringLiteral("DENOMINAZIONE")), QStringLiteral("BETA SPA"));
    }

    void searchAndSelection()
    {
        RegistryArchive a;
        ScriptedInteraction user;
        fill(a);
        TdlgRicerca search(a.dm);
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        // The search criteria are set and the search button is clicked before the grab, so the
        // picture shows the dialog after a search rather than its empty starting state.
        search.rbRichiedente->setChecked(true);
        search.ecognome->setText(QStringLiteral("ROS"));
        QTest::mouseClick(search.bCerca, Qt::LeftButton);
        save(&search, QStringLiteral("registri-ricerca"));
        // The search dialog is closed before the selection dialog is shown, so the two do not
        // appear together.
        search.close();
        TdlgSeleziona sel(a.dm, QLatin1Char('R'));
        save(&sel, QStringLiteral("registri-selezione"));
    }
};

QTEST_MAIN(TestRegistryPictures)
#include "tst_registrypictures.moc"

// The registry windows driven as the user drives them, headless: the editors with their checks,
// the kind chooser, the compute button, the operations the request entry calls, the selection.

#include "FormChecks.h"
#include "ModalScript.h"
#include "RegistryFixture.h"
#include "support/ScriptedInteraction.h"

#include "archive/Connection.h"
#include "archive/Dataset.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/DataGrid.h"
#include "forms/DateField.h"
#include "forms/UpperCaseEdit.h"
#include "registries/RegistryChecks.h"
#include "registries/forms/RegistryOperations.h"
#include "registries/forms/TdlgImpresa.h"
#include "registries/forms/TdlgProfessionista.h"
#include "registries/forms/TdlgRichAz.h"
#include "registries/forms/TdlgRichPers.h"
#include "registries/forms/TdlgSelTipoRich.h"
#include "registries/forms/TdlgSeleziona.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zol;
using zol::test::RegistryArchive;
using zol::test::ScriptedInteraction;

namespace {

// A valid 16-character fiscal code. computeButton expects the compute button to produce exactly
// this value from ROSSI MARIO, municipality H501, date 01011980 and sex M. The code-driven tests
// pass it as the "person" code.
const QString kCf = QStringLiteral("RSSMRA80A01H501U");
// Every check message starts with this heading, followed by one "Field - reason" line per failing
// check, each ending in "\n". An expected message is therefore the heading plus those lines, in
// the order the editor checks the fields.
const QString kHeading = RegistryChecks::kHeading;

// Finds a descendant by object name. When it is missing, it writes a warning and returns null, so
// a renamed widget shows up by name in the log before the null pointer makes the test fail.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// Left-clicks the named button. Any QAbstractButton works, so push buttons and tool buttons alike.
void click(QWidget* w, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

} // namespace

// Each slot builds its own RegistryArchive and ScriptedInteraction, so no state carries between
// tests. Tests read what the user was told from the ScriptedInteraction and drive modal dialogs
// through a ModalScript: each then() step runs on the next modal dialog shown, whose object name
// goes into shown, while any dialog without a step counts in unexpected.
class TestRegistryWindows : public QObject
{
    Q_OBJECT
private slots:
    void richPersChecks_data();
    void richPersChecks();
    void richAzChecks();
    void professionistaChecks_data();
    void professionistaChecks();
    void impresaChecks_data();
    void impresaChecks();
    void editorsAreUsableByKeyboard();
    void nuovoShowsKindChooserFirst();
    void kindChooserEscapeDropsNewRow();
    void storedRecordWithoutKindAsksKind();
    void computeButton_data();
    void computeButton();
    void newFromCodeOpensTheRightEditor_data();
    void newFromCodeOpensTheRightEditor();
    void refusedSaveThenAnnullaRestoresStoredValues();
    void rowChangedByAnotherClerk_data();
    void rowChangedByAnotherClerk();
    void deleteKeyClearsMunicipality();
    void textOutsideTheArchiveIsRefused();
    void selection();
    void selectionOnEmptyListStaysOpen();
};

// Each row gives the four fields typed into the person editor and the single text the user must be
// told. An empty message means the save goes through. "none of four" fixes the check order:
// Cognome, Nome, Data di nascita, Sesso. "blank surname" shows that a surname of only spaces
// counts as missing.
void TestRegistryWindows::richPersChecks_data()
{
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("sesso");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::newRow("four data, no code, no municipality: saved") << "ROSSI" << "MARIO" << "01021970" << "M" << "";
    QTest::newRow("none of four") << "" << "" << "" << ""
                                  << kHeading + "Cognome - campo obbligatorio\nNome - campo obbligatorio\n"
                                                "Data di nascita - campo obbligatorio\nSesso - campo obbligatorio\n";
    QTest::newRow("blank surname") << "   " << "MARIO" << "01021970" << "F"
                                   << kHeading + "Cognome - campo obbligatorio\n";
    QTest::newRow("no sex") << "ROSSI" << "MARIO" << "01021970" << "" << kHeading + "Sesso - campo obbligatorio\n";
}

// The row is appended with kind "P" before the editor opens, since the editor edits whatever row
// is current in ttRICHIEDENTI. The date is typed as keys, DDMMYYYY digits: "01021970" must be
// stored as 1970-02-01. In the saved case the test posts the row itself, then checks that an empty
// fiscal code is stored as NULL and that no municipality is needed.
void TestRegistryWindows::richPersChecks()
{
    QFETCH(QString, cognome);
    QFETCH(QString, nome);
    QFETCH(QString, data);
    QFETCH(QString, sesso);
    QFETCH(QString, message);
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    a.dm.ttRICHIEDENTI.setValue(QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("P"));
    TdlgRichPers dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.ecognome->setText(cognome);
    dlg.enome->setText(nome);
    // The date field gets the focus before the digits are sent, so they go through its own
    // keyboard handling rather than being set as text.
    dlg.edatanascita->setFocus();
    QTest::keyClicks(dlg.edatanascita, data);
    dlg.cbsesso->setCode(sesso);
    click(&dlg, "bSalva");
    if (message.isEmpty()) {
        QVERIFY(user.texts().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(a.dm.ttRICHIEDENTI.post());
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE PERS_COGNOME = 'ROSSI' AND "
                                         "PERS_DNASCITA = '1970-02-01' AND PERS_SESSO = 'M' AND PERS_CF IS NULL")),
                 1);
    } else {
        // A refused save shows exactly one message, holding all failing checks, and leaves the
        // editor open for correction.
        QCOMPARE(user.texts(), QStringList{message});
        QVERIFY(dlg.isVisible());
    }
}

// A blank name is refused like a missing one. After a successful save, the typed name is already
// in the current row, read back without a post.
void TestRegistryWindows::richAzChecks()
{
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    a.dm.ttRICHIEDENTI.setValue(QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("A"));
    TdlgRichAz dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edenominazione->setText(QStringLiteral("  "));
    click(&dlg, "bSalva");
    QCOMPARE(user.texts(), QStringList{kHeading + "Denominazione - campo obbligatorio\n"});
    QVERIFY(dlg.isVisible());
    // A name and nothing else is enough.
    dlg.edenominazione->setText(QStringLiteral("EDILIZIA ALFA SRL"));
    click(&dlg, "bSalva");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(a.dm.ttRICHIEDENTI.text(QStringLiteral("AZ_DENOMINAZIONE")), QStringLiteral("EDILIZIA ALFA SRL"));
}

// Both a short code and a wrong check character give the same "non valido" line. An empty code is
// reported as invalid rather than as missing, together with the missing register. Surname is not
// required at all. The register code "6" is stored as the integer 6.
void TestRegistryWindows::professionistaChecks_data()
{
    QTest::addColumn<QString>("cf");
    QTest::addColumn<QString>("albo");
    QTest::addColumn<QString>("message");
    QTest::newRow("15 characters") << kCf.left(15) << "2" << kHeading + "Codice fiscale non valido\n";
    QTest::newRow("wrong check character") << kCf.left(15) + "A" << "2" << kHeading + "Codice fiscale non valido\n";
    QTest::newRow("empty code, no register")
        << "" << "" << kHeading + "Codice fiscale non valido\nAlbo - campo obbligatorio\n";
    QTest::newRow("valid, no surname: saved") << kCf << "6" << "";
}

// The professional row is appended with no field set. The check for the initial focus runs before
// any field is filled.
void TestRegistryWindows::professionistaChecks()
{
    QFETCH(QString, cf);
    QFETCH(QString, albo);
    QFETCH(QString, message);
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttPROFESSIONISTI.append());
    TdlgProfessionista dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The first field takes the focus when the editor opens.
    QCOMPARE(QApplication::focusWidget(), dlg.ecognome); // the focus goes to "Cognome:"
    dlg.ecodfisc->setText(cf);
    dlg.cbalbo->setCode(albo);
    click(&dlg, "bSalva");
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(a.dm.ttPROFESSIONISTI.post());
        QCOMPARE(a.scalar(QStringLiteral("SELECT ALBO FROM PROFESSIONISTI WHERE CODICE_FISCALE = ?"), {cf}), 6);
    } else {
        QCOMPARE(user.texts(), QStringList{message});
        QVERIFY(dlg.isVisible());
    }
}

// The seat municipality is required along with the name. The partita IVA is not checked: any text,
// even "X1", or none is saved. seat chooses whether the municipality is set.
void TestRegistryWindows::impresaChecks_data()
{
    QTest::addColumn<QString>("denominazione");
    QTest::addColumn<QString>("piva");
    QTest::addColumn<bool>("seat");
    QTest::addColumn<QString>("message");
    QTest::newRow("no seat") << "ALFA" << "" << false << kHeading + "Comune della sede - campo obbligatorio\n";
    QTest::newRow("neither") << "" << "" << false
                             << kHeading + "Denominazione - campo obbligatorio\nComune della sede - campo obbligatorio\n";
    QTest::newRow("any partita IVA: saved") << "ALFA" << "X1" << true << "";
    QTest::newRow("no partita IVA: saved") << "ALFA" << "" << true << "";
}

void TestRegistryWindows::impresaChecks()
{
    QFETCH(QString, denominazione);
    QFETCH(QString, piva);
    QFETCH(bool, seat);
    QFETCH(QString, message);
    RegistryArchive a;
    ScriptedInteraction user;
    // The municipality's archive id is looked up by its code, both to set the chooser and to
    // compare with the stored ID_COMUNE.
    const qlonglong roma = a.comuneId(QStringLiteral("H501"));
    QVERIFY(a.dm.ttIMPRESE.append());
    TdlgImpresa dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edenominazione->setText(denominazione);
    dlg.epiva->setText(piva);
    if (seat)
        QVERIFY(dlg.ecomune->setComuneId(roma));
    click(&dlg, "bSalva");
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(a.dm.ttIMPRESE.post());
        QCOMPARE(a.scalar(QStringLiteral("SELECT ID_COMUNE FROM IMPRESE WHERE DENOMINAZIONE = ?"), {denominazione}),
                 roma);
    } else {
        QCOMPARE(user.texts(), QStringList{message});
    }
}

// Labels, Alt letters, Enter to the next field in input order, Enter on the last presses "Salva".
void TestRegistryWindows::editorsAreUsableByKeyboard()
{
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    TdlgRichPers pers(a.dm);
    pers.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pers));
    // An empty list means every field has its label and Alt letter as the accessibility check
    // requires.
    QCOMPARE(test::accessibilityProblems(&pers), QStringList());
    QCOMPARE(QApplication::focusWidget(), pers.ecognome); // opens on "Cognome:", not on the page's tab
    // Enter must move the focus through the fields in this order, with the municipality between
    // name and date. The loop starts at 1 because the focus already sits on the surname.
    // isAncestorOf accepts composite fields, whose focus lands on an inner child widget.
    const QList<QWidget*> order{pers.ecognome, pers.enome, pers.ecomune, pers.edatanascita, pers.cbsesso, pers.ecodfis};
    for (int i = 1; i < order.size(); ++i) {
        test::pressEnter(&pers);
        QVERIFY2(order.at(i)->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == order.at(i),
                 qPrintable(QString::number(i)));
    }
    // These are the widths of the archive columns behind the fields.
    QCOMPARE(pers.ecognome->maxLength(), 26);
    QCOMPARE(pers.enome->maxLength(), 25);
    QCOMPARE(pers.ecodfis->maxLength(), 16);
    // Lower-case keys come out upper-case, since the surname field converts what is typed.
    QTest::keyClicks(pers.ecognome, QStringLiteral("rossi"));
    QCOMPARE(pers.ecognome->text(), QStringLiteral("ROSSI"));
    pers.reject();

    // The other editors and the kind chooser are each created, checked for labels, and checked
    // that the focus opens inside the dialog but not on a tab bar. Each is deleted before the next
    // is shown.
    for (QDialog* d : std::initializer_list<QDialog*>{new TdlgRichAz(a.dm), new TdlgProfessionista(a.dm),
                                                      new TdlgImpresa(a.dm), new TdlgSelTipoRich(a.dm)}) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QCOMPARE(test::accessibilityProblems(d), QStringList());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus && d->isAncestorOf(focus) && !focus->inherits("QTabBar"), qPrintable(d->objectName()));
        delete d;
    }
}

// "Nuovo" of the list (an appended row): the chooser comes first, then the editor of its kind.
void TestRegistryWindows::nuovoShowsKindChooserFirst()
{
    RegistryArchive a;
    ScriptedInteraction user;
    ModalScript script;
    // Two steps, in order: on the kind chooser, which must have no close button, choose
    // "non-physical person"; then, in the company-applicant editor that follows, type a name and
    // save.
    script
        .then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("dlgSelTipoRich"));
            QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
            click(d, "bPersonaNonFisica");
        })
        .then([](QDialog* d) {
            auto* dlg = qobject_cast<TdlgRichAz*>(d);
            QVERIFY(dlg);
            dlg->edenominazione->setText(QStringLiteral("ALFA SRL"));
            click(d, "bSalva");
        });
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    // EditRichiedente returns true after a save and posts the row itself. The archive holds it
    // with kind "A", and the dataset is back in Browse.
    QVERIFY(EditRichiedente(a.dm, nullptr));
    QCOMPARE(script.shown, QStringList({"dlgSelTipoRich", "dlgRichAz"}));
    // Zero means no dialog other than the two scripted ones appeared.
    QCOMPARE(script.unexpected, 0);
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE TIPO_RICHIEDENTE = 'A' AND "
                                     "AZ_DENOMINAZIONE = 'ALFA SRL'")),
             1);
    QCOMPARE(a.dm.ttRICHIEDENTI.state(), Dataset::State::Browse);
}

void TestRegistryWindows::kindChooserEscapeDropsNewRow()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // One stored person is present so the count checks can tell a dropped new row from an empty
    // table. The refresh lets the dataset see the row inserted directly in the archive.
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    a.refresh();
    ModalScript script;
    script.then([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    // Escape on the kind chooser ends the whole edit with false and opens no editor. The appended
    // row is cancelled: one row in the dataset and one in the archive, the stored person.
    QVERIFY(!EditRichiedente(a.dm, nullptr));
    QCOMPARE(script.shown, QStringList{"dlgSelTipoRich"}); // no editor
    QCOMPARE(a.dm.ttRICHIEDENTI.state(), Dataset::State::Browse);
    QCOMPARE(a.dm.ttRICHIEDENTI.rowCount(), 1);
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")), 1);
}

// "Modifica " on a stored row without a kind asks the kind; Escape gives the edit up unchanged;
// a row with its kind goes straight to its editor.
void TestRegistryWindows::storedRecordWithoutKindAsksKind()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // The row is inserted straight into the archive without TIPO_RICHIEDENTE, which the editors
    // never leave empty.
    a.exec(QStringLiteral("INSERT INTO RICHIEDENTI (PERS_COGNOME, PERS_NOME) VALUES ('SENZA', 'TIPO')"));
    a.refresh();
    {
        ModalScript script;
        script.then([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QVERIFY(a.dm.ttRICHIEDENTI.edit());
        QVERIFY(!EditRichiedente(a.dm, nullptr));
        QCOMPARE(script.shown, QStringList{"dlgSelTipoRich"});
        QCOMPARE(a.dm.ttRICHIEDENTI.state(), Dataset::State::Browse);
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE TIPO_RICHIEDENTE IS NULL")), 1);
    }
    {
        ModalScript script;
        script.then([](QDialog* d) { click(d, "bPersonaFisica"); })
            .then([](QDialog* d) {
                auto* dlg = qobject_cast<TdlgRichPers*>(d);
                QVERIFY(dlg);
                // The person editor opens with the stored surname, showing that choosing a kind
                // keeps the row's values.
                QCOMPARE(dlg->ecognome->text(), QStringLiteral("SENZA"));
                QTest::keyClicks(dlg->edatanascita, QStringLiteral("02031960"));
                dlg->cbsesso->setCode(QStringLiteral("F"));
                click(d, "bSalva");
            });
        QVERIFY(a.dm.ttRICHIEDENTI.edit());
        QVERIFY(EditRichiedente(a.dm, nullptr));
        QCOMPARE(script.shown, QStringList({"dlgSelTipoRich", "dlgRichPers"}));
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE TIPO_RICHIEDENTE = 'P' AND "
                                         "PERS_SESSO = 'F' AND PERS_DNASCITA = '1960-03-02'")),
                 1);
    }
    {
        ModalScript script;
        script.then([](QDialog* d) { click(d, "bAnnulla"); });
        QVERIFY(a.dm.ttRICHIEDENTI.edit());
        QVERIFY(!EditRichiedente(a.dm, nullptr));
        // Annulla in the editor also makes EditRichiedente return false.
        QCOMPARE(script.shown, QStringList{"dlgRichPers"}); // the kind is known now
    }
}

// expected is the fiscal code field after the compute button. Without municipality or date the
// field keeps "OLDCODE", untouched. Without sex the computation still runs and writes its empty
// result over the old text.
void TestRegistryWindows::computeButton_data()
{
    QTest::addColumn<bool>("comune");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("sesso");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all data") << true << "01011980" << "M" << kCf;
    QTest::newRow("no municipality: nothing") << false << "01011980" << "M" << "OLDCODE";
    QTest::newRow("no date: nothing") << true << "" << "M" << "OLDCODE";
    // Without sex the derivation decides, and its answer (empty) is written.
    QTest::newRow("no sex: derivation's answer") << true << "01011980" << "" << "";
}

void TestRegistryWindows::computeButton()
{
    QFETCH(bool, comune);
    QFETCH(QString, data);
    QFETCH(QString, sesso);
    QFETCH(QString, expected);
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    TdlgRichPers dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The field is preset with "OLDCODE" below, so each row can tell an untouched field from one
    // the computation overwrote.
    dlg.ecognome->setText(QStringLiteral("rossi").toUpper());
    dlg.enome->setText(QStringLiteral("MARIO"));
    if (comune)
        QVERIFY(dlg.ecomune->setComuneCodice(QStringLiteral("H501")));
    QTest::keyClicks(dlg.edatanascita, data);
    dlg.cbsesso->setCode(sesso);
    dlg.ecodfis->setText(QStringLiteral("OLDCODE"));
    QTest::mouseClick(dlg.bCalcolaCF, Qt::LeftButton);
    QCOMPARE(dlg.ecodfis->text(), expected);
    // The compute button never tells the user anything, not even when data are missing.
    QVERIFY(user.messages.isEmpty());
}

// The length of the code chooses the editor: 16 characters open the person editor with kind "P",
// 11 open the subject editor with kind "A".
void TestRegistryWindows::newFromCodeOpensTheRightEditor_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("kind");
    QTest::newRow("16 characters: person") << kCf << "dlgRichPers" << "P";
    QTest::newRow("11 characters: subject") << "01234567890" << "dlgRichAz" << "A";
}

// The blocks share one archive and run in order. The first creates an applicant from the code; the
// second starts again from the same code and gives it up; the third and fourth create a
// professional and a company from a code. The lambda captures code by reference, which is safe
// because it runs inside NewRichiedenteFromCode.
void TestRegistryWindows::newFromCodeOpensTheRightEditor()
{
    QFETCH(QString, code);
    QFETCH(QString, editor);
    QFETCH(QString, kind);
    RegistryArchive a;
    ScriptedInteraction user;
    {
        ModalScript script;
        script.then([&](QDialog* d) {
            if (auto* p = qobject_cast<TdlgRichPers*>(d)) {
                // Each editor opens with the code already in its code field, ecodfis for a person
                // and ecf for a subject. The remaining required fields are filled so the save
                // passes the checks.
                QCOMPARE(p->ecodfis->text(), code);
                p->ecognome->setText(QStringLiteral("ROSSI"));
                p->enome->setText(QStringLiteral("MARIO"));
                QTest::keyClicks(p->edatanascita, QStringLiteral("01011980"));
                p->cbsesso->setCode(QStringLiteral("M"));
            } else if (auto* z = qobject_cast<TdlgRichAz*>(d)) {
                QCOMPARE(z->ecf->text(), code);
                z->edenominazione->setText(QStringLiteral("ALFA SRL"));
            }
            click(d, "bSalva");
        });
        QVERIFY(NewRichiedenteFromCode(a.dm, nullptr, code));
        QCOMPARE(script.shown, QStringList{editor});
        // After the save the new row stays current. For a subject, too, the code is stored in
        // PERS_CF, as the count below shows.
        QCOMPARE(a.dm.ttRICHIEDENTI.text(QStringLiteral("PERS_CF")), code); // stays the current row
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE PERS_CF = ? AND TIPO_RICHIEDENTE = ?"),
                          {code, kind}),
                 1);
    }
    {
        ModalScript script;
        script.then([](QDialog* d) { click(d, "bAnnulla"); });
        // Annulla makes the call return false, and its new row is dropped from both the archive
        // and the dataset; only the first applicant remains.
        QVERIFY(!NewRichiedenteFromCode(a.dm, nullptr, code));
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")), 1);
        QCOMPARE(a.dm.ttRICHIEDENTI.rowCount(), 1);
    }
    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* p = qobject_cast<TdlgProfessionista*>(d);
            QVERIFY(p);
            QCOMPARE(p->ecodfisc->text(), kCf);
            p->cbalbo->setCode(QStringLiteral("4"));
            click(d, "bSalva");
        });
        // The professional editor opens with the code filled in. Only the register has to be
        // chosen before saving.
        QVERIFY(NewProfessionistaFromCode(a.dm, nullptr, kCf));
        QCOMPARE(a.scalar(QStringLiteral("SELECT ALBO FROM PROFESSIONISTI WHERE CODICE_FISCALE = ?"), {kCf}), 4);
    }
    {
        ModalScript script;
        script.then([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        // Escape on the company editor stores nothing and leaves the dataset in Browse, with no
        // new row pending.
        QVERIFY(!NewImpresaFromCode(a.dm, nullptr, QStringLiteral("01234567890")));
        QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE")), 0);
        QCOMPARE(a.dm.ttIMPRESE.state(), Dataset::State::Browse);
    }
}

// The archive refuses the row (another program holds the file): the user is told, the editor
// comes back with what was typed; leaving it then restores the stored values exactly.
void TestRegistryWindows::refusedSaveThenAnnullaRestoresStoredValues()
{
    // Only the embedded archive keeps each table in a file another connection can lock, so the
    // test cannot run against a server.
    if (test::TestFolder::serverArchive())
        QSKIP("another program locking a table file happens only to the embedded archive");
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong roma = a.comuneId(QStringLiteral("H501"));
    a.company(QStringLiteral("ALFA SRL"), QStringLiteral("01234567890"), roma);
    a.refresh();
    QVERIFY(a.dm.ttIMPRESE.edit());
    Connection other;
    // A second connection on the IMPRESE file takes an exclusive transaction, so the editor's save
    // of that table fails until the ROLLBACK below.
    QVERIFY(other.open(a.dm.tableFilePath(QStringLiteral("IMPRESE"))));
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ModalScript script;
    // Two steps on two showings of the same editor: change the name and clear the partita IVA,
    // then save, which fails; when the editor comes back, check the typed name and press Annulla.
    script
        .then([](QDialog* d) {
            auto* dlg = qobject_cast<TdlgImpresa*>(d);
            dlg->edenominazione->setText(QStringLiteral("BETA SPA"));
            dlg->epiva->clear();
            click(d, "bSalva");
        })
        .then([](QDialog* d) {
            auto* dlg = qobject_cast<TdlgImpresa*>(d);
            QCOMPARE(dlg->edenominazione->text(), QStringLiteral("BETA SPA")); // what was typed is still there
            click(d, "bAnnulla");
        });
    // Annulla after a failed save makes EditImpresa return false, with exactly one message whose
    // text starts with the table name.
    QVERIFY(!EditImpresa(a.dm, nullptr));
    QCOMPARE(script.shown, QStringList({"dlgImpresa", "dlgImpresa"}));
    QCOMPARE(user.messages.size(), 1);
    QVERIFY(user.messages.at(0).text.startsWith(QStringLiteral("Impossibile salvare nella tabella IMPRESE:\n")));
    // The lock is released before the stored values are read back.
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    // The dataset is in Browse with every field as stored, including the municipality id. The
    // archive row is unchanged as well.
    QCOMPARE(a.dm.ttIMPRESE.state(), Dataset::State::Browse);
    QCOMPARE(a.dm.ttIMPRESE.text(QStringLiteral("DENOMINAZIONE")), QStringLiteral("ALFA SRL"));
    QCOMPARE(a.dm.ttIMPRESE.text(QStringLiteral("PARTITA_IVA")), QStringLiteral("01234567890"));
    QCOMPARE(a.dm.ttIMPRESE.integer(QStringLiteral("ID_COMUNE")), roma);
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE WHERE DENOMINAZIONE = 'ALFA SRL' AND "
                                     "PARTITA_IVA = '01234567890'")),
             1);
}

void TestRegistryWindows::rowChangedByAnotherClerk_data()
{
    QTest::addColumn<int>("answer");       // to "Ricaricare i dati ...?"
    QTest::addColumn<QString>("shown");    // what the editor shows when it comes back
    QTest::addColumn<QString>("retyped");  // typed then, and saved ("" : Annulla)
    QTest::addColumn<QString>("stored");   // DENOMINAZIONE in the archive at the end
    // With No the editor comes back with the rejected input, and Annulla leaves the other clerk's
    // GAMMA SRL stored. With Yes it comes back with GAMMA SRL, which stays stored after Annulla or
    // is replaced by a second save.
    QTest::newRow("No: the input stays, Annulla") << int(Interaction::No) << "BETA SPA" << "" << "GAMMA SRL";
    QTest::newRow("Yes: the stored values, Annulla") << int(Interaction::Yes) << "GAMMA SRL" << "" << "GAMMA SRL";
    QTest::newRow("Yes: the stored values, then saved") << int(Interaction::Yes) << "GAMMA SRL" << "DELTA SNC"
                                                        << "DELTA SNC";
}

void TestRegistryWindows::rowChangedByAnotherClerk()
{
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(QString, retyped);
    QFETCH(QString, stored);
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong id =
        a.company(QStringLiteral("ALFA SRL"), QStringLiteral("01234567890"), a.comuneId(QStringLiteral("H501")));
    a.refresh();
    QVERIFY(a.dm.ttIMPRESE.locate(QStringLiteral("ID_IMPRESA"), id));
    QVERIFY(a.dm.ttIMPRESE.edit());
    // Another clerk, on the same archive, saves the company while this one has it on screen.
    Tdm other(a.folder.path());
    // The second data module must be created before its tables are used.
    other.DataModuleCreate();
    QVERIFY(other.ttIMPRESE.locate(QStringLiteral("ID_IMPRESA"), id));
    QVERIFY(other.ttIMPRESE.edit() && other.ttIMPRESE.setValue(QStringLiteral("DENOMINAZIONE"), "GAMMA SRL"));
    QVERIFY2(other.ttIMPRESE.post(), qPrintable(other.ttIMPRESE.errorString()));

    user.answer(answer);
    QString seen;
    ModalScript script;
    script
        .then([](QDialog* d) {
            qobject_cast<TdlgImpresa*>(d)->edenominazione->setText(QStringLiteral("BETA SPA"));
            click(d, "bSalva");
        })
        .then([&](QDialog* d) {
            auto* dlg = qobject_cast<TdlgImpresa*>(d);
            seen = dlg->edenominazione->text();
            if (retyped.isEmpty()) {
                click(d, "bAnnulla");
                return;
            }
            dlg->edenominazione->setText(retyped);
            click(d, "bSalva");
        });
    // EditImpresa returns true only when the second showing saves.
    QCOMPARE(EditImpresa(a.dm, nullptr), !retyped.isEmpty());
    QCOMPARE(script.shown, QStringList({"dlgImpresa", "dlgImpresa"}));
    QCOMPARE(seen, shown);
    QCOMPARE(user.messages.size(), 1);
    const auto& m = user.messages.at(0);
    QCOMPARE(m.title, QStringLiteral("Impresa esecutrice"));
    // The message identifies the row by the values this window loaded, ALFA SRL and its partita
    // IVA, not the other clerk's GAMMA SRL, and gives its id.
    QCOMPARE(m.text, QStringLiteral("Il dato è stato modificato da un altro utente nel frattempo.\n"
                                    "Tabella IMPRESE: ALFA SRL 01234567890 (ID_IMPRESA = %1).\n\n"
                                    "Ricaricare i dati come sono ora nell'archivio? Scegliendo No restano sullo "
                                    "schermo i dati inseriti, che non sono stati salvati.")
                         .arg(id));
    QCOMPARE(m.icon, Interaction::Icon::Warning);
    QCOMPARE(m.buttons, Interaction::Yes | Interaction::No);
    // Whatever the answer, the dataset ends in Browse, and its DENOMINAZIONE matches the single
    // archive row with the original partita IVA.
    QCOMPARE(a.dm.ttIMPRESE.state(), Dataset::State::Browse);
    QCOMPARE(a.dm.ttIMPRESE.text(QStringLiteral("DENOMINAZIONE")), stored);
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE WHERE DENOMINAZIONE = ? AND PARTITA_IVA = "
                                     "'01234567890'"),
                      {stored}),
             1);
}

void TestRegistryWindows::deleteKeyClearsMunicipality()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // The row is inserted directly with kind "A" and a seat municipality, so the editor opens on a
    // filled municipality chooser.
    a.exec(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, AZ_DENOMINAZIONE, ID_COMUNE_AZ) VALUES ('A', "
                          "'ALFA', ?)"),
           {a.comuneId(QStringLiteral("H501"))});
    a.refresh();
    QVERIFY(a.dm.ttRICHIEDENTI.edit());
    TdlgRichAz dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.ecomuneaz->comune().codice, QStringLiteral("H501"));
    dlg.ecomuneaz->setFocus();
    // The key goes to the widget that actually holds the focus, which may be an inner edit of the
    // chooser rather than the chooser itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    // Delete empties both the chosen municipality and the shown text, and the save then stores
    // ID_COMUNE_AZ as NULL.
    QVERIFY(!dlg.ecomuneaz->comune().isValid());
    QCOMPARE(dlg.ecomuneaz->currentText(), QString());
    click(&dlg, "bSalva");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(a.dm.ttRICHIEDENTI.post());
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE ID_COMUNE_AZ IS NULL")), 1);
}

// A character the archive cannot hold is not taken from the keyboard; one that reaches the field
// otherwise (a program setting the text) is refused at "Salva" with the field named, and nothing
// of the entry is stored.
void TestRegistryWindows::textOutsideTheArchiveIsRefused()
{
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(a.dm.ttRICHIEDENTI.append());
    a.dm.ttRICHIEDENTI.setValue(QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("A"));
    TdlgRichAz dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edenominazione->setFocus();
    // The two characters are sent as raw key events with no key code, the way a keyboard layout
    // would deliver them. "ł" is not taken, while "€" is, so the field ends up holding only "€".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ł"));
    QApplication::sendEvent(dlg.edenominazione, &press);
    QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("€"));
    QApplication::sendEvent(dlg.edenominazione, &euro);
    QCOMPARE(dlg.edenominazione->text(), QStringLiteral("€"));
    // Setting the text bypasses the keyboard filter. Salva then refuses with one message naming
    // the Denominazione field and "Ł", the character that opens the string, and the editor stays
    // open.
    dlg.edenominazione->setText(QStringLiteral("ŁÓDŹ SP. Z O.O."));
    click(&dlg, "bSalva");
    QVERIFY(dlg.isVisible());
    QCOMPARE(user.messages.size(), 1);
    QCOMPARE(user.messages.at(0).text, fieldBadCharMessage(QStringLiteral("Denominazione"), QStringLiteral("Ł")));
    dlg.reject();
    // The test cancels the appended row itself, and nothing reaches the archive.
    a.dm.ttRICHIEDENTI.cancel();
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")), 0);
}

// SelectedId and SelectedIdComune as the request entry reads them.
void TestRegistryWindows::selection()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong roma = a.comuneId(QStringLiteral("H501"));
    // Two companies and two persons are stored. ZETA is inserted first, so picking ALFA as row 0
    // shows the list is sorted by name, not by insertion. Only ALFA has a seat, and only ROSSI a
    // fiscal code.
    a.company(QStringLiteral("ZETA SRL"), QStringLiteral("2"));
    const qlonglong alfa = a.company(QStringLiteral("ALFA SRL"), QStringLiteral("1"), roma);
    const qlonglong rossi = a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), kCf);
    a.person(QStringLiteral("BIANCHI"), QStringLiteral("ANNA"));

    ModalScript script;
    // A company: the first in alphabetical order, by Enter on the list.
    script.then([](QDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Selezione..."));
        QCOMPARE(test::accessibilityProblems(d), QStringList());
        auto* grid = child<DataGrid>(d, "GridSel");
        // Kind "I" lists only the two companies, headed by the code/VAT column.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codice Fiscale / P.IVA"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    });
    // Enter on the grid selects the current row and closes the dialog. SelectFromList returns
    // ALFA's id, and SelectedId and SelectedIdComune then give ALFA and its seat.
    QCOMPARE(SelectFromList(a.dm, nullptr, QStringLiteral("I")), int(alfa));
    QCOMPARE(SelectedId(), int(alfa));
    QCOMPARE(SelectedIdComune(), int(roma));

    // An applicant: the second row, "Seleziona"; SelectedIdComune stays as it was.
    script.then([](QDialog* d) {
        auto* grid = child<DataGrid>(d, "GridSel");
        // Kind "R" lists the two persons sorted by surname, BIANCHI then ROSSI, so row 1 is ROSSI.
        // ROSSI has no municipality, so SelectedIdComune keeps the previous value.
        grid->selectRow(1);
        click(d, "bSeleziona");
    });
    QCOMPARE(SelectFromList(a.dm, nullptr, QStringLiteral("R")), int(rossi));
    QCOMPARE(SelectedIdComune(), int(roma));
    // The selection query is closed once the dialog closes.
    QVERIFY(!a.dm.QSel.isActive()); // closed whenever the dialog closes

    // "Annulla" and the close box give 0.
    script.then([](QDialog* d) { click(d, "bAnnulla"); });
    // Annulla returns 0 and also resets SelectedId to 0.
    QCOMPARE(SelectFromList(a.dm, nullptr, QStringLiteral("R")), 0);
    QCOMPARE(SelectedId(), 0);
    // Closing the window counts as Annulla.
    script.then([](QDialog* d) { d->close(); });
    QCOMPARE(SelectFromList(a.dm, nullptr, QStringLiteral("P")), 0);
    QCOMPARE(script.unexpected, 0);
}

void TestRegistryWindows::selectionOnEmptyListStaysOpen()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // No person is stored, so the list opens empty.
    TdlgSeleziona dlg(a.dm, QLatin1Char('P'));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Seleziona with no row does nothing: the dialog stays open and chosenId stays 0. Only Annulla
    // closes it, as Rejected.
    click(&dlg, "bSeleziona");
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.chosenId(), 0);
    click(&dlg, "bAnnulla");
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// QTEST_MAIN builds the application object the widget tests need. The moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRegistryWindows)
#include "tst_registrywindows.moc"

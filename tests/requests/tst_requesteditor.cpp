// The request editor driven as a clerk does, headless: the two-stage check before saving, the
// three ways out with their transactions, "Cambia Tipo", Enter on the search field and at the
// end of the first two pages, the lists and their buttons, the cadastral list typed in place,
// a failed save (a locked table file, a disk failure that makes the engine undo everything).

#include "FormChecks.h"
#include "ModalWatcher.h"
#include "RequestFixture.h"
#include "support/FaultVfs.h"
#include "support/ScriptedInteraction.h"

#include "archive/Connection.h"
#include "forms/CodeCombo.h"
#include "forms/DateField.h"
#include "forms/UpperCaseEdit.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

namespace {

// Looks a child up by object name and returns null when it is missing, after a warning that names
// the control, so the test log shows which name no longer matches before the caller's QVERIFY
// fails or the pointer is used.
template <class T> T* find(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("missing control %s", name);
    return c;
}

// A missing or disabled button fails the test here instead of being clicked to no effect; the name
// is the failure message. A failing QVERIFY returns only from this helper, so the calling test
// goes on with the failure already recorded.
void click(QWidget* w, const char* name)
{
    auto* b = find<QAbstractButton>(w, name);
    QVERIFY(b);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Chooses an entry of a drop-down from the keyboard, by the first character of its label.
void chooseByKey(QWidget* w, const char* name, char key)
{
    // Gives the combo the focus first so the key reaches it; Qt's keyboard search then selects the
    // first item whose text starts with that character, e.g. '7' for "Tipologia intervento" in
    // fillStage1.
    auto* c = find<QComboBox>(w, name);
    QVERIFY(c);
    c->setFocus();
    QTest::keyClick(c, key);
}

void type(QWidget* w, const char* name, const QString& text)
{
    // selectAll before typing makes the keys replace the field's text instead of adding to it,
    // which is how retyping "indirizzo" or "eNumeroProtocollo" over an earlier value works.
    auto* e = find<QLineEdit>(w, name);
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

QString heading()
{
    // First line of the list-of-problems message. checkMessages expects this, then each line
    // followed by '\n'; for "protocol of blanks" that is the heading plus "Numero protocollo\n".
    return QStringLiteral("I seguenti campi sono stati omessi o sono errati:\n");
}

// Whole text of the second-stage question, which offers to save anyway; checkMessages compares it
// exactly, with its title, icon and default button.
const QString kOverride = QStringLiteral(
    "Scegliendo SI i dati saranno comunque salvati. Si ricorda però che l'eventuale omissione di dati "
    "obbligatori potrebbe comunque portare a problemi in fase di creazione del file di trasmissione");

// Shows the editor on the given data module and waits until it is exposed, all in the constructor;
// a failing QVERIFY there returns only from the constructor. The dialog is destroyed with this
// object at the end of each test, after the test has left it through one of its buttons.
struct Editor
{
    TdlgRichiesta dlg;
    explicit Editor(Tdm& dm) : dlg(dm)
    {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }
    QWidget* w() { return &dlg; }
    void page(int i) { dlg.pages()->setCurrentIndex(i); }
};

} // namespace

// Each slot builds its own RequestArchive and ScriptedInteraction, so no data or queued answers
// carry over between tests. Answers are queued with user.answer before the click that asks, and
// user.messages keeps every message shown, in order.
class TestRequestEditor : public QObject
{
    Q_OBJECT

private:
    // The fields of stage 1 typed in, the applicant found by its code.
    static void fillStage1(QWidget* w, const QString& protocollo)
    {
        // The applicant code plus Enter is what fills the applicant; then qualifica '1',
        // intervention '7', the protocol and request type '0'. These values reappear in
        // checkMessages' expected row "%1|1|7|%2|0|%3".
        type(w, "richsearch", QString::fromLatin1(RequestArchive::kPersona));
        zol::test::pressEnter(w);
        chooseByKey(w, "qualifica", '1');
        chooseByKey(w, "cbTipologiaIntervento", '7');
        type(w, "eNumeroProtocollo", protocollo);
        chooseByKey(w, "cbTipologiaRichiesta", '0');
    }

private slots:
    void checkMessages_data()
    {
        // tipo is the type given to beginNewRequest and expected back as TIPO_REC; stage1 says
        // whether fillStage1 runs; incompleteUnit adds a unit with an empty second argument before
        // the editor opens; lines is the expected list of problems.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("stage1");
        QTest::addColumn<QString>("protocollo");
        QTest::addColumn<bool>("incompleteUnit");
        QTest::addColumn<QStringList>("lines");
        const QStringList all1{"Richiedente", "Qualifica Richiedente", "Tipologia intervento", "Numero protocollo",
                               "Tipologia richiesta"};
        const QStringList empty2{"Data presentazione", "Indirizzo",
                                 "Deve essere inserito almeno un soggetto beneficiario",
                                 "Deve essere inserito almeno un professionista",
                                 "Deve essere inserito almeno un riferimento catastale"};
        // With nothing typed only the five stage-1 items are listed and none of stage 2, so the
        // second check is reached only once the first passes.
        QTest::newRow("new request, nothing typed") << "1" << false << "" << false << all1;
        // A protocol of three blanks counts as missing, and it is the only line because the other
        // stage-1 fields are filled.
        QTest::newRow("protocol of blanks") << "2" << true << "   " << false << QStringList{"Numero protocollo"};
        QTest::newRow("type 2, only stage 1") << "2" << true << "P1" << false << empty2;
        // Type 1 adds "Data inizio lavori" at position 1, right after "Data presentazione"; type 2
        // does not ask for it.
        QStringList with1 = empty2;
        with1.insert(1, QStringLiteral("Data inizio lavori"));
        QTest::newRow("type 1, only stage 1") << "1" << true << "P1" << false << with1;
        // With a unit lacking its sheet, the missing-cadastre line at position 4 becomes "Dati
        // catastali incompleti" instead.
        QStringList incomplete = empty2;
        incomplete.replace(4, QStringLiteral("Dati catastali incompleti"));
        QTest::newRow("unit without sheet") << "2" << true << "P1" << true << incomplete;
    }
    void checkMessages()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, stage1);
        QFETCH(QString, protocollo);
        QFETCH(bool, incompleteUnit);
        QFETCH(QStringList, lines);
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(tipo));
        const qlonglong id = a.dm.ttRICHIESTE.integer("ID_RICHIESTA");
        if (incompleteUnit)
            a.addUnit(QStringLiteral("T"), QString(), QStringLiteral("5"));
        Editor e(a.dm);
        if (stage1)
            fillStage1(e.w(), protocollo);
        // Only rows whose stage 1 passes have more than one line, so this stands for "the second
        // stage was reached"; that stage shows the list (answered Ok) and then the question
        // (answered No).
        const bool asks = stage1 && lines.size() > 1;
        if (asks) {
            user.answer(Interaction::Ok); // the list of problems
            user.answer(Interaction::No); // the question
        }
        click(e.w(), "bSalvaEsci");
        // value(0) gives an empty message when nothing was shown, so the comparison fails instead
        // of reading out of range.
        QCOMPARE(user.messages.value(0).text, heading() + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QVERIFY(e.dlg.isVisible());
        // Either way the editor stays open and the transaction begun by beginNewRequest is still
        // open.
        QVERIFY(a.dm.InTransaction());
        if (!asks) {
            QCOMPARE(user.messages.size(), 1);
            return;
        }
        // The question of stage 2: No stays, Yes saves as if nothing had been found.
        QCOMPARE(user.messages.size(), 2);
        const auto& q = user.messages.at(1);
        QCOMPARE(q.title, QStringLiteral("Avviso"));
        QCOMPARE(q.text, kOverride);
        QCOMPARE(q.icon, Interaction::Icon::Warning);
        QCOMPARE(q.defaultButton, int(Interaction::Yes));
        // Second try: Ok to the same list, Yes to the question, and the request is stored with the
        // problems still there.
        user.answer(Interaction::Ok);
        user.answer(Interaction::Yes);
        click(e.w(), "bSalvaEsci");
        QVERIFY(!e.dlg.isVisible());
        QVERIFY(!a.dm.InTransaction());
        // Expected row: applicant id, then 1, 7, the protocol, 0 and the type; tipo "1" with
        // protocol "P1" gives "<persona id>|1|7|P1|0|1".
        QCOMPARE(a.rows(QStringLiteral("SELECT ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, TIPOLOGIA_INTERVENTO, "
                                       "NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, TIPO_REC FROM RICHIESTE "
                                       "WHERE ID_RICHIESTA = %1")
                             .arg(id)),
                 QStringList{QStringLiteral("%1|1|7|%2|0|%3").arg(a.persona).arg(protocollo, tipo)});
    }

    void saveAndExitStoresEverything()
    {
        // addLinks gives the lists the entries stage 2 checks, so with all fields typed no message
        // is shown at all. Dates typed as day-month-year digits come back in ISO form, "15032008"
        // as 2008-03-15, and the address is stored in upper case.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        a.addLinks();
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("PROT 7/2008"));
        type(e.w(), "eDataPresentazione", QStringLiteral("15032008"));
        type(e.w(), "data_inizio", QStringLiteral("01042008"));
        type(e.w(), "datafine", QStringLiteral("30062008"));
        type(e.w(), "indirizzo", QStringLiteral("via garibaldi 3"));
        click(e.w(), "bSalvaEsci");
        QCOMPARE(user.texts(), QStringList());
        QVERIFY(!e.dlg.isVisible());
        QVERIFY(!a.dm.InTransaction());
        QCOMPARE(a.rows(QStringLiteral("SELECT NUMERO_PROTOCOLLO, DATA_PRESENTAZIONE, DATA_INIZIO, DATA_FINE, "
                                       "INDIRIZZO, NUM_TRASM, PADRE FROM RICHIESTE")),
                 QStringList{"PROT 7/2008|2008-03-15|2008-04-01|2008-06-30|VIA GARIBALDI 3|1|0"});
    }

    void escWithoutSavingNewRequestLeavesFilesUnchanged()
    {
        // The complete request added first is what the list returns to after the new one is
        // dropped; the files are captured after it exists and before the new request begins, so
        // they must match exactly afterwards.
        RequestArchive a;
        ScriptedInteraction user;
        const qlonglong other = a.addCompleteRequest(QStringLiteral("A1"));
        QVERIFY(other > 0);
        const auto before = a.tableFiles();
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("NUOVA"));
        e.page(2);
        // The beneficiary and the cadastral unit are added so that leaving has list rows to undo
        // as well, checked as one row each just before.
        click(e.w(), "AdvGlowButton2"); // the applicant as beneficiary
        e.page(3);
        click(e.w(), "bAggiungiUnita");
        click(e.w(), "bSalvaUnita");
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 1);
        QCOMPARE(a.dm.ttCATASTO.rowCount(), 1);
        click(e.w(), "bAnnulla");
        QVERIFY(!e.dlg.isVisible());
        QVERIFY(!a.dm.InTransaction());
        QCOMPARE(a.tableFiles(), before);
        // The list is back on its first row: the new request no longer exists.
        QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIESTA"), other);
        QCOMPARE(a.dm.ttRICHIESTE.state(), Dataset::State::Browse);
        QCOMPARE(user.texts(), QStringList());
    }

    void escWithoutSavingRestoresTheLists()
    {
        // Changes every list of a stored request: the beneficiary deleted (the question answered
        // Yes), the unit deleted and a new one added, the professional deleted (Yes again). No
        // answer is queued for bEliminaUnita because that deletion asks nothing.
        RequestArchive a;
        ScriptedInteraction user;
        const qlonglong id = a.addCompleteRequest(QStringLiteral("A1"));
        QVERIFY(id > 0);
        const auto before = a.tableFiles();
        QVERIFY(a.beginEdit());
        Editor e(a.dm);
        e.page(2);
        user.answer(Interaction::Yes);
        click(e.w(), "elimbenef");
        e.page(3);
        click(e.w(), "bEliminaUnita");
        click(e.w(), "bAggiungiUnita");
        click(e.w(), "bSalvaUnita");
        e.page(4);
        user.answer(Interaction::Yes);
        click(e.w(), "elimprof");
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 0);
        QCOMPARE(a.dm.ttMDPROF.rowCount(), 0);
        // Leaving without saving must give back the files as they were and each list with its one
        // original row.
        click(e.w(), "bAnnulla");
        QCOMPARE(a.tableFiles(), before);
        QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIESTA"), id);
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 1);
        QCOMPARE(a.dm.ttCATASTO.rowCount(), 1);
        QCOMPARE(a.dm.ttMDPROF.rowCount(), 1);
    }

    void saveAndContinue_data()
    {
        // choice is the button pressed in the "Tipo di richiesta" chooser shown by "Salva e
        // continua".
        QTest::addColumn<QString>("choice");
        QTest::newRow("a type chosen") << "bDia";
        QTest::newRow("type chooser cancelled") << "bAnnulla";
    }
    void saveAndContinue()
    {
        QFETCH(QString, choice);
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        a.addLinks();
        const qlonglong first = a.dm.ttRICHIESTE.integer("ID_RICHIESTA");
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("PRIMA"));
        type(e.w(), "eDataPresentazione", QStringLiteral("15032008"));
        type(e.w(), "data_inizio", QStringLiteral("01042008"));
        type(e.w(), "indirizzo", QStringLiteral("VIA ROMA 1"));
        e.page(1);
        // The watcher's callback runs while the modal chooser is open, checks its title and
        // presses the button chosen by the data row; seen() counts how many such windows appeared.
        ModalWatcher watcher([&](QWidget* chooser) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Tipo di richiesta"));
            QTest::mouseClick(chooser->findChild<QPushButton*>(choice), Qt::LeftButton);
        });
        // "Salva e continua" commits the first request, then leaves the editor open on a new
        // transaction with RICHIESTE in edit, whatever the chooser answer.
        click(e.w(), "bSalvaCont");
        QCOMPARE(watcher.seen(), 1);
        QCOMPARE(user.texts(), QStringList());
        QVERIFY(e.dlg.isVisible());
        QVERIFY(a.dm.InTransaction());
        QVERIFY(a.dm.ttRICHIESTE.isEditing());
        // The first request is saved for good, whatever follows.
        QCOMPARE(a.committed(QStringLiteral("RICHIESTE"), QStringLiteral("SELECT NUMERO_PROTOCOLLO FROM RICHIESTE")),
                 QStringList{"PRIMA"});
        // A chosen type starts a new request of that type, TIPO_REC "2" for bDia, with the title
        // changed, page 0 shown and the fields and beneficiary list empty.
        if (choice == QLatin1String("bDia")) {
            QVERIFY(a.dm.ttRICHIESTE.integer("ID_RICHIESTA") != first);
            QCOMPARE(a.dm.ttRICHIESTE.text("TIPO_REC"), QStringLiteral("2"));
            QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Denuncia di Inizio Attività"));
            QCOMPARE(e.dlg.pages()->currentIndex(), 0);
            QCOMPARE(find<QLineEdit>(e.w(), "richsearch")->text(), QString());
            QCOMPARE(find<QLineEdit>(e.w(), "eNumeroProtocollo")->text(), QString());
            QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 0);
            // Leaving without saving undoes only the new request.
            click(e.w(), "bAnnulla");
            QCOMPARE(a.rows(QStringLiteral("SELECT NUMERO_PROTOCOLLO FROM RICHIESTE")), QStringList{"PRIMA"});
        } else {
            // The editor goes on with the saved request, its page and fields as they were.
            QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIESTA"), first);
            QCOMPARE(e.dlg.pages()->currentIndex(), 1);
            QCOMPARE(find<QLineEdit>(e.w(), "eNumeroProtocollo")->text(), QStringLiteral("PRIMA"));
            QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 1);
            click(e.w(), "bAnnulla");
            QCOMPARE(a.rows(QStringLiteral("SELECT NUMERO_PROTOCOLLO, TIPO_REC FROM RICHIESTE")),
                     QStringList{"PRIMA|1"});
            QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIESTA"), first);
        }
        QVERIFY(!e.dlg.isVisible());
        QVERIFY(!a.dm.InTransaction());
    }

    void changeType()
    {
        // The title and whether "data_inizio" is enabled follow the request type. Changing to bDia
        // disables the date and empties it both on screen and in the record; changing back enables
        // it without restoring the date typed before.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Permesso di Costruire / Certificato di Agibilità"));
        auto* inizio = find<DateField>(e.w(), "data_inizio");
        QVERIFY(inizio->isEnabled());
        e.page(1);
        type(e.w(), "data_inizio", QStringLiteral("01042008"));
        // Each call expects exactly one chooser to open for one click of "Cambia Tipo".
        const auto changeTo = [&](const char* button) {
            ModalWatcher watcher([&](QWidget* chooser) {
                QTest::mouseClick(chooser->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
            });
            click(e.w(), "bCambiaTipo");
            QCOMPARE(watcher.seen(), 1);
        };
        changeTo("bDia");
        QCOMPARE(a.dm.ttRICHIESTE.text("TIPO_REC"), QStringLiteral("2"));
        QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Denuncia di Inizio Attività"));
        QVERIFY(!inizio->isEnabled());
        QVERIFY(inizio->isEmpty());
        QVERIFY(a.dm.ttRICHIESTE.value("DATA_INIZIO").isNull());
        changeTo("bPermesso");
        QVERIFY(inizio->isEnabled());
        QVERIFY(inizio->isEmpty());
        QVERIFY(a.dm.ttRICHIESTE.value("DATA_INIZIO").isNull());
        // After a cancelled chooser the record reads type "1" with the permit title, and no change
        // of type ever shows a message.
        changeTo("bAnnulla");
        QCOMPARE(a.dm.ttRICHIESTE.text("TIPO_REC"), QStringLiteral("1"));
        QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Permesso di Costruire / Certificato di Agibilità"));
        QCOMPARE(user.texts(), QStringList());
        click(e.w(), "bAnnulla");
    }

    void enterMovesThroughThePages()
    {
        // Enter is routed by the editor: on the search field it looks up the code, on the last
        // field of a page it moves to the next page, elsewhere it moves to the next field.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        auto* search = find<QLineEdit>(e.w(), "richsearch");
        QCOMPARE(QApplication::focusWidget(), search);
        // A code of a wrong length: the message, the focus stays, the request keeps no applicant.
        QTest::keyClicks(search, QStringLiteral("RSSMRA80A01H"));
        zol::test::pressEnter(e.w());
        QCOMPARE(user.texts(), QStringList{"Il Codice Fiscale del Richiedente inserito non è valido"});
        QCOMPARE(QApplication::focusWidget(), search);
        QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIEDENTE"), 0);
        // A code that exists: the applicant is shown, the focus goes to "Qualifica:".
        search->clear();
        QTest::keyClicks(search, QString::fromLatin1(RequestArchive::kSocieta));
        zol::test::pressEnter(e.w());
        QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIEDENTE"), a.societa);
        // A company applicant fills the denomination and code labels and leaves the surname label
        // empty.
        QCOMPARE(find<QLabel>(e.w(), "lDenomAz")->text(), QStringLiteral("EDILIZIA ROSSI SRL"));
        QCOMPARE(find<QLabel>(e.w(), "lCodFisRich")->text(), QString::fromLatin1(RequestArchive::kSocieta));
        QCOMPARE(find<QLabel>(e.w(), "lCognomeRich")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), find<QWidget>(e.w(), "qualifica"));
        zol::test::pressEnter(e.w());
        QCOMPARE(e.dlg.pages()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), find<QWidget>(e.w(), "cbTipologiaIntervento"));
        // Through the fields of "Richiesta" with Enter, to the beneficiaries.
        const char* order[] = {"eNumeroProtocollo", "cbTipologiaRichiesta", "eDataPresentazione", "data_inizio",
                               "datafine", "indirizzo"};
        for (const char* name : order) {
            zol::test::pressEnter(e.w());
            QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
        }
        zol::test::pressEnter(e.w());
        QCOMPARE(e.dlg.pages()->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), find<QWidget>(e.w(), "gridBeneficiari"));
        // Only the wrong-code message was shown during the whole walk.
        QCOMPARE(user.texts().size(), 1);
        click(e.w(), "bAnnulla");
    }

    void noWayOutButTheButtons()
    {
        // The title bar has no close button, and both Escape and close() leave the editor open
        // with its transaction, so only its own buttons end it.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        QVERIFY(!(e.dlg.windowFlags() & Qt::WindowCloseButtonHint));
        QTest::keyClick(&e.dlg, Qt::Key_Escape);
        e.dlg.close();
        QVERIFY(e.dlg.isVisible());
        QVERIFY(a.dm.InTransaction());
        click(e.w(), "bAnnulla");
        QVERIFY(!e.dlg.isVisible());
    }

    void beneficiaryButtons()
    {
        // "AdvGlowButton2" adds the request's applicant with the qualifica chosen on page 0; with
        // no applicant it adds nothing, and edit and delete stay disabled on the empty list.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        e.page(2);
        // Without an applicant "Aggiungi Richiedente" adds nothing.
        click(e.w(), "AdvGlowButton2");
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 0);
        QVERIFY(!find<QPushButton>(e.w(), "modbenef")->isEnabled());
        QVERIFY(!find<QPushButton>(e.w(), "elimbenef")->isEnabled());
        e.page(0);
        type(e.w(), "richsearch", QString::fromLatin1(RequestArchive::kPersona));
        zol::test::pressEnter(e.w());
        chooseByKey(e.w(), "qualifica", '3');
        e.page(2);
        // The same applicant added twice gives two identical rows: duplicates are accepted.
        click(e.w(), "AdvGlowButton2");
        click(e.w(), "AdvGlowButton2");
        const QString link = QStringLiteral("%1|3").arg(a.persona);
        QCOMPARE(a.rows(QStringLiteral("SELECT ID_RICHIEDENTE, QUALIFICA FROM BENEFICIARI")),
                 (QStringList{link, link}));
        QVERIFY(find<QPushButton>(e.w(), "elimbenef")->isEnabled());
        // The deletion asks first.
        user.answer(Interaction::No);
        click(e.w(), "elimbenef");
        QCOMPARE(user.messages.size(), 1);
        const auto& q = user.messages.at(0);
        QCOMPARE(q.title, QStringLiteral("Avviso"));
        QCOMPARE(q.text, QStringLiteral("Sei sicuro di voler eliminare la voce selezionata ?."));
        QCOMPARE(q.icon, Interaction::Icon::Warning);
        QCOMPARE(q.defaultButton, int(Interaction::No));
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 2);
        user.answer(Interaction::Yes);
        click(e.w(), "elimbenef");
        QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM BENEFICIARI")), QStringList{"1"});
        click(e.w(), "bAnnulla");
    }

    void doubleClickOnEmptyBeneficiaryListOpensTheDialog()
    {
        // A double click on the empty grid, at a point inside its viewport, opens the beneficiary
        // dialog on a row in Insert. The dialog's "bAnnulla" asks before leaving (Yes queued), and
        // the inserted row is dropped, leaving the table in Browse.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        e.page(2);
        auto* grid = find<QTableView>(e.w(), "gridBeneficiari");
        bool newRow = false;
        ModalWatcher watcher([&](QWidget* dlg) {
            newRow = a.dm.ttBENEFICIARI.state() == Dataset::State::Insert;
            user.answer(Interaction::Yes); // leave without saving
            QTest::mouseClick(dlg->findChild<QPushButton*>("bAnnulla"), Qt::LeftButton);
        });
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(watcher.seen(), 1);
        QCOMPARE(watcher.className(), QStringLiteral("zol::TdlgBeneficiario"));
        QVERIFY(newRow);
        QCOMPARE(a.dm.ttBENEFICIARI.rowCount(), 0);
        QCOMPARE(a.dm.ttBENEFICIARI.state(), Dataset::State::Browse);
        click(e.w(), "bAnnulla");
    }

    void professionalAndCompanyDeletionAsk_data()
    {
        // The professional and company lists ask a different question from the beneficiary list:
        // title "Eliminazione", the Information icon, default No.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table");
        QTest::newRow("professional") << "elimprof" << "MDPROF";
        QTest::newRow("company") << "elimImpr" << "MDIMPR";
    }
    void professionalAndCompanyDeletionAsk()
    {
        QFETCH(QString, button);
        QFETCH(QString, table);
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.addCompleteRequest(QStringLiteral("A1")) > 0);
        QVERIFY(a.beginEdit());
        Editor e(a.dm);
        e.page(4);
        user.answer(Interaction::No);
        click(e.w(), button.toLatin1());
        QCOMPARE(user.messages.size(), 1);
        const auto& q = user.messages.at(0);
        QCOMPARE(q.title, QStringLiteral("Eliminazione"));
        QCOMPARE(q.text, QStringLiteral("Si desidera eliminare la voce selezionata ?"));
        QCOMPARE(q.icon, Interaction::Icon::Information);
        QCOMPARE(q.defaultButton, int(Interaction::No));
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
        QCOMPARE(a.rows(count), QStringList{"1"});
        user.answer(Interaction::Yes);
        click(e.w(), button.toLatin1());
        QCOMPARE(a.rows(count), QStringList{"0"});
        // With its list empty the delete button is disabled.
        QVERIFY(!find<QPushButton>(e.w(), button.toLatin1())->isEnabled());
        click(e.w(), "bAnnulla");
        // Leaving the editor without saving brings the deleted row back.
        QCOMPARE(a.rows(count), QStringList{"1"});
    }

    void cadastralListTypedInPlace()
    {
        // The cadastral list is edited in the grid itself; the four buttons swap between an idle
        // state and an editing state.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        e.page(3);
        auto* add = find<QPushButton>(e.w(), "bAggiungiUnita");
        auto* change = find<QPushButton>(e.w(), "bModificaUnita");
        auto* remove = find<QPushButton>(e.w(), "bEliminaUnita");
        auto* save = find<QPushButton>(e.w(), "bSalvaUnita");
        // Formats the enabled state of add, change, delete and save as four 1/0 digits: "1000"
        // when idle, "0001" while a row is being typed.
        const auto enabled = [&] {
            return QStringLiteral("%1%2%3%4")
                .arg(add->isEnabled()).arg(change->isEnabled()).arg(remove->isEnabled()).arg(save->isEnabled());
        };
        QCOMPARE(enabled(), QStringLiteral("1000"));
        click(e.w(), "bAggiungiUnita");
        QCOMPARE(enabled(), QStringLiteral("0001"));
        auto* grid = find<QTableView>(e.w(), "gridCatasto");
        QCOMPARE(grid->horizontalHeader()->count(), 7);
        QStringList headers;
        for (int c = 0; c < 7; ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Tipo unità", "Sez.", "Foglio", "Partic.", "Sub.", "Est. Part.", "Tipo part."}));
        // The keyboard through the row: the kind by its first letter, then the texts, Tab between cells.
        QWidget* cell = QApplication::focusWidget();
        QVERIFY(qobject_cast<CodeCombo*>(cell));
        QTest::keyClick(cell, 'T');
        // Typed into Sez., Foglio, Partic., Sub. and Est. Part.; "a1" is stored as "A1". The last
        // Tab reaches "Tipo part.", chosen with 'E'.
        const QStringList texts{"a1", "123", "45", "6", "78"};
        for (const QString& t : texts) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), t);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), 'E');
        click(e.w(), "bSalvaUnita");
        QCOMPARE(enabled(), QStringLiteral("1110"));
        QCOMPARE(a.rows(QStringLiteral("SELECT TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO, "
                                       "EST_PARTICELLA, TIPO_PARTICELLA FROM CATASTO")),
                 QStringList{"T|A1|123|45|6|78|E"});
        // The grid shows labels for the stored codes: "T" as "Terreni", "E" as "Edificiale".
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Terreni"));
        QCOMPARE(grid->model()->index(0, 6).data().toString(), QStringLiteral("Edificiale"));
        // A unit still in edit is stored by the editor's check; "Elimina" asks nothing.
        click(e.w(), "bModificaUnita");
        QTest::keyClick(QApplication::focusWidget(), 'F');
        click(e.w(), "bSalvaEsci");
        QCOMPARE(a.rows(QStringLiteral("SELECT TIPO_UNITA FROM CATASTO")), QStringList{"T"}); // stage 1 failed
        // With stage 1 filled the save reaches stage 2 (Ok to the list, No to the question) and
        // stays open, yet the unit still in edit has been stored with "F".
        fillStage1(e.w(), QStringLiteral("P1"));
        e.page(3);
        grid->setFocus();
        user.answer(Interaction::Ok);
        user.answer(Interaction::No);
        click(e.w(), "bSalvaEsci");
        QCOMPARE(a.rows(QStringLiteral("SELECT TIPO_UNITA FROM CATASTO")), QStringList{"F"});
        // The unit is deleted at once, with no question, and the buttons return to the idle state.
        click(e.w(), "bEliminaUnita");
        QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM CATASTO")), QStringList{"0"});
        QCOMPARE(enabled(), QStringLiteral("1000"));
        click(e.w(), "bAnnulla");
    }

    void lockedFileKeepsTheEditorOpen()
    {
        // Another connection opens the requests' file, begins a transaction and keeps a stepped
        // SELECT open, so it holds the file while the editor tries to save.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("2")));
        a.addLinks();
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("BLOCCATA"));
        type(e.w(), "eDataPresentazione", QStringLiteral("15032008"));
        type(e.w(), "indirizzo", QStringLiteral("VIA ROMA 1"));
        // Another program reads the requests' file and holds it: the save cannot finish.
        Connection other;
        QVERIFY(other.open(a.dm.tableFilePath(QStringLiteral("RICHIESTE"))));
        QVERIFY(other.exec(QStringLiteral("BEGIN")));
        Statement s = other.prepare(QStringLiteral("SELECT COUNT(*) FROM RICHIESTE"));
        QVERIFY(s.step());
        click(e.w(), "bSalvaEsci");
        // One message in three parts: a prefix, the cause saying the archive is in use, and how to
        // go on; the editor, its transaction and the typed input all remain.
        QCOMPARE(user.messages.size(), 1);
        QVERIFY2(user.messages.at(0).text.startsWith(QStringLiteral("Salvataggio non riuscito: ")),
                 qPrintable(user.messages.at(0).text));
        QVERIFY(user.messages.at(0).text.contains(
            QStringLiteral("L'archivio è in uso da un altro utente o programma in questo momento: riprovare più tardi.")));
        QVERIFY(user.messages.at(0).text.endsWith(
            QStringLiteral("I dati scritti restano nella scheda: è possibile riprovare con \"Salva ed esci\" "
                           "oppure uscire con \"Esci senza salvare\".")));
        QVERIFY(e.dlg.isVisible());
        QVERIFY(a.dm.InTransaction());
        QCOMPARE(find<QLineEdit>(e.w(), "eNumeroProtocollo")->text(), QStringLiteral("BLOCCATA"));
        // Releasing the statement and committing ends the other connection's hold, so the same
        // button can be tried again.
        s = Statement();
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
        other.close();
        // Tried again, it saves.
        click(e.w(), "bSalvaEsci");
        // The second save shows no message: the count is still the one from the failed try.
        QCOMPARE(user.messages.size(), 1);
        QVERIFY(!e.dlg.isVisible());
        QCOMPARE(a.rows(QStringLiteral("SELECT NUMERO_PROTOCOLLO FROM RICHIESTE")), QStringList{"BLOCCATA"});
        QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM BENEFICIARI")), QStringList{"1"});
    }

    void engineRollbackClosesTheEditor()
    {
        // The fault is set up before the archive and the editor exist; failNextWrite then makes
        // one write to the requests' file fail during the save.
        zol::test::FaultVfs disk;
        RequestArchive a;
        ScriptedInteraction user;
        const qlonglong other = a.addCompleteRequest(QStringLiteral("A1"));
        QVERIFY(other > 0);
        const auto before = a.tableFiles();
        QVERIFY(a.beginNewRequest(QStringLiteral("2")));
        a.addLinks();
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("PERSA"));
        type(e.w(), "eDataPresentazione", QStringLiteral("15032008"));
        type(e.w(), "indirizzo", QStringLiteral("VIA ROMA 1"));
        disk.failNextWrite(QStringLiteral("RICHIESTE.DAT"));
        click(e.w(), "bSalvaEsci");
        // failed() proves the fault actually fired, so the checks below test a failed write and
        // not a save that worked.
        QVERIFY(disk.failed());
        QCOMPARE(user.messages.size(), 1);
        const QString text = user.messages.at(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("La richiesta non è stata salvata: ")), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("la scheda viene chiusa.")));
        // After this failure the editor closes instead of staying open: no transaction remains,
        // the files equal those captured before, and the current request is the earlier complete
        // one.
        QVERIFY(!e.dlg.isVisible());
        QVERIFY(!a.dm.InTransaction());
        QCOMPARE(a.tableFiles(), before);
        QCOMPARE(a.rows(QStringLiteral("SELECT NUMERO_PROTOCOLLO FROM RICHIESTE")), QStringList{"A1"});
        QCOMPARE(a.dm.ttRICHIESTE.integer("ID_RICHIESTA"), other);
    }

    void badInput()
    {
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        fillStage1(e.w(), QStringLiteral("P1"));
        // A pasted address of two lines becomes one.
        auto* indirizzo = find<QLineEdit>(e.w(), "indirizzo");
        // The pasted text has both "\r\n" and "\n"; each line break becomes one space, the final
        // one is dropped and the result is upper case.
        QGuiApplication::clipboard()->setText(QStringLiteral("Via Roma 1\r\n00100 Roma\n"));
        indirizzo->setFocus();
        QTest::keyClick(indirizzo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(indirizzo->text(), QStringLiteral("VIA ROMA 1 00100 ROMA"));
        // A date that does not exist is not stored, and the user is told where.
        type(e.w(), "eDataPresentazione", QStringLiteral("31022008"));
        e.page(0);
        click(e.w(), "bSalvaEsci");
        QCOMPARE(user.texts(), QStringList{"La data \"31/02/2008\" scritta in \"Data di presentazione\" non esiste: "
                                           "correggerla o cancellarla."});
        QCOMPARE(e.dlg.pages()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), find<QWidget>(e.w(), "eDataPresentazione"));
        QVERIFY(e.dlg.isVisible());
        // Wider than the column, a protocol number is cut at the keyboard.
        type(e.w(), "eNumeroProtocollo", QStringLiteral("12345678901234567890"));
        QCOMPARE(find<QLineEdit>(e.w(), "eNumeroProtocollo")->text(), QStringLiteral("1234567890123456"));
        click(e.w(), "bAnnulla");
    }

    void accessibleOnEveryPage()
    {
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        Editor e(a.dm);
        // Each of the five pages is checked while shown, since controls on hidden pages are not
        // visible to the check.
        for (int i = 0; i < 5; ++i) {
            e.page(i);
            QCOMPARE(zol::test::accessibilityProblems(e.w()), QStringList());
        }
        QStringList tabs;
        // The '&' marking a shortcut letter is removed so only the visible text is compared.
        for (int i = 0; i < 5; ++i)
            tabs << e.dlg.pages()->tabText(i).remove(QLatin1Char('&'));
        QCOMPARE(tabs, (QStringList{"Richiedente", "Richiesta", "Beneficiari", "Dati catastali",
                                    "Professionisti/Imprese"}));
        QStringList tools;
        for (const char* b : {"bSalvaEsci", "bSalvaCont", "bAnnulla", "bCambiaTipo"})
            tools << find<QToolButton>(e.w(), b)->text().remove(QLatin1Char('&'));
        QCOMPARE(tools, (QStringList{"Salva ed esci", "Salva e continua", "Esci senza salvare", "Cambia Tipo"}));
        click(e.w(), "bAnnulla");
    }
};

// Creates the application object and runs every private slot, each "_data" slot feeding its rows
// to the slot of the same name.
QTEST_MAIN(TestRequestEditor)
#include "tst_requesteditor.moc"

// A filing entered by a clerk with the keyboard alone, from the filing window to its transmission
// file: "Nuova" (Alt+N), the type chooser, the request editor page by page; the applicant created
// by the quick search, with the codice fiscale computed by "Calcola" in the person editor from the
// municipality and the date typed there; a beneficiary of the registry that is not a person; two
// cadastral units typed in the list; a professional; a company whose seat is changed for this
// request only; "Salva ed esci"; then "Crea file". The file must pass the validator of
// "zolctl validate" and hold exactly the expected bytes (golden/ZOL_2008_1.txt).

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/DenunceListModel.h"
#include "app/forms/TfrmMain.h"
#include "app/forms/WindowCalls.h"
#include "archive/Query.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "filings/forms/TdlgDenunce.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "transmission/TransmissionFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

QWidget* child(QWidget* w, const char* name)
{
    auto* c = w->findChild<QWidget*>(QLatin1String(name));
    if (!c)
        qWarning("missing control %s", name);
    return c;
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

// The window the clerk works in has the keyboard. Offscreen, a list or window that closes over
// another leaves no window active, where a desktop gives the activation back.
void activate(QWidget* w)
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_VERIFY2(focused() && focused()->window() == w, qPrintable(w->objectName()));
}

void enter(QWidget* w)
{
    zol::test::pressEnter(w);
}

void keyOnFocus(int key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

void typeOnFocus(const QString& text)
{
    QTest::keyClicks(focused(), text);
}

// The Alt letter of a button: the button is pressed the way a shortcut presses it (shown down
// for a moment, then clicked), so the test waits until its effect is there.
void alt(int key)
{
    keyOnFocus(key, Qt::AltModifier);
}

// Tab until the focus is on the control named (at most a window's worth of Tabs).
void tabTo(QWidget* w, const char* name)
{
    QWidget* target = child(w, name);
    for (int i = 0; i < 40 && focused() != target && !(focused() && focused()->parentWidget() == target); ++i)
        keyOnFocus(Qt::Key_Tab);
    QVERIFY2(focused() == target || (focused() && focused()->parentWidget() == target), name);
}

// A municipality typed into the chooser that has the focus and picked from the list of matches
// with Enter.
void chooseComune(QWidget* w, const char* name, const QString& typed)
{
    auto* c = static_cast<ComuneChooser*>(child(w, name));
    QVERIFY(focused() == c || focused() == c->lineEdit());
    typeOnFocus(typed);
    QAbstractItemView* popup = c->searchCompleter()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    activate(w);
}

// Acts on the next modal window that opens over the one active now, as ModalWatcher does: a
// button pressed by its Alt letter opens its dialog a moment later, and meanwhile the window
// below is still the active modal one.
class NextModal : public QObject
{
public:
    explicit NextModal(std::function<void(QWidget*)> handler)
        : m_below(QApplication::activeModalWidget()), m_handler(std::move(handler))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == m_below)
                return;
            m_timer.stop();
            ++m_seen;
            QPointer<QWidget> guard(w);
            m_handler(w);
            if (guard && guard->isVisible())
                guard->close();
        });
        m_timer.start();
    }
    int seen() const { return m_seen; }

private:
    QPointer<QWidget> m_below;
    std::function<void(QWidget*)> m_handler;
    QTimer m_timer;
    int m_seen = 0;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRequestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { connectWindowCalls(); }
    void filingEnteredWithTheKeyboard()
    {
        TestFolder folder;
        ScriptedInteraction user;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        dm.EnteSettings.CODICEFISCALE = QStringLiteral("80012340285");
        dm.EnteSettings.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO TERME");
        dm.EnteSettings.BELFIORE = QStringLiteral("A001");
        dm.EnteSettings.PRIMAESECUZIONE = false; // an office already set up

        // The registries already hold the beneficiary, the professional and the company.
        const auto comune = [&](const char* codice) {
            Query q(&dm, QStringLiteral("qComune"));
            q.setSql(QStringLiteral("SELECT ID FROM COMUNI WHERE CODICE = '%1'").arg(QLatin1String(codice)));
            return q.open() && !q.isEmpty() ? q.valueAt(0, 0) : QVariant();
        };
        Table& r = dm.ttRICHIEDENTI;
        QVERIFY(r.append());
        r.setValue(QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("A"));
        r.setValue(QStringLiteral("PERS_CF"), QStringLiteral("01234567897"));
        r.setValue(QStringLiteral("AZ_DENOMINAZIONE"), QStringLiteral("IMMOBILIARE DEL PORTO SRL"));
        r.setValue(QStringLiteral("ID_COMUNE_AZ"), comune("L736"));
        QVERIFY(r.post());
        Table& p = dm.ttPROFESSIONISTI;
        QVERIFY(p.append());
        p.setValue(QStringLiteral("CODICE_FISCALE"), QStringLiteral("BNCNNA75E55F205T"));
        p.setValue(QStringLiteral("COGNOME"), QStringLiteral("BIANCHI"));
        p.setValue(QStringLiteral("NOME"), QStringLiteral("ANNA"));
        p.setValue(QStringLiteral("ALBO"), 2);
        p.setValue(QStringLiteral("PROVINCIA_ALBO"), QStringLiteral("MI"));
        p.setValue(QStringLiteral("NUMERO_ISCRIZIONE"), QStringLiteral("12345"));
        QVERIFY(p.post());
        Table& i = dm.ttIMPRESE;
        QVERIFY(i.append());
        i.setValue(QStringLiteral("PARTITA_IVA"), QStringLiteral("09876543217"));
        i.setValue(QStringLiteral("DENOMINAZIONE"), QStringLiteral("COSTRUZIONI VENETE SPA"));
        i.setValue(QStringLiteral("ID_COMUNE"), comune("F205"));
        QVERIFY(i.post());

        // The clerk starts from the main window: "Anno 2008" makes the filing and opens its window.
        TfrmMain main(dm);
        main.splashSeconds = 0;
        user.answer(Interaction::No); // no check for updates
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTRY_COMPARE(user.messages.size(), 1);
        user.messages.clear();
        activate(&main);
        bool filingDriven = false;
        QString path;
        NextModal filingWindow([&](QWidget* window) {
            QVERIFY(qobject_cast<TdlgDenunce*>(window));
            activate(window);

            bool driven = false;
            std::unique_ptr<NextModal> editorWatcher;
            NextModal chooser([&](QWidget* c) {
                activate(c);
                editorWatcher = std::make_unique<NextModal>([&](QWidget* e) {
                    // A failure half-way leaves the editor as a clerk would: without saving.
                    auto leave = qScopeGuard([&] {
                        if (!driven)
                            QTest::mouseClick(child(e, "bAnnulla"), Qt::LeftButton);
                    });
                    activate(e);
                    QCOMPARE(e->windowTitle(), QStringLiteral("Permesso di Costruire / Certificato di Agibilità"));

                    // Page "Richiedente": a code nobody has; the person editor opens already filled.
                    QCOMPARE(focused(), child(e, "richsearch"));
                    typeOnFocus(QStringLiteral("vrdlcu75e55g224l"));
                    QString typedCode;
                    {
                        NextModal person([&](QWidget* d) {
                            activate(d);
                            typedCode = static_cast<QLineEdit*>(child(d, "ecodfis"))->text();
                            QCOMPARE(focused(), child(d, "ecognome")); // the editor opens on "Cognome:"
                            typeOnFocus(QStringLiteral("verdi"));
                            enter(d);
                            typeOnFocus(QStringLiteral("lucia"));
                            enter(d);
                            chooseComune(d, "ecomune", QStringLiteral("PADOV"));
                            tabTo(d, "edatanascita");
                            typeOnFocus(QStringLiteral("15051975"));
                            enter(d);
                            QCOMPARE(focused(), child(d, "cbsesso"));
                            keyOnFocus(Qt::Key_F);
                            enter(d);
                            // The code typed in the search is put aside: "Calcola" writes it anew.
                            QCOMPARE(focused(), child(d, "ecodfis"));
                            keyOnFocus(Qt::Key_A, Qt::ControlModifier);
                            keyOnFocus(Qt::Key_Delete);
                            keyOnFocus(Qt::Key_Tab);
                            QCOMPARE(focused(), child(d, "bCalcolaCF"));
                            enter(d);
                            QCOMPARE(static_cast<QLineEdit*>(child(d, "ecodfis"))->text(),
                                     QStringLiteral("VRDLCU75E55G224L"));
                            alt(Qt::Key_S); // "Salva"
                            QTRY_VERIFY(!d->isVisible());
                        });
                        enter(e);
                        QTRY_COMPARE(person.seen(), 1);
                    }
                    QCOMPARE(typedCode, QStringLiteral("VRDLCU75E55G224L"));
                    activate(e);
                    QCOMPARE(focused(), child(e, "qualifica"));
                    keyOnFocus(Qt::Key_1); // "1- Proprietario"
                    enter(e);

                    // Page "Richiesta", Enter from field to field.
                    auto* pages = static_cast<QTabWidget*>(child(e, "pcRichiesta"));
                    QCOMPARE(pages->currentIndex(), 1);
                    QCOMPARE(focused(), child(e, "cbTipologiaIntervento"));
                    keyOnFocus(Qt::Key_4);
                    enter(e);
                    typeOnFocus(QStringLiteral("prot 12/2008"));
                    enter(e);
                    keyOnFocus(Qt::Key_0); // "0- Rilascio"
                    enter(e);
                    typeOnFocus(QStringLiteral("15032008"));
                    enter(e);
                    typeOnFocus(QStringLiteral("01042008"));
                    enter(e);
                    typeOnFocus(QStringLiteral("30092008"));
                    enter(e);
                    QCOMPARE(focused(), child(e, "indirizzo"));
                    typeOnFocus(QStringLiteral("via dei colli 10"));
                    enter(e);

                    // Page "Beneficiari": the other subject found by its code.
                    QCOMPARE(pages->currentIndex(), 2);
                    {
                        NextModal beneficiary([](QWidget* d) {
                            activate(d);
                            QCOMPARE(focused(), child(d, "richsearch"));
                            typeOnFocus(QStringLiteral("01234567897"));
                            enter(d);
                            QCOMPARE(focused(), child(d, "qualifica"));
                            keyOnFocus(Qt::Key_2); // "2- Usufruttuario"
                            alt(Qt::Key_S); // "Salva"
                            QTRY_VERIFY(!d->isVisible());
                        });
                        alt(Qt::Key_G); // "Aggiungi beneficiario"
                        QTRY_COMPARE(beneficiary.seen(), 1);
                    }
                    activate(e);

                    // Page "Dati catastali" (its Alt letter): two units typed in the list, Tab from cell
                    // to cell.
                    alt(Qt::Key_A);
                    QCOMPARE(pages->currentIndex(), 3);
                    const QList<QStringList> units{{"F", "", "12", "345", "3", "", ""},
                                                   {"T", "B", "7", "1024", "", "12", "E"}};
                    for (const QStringList& unit : units) {
                        alt(Qt::Key_U); // "Aggiungi unità"
                        QTRY_VERIFY(child(e, "bSalvaUnita")->isEnabled());
                        QTRY_VERIFY(qobject_cast<CodeCombo*>(focused()));
                        keyOnFocus(unit.at(0).at(0).unicode());
                        for (int c = 1; c < unit.size(); ++c) {
                            keyOnFocus(Qt::Key_Tab);
                            if (c == 6 && !unit.at(c).isEmpty())
                                keyOnFocus(unit.at(c).at(0).unicode());
                            else
                                typeOnFocus(unit.at(c));
                        }
                        alt(Qt::Key_D); // "Salva modifiche"
                        QTRY_VERIFY(child(e, "bAggiungiUnita")->isEnabled());
                    }

                    // Page "Professionisti/Imprese".
                    alt(Qt::Key_P);
                    QCOMPARE(pages->currentIndex(), 4);
                    {
                        NextModal professional([](QWidget* d) {
                            activate(d);
                            QCOMPARE(focused(), child(d, "profsearch"));
                            typeOnFocus(QStringLiteral("BNCNNA75E55F205T"));
                            enter(d);
                            QCOMPARE(focused(), child(d, "qualifica"));
                            keyOnFocus(Qt::Key_2); // "2- Progettista e direttore dei lavori"
                            alt(Qt::Key_S); // "Salva"
                            QTRY_VERIFY(!d->isVisible());
                        });
                        alt(Qt::Key_F); // "Aggiungi Professionista"
                        QTRY_COMPARE(professional.seen(), 1);
                    }
                    activate(e);
                    {
                        // The company's seat is MILANO in the registry; this request says PADOVA.
                        NextModal company([](QWidget* d) {
                            activate(d);
                            QCOMPARE(focused(), child(d, "impsearch"));
                            typeOnFocus(QStringLiteral("09876543217"));
                            enter(d);
                            QCOMPARE(focused(), child(d, "ecomune"));
                            keyOnFocus(Qt::Key_A, Qt::ControlModifier);
                            chooseComune(d, "ecomune", QStringLiteral("PADOV"));
                            alt(Qt::Key_S); // "Salva"
                            QTRY_VERIFY(!d->isVisible());
                        });
                        alt(Qt::Key_I); // "Aggiungi Impresa"
                        QTRY_COMPARE(company.seen(), 1);
                    }
                    activate(e);
                    driven = true;
                    alt(Qt::Key_E); // "Salva ed esci"
                    QTRY_VERIFY(!e->isVisible());
                });
                keyOnFocus(Qt::Key_Return); // the default button: "Permesso di Costruire / ..."
            });
            alt(Qt::Key_N); // "Nuova"
            QTRY_VERIFY(editorWatcher && editorWatcher->seen() == 1);
            QCOMPARE(chooser.seen(), 1);
            QVERIFY(driven);
            QCOMPARE(user.texts(), QStringList());
            QVERIFY(!dm.InTransaction());
            QCOMPARE(window->findChild<QAbstractItemView*>(QStringLiteral("gridRichieste"))->model()->rowCount(), 1);
            // The company keeps its own seat in the registry.
            QCOMPARE(dm.db().scalar(QStringLiteral("SELECT C.CODICE FROM IMPRESE I JOIN COMUNI C ON C.ID = I.ID_COMUNE")),
                     QVariant(QStringLiteral("F205")));

            // "Crea file", then "Uscita" back to the main window.
            activate(window);
            alt(Qt::Key_F); // "Crea file"
            QTRY_VERIFY(!user.texts().isEmpty());
            path = QDir::toNativeSeparators(folder.path() + QStringLiteral("Trasmissioni/ZOL_2008_1.txt"));
            QCOMPARE(user.texts(), QStringList{TransmissionText::kCreatedLine1 + QLatin1Char('\n') + path + QLatin1Char('\n') + TransmissionText::kCreatedLine3});
            filingDriven = true;
            activate(window);
            alt(Qt::Key_U); // "Uscita"
            QTRY_VERIFY(!window->isVisible());
        });
        QTest::mouseClick(child(&main, "btnAnno2008"), Qt::LeftButton);
        QTRY_COMPARE(filingWindow.seen(), 1);
        QVERIFY(filingDriven);
        // The main window's list shows the filing, its file created.
        auto* list = static_cast<QAbstractItemView*>(child(&main, "listadenunce"));
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, DenunceListModel::ColStato).data().toString(),
                 statoLabel(QStringLiteral("C")));

        QProcess zolctl;
        zolctl.start(QStringLiteral(ZOLCTL_PATH), {QStringLiteral("validate"), path});
        QVERIFY(zolctl.waitForFinished(30000));
        QVERIFY2(zolctl.exitCode() == 0, zolctl.readAllStandardOutput().constData());

        // The expected file, 8 records of 368 characters and CR LF each (2960 bytes, Windows-1252):
        //  0  header: "ZOLXX29", the Ente's code 80012340285 in 9-24, its name in 89-148, A001 in
        //     149-152, the year 2008 in 153-156, "A" in 368.
        //  1  the request: the applicant's block in 2-145 (VRDLCU75E55G224L, VERDI, LUCIA, F,
        //     15051975, G224 PADOVA, blanks where a subject's name and seat go), title "1" in 146,
        //     "0" for a permesso in 147, intervention "4" in 148, "PROT 12/2008" in 149-168,
        //     "0" rilascio in 169, the dates 15032008, 01042008 (written for a permesso),
        //     30092008 in 170-193, "VIA DEI COLLI 10" in 194-228.
        //  2  the beneficiary: applicant's code and protocol in 2-37, the subject's block in
        //     38-181 (01234567897, blanks for the person's fields, IMMOBILIARE DEL PORTO SRL, seat
        //     L736), its title "2" in 182.
        //  3  unit F, no section, sheet 12, parcel 345, subaltern 3 (57-60).
        //  3  unit T, section B, sheet 7, parcel 1024, extension 12 (52-55), kind "E" (56).
        //  4  the professional: BNCNNA75E55F205T, register "2", MI, 12345, title "2" in 67.
        //  5  the company: 09876543217, COSTRUZIONI VENETE SPA, and the seat chosen for this
        //     request, G224 PADOVA, in 99-102 (the registry keeps F205 MILANO).
        //  9  trailer: the header with "9" in position 1.
        // Run with ZOL_WRITE_GOLDEN=1 to write the file anew (then read it again record by record).
        const QByteArray written = readAll(path);
        const QString goldenPath = QStringLiteral(GOLDEN_DIR "/ZOL_2008_1.txt");
        if (qEnvironmentVariableIsSet("ZOL_WRITE_GOLDEN")) {
            QFile golden(goldenPath);
            QVERIFY(golden.open(QIODevice::WriteOnly));
            golden.write(written);
        }
        const QByteArray expected = readAll(goldenPath);
        QVERIFY2(!expected.isEmpty(), qPrintable(goldenPath));
        const QList<QByteArray> want = expected.split('\n');
        const QList<QByteArray> got = written.split('\n');
        for (int l = 0; l < qMin(want.size(), got.size()); ++l)
            for (int c = 0; c < qMax(want.at(l).size(), got.at(l).size()); ++c)
                if (want.at(l).mid(c, 1) != got.at(l).mid(c, 1))
                    QFAIL(qPrintable(QStringLiteral("record %1, position %2: expected \"%3\", written \"%4\"")
                                         .arg(l + 1)
                                         .arg(c + 1)
                                         .arg(QString::fromLatin1(want.at(l).mid(c, 20)),
                                              QString::fromLatin1(got.at(l).mid(c, 20)))));
        QCOMPARE(written, expected);
    }
};

QTEST_MAIN(TestRequestEndToEnd)
#include "tst_requestendtoend.moc"

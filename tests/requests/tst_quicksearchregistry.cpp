// The quick search of the item dialogs with the real registry editors behind it: a code nobody
// has opens the editor of the registry already filled with it (16 characters: the person editor,
// 11: the other-subject editor; the professional's and the company's editors), the entry saved
// there stays in the archive when the item dialog is left with "Annulla", and a later search
// finds it; "Esci senza salvare" in the request editor then takes back every entry created
// since the editor opened, leaving the table files as they were.

#include "FormChecks.h"
#include "ModalWatcher.h"
#include "RequestFixture.h"
#include "support/ScriptedInteraction.h"

#include "forms/ComuneChooser.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

namespace {

QWidget* control(QWidget* w, const QString& name)
{
    auto* c = w->findChild<QWidget*>(name);
    if (!c)
        qWarning("missing control %s", qPrintable(name));
    return c;
}

// The focus to a field (as Tab brings it), then the keys.
void typeInto(QWidget* w, const QString& name, const QString& text)
{
    QWidget* c = control(w, name);
    c->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(c, text);
}

// A municipality typed into its chooser and picked from the list of matches with Enter; the
// dialog gets the keyboard back afterwards (offscreen, the closed list leaves no window active).
void chooseComune(QWidget* w, const QString& name, const QString& typed)
{
    auto* c = static_cast<ComuneChooser*>(control(w, name));
    c->lineEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(c->lineEdit(), typed);
    QAbstractItemView* popup = c->searchCompleter()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void click(QWidget* w, const QString& name)
{
    auto* b = qobject_cast<QAbstractButton*>(control(w, name));
    QVERIFY(b);
    QVERIFY2(b->isEnabled(), qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

// One kind of quick search: where its list is, the item dialog's search field, the code, the
// registry editor it opens and what the clerk types there, the query that finds the entry.
struct Kind
{
    int page;
    QString addButton;
    QString search;
    QString code;
    QString editor;
    std::function<void(QWidget*)> fill;
    QString shownName; // what the item dialog shows of the entry once created
    QString entrySql;  // the entry as the archive holds it
    QString entryRow;
};

QList<Kind> kinds()
{
    return {
        {2, QStringLiteral("aggbenef"), QStringLiteral("richsearch"), QStringLiteral("VRDLCU75E55G224L"),
         QStringLiteral("dlgRichPers"),
         [](QWidget* d) {
             typeInto(d, QStringLiteral("ecognome"), QStringLiteral("verdi"));
             typeInto(d, QStringLiteral("enome"), QStringLiteral("lucia"));
             typeInto(d, QStringLiteral("edatanascita"), QStringLiteral("15051975"));
             typeInto(d, QStringLiteral("cbsesso"), QStringLiteral("F"));
         },
         QStringLiteral("VERDI"),
         QStringLiteral("SELECT TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA "
                        "FROM RICHIEDENTI WHERE PERS_CF = 'VRDLCU75E55G224L'"),
         QStringLiteral("P|VRDLCU75E55G224L|VERDI|LUCIA|F|1975-05-15")},
        {2, QStringLiteral("aggbenef"), QStringLiteral("richsearch"), QStringLiteral("02468135799"),
         QStringLiteral("dlgRichAz"),
         [](QWidget* d) { typeInto(d, QStringLiteral("edenominazione"), QStringLiteral("condominio aurora")); },
         QStringLiteral("CONDOMINIO AURORA"),
         QStringLiteral("SELECT TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE FROM RICHIEDENTI "
                        "WHERE PERS_CF = '02468135799'"),
         QStringLiteral("A|02468135799|CONDOMINIO AURORA")},
        {4, QStringLiteral("aggprof"), QStringLiteral("profsearch"), QStringLiteral("GLLPLA62C10L736P"),
         QStringLiteral("dlgProfessionista"),
         [](QWidget* d) {
             typeInto(d, QStringLiteral("ecognome"), QStringLiteral("galli"));
             typeInto(d, QStringLiteral("enome"), QStringLiteral("paolo"));
             typeInto(d, QStringLiteral("cbalbo"), QStringLiteral("I"));
         },
         QStringLiteral("GALLI"),
         QStringLiteral("SELECT CODICE_FISCALE, COGNOME, NOME, ALBO FROM PROFESSIONISTI "
                        "WHERE CODICE_FISCALE = 'GLLPLA62C10L736P'"),
         QStringLiteral("GLLPLA62C10L736P|GALLI|PAOLO|4")},
        {4, QStringLiteral("aggImpr"), QStringLiteral("impsearch"), QStringLiteral("05551234007"),
         QStringLiteral("dlgImpresa"),
         [](QWidget* d) {
             typeInto(d, QStringLiteral("edenominazione"), QStringLiteral("scavi del brenta srl"));
             chooseComune(d, QStringLiteral("ecomune"), QStringLiteral("PADOVA"));
         },
         QStringLiteral("SCAVI DEL BRENTA SRL"),
         QStringLiteral("SELECT I.PARTITA_IVA, I.DENOMINAZIONE, C.CODICE FROM IMPRESE I "
                        "JOIN COMUNI C ON C.ID = I.ID_COMUNE WHERE I.PARTITA_IVA = '05551234007'"),
         QStringLiteral("05551234007|SCAVI DEL BRENTA SRL|G224")},
    };
}

QStringList labelsOf(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    return out;
}

const char* linkTable(const QString& addButton)
{
    if (addButton == QLatin1String("aggbenef"))
        return "BENEFICIARI";
    return addButton == QLatin1String("aggprof") ? "MDPROF" : "MDIMPR";
}

} // namespace

class TestQuickSearchRegistry : public QObject
{
    Q_OBJECT

private slots:
    void createdEntriesSurviveAnnullaAndFallWithTheRequest()
    {
        RequestArchive a;
        ScriptedInteraction user;
        const auto before = a.tableFiles();
        const QString registries = QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM RICHIEDENTI) || '|' || (SELECT COUNT(*) FROM PROFESSIONISTI) || '|' || "
            "(SELECT COUNT(*) FROM IMPRESE)");
        const QStringList countsBefore = a.rows(registries);
        QCOMPARE(countsBefore, QStringList{"2|1|2"});

        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        TdlgRichiesta editor(a.dm);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));

        for (const Kind& k : kinds()) {
            editor.pages()->setCurrentIndex(k.page);
            // The item dialog: the code typed, Enter; the registry editor opens already filled with
            // it, the clerk completes and saves it; back in the item dialog the entry is shown, and
            // the clerk leaves with "Annulla".
            QString filledWith;
            QString editorName;
            QStringList shown;
            ModalWatcher item([&](QWidget* d) {
                d->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(d));
                QTRY_COMPARE(QApplication::focusWidget(), control(d, k.search));
                QTest::keyClicks(QApplication::focusWidget(), k.code);
                {
                    ModalWatcher registry([&](QWidget* r) {
                        editorName = r->objectName();
                        r->activateWindow();
                        QVERIFY(QTest::qWaitForWindowActive(r));
                        const char* codeField = k.editor == QLatin1String("dlgRichPers")     ? "ecodfis"
                                                : k.editor == QLatin1String("dlgRichAz")     ? "ecf"
                                                : k.editor == QLatin1String("dlgProfessionista") ? "ecodfisc"
                                                                                                 : "epiva";
                        filledWith = static_cast<QLineEdit*>(control(r, QLatin1String(codeField)))->text();
                        k.fill(r);
                        click(r, QStringLiteral("bSalva"));
                    });
                    zol::test::pressEnter(d);
                    QCOMPARE(registry.seen(), 1);
                }
                shown = labelsOf(d);
                if (k.addButton != QLatin1String("aggImpr"))
                    user.answer(Interaction::Yes); // "Attenzione tutti le modifiche saranno perse..."
                click(d, QStringLiteral("bAnnulla"));
            });
            click(&editor, k.addButton);
            QCOMPARE(item.seen(), 1);
            QCOMPARE(editorName, k.editor);
            QCOMPARE(filledWith, k.code);
            QVERIFY2(shown.contains(k.shownName), qPrintable(shown.join(QLatin1Char(','))));
            QVERIFY2(user.texts().filter(QStringLiteral("problemi")).isEmpty(), qPrintable(user.texts().join('\n')));
            // No link, but the entry is in the archive.
            QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(linkTable(k.addButton)))),
                     QStringList{"0"});
            QCOMPARE(a.rows(k.entrySql), QStringList{k.entryRow});
        }
        QCOMPARE(a.rows(registries), QStringList{"4|2|3"});

        // A second search of a created code finds the entry: no editor opens, the link is made.
        {
            int editors = 0;
            ModalWatcher item([&](QWidget* d) {
                d->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(d));
                QTRY_COMPARE(QApplication::focusWidget(), control(d, QStringLiteral("richsearch")));
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("VRDLCU75E55G224L"));
                ModalWatcher unexpected([&](QWidget* r) {
                    ++editors;
                    r->close();
                });
                zol::test::pressEnter(d);
                QTest::keyClick(QApplication::focusWidget(), '2');
                click(d, QStringLiteral("AdvGlowButton1"));
            });
            editor.pages()->setCurrentIndex(2);
            click(&editor, QStringLiteral("aggbenef"));
            QCOMPARE(item.seen(), 1);
            QCOMPARE(editors, 0);
            QCOMPARE(a.rows(QStringLiteral("SELECT R.PERS_CF, B.QUALIFICA FROM BENEFICIARI B "
                                           "JOIN RICHIEDENTI R ON R.ID_RICHIEDENTE = B.ID_RICHIEDENTE")),
                     QStringList{"VRDLCU75E55G224L|2"});
        }
        QCOMPARE(user.texts().size(), 3); // the questions on leaving the beneficiary and professional dialogs

        // "Esci senza salvare": the request, its link and the four entries are gone.
        click(&editor, QStringLiteral("bAnnulla"));
        QVERIFY(!editor.isVisible());
        QVERIFY(!a.dm.InTransaction());
        QCOMPARE(a.rows(registries), countsBefore);
        QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM RICHIESTE")), QStringList{"0"});
        QCOMPARE(a.tableFiles(), before);
        // The registry views shown by the other windows no longer offer them either.
        QVERIFY(!a.dm.ttRICHIEDENTI.locate(QStringLiteral("PERS_CF"), QStringLiteral("VRDLCU75E55G224L")));
        QVERIFY(!a.dm.ttPROFESSIONISTI.locate(QStringLiteral("CODICE_FISCALE"), QStringLiteral("GLLPLA62C10L736P")));
        QVERIFY(!a.dm.ttIMPRESE.locate(QStringLiteral("PARTITA_IVA"), QStringLiteral("05551234007")));
    }
};

QTEST_MAIN(TestQuickSearchRegistry)
#include "tst_quicksearchregistry.moc"

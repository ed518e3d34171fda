// The settings dialog driven as a user does: the six checks in order, the fiscal code length
// rule, the municipality list with its search by part of the name, CloseUp keeping a typed
// denomination, "Salva" and "Annulla"; the group "Archivio" and the section [ARCHIVIO] of ZOL.INI.

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/TdlgImpostazioni.h"
#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// The heading that opens every problem message the dialog shows; the tests compare the whole text,
// which is this heading followed by one line per problem, each line ending in a newline.
const QString kHeading = QStringLiteral("Sono stati riscontrati i seguenti problemi:\n");

// Field name -> text, for the rows of the tables below.
using Fields = QMap<QString, QString>;

// Ente fields that pass all six checks. Tests start from this set and change one key, so that only
// one check can fail. QMap iterates in key order, so fill() sets these fields alphabetically by
// object name, not in the dialog's order.
Fields complete()
{
    // The fiscal code here has eleven characters, the length the "Codice Fiscale Ente" check
    // accepts in checks_data.
    return {{"ecap", "00118"},
            {"eBelf", "H501"},
            {"eprov", "RM"},
            {"edenom", "COMUNE DI ROMA"},
            {"eindirizzo", "VIA DEL CAMPIDOGLIO 1"},
            {"ecodfisc", "02438750586"}};
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name, and QTest runs that slot once per row.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // Declared ahead because writeIni and readIni take a Fixture& and are declared before the
    // struct is defined.
    struct Fixture;
    // Replaces the whole content of the file named by dm.settingsFile() with these bytes, before
    // the dialog is opened.
    static void writeIni(Fixture& f, const QByteArray& bytes);
    // Returns the settings file's bytes, or an empty array when the file cannot be opened (no file
    // yet, or a directory in its place).
    static QByteArray readIni(Fixture& f);

    // Every test builds its own Fixture, so each starts with a new folder, data module, scripted
    // user and no dialog. Members are constructed in declaration order: folder must come before
    // dm, because dm's initializer reads folder.path(). They are destroyed in reverse, so the
    // dialog goes before the data module it was built on.
    struct Fixture
    {
        TestFolder folder;
        // Built on the fixture's own folder, so the settings file it names is private to this
        // test.
        Tdm dm{folder.path()};
        // The tests read back, from this object, what the dialog told the user: texts(), messages
        // with their title and icon, and busyDepth().
        ScriptedInteraction user;
        // Held in a unique_ptr so that open() can replace it. Each reopen destroys the previous
        // dialog and builds one that reads dm again, which is how the tests check what was saved.
        std::unique_ptr<TdlgImpostazioni> dlg;
        // Runs before any dialog exists. Tests that preset dm.EnteSettings do so after this and
        // before open().
        Fixture() { dm.DataModuleCreate(); }
        // Builds a new dialog on dm, shows it and waits until it is on screen, so that mouse
        // clicks and keys reach it. If it is not exposed, this only warns and the test goes on.
        // The returned reference lasts until the next open() or the end of the fixture.
        TdlgImpostazioni& open()
        {
            dlg = std::make_unique<TdlgImpostazioni>(dm);
            dlg->show();
            if (!QTest::qWaitForWindowExposed(dlg.get()))
                qWarning("dialog not exposed");
            return *dlg;
        }
        // Finds a line edit by its objectName. It returns null when no QLineEdit has that name, so
        // a misspelled name shows up only where the pointer is used.
        QLineEdit* edit(const QString& name) { return dlg->findChild<QLineEdit*>(name); }
        // The town combo box. The same "ecitta" object is looked up as a ComuneChooser in
        // fieldsShowTheSettings and sameNamedTownsStayApart.
        QComboBox* citta() { return dlg->findChild<QComboBox*>(QStringLiteral("ecitta")); }
        void fill(const Fields& fields)
        {
            // Each key must name an existing line edit; a missing one fails the test with the key
            // as its message.
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                QLineEdit* e = edit(it.key());
                QVERIFY2(e, qPrintable(it.key()));
                e->setText(it.value());
            }
        }
        // The click is handled before mouseClick returns: checks, messages and saving have run by
        // the next line. windowKeepsWorkingWhileTrying relies on this, because its whole
        // connection try happens inside one click.
        void click(const char* button)
        {
            QTest::mouseClick(dlg->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        }
        // Opens the drop-down list and picks the row of the municipality with this code.
        void choose(const QString& codice)
        {
            // Column 3 of the drop-down's model holds the code. For example, choose("H501")
            // searches that column for exactly "H501", stops at the first hit, selects that row's
            // column 0 and confirms it with Return, as a user would.
            QComboBox* c = citta();
            c->showPopup();
            QAbstractItemView* v = c->view();
            const QModelIndexList hit =
                v->model()->match(v->model()->index(0, 3), Qt::DisplayRole, codice, 1, Qt::MatchExactly);
            QVERIFY2(!hit.isEmpty(), qPrintable(codice));
            v->setCurrentIndex(hit.first().siblingAtColumn(0));
            QTest::keyClick(v, Qt::Key_Return);
            // The pick is complete only once the list has closed; QTRY_VERIFY waits for that in
            // the event loop.
            QTRY_VERIFY(!v->isVisible());
        }
    };

private slots:
    // Values put in dm before open() are what the fields show. The denomination is not set here,
    // so it shows the placeholder that closeUp treats like an empty denomination; CAP stays empty.
    void fieldsShowTheSettings()
    {
        Fixture f;
        // An accented capital, to see that it reaches the combo's text unchanged.
        f.dm.EnteSettings.CITTA = QStringLiteral("FORLÌ");
        f.dm.EnteSettings.TEL = QStringLiteral("0543 712111");
        f.dm.EnteSettings.BELFIORE = QStringLiteral("D704");
        TdlgImpostazioni& d = f.open();
        QCOMPARE(d.windowTitle(), QStringLiteral("Impostazioni"));
        QCOMPARE(f.citta()->currentText(), QStringLiteral("FORLÌ"));
        QCOMPARE(f.edit("etel")->text(), QStringLiteral("0543 712111"));
        QCOMPARE(f.edit("eBelf")->text(), QStringLiteral("D704"));
        QCOMPARE(f.edit("edenom")->text(), QStringLiteral("COMUNE DI ..."));
        QCOMPARE(f.edit("ecap")->text(), QString());
        // The Italian municipalities, without the foreign states of the same table.
        QCOMPARE(d.findChild<ComuneChooser*>(QStringLiteral("ecitta"))->comuni().size(), 7904);
    }

    // Each row gives the fields to set and the problem lines expected after "Salva", always in the
    // fixed order of the six checks, whatever the order of filling. An empty problems column means
    // the save goes through.
    void checks_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("problems"); // empty: saved
        // Only the denomination is set. In checks() every other field is still empty from a fresh
        // fixture, so all six checks fail, the last one as "valore errato o mancante".
        QTest::newRow("all empty") << Fields{{"edenom", ""}}
                                   << "Denominazione Ente - campo obbligatorio\n"
                                      "Indirizzo - campo obbligatorio\n"
                                      "CAP - campo obbligatorio\n"
                                      "Codice belfiore dell'ente - campo obbligatorio\n"
                                      "Provincia - campo obbligatorio\n"
                                      "Codice Fiscale Ente - valore errato o mancante\n";
        // Three spaces in the denomination and one in the province count as empty; the other four
        // fields are complete, so exactly two lines are expected.
        Fields blanks = complete();
        blanks["edenom"] = "   ";
        blanks["eprov"] = " ";
        QTest::newRow("blanks only") << blanks
                                     << "Denominazione Ente - campo obbligatorio\n"
                                        "Provincia - campo obbligatorio\n";
        QTest::newRow("complete") << complete() << "";
        // Blanks are trimmed as the fiscal rules trim them: a no-break space is a character.
        Fields nbsp = complete();
        nbsp["edenom"] = QStringLiteral("\u00A0");
        nbsp["eprov"] = QStringLiteral("\t");
        QTest::newRow("no-break space is not a blank") << nbsp << "Provincia - campo obbligatorio\n";
        // Every row changes only the fiscal code. Letters pass and eleven blanks fail, so the rule
        // is on the trimmed length, not on digits. "1234567890 " trims to ten characters and
        // fails.
        const struct
        {
            const char* name;
            const char* code;
            bool ok;
        } codes[] = {
            {"code of 10", "1234567890", false},
            {"code of 11 blanks", "           ", false},
            {"code with letters", "ABCDEFGHIJK", true},
            {"code of 10 and a blank", "1234567890 ", false},
            {"code of 12 is cut to 11", "123456789012", true},
            {"no code", "", false},
        };
        // A fresh copy of complete() for each row, so no row inherits the previous row's code.
        for (const auto& c : codes) {
            Fields f = complete();
            f["ecodfisc"] = QLatin1String(c.code);
            QTest::newRow(c.name) << f << (c.ok ? "" : "Codice Fiscale Ente - valore errato o mancante\n");
        }
    }
    // The same flow for every row: open, fill, press "Salva", then check either a clean save or
    // one message and nothing written.
    void checks()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, problems);
        Fixture f;
        // Cleared before the snapshot, so that before holds the state the dialog opened with and
        // the failure branch compares against it.
        f.dm.EnteSettings.DENOMINAZIONE.clear();
        const TEnteSettings before = f.dm.EnteSettings;
        TdlgImpostazioni& d = f.open();
        f.fill(fields);
        f.click("bSalvaConf");
        // Saved: no message, dialog accepted and hidden. The saved code is compared with the
        // field's text, so the twelve-character row checks the eleven characters the field kept.
        if (problems.isEmpty()) {
            QCOMPARE(f.user.texts(), QStringList());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(!d.isVisible());
            QCOMPARE(f.dm.EnteSettings.CODICEFISCALE, f.edit("ecodfisc")->text());
        } else {
            // Refused: exactly one message, made of the heading plus the row's lines and titled
            // "Impostazioni". The dialog stays open, and none of the three sampled settings
            // changed, so nothing was saved in part.
            QCOMPARE(f.user.texts(), QStringList{kHeading + problems});
            QCOMPARE(f.user.messages.first().title, QStringLiteral("Impostazioni"));
            QVERIFY(d.isVisible());
            QCOMPARE(f.dm.EnteSettings.DENOMINAZIONE, before.DENOMINAZIONE);
            QCOMPARE(f.dm.EnteSettings.CODICEFISCALE, before.CODICEFISCALE);
            QCOMPARE(f.dm.EnteSettings.BELFIORE, before.BELFIORE);
        }
    }

    // Saved as typed, blanks included; the town from the text of the list.
    void saveCopiesAsTyped()
    {
        Fixture f;
        f.open();
        Fields fields = complete();
        // Leading and trailing blanks, which the checks ignore, must reach the saved denomination
        // unchanged.
        fields["edenom"] = "  COMUNE DI ROMA ";
        fields["etel"] = "06 0606";
        fields["efax"] = " 06 1234";
        fields["eemail"] = "PROTOCOLLO@COMUNE.ROMA.IT";
        fields["eresp"] = "ING. ROSSI";
        f.fill(fields);
        // Free text in the combo, not a list entry: the town is saved from the combo's text.
        f.citta()->setEditText(QStringLiteral("ROMA CAPITALE"));
        f.click("bSalvaConf");
        const TEnteSettings& s = f.dm.EnteSettings;
        QCOMPARE(s.DENOMINAZIONE, QStringLiteral("  COMUNE DI ROMA "));
        QCOMPARE(s.CITTA, QStringLiteral("ROMA CAPITALE"));
        QCOMPARE(s.CAP, QStringLiteral("00118"));
        QCOMPARE(s.BELFIORE, QStringLiteral("H501"));
        QCOMPARE(s.PROVINCIA, QStringLiteral("RM"));
        QCOMPARE(s.INDIRIZZO, QStringLiteral("VIA DEL CAMPIDOGLIO 1"));
        QCOMPARE(s.CODICEFISCALE, QStringLiteral("02438750586"));
        QCOMPARE(s.TEL, QStringLiteral("06 0606"));
        QCOMPARE(s.FAX, QStringLiteral(" 06 1234"));
        QCOMPARE(s.EMAIL, QStringLiteral("PROTOCOLLO@COMUNE.ROMA.IT"));
        QCOMPARE(s.RESPONSABILE, QStringLiteral("ING. ROSSI"));
    }

    // "Annulla" after typing a full form: dm keeps its old values, and a new dialog shows them,
    // not what was typed.
    void cancelKeepsSettings()
    {
        Fixture f;
        f.dm.EnteSettings.INDIRIZZO = QStringLiteral("PIAZZA GRANDE 1");
        TdlgImpostazioni& d = f.open();
        f.fill(complete());
        f.click("bAnnullaConf");
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(f.dm.EnteSettings.INDIRIZZO, QStringLiteral("PIAZZA GRANDE 1"));
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QString());
        // A new dialog reads dm afresh, so what it shows is what was stored, not the first
        // dialog's leftovers.
        f.open();
        QCOMPARE(f.edit("eindirizzo")->text(), QStringLiteral("PIAZZA GRANDE 1"));
        QCOMPARE(f.edit("eBelf")->text(), QString());
    }

    // The denomination is replaced by "COMUNE DI " plus the town's name only when it is empty,
    // blank or the placeholder. After the first choice it holds a real name, so a second choice
    // keeps it; see the row with H501 then F205.
    void closeUp_data()
    {
        QTest::addColumn<QString>("denomination");
        QTest::addColumn<QStringList>("codes"); // chosen one after the other
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QString>("belfiore");
        QTest::addColumn<QString>("prov");
        QTest::addColumn<QString>("denominationAfter");
        QTest::newRow("empty denomination") << "" << QStringList{"H501"} << "00118"
                                            << "H501"
                                            << "RM"
                                            << "COMUNE DI ROMA";
        QTest::newRow("placeholder of a new installation") << "COMUNE DI ..." << QStringList{"H501"} << "00118"
                                                           << "H501"
                                                           << "RM"
                                                           << "COMUNE DI ROMA";
        QTest::newRow("blank denomination") << "   " << QStringList{"F205"} << "20121"
                                            << "F205"
                                            << "MI"
                                            << "COMUNE DI MILANO";
        QTest::newRow("second choice keeps the first denomination") << "" << QStringList{"H501", "F205"} << "20121"
                                                                    << "F205"
                                                                    << "MI"
                                                                    << "COMUNE DI ROMA";
        QTest::newRow("typed denomination kept") << "UNIONE DEI COMUNI" << QStringList{"D704"} << "47121"
                                                 << "D704"
                                                 << "FC"
                                                 << "UNIONE DEI COMUNI";
        // The town is chosen by its code, so among towns of one name the one with this code and
        // its province is filled in.
        QTest::newRow("same name, other province") << "" << QStringList{"M261"} << "73030"
                                                   << "M261"
                                                   << "LE"
                                                   << "COMUNE DI CASTRO";
    }
    // Codes are picked one after another through the open list; the last pick decides CAP, code
    // and province.
    void closeUp()
    {
        QFETCH(QString, denomination);
        QFETCH(QStringList, codes);
        Fixture f;
        f.open();
        f.edit("edenom")->setText(denomination);
        for (const QString& c : codes)
            f.choose(c);
        QTEST(f.edit("ecap")->text(), "cap");
        QTEST(f.edit("eBelf")->text(), "belfiore");
        QTEST(f.edit("eprov")->text(), "prov");
        QTEST(f.edit("edenom")->text(), "denominationAfter");
    }

    // Typing part of a name lists the municipalities that contain it, the closest first;
    // picking one fills the rest.
    void findByPartOfName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("firstOffered");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("downs"); // arrow presses in the list before Enter
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("belfiore");
        QTest::newRow("inside the name") << "teodoro" << QStringList{"SAN TEODORO ME", "SAN TEODORO SS"} << 2 << 2
                                         << "SAN TEODORO"
                                         << "I329";
        QTest::newRow("whole name first")
            << "roma" << QStringList{"ROMA RM", "ROMAGNANO AL MONTE SA", "ROMAGNANO SESIA NO"} << 42 << 1 << "ROMA"
            << "H501";
        QTest::newRow("accented letter in alphabetical place")
            << "forl" << QStringList{"FORLÌ FC", "FORLÌ DEL SANNIO IS", "FORLIMPOPOLI FC"} << 3 << 1 << "FORLÌ"
            << "D704";
        QTest::newRow("word start before inside")
            << "lombardia" << QStringList{"ROMANO DI LOMBARDIA BG"} << 1 << 1 << "ROMANO DI LOMBARDIA"
            << "H509";
    }
    // Types into the combo's line edit key by key, reads the completer's list, then walks it with
    // the keyboard.
    void findByPartOfName()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, firstOffered);
        QFETCH(int, downs);
        Fixture f;
        f.open();
        // Cleared, so that picking a town fills the denomination; the last line checks "COMUNE DI
        // " plus the chosen name.
        f.edit("edenom")->clear();
        QComboBox* c = f.citta();
        c->lineEdit()->setFocus();
        QTest::keyClicks(c->lineEdit(), typed);
        QCompleter* completer = c->completer();
        // Lower-case keys are shown upper-cased.
        QCOMPARE(c->currentText(), typed.toUpper());
        QTRY_VERIFY(completer->popup()->isVisible());
        const QAbstractItemModel* m = completer->completionModel();
        QStringList offered;
        // Column 0 holds the name and column 1 the province; they are joined to match the
        // firstOffered entries.
        for (int i = 0; i < m->rowCount(); ++i)
            offered << m->index(i, 0).data().toString() + QLatin1Char(' ') + m->index(i, 1).data().toString();
        QTEST(int(offered.size()), "offered");
        QCOMPARE(offered.mid(0, firstOffered.size()), firstOffered);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTEST(c->currentText(), "chosen");
        QTEST(f.edit("eBelf")->text(), "belfiore");
        QCOMPARE(f.edit("edenom")->text(), QStringLiteral("COMUNE DI ") + c->currentText());
    }

    // Each row's keys are typed one by one into the field. The shown column shows upper-casing and
    // the length limits: CAP 5, code 4, province 2, fiscal code 11, telephone 16.
    void typing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("upper case") << "eindirizzo"
                                    << "via roma 1/b"
                                    << "VIA ROMA 1/B";
        QTest::newRow("e-mail") << "eemail"
                                << "ufficio@comune.it"
                                << "UFFICIO@COMUNE.IT";
        QTest::newRow("cap limit") << "ecap"
                                   << "001189"
                                   << "00118";
        QTest::newRow("code limit") << "eBelf"
                                    << "h501x"
                                    << "H501";
        QTest::newRow("province limit") << "eprov"
                                        << "rma"
                                        << "RM";
        QTest::newRow("fiscal code limit") << "ecodfisc"
                                           << "024387505861"
                                           << "02438750586";
        QTest::newRow("telephone limit") << "etel"
                                         << "12345678901234567"
                                         << "1234567890123456";
    }
    void typing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Fixture f;
        f.open();
        QLineEdit* e = f.edit(field);
        // Emptied first, so the result depends only on the typed keys.
        e->clear();
        QTest::keyClicks(e, typed);
        QTEST(e->text(), "shown");
    }

    // A character the Ente's files cannot hold is not taken.
    void unencodableCharacterRefused()
    {
        Fixture f;
        f.open();
        QLineEdit* e = f.edit("eresp");
        e->clear();
        QTest::keyClicks(e, QStringLiteral("AB"));
        // A key event carrying U+0100 as its text, with no key code, delivers a character the
        // keyboard helpers cannot type. It must be dropped, while the accented "à" sent the same
        // way is kept.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u0100"));
        QApplication::sendEvent(e, &press);
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("à"));
        QApplication::sendEvent(e, &accented);
        QCOMPARE(e->text(), QStringLiteral("ABà"));
    }

    // Keyboard and screen reader: every field named by its label, Alt letters without clashes,
    // "Salva" the default button; Enter on the town chooses the town and moves on; Enter on a
    // focused button presses it.
    void keyboardAndScreenReader()
    {
        Fixture f;
        TdlgImpostazioni& d = f.open();
        // An empty list means the dialog's own check found no unnamed field and no clashing Alt
        // letter.
        QCOMPARE(test::accessibilityProblems(&d), QStringList());
        QCOMPARE(f.edit("edenom")->accessibleName(), QStringLiteral("Denominazione dell'Ente (es. COMUNE DI ROMA)"));
        QCOMPARE(f.citta()->accessibleName(), QStringLiteral("Città"));
        QVERIFY(d.findChild<QPushButton*>(QStringLiteral("bSalvaConf"))->isDefault());
        // Alt+C goes to the town.
        f.edit("eresp")->setFocus();
        // Starting from another field, Alt+C must move focus to the town.
        QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(f.citta()->hasFocus());
        QTest::keyClicks(f.citta()->lineEdit(), QStringLiteral("milano"));
        // The completer's list is hidden first, so Enter reaches the combo itself. Enter then
        // picks "milano" (code F205) and moves focus to CAP instead of pressing the default
        // "Salva".
        f.citta()->completer()->popup()->hide();
        test::pressEnter(&d);
        QCOMPARE(f.edit("eBelf")->text(), QStringLiteral("F205"));
        QVERIFY(f.edit("ecap")->hasFocus());
        QVERIFY(d.isVisible());
        // Enter on a focused "Annulla" closes without saving.
        QPushButton* annulla = d.findChild<QPushButton*>(QStringLiteral("bAnnullaConf"));
        // With focus on "Annulla", Enter presses that button rather than the default one. The
        // dialog is rejected and nothing reaches dm.
        annulla->setFocus();
        QTRY_VERIFY(annulla->hasFocus());
        test::pressEnter(&d);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QString());
    }

    // Two towns of one name: the one chosen is saved and shown again when the dialog reopens.
    void sameNamedTownsStayApart()
    {
        // The saved town name is the same for both towns, so only the saved code can bring back
        // the province TO on reopening.
        Fixture f;
        f.open();
        f.edit("edenom")->clear();
        QComboBox* c = f.citta();
        c->lineEdit()->setFocus();
        QTest::keyClicks(c->lineEdit(), QStringLiteral("samone"));
        QAbstractItemView* popup = c->completer()->popup();
        QTRY_VERIFY(popup->isVisible());
        // Row 1 of the list is the town in TO. The first Down selects row 0, so two presses land
        // on it.
        QCOMPARE(popup->model()->index(1, 1).data().toString(), QStringLiteral("TO"));
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(f.edit("eBelf")->text(), QStringLiteral("H753"));
        QCOMPARE(f.edit("eprov")->text(), QStringLiteral("TO"));
        // Only the address and fiscal code still need filling; the town choice set CAP, code and
        // province, and the denomination too, since it was cleared.
        f.fill({{"eindirizzo", "VIA ROMA 1"}, {"ecodfisc", "01234567890"}});
        f.click("bSalvaConf");
        QCOMPARE(f.dm.EnteSettings.CITTA, QStringLiteral("SAMONE"));
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QStringLiteral("H753"));
        f.open();
        QCOMPARE(f.dlg->findChild<ComuneChooser*>(QStringLiteral("ecitta"))->comune().prov, QStringLiteral("TO"));
    }

    // The group "Archivio": what is chosen lands in [ARCHIVIO] of ZOL.INI, every other line of the
    // file as it was; a change of engine is said to count from the next start.
    void archiveRoundTrip()
    {
        Fixture f;
        // A comment line, CRLF endings, an empty line and a value with a comma. The test expects
        // all of them back byte for byte after the dialog writes its section.
        const QByteArray before = "; impostazioni dell'ufficio\r\n[ENTE]\r\nCITTA=ROMA\r\n\r\n[ALTRO]\r\nCHIAVE=valore, con virgola\r\n";
        writeIni(f, before);
        f.open();
        QComboBox* motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        // With no [ARCHIVIO] section the dialog shows the embedded archive and port 5432.
        QCOMPARE(motore->currentText(), QStringLiteral("Archivio interno"));
        QCOMPARE(f.edit("ePorta")->text(), QStringLiteral("5432"));
        // Picks by the item's data, the value written to MOTORE, not by the shown text.
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        QCOMPARE(motore->currentText(), QStringLiteral("Server PostgreSQL"));
        f.fill(complete());
        f.fill({{"eServer", "db01.Comune.local"}, {"ePorta", "5433"}, {"eDatabase", "Zol"}, {"eUtente", "ufficio"}});
        QComboBox* ssl = f.dlg->findChild<QComboBox*>(QStringLiteral("cbSSL"));
        QCOMPARE(ssl->currentText(), QStringLiteral("prefer"));
        ssl->setCurrentIndex(ssl->findText(QStringLiteral("verify-full")));
        f.click("bSalvaConf");
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(f.user.texts(), QStringList{"La scelta dell'archivio vale dal prossimo avvio del programma."});
        // Appended after one empty line at the end of the file, keys in this order and no PASSWORD
        // key. The single message says the engine choice takes effect at the next start.
        const QByteArray archivio = "\r\n[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01.Comune.local\r\nPORTA=5433\r\n"
                                    "DATABASE=Zol\r\nUTENTE=ufficio\r\nSSL=verify-full\r\n";
        QCOMPARE(readIni(f), before + archivio);

        // Shown again as saved; saved unchanged, nothing is said and the file stays as it is.
        f.user.messages.clear();
        f.open();
        QCOMPARE(f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"))->currentText(),
                 QStringLiteral("Server PostgreSQL"));
        QCOMPARE(f.edit("eServer")->text(), QStringLiteral("db01.Comune.local"));
        QCOMPARE(f.edit("eDatabase")->text(), QStringLiteral("Zol"));
        QCOMPARE(f.dlg->findChild<QComboBox*>(QStringLiteral("cbSSL"))->currentText(), QStringLiteral("verify-full"));
        // Saving unchanged values: no message, and the file is byte for byte the same.
        f.click("bSalvaConf");
        QCOMPARE(f.user.texts(), QStringList());
        QCOMPARE(readIni(f), before + archivio);

        // Back to the embedded archive: the server's keys stay for later.
        f.open();
        motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        // Only MOTORE changes. SERVER, PORTA and the other keys stay in the file, and the engine
        // message appears again because the engine changed.
        motore->setCurrentIndex(motore->findData(QStringLiteral("SQLITE")));
        f.click("bSalvaConf");
        QCOMPARE(f.user.texts(), QStringList{"La scelta dell'archivio vale dal prossimo avvio del programma."});
        QByteArray embedded = archivio;
        embedded.replace("MOTORE=POSTGRESQL", "MOTORE=SQLITE");
        QCOMPARE(readIni(f), before + embedded);
    }

    // The server's fields are for the server archive only.
    void serverFieldsOnlyForTheServer()
    {
        // On open the embedded archive is chosen, so every server field and the test button start
        // disabled while the engine combo stays usable.
        Fixture f;
        f.open();
        QComboBox* motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        const QStringList names{"eServer", "ePorta", "eDatabase", "eUtente", "cbSSL", "bProvaConnessione"};
        for (const QString& n : names)
            QVERIFY2(!f.dlg->findChild<QWidget*>(n)->isEnabled(), qPrintable(n));
        QVERIFY(motore->isEnabled());
        // Index 1 enables the six server widgets; index 0, set below, is the embedded archive
        // again.
        motore->setCurrentIndex(1);
        for (const QString& n : names)
            QVERIFY2(f.dlg->findChild<QWidget*>(n)->isEnabled(), qPrintable(n));
        QCOMPARE(test::accessibilityProblems(f.dlg.get()), QStringList());
        QCOMPARE(f.edit("eServer")->accessibleName(), QStringLiteral("Server"));
        // Alt+V goes to the server, Alt+P to the port.
        QTest::keyClick(f.dlg.get(), Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(f.edit("eServer")->hasFocus());
        QTest::keyClick(f.dlg.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(f.edit("ePorta")->hasFocus());
        // Tab walks the group row by row, from the Ente's last field to "Salva".
        f.edit("eresp")->setFocus();
        QTRY_VERIFY(f.edit("eresp")->hasFocus());
        // cbSSL comes right after cbMotore because the two share a row of the group; the walk ends
        // on "Salva".
        for (const char* next : {"cbMotore", "cbSSL", "eServer", "ePorta", "eDatabase", "eUtente", "bProvaConnessione",
                                 "bSalvaConf"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(f.dlg->findChild<QWidget*>(QLatin1String(next))->hasFocus(), next);
        }
        // Nothing of the server is written while the embedded archive stays chosen.
        motore->setCurrentIndex(0);
        f.fill(complete());
        // A port that is not a number is not checked while the embedded archive is chosen. The
        // save passes with no message, and the file is unchanged from what was read just before.
        f.fill({{"eServer", "db01"}, {"ePorta", "porta"}});
        const QByteArray before = readIni(f);
        f.click("bSalvaConf");
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(f.user.texts(), QStringList());
        QCOMPARE(readIni(f), before);
    }

    // The server's values are checked as ZOL.INI's reader checks them, with its messages; nothing
    // is saved then.
    void badServerValuesRefused_data()
    {
        // Each row overrides one field of a valid server setup; the message is the heading, the
        // problem and a final newline.
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("problem");
        QTest::newRow("port not a number")
            << Fields{{"ePorta", "54x2"}}
            << "Valore non valido per PORTA nella sezione [ARCHIVIO]: «54x2» (un numero da 1 a 65535).";
        QTest::newRow("port out of range")
            << Fields{{"ePorta", "70000"}}
            << "Valore non valido per PORTA nella sezione [ARCHIVIO]: «70000» (un numero da 1 a 65535).";
        QTest::newRow("port zero") << Fields{{"ePorta", "0"}}
                                   << "Valore non valido per PORTA nella sezione [ARCHIVIO]: «0» (un numero da 1 a 65535).";
        // Two spaces count as no server.
        QTest::newRow("no server")
            << Fields{{"eServer", "  "}}
            << "Manca il valore di SERVER nella sezione [ARCHIVIO]: il nome o l'indirizzo del server dell'archivio.";
        QTest::newRow("no database")
            << Fields{{"eDatabase", ""}}
            << "Manca il valore di DATABASE nella sezione [ARCHIVIO]: il nome del database dell'archivio.";
    }

    // A refused server value blocks the whole save: dialog still open, file untouched, and no Ente
    // data stored either.
    void badServerValuesRefused()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, problem);
        Fixture f;
        // Read before the dialog opens; in a fresh folder this may be an empty array, and it must
        // stay so.
        const QByteArray before = readIni(f);
        f.open();
        QComboBox* motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        f.fill(complete());
        // A valid server and database first, so that only the row's override can fail.
        f.fill({{"eServer", "db01"}, {"eDatabase", "zol"}});
        f.fill(fields);
        f.click("bSalvaConf");
        QVERIFY(f.dlg->isVisible());
        QCOMPARE(f.user.texts(), QStringList{kHeading + problem + "\n"});
        QCOMPARE(readIni(f), before);
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QString());
    }

    // A section the program cannot use is shown as written, with the reason; saved, it is one
    // the program can use (a password written by hand taken out).
    void unusableSectionShownAsWritten_data()
    {
        // The file holds only the section, so saved is the whole file after "Salva". In the first
        // row MOTORE is in lower case yet shown as the server. The save upper-cases it, writes the
        // port set by the test and adds UTENTE and SSL=prefer; in the second row PASSWORD is
        // dropped.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("port out of range")
            << QByteArray("[ARCHIVIO]\r\nMOTORE=postgresql\r\nSERVER=db01\r\nPORTA=99999\r\nDATABASE=zol\r\n")
            << "Valore non valido per PORTA nella sezione [ARCHIVIO]: «99999» (un numero da 1 a 65535)."
            << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nPORTA=5432\r\nDATABASE=zol\r\n"
                          "UTENTE=\r\nSSL=prefer\r\n");
        QTest::newRow("password in the file")
            << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nPORTA=5432\r\nDATABASE=zol\r\n"
                          "PASSWORD=segreta\r\n")
            << "La chiave PASSWORD nella sezione [ARCHIVIO] non è ammessa: la password dell'archivio non va scritta in "
               "ZOL.INI ma nel file delle password di PostgreSQL (.pgpass). Toglierla dal file."
            << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nPORTA=5432\r\nDATABASE=zol\r\n"
                          "UTENTE=\r\nSSL=prefer\r\n");
    }

    void unusableSectionShownAsWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QFETCH(QByteArray, saved);
        Fixture f;
        writeIni(f, file);
        f.open();
        QCOMPARE(f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"))->currentText(),
                 QStringLiteral("Server PostgreSQL"));
        QCOMPARE(f.edit("eServer")->text(), QStringLiteral("db01"));
        QLabel* stato = f.dlg->findChild<QLabel*>(QStringLiteral("lArchivioStato"));
        QVERIFY(stato->isVisible());
        QCOMPARE(stato->text(), reason);
        f.fill(complete());
        // In the first row the port field still holds the refused 99999, so it is set to 5432 to
        // let the save pass; in the second row it already is.
        if (f.edit("ePorta")->text() != QLatin1String("5432"))
            f.fill({{"ePorta", "5432"}});
        f.click("bSalvaConf");
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(readIni(f), saved);
        f.open();
        // Once saved, the section is usable, so a new dialog hides the status label.
        QVERIFY(!f.dlg->findChild<QLabel*>(QStringLiteral("lArchivioStato"))->isVisible());
    }

    // A ZOL.INI that cannot be read: the reason shows in the group; the Ente's data are still
    // saved while the archive is left alone, and a server chosen is refused naming the file.
    void unreadableFile()
    {
        Fixture f;
        // A directory takes the place of the settings file, so the dialog cannot read it.
        QFile::remove(f.dm.settingsFile());
        QVERIFY(QDir().mkdir(f.dm.settingsFile()));
        f.open();
        QLabel* stato = f.dlg->findChild<QLabel*>(QStringLiteral("lArchivioStato"));
        // The message names the file with the platform's separators, hence toNativeSeparators for
        // the comparison.
        const QString unreadable = QStringLiteral("Impossibile leggere ") + QDir::toNativeSeparators(f.dm.settingsFile());
        QVERIFY(stato->isVisible());
        QVERIFY2(stato->text().startsWith(unreadable), qPrintable(stato->text()));
        f.fill(complete());
        QComboBox* motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        f.fill({{"eServer", "db01"}, {"eDatabase", "zol"}});
        f.click("bSalvaConf");
        QVERIFY(f.dlg->isVisible());
        // Choosing the server with an unreadable file gives one error message naming the file, and
        // the Ente data are not saved either.
        QCOMPARE(f.user.messages.size(), 1);
        QCOMPARE(int(f.user.messages.first().icon), int(Interaction::Icon::Error));
        QVERIFY2(f.user.messages.first().text.startsWith(unreadable), qPrintable(f.user.messages.first().text));
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QString());

        f.user.messages.clear();
        // Back to the embedded archive: the same form now saves the Ente data with no message,
        // leaving the file alone.
        motore->setCurrentIndex(motore->findData(QStringLiteral("SQLITE")));
        f.click("bSalvaConf");
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(f.user.texts(), QStringList());
        QCOMPARE(f.dm.EnteSettings.BELFIORE, QStringLiteral("H501"));
    }

    // A server that takes the connection and never answers: the try lasts until the connect
    // timeout, the window keeps working meanwhile (its timers run, it paints), the dialog's buttons
    // are off and it does not close; then the reason is told.
    void windowKeepsWorkingWhileTrying()
    {
        // Accepts connections and never sends a byte, so the dialog's try can end only by its own
        // connect timeout.
        QTcpServer silent;
        QList<QTcpSocket*> held; // accepted and left without an answer
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Accepted sockets are kept, so that held being non-empty shows the dialog reached the
        // server; they are deleted at the end.
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* c = silent.nextPendingConnection())
                held << c;
        });
        Fixture f;
        f.open();
        QComboBox* motore = f.dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        f.fill({{"eServer", "127.0.0.1"},
                {"ePorta", QString::number(silent.serverPort())},
                {"eDatabase", "zol"},
                {"eUtente", "zol"}});
        QPushButton* salva = f.dlg->findChild<QPushButton*>(QStringLiteral("bSalvaConf"));
        QPushButton* prova = f.dlg->findChild<QPushButton*>(QStringLiteral("bProvaConnessione"));
        QLabel* stato = f.dlg->findChild<QLabel*>(QStringLiteral("lArchivioStato"));
        // The timer fires every 100 ms while the click is running. Ticks can only grow if events
        // are processed during the try, and at tick 5, about half a second in, the state is
        // checked once.
        int ticks = 0;
        bool checked = false;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (++ticks != 5)
                return;
            checked = true;
            QCOMPARE(stato->text(), QStringLiteral("Prova della connessione in corso..."));
            QVERIFY(stato->isVisible());
            QVERIFY(!salva->isEnabled());
            QVERIFY(!prova->isEnabled());
            // The busy indicator is raised exactly once during the try and back to 0 afterwards.
            QCOMPARE(f.user.busyDepth(), 1);
            // grab() renders the window, showing that it still paints; Escape is then pressed and
            // must not close the dialog.
            QVERIFY(!f.dlg->grab().isNull());
            QTest::keyClick(f.dlg.get(), Qt::Key_Escape);
            QVERIFY(f.dlg->isVisible());
        });
        timer.start(100);
        QElapsedTimer elapsed;
        elapsed.start();
        f.click("bProvaConnessione");
        timer.stop();
        QVERIFY(checked);
        // At 100 ms per tick, 50 ticks are at least five seconds of try.
        QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks))); // more than five seconds, in ticks of 0.1 s
        qInfo("try lasted %lld ms", elapsed.elapsed());
        QVERIFY(elapsed.elapsed() < 15000); // the connect timeout once, not again to tell why
        QVERIFY(!held.isEmpty());
        QCOMPARE(f.user.messages.size(), 1);
        QCOMPARE(f.user.messages.first().title, QStringLiteral("Prova connessione"));
        QVERIFY2(f.user.messages.first().text.startsWith(
                     QStringLiteral("Il server dell'archivio 127.0.0.1:%1 non è raggiungibile.\n").arg(silent.serverPort())),
                 qPrintable(f.user.messages.first().text));
        QVERIFY(f.dlg->isVisible());
        QVERIFY(salva->isEnabled());
        QVERIFY(prova->isEnabled());
        // After the try, buttons come back and the status label is hidden. The reason arrives as
        // one "Prova connessione" message naming host and port.
        QVERIFY(!stato->isVisible());
        QCOMPARE(f.user.busyDepth(), 0);
        qDeleteAll(held);
    }

    // Enter in a field moves focus to the next field instead of pressing the default "Salva"; the
    // dialog stays open.
    void enterMovesToNextField()
    {
        Fixture f;
        f.open();
        f.edit("edenom")->setFocus();
        QTRY_VERIFY(f.edit("edenom")->hasFocus());
        QTest::keyClick(f.edit("edenom"), Qt::Key_Return);
        QVERIFY(f.edit("eindirizzo")->hasFocus());
        QVERIFY(f.dlg->isVisible());
    }
};

// Truncate replaces any old content. The write count must equal the size, so a short write fails
// the test. The file is closed when this QFile goes out of scope, before the dialog reads it.
void TestSettingsDialog::writeIni(Fixture& f, const QByteArray& bytes)
{
    QFile file(f.dm.settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Reads through a new QFile each time, so it sees what the dialog last wrote.
QByteArray TestSettingsDialog::readIni(Fixture& f)
{
    QFile file(f.dm.settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the application object and runs the test slots; the .moc include below is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"

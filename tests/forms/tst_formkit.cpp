// The widgets every window is built from, driven as a user does: the upper-case field, the date
// field that may stay empty, the code-list drop-down, the municipality chooser with two towns of
// one name, Enter moving on and pressing buttons, the binding of fields to a row, the guard of
// handlers, Qt's own texts in Italian.

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Connection.h"
#include "archive/Query.h"
#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/DateField.h"
#include "forms/FormBinding.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "forms/ItalianTexts.h"
#include "forms/Keyboard.h"
#include "forms/UpperCaseEdit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// Six towns, each with its own id. CASTRO and SAMONE each appear twice under different provinces,
// so the chooser tests can pick either town of a pair. The chooser tests expect each pair's
// matches offered in the order listed here. REGNO UNITO has an empty last field.
const QList<Comune> kComuni{
    {1, QStringLiteral("C337"), QStringLiteral("CASTRO"), QStringLiteral("BG"), QStringLiteral("24063")},
    {2, QStringLiteral("M261"), QStringLiteral("CASTRO"), QStringLiteral("LE"), QStringLiteral("73030")},
    {3, QStringLiteral("H501"), QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("00118")},
    {4, QStringLiteral("H754"), QStringLiteral("SAMONE"), QStringLiteral("TN"), QStringLiteral("38059")},
    {5, QStringLiteral("H753"), QStringLiteral("SAMONE"), QStringLiteral("TO"), QStringLiteral("10010")},
    {6, QStringLiteral("Z114"), QStringLiteral("REGNO UNITO"), QStringLiteral("EE"), QString()},
};

// A small form as the windows make them: fields with labels, Enter moving on, two buttons.
struct Form
{
    QDialog dialog;
    // The argument is the width the field cuts typing at: the upperCaseField row that types 30
    // characters expects 26 back.
    UpperCaseEdit* cognome = new UpperCaseEdit(26);
    ComuneChooser* comune = new ComuneChooser;
    DateField* data = new DateField;
    CodeCombo* qualifica = new CodeCombo;
    QPushButton* salva = new QPushButton(QStringLiteral("&Salva"));
    QPushButton* annulla = new QPushButton(QStringLiteral("&Annulla"));
    int saved = 0;
    int cancelled = 0;

    // The default gives the windows' Enter-moves-on behaviour; false leaves Qt's rule, where Enter
    // in a field presses the default button, which enterMovesOnAndPressesButtons checks both ways.
    explicit Form(bool enterMovesOn = true)
    {
        cognome->setObjectName(QStringLiteral("ecognome"));
        comune->setObjectName(QStringLiteral("ecomune"));
        data->setObjectName(QStringLiteral("edata"));
        qualifica->setObjectName(QStringLiteral("cbqualifica"));
        salva->setObjectName(QStringLiteral("bSalva"));
        annulla->setObjectName(QStringLiteral("bAnnulla"));
        // The towns and codes are set before the dialog is shown, so every test starts with full
        // lists and nothing chosen.
        comune->setComuni(kComuni);
        qualifica->setCodes({{QStringLiteral("1"), QStringLiteral("1- Proprietario")},
                             {QStringLiteral("2"), QStringLiteral("2- Usufruttuario")}});
        // Fields and buttons are added in the order that enterMovesOnAndPressesButtons expects
        // Enter to follow: cognome, comune, data, qualifica, then salva.
        auto* grid = new QGridLayout(&dialog);
        // fieldLabel ties each label to its field: labelsAreBuddiesAndNames expects the field's
        // accessible name to be the label text without the ampersand and colon, and Alt plus the
        // marked letter to focus the field.
        grid->addWidget(fieldLabel(QStringLiteral("&Cognome:"), cognome), 0, 0);
        grid->addWidget(cognome, 0, 1);
        grid->addWidget(fieldLabel(QStringLiteral("Co&mune di nascita"), comune), 1, 0);
        grid->addWidget(comune, 1, 1);
        grid->addWidget(fieldLabel(QStringLiteral("&Data"), data), 2, 0);
        grid->addWidget(data, 2, 1);
        grid->addWidget(fieldLabel(QStringLiteral("&Qualifica"), qualifica), 3, 0);
        grid->addWidget(qualifica, 3, 1);
        grid->addWidget(salva, 4, 0);
        grid->addWidget(annulla, 4, 1);
        QObject::connect(salva, &QPushButton::clicked, &dialog, [this] { ++saved; });
        QObject::connect(annulla, &QPushButton::clicked, &dialog, [this] { ++cancelled; });
        // Only salva is the default; labelsAreBuddiesAndNames checks annulla is not, and the
        // non-moving Enter case counts one save.
        setDefaultButton(salva);
        if (enterMovesOn)
            setEnterMovesOn(&dialog);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("form not exposed");
        // The window is activated so key clicks sent by the tests reach a window that holds the
        // keyboard focus.
        dialog.activateWindow();
    }
    void focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        // Waits up to a second for focus. A miss only warns, so the test's own later hasFocus
        // check reports the failure.
        if (!QTest::qWaitFor([w] { return w->hasFocus(); }, 1000))
            qWarning("no focus on %s", qPrintable(w->objectName()));
    }
    // Types into the chooser and returns what the list of matches offers, "NOME PROV".
    QStringList typeInChooser(const QString& text)
    {
        focus(comune);
        // Clearing first keeps text typed by an earlier call from joining the new search.
        comune->lineEdit()->clear();
        QTest::keyClicks(comune->lineEdit(), text);
        QStringList offered;
        // Column 0 of the completion model holds the name and column 1 the province, so a match
        // reads, for example, "SAMONE TN".
        const QAbstractItemModel* m = comune->searchCompleter()->completionModel();
        for (int i = 0; i < m->rowCount(); ++i)
            offered << m->index(i, 0).data().toString() + QLatin1Char(' ') + m->index(i, 1).data().toString();
        return offered;
    }
};

} // namespace

class TestFormKit : public QObject
{
    Q_OBJECT

private slots:
    void upperCaseField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Only a to z are capitalised. The next row expects accented letters unchanged, so
        // "niccolò è" shows as "NICCOLò è".
        QTest::newRow("letters a-z become capitals") << "d'angelo rossi"
                                                     << "D'ANGELO ROSSI";
        QTest::newRow("accented letters stay") << "niccolò è"
                                               << "NICCOLò è";
        QTest::newRow("cut at the column width") << QString(30, QLatin1Char('x')) << QString(26, QLatin1Char('X'));
    }
    void upperCaseField()
    {
        QFETCH(QString, typed);
        Form f;
        f.focus(f.cognome);
        for (const QChar c : typed) {
            // keyClicks aborts on characters outside Latin-1; an event carries any text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            // The event is sent straight to the field, so it is handled before the loop goes on
            // and no event loop is needed.
            QApplication::sendEvent(f.cognome, &press);
        }
        QTEST(f.cognome->text(), "shown");
        // A character the archive cannot hold is not taken.
        QKeyEvent bad(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Ő"));
        QApplication::sendEvent(f.cognome, &bad);
        QVERIFY(!f.cognome->text().contains(QStringLiteral("Ő")));
    }

    void labelsAreBuddiesAndNames()
    {
        Form f;
        QCOMPARE(f.cognome->accessibleName(), QStringLiteral("Cognome"));
        QCOMPARE(f.comune->accessibleName(), QStringLiteral("Comune di nascita"));
        QCOMPARE(test::accessibilityProblems(&f.dialog), QStringList());
        QVERIFY(f.salva->isDefault());
        QVERIFY(!f.annulla->isDefault());
        // Alt and the label's letter go to its field.
        f.focus(f.cognome);
        // The click goes to the dialog, not the field, so the label's shortcut is found at window
        // level; "&Data" marks D.
        QTest::keyClick(&f.dialog, Qt::Key_D, Qt::AltModifier);
        QVERIFY(f.data->hasFocus());
        // A clash is found.
        f.annulla->setText(QStringLiteral("A&nnulla"));
        f.salva->setText(QStringLiteral("&Cerca"));
        // Salva now claims C, as "&Cognome:" does. The check reports it as one line naming both
        // texts in the order of the form.
        QCOMPARE(test::accessibilityProblems(&f.dialog),
                 QStringList{QStringLiteral("Alt+C ripetuto: &Cognome:, &Cerca")});
    }

    void dateField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("acceptable");
        // Only digits are typed as day, month, year; the field shows dates as dd/MM/yyyy, as
        // dateFieldShowsAndEmpties checks.
        QTest::newRow("a date") << "01022008" << QDate(2008, 2, 1) << true;
        // An empty field gives a null date yet is acceptable, since the date may be left out.
        QTest::newRow("left empty") << "" << QDate() << true;
        // 31 February does not exist, so nothing is taken and the field is not acceptable.
        QTest::newRow("no such day") << "31022008" << QDate() << false;
        QTest::newRow("half typed") << "0102" << QDate() << false;
        // 2008 is a leap year, so 29 February is a real day.
        QTest::newRow("leap day") << "29022008" << QDate(2008, 2, 29) << true;
    }
    void dateField()
    {
        QFETCH(QString, typed);
        Form f;
        f.focus(f.data);
        QTest::keyClicks(f.data, typed);
        QTEST(f.data->date(), "date");
        QTEST(f.data->isAcceptable(), "acceptable");
        // A half-typed date also gives a null date but is not empty, so date() alone cannot tell
        // empty from unfinished.
        QCOMPARE(f.data->isEmpty(), typed.isEmpty());
    }
    void dateFieldShowsAndEmpties()
    {
        Form f;
        f.data->setDate(QDate(2012, 12, 31));
        QCOMPARE(f.data->text(), QStringLiteral("31/12/2012"));
        f.data->setDate(QDate());
        QVERIFY(f.data->isEmpty());
        QVERIFY(f.data->isAcceptable());
        QCOMPARE(f.data->date(), QDate());
    }

    void codeCombo()
    {
        Form f;
        QCOMPARE(f.qualifica->code(), QString()); // nothing chosen
        f.qualifica->setCode(QStringLiteral("2"));
        QCOMPARE(f.qualifica->currentText(), QStringLiteral("2- Usufruttuario"));
        QCOMPARE(f.qualifica->code(), QStringLiteral("2"));
        // A code outside the list is shown and kept, not lost.
        f.qualifica->setCode(QStringLiteral("9"));
        QCOMPARE(f.qualifica->currentText(), QStringLiteral("9 - codice non in elenco"));
        QCOMPARE(f.qualifica->code(), QStringLiteral("9"));
        QCOMPARE(f.qualifica->count(), 3);
        // The user chooses by the keyboard: the unknown entry goes.
        f.focus(f.qualifica);
        // Key 1 selects "1- Proprietario" by its first character. Choosing from the list drops the
        // unknown entry, so count returns to 2.
        QTest::keyClick(f.qualifica, Qt::Key_1);
        QCOMPARE(f.qualifica->code(), QStringLiteral("1"));
        QCOMPARE(f.qualifica->count(), 2);
        // A list with an empty entry stores nothing for it.
        f.qualifica->setCodes({{QString(), QString()}, {QStringLiteral("F"), QStringLiteral("Fondiario")}});
        f.qualifica->setCode(QString());
        QCOMPARE(f.qualifica->currentIndex(), 0);
        QCOMPARE(f.qualifica->code(), QString());
    }

    // Two towns of one name: each can be chosen, from the list of matches or the drop-down, and
    // the chooser gives the one chosen.
    void chooserTellsSameNamedTownsApart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("codice");
        // downs counts Down presses in the list of matches: 1 takes the first match, 2 the second.
        // For example, "samone" with 2 gives the TO town, H753.
        QTest::newRow("first of two") << "samone" << QStringList{"SAMONE TN", "SAMONE TO"} << 1 << "H754";
        QTest::newRow("second of two") << "samone" << QStringList{"SAMONE TN", "SAMONE TO"} << 2 << "H753";
        // "stro" sits inside the name, so matches are found anywhere in it, not only from its
        // start.
        QTest::newRow("part of the name") << "stro" << QStringList{"CASTRO BG", "CASTRO LE"} << 2 << "M261";
        QTest::newRow("word start first") << "unito" << QStringList{"REGNO UNITO EE"} << 1 << "Z114";
    }
    void chooserTellsSameNamedTownsApart()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, codice);
        Form f;
        QList<Comune> chosen;
        // Every comuneChosen emission is collected. The count must be 1 after the pick and still 1
        // after Enter moves on, so moving on does not choose again.
        connect(f.comune, &ComuneChooser::comuneChosen, this, [&](const Comune& c) { chosen << c; });
        QTEST(f.typeInChooser(typed), "offered");
        QAbstractItemView* popup = f.comune->searchCompleter()->popup();
        // The list of matches is checked by polling because it may appear only after events are
        // processed.
        QTRY_VERIFY(popup->isVisible());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(f.comune->comune().codice, codice);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().codice, codice);
        QVERIFY(f.comune->hasFocus()); // the pick closes the list; the next Enter moves on
        test::pressEnter(&f.dialog);
        QVERIFY(f.data->hasFocus());
        QCOMPARE(f.comune->comune().codice, codice);
        QCOMPARE(chosen.size(), 1);
    }

    void chooserDropDownList()
    {
        Form f;
        f.focus(f.comune);
        f.comune->showPopup();
        QAbstractItemView* v = f.comune->view();
        QTRY_VERIFY(v->isVisible());
        // Column 3 of the drop-down holds the town code, so the row of H753 is found by code even
        // though two rows show SAMONE.
        const QModelIndexList hit =
            v->model()->match(v->model()->index(0, 3), Qt::DisplayRole, QStringLiteral("H753"), 1, Qt::MatchExactly);
        QVERIFY(!hit.isEmpty());
        // The current index is put on column 0 of the found row before Return picks it.
        v->setCurrentIndex(hit.first().siblingAtColumn(0));
        QTest::keyClick(v, Qt::Key_Return);
        QTRY_VERIFY(!v->isVisible());
        QCOMPARE(f.comune->comune().codice, QStringLiteral("H753"));
        QCOMPARE(f.comune->currentText(), QStringLiteral("SAMONE"));
    }

    // Enter on a typed name: one town of that name is chosen; for several the list opens and
    // nothing is chosen until the user picks; an unknown name is left as typed.
    void chooserEnterOnTypedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("codice"); // chosen; empty: none
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<bool>("movedOn");
        QTest::newRow("one town") << "roma"
                                  << "H501" << false << true;
        QTest::newRow("two towns") << "samone"
                                   << "" << true << false;
        QTest::newRow("no town") << "roma capitale"
                                 << "" << false << true;
    }
    void chooserEnterOnTypedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, codice);
        QFETCH(bool, listOpen);
        QFETCH(bool, movedOn);
        Form f;
        f.typeInChooser(typed);
        // Close the list of matches as Escape does, then press Enter on the text.
        f.comune->searchCompleter()->popup()->hide();
        test::pressEnter(&f.dialog);
        QCOMPARE(f.comune->comune().codice, codice);
        // The text is shown in capitals whether or not a town was chosen.
        QCOMPARE(f.comune->currentText(), typed.toUpper());
        QCOMPARE(f.comune->searchCompleter()->popup()->isVisible(), listOpen);
        QCOMPARE(f.data->hasFocus(), movedOn);
        // In no case does Enter in the chooser press the default button.
        QCOMPARE(f.saved, 0);
    }

    void chooserShowsByIdAndCode()
    {
        Form f;
        QVERIFY(f.comune->setComuneId(4));
        QCOMPARE(f.comune->comune().codice, QStringLiteral("H754"));
        // The code is given in lower case and still found, so lookup by code ignores case.
        QVERIFY(f.comune->setComuneCodice(QStringLiteral("h753")));
        QCOMPARE(f.comune->comune().id, 5);
        QCOMPARE(f.comune->currentText(), QStringLiteral("SAMONE"));
        // Typing over a chosen town forgets it.
        f.typeInChooser(QStringLiteral("sam"));
        QVERIFY(!f.comune->comune().isValid());
        // A failed set returns false and empties the text: it held "SAM" before and is empty
        // after.
        QVERIFY(!f.comune->setComuneId(99));
        QCOMPARE(f.comune->currentText(), QString());
        f.comune->setName(QStringLiteral("SAMONE")); // two of that name: shown, not chosen
        QCOMPARE(f.comune->currentText(), QStringLiteral("SAMONE"));
        QVERIFY(!f.comune->comune().isValid());
        // A lower-case name with a single town chooses it, H501.
        f.comune->setName(QStringLiteral("roma"));
        QCOMPARE(f.comune->comune().codice, QStringLiteral("H501"));
    }

    // Enter moves from field to field where the window says so, and presses a focused button
    // everywhere.
    void enterMovesOnAndPressesButtons_data()
    {
        QTest::addColumn<bool>("movesOn");
        QTest::newRow("window that moves on with Enter") << true;
        QTest::newRow("window that does not") << false;
    }
    void enterMovesOnAndPressesButtons()
    {
        QFETCH(bool, movesOn);
        Form f(movesOn);
        f.focus(f.cognome);
        test::pressEnter(&f.dialog);
        if (movesOn) {
            QVERIFY(f.comune->hasFocus());
            test::pressEnter(&f.dialog); // empty chooser
            QVERIFY(f.data->hasFocus());
            test::pressEnter(&f.dialog);
            QVERIFY(f.qualifica->hasFocus());
            test::pressEnter(&f.dialog);
            // Enter on the last field only moves focus to salva; it does not press it, so saved
            // stays 0.
            QVERIFY(f.salva->hasFocus());
            QCOMPARE(f.saved, 0);
        } else {
            // Qt's own rule: Enter in a field presses the default button.
            QCOMPARE(f.saved, 1);
        }
        // On a focused button, Enter presses it in both kinds of window, and it presses that
        // button, not the default one.
        f.focus(f.annulla);
        test::pressEnter(&f.dialog);
        QCOMPARE(f.cancelled, 1);
        QCOMPARE(f.saved, movesOn ? 0 : 1);
    }

    void bindingCarriesFieldsAndRow()
    {
        TestFolder folder;
        ScriptedInteraction user;
        Tdm dm(folder.path());
        // DataModuleCreate has to run before the tables are used; the binding below takes
        // ttRICHIEDENTI from it.
        dm.DataModuleCreate();
        Form f;
        QCheckBox estero;
        FormBinding binding(dm.ttRICHIEDENTI);
        binding.bind(f.cognome, QStringLiteral("PERS_COGNOME"));
        binding.bind(f.data, QStringLiteral("PERS_DNASCITA"));
        binding.bind(f.qualifica, QStringLiteral("PERS_SESSO"));
        binding.bind(f.comune, QStringLiteral("ID_COMUNE"));
        // The last two values are stored for checked and unchecked: the row saved unchecked reads
        // P, and after checking it reads A.
        binding.bind(&estero, QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("A"), QStringLiteral("P"));
        // Codes are set after binding; load and store go through the combo's current list.
        f.qualifica->setCodes(
            {{QStringLiteral("M"), QStringLiteral("Maschio")}, {QStringLiteral("F"), QStringLiteral("Femmina")}});

        // The new row is in insert state, so load shows empty fields and store may write to it.
        QVERIFY(dm.ttRICHIEDENTI.append());
        binding.load();
        QCOMPARE(f.cognome->text(), QString());
        QVERIFY(f.data->isEmpty());
        f.cognome->setText(QStringLiteral("ROSSI"));
        f.data->setDate(QDate(1980, 1, 1));
        f.qualifica->setCode(QStringLiteral("F"));
        QVERIFY(f.comune->setComuneId(4));
        // store writes the fields into the row in edit; post then saves it, and its error text is
        // shown if it fails.
        QVERIFY(binding.store());
        QVERIFY2(dm.ttRICHIEDENTI.post(), qPrintable(dm.ttRICHIEDENTI.errorString()));
        Connection c;
        // A separate connection reads the file, so the values checked are those written by post,
        // not those held in memory.
        c.open(folder.dataPath() + QStringLiteral("RICHIEDENTI.DAT"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT PERS_COGNOME || '|' || PERS_DNASCITA || '|' || PERS_SESSO || '|' || "
                                         "ID_COMUNE || '|' || TIPO_RICHIEDENTE FROM RICHIEDENTI"))
                     .toString(),
                 QStringLiteral("ROSSI|1980-01-01|F|4|P"));
        // Shown again from the stored row; a date left empty is stored as missing.
        f.cognome->clear();
        // After clearing the field, load fills it again from the row and finds the town by its
        // stored id.
        binding.load();
        QCOMPARE(f.cognome->text(), QStringLiteral("ROSSI"));
        QCOMPARE(f.comune->comune().codice, QStringLiteral("H754"));
        // The row must be put back in edit before store; the last step shows store refusing once
        // post has ended the edit.
        QVERIFY(dm.ttRICHIEDENTI.edit());
        f.data->clearDate();
        estero.setChecked(true);
        QVERIFY(binding.store());
        QVERIFY(dm.ttRICHIEDENTI.post());
        QCOMPARE(c.scalar(QStringLiteral("SELECT coalesce(PERS_DNASCITA, 'NULL') || TIPO_RICHIEDENTE FROM RICHIEDENTI"))
                     .toString(),
                 QStringLiteral("NULLA"));
        // Not in edit: nothing is written, and the reason is given.
        QVERIFY(!binding.store());
        QCOMPARE(binding.errorString(), QStringLiteral("ttRICHIEDENTI non è in modifica."));
    }

    // An error that escapes a handler is shown with its own text, the open transaction is rolled
    // back and the program goes on.
    void guardedHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // kind 0 throws a standard exception whose own text is shown; 1 is out-of-memory with a
        // fixed text; 2 throws a non-exception value and gets the general text. Each message then
        // adds the line on rolled-back changes.
        QTest::newRow("library error") << 0 << "Indice fuori dai limiti\nLe modifiche in corso sono state annullate.";
        QTest::newRow("memory exhausted")
            << 1 << "Memoria insufficiente per completare l'operazione.\nLe modifiche in corso sono state annullate.";
        QTest::newRow("anything else") << 2 << "Errore imprevisto.\nLe modifiche in corso sono state annullate.";
    }
    void guardedHandler()
    {
        QFETCH(int, kind);
        TestFolder folder;
        ScriptedInteraction user;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QPushButton button;
        int reached = 0;
        // guarded wraps the handler, catches what it throws, shows the message and rolls back the
        // transaction of dm.
        connect(&button, &QPushButton::clicked, this, guarded(dm, [&] {
            QVERIFY(dm.StartTransaction());
            dm.ttIMPRESE.append();
            dm.ttIMPRESE.setValue(QStringLiteral("DENOMINAZIONE"), QStringLiteral("EDIL SRL"));
            // The row is posted inside the open transaction, so only the rollback can remove it.
            QVERIFY(dm.ttIMPRESE.post());
            if (kind == 0)
                throw std::out_of_range("Indice fuori dai limiti");
            if (kind == 1)
                throw std::bad_alloc();
            throw 42;
            // reached stays 0 because every kind throws before this line.
            ++reached;
        }));
        // click runs the handler at once, so the message and rollback are done before the checks
        // below.
        button.click();
        QCOMPARE(reached, 0);
        QFETCH(QString, message);
        QCOMPARE(user.texts(), QStringList{message});
        QCOMPARE(user.messages.first().icon, Interaction::Icon::Error);
        // The transaction is closed, and the row is gone from the table in memory and from the
        // file.
        QVERIFY(!dm.InTransaction());
        QCOMPARE(dm.ttIMPRESE.rowCount(), 0);
        Connection c;
        c.open(folder.dataPath() + QStringLiteral("IMPRESE.DAT"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM IMPRESE")).toInt(), 0);
        // The archive is usable afterwards.
        QVERIFY(dm.StartTransaction());
        QVERIFY(dm.Commit());
    }

    // Shift+F10 opens the context menu of the focused field, as the Menu key does.
    void contextMenuFromTheKeyboard()
    {
        Form f;
        f.focus(f.cognome);
        // F10 with Shift goes to the focused field; the menu is polled for because it opens as a
        // popup.
        QTest::keyClick(f.cognome, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        // The menu is closed so the open popup does not take the input of later tests.
        QApplication::activePopupWidget()->close();
    }

    // Qt's own texts speak Italian: the context menu of a text field, the standard buttons.
    void qtTextsInItalian()
    {
        // Installs the Italian Qt translations and reports success; the next check shows they come
        // from qtbase_it.qm.
        QVERIFY(installItalianQtTexts());
        QVERIFY(italianQtTextsFile().endsWith(QStringLiteral("qtbase_it.qm")));
        UpperCaseEdit edit;
        edit.setText(QStringLiteral("ROSSI"));
        // createStandardContextMenu gives the caller ownership of the menu, so unique_ptr deletes
        // it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts, (QStringList{"Annulla", "Rifai", "Taglia", "Copia", "Incolla", "Elimina", "Seleziona tutto"}));
        // Standard button texts are translated in the QPlatformTheme context, so Cancel must read
        // Annulla.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }
};

// QTEST_MAIN creates the application and runs each private slot; each slot named with _data
// supplies the rows of the slot of the same name.
QTEST_MAIN(TestFormKit)
#include "tst_formkit.moc"

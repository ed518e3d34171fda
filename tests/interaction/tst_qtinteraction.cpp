// The program's own answer to the seam, with real dialogs: the chooser gives back the position of
// the item chosen (two items may read the same), message boxes have their buttons, default and
// letters, and an error escaping the report preview is told instead of ending the program.

#include "FormChecks.h"
#include "ModalWatcher.h"

#include "interaction/forms/QtInteraction.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace zol;

class TestQtInteraction : public QObject
{
    Q_OBJECT

private slots:
    // A choice is given as the number of Down presses before Enter, starting from the first item.
    void chooseGivesThePosition_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("downs"); // arrow presses before Enter; -1: Escape
        QTest::addColumn<int>("chosen");
        // Both items read the same, so only the returned position can tell which one was picked.
        QTest::newRow("second of two that read the same") << QStringList{"SAMONE", "SAMONE"} << 1 << 1;
        QTest::newRow("first of two") << QStringList{"SAMONE", "SAMONE"} << 0 << 0;
        QTest::newRow("after another") << QStringList{"CASTRO", "SAMONE", "SAMONE"} << 2 << 2;
        // Escape is expected to give -1, not a position.
        QTest::newRow("cancelled") << QStringList{"SAMONE", "SAMONE"} << -1 << -1;
    }
    void chooseGivesThePosition()
    {
        QFETCH(QStringList, items);
        QFETCH(int, downs);
        // The guard is built on qt before ui() is called, so the dialogs below are the ones
        // QtInteraction shows.
        QtInteraction qt;
        InteractionGuard guard(&qt);
        QStringList problems;
        QString title;
        // As a keyboard user: arrows down the list, Enter (or Escape).
        ModalWatcher watcher([&](QWidget* w) {
            // The dialog is gone once choose() returns, so everything to be checked is copied here
            // while it is open.
            title = w->windowTitle();
            problems = test::accessibilityProblems(w);
            // Keys go to the widget holding focus, so the list must already have focus when the
            // dialog opens for the arrows to move the choice.
            QWidget* focus = w->focusWidget();
            if (downs < 0) {
                QTest::keyClick(focus, Qt::Key_Escape);
                return;
            }
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(focus, Qt::Key_Down);
            QTest::keyClick(focus, Qt::Key_Return);
        });
        // choose() blocks until the watcher's keys close the dialog.
        const int answer = ui().choose(QStringLiteral("Comune"), QStringLiteral("Scegliere il comune:"), items);
        // Exactly one modal dialog must have appeared.
        QCOMPARE(watcher.seen(), 1);
        QTEST(answer, "chosen");
        QCOMPARE(title, QStringLiteral("Comune"));
        // An empty list means the accessibility check found nothing to report.
        QCOMPARE(problems, QStringList());
    }

    // The password box shows no character typed, names its field for a screen reader, and gives
    // the password back only on OK (Enter); Escape gives nothing.
    void passwordBoxIsMasked_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("typed and Enter") << false;
        QTest::newRow("Escape") << true;
    }
    void passwordBoxIsMasked()
    {
        QFETCH(bool, escape);
        QtInteraction qt;
        InteractionGuard guard(&qt);
        QStringList problems, buttons;
        QString title, prompt, accessibleName;
        int echo = -1;
        bool focused = false;
        ModalWatcher watcher([&](QWidget* w) {
            title = w->windowTitle();
            problems = test::accessibilityProblems(w);
            // The lookup is by object name, so renaming the field breaks this test.
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("ePassword"));
            QVERIFY(field);
            echo = int(field->echoMode());
            focused = w->focusWidget() == field;
            accessibleName = field->accessibleName();
            prompt = w->findChild<QLabel*>(QStringLiteral("lPassword"))->text();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                buttons << b->text();
            // The typed text contains '&' to show that it comes back literally and is not taken as
            // a mnemonic.
            QTest::keyClicks(field, QStringLiteral("se&greta"));
            QTest::keyClick(field, escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        // A value is set beforehand so that Escape can be seen to leave it unchanged.
        QString value = QStringLiteral("prima");
        const bool ok = ui().passwordBox(QStringLiteral("Prova connessione"),
                                         QStringLiteral("Password dell'utente R&D sul server db01:5432:"), value);
        QCOMPARE(watcher.seen(), 1);
        QCOMPARE(ok, !escape);
        QCOMPARE(value, escape ? QStringLiteral("prima") : QStringLiteral("se&greta"));
        QCOMPARE(title, QStringLiteral("Prova connessione"));
        // The prompt's '&' must be doubled in the label, or "R&D" would turn into a shortcut on D
        // and lose the ampersand.
        QCOMPARE(prompt, QStringLiteral("Password dell'utente R&&D sul server db01:5432:"));
        QCOMPARE(echo, int(QLineEdit::Password));
        QVERIFY(focused);
        QCOMPARE(accessibleName, QStringLiteral("Password"));
        QCOMPARE(problems, QStringList());
        // Sorting makes the check independent of the order of the buttons in the layout.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Annulla", "OK"}));
    }

    void questionHasNoAsDefault()
    {
        QtInteraction qt;
        InteractionGuard guard(&qt);
        QStringList buttons;
        QString defaultButton;
        ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Return goes to the focused widget if there is one, otherwise to the box itself, so
            // whatever button is default answers.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        });
        const bool yes =
            ui().question(QStringLiteral("Si vuole terminare il programma ?"), QStringLiteral("Fine programma"));
        // Enter must answer No, because No is the default.
        QVERIFY(!yes);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&No", "&Sì"}));
        QCOMPARE(defaultButton, QStringLiteral("&No"));
    }

    void errorEscapingThePreviewIsTold()
    {
        QtInteraction qt;
        InteractionGuard guard(&qt);
        // The previewer throws instead of returning, so the test can check that previewReport
        // catches the exception.
        qt.reportPreviewer = [](const ReportRequest&) -> bool { throw std::runtime_error("Modello non leggibile"); };
        QString text;
        ModalWatcher watcher([&](QWidget* w) {
            text = static_cast<QMessageBox*>(w)->text();
            // Accepting closes the box, so previewReport can return.
            static_cast<QMessageBox*>(w)->accept();
        });
        // The exception's message is expected in the box, and the call must return false.
        QVERIFY(!ui().previewReport(ReportRequest{}));
        QCOMPARE(text, QStringLiteral("Modello non leggibile"));
    }
};

QTEST_MAIN(TestQtInteraction)
#include "tst_qtinteraction.moc"

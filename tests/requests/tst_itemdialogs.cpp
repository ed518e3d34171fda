// The item dialogs of a request (beneficiary, professional, company) driven as a clerk does: the
// quick search by code with its accepted lengths, the "Salva" checks, leaving without saving,
// the search fields on showing, the company's seat held by the link, and the dialogs as the
// request editor runs them (stored on "Salva", discarded on "Annulla").

#include "FormChecks.h"
#include "ModalWatcher.h"
#include "RequestFixture.h"
#include "support/ScriptedInteraction.h"

#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/UpperCaseEdit.h"
#include "requests/forms/ItemDialogs.h"
#include "requests/forms/TdlgBeneficiario.h"
#include "requests/forms/TdlgItemImpresa.h"
#include "requests/forms/TdlgItemProf.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

namespace {

// The link view of each dialog, the dialog itself from the long-lived set.
Table& linkOf(Tdm& dm, const QString& kind)
{
    // Any kind other than the two names falls through to the company link table.
    if (kind == QLatin1String("beneficiario"))
        return dm.ttBENEFICIARI;
    if (kind == QLatin1String("professionista"))
        return dm.ttMDPROF;
    return dm.ttMDIMPR;
}

LinkDialog& dialogOf(Tdm& dm, const QString& kind)
{
    // The dialogs come back by reference, so text typed in one stays for its next showing;
    // searchFieldsOnShowing relies on this.
    ItemDialogs& d = ItemDialogs::of(dm);
    if (kind == QLatin1String("beneficiario"))
        return d.beneficiario();
    if (kind == QLatin1String("professionista"))
        return d.professionista();
    return d.impresa();
}

// Object names of each dialog's quick-search field, with the company's again as the default.
const char* searchOf(const QString& kind)
{
    if (kind == QLatin1String("beneficiario"))
        return "richsearch";
    if (kind == QLatin1String("professionista"))
        return "profsearch";
    return "impsearch";
}

// A new link of the kind on a new request, its dialog shown.
struct Fixture
{
    RequestArchive a;
    ScriptedInteraction user;
    QString kind;
    LinkDialog* dlg = nullptr;
    // The steps follow what a clerk causes: the request is created inside a transaction, a new
    // link row is appended, and only then is the dialog shown, so it opens on that link in insert
    // state.
    explicit Fixture(const QString& k) : kind(k)
    {
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        QVERIFY(linkOf(a.dm, kind).append());
        dlg = &dialogOf(a.dm, kind);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
    }
    // Yes is set as the reply before reject, so a discard question, if one is asked, gets an
    // answer instead of blocking teardown.
    ~Fixture()
    {
        if (dlg->isVisible()) {
            user.answer(Interaction::Yes);
            dlg->reject();
        }
    }
    Table& link() { return linkOf(a.dm, kind); }
    // Clearing first keeps an earlier code from prefixing the new one; Enter is what starts the
    // lookup.
    void search(const QString& code)
    {
        QLineEdit* s = dlg->findChild<QLineEdit*>(QLatin1String(searchOf(kind)));
        s->setFocus();
        s->clear();
        QTest::keyClicks(s, code);
        zol::test::pressEnter(dlg);
    }
    // AdvGlowButton1 is the dialog's "Salva" button, as runByTheEditor also uses it.
    void save() { QTest::mouseClick(dlg->findChild<QPushButton*>("AdvGlowButton1"), Qt::LeftButton); }
};

} // namespace

class TestItemDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the dialog, the typed code, the single message expected (empty when the code
    // is accepted), and a text that must then appear on one of the dialog's labels. A beneficiary
    // takes 16 or 11 characters and refuses 12 and 10. A professional takes 16 and refuses 15 and
    // 11, and a company takes 11 and refuses 10. Blanks around a code are trimmed.
    void quickSearchLengths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("linked"); // the link's id field and the entry's name, when found
        const QString benef = QStringLiteral("Il Codice Fiscale del Richiedente inserito non è valido");
        const QString prof = QStringLiteral("Il Codice Fiscale del Professionista inserito non è valido");
        const QString impr = QStringLiteral("La partita IVA dell'Impresa esecutrice inserita non è valida");
        QTest::newRow("beneficiary, person") << "beneficiario" << RequestArchive::kPersona << "" << "ROSSI";
        QTest::newRow("beneficiary, subject") << "beneficiario" << RequestArchive::kSocieta << ""
                                              << "EDILIZIA ROSSI SRL";
        QTest::newRow("beneficiary, 12 characters") << "beneficiario" << "012345678901" << benef << "";
        QTest::newRow("beneficiary, 10 characters") << "beneficiario" << "0123456789" << benef << "";
        QTest::newRow("beneficiary, blanks around") << "beneficiario" << "  01234567890  " << "" << "EDILIZIA ROSSI SRL";
        QTest::newRow("professional") << "professionista" << RequestArchive::kProfessionista << "" << "VERDI";
        QTest::newRow("professional, 15 characters") << "professionista" << "VRDGPP70B02F205" << prof << "";
        QTest::newRow("professional, 11 characters") << "professionista" << "01234567890" << prof << "";
        QTest::newRow("company") << "impresa" << RequestArchive::kImpresa << "" << "COSTRUZIONI BIANCHI SPA";
        QTest::newRow("company, 10 characters") << "impresa" << "0987654321" << impr << "";
    }
    void quickSearchLengths()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, linked);
        Fixture f(kind);
        f.search(code);
        QLineEdit* search = f.dlg->findChild<QLineEdit*>(QLatin1String(searchOf(kind)));
        // A refused code shows exactly one message, keeps the focus in the search field and leaves
        // the link's id field null.
        if (!message.isEmpty()) {
            QCOMPARE(f.user.texts(), QStringList{message});
            QCOMPARE(QApplication::focusWidget(), search);
            QCOMPARE(f.link().value(kind == QLatin1String("beneficiario") ? "ID_RICHIEDENTE"
                                    : kind == QLatin1String("impresa")    ? "ID_IMPRESA"
                                                                          : "ID_PROFESSIONISTA"),
                     QVariant());
            return;
        }
        QCOMPARE(f.user.texts(), QStringList());
        QStringList shown;
        for (QLabel* l : f.dlg->findChildren<QLabel*>())
            shown << l->text();
        // On failure, every label text found is listed so the mismatch can be seen.
        QVERIFY2(shown.contains(linked), qPrintable(shown.join(QLatin1Char(','))));
        // The focus moves on to the link's own field.
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 kind == QLatin1String("impresa") ? QStringLiteral("ecomune") : QStringLiteral("qualifica"));
        // The padded row trims to the second applicant's code, so it must link societa. The
        // professional's id is compared as text, and a company link takes the registry seat,
        // milano.
        if (kind == QLatin1String("beneficiario"))
            QCOMPARE(f.link().integer("ID_RICHIEDENTE"),
                     code.trimmed() == QLatin1String(RequestArchive::kPersona) ? f.a.persona : f.a.societa);
        else if (kind == QLatin1String("professionista"))
            QCOMPARE(f.link().text("ID_PROFESSIONISTA"), QString::number(f.a.professionista));
        else
            QCOMPARE(f.link().integer("ID_COMUNE"), f.a.milano);
    }

    // qualifica is the single key typed into the combo, with '\0' meaning none. lines are the
    // expected problems in the order reported. The company rows never type a title; their second
    // check is the seat, which a found company without one still fails.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<char>("qualifica");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("beneficiary, nothing") << "beneficiario" << "" << '\0'
                                              << QStringList{"Persona fisica o giuridica: scelta obbligatoria",
                                                             "Qualifica: campo obbligatorio"};
        QTest::newRow("beneficiary, no title") << "beneficiario" << RequestArchive::kPersona << '\0'
                                               << QStringList{"Qualifica: campo obbligatorio"};
        QTest::newRow("beneficiary, no entry") << "beneficiario" << "" << '2'
                                               << QStringList{"Persona fisica o giuridica: scelta obbligatoria"};
        QTest::newRow("beneficiary, complete") << "beneficiario" << RequestArchive::kSocieta << '4' << QStringList{};
        QTest::newRow("professional, nothing") << "professionista" << "" << '\0'
                                               << QStringList{"Professionista: scelta obbligatoria",
                                                              "Qualifica: campo obbligatorio"};
        QTest::newRow("professional, complete") << "professionista" << RequestArchive::kProfessionista << '0'
                                                << QStringList{};
        QTest::newRow("company, nothing") << "impresa" << "" << '\0'
                                          << QStringList{"Impresa: scelta obbligatoria",
                                                         "Comune della sede: campo obbligatorio"};
        QTest::newRow("company without a seat") << "impresa" << RequestArchive::kImpresaSenzaComune << '\0'
                                                << QStringList{"Comune della sede: campo obbligatorio"};
        QTest::newRow("company, complete") << "impresa" << RequestArchive::kImpresa << '\0' << QStringList{};
    }
    void saveChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(char, qualifica);
        QFETCH(QStringList, lines);
        Fixture f(kind);
        if (!code.isEmpty())
            f.search(code);
        // The key is typed with the combo focused, as a keyboard user would choose an entry.
        if (qualifica) {
            auto* q = f.dlg->findChild<CodeCombo*>("qualifica");
            q->setFocus();
            QTest::keyClick(q, qualifica);
        }
        f.save();
        // A clean save closes the dialog as accepted and writes the typed code to QUALIFICA.
        if (lines.isEmpty()) {
            QCOMPARE(f.user.texts(), QStringList());
            QVERIFY(!f.dlg->isVisible());
            QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
            if (qualifica)
                QCOMPARE(f.link().text("QUALIFICA"), QString(QLatin1Char(qualifica)));
            return;
        }
        // All problems come in one message: the heading line, then each problem, with a newline
        // after the last. With problems A and B the text is the heading, then "A\nB\n".
        QCOMPARE(f.user.texts(), QStringList{QStringLiteral("Sono stati rilevati i seguenti problemi:\n") +
                                             lines.join(QLatin1Char('\n')) + QLatin1Char('\n')});
        QVERIFY(f.dlg->isVisible());
        // A refused save leaves the link row in insert, so nothing was posted.
        QCOMPARE(f.link().state(), Dataset::State::Insert);
    }

    // A seat chosen in the dialog for a company that has none goes into the link's ID_COMUNE and
    // not into the registry.
    void companySeatBelongsToTheLink()
    {
        Fixture f(QStringLiteral("impresa"));
        f.search(QString::fromLatin1(RequestArchive::kImpresaSenzaComune));
        // The found company has no seat, so the link starts without one (read as 0).
        QCOMPARE(f.link().integer("ID_COMUNE"), 0);
        auto* comune = f.dlg->findChild<ComuneChooser*>("ecomune");
        comune->lineEdit()->setFocus();
        QTest::keyClicks(comune->lineEdit(), QStringLiteral("ROMA"));
        QAbstractItemView* popup = comune->searchCompleter()->popup();
        // The completer's popup shows up later than the key clicks, so QTRY_VERIFY polls until it
        // is visible; Return then accepts its choice.
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(f.link().integer("ID_COMUNE"), f.a.roma);
        QCOMPARE(f.dlg->findChild<QLabel*>("lCodComune")->text(), QStringLiteral("H501"));
        f.save();
        QVERIFY(!f.dlg->isVisible());
        QCOMPARE(f.link().integer("ID_COMUNE"), f.a.roma);
        // The registry's company keeps no seat.
        QCOMPARE(f.a.rows(QStringLiteral("SELECT COALESCE(ID_COMUNE, 0) FROM IMPRESE WHERE ID_IMPRESA = %1")
                              .arg(f.a.impresaSenzaComune)),
                 QStringList{"0"});
    }

    // Only the beneficiary and professional dialogs ask before discarding; the company dialog
    // closes on "Annulla" without a question.
    void leavingWithoutSaving_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asks");
        QTest::newRow("beneficiary") << "beneficiario" << true;
        QTest::newRow("professional") << "professionista" << true;
        QTest::newRow("company") << "impresa" << false;
    }
    void leavingWithoutSaving()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asks);
        Fixture f(kind);
        f.search(kind == QLatin1String("impresa") ? QString::fromLatin1(RequestArchive::kImpresa)
                 : kind == QLatin1String("professionista") ? QString::fromLatin1(RequestArchive::kProfessionista)
                                                            : QString::fromLatin1(RequestArchive::kPersona));
        auto* annulla = f.dlg->findChild<QPushButton*>("bAnnulla");
        // Answering No keeps the dialog open, and the question's title, text, warning icon and
        // default button (No) are checked.
        if (asks) {
            f.user.answer(Interaction::No);
            QTest::mouseClick(annulla, Qt::LeftButton);
            QVERIFY(f.dlg->isVisible());
            const auto& q = f.user.messages.at(0);
            QCOMPARE(q.title, QStringLiteral("Avviso"));
            QCOMPARE(q.text, QStringLiteral("Attenzione tutti le modifiche saranno perse.\nSi vuole continuare?."));
            QCOMPARE(q.icon, Interaction::Icon::Warning);
            QCOMPARE(q.defaultButton, int(Interaction::No));
            // With Yes set, Escape brings a second question and this time closes the dialog.
            f.user.answer(Interaction::Yes);
            // Escape is a way of leaving as well.
            QTest::keyClick(f.dlg, Qt::Key_Escape);
            QCOMPARE(f.user.messages.size(), 2);
        } else {
            QTest::mouseClick(annulla, Qt::LeftButton);
            QCOMPARE(f.user.texts(), QStringList());
        }
        QVERIFY(!f.dlg->isVisible());
        QCOMPARE(f.dlg->result(), int(QDialog::Rejected));
    }

    // When a dialog is shown again on a fresh link, the beneficiary and professional search fields
    // come back empty, while the company field keeps what was typed.
    void searchFieldsOnShowing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("beneficiary") << "beneficiario" << false;
        QTest::newRow("professional") << "professionista" << false;
        QTest::newRow("company") << "impresa" << true;
    }
    void searchFieldsOnShowing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        Fixture f(kind);
        f.dlg->searchField()->setText(QStringLiteral("ABC"));
        f.user.answer(Interaction::Yes);
        f.dlg->reject();
        // The discarded link row is cancelled and a new one appended before the dialog is shown
        // again.
        f.link().cancel();
        QVERIFY(f.link().append());
        f.dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dlg));
        QCOMPARE(f.dlg->searchField()->text(), kept ? QStringLiteral("ABC") : QString());
    }

    void runByTheEditor()
    {
        // "Aggiungi Impresa" on the editor's last page: "Salva" stores the link, "Annulla" leaves
        // nothing.
        RequestArchive a;
        ScriptedInteraction user;
        QVERIFY(a.beginNewRequest(QStringLiteral("1")));
        TdlgRichiesta editor(a.dm);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.pages()->setCurrentIndex(4);
        // Each call clicks "aggImpr" and drives the modal dialog that opens through ModalWatcher:
        // it types the company code, presses Enter, then clicks "Salva" or "Annulla". A seen() of
        // 1 shows that exactly one modal opened per click.
        const auto add = [&](bool save) {
            ModalWatcher watcher([&](QWidget* w) {
                auto* s = w->findChild<QLineEdit*>("impsearch");
                s->setFocus();
                s->clear();
                QTest::keyClicks(s, QString::fromLatin1(RequestArchive::kImpresa));
                zol::test::pressEnter(w);
                QTest::mouseClick(w->findChild<QPushButton*>(save ? "AdvGlowButton1" : "bAnnulla"), Qt::LeftButton);
            });
            QTest::mouseClick(editor.findChild<QPushButton*>("aggImpr"), Qt::LeftButton);
            QCOMPARE(watcher.seen(), 1);
        };
        add(false);
        // After "Salva", the stored link carries the company and milano, the seat taken from the
        // registry entry.
        QCOMPARE(a.rows(QStringLiteral("SELECT COUNT(*) FROM MDIMPR")), QStringList{"0"});
        add(true);
        QCOMPARE(a.rows(QStringLiteral("SELECT ID_IMPRESA, ID_COMUNE FROM MDIMPR")),
                 QStringList{QStringLiteral("%1|%2").arg(a.impresa).arg(a.milano)});
        // No message came up in either pass.
        QCOMPARE(user.texts(), QStringList());
        // The editor is left through its own "Annulla" before it goes out of scope.
        QTest::mouseClick(editor.findChild<QAbstractButton*>("bAnnulla"), Qt::LeftButton);
    }

    void accessible_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("beneficiary") << "beneficiario" << "Scheda beneficiario";
        QTest::newRow("professional") << "professionista" << "Scheda professionista";
        QTest::newRow("company") << "impresa" << "Scheda Impresa Esecutrice";
    }
    // The window caption must match, and accessibilityProblems must report nothing for the shown
    // dialog.
    void accessible()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        Fixture f(kind);
        QCOMPARE(f.dlg->windowTitle(), caption);
        QCOMPARE(zol::test::accessibilityProblems(f.dlg), QStringList());
    }
};

// QTEST_MAIN builds a full QApplication, which the dialogs need.
QTEST_MAIN(TestItemDialogs)
#include "tst_itemdialogs.moc"

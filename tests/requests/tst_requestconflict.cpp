// The request editor when another clerk saved the same request meanwhile: saving says so with
// the table and the record, keeps the input on screen, and reloads the stored values only when
// the user asks; the other clerk's values are never overwritten.

#include "RequestFixture.h"
#include "support/ArchiveProbe.h"
#include "support/ScriptedInteraction.h"

#include "archive/Dataset.h"
#include "forms/ConflictPrompt.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

class TestRequestConflict : public QObject
{
    Q_OBJECT
private slots:
    void savedByAnotherClerk_data();
    void savedByAnotherClerk();
};

void TestRequestConflict::savedByAnotherClerk_data()
{
    QTest::addColumn<int>("answer");      // to "Ricaricare i dati ...?"
    QTest::addColumn<QString>("shown");   // the address on screen after the answer
    QTest::addColumn<QString>("retyped"); // typed then and saved ("": "Esci senza salvare")
    QTest::addColumn<QString>("stored");  // the address in the archive at the end
    QTest::newRow("No: the input stays, Esci senza salvare") << int(Interaction::No) << "VIA NAPOLI 3"
                                                             << ""
                                                             << "VIA MILANO 2";
    QTest::newRow("Yes: the stored values, Esci senza salvare") << int(Interaction::Yes) << "VIA MILANO 2"
                                                                << ""
                                                                << "VIA MILANO 2";
    QTest::newRow("Yes: the stored values, then saved") << int(Interaction::Yes) << "VIA MILANO 2"
                                                        << "VIA TORINO 4"
                                                        << "VIA TORINO 4";
}

void TestRequestConflict::savedByAnotherClerk()
{
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(QString, retyped);
    QFETCH(QString, stored);
    RequestArchive a;
    ScriptedInteraction user;
    const qlonglong id = a.addCompleteRequest(QStringLiteral("P/1"));
    QVERIFY(id > 0);

    // "Modifica" in the filing window: the editor on the request.
    QVERIFY(a.beginEdit());
    TdlgRichiesta dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.pages()->setCurrentIndex(1);
    auto* indirizzo = dlg.findChild<QLineEdit*>(QStringLiteral("indirizzo"));
    QVERIFY(indirizzo);
    QCOMPARE(indirizzo->text(), QStringLiteral("VIA ROMA 1"));

    // Another clerk, on the same archive, saves a new address of the same request.
    Tdm other(a.folder.path());
    other.DataModuleCreate();
    Table& theirs = other.ttRICHIESTE;
    QVERIFY(other.ttDENUNCE.first());
    QVERIFY(theirs.locate(QStringLiteral("ID_RICHIESTA"), id));
    QVERIFY(theirs.edit() && theirs.setValue(QStringLiteral("INDIRIZZO"), QStringLiteral("VIA MILANO 2")));
    QVERIFY2(theirs.post(), qPrintable(theirs.errorString()));

    // This clerk types another address and saves.
    indirizzo->setFocus();
    indirizzo->selectAll();
    QTest::keyClicks(indirizzo, QStringLiteral("VIA NAPOLI 3"));
    user.answer(answer);
    QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bSalvaEsci")), Qt::LeftButton);
    const QString record = QStringLiteral("Tabella RICHIESTE: richiesta protocollo P/1 (ID_RICHIESTA = %1).").arg(id);
    QCOMPARE(user.texts(),
             QStringList{QStringLiteral("Il dato è stato modificato da un altro utente nel frattempo.\n") + record +
                         QStringLiteral("\n\nRicaricare i dati come sono ora nell'archivio? Scegliendo No restano "
                                        "sullo schermo i dati inseriti, che non sono stati salvati.")});
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("indirizzo"))->text(), shown);
    QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("eNumeroProtocollo"))->text(), QStringLiteral("P/1"));
    {
        test::ArchiveProbe probe(a.folder, QStringLiteral("RICHIESTE"));
        QCOMPARE(
            probe.scalar(QStringLiteral("SELECT INDIRIZZO FROM RICHIESTE WHERE ID_RICHIESTA = ?"), {id}).toString(),
            QStringLiteral("VIA MILANO 2"));
    }

    if (retyped.isEmpty()) {
        QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bAnnulla")), Qt::LeftButton);
    } else {
        indirizzo->setFocus();
        indirizzo->selectAll();
        QTest::keyClicks(indirizzo, retyped);
        QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bSalvaEsci")), Qt::LeftButton);
    }
    QVERIFY(dlg.finished());
    QCOMPARE(user.texts().size(), 1);
    test::ArchiveProbe probe(a.folder, QStringLiteral("RICHIESTE"));
    QCOMPARE(probe
                 .scalar(QStringLiteral("SELECT INDIRIZZO || '|' || NUMERO_PROTOCOLLO FROM RICHIESTE "
                                        "WHERE ID_RICHIESTA = ?"),
                         {id})
                 .toString(),
             stored + QStringLiteral("|P/1"));
    QCOMPARE(probe.count(QStringLiteral("RICHIESTE")), 1);
    // The request's lists are as they were.
    test::ArchiveProbe links(a.folder, QStringLiteral("BENEFICIARI"));
    QCOMPARE(links.count(QStringLiteral("BENEFICIARI")), 1);
}

QTEST_MAIN(TestRequestConflict)
#include "tst_requestconflict.moc"

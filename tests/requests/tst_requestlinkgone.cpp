// The request editor when another clerk deletes the applicant just chosen in it: never a request
// that names an applicant who is gone. On the server the deletion goes through and saving the
// request is refused, naming the applicant; on the embedded archive the editor's open transaction
// keeps the deletion from being committed, and the other clerk is told to try later.

#include "RequestFixture.h"
#include "support/ArchiveProbe.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/ArchiveLocks.h"
#include "registries/RegistryGuards.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace zol;
using zol::test::RequestArchive;
using zol::test::ScriptedInteraction;

class TestRequestLinkGone : public QObject
{
    Q_OBJECT
private slots:
    void applicantDeletedWhileChosen();
};

void TestRequestLinkGone::applicantDeletedWhileChosen()
{
    RequestArchive a;
    ScriptedInteraction user;
    const qlonglong id = a.addCompleteRequest(QStringLiteral("P/1"));
    QVERIFY(id > 0);
    const qlonglong bianchi = a.addRichiedente(QStringLiteral("P"), QStringLiteral("BNCNNA85M41F205Z"),
                                               QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), QString());
    QVERIFY(bianchi > 0);

    // "Modifica" in the filing window; the clerk types the code of the new applicant and Enter.
    QVERIFY(a.beginEdit());
    TdlgRichiesta dlg(a.dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* search = dlg.findChild<QLineEdit*>(QStringLiteral("richsearch"));
    QVERIFY(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("BNCNNA85M41F205Z"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(a.dm.ttRICHIESTE.integer(QStringLiteral("ID_RICHIEDENTE")), bianchi);

    // Another clerk, on the same archive, deletes that applicant from the registry.
    Tdm other(a.folder.path());
    other.DataModuleCreate();
    user.answer(Interaction::Yes);
    QVERIFY(DeleteRichiedente(other, bianchi));

    QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bSalvaEsci")), Qt::LeftButton);
    const bool server = test::TestFolder::serverArchive();
    const QStringList expected =
        server ? QStringList{RegistryTexts::kConfirmDelete,
                             QStringLiteral("Salvataggio non riuscito: Il richiedente BIANCHI ANNA BNCNNA85M41F205Z "
                                            "(ID_RICHIEDENTE = %1) è stato eliminato da un altro utente nel frattempo: "
                                            "non può essere collegato alla richiesta.\n\nI dati scritti restano nella "
                                            "scheda: è possibile riprovare con \"Salva ed esci\" oppure uscire con "
                                            "\"Esci senza salvare\".")
                                 .arg(bianchi)}
               : QStringList{RegistryTexts::kConfirmDelete,
                             QStringLiteral("Impossibile eliminare la voce selezionata dalla tabella RICHIEDENTI:\n") +
                                 kRegistryEntryBusy};
    QCOMPARE(user.texts(), expected);
    // Refused, the editor stays open with what was chosen; saved, it closes.
    QCOMPARE(dlg.finished(), !server);
    if (server)
        QTest::mouseClick(dlg.findChild<QAbstractButton*>(QStringLiteral("bAnnulla")), Qt::LeftButton);
    QVERIFY(dlg.finished());

    test::ArchiveProbe requests(a.folder, QStringLiteral("RICHIESTE"));
    QCOMPARE(requests.scalar(QStringLiteral("SELECT ID_RICHIEDENTE FROM RICHIESTE WHERE ID_RICHIESTA = ?"), {id})
                 .toLongLong(),
             server ? a.persona : bianchi);
    test::ArchiveProbe registry(a.folder, QStringLiteral("RICHIEDENTI"));
    QCOMPARE(
        registry.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE ID_RICHIEDENTE = ?"), {bianchi}).toInt(),
        server ? 0 : 1);
}

QTEST_MAIN(TestRequestLinkGone)
#include "tst_requestlinkgone.moc"

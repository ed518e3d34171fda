// "Scrivici ": the mailto: URL handed to the desktop, decoded back to the subject, the recipient
// and the body lines that the support desk receives.

#include "support/ScriptedInteraction.h"

#include "archive/EnteSettings.h"
#include "maintenance/MaintenanceConfig.h"
#include "maintenance/SupportMessage.h"

#include <QTest>
#include <QUrlQuery>

using namespace zol;
using zol::test::ScriptedInteraction;

// Each test fills a TEnteSettings, calls Scrivici, and then inspects the ScriptedInteraction: the
// messages it showed and the URLs it was asked to open.
class TestSupportMessage : public QObject
{
    Q_OBJECT

private slots:
    // The rows cover three cases: a responsible person is given, no responsible person is given,
    // and the names contain characters that have a meaning inside a URL query.
    void mailDecodesToTheMessage_data()
    {
        QTest::addColumn<QString>("ente");
        QTest::addColumn<QString>("responsabile");
        QTest::addColumn<QStringList>("body");
        QTest::newRow("with the responsible person")
            << QStringLiteral("COMUNE DI FORLÌ") << QStringLiteral("ROSSI MARIO")
            << QStringList{"Prodotto: Software ZOL",
                           "Versione: 8.14",
                           "Cliente: COMUNE DI FORLÌ",
                           "Responsabile: ROSSI MARIO",
                           "",
                           "Inserire qui i Vostri commenti ......."};
        // When RESPONSABILE is empty, the "Responsabile:" line is left out entirely rather than
        // written with an empty value.
        QTest::newRow("without: the empty line follows the client")
            << QStringLiteral("COMUNE DI FORLÌ") << QString()
            << QStringList{"Prodotto: Software ZOL", "Versione: 8.14", "Cliente: COMUNE DI FORLÌ", "",
                           "Inserire qui i Vostri commenti ......."};
        // Characters that end a query parameter or stand for a blank must survive as they are.
        QTest::newRow("a name with & = + # %")
            << QStringLiteral("UNIONE A&B = C+D #1 100%") << QStringLiteral("D'ANNUNZIO & C.")
            << QStringList{"Prodotto: Software ZOL",
                           "Versione: 8.14",
                           "Cliente: UNIONE A&B = C+D #1 100%",
                           "Responsabile: D'ANNUNZIO & C.",
                           "",
                           "Inserire qui i Vostri commenti ......."};
    }
    // This test checks the URL as the text a mail client would parse, not as a QUrl, because the
    // encoding itself is what is under test.
    void mailDecodesToTheMessage()
    {
        QFETCH(QString, ente);
        QFETCH(QString, responsabile);
        QFETCH(QStringList, body);
        TEnteSettings s;
        s.DENOMINAZIONE = ente;
        s.RESPONSABILE = responsabile;
        ScriptedInteraction user;
        QVERIFY(Scrivici(s));
        // A successful call shows no message at all.
        QVERIFY(user.messages.isEmpty());
        QCOMPARE(user.openedUrls.size(), 1);

        // What the desktop receives: the encoded form, parsed as a mail client parses it.
        const QByteArray encoded = user.openedUrls.first().toEncoded();
        QVERIFY2(encoded.startsWith("mailto:assistenza@zol.example?"), encoded.constData());
        // Blanks and CR/LF may appear only in percent-encoded form; raw, they would not be legal
        // inside a URL.
        QVERIFY2(!encoded.contains(' ') && !encoded.contains('\r') && !encoded.contains('\n'), encoded.constData());
        // A mail client splits the query on every raw '&'. If an '&' in "UNIONE A&B" were left
        // unencoded, this would yield three parameters and the size check below would fail.
        const QList<QByteArray> params = encoded.mid(encoded.indexOf('?') + 1).split('&');
        QCOMPARE(params.size(), 2);
        QVERIFY(params.at(0).startsWith("subject="));
        QVERIFY(params.at(1).startsWith("body="));
        // mid(8) skips "subject=" and mid(5) skips "body=". The text is percent-decoded and then
        // read as UTF-8, so "FORLÌ" compares equal.
        const QString subject = QString::fromUtf8(QByteArray::fromPercentEncoding(params.at(0).mid(8)));
        const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(params.at(1).mid(5)));
        // The subject is the fixed prefix "Messaggio da :" followed directly by the name, with no
        // blank between them.
        QCOMPARE(subject, QStringLiteral("Messaggio da :") + ente);
        // Body lines are separated by CRLF. A trailing "\r\n" would make split produce an extra
        // empty element and fail here.
        QCOMPARE(text.split(QStringLiteral("\r\n")), body);
        // This also catches a lone '\n' at the end, which the CRLF split would not expose.
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
        // The address is compared both as the literal prefix above and against
        // config::supportAddress(), so the two must stay equal.
        QCOMPARE(user.openedUrls.first().path(), config::supportAddress());
    }

    void blankEnteRefuses_data()
    {
        QTest::addColumn<QString>("ente");
        QTest::newRow("empty") << QString();
        QTest::newRow("only blanks") << QStringLiteral("    ");
    }
    // An empty or all-blank DENOMINAZIONE stops the call before any URL is built.
    void blankEnteRefuses()
    {
        QFETCH(QString, ente);
        TEnteSettings s;
        s.DENOMINAZIONE = ente;
        s.RESPONSABILE = QStringLiteral("ROSSI MARIO");
        ScriptedInteraction user;
        QVERIFY(!Scrivici(s));
        // Exactly one message is shown, and nothing is opened.
        QCOMPARE(user.texts(), QStringList{QStringLiteral("Dati dell'Ente non impostati: operazione annullata")});
        QVERIFY(user.openedUrls.isEmpty());
    }
};

// A core application is enough here because these tests create no widgets.
QTEST_GUILESS_MAIN(TestSupportMessage)
#include "tst_supportmessage.moc"

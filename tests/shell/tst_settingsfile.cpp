// The settings file ZOL.INI: defaults, the order of the keys, values that read back exactly,
// case-insensitive names, the day numbers and a file that cannot be written.

#include "support/ScriptedInteraction.h"

#include "archive/Cp1252.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;

namespace {

// Answers every question with its default button, as a batch tool or a closed box does, and
// counts the questions; from the fifth on it answers Cancel, so that a loop fails the test
// instead of hanging it.
class DefaultAnswers : public QuietInteraction
{
public:
    // Records each question, then answers. An Ok-only message gets Ok. Otherwise the count is
    // taken after the text is appended, so questions one to four get the default button and the
    // fifth gets Cancel (size 5 is not below 5). A retry loop that keeps offering a retry default
    // therefore ends after five questions, and its length shows up in texts.
    int message(const QString&, const QString& text, Icon, int buttons, int defaultButton) override
    {
        texts << text;
        defaults << defaultButton;
        if (buttons == Ok)
            return Ok;
        return texts.size() < 5 ? defaultButton : int(Cancel);
    }
    // Every question text received, in order; the tests check its size to count how many times the
    // user was asked.
    QStringList texts;
    // The default button of each question, kept in step with texts, so defaults.first() belongs to
    // texts.first().
    QList<int> defaults;
};

// One set of settings with CRLF line ends and characters beyond ASCII (Ù, Ò, €). encodings_data
// stores it in six byte forms, and encodings expects each form to read back to the same values.
const QString kOfficeSettings = QStringLiteral("[ENTE]\r\n"
                                               "DENOMINAZIONE=COMUNE DI CANTÙ\r\n"
                                               "CITTA=CANTÙ\r\n"
                                               "RESPONSABILE=NICOLÒ D'ANGELO € 5\r\n"
                                               "BELFIORE=B639\r\n"
                                               "[ESEG]\r\n"
                                               "PRIMAESECUZIONE=0\r\n"
                                               "PROVAUPDATE=39448\r\n");

// With bom set, WriteBom makes the encoder put the byte-order mark before the text. Without it,
// the reader gets no mark to go by, which the "without byte-order mark" rows rely on.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

// Each slot is a test; a slot with a matching _data slot runs once per row added there. Every test
// works in its own QTemporaryDir, which is removed when the slot returns.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private:
    // Gives an empty array when the file cannot be opened, so a later QCOMPARE fails on the
    // contents instead of the helper aborting.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failing QVERIFY here returns only from this helper. The calling slot still records the
    // failure and goes on.
    static void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // s is given non-default values first, so the checks prove the reader resets every field. A
    // missing file counts as success, not an error: the defaults are "COMUNE DI ...", empty
    // strings, PRIMAESECUZIONE true and PROVAUPDATE 0.
    void missingFileReadsDefaults()
    {
        QTemporaryDir dir;
        TEnteSettings s;
        s.DENOMINAZIONE = QStringLiteral("X");
        s.PRIMAESECUZIONE = false;
        QString why;
        QVERIFY(readSettingsFile(dir.filePath(QStringLiteral("ZOL.INI")), &s, &why));
        QCOMPARE(s.DENOMINAZIONE, QStringLiteral("COMUNE DI ..."));
        QCOMPARE(s.BELFIORE, QString());
        QCOMPARE(s.CITTA, QString());
        QCOMPARE(s.PRIMAESECUZIONE, true);
        QCOMPARE(s.PROVAUPDATE, 0);
    }

    // A new file holds every key in its order, empty values as empty entries, and
    // PRIMAESECUZIONE=0 whatever it was in memory.
    void newFileBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        TEnteSettings s;
        s.CITTA = QStringLiteral("FORLÌ");
        s.PROVAUPDATE = 39448;
        // Confirms the default is true, so the 0 expected in the file can only come from the
        // writer forcing it.
        QVERIFY(s.PRIMAESECUZIONE);
        QString why;
        QVERIFY2(writeSettingsFile(path, s, &why), qPrintable(why));
        // Fixes the whole layout: no byte-order mark, CRLF, [ENTE] keys in this order, and a blank
        // line before [ESEG]. Ì is stored as the single Windows-1252 byte 0xCC, not as UTF-8.
        const QByteArray expected = "[ENTE]\r\n"
                                    "DENOMINAZIONE=COMUNE DI ...\r\n"
                                    "INDIRIZZO=\r\n"
                                    "CAP=\r\n"
                                    "CITTA=FORL\xCC\r\n"
                                    "PROVINCIA=\r\n"
                                    "CODICEFISCALE=\r\n"
                                    "TEL=\r\n"
                                    "FAX=\r\n"
                                    "EMAIL=\r\n"
                                    "RESPONSABILE=\r\n"
                                    "BELFIORE=\r\n"
                                    "\r\n"
                                    "[ESEG]\r\n"
                                    "PRIMAESECUZIONE=0\r\n"
                                    "PROVAUPDATE=39448\r\n";
        QCOMPARE(readAll(path), expected);
    }

    // Each value holds something an INI reader could take as syntax or trim. Examples are
    // separators, comment and key markers, blanks at either end, quotes, a section header, a tab,
    // and characters beyond ASCII.
    void valuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("commas") << QStringLiteral("VIA ROMA, 1, SCALA B");
        QTest::newRow("semicolons") << QStringLiteral("A;B; ;C");
        QTest::newRow("leading semicolon") << QStringLiteral(";NON UN COMMENTO");
        QTest::newRow("equals") << QStringLiteral("A=B==C=");
        QTest::newRow("leading equals") << QStringLiteral("=X");
        QTest::newRow("leading blanks") << QStringLiteral("   RIENTRO");
        QTest::newRow("trailing blanks") << QStringLiteral("CODA   ");
        QTest::newRow("only blanks") << QStringLiteral("   ");
        QTest::newRow("double quotes around") << QStringLiteral("\"CITATO\"");
        QTest::newRow("single quotes around") << QStringLiteral("'CITATO'");
        QTest::newRow("two double quotes") << QStringLiteral("\"\"");
        QTest::newRow("one quote") << QStringLiteral("\"");
        QTest::newRow("quote at start") << QStringLiteral("\"INIZIO");
        QTest::newRow("apostrophe") << QStringLiteral("DELL'ENTE");
        QTest::newRow("brackets") << QStringLiteral("[ESEG]");
        QTest::newRow("accents and euro") << QStringLiteral("CITTÀ È € ß");
        QTest::newRow("no-break space at end") << QStringLiteral("X\u00A0");
        QTest::newRow("tab inside") << QStringLiteral("A\tB");
    }
    void valuesReadBackExactly()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        // The same value goes into four keys. CAP is left at its default to show that no value
        // spills into a neighbouring key.
        TEnteSettings out;
        out.DENOMINAZIONE = value;
        out.INDIRIZZO = value;
        out.RESPONSABILE = value;
        out.BELFIORE = value;
        QString why;
        QVERIFY2(writeSettingsFile(path, out, &why), qPrintable(why));
        // Written twice: a rewrite of an existing file must not change a value either.
        QVERIFY2(writeSettingsFile(path, out, &why), qPrintable(why));
        TEnteSettings in;
        QVERIFY(readSettingsFile(path, &in, &why));
        QCOMPARE(in.DENOMINAZIONE, value);
        QCOMPARE(in.INDIRIZZO, value);
        QCOMPARE(in.RESPONSABILE, value);
        QCOMPARE(in.BELFIORE, value);
        QCOMPARE(in.CAP, QString());
    }

    // Files written by hand or by an older program.
    void reading_data()
    {
        // In rows that do not set a key, the expected value is its default: "COMUNE DI ...", "",
        // true and 0.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("denominazione");
        QTest::addColumn<QString>("belfiore");
        QTest::addColumn<bool>("prima");
        QTest::addColumn<int>("provaUpdate");

        // Section and key names match whatever their case, including mixed case such as
        // "BelFiore".
        QTest::newRow("lower-case names") << QByteArray("[ente]\ndenominazione=COMUNE DI ROMA\nBelFiore=H501\n"
                                                        "[Eseg]\nprimaesecuzione=0\nprovaupdate=39448\n")
                                          << "COMUNE DI ROMA"
                                          << "H501" << false << 39448;
        // Blanks around the section name, around the key name and around a hand-written value are
        // dropped. So " COMUNE DI BARI " reads as "COMUNE DI BARI".
        QTest::newRow("blanks around names")
            << QByteArray(" [ ENTE ] \r\n  DENOMINAZIONE  =  COMUNE DI BARI \r\n") << "COMUNE DI BARI"
            << "" << true << 0;
        // A key that is present but empty gives an empty string, not the default.
        QTest::newRow("present but empty") << QByteArray("[ENTE]\r\nDENOMINAZIONE=\r\n") << ""
                                           << "" << true << 0;
        // When a key appears twice, the first one wins: A001, not B002.
        QTest::newRow("first of two keys") << QByteArray("[ENTE]\nBELFIORE=A001\nBELFIORE=B002\n") << "COMUNE DI ..."
                                           << "A001" << true << 0;
        // A key under another section is not taken as an [ENTE] key, even though [ENTE] comes
        // later.
        QTest::newRow("key of another section") << QByteArray("[ALTRO]\nBELFIORE=A001\n[ENTE]\n") << "COMUNE DI ..."
                                                << "" << true << 0;
        // A line starting with ';' is a comment, so the key written after it is not read.
        QTest::newRow("comment line") << QByteArray("[ENTE]\n;BELFIORE=A001\n") << "COMUNE DI ..."
                                      << "" << true << 0;
        // With no byte-order mark, 0xCC is read as Windows-1252 and gives Ì. With the UTF-8 mark
        // in the next row, the two bytes C3 8C give the same Ì.
        QTest::newRow("windows-1252 bytes")
            << QByteArray("[ENTE]\nDENOMINAZIONE=COMUNE DI FORL\xCC\n") << "COMUNE DI FORLÌ"
            << "" << true << 0;
        QTest::newRow("utf-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF[ENTE]\nDENOMINAZIONE=COMUNE DI FORL\xC3\x8C\n") << "COMUNE DI FORLÌ"
            << "" << true << 0;
        // In these rows only values that read as the number zero ("0" in another row, "00") give
        // false. 1, 2 and "no" all leave PRIMAESECUZIONE true.
        QTest::newRow("prima 1") << QByteArray("[ESEG]\nPRIMAESECUZIONE=1\n") << "COMUNE DI ..."
                                 << "" << true << 0;
        QTest::newRow("prima 2") << QByteArray("[ESEG]\nPRIMAESECUZIONE=2\n") << "COMUNE DI ..."
                                 << "" << true << 0;
        QTest::newRow("prima text") << QByteArray("[ESEG]\nPRIMAESECUZIONE=no\n") << "COMUNE DI ..."
                                    << "" << true << 0;
        QTest::newRow("prima 00") << QByteArray("[ESEG]\nPRIMAESECUZIONE=00\n") << "COMUNE DI ..."
                                  << "" << false << 0;
        // PROVAUPDATE must be a whole number. 39448.5, text and an empty value all give 0.
        QTest::newRow("update not whole") << QByteArray("[ESEG]\nPROVAUPDATE=39448.5\n") << "COMUNE DI ..."
                                          << "" << true << 0;
        QTest::newRow("update text") << QByteArray("[ESEG]\nPROVAUPDATE=ieri\n") << "COMUNE DI ..."
                                     << "" << true << 0;
        QTest::newRow("update empty") << QByteArray("[ESEG]\nPROVAUPDATE=\n") << "COMUNE DI ..."
                                      << "" << true << 0;
    }
    // QTEST compares each field with the column of the current row named by the string.
    void reading()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        writeAll(path, file);
        TEnteSettings s;
        QString why;
        QVERIFY(readSettingsFile(path, &s, &why));
        QTEST(s.DENOMINAZIONE, "denominazione");
        QTEST(s.BELFIORE, "belfiore");
        QTEST(s.PRIMAESECUZIONE, "prima");
        QTEST(s.PROVAUPDATE, "provaUpdate");
    }

    // The same settings saved by different editors read the same; "CANTÙ" stays "CANTÙ", and
    // rewriting the file gives it back in Windows-1252.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The single-byte Windows-1252 form. The other rows encode the same text as UTF-8 or
        // UTF-16, with and without a byte-order mark.
        QTest::newRow("windows-1252") << Cp1252::encode(kOfficeSettings);
        QTest::newRow("utf-8") << encoded(QStringConverter::Utf8, kOfficeSettings, false);
        QTest::newRow("utf-8 with byte-order mark") << encoded(QStringConverter::Utf8, kOfficeSettings, true);
        QTest::newRow("utf-16 little-endian") << encoded(QStringConverter::Utf16LE, kOfficeSettings, true);
        QTest::newRow("utf-16 big-endian") << encoded(QStringConverter::Utf16BE, kOfficeSettings, true);
        // Little-endian UTF-16 with no mark, so the reader must recognise UTF-16 from the bytes
        // alone.
        QTest::newRow("utf-16 without byte-order mark") << encoded(QStringConverter::Utf16LE, kOfficeSettings, false);
    }
    void encodings()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        writeAll(path, file);
        TEnteSettings s;
        QString why;
        QVERIFY(readSettingsFile(path, &s, &why));
        QCOMPARE(s.DENOMINAZIONE, QStringLiteral("COMUNE DI CANTÙ"));
        QCOMPARE(s.CITTA, QStringLiteral("CANTÙ"));
        QCOMPARE(s.RESPONSABILE, QStringLiteral("NICOLÒ D'ANGELO € 5"));
        QCOMPARE(s.BELFIORE, QStringLiteral("B639"));
        QCOMPARE(s.PRIMAESECUZIONE, false);
        QCOMPARE(s.PROVAUPDATE, 39448);

        // Whatever encoding the file was in, the rewrite is Windows-1252: Ù, Ò and € become D9, D2
        // and 80. The keys already in the file keep their place, and INDIRIZZO, which was missing,
        // follows after them.
        QVERIFY2(writeSettingsFile(path, s, &why), qPrintable(why));
        const QByteArray written = readAll(path);
        QVERIFY(written.startsWith("[ENTE]\r\nDENOMINAZIONE=COMUNE DI CANT\xD9\r\nCITTA=CANT\xD9\r\n"
                                   "RESPONSABILE=NICOL\xD2 D'ANGELO \x80 5\r\nBELFIORE=B639\r\nINDIRIZZO=\r\n"));
        // Reading the rewritten file again proves the single-byte form decodes to the same
        // strings.
        TEnteSettings again;
        QVERIFY(readSettingsFile(path, &again, &why));
        QCOMPARE(again.DENOMINAZIONE, s.DENOMINAZIONE);
        QCOMPARE(again.RESPONSABILE, s.RESPONSABILE);
    }

    // A value that Windows-1252 cannot hold is named before anything is written; the old file
    // stays byte for byte, and nothing turns into '?'.
    void valueThatCannotBeWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("responsabile");
        QTest::addColumn<QString>("message");
        // A Windows-1252 file with nothing unencodable, so the only failing value is the
        // RESPONSABILE set in memory.
        const QByteArray plain = "[ENTE]\r\nBELFIORE=B639\r\n";
        QTest::newRow("letter typed in the program")
            << plain << QStringLiteral("ŁUKASZ NOWAK")
            << QStringLiteral("il valore di RESPONSABILE nella sezione [ENTE] contiene il carattere \"Ł\", che il file "
                              "(scritto in codifica Windows-1252) non può contenere");
        // responsabile is empty here. The failing character comes from SEDE, a key the program
        // does not own but keeps and must encode again when it writes.
        QTest::newRow("letter of another program's key in a utf-8 file")
            << encoded(QStringConverter::Utf8, QStringLiteral("[ENTE]\nBELFIORE=B639\n[UFFICIO]\nSEDE=ŁÓDŹ\n"), false)
            << QString()
            << QStringLiteral("il valore di SEDE nella sezione [UFFICIO] contiene il carattere \"Ł\", che il file "
                              "(scritto in codifica Windows-1252) non può contenere");
        // 0x81 reads as U+0081. For this character the message gives its code instead of quoting
        // it.
        QTest::newRow("byte undefined in windows-1252")
            << QByteArray("[ENTE]\r\nBELFIORE=B639\r\nNOTE=A\x81"
                          "B\r\n")
            << QString()
            << QStringLiteral("il valore di NOTE nella sezione [ENTE] contiene il carattere di codice U+0081, che il "
                              "file (scritto in codifica Windows-1252) non può contenere");
        // A failing character in a comment line is reported by its line number (1), since the line
        // has no key.
        QTest::newRow("comment line")
            << encoded(QStringConverter::Utf8, QStringLiteral("; ufficio di Łódź\n[ENTE]\n"), true) << QString()
            << QStringLiteral("la riga 1 contiene il carattere \"Ł\", che il file (scritto in codifica Windows-1252) "
                              "non può contenere");
    }
    void valueThatCannotBeWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, responsabile);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        writeAll(path, file);
        TEnteSettings s;
        QString why;
        // Reading succeeds even though the file holds a character that cannot be written back.
        QVERIFY(readSettingsFile(path, &s, &why));
        s.RESPONSABILE = responsabile;
        bool cannotEncode = false;
        // The fourth argument tells an encoding failure apart from other write failures, such as
        // the folder case in unwritableFile.
        QVERIFY(!writeSettingsFile(path, s, &why, &cannotEncode));
        QVERIFY(cannotEncode);
        QCOMPARE(why, message);
        // The original bytes are untouched, and the Hidden listing shows no temporary or backup
        // file left beside ZOL.INI.
        QCOMPARE(readAll(path), file);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ZOL.INI"});

        // At the end of the program the user is told once, with the file's name; no retry.
        Tdm dm(dir.path());
        dm.EnteSettings = s;
        zol::test::ScriptedInteraction user;
        WriteSettings(dm);
        // A single message with only an Ok button, so no retry is offered. Its text carries the
        // native path and the same reason writeSettingsFile gave.
        QCOMPARE(user.messages.size(), 1);
        QCOMPARE(user.messages.first().buttons, int(Interaction::Ok));
        QCOMPARE(user.messages.first().text,
                 QStringLiteral("Impossibile salvare le impostazioni dell'Ente nel file %1: %2.\n"
                                "Il file non è stato modificato e le modifiche di questa sessione andranno perse: "
                                "correggere il valore nel file.")
                     .arg(QDir::toNativeSeparators(dm.settingsFile()), message));
        // The end step does not change the file either.
        QCOMPARE(readAll(path), file);
    }

    // A file that cannot be written, under a user who answers with the default button: asked
    // once, with Cancel as the default, and the end step returns.
    void unwritableFileDefaultAnswerEnds()
    {
        QTemporaryDir dir;
        // A folder named ZOL.INI stands where the file should be, so writing the settings fails.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ZOL.INI")));
        Tdm dm(dir.path());
        DefaultAnswers user;
        InteractionGuard guard(&user);
        WriteSettings(dm);
        // Asked exactly once. Because Cancel is the default, the first default answer ends the
        // step. A retry default would have led to up to five questions before DefaultAnswers
        // answered Cancel.
        QCOMPARE(user.texts.size(), 1);
        QCOMPARE(user.defaults.first(), int(Interaction::Cancel));
        QVERIFY(user.texts.first().endsWith(QStringLiteral("\nLe modifiche di questa sessione andranno perse.\n"
                                                           "Riprovare?")));
    }

    // What others keep in the file stays where it was; the program's keys are updated in place.
    void rewriteKeepsOtherEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
        // The file holds a comment, a lower-case section and key, an unknown key NOTE, and another
        // section. [ESEG] is missing.
        writeAll(path, "; impostazioni dell'ufficio\r\n"
                       "[ente]\r\n"
                       "belfiore=H501\r\n"
                       "NOTE=da non perdere\r\n"
                       "\r\n"
                       "[STAMPA]\r\n"
                       "MARGINE=10\r\n");
        TEnteSettings s;
        s.BELFIORE = QStringLiteral("A001");
        s.PROVAUPDATE = 5;
        QString why;
        QVERIFY2(writeSettingsFile(path, s, &why), qPrintable(why));
        // The comment, "[ente]", NOTE and [STAMPA] stay where they were, and "belfiore" is
        // rewritten in place as BELFIORE. The missing [ENTE] keys go at the end of their section,
        // before its blank line. [ESEG] is appended after a blank line at the end.
        const QByteArray expected = "; impostazioni dell'ufficio\r\n"
                                    "[ente]\r\n"
                                    "BELFIORE=A001\r\n"
                                    "NOTE=da non perdere\r\n"
                                    "DENOMINAZIONE=COMUNE DI ...\r\n"
                                    "INDIRIZZO=\r\n"
                                    "CAP=\r\n"
                                    "CITTA=\r\n"
                                    "PROVINCIA=\r\n"
                                    "CODICEFISCALE=\r\n"
                                    "TEL=\r\n"
                                    "FAX=\r\n"
                                    "EMAIL=\r\n"
                                    "RESPONSABILE=\r\n"
                                    "\r\n"
                                    "[STAMPA]\r\n"
                                    "MARGINE=10\r\n"
                                    "\r\n"
                                    "[ESEG]\r\n"
                                    "PRIMAESECUZIONE=0\r\n"
                                    "PROVAUPDATE=5\r\n";
        QCOMPARE(readAll(path), expected);
    }

    // A folder that cannot take the file: the writer says so and the old file is untouched.
    void unwritableFile()
    {
        QTemporaryDir dir;
        // A plain file named "file" makes "file/ZOL.INI" a path that cannot be created.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        writeAll(blocker, "not a folder");
        TEnteSettings s;
        QString why;
        QVERIFY(!writeSettingsFile(blocker + QStringLiteral("/ZOL.INI"), s, &why));
        QVERIFY(!why.isEmpty());
        // The failed write did not touch the existing file that blocks the path.
        QCOMPARE(readAll(blocker), QByteArray("not a folder"));
    }

    // A settings file that exists but cannot be read: the user is told, the defaults are used.
    void unreadableFile()
    {
        QTemporaryDir dir;
        // A folder named ZOL.INI exists where the file should be, so it is present but cannot be
        // read as a file.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ZOL.INI")));
        Tdm dm(dir.path());
        dm.EnteSettings.BELFIORE = QStringLiteral("H501");
        zol::test::ScriptedInteraction user;
        ReadSettings(dm);
        // One message, starting with the native path and ending with the note that defaults are
        // used.
        QCOMPARE(user.messages.size(), 1);
        QVERIFY2(user.texts().first().startsWith(QStringLiteral("Impossibile leggere le impostazioni dal file %1: ")
                                                     .arg(QDir::toNativeSeparators(dm.settingsFile()))),
                 qPrintable(user.texts().first()));
        QVERIFY(user.texts().first().endsWith(QStringLiteral("\nVengono usati i valori predefiniti.")));
        // H501, set before ReadSettings, is gone: a failed read leaves the defaults, not the
        // earlier values.
        QCOMPARE(dm.EnteSettings.BELFIORE, QString());
        QCOMPARE(dm.EnteSettings.DENOMINAZIONE, QStringLiteral("COMUNE DI ..."));
    }

    void dayNumbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("day");
        // Days are counted from 30 December 1899 as day 0. 31 December is 1 and 1 January 1900 is
        // 2. 39448, the PROVAUPDATE value used above, is 1 January 2008.
        QTest::newRow("origin") << QDate(1899, 12, 30) << 0;
        QTest::newRow("1 January 1900") << QDate(1900, 1, 1) << 2;
        QTest::newRow("1 January 2008") << QDate(2008, 1, 1) << 39448;
        QTest::newRow("leap day 2024") << QDate(2024, 2, 29) << 45351;
    }
    void dayNumbers()
    {
        QFETCH(QDate, date);
        QTEST(dayNumber(date), "day");
    }
};

// Runs every slot with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

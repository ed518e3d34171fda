/*
 * Tests the transmission validator by building a valid fixed-width file from the record
 * constructors, encoding each record as Windows-1252 with CR LF, and checking that the validator
 * accepts it and reports each injected fault as Italian problem lines in file order. Faults are
 * made either by editing a record string before encoding or by overwriting raw bytes at a line and
 * position. Byte overwrites rely on every line taking 370 bytes (368 characters plus CR LF).
 * Further tests check the cap on the number of problems and run the command-line tool on a
 * temporary file, comparing its standard output and exit code.
 */
#include "archive/Cp1252.h"
#include "transmission/TransmissionRecords.h"
#include "transmission/TransmissionValidator.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;

namespace {

// A complete, valid file: header, one request with a beneficiary, two units, a professional
// and a company, a second request with only a unit, trailer.
QStringList validRecords()
{
    // Header and trailer are built from these same settings and year, differing only in the
    // record-type argument, so in the valid file the trailer equals the header.
    TEnteSettings ente;
    ente.CODICEFISCALE = QStringLiteral("80012340285");
    ente.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO TERME");
    ente.BELFIORE = QStringLiteral("A001");

    SoggettoData applicant{"P", "RSSMRA80A01H501U", "ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501", "", ""};
    SoggettoData beneficiary{"A", "01234567890", "", "", "", QDate(), "", "SOCIETÀ IMMOBILIARE S.R.L.", "F205"};
    RichiestaData request{"1", "1", "3", "45/2007", "0", QDate(2007, 2, 1), QDate(2007, 3, 1), QDate(), "VIA ROMA 1"};
    // Child records carry the applicant's fiscal code and the request's protocol number, which the
    // validator matches against the request they follow.
    const ChildKey key{applicant.cf, request.numeroProtocollo};
    ProfessionistaData prof{"BNCNNA75H45F205A", qlonglong(2), "MI", "1234"};
    ImpresaData firm{"01234567890", "COSTRUZIONI ROSSI S.N.C."};
    // The second request is a copy that changes only its type and protocol, so its unit record
    // needs a key with the new protocol.
    RichiestaData dia = request;
    dia.tipoRec = QStringLiteral("2");
    dia.numeroProtocollo = QStringLiteral("46/2007");
    const ChildKey key2{applicant.cf, dia.numeroProtocollo};

    // The order matters: children follow their request in the type order 2, 3, 4, 5, and the
    // trailer comes last. problems_data relies on these indices, e.g. r[1] is the first request,
    // r[5] the professional and r[9] the trailer.
    return {RecordTesta("0", ente, 2007),
            RecordRichiesta(request, &applicant),
            RecordBeneficiario(key, &beneficiary, "2"),
            RecordCatasto(key, CatastoData{"F", "", "12", "345", "", "", "3"}),
            RecordCatasto(key, CatastoData{"T", "A", "13", "346", "", "F", ""}),
            RecordProfessionista(key, &prof, "2"),
            RecordImpresa(key, &firm, true, "F205"),
            RecordRichiesta(dia, &applicant),
            RecordCatasto(key2, CatastoData{"F", "", "1", "2", "", "", ""}),
            RecordTesta("9", ente, 2007)};
}

// A 368-character record becomes 370 bytes here, which is the stride withBytes and the LF-only row
// assume.
QByteArray fileOf(const QStringList& records)
{
    QByteArray out;
    for (const QString& r : records)
        out += Cp1252::encode(r) + "\r\n";
    return out;
}

// pos counts from 1, like the validator's messages. Exactly text.size() characters are replaced,
// so the record keeps its length, e.g. replaced(r, 368, "B") changes only the last character.
QString replaced(QString record, int pos, const QString& text)
{
    return record.replace(pos - 1, text.size(), text);
}

// The file with bytes put in place of those at line, position (both from 1).
QByteArray withBytes(QByteArray file, int line, int position, const QByteArray& bytes)
{
    return file.replace((line - 1) * 370 + position - 1, bytes.size(), bytes);
}

TransmissionValidator validated(const QByteArray& bytes)
{
    // QBuffer needs a non-const array, so a copy is read and the caller's bytes stay untouched.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TransmissionValidator v;
    v.validate(&buffer);
    return v;
}

} // namespace

class TestTransmissionValidator : public QObject
{
    Q_OBJECT
private slots:
    void validFile();
    void problems_data();
    void problems();
    void stopsAfterTooManyProblems();
    void command_data();
    void command();
};

void TestTransmissionValidator::validFile()
{
    // The counts come from validRecords: 10 lines, 2 requests, and 3 units, two under the first
    // request and one under the second.
    const TransmissionValidator v = validated(fileOf(validRecords()));
    QVERIFY2(v.isValid(), qPrintable(v.problemLines().join('\n')));
    QCOMPARE(v.summary(), QStringLiteral("File valido: 10 righe; 2 richieste, 1 beneficiari, 3 unità catastali, "
                                         "1 professionisti, 1 imprese."));
}

void TestTransmissionValidator::problems_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One fault can give more than one line, e.g. a control byte inside a blank area also breaks
    // that area's blanks-only check.
    QTest::addColumn<QStringList>("expected"); // the lines of problems, in file order

    const QStringList ok = validRecords();
    QStringList r;

    r = ok;
    // The extra space makes record 4 369 characters long, so the whole range 1-369 is reported.
    r[3] += QLatin1Char(' ');
    QTest::newRow("line of 369 characters")
        << fileOf(r) << QStringList{"riga 4, posizioni 1-369: il record è lungo 369 caratteri invece di 368"};
    r = ok;
    r.swapItemsAt(1, 2);
    QTest::newRow("child record before its request")
        << fileOf(r) << QStringList{"riga 2, posizioni 1-1: record di tipo 2 (beneficiario) prima della sua richiesta"};
    r = ok;
    r.swapItemsAt(4, 5);
    QTest::newRow("cadastral unit after the professional")
        << fileOf(r)
        << QStringList{"riga 6, posizioni 1-1: record di tipo 3 (unità catastale) dopo un record di tipo 4: l'ordine è "
                       "2, 3, 4, 5"};
    r = ok;
    r[5] = replaced(r[5], 368, "B");
    QTest::newRow("wrong A") << fileOf(r)
                             << QStringList{"riga 6, posizioni 368-368: deve contenere \"A\" invece di \"B\""};
    r = ok;
    // The presentation date field starts at 170; 30 February is not a real date.
    r[1] = replaced(r[1], 170, "30022007");
    QTest::newRow("bad date")
        << fileOf(r)
        << QStringList{
               "riga 2, posizioni 170-177: data di presentazione \"30022007\" non è una data ggmmaaaa né otto spazi"};
    r = ok;
    r[1] = replaced(r[1], 70, "0101198A");
    QTest::newRow("birth date with a letter")
        << fileOf(r)
        << QStringList{"riga 2, posizioni 70-77: data di nascita \"0101198A\" non è una data ggmmaaaa né otto spazi"};
    r = ok;
    // Position 53 is the last character of the fiscal code at 38-53; changing it breaks its check
    // character.
    r[5] = replaced(r[5], 53, "B");
    QTest::newRow("professional wrong check character")
        << fileOf(r)
        << QStringList{"riga 6, posizioni 38-53: codice fiscale del professionista non valido \"BNCNNA75H45F205B\""};
    r = ok;
    // Position 156 is the last digit of the trailer's year.
    r[9] = replaced(r[9], 156, "8");
    QTest::newRow("trailer differs from header")
        << fileOf(r)
        << QStringList{"riga 10, posizioni 156-156: il record di coda deve essere uguale al record di testa"};
    r = ok;
    // Both lines get the same wrong code, so the trailer still equals the header and only the
    // fixed-code problem appears, once per line.
    r[0] = replaced(r[0], 2, "ZOLXX28");
    r[9] = replaced(r[9], 2, "ZOLXX28");
    QByteArray twice = fileOf(r);
    QTest::newRow("fixed code, on header and trailer")
        << twice
        << QStringList{"riga 1, posizioni 2-8: il codice fisso deve essere \"ZOLXX29\" invece di \"ZOLXX28\"",
                       "riga 10, posizioni 2-8: il codice fisso deve essere \"ZOLXX29\" invece di \"ZOLXX28\""};
    r = ok;
    r[7] = replaced(r[7], 178, "01032007");
    QTest::newRow("DIA with a start date") << fileOf(r)
                                           << QStringList{"riga 8, posizioni 178-185: una Denuncia di Inizio Attività "
                                                          "non ha data di inizio lavori: devono esserci "
                                                          "spazi"};
    r = ok;
    r[3] = replaced(r[3], 38, "X");
    QTest::newRow("coded position outside its list")
        << fileOf(r) << QStringList{"riga 4, posizioni 38-38: tipo di unità: \"X\" non è uno dei codici \"F\", \"T\""};
    r = ok;
    // The company record's protocol field starts at 18 and no longer matches its request's.
    r[6] = replaced(r[6], 18, "45/2008");
    QTest::newRow("child with another protocol")
        << fileOf(r)
        << QStringList{"riga 7, posizioni 18-37: il numero di protocollo \"45/2008\" non è quello della sua richiesta "
                       "\"45/2007\""};
    r = ok;
    // A single letter at 200 is reported as the whole blank range 183-367 of the beneficiary
    // record.
    r[2] = replaced(r[2], 200, "X");
    QTest::newRow("text where blanks belong")
        << fileOf(r) << QStringList{"riga 3, posizioni 183-367: devono esserci solo spazi"};
    QByteArray lf = fileOf(ok);
    lf.remove(370 * 2 + 368, 1); // the CR of line 3
    QTest::newRow("line ending LF only")
        << lf << QStringList{"riga 3, posizioni 369-369: la riga termina con LF invece che con CR LF"};
    QByteArray noTrailer = fileOf(ok.mid(0, 9));
    QTest::newRow("no trailer") << noTrailer << QStringList{"riga 10, posizioni 1-1: manca il record di coda (tipo 9)"};
    QByteArray after = fileOf(ok) + fileOf({ok.at(3)});
    QTest::newRow("record after the trailer")
        << after << QStringList{"riga 11, posizioni 1-1: record dopo il record di coda"};
    QTest::newRow("empty file") << QByteArray() << QStringList{"riga 1, posizioni 1-368: il file è vuoto"};

    // Position by position, on the bytes.
    const QByteArray file = fileOf(ok);
    // From here the bytes are overwritten in place, so every line stays 370 bytes long.
    QTest::newRow("control byte inside the address")
        << withBytes(file, 2, 200, "\t") << QStringList{"riga 2, posizioni 200-200: carattere di controllo 0x09"};
    // The CR gives two problems: the control byte itself, and the blanks-only range 229-367 that
    // contains it.
    QTest::newRow("carriage return inside a record")
        << withBytes(file, 2, 300, "\r")
        << QStringList{"riga 2, posizioni 300-300: carattere di controllo 0x0D",
                       "riga 2, posizioni 229-367: devono esserci solo spazi"};
    QTest::newRow("byte that Windows-1252 leaves undefined, in a surname")
        << withBytes(file, 2, 20, "\x81")
        << QStringList{"riga 2, posizioni 20-20: byte 0x81, che Windows-1252 non definisce"};
    QTest::newRow("non-breaking space where blanks belong")
        << withBytes(file, 3, 200, "\xA0") << QStringList{"riga 3, posizioni 183-367: devono esserci solo spazi"};
    // Adjacent bad bytes are reported as one run with its count and first byte.
    QTest::newRow("NUL bytes in a person's company positions")
        << withBytes(file, 2, 100, QByteArray(2, '\0'))
        << QStringList{"riga 2, posizioni 100-101: 2 byte di controllo o non definiti in Windows-1252, il primo 0x00",
                       "riga 2, posizioni 82-145: devono esserci solo spazi"};
    QTest::newRow("control byte where a company leaves the person's positions blank")
        << withBytes(file, 3, 60, "\x1F")
        << QStringList{"riga 3, posizioni 60-60: carattere di controllo 0x1F",
                       "riga 3, posizioni 54-117: devono esserci solo spazi"};
    // The letter O stands in for a zero; both lines are altered so the trailer still equals the
    // header.
    QTest::newRow("year with a letter, on header and trailer")
        << withBytes(withBytes(file, 1, 153, "2O07"), 10, 153, "2O07")
        << QStringList{"riga 1, posizioni 153-156: l'anno deve essere di quattro cifre invece di \"2O07\"",
                       "riga 10, posizioni 153-156: l'anno deve essere di quattro cifre invece di \"2O07\""};
    QTest::newRow("ALBO outside 1-6")
        << withBytes(file, 6, 54, "7")
        << QStringList{"riga 6, posizioni 54-54: albo del professionista: \"7\" non è uno dei codici \"1\", \"2\", "
                       "\"3\", \"4\", \"5\", \"6\""};
    QTest::newRow("sex left blank") << withBytes(file, 2, 69, " ")
                                    << QStringList{"riga 2, posizioni 69-69: sesso: \" \" non è uno dei codici "
                                                   "\"M\", \"F\""};
    // A control byte in a coded field is reported twice, once as a control byte and once as an
    // invalid code shown in hex.
    QTest::newRow("coded position holding a control byte")
        << withBytes(file, 2, 146, QByteArray(1, '\0'))
        << QStringList{"riga 2, posizioni 146-146: carattere di controllo 0x00",
                       "riga 2, posizioni 146-146: qualifica del richiedente: 0x00 non è uno dei codici \"1\", "
                       "\"2\", \"3\", \"4\""};
    QTest::newRow("date of the 31st of February")
        << withBytes(file, 2, 186, "31022007")
        << QStringList{"riga 2, posizioni 186-193: data di fine lavori \"31022007\" non è una data ggmmaaaa né otto "
                       "spazi"};
    QTest::newRow("one line of five million bytes")
        << QByteArray(5000000, 'X')
        << QStringList{"riga 1, posizioni 5000001-5000002: manca la fine riga CR LF",
                       "riga 1, posizioni 1-5000000: il record è lungo 5000000 caratteri invece di 368",
                       "riga 1, posizioni 1-1: tipo di record sconosciuto \"X\"",
                       "riga 2, posizioni 1-1: manca il record di coda (tipo 9)"};
}

void TestTransmissionValidator::problems()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const TransmissionValidator v = validated(bytes);
    QCOMPARE(v.problemLines(), expected);
}

// A file of garbage does not fill the memory with problems.
void TestTransmissionValidator::stopsAfterTooManyProblems()
{
    const TransmissionValidator v = validated(QByteArray(100000, '\n'));
    QCOMPARE(v.problems().size(), TransmissionValidator::kMaxProblems);
    QCOMPARE(v.problemLines().first(),
             QStringLiteral("riga 1, posizioni 1-1: la riga termina con LF invece che con CR LF"));
    QCOMPARE(v.problemLines().last(),
             QStringLiteral("riga 334, posizioni 1-1: troppi problemi: il controllo si ferma dopo i primi 999"));
}

// The tool exits with 0 and prints the summary for a valid file, or exits with 1 and prints one
// problem per line otherwise.
void TestTransmissionValidator::command_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("valid") << fileOf(validRecords()) << 0
                           << "File valido: 10 righe; 2 richieste, 1 beneficiari, 3 unità catastali, 1 professionisti, "
                              "1 imprese.\n";
    QStringList r = validRecords();
    // Record 6 gets a blank at 368 and record 4 an extra space, giving two problems in file order.
    r[5] = replaced(r[5], 368, " ");
    r[3] += QLatin1Char(' ');
    // This row starts from a fresh valid file, not from r.
    QTest::newRow("undefined byte") << withBytes(fileOf(validRecords()), 3, 150, "\x9D") << 1
                                    << "riga 3, posizioni 150-150: byte 0x9D, che Windows-1252 non definisce\n";
    QTest::newRow("two problems") << fileOf(r) << 1
                                  << "riga 4, posizioni 1-369: il record è lungo 369 caratteri invece di 368\n"
                                     "riga 6, posizioni 368-368: deve contenere \"A\" invece di \" \"\n";
}

void TestTransmissionValidator::command()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The directory and the file written in it are removed when dir is destroyed.
    QTemporaryDir dir;
    QFile f(dir.filePath("ZOL_2007_1.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QProcess p;
    // ZOLCTL_PATH is a compile-time string holding the tool's path; "validate" picks the
    // subcommand.
    p.start(QStringLiteral(ZOLCTL_PATH), {"validate", f.fileName()});
    // The process gets up to 30 seconds before the test fails.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), output);
    QCOMPARE(p.exitCode(), exitCode);
}

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestTransmissionValidator)
#include "tst_TransmissionValidator.moc"

/*
 * Tests the codice fiscale routines with QTest data-driven tables. The routines covered are
 * deriving a 16-character code from surname, name, sex, birth date and municipality code,
 * computing the check character, verifying a whole code, three letter filters, and the length and
 * kind predicates in CodeRules. Each _data slot adds named rows, and its partner slot fetches the
 * columns and compares the result of one call with the expected value. An empty expected string in
 * the derivation and check-character tables marks input the routine must reject. Derivation also
 * passes every non-empty result back through verification, which ties the two routines together.
 */
#include "fiscal/CodeLengthRules.h"
#include "fiscal/CodiceFiscale.h"

#include <QTest>

using namespace zol;

// QTest pairs each test slot with the slot named after it plus _data and runs the test slot once
// per row added there. Renaming only one half of a pair breaks that pairing.
class TestCodiceFiscale : public QObject
{
    Q_OBJECT
private slots:
    void derivation_data();
    void derivation();
    void checkCharacter_data();
    void checkCharacter();
    void verification_data();
    void verification();
    void letterFilters_data();
    void letterFilters();
    void lengthRules_data();
    void lengthRules();
    void applicantKind_data();
    void applicantKind();
};

void TestCodiceFiscale::derivation_data()
{
    // Column names must match the QFETCH names in derivation(). All six columns are strings, so a
    // malformed sex, date or municipality code reaches the routine exactly as written. The date is
    // day/month/two-digit year.
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("sesso");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("comune");
    QTest::addColumn<QString>("expected");

    // Worked row: surname consonants R,S,S give RSS. Name consonants M,R plus the vowel A give
    // MRA. Year 80 stays 80, month 01 becomes A, and day 01 stays 01 for a male. The municipality
    // code and the check character U follow.
    QTest::newRow("plain male") << "Rossi"
                                << "Mario"
                                << "M"
                                << "01/01/80"
                                << "H501"
                                << "RSSMRA80A01H501U";
    // June becomes H, and a female day has 40 added, so 05 becomes 45. The check character A here
    // comes from remainder 0, a case repeated in checkCharacter_data.
    QTest::newRow("female day plus 40") << "Bianchi"
                                        << "Anna"
                                        << "F"
                                        << "05/06/75"
                                        << "F205"
                                        << "BNCNNA75H45F205A";
    // The apostrophe is not a letter, so D'Angelo gives D,N,G. Alessandro has six consonants
    // L,S,S,N,D,R, and the expected LSN takes the first, third and fourth. The surname part just
    // takes its first three consonants. December is T.
    QTest::newRow("apostrophe dropped, name 1st 3rd 4th consonant") << "D'Angelo"
                                                                    << "Alessandro"
                                                                    << "M"
                                                                    << "31/12/99"
                                                                    << "A944"
                                                                    << "DNGLSN99T31A944W";
    // Li has one consonant and one vowel, so it gives LI and one X as filler.
    QTest::newRow("two-letter surname takes X") << "Li"
                                                << "Wei"
                                                << "M"
                                                << "07/03/01"
                                                << "Z210"
                                                << "LIXWEI01C07Z210C";
    // Ugo has one consonant, G, which comes before the vowels U,O, giving GUO. Female with day 07
    // gives 47.
    QTest::newRow("consonants before vowels") << "Rossi"
                                              << "Ugo"
                                              << "F"
                                              << "07/03/01"
                                              << "Z210"
                                              << "RSSGUO01C47Z210E";
    // Yu gives YUX, so Y is treated as a consonant here, ahead of the vowel U.
    QTest::newRow("two-letter name takes X") << "Rossi"
                                             << "Yu"
                                             << "M"
                                             << "07/03/01"
                                             << "Z210"
                                             << "RSSYUX01C07Z210B";
    // Ob is expected as OBX, not BOX. With fewer than three letters, the letters are taken in
    // written order rather than consonants first.
    QTest::newRow("two letters keep their order") << "Ob"
                                                  << "Mario"
                                                  << "M"
                                                  << "01/01/80"
                                                  << "H501"
                                                  << "OBXMRA80A01H501T";
    // Only an upper-case M is expected to mean male: a lower-case m gets the female offset, so day
    // 01 becomes 41.
    QTest::newRow("lower-case sex is female") << "Rossi"
                                              << "Mario"
                                              << "m"
                                              << "01/01/80"
                                              << "H501"
                                              << "RSSMRA80A41H501Y";
    // 31 plus 40 gives 71, the largest day value a code can hold.
    QTest::newRow("female last day of month") << "Rossi"
                                              << "Maria"
                                              << "F"
                                              << "31/01/80"
                                              << "H501"
                                              << "RSSMRA80A71H501B";
    // Marco has exactly three consonants, M,R,C, and all are used in order. The first/third/fourth
    // pick applies only when there are more than three.
    QTest::newRow("name of exactly three consonants") << "Rossi"
                                                      << "Marco"
                                                      << "M"
                                                      << "01/01/80"
                                                      << "H501"
                                                      << "RSSMRC80A01H501W";
    // Niccolò gives N,C,C,L and so NCC. The ò adds nothing rather than being turned into O. Luca
    // gives L,C then U, so LCU.
    QTest::newRow("accented letter dropped, not replaced") << "Niccolò"
                                                           << "Luca"
                                                           << "M"
                                                           << "01/01/80"
                                                           << "H501"
                                                           << "NCCLCU80A01H501Z";
    // O' leaves the single letter O, which is padded with two X to reach three characters.
    QTest::newRow("one letter completed with X") << "O'"
                                                 << "Luca"
                                                 << "M"
                                                 << "01/01/80"
                                                 << "H501"
                                                 << "OXXLCU80A01H501F";

    // Every month letter, and each of K, P, Q, V, W, Y, Z at an odd position, where the check
    // character counts them by the odd table's values of their own (computed apart from the
    // code under test).
    QTest::newRow("month A, K at position 1") << "Kowalski"
                                              << "Jan"
                                              << "M"
                                              << "15/01/85"
                                              << "Z127"
                                              << "KWLJNA85A15Z127K";
    // Month B is February. Female with day 03 gives 43.
    QTest::newRow("month B, W at position 1") << "Weber"
                                              << "Anna"
                                              << "F"
                                              << "03/02/72"
                                              << "Z112"
                                              << "WBRNNA72B43Z112V";
    QTest::newRow("month C, Q at position 1") << "Quarto"
                                              << "Ugo"
                                              << "M"
                                              << "28/03/90"
                                              << "H501"
                                              << "QRTGUO90C28H501K";
    // Giuseppe has consonants G,S,P,P, and taking the first, third and fourth gives GPP.
    QTest::newRow("month D, V at 1 and P at 5") << "Verdi"
                                                << "Giuseppe"
                                                << "M"
                                                << "10/04/53"
                                                << "F205"
                                                << "VRDGPP53D10F205C";
    // Kevin has exactly three consonants, so KVN uses them all.
    QTest::newRow("month E, Y at 1 and V at 5") << "Young"
                                                << "Kevin"
                                                << "M"
                                                << "09/05/61"
                                                << "Z114"
                                                << "YNGKVN61E09Z114K";
    // June again maps to H, and 30 plus 40 gives 70.
    QTest::newRow("month H, Z at position 1") << "Zani"
                                              << "Paola"
                                              << "F"
                                              << "30/06/88"
                                              << "D704"
                                              << "ZNAPLA88H70D704H";
    // Yvonne has consonants Y,V,N,N, and taking the first, third and fourth gives YNN. July is L,
    // and 12 plus 40 gives 52.
    QTest::newRow("month L, P at position 1") << "Pascoli"
                                              << "Yvonne"
                                              << "F"
                                              << "12/07/45"
                                              << "A944"
                                              << "PSCYNN45L52A944P";
    // Esposito gives S,P,S from S,P,S,T. Pasquale has four consonants P,S,Q,L, giving PQL.
    QTest::newRow("month M, Q at position 5") << "Esposito"
                                              << "Pasquale"
                                              << "M"
                                              << "21/08/77"
                                              << "F839"
                                              << "SPSPQL77M21F839H";
    // Quirino has three consonants, Q,R,N, all used. September is P.
    QTest::newRow("month P, P at position 9") << "Rossi"
                                              << "Quirino"
                                              << "M"
                                              << "01/09/66"
                                              << "L219"
                                              << "RSSQRN66P01L219H";
    // Walter has four consonants W,L,T,R, and taking the first, third and fourth gives WTR.
    QTest::newRow("month R") << "Bianchi"
                             << "Walter"
                             << "M"
                             << "31/10/99"
                             << "G273"
                             << "BNCWTR99R31G273H";
    // Zeno has two consonants, Z,N, followed by its first vowel E, giving ZNE.
    QTest::newRow("month S") << "Ferrari"
                             << "Zeno"
                             << "M"
                             << "17/11/01"
                             << "B157"
                             << "FRRZNE01S17B157M";
    // Katia gives K,T then A. Female with day 25 gives 65.
    QTest::newRow("month T, V at position 1") << "Vitale"
                                              << "Katia"
                                              << "F"
                                              << "25/12/83"
                                              << "C351"
                                              << "VTLKTA83T65C351W";

    // From here every row expects an empty result, meaning the input is rejected. A one-character
    // surname is rejected even though O' above, with only one letter, is accepted.
    QTest::newRow("one-character surname") << "R"
                                           << "Mario"
                                           << "M"
                                           << "01/01/80"
                                           << "H501"
                                           << "";
    QTest::newRow("one-character name") << "Rossi"
                                        << "M"
                                        << "M"
                                        << "01/01/80"
                                        << "H501"
                                        << "";
    // An empty sex is rejected, whereas the lower-case m above is accepted and treated as female.
    QTest::newRow("empty sex") << "Rossi"
                               << "Mario"
                               << ""
                               << "01/01/80"
                               << "H501"
                               << "";
    QTest::newRow("empty municipality") << "Rossi"
                                        << "Mario"
                                        << "M"
                                        << "01/01/80"
                                        << ""
                                        << "";
    QTest::newRow("empty birth date") << "Rossi"
                                      << "Mario"
                                      << "M"
                                      << ""
                                      << "H501"
                                      << "";
    // All-zero fields and month 13 are rejected, so day and month are range-checked as well as
    // parsed.
    QTest::newRow("zero birth date") << "Rossi"
                                     << "Mario"
                                     << "M"
                                     << "00/00/00"
                                     << "H501"
                                     << "";
    QTest::newRow("month 13") << "Rossi"
                              << "Mario"
                              << "M"
                              << "01/13/80"
                              << "H501"
                              << "";
    // A surname with no letters at all gives no code.
    QTest::newRow("surname without letters") << "12"
                                             << "Mario"
                                             << "M"
                                             << "01/01/80"
                                             << "H501"
                                             << "";
    // The municipality code must have four characters. The next row shows it must also be upper
    // case, even though surname and name are accepted in mixed case.
    QTest::newRow("short municipality code") << "Rossi"
                                             << "Mario"
                                             << "M"
                                             << "01/01/80"
                                             << "H50"
                                             << "";
    QTest::newRow("lower-case municipality code") << "Rossi"
                                                  << "Mario"
                                                  << "M"
                                                  << "01/01/80"
                                                  << "h501"
                                                  << "";
}

void TestCodiceFiscale::derivation()
{
    QFETCH(QString, cognome);
    QFETCH(QString, nome);
    QFETCH(QString, sesso);
    QFETCH(QString, data);
    QFETCH(QString, comune);
    QFETCH(QString, expected);
    // CalcolaCodiceFiscale returns an empty string for rejected input, so QCOMPARE covers both
    // success and rejection.
    const QString got = CalcolaCodiceFiscale(cognome, nome, sesso, data, comune);
    QCOMPARE(got, expected);
    // Every produced code must also pass ControllaCodiceFiscale. Derivation and verification
    // therefore cannot disagree on the check character without a failure here.
    if (!got.isEmpty())
        QVERIFY(ControllaCodiceFiscale(got));
}

void TestCodiceFiscale::checkCharacter_data()
{
    // first15 is the 15-character body. CarattereControllo returns a null QChar when the body is
    // not acceptable.
    QTest::addColumn<QString>("first15");
    QTest::addColumn<QString>("expected"); // empty: no check character
    QTest::newRow("rossi") << "RSSMRA80A01H501"
                           << "U";
    QTest::newRow("remainder 0 is A") << "BNCNNA75H45F205"
                                      << "A";
    // Letters standing in the positions that normally hold digits are accepted and give a check
    // character.
    QTest::newRow("omocodia letters") << "RSSMRAULALMHRLM"
                                      << "D";
    // The rows that follow require exactly 15 characters, each an upper-case A–Z letter or a
    // digit. A blank, a lower-case letter or an accented letter each yield no character.
    QTest::newRow("fourteen characters") << "RSSMRA80A01H50"
                                         << "";
    QTest::newRow("blank inside") << "RSSMRA80A01 501"
                                  << "";
    QTest::newRow("lower-case letter") << "rSSMRA80A01H501"
                                       << "";
    QTest::newRow("accented letter") << "RSSMRÀ80A01H501"
                                     << "";
    // Omocodia letters in place of digits, at odd and even positions.
    QTest::newRow("omocodia Q at 14, V at 15") << "RSSMRA80A01H5QV"
                                               << "U";
    // This row and the one before expect U, the same as the plain rossi row. The next row, with Q
    // at position 8, expects K instead.
    QTest::newRow("omocodia U at 7, P at 11") << "RSSMRAU0A0PH501"
                                              << "U";
    QTest::newRow("omocodia Q at 8") << "RSSMRA8QA01H501"
                                     << "K";
}

void TestCodiceFiscale::checkCharacter()
{
    QFETCH(QString, first15);
    QFETCH(QString, expected);
    const QChar got = CarattereControllo(first15);
    // A null QChar is mapped to an empty QString, so one string column holds both a character and
    // "no character".
    QCOMPARE(got.isNull() ? QString() : QString(got), expected);
}

void TestCodiceFiscale::verification_data()
{
    // ControllaCodiceFiscale gets the raw text and returns whether it is a complete, correctly
    // checked code.
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << "RSSMRA80A01H501U" << true;
    // M in positions 15 and 16 of the digit area, together with a matching check character, still
    // verifies.
    QTest::newRow("omocodia with right check character") << "RSSMRA80A01H50MM" << true;
    QTest::newRow("wrong last letter") << "RSSMRA80A01H501A" << false;
    QTest::newRow("wrong last letter Z") << "RSSMRA80A01H501Z" << false;
    // The length must be exactly 16 with no trimming: 15, 17, a leading blank and a trailing blank
    // all fail.
    QTest::newRow("15 characters") << "RSSMRA80A01H501" << false;
    QTest::newRow("17 characters") << "RSSMRA80A01H501UX" << false;
    QTest::newRow("trailing blank") << "RSSMRA80A01H501U " << false;
    QTest::newRow("leading blank") << " RSSMRA80A01H501U" << false;
    QTest::newRow("lower case") << "rssmra80a01h501u" << false;
    // An 11-digit number is not accepted here, so this function checks the 16-character personal
    // form only.
    QTest::newRow("11 digits") << "01234567890" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank in the body") << "RSSMRA80A01 501U" << false;
}

void TestCodiceFiscale::verification()
{
    QFETCH(QString, code);
    QFETCH(bool, valid);
    QCOMPARE(ControllaCodiceFiscale(code), valid);
}

void TestCodiceFiscale::letterFilters_data()
{
    // The expected values show SoloLettere keeps only upper-case A–Z. Consonanti removes only
    // upper-case A,E,I,O,U and keeps everything else. Vocali keeps only those five.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("consonants");
    QTest::addColumn<QString>("vowels");
    QTest::newRow("apostrophe and blank") << "D'ANGELO DI"
                                          << "DANGELODI"
                                          << "D'NGL D"
                                          << "AEOI";
    // Ò, the blank and the digit are dropped by SoloLettere but kept by Consonanti, since none of
    // them is an upper-case vowel.
    QTest::newRow("digits and accents") << "NICCOLÒ 2"
                                        << "NICCOL"
                                        << "NCCLÒ 2"
                                        << "IO";
    // None of the filters changes case. Rossi therefore gives only R as letters, keeps all five
    // characters as consonants and gives no vowels.
    QTest::newRow("lower case is not a letter") << "Rossi"
                                                << "R"
                                                << "Rossi"
                                                << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestCodiceFiscale::letterFilters()
{
    QFETCH(QString, text);
    QFETCH(QString, letters);
    QFETCH(QString, consonants);
    QFETCH(QString, vowels);
    QCOMPARE(SoloLettere(text), letters);
    QCOMPARE(Consonanti(text), consonants);
    QCOMPARE(Vocali(text), vowels);
}

using Rule = bool (*)(const QString&);
// Registering the function-pointer type lets QTest store a predicate in a column and QFETCH it
// back. One test slot can then drive every CodeRules length and format check.
Q_DECLARE_METATYPE(Rule)

void TestCodiceFiscale::lengthRules_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("passes");

    // One 11-digit value and one verifiable 16-character code are reused across the rows.
    const QString vat = QStringLiteral("01234567890");
    const QString cf = QStringLiteral("RSSMRA80A01H501U");
    // isApplicantCodeLength trims and accepts 11 or 16 characters without looking at content:
    // sixteen X pass, while 12 characters or empty fail.
    QTest::newRow("applicant: 11 digits") << Rule(CodeRules::isApplicantCodeLength) << vat << true;
    QTest::newRow("applicant: 16 trimmed") << Rule(CodeRules::isApplicantCodeLength) << "  " + cf + " " << true;
    QTest::newRow("applicant: 16 without check")
        << Rule(CodeRules::isApplicantCodeLength) << "XXXXXXXXXXXXXXXX" << true;
    QTest::newRow("applicant: 12") << Rule(CodeRules::isApplicantCodeLength) << vat + "1" << false;
    QTest::newRow("applicant: empty") << Rule(CodeRules::isApplicantCodeLength) << "" << false;
    // The professional search check trims, then accepts 16 characters but not 11.
    QTest::newRow("professional search: 16") << Rule(CodeRules::isProfessionalCodeLength) << cf + " " << true;
    QTest::newRow("professional search: 11") << Rule(CodeRules::isProfessionalCodeLength) << vat << false;
    // The company check looks only at length: any 11 digits pass, and 10 fail.
    QTest::newRow("company: any 11 digits") << Rule(CodeRules::isCompanyVatLength) << "99999999999" << true;
    QTest::newRow("company: 10") << Rule(CodeRules::isCompanyVatLength) << "0123456789" << false;
    // The professional editor check needs a code that verifies, with no trimming. A wrong check
    // character, an 11-digit value or a trailing blank all fail.
    QTest::newRow("professional editor: valid") << Rule(CodeRules::isValidProfessionalCodiceFiscale) << cf << true;
    QTest::newRow("professional editor: wrong check")
        << Rule(CodeRules::isValidProfessionalCodiceFiscale) << "RSSMRA80A01H501A" << false;
    QTest::newRow("professional editor: 11 digits")
        << Rule(CodeRules::isValidProfessionalCodiceFiscale) << vat << false;
    QTest::newRow("professional editor: trailing blank")
        << Rule(CodeRules::isValidProfessionalCodiceFiscale) << cf + " " << false;
    // The ente settings check trims and accepts 11 characters but not a 16-character code.
    QTest::newRow("ente settings: 11 trimmed") << Rule(CodeRules::isEnteCodiceFiscaleLength) << " " + vat + " " << true;
    QTest::newRow("ente settings: 16") << Rule(CodeRules::isEnteCodiceFiscaleLength) << cf << false;
    // A Belfiore code counts as given only if something other than blanks remains.
    QTest::newRow("ente belfiore given") << Rule(CodeRules::isEnteBelfioreGiven) << "H501" << true;
    QTest::newRow("ente belfiore blanks") << Rule(CodeRules::isEnteBelfioreGiven) << "   " << false;
    // The transmission check does not trim, so 11 digits plus one blank fail.
    QTest::newRow("transmission: 11") << Rule(CodeRules::isEnteCodiceFiscaleTransmittable) << vat << true;
    QTest::newRow("transmission: 11 plus blank is not trimmed")
        << Rule(CodeRules::isEnteCodiceFiscaleTransmittable) << vat + " " << false;
    // For transmission, a Belfiore code passes with four characters after trimming. Three
    // characters or empty fail.
    QTest::newRow("transmission belfiore: 4 trimmed")
        << Rule(CodeRules::isEnteBelfioreTransmittable) << " H501 " << true;
    QTest::newRow("transmission belfiore: 3") << Rule(CodeRules::isEnteBelfioreTransmittable) << "H50" << false;
    QTest::newRow("transmission belfiore: empty") << Rule(CodeRules::isEnteBelfioreTransmittable) << "" << false;
}

void TestCodiceFiscale::lengthRules()
{
    QFETCH(Rule, rule);
    QFETCH(QString, value);
    QFETCH(bool, passes);
    // The rule is called directly through the fetched pointer.
    QCOMPARE(rule(value), passes);
}

void TestCodiceFiscale::applicantKind_data()
{
    // applicantKindForCode is expected to return P when the trimmed code has 16 characters and A
    // otherwise. This includes a four-character value.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kind");
    QTest::newRow("16 is a person") << "RSSMRA80A01H501U"
                                    << "P";
    QTest::newRow("16 with blanks is a person") << " RSSMRA80A01H501U "
                                                << "P";
    QTest::newRow("11 is a subject") << "01234567890"
                                     << "A";
    QTest::newRow("other length is a subject") << "0123"
                                               << "A";
}

void TestCodiceFiscale::applicantKind()
{
    QFETCH(QString, code);
    QFETCH(QString, kind);
    QCOMPARE(CodeRules::applicantKindForCode(code), kind);
}

// QTEST_APPLESS_MAIN builds main without creating a QApplication, which these plain function calls
// do not need. The .moc include supplies the meta-object code for a Q_OBJECT class declared in a
// .cpp file.
QTEST_APPLESS_MAIN(TestCodiceFiscale)
#include "tst_CodiceFiscale.moc"

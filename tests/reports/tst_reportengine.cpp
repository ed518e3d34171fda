/*
 * Runs ReportEngine end to end on an in-memory table. Each test sets variables and a dataset,
 * loads a template from text, prepares it, and then inspects the prepared pages, their texts and
 * their item rectangles. Templates come from two helpers that write one band per call and one text
 * object per line, so the lines and columns in the expected messages follow from that fixed
 * layout. Data-driven cases cover expression results and the exact message of each rejected
 * template. The other cases check pagination, stretching, user functions, cursor preservation and
 * PDF export.
 */
#include "archive/Query.h"
#include "reports/ReportEngine.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;
using namespace zol::report;

namespace {

QString bandText(const QString& type, double height, const QStringList& objects)
{
    return QStringLiteral("band %1 height=%2\n%3\nend\n").arg(type).arg(height).arg(objects.join(QLatin1Char('\n')));
}

// With single-digit y and h, the prefix puts the opening quote at column 25 and the first content
// character at column 26. An empty extra leaves two spaces before the quote, and the expected
// columns rely on that. For example, content "[PIPPO]" puts P at column 27.
QString textObject(const QString& content, const QString& extra = QString(), double y = 0, double h = 5)
{
    return QStringLiteral("text x=0 y=%1 w=100 h=%2 %3 \"%4\"").arg(y).arg(h).arg(extra, content);
}

// An in-memory data set: NOME text, NUM integer, D date, VUOTO text (always missing), MEMO text.
MemTable* makeTable(QObject* parent, int rows)
{
    QList<Dataset::Field> fields;
    fields << Dataset::Field{QStringLiteral("NOME"), ColumnType::Text, 40, false}
           << Dataset::Field{QStringLiteral("NUM"), ColumnType::Integer, 0, false}
           << Dataset::Field{QStringLiteral("D"), ColumnType::Date, 0, false}
           << Dataset::Field{QStringLiteral("VUOTO"), ColumnType::Text, 10, false}
           << Dataset::Field{QStringLiteral("MEMO"), ColumnType::Text, 4000, false};
    // The table is owned by parent, so it is deleted along with the caller's QObject.
    auto* t = new MemTable(QStringLiteral("mtProva"), fields, parent);
    t->open();
    // Row index i gets NOME ROSSI for i = 0 and RIGA i+1 otherwise, NUM 41+i and the same date.
    // VUOTO and MEMO are never set, so they stay missing. For example, index 2 is RIGA 3 with NUM
    // 43.
    for (int i = 0; i < rows; ++i) {
        t->append();
        t->setValue(QStringLiteral("NOME"), i == 0 ? QStringLiteral("ROSSI") : QStringLiteral("RIGA %1").arg(i + 1));
        t->setValue(QStringLiteral("NUM"), qlonglong(41 + i));
        t->setValue(QStringLiteral("D"), QDate(2008, 3, 5));
        t->post();
    }
    // Rewinds to the first record, where NUM is 41 and ROW is 1, so a single-record report prints
    // that row.
    t->first();
    return t;
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void expressions_data();
    void expressions();
    void brokenTemplate_data();
    void brokenTemplate();
    void missingTemplateFile();
    void headerAndFooterOnEveryPage();
    void bandMovesWholeToNextPage();
    void memoStretchesAcrossPageBreak();
    void objectsBelowStretchedTextMoveDown();
    void variablesRemovedBetweenPrints();
    void unknownFunctionLeftUntouched();
    void handlerEvaluatesArgumentOnCurrentRecord();
    void handlerErrorStopsPreparation();
    void masterCurrentRowNotMoved();
    void pdfHoldsEveryPageAndAccents();
};

// Each row is evaluated on one record with TODAY fixed to 2024-02-01, ENTE set as text and ANNO as
// an integer. The results show Italian conventions: dd/MM/yyyy dates, Italian month names, dot
// thousands separators and comma decimals.
void TestReportEngine::expressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& expression, const QString& expected) {
        QTest::newRow(name) << expression << expected;
    };
    row("text and field", "'Sig. ' + NOME", "Sig. ROSSI");
    // NUM is 41. A number plus a number adds, while a number plus text concatenates the number's
    // text.
    row("number plus number", "NUM + 1", "42");
    row("number plus text", "NUM + 'x'", "41x");
    row("iif", "IIF(NUM > 40, 'alto', 'basso')", "alto");
    // The text '41' compares equal to the number 41, so comparison converts across types.
    row("iif text compared to number", "IIF('41' = NUM, 'uguale', 'diverso')", "uguale");
    row("date default format", "FORMATDATE(D)", "05/03/2008");
    row("date with month name", "FORMATDATE(D, 'd MMMM yyyy')", "5 marzo 2008");
    row("date field as is", "D", "05/03/2008");
    row("number format", "FORMATNUMBER(1234.5, 2)", "1.234,50");
    // Dividing two integers yields a fraction, printed with a decimal comma.
    row("division", "7 / 2", "3,5");
    row("variable", "ENTE", "COMUNE DI PROVA");
    row("variable beats field", "NOME", "ROSSI");
    row("qualified field", "frDB1.NOME", "ROSSI");
    // VUOTO is never set. A missing value equals both empty text and zero, and prints as nothing.
    row("missing equals empty text", "IIF(VUOTO = '', 'vuoto', 'pieno')", "vuoto");
    row("missing equals zero", "IIF(VUOTO = 0, 'zero', 'altro')", "zero");
    row("missing prints nothing", "'<' + VUOTO + '>'", "<>");
    row("today", "TODAY", "01/02/2024");
    row("record number", "ROW", "1");
    // A doubled quote inside a literal stands for a single quote.
    row("quote in literal", "'l''ufficio'", "l'ufficio");
    row("text functions", "UPPER('abc') + LOWER('DEF') + TRIM('  g ')", "ABCdefg");
    // SUBSTR counts from 1, so position 2, length 3 of ABCDEF is BCD, and LEN gives 6.
    row("substr and len", "SUBSTR('ABCDEF', 2, 3) + STR(LEN('ABCDEF'))", "BCD6");
    row("logic", "IIF(NOT (1 = 2) AND (2 >= 2) OR 1 = 0, 'si', 'no')", "si");
    // ANNO was set as the integer 2008, so + adds rather than concatenates.
    row("integer variable", "ANNO + 1", "2009");
    row("alternative for empty", "IFEMPTY(VUOTO, 'nessuno') + IFEMPTY(NOME, 'nessuno')", "nessunoROSSI");
}

// The expression is wrapped in brackets as the only object of one masterdata band. With one
// record, page 0 holds exactly one text.
void TestReportEngine::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QObject owner;
    MemTable* table = makeTable(&owner, 1);
    ReportEngine engine;
    // Fixing today makes TODAY deterministic.
    engine.setToday(QDate(2024, 2, 1));
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setVariable(QStringLiteral("ANNO"), 2008);
    engine.setDataset(table);
    QVERIFY2(engine.loadFromText(bandText(QStringLiteral("masterdata"), 6,
                                          {textObject(QLatin1Char('[') + expression + QLatin1Char(']'))}),
                                 QStringLiteral("prova.frf")),
             qPrintable(engine.errorString()));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    QCOMPARE(engine.prepared().pageTexts(0), QStringList{expected});
}

// Each row gives a template and the full message expected from loading or preparing it. Lines
// count from the band line, and the column points at the offending token. For example, in "Totale:
// [NUM + PLUTO]" the bracket is at column 34 and PLUTO starts at column 41.
void TestReportEngine::brokenTemplate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* name, const QString& text, const QString& message) {
        QTest::newRow(name) << text << message;
    };
    const QString prefix = QStringLiteral("Modello di stampa \"prova.frf\", ");
    row("unknown field", bandText("masterdata", 6, {textObject("[PIPPO]")}),
        prefix + "riga 2, colonna 27: campo o variabile sconosciuta: PIPPO.");
    row("unknown field inside expression", bandText("masterdata", 6, {textObject("Totale: [NUM + PLUTO]")}),
        prefix + "riga 2, colonna 41: campo o variabile sconosciuta: PLUTO.");
    row("unknown qualified field", bandText("masterdata", 6, {textObject("[frDB1.ENTE]")}),
        prefix + "riga 2, colonna 27: campo sconosciuto nella sorgente dati: "
                 "frDB1.ENTE.");
    // Column 32 is the closing bracket, where the missing operand was expected.
    row("incomplete expression", bandText("masterdata", 6, {textObject("[NUM +]")}),
        prefix + "riga 2, colonna 32: espressione incompleta.");
    // With no closing bracket, the column falls on the opening one, at 26.
    row("unclosed bracket", bandText("masterdata", 6, {textObject("[NUM")}),
        prefix + "riga 2, colonna 26: manca \"]\" alla fine dell'espressione.");
    row("wrong arguments of builtin", bandText("masterdata", 6, {textObject("[IIF(NUM > 1, 'a')]")}),
        prefix + "riga 2, colonna 27: IIF vuole 3 argomenti, ne ha 2.");
    // NUM is 41, so the divisor is zero only once it is evaluated on the record. The column is the
    // slash.
    row("division by zero at preparation", bandText("masterdata", 6, {textObject("[1 / (NUM - 41)]")}),
        prefix + "riga 2, colonna 29: divisione per zero.");
    row("band not closed", "band masterdata height=6\n" + textObject("x"),
        prefix + "riga 1: la banda \"masterdata\" non è chiusa da \"end\".");
    row("unknown attribute", bandText("masterdata", 6, {"text x=0 y=0 w=10 h=5 grassetto \"x\""}),
        prefix + "riga 2, colonna 23: attributo sconosciuto \"grassetto\".");
    // y 3 plus h 5 gives 8 mm, which is past the 6 mm band.
    row("object outside band", bandText("masterdata", 6, {textObject("x", QString(), 3, 5)}),
        prefix + "riga 2: l'oggetto esce dalla banda (y + h = 8 mm, altezza della banda 6 mm).");
    // With no page line the message states a usable width of 180 mm, and 150 + 50 exceeds it.
    row("object past right margin", bandText("masterdata", 6, {"text x=150 y=0 w=50 h=5 \"x\""}),
        prefix + "riga 2: l'oggetto esce dal margine destro (x + w = 200 mm, larghezza utile 180 mm).");
    row("unknown band", "band intestazione height=6\nend\n",
        prefix + "riga 1, colonna 6: tipo di banda sconosciuto \"intestazione\" (title, "
                 "pageheader, masterdata, pagefooter, summary).");
    // A template holding only a comment has no bands, so the message carries no line or column.
    row("empty file", "# nulla\n", "Modello di stampa \"prova.frf\": il modello non contiene bande.");
    row("another format", "<?xml version=\"1.0\"?>\n<report/>\n",
        prefix + "riga 1, colonna 1: parola chiave sconosciuta \"<?xml\".");

    // Hostile templates: each gives its message and place, none may exhaust the stack or loop.
    const auto expr = [](const QString& e) { return bandText("masterdata", 6, {textObject("[" + e + "]")}); };
    const QString nesting = "espressione annidata troppo a fondo (più di 64 livelli di parentesi, funzioni o segni).";
    // The limit is 64 levels, and the 65th opening bracket sits at column 27 + 64 = 91.
    row("thousands of nested brackets", expr(QString(1500, '(') + "1" + QString(1500, ')')),
        prefix + "riga 2, colonna 91: " + nesting);
    // Each "UPPER(" takes 6 columns, so the 65th call starts at column 27 + 64 × 6 = 411.
    row("nested calls", expr(QString("UPPER(").repeated(100) + "'x'" + QString(100, ')')),
        prefix + "riga 2, colonna 411: " + nesting);
    row("chain of signs", expr(QString(3000, '-') + "1"), prefix + "riga 2, colonna 90: " + nesting);
    row("long chain of sums", expr("1" + QString("+1").repeated(1999)),
        prefix + "riga 2, colonna 538: espressione troppo complessa (più di 256 operazioni concatenate o annidate).");
    // The expression is 50000 + 1 + 50000 = 100001 characters. The length check fires at the
    // expression start, so the nesting is never parsed.
    row("expression too long", expr(QString(50000, '(') + "1" + QString(50000, ')')),
        prefix + "riga 2, colonna 27: espressione troppo lunga (100001 caratteri, al massimo 4000).");
    // Non-finite values are rejected per attribute, and the column is where the attribute name
    // starts. Here height begins at column 17, after "band masterdata ".
    row("band height nan", "band masterdata height=nan\nend\n",
        prefix + "riga 1, colonna 17: valore non valido per height: \"nan\".");
    row("object height inf", bandText("masterdata", 6, {"text x=0 y=0 w=100 h=inf \"x\""}),
        prefix + "riga 2, colonna 20: valore non valido per h: \"inf\".");
    row("object width -inf", bandText("masterdata", 6, {"text x=0 y=0 w=-inf h=5 \"x\""}),
        prefix + "riga 2, colonna 14: valore non valido per w: \"-inf\".");
    // Finite but huge values are refused above 5000 mm, both for object positions and for the page
    // width.
    row("position 1e308", bandText("masterdata", 6, {"text x=1e308 y=0 w=10 h=5 \"x\""}),
        prefix + "riga 2, colonna 6: valore fuori misura per x: \"1e308\" (al massimo 5000 mm).");
    row("page width 1e308", "page width=1e308\n" + bandText("masterdata", 6, {}),
        prefix + "riga 1, colonna 6: valore fuori misura per width: \"1e308\" (al massimo 5000 mm).");
    row("page height nan", "page height=nan\n" + bandText("masterdata", 6, {}),
        prefix + "riga 1, colonna 6: valore non valido per height: \"nan\".");
    row("margins inf", "page margins=15,inf,15,15\n" + bandText("masterdata", 6, {}),
        prefix + "riga 1, colonna 6: margini non validi \"15,inf,15,15\" (sinistro,alto,destro,basso in mm).");
    row("font size nan", "font size=nan\n" + bandText("masterdata", 6, {}),
        prefix + "riga 1, colonna 6: valore non valido per size: \"nan\".");
    row("line width inf", bandText("masterdata", 6, {"line x=0 y=1 w=100 h=0 width=inf"}),
        prefix + "riga 2, colonna 24: valore non valido per width: \"inf\".");
    row("header grows past the page",
        bandText("pageheader", 10, {textObject(QString("riga\\n").repeated(300), "stretch")}) +
            bandText("masterdata", 6, {textObject("[NOME]")}),
        prefix + "riga 1: la testata di pagina, allungata dai suoi testi, non lascia spazio ai dati.");
    // Integer arithmetic is checked for overflow, and the column is the overflowing operator. Here
    // the plus sits at 47, after the 19 digits of the largest qint64.
    const QString overflow = "il risultato supera i limiti dei numeri interi.";
    row("sum overflows", expr("9223372036854775807 + 1"), prefix + "riga 2, colonna 47: " + overflow);
    // 0 minus the maximum is still representable. Subtracting 2 more overflows at the second
    // minus, column 51.
    row("difference overflows", expr("0 - 9223372036854775807 - 2"), prefix + "riga 2, colonna 51: " + overflow);
    row("product overflows", expr("NUM * 9223372036854775807"), prefix + "riga 2, colonna 31: " + overflow);
    // The inner value is the smallest qint64, whose negation has no positive counterpart. The
    // column is the unary minus.
    row("negation overflows", expr("-(0 - 9223372036854775807 - 1)"), prefix + "riga 2, colonna 27: " + overflow);
    // Adding days beyond the calendar gets its own message, separate from integer overflow.
    row("date beyond the calendar", expr("D + 9223372036854775807"),
        prefix + "riga 2, colonna 29: la data risultante è fuori dal calendario.");
}

// The && means prepareReport runs only after a successful load. Either failure must leave the
// expected message and no prepared pages.
void TestReportEngine::brokenTemplate()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QObject owner;
    ReportEngine engine;
    engine.setDataset(makeTable(&owner, 1));
    const bool ok = engine.loadFromText(text, QStringLiteral("prova.frf")) && engine.prepareReport();
    QVERIFY(!ok);
    QCOMPARE(engine.errorString(), message);
    QVERIFY(engine.prepared().pages.isEmpty());
}

// An empty temporary folder guarantees the file is absent. The message names the file and the
// folder separately, and prepareReport then fails because nothing was loaded.
void TestReportEngine::missingTemplateFile()
{
    QTemporaryDir dir;
    ReportEngine engine;
    QVERIFY(!engine.loadFromFile(dir.filePath(QStringLiteral("denuncia.frf"))));
    QCOMPARE(engine.errorString(),
             QStringLiteral("Il modello di stampa \"denuncia.frf\" non si trova nella cartella del programma (%1).")
                 .arg(dir.path()));
    QVERIFY(!engine.prepareReport());
}

// Page body of A4 with 15 mm margins, a 10 mm header and a 10 mm footer: 247 mm, 24 bands of 10 mm.
static QString listTemplate()
{
    // The title prints only on page 1, while the header and footer print on every page and the
    // summary follows the last record. The footer text sits 5 mm down inside its band.
    return QStringLiteral("page size=A4 margins=15,15,15,15\n") +
           bandText("title", 20, {textObject("ELENCO [ENTE]", "size=14 bold", 0, 10)}) +
           bandText("pageheader", 10, {textObject("Nome", "bold")}) +
           bandText("masterdata", 10, {textObject("[NOME]"), textObject("seconda riga di [NOME]", QString(), 5)}) +
           bandText("pagefooter", 10, {textObject("Pagina [PAGE] di [PAGES]", "align=right", 5)}) +
           bandText("summary", 10, {textObject("Totale: [ROW] righe")});
}

void TestReportEngine::headerAndFooterOnEveryPage()
{
    QObject owner;
    ReportEngine engine;
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setDataset(makeTable(&owner, 60));
    QVERIFY(engine.loadFromText(listTemplate(), QStringLiteral("elenco.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    // The 60 records split as 22 + 24 + 14, hence 3 pages. Page 3 uses 140 mm for records, which
    // leaves room for the 10 mm summary.
    const PreparedReport& r = engine.prepared();
    // Page 1: title 20 mm + header 10 mm leave 227 mm = 22 records; then 24 per page (247 mm).
    QCOMPARE(r.pages.size(), 3);
    // This is 272 mm from the page top: the 297 mm height minus the 15 mm bottom margin and the 10
    // mm footer.
    const double footerTop = mmToDots(297 - 15 - 10);
    for (int p = 0; p < r.pages.size(); ++p) {
        const QStringList texts = r.pageTexts(p);
        QCOMPARE(texts.count(QStringLiteral("Nome")), 1);
        QCOMPARE(texts.last(), QStringLiteral("Pagina %1 di 3").arg(p + 1));
        // Only footer texts may start at or below that line, and nothing else may cross it. The
        // 0.01 tolerance absorbs rounding in the mm-to-dots conversion.
        for (const PageItem& item : r.pages.at(p).items) {
            if (item.text().startsWith(QLatin1String("Pagina")))
                QVERIFY(item.rect.top() >= footerTop - 0.01);
            else
                QVERIFY2(item.rect.bottom() <= footerTop + 0.01, qPrintable(item.text()));
        }
    }
    QCOMPARE(r.pageTexts(0).first(), QStringLiteral("ELENCO COMUNE DI PROVA"));
    QCOMPARE(r.pageTexts(0).at(1), QStringLiteral("Nome"));
    QCOMPARE(r.pageTexts(0).at(2), QStringLiteral("ROSSI"));
    // Record 22 is RIGA 22. Its second line on page 0 shows the 22nd band fit whole.
    QCOMPARE(r.pageTexts(0).count(QStringLiteral("seconda riga di RIGA 22")), 1);
    // Index 1 comes right after the header, so page 2 resumes with record 23.
    QCOMPARE(r.pageTexts(1).at(1), QStringLiteral("RIGA 23"));
    // The summary is second to last, just before the footer. ROW holds the record count once the
    // last record is printed.
    QCOMPARE(r.pageTexts(2).at(r.pageTexts(2).size() - 2), QStringLiteral("Totale: 60 righe"));
}

void TestReportEngine::bandMovesWholeToNextPage()
{
    // Records of 15 mm on a 247 mm body: 16 fit (240 mm); the 17th, with 7 mm left, moves whole.
    const QString tpl = QStringLiteral("page size=A4 margins=15,15,15,15\n") +
                        bandText("pageheader", 10, {textObject("Testata")}) +
                        bandText("masterdata", 15, {textObject("[NOME]"), textObject("fine [NOME]", QString(), 10)}) +
                        bandText("pagefooter", 10, {textObject("[PAGE]")});
    QObject owner;
    ReportEngine engine;
    engine.setDataset(makeTable(&owner, 20));
    QVERIFY(engine.loadFromText(tpl, QStringLiteral("blocchi.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    const PreparedReport& r = engine.prepared();
    QCOMPARE(r.pages.size(), 2);
    // One header, two texts for each of the 16 records, and one footer.
    QCOMPARE(r.pageTexts(0).count(), 1 + 16 * 2 + 1);
    QCOMPARE(r.pageTexts(0).at(r.pageTexts(0).size() - 2), QStringLiteral("fine RIGA 16"));
    // Both texts of record 17 open page 2 right after the header, so the band was not split.
    QCOMPARE(r.pageTexts(1).mid(0, 3), (QStringList{"Testata", "RIGA 17", "fine RIGA 17"}));
}

// The 150-line memo stretches its text object past one page. The test gathers memo lines from
// every page and requires them in order, with none lost or repeated.
void TestReportEngine::memoStretchesAcrossPageBreak()
{
    QObject owner;
    MemTable* table = makeTable(&owner, 2);
    QStringList memo;
    for (int i = 1; i <= 150; ++i)
        memo << QStringLiteral("riga %1 della nota").arg(i);
    table->first();
    // Only the first record gets the memo, so the second keeps MEMO missing.
    table->edit();
    // Lines end with a carriage return, as the report functions give them.
    table->setValue(QStringLiteral("MEMO"), memo.join(QLatin1Char('\r')) + QLatin1Char('\r'));
    QVERIFY(table->post());
    const QString tpl =
        QStringLiteral("page size=A4 margins=15,15,15,15\n") + bandText("pageheader", 10, {textObject("Testata")}) +
        bandText("masterdata", 12, {textObject("[NOME]"), textObject("[MEMO]", "stretch frame=all", 5, 6)}) +
        bandText("pagefooter", 10, {textObject("Pagina [PAGE] di [PAGES]")});
    ReportEngine engine;
    engine.setDataset(table);
    QVERIFY(engine.loadFromText(tpl, QStringLiteral("nota.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    const PreparedReport& r = engine.prepared();
    QVERIFY(r.pages.size() >= 3);
    QStringList memoLines;
    const double footerTop = mmToDots(297 - 15 - 10);
    for (int p = 0; p < r.pages.size(); ++p) {
        const QStringList texts = r.pageTexts(p);
        QCOMPARE(texts.first(), QStringLiteral("Testata"));
        QCOMPARE(texts.last(), QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(r.pages.size()));
        for (const PageItem& item : r.pages.at(p).items) {
            if (!item.text().startsWith(QLatin1String("Pagina")))
                QVERIFY2(item.rect.bottom() <= footerTop + 0.01, qPrintable(item.text()));
            // Memo lines start with lower-case riga while names use upper-case RIGA, so this
            // case-sensitive check collects only memo lines.
            for (const TextLine& l : item.lines)
                if (l.text.startsWith(QLatin1String("riga")))
                    memoLines << l.text;
        }
    }
    QCOMPARE(memoLines, memo);
    // The second record follows the end of the memo on the last page.
    QVERIFY(r.pageTexts(r.pages.size() - 1).contains(QStringLiteral("RIGA 2")));
}

// The stretched memo grows by some amount. The label below it must move down by exactly that
// amount, while the label at x=110, beside it, keeps its place.
void TestReportEngine::objectsBelowStretchedTextMoveDown()
{
    QObject owner;
    MemTable* table = makeTable(&owner, 1);
    table->edit();
    table->setValue(QStringLiteral("MEMO"), QStringLiteral("uno\rdue\rtre\r"));
    QVERIFY(table->post());
    // Beneficiaries (stretched) above the cadastral units, a label beside them.
    const QString tpl = bandText("masterdata", 12,
                                 {textObject("[MEMO]", "stretch", 0, 5), textObject("Catasto", QString(), 6, 5),
                                  "text x=110 y=0 w=20 h=5 \"accanto\""});
    ReportEngine engine;
    engine.setDataset(table);
    QVERIFY(engine.loadFromText(tpl, QStringLiteral("blocco.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    const QList<PageItem>& items = engine.prepared().pages.at(0).items;
    // Carriage returns become line breaks, and the trailing one adds no empty line.
    QCOMPARE(items.at(0).text(), QStringLiteral("uno\ndue\ntre"));
    // grown is the height beyond the declared 5 mm. Three lines must make the object taller than
    // 10 mm.
    const double grown = items.at(0).rect.height() - mmToDots(5);
    QVERIFY(grown > mmToDots(5));
    // The label starts at y = 6 mm, so its top is the band top plus 6 mm plus the growth.
    QCOMPARE(items.at(1).rect.top(), items.at(0).rect.top() + mmToDots(6) + grown);
    QCOMPARE(items.at(2).rect.top(), items.at(0).rect.top()); // beside, not below: stays
}

// Variables persist across prints until they are cleared. After clearVariables only ENTE is set
// again, so STATO is gone.
void TestReportEngine::variablesRemovedBetweenPrints()
{
    QObject owner;
    ReportEngine engine;
    engine.setDataset(makeTable(&owner, 1));
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    engine.setVariable(QStringLiteral("STATO"), QStringLiteral("Aperta"));
    const QString tpl = bandText("title", 6, {textObject("[ENTE] [STATO]")});
    QVERIFY(engine.loadFromText(tpl, QStringLiteral("denuncia.frf")));
    QVERIFY(engine.prepareReport());
    QCOMPARE(engine.prepared().pageTexts(0), QStringList{"COMUNE DI PROVA Aperta"});

    engine.clearVariables();
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("COMUNE DI PROVA"));
    QCOMPARE(engine.variables().keys(), QStringList{"ENTE"});
    // Loading still succeeds, and only prepareReport reports the unknown STATO. The message names
    // the newly loaded file.
    QVERIFY(engine.loadFromText(tpl, QStringLiteral("richiedenti.frf")));
    QVERIFY(!engine.prepareReport());
    // "[ENTE] [STATO]" opens at column 26, so STATO starts at column 34.
    QCOMPARE(engine.errorString(), QStringLiteral("Modello di stampa \"richiedenti.frf\", riga 2, colonna 34: campo o "
                                                  "variabile sconosciuta: STATO."));
}

// With no user function, the unknown call prints as its source text with its arguments
// unevaluated, so NUM stays the word NUM.
void TestReportEngine::unknownFunctionLeftUntouched()
{
    QObject owner;
    ReportEngine engine;
    engine.setUserFunction(nullptr);
    engine.setDataset(makeTable(&owner, 1));
    QVERIFY(engine.loadFromText(bandText("masterdata", 6, {textObject("Elenco: [RPSCONOSCIUTA(NUM, 'a')]")}),
                                QStringLiteral("prova.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    QCOMPARE(engine.prepared().pageTexts(0), QStringList{"Elenco: RPSCONOSCIUTA(NUM, 'a')"});
}

// The handler receives the function name, up to three argument texts (trimmed, unevaluated, quotes
// kept), and val preset to the whole call text. Whatever it leaves in val is printed.
void TestReportEngine::handlerEvaluatesArgumentOnCurrentRecord()
{
    QObject owner;
    ReportEngine engine;
    QStringList calls;
    engine.setUserFunction([&](ReportEngine& e, const QString& name, const QString& p1, const QString& p2,
                               const QString& p3, QVariant& val) {
        calls << QStringLiteral("%1|%2|%3|%4|%5").arg(name, p1, p2, p3, val.toString());
        if (name == QLatin1String("DOPPIO"))
            val = e.evaluate(p1).toLongLong() * 2;
    });
    engine.setDataset(makeTable(&owner, 3));
    QVERIFY(engine.loadFromText(bandText("masterdata", 6, {textObject("[DOPPIO( NUM + 1 , 'x')] [ALTRA()]")}),
                                QStringLiteral("prova.frf")));
    QVERIFY2(engine.prepareReport(), qPrintable(engine.errorString()));
    // The handler leaves ALTRA's val untouched, so the preset call text is printed.
    QCOMPARE(engine.prepared().pageTexts(0), (QStringList{"84 ALTRA()", "86 ALTRA()", "88 ALTRA()"}));
    // Calls are recorded in evaluation order: DOPPIO, then ALTRA, for the first record.
    QCOMPARE(calls.first(), QStringLiteral("DOPPIO|NUM + 1|'x'||DOPPIO( NUM + 1 , 'x')"));
    QCOMPARE(calls.at(1), QStringLiteral("ALTRA||||ALTRA()"));
}

// An evaluate error inside the handler aborts preparation. It is prefixed with the function name
// and placed at the call's column, 27.
void TestReportEngine::handlerErrorStopsPreparation()
{
    QObject owner;
    ReportEngine engine;
    engine.setUserFunction([](ReportEngine& e, const QString&, const QString& p1, const QString&, const QString&,
                              QVariant& val) { val = e.evaluate(p1); });
    engine.setDataset(makeTable(&owner, 1));
    QVERIFY(engine.loadFromText(bandText("masterdata", 6, {textObject("[RPRICH(ID_RICHIEDENTE)]")}),
                                QStringLiteral("prova.frf")));
    QVERIFY(!engine.prepareReport());
    QCOMPARE(engine.errorString(), QStringLiteral("Modello di stampa \"prova.frf\", riga 2, colonna 27: RPRICH: campo "
                                                  "o variabile sconosciuta: ID_RICHIEDENTE."));
}

void TestReportEngine::masterCurrentRowNotMoved()
{
    QObject owner;
    MemTable* table = makeTable(&owner, 5);
    table->moveTo(2);
    ReportEngine engine;
    engine.setDataset(table);
    // ENTE is not set here, so it is replaced with plain text to keep the template valid.
    // Preparation walks every record, yet the table must end on the row it had.
    QVERIFY(engine.loadFromText(listTemplate().replace("[ENTE]", "X"), QStringLiteral("elenco.frf")));
    QVERIFY(engine.prepareReport());
    QCOMPARE(table->recNo(), 2);
}

void TestReportEngine::pdfHoldsEveryPageAndAccents()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The PDF text is read back with pdftotext, so the test is skipped when that program is not on
    // the path.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QObject owner;
    ReportEngine engine;
    // Accented letters and the euro sign must come back out of the exported PDF unchanged.
    engine.setVariable(QStringLiteral("ENTE"), QStringLiteral("CANTÙ Attività €"));
    engine.setDataset(makeTable(&owner, 60));
    QVERIFY(engine.loadFromText(listTemplate(), QStringLiteral("elenco.frf")));
    QVERIFY(engine.prepareReport());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("elenco.pdf"));
    QVERIFY2(engine.exportToPdf(pdf), qPrintable(engine.errorString()));
    QProcess p;
    // -layout keeps each line together, and - sends the text to standard output.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("ELENCO CANTÙ Attività €")), qPrintable(text.left(300)));
    QCOMPARE(text.count(QLatin1Char('\f')), 3); // one form feed per page
    QVERIFY(text.contains(QStringLiteral("Pagina 3 di 3")));
    // A folder that cannot be written to leaves an error, not a file.
    QVERIFY(!engine.exportToPdf(dir.filePath(QStringLiteral("manca/elenco.pdf"))));
    QVERIFY(engine.errorString().startsWith(QStringLiteral("Impossibile scrivere il file")));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"

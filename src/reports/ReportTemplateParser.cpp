/*
 * Parses a line-based report template text into a ReportTemplate. Each line is split into words (a
 * bare keyword, key=value, or a quoted text), and the first word picks the statement. Outside a
 * band, statements set the report, page and font settings; a "band … end" block collects text,
 * line and rect objects. TemplateParser holds the template it fills and the band that is currently
 * open, and parseTemplateText runs one parse. The first error stops everything, leaving a message
 * placed by line and column in the template, and the last checks need the whole text read.
 */
#include "reports/ReportTemplateParser.h"

#include <cmath>

namespace zol::report {

namespace {

// One word of a template line: a bare word, key=value, or a quoted text.
struct Word
{
    // The text before '=', lowercased; empty for a bare quoted text.
    QString key;
    QString value; // unescaped
    QString raw;   // a quoted text as written, escapes kept (for texts with expressions)
    // Set whenever '=' follows the key, even with nothing after it: "x=" gives hasValue true and
    // an empty value.
    bool hasValue = false;
    bool quoted = false; // a bare quoted text (the content of a text object)
    int column = 0;      // 1-based; for quoted texts the column of the opening quote
};

struct BandName
{
    const char* name;
    BandType type;
};

// The same table serves parseBand (name to type) and bandTypeName (type to name), so an entry
// added here is both accepted in templates and named in messages.
const BandName kBandNames[] = {
    {"title", BandType::Title},           {"pageheader", BandType::PageHeader}, {"masterdata", BandType::MasterData},
    {"pagefooter", BandType::PageFooter}, {"summary", BandType::Summary},
};

// Drops each backslash and keeps the character after it, except that "\n" becomes a newline: the
// raw text a\"b\n gives a"b followed by a line break. A lone backslash at the very end is kept as
// written.
QString unescape(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == QLatin1Char('\\') && i + 1 < raw.size()) {
            ++i;
            out += raw.at(i) == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : raw.at(i);
        } else {
            out += raw.at(i);
        }
    }
    return out;
}

} // namespace

// Linear search of kBandNames; a type missing from the table gives an empty string.
QString bandTypeName(BandType type)
{
    for (const BandName& b : kBandNames)
        if (b.type == type)
            return QString::fromLatin1(b.name);
    return QString();
}

// Keeps a reference to the template being filled and m_band, the band opened by the last "band"
// line until its "end". Text, line and rect objects are accepted only while m_band is set.
class TemplateParser
{
public:
    explicit TemplateParser(ReportTemplate& t) : m_t(t) {}

    bool parse(const QString& text)
    {
        // The limit is compared with the length in QString characters, before any splitting.
        if (text.size() > kMaxTemplateBytes)
            return fail(0, 0,
                        QStringLiteral("il testo è troppo lungo per un modello di stampa (%1 caratteri, al massimo %2)")
                            .arg(text.size())
                            .arg(kMaxTemplateBytes));
        // CRLF is turned into LF so that no '\r' stays attached to the last word of a line.
        const QStringList lines =
            QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
        // Line numbers are 1-based, and the first line that fails ends the parse.
        for (int i = 0; i < lines.size(); ++i)
            if (!parseLine(lines.at(i), i + 1))
                return false;
        // A band still open here has no "end"; the error points at the line that opened it.
        if (m_band)
            return fail(m_band->line, 0,
                        QStringLiteral("la banda \"%1\" non è chiusa da \"end\"").arg(bandTypeName(m_band->type)));
        if (m_t.bands.isEmpty())
            return fail(0, 0, QStringLiteral("il modello non contiene bande"));
        const PageSetup& p = m_t.page;
        // For example, if paper() is 297 mm tall with top 10 and bottom 10, the body is 277 mm; a
        // 20 mm page header and a 15 mm footer leave 242 mm, which must be at least
        // kMinPageBodyMm.
        const double pageBody = p.paper().height() - p.top - p.bottom;
        double fixed = 0;
        // Only page header and page footer heights are subtracted; title, master data and summary
        // bands are not counted here.
        for (const Band& b : m_t.bands)
            if (b.type == BandType::PageHeader || b.type == BandType::PageFooter)
                fixed += b.height;
        // These checks wait until every line is read, because page and band lines may come in any
        // order outside bands.
        if (p.contentWidth() <= 0 || pageBody - fixed < kMinPageBodyMm)
            return fail(0, 0, QStringLiteral("margini, testata e piede di pagina non lasciano spazio ai dati"));
        return true;
    }

private:
    // Stores the message built by placeMessage in the template and always returns false, so
    // callers can write return fail(…). Callers pass 0 as the column when the error is about the
    // whole line, and 0 as the line when it is about the whole template.
    bool fail(int line, int column, const QString& what)
    {
        m_t.m_error = m_t.placeMessage(line, column, what);
        return false;
    }

    // Scans left to right, skipping whitespace. A word that opens with '"' becomes a quoted word;
    // any other word is a key up to whitespace or '=', optionally followed by a value. For
    // example, text x=10 "Hi [a]" gives three words at columns 1, 6 and 11.
    bool split(const QString& line, int number, QList<Word>& words)
    {
        int i = 0;
        while (i < line.size()) {
            if (line.at(i).isSpace()) {
                ++i;
                continue;
            }
            Word w;
            // Columns are 1-based positions in the untrimmed line, so messages match what the user
            // sees.
            w.column = i + 1;
            if (line.at(i) == QLatin1Char('"')) {
                int j = i + 1;
                if (!readQuoted(line, j, w.raw))
                    return fail(number, i + 1, QStringLiteral("testo tra virgolette non chiuso"));
                w.quoted = true;
                w.value = unescape(w.raw);
                i = j;
            } else {
                int j = i;
                // A word that starts with '=' ends with an empty key and hasValue set, which
                // parseLine then rejects as a line start.
                while (j < line.size() && !line.at(j).isSpace() && line.at(j) != QLatin1Char('='))
                    ++j;
                // Lowercasing makes keywords and attribute names case-insensitive, while values
                // keep their case.
                w.key = line.mid(i, j - i).toLower();
                if (j < line.size() && line.at(j) == QLatin1Char('=')) {
                    w.hasValue = true;
                    ++j;
                    // A quoted value may hold spaces, as in title="Elenco richieste"; it is
                    // unescaped but the raw form is kept as well.
                    if (j < line.size() && line.at(j) == QLatin1Char('"')) {
                        int k = j + 1;
                        if (!readQuoted(line, k, w.raw))
                            return fail(number, j + 1, QStringLiteral("testo tra virgolette non chiuso"));
                        w.value = unescape(w.raw);
                        j = k;
                    } else {
                        const int start = j;
                        while (j < line.size() && !line.at(j).isSpace())
                            ++j;
                        // An unquoted value runs to the next whitespace, so a=b=c gives key a and
                        // value b=c.
                        w.value = line.mid(start, j - start);
                    }
                }
                i = j;
            }
            words << w;
        }
        return true;
    }

    // From just after the opening quote; leaves pos after the closing one.
    static bool readQuoted(const QString& line, int& pos, QString& raw)
    {
        const int start = pos;
        while (pos < line.size()) {
            // A backslash skips itself and the next character, so \" does not close the text. If
            // the backslash is the last character, pos passes the end and the function returns
            // false.
            if (line.at(pos) == QLatin1Char('\\')) {
                pos += 2;
                continue;
            }
            if (line.at(pos) == QLatin1Char('"')) {
                // raw excludes both quotes and keeps the escapes exactly as written.
                raw = line.mid(start, pos - start);
                ++pos;
                return true;
            }
            ++pos;
        }
        return false;
    }

    // A measure: a finite number of millimetres from 0 to kMaxMeasureMm ("nan", "inf" and
    // "1e308" read as numbers, but no layout can end with them).
    bool number(const Word& w, int line, double& out)
    {
        bool ok = false;
        const double v = w.value.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return fail(line, w.column, QStringLiteral("valore non valido per %1: \"%2\"").arg(w.key, w.value));
        // out is written only after both checks pass.
        if (v > kMaxMeasureMm)
            return fail(line, w.column,
                        QStringLiteral("valore fuori misura per %1: \"%2\" (al massimo %3 mm)")
                            .arg(w.key, w.value)
                            .arg(kMaxMeasureMm));
        out = v;
        return true;
    }

    bool color(const Word& w, int line, QColor& out)
    {
        // QColor accepts SVG colour names and #RGB-style hex strings; anything else is invalid.
        QColor c(w.value);
        if (!c.isValid())
            return fail(line, w.column, QStringLiteral("colore non valido: \"%1\"").arg(w.value));
        out = c;
        return true;
    }

    bool parseLine(const QString& line, int number)
    {
        const QString trimmed = line.trimmed();
        // A line is a comment only when '#' is its first non-blank character.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            return true;
        QList<Word> words;
        // split receives the untrimmed line so that columns stay true to the original.
        if (!split(line, number, words))
            return false;
        // words cannot be empty here, because the trimmed line has at least one non-space
        // character.
        const Word& first = words.first();
        if (first.quoted || first.hasValue)
            return fail(number, first.column, QStringLiteral("la riga deve cominciare con una parola chiave"));
        const QString& kw = first.key;
        const QList<Word> rest = words.mid(1);
        // Inside a band, only "end" and the three object kinds are allowed. A second "band" before
        // "end" is reported as the missing "end" of the open band.
        if (m_band) {
            if (kw == QLatin1String("end")) {
                if (rest.size())
                    return fail(number, rest.first().column, QStringLiteral("testo inatteso dopo \"end\""));
                // Clearing m_band closes the band, and later objects are then rejected as outside
                // any band.
                m_band = nullptr;
                return true;
            }
            if (kw == QLatin1String("text") || kw == QLatin1String("line") || kw == QLatin1String("rect"))
                return parseObject(kw, rest, number);
            if (kw == QLatin1String("band"))
                return fail(number, first.column,
                            QStringLiteral("manca \"end\" alla banda \"%1\"").arg(bandTypeName(m_band->type)));
            return fail(number, first.column, QStringLiteral("oggetto sconosciuto \"%1\"").arg(kw));
        }
        if (kw == QLatin1String("report"))
            return parseReport(rest, number);
        if (kw == QLatin1String("page"))
            return parsePage(rest, number);
        if (kw == QLatin1String("font"))
            return parseFont(rest, number);
        if (kw == QLatin1String("band"))
            return parseBand(rest, number, first.column);
        if (kw == QLatin1String("text") || kw == QLatin1String("line") || kw == QLatin1String("rect"))
            return fail(number, first.column, QStringLiteral("l'oggetto \"%1\" sta fuori da ogni banda").arg(kw));
        return fail(number, first.column, QStringLiteral("parola chiave sconosciuta \"%1\"").arg(kw));
    }

    // A quoted word is reported by its text, any other word by its key.
    bool unknown(const Word& w, int line)
    {
        if (w.quoted)
            return fail(line, w.column, QStringLiteral("testo inatteso \"%1\"").arg(w.value));
        return fail(line, w.column, QStringLiteral("attributo sconosciuto \"%1\"").arg(w.key));
    }

    bool parseReport(const QList<Word>& words, int line)
    {
        for (const Word& w : words) {
            // A later title= replaces an earlier one, including one from a previous report line.
            if (w.key == QLatin1String("title") && w.hasValue)
                m_t.title = w.value;
            else
                return unknown(w, line);
        }
        return true;
    }

    bool parsePage(const QList<Word>& words, int line)
    {
        PageSetup& p = m_t.page;
        // Attributes apply in order: size=A4 width=300 keeps width 300, but width=300 size=A4 ends
        // with the A4 width.
        for (const Word& w : words) {
            if (w.key == QLatin1String("size") && w.hasValue) {
                static const struct
                {
                    const char* name;
                    QPageSize::PageSizeId id;
                } sizes[] = {
                    {"A4", QPageSize::A4}, {"A3", QPageSize::A3}, {"A5", QPageSize::A5}, {"LETTER", QPageSize::Letter}};
                bool found = false;
                for (const auto& s : sizes) {
                    if (w.value.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
                        // In millimetres, so A4 gives 210 × 297.
                        p.size = QPageSize::size(s.id, QPageSize::Millimeter);
                        found = true;
                    }
                }
                if (!found)
                    return fail(line, w.column, QStringLiteral("formato di pagina sconosciuto \"%1\"").arg(w.value));
            } else if (w.key == QLatin1String("width") && w.hasValue) {
                double v;
                if (!number(w, line, v))
                    return false;
                p.size.setWidth(v);
            } else if (w.key == QLatin1String("height") && w.hasValue) {
                double v;
                if (!number(w, line, v))
                    return false;
                p.size.setHeight(v);
            } else if (w.key == QLatin1String("orientation") && w.hasValue) {
                // Orientation is stored apart from size; the size keeps the width and height as
                // given.
                if (w.value == QLatin1String("portrait"))
                    p.landscape = false;
                else if (w.value == QLatin1String("landscape"))
                    p.landscape = true;
                else
                    return fail(line, w.column, QStringLiteral("orientamento sconosciuto \"%1\"").arg(w.value));
            } else if (w.key == QLatin1String("margins") && w.hasValue) {
                // Order is left,top,right,bottom; for example "10,15,10,20" gives left 10, top 15,
                // right 10, bottom 20.
                const QStringList parts = w.value.split(QLatin1Char(','));
                double m[4];
                bool ok = parts.size() == 4;
                // The loop stops at the first part that is not a number, or is not finite, or lies
                // outside 0..kMaxMeasureMm.
                for (int i = 0; ok && i < 4; ++i) {
                    m[i] = parts.at(i).toDouble(&ok);
                    ok = ok && std::isfinite(m[i]) && m[i] >= 0 && m[i] <= kMaxMeasureMm;
                }
                if (!ok)
                    return fail(
                        line, w.column,
                        QStringLiteral("margini non validi \"%1\" (sinistro,alto,destro,basso in mm)").arg(w.value));
                p.left = m[0];
                p.top = m[1];
                p.right = m[2];
                p.bottom = m[3];
            } else {
                return unknown(w, line);
            }
        }
        // Checked after all attributes, on the size as it now stands, so a page line without size
        // still rejects an earlier size smaller than 50 mm.
        if (p.size.width() < 50 || p.size.height() < 50)
            return fail(line, 0, QStringLiteral("pagina troppo piccola"));
        return true;
    }

    // These values are the defaults that parseObject copies into each new object, so a font line
    // affects only the objects written after it.
    bool parseFont(const QList<Word>& words, int line)
    {
        for (const Word& w : words) {
            if (w.key == QLatin1String("family") && w.hasValue)
                m_t.fontFamily = w.value;
            else if (w.key == QLatin1String("size") && w.hasValue) {
                // number writes straight into fontSize and the range is checked afterwards; an
                // out-of-range value stays stored, but the parse fails.
                if (!number(w, line, m_t.fontSize))
                    return false;
                if (m_t.fontSize < 4 || m_t.fontSize > 72)
                    return fail(line, w.column, QStringLiteral("corpo del carattere fuori misura (da 4 a 72)"));
            } else
                return unknown(w, line);
        }
        return true;
    }

    bool parseBand(const QList<Word>& words, int line, int column)
    {
        // The first word after "band" must be a bare type name, such as band masterdata height=8.
        if (words.isEmpty() || words.first().hasValue || words.first().quoted)
            return fail(line, column, QStringLiteral("manca il tipo della banda"));
        Band b;
        b.line = line;
        bool known = false;
        for (const BandName& n : kBandNames) {
            if (words.first().key == QLatin1String(n.name)) {
                b.type = n.type;
                known = true;
            }
        }
        if (!known)
            return fail(line, words.first().column,
                        QStringLiteral("tipo di banda sconosciuto \"%1\" (title, pageheader, masterdata, pagefooter, "
                                       "summary)")
                            .arg(words.first().key));
        // Each band type may appear only once, and the error cites the line of the earlier band.
        for (const Band& other : m_t.bands)
            if (other.type == b.type)
                return fail(line, words.first().column,
                            QStringLiteral("la banda \"%1\" è già definita alla riga %2")
                                .arg(bandTypeName(b.type))
                                .arg(other.line));
        // height is the only attribute a band takes, and it is required.
        bool hasHeight = false;
        for (const Word& w : words.mid(1)) {
            if (w.key == QLatin1String("height") && w.hasValue) {
                if (!number(w, line, b.height))
                    return false;
                hasHeight = true;
            } else
                return unknown(w, line);
        }
        if (!hasHeight)
            return fail(line, column, QStringLiteral("manca l'altezza della banda (height=...)"));
        m_t.bands.append(b);
        // m_band points into m_t.bands. The pointer stays valid because a new band is appended
        // only outside a band, when m_band is null.
        m_band = &m_t.bands.last();
        return true;
    }

    bool parseObject(const QString& kw, const QList<Word>& words, int line)
    {
        ReportObject o;
        o.line = line;
        o.kind = kw == QLatin1String("text")
                     ? ReportObject::Kind::Text
                     : (kw == QLatin1String("line") ? ReportObject::Kind::Line : ReportObject::Kind::Rect);
        // The object starts from the current font defaults; its own font= and size= override them.
        o.fontFamily = m_t.fontFamily;
        o.fontSize = m_t.fontSize;
        const bool isText = o.kind == ReportObject::Kind::Text;
        bool hasText = false;
        // Bits: x=1, y=2, w=4, h=8.
        int seen = 0; // x, y, w, h given
        for (const Word& w : words) {
            const QString& k = w.key;
            if (w.quoted) {
                // Only text objects take a quoted text, and only one of them.
                if (!isText || hasText)
                    return unknown(w, line);
                if (!parsePieces(w, line, o.pieces))
                    return false;
                hasText = true;
            } else if (w.hasValue && (k == QLatin1String("x") || k == QLatin1String("y") || k == QLatin1String("w") ||
                                      k == QLatin1String("h"))) {
                double* target = k == QLatin1String("x")   ? &o.x
                                 : k == QLatin1String("y") ? &o.y
                                 : k == QLatin1String("w") ? &o.w
                                                           : &o.h;
                if (!number(w, line, *target))
                    return false;
                seen |= k == QLatin1String("x") ? 1 : k == QLatin1String("y") ? 2 : k == QLatin1String("w") ? 4 : 8;
            } else if (k == QLatin1String("width") && w.hasValue && !isText) {
                if (!number(w, line, o.lineWidth))
                    return false;
            } else if (k == QLatin1String("color") && w.hasValue) {
                if (!color(w, line, o.color))
                    return false;
            } else if (k == QLatin1String("fill") && w.hasValue && o.kind != ReportObject::Kind::Line) {
                if (!color(w, line, o.fill))
                    return false;
            } else if (k == QLatin1String("grow") && !w.hasValue && o.kind != ReportObject::Kind::Line) {
                o.grow = true;
            } else if (isText && !parseTextAttribute(w, line, o)) {
                return false;
            } else if (!isText) {
                return unknown(w, line);
            }
        }
        // A line needs only x and y (mask 3), while texts and rects need all four (mask 15). The
        // zero-length check below covers a line whose w and h are both zero. For example, line x=0
        // y=5 w=100 gives seen=7 and passes.
        const int required = o.kind == ReportObject::Kind::Line ? 3 : 15;
        if ((seen & required) != required)
            return fail(line, 0,
                        o.kind == ReportObject::Kind::Line ? QStringLiteral("la linea vuole x, y e w oppure h")
                                                           : QStringLiteral("l'oggetto vuole x, y, w e h"));
        if (o.kind == ReportObject::Kind::Line && o.w == 0 && o.h == 0)
            return fail(line, 0, QStringLiteral("la linea ha lunghezza zero"));
        if (isText && !hasText)
            return fail(line, 0, QStringLiteral("manca il testo dell'oggetto (tra virgolette)"));
        // A tolerance of 0.001 mm keeps floating-point sums that land exactly on the edge from
        // failing: with a content width of 190, x=100 w=90 fits, while w=90.5 does not.
        const double eps = 0.001;
        if (o.x + o.w > m_t.page.contentWidth() + eps)
            return fail(line, 0,
                        QStringLiteral("l'oggetto esce dal margine destro (x + w = %1 mm, larghezza utile %2 mm)")
                            .arg(o.x + o.w)
                            .arg(m_t.page.contentWidth()));
        // m_band is non-null here, since parseLine calls parseObject only inside a band.
        if (o.y + o.h > m_band->height + eps)
            return fail(line, 0,
                        QStringLiteral("l'oggetto esce dalla banda (y + h = %1 mm, altezza della banda %2 mm)")
                            .arg(o.y + o.h)
                            .arg(m_band->height));
        // Padding applies on both sides, so w=10 with padding=5 leaves no room and fails.
        if (isText && o.padding * 2 >= o.w)
            return fail(line, 0, QStringLiteral("il margine interno non lascia spazio al testo"));
        m_band->objects.append(o);
        return true;
    }

    // Handles the text-only attributes: bare style flags, and key=value settings for font, size,
    // alignment, padding and frame.
    bool parseTextAttribute(const Word& w, int line, ReportObject& o)
    {
        const QString& k = w.key;
        if (!w.hasValue) {
            if (k == QLatin1String("bold"))
                o.bold = true;
            else if (k == QLatin1String("italic"))
                o.italic = true;
            else if (k == QLatin1String("underline"))
                o.underline = true;
            else if (k == QLatin1String("wrap"))
                o.wrap = true;
            else if (k == QLatin1String("nowrap"))
                o.wrap = false;
            else if (k == QLatin1String("stretch"))
                o.stretch = true;
            else
                return unknown(w, line);
            return true;
        }
        if (k == QLatin1String("font"))
            o.fontFamily = w.value;
        else if (k == QLatin1String("size")) {
            if (!number(w, line, o.fontSize))
                return false;
            if (o.fontSize < 4 || o.fontSize > 72)
                return fail(line, w.column, QStringLiteral("corpo del carattere fuori misura (da 4 a 72)"));
        } else if (k == QLatin1String("align")) {
            if (w.value == QLatin1String("left"))
                o.align = Qt::AlignLeft;
            else if (w.value == QLatin1String("center"))
                o.align = Qt::AlignHCenter;
            else if (w.value == QLatin1String("right"))
                o.align = Qt::AlignRight;
            else
                return fail(line, w.column, QStringLiteral("allineamento sconosciuto \"%1\"").arg(w.value));
        } else if (k == QLatin1String("valign")) {
            if (w.value == QLatin1String("top"))
                o.valign = Qt::AlignTop;
            else if (w.value == QLatin1String("middle"))
                o.valign = Qt::AlignVCenter;
            else if (w.value == QLatin1String("bottom"))
                o.valign = Qt::AlignBottom;
            else
                return fail(line, w.column, QStringLiteral("allineamento verticale sconosciuto \"%1\"").arg(w.value));
        } else if (k == QLatin1String("padding")) {
            // Returns at once, because number already reports its own failure.
            return number(w, line, o.padding);
        } else if (k == QLatin1String("framewidth")) {
            // framewidth fills the same lineWidth field that width= sets on lines and rects.
            return number(w, line, o.lineWidth);
        } else if (k == QLatin1String("frame")) {
            // frame replaces any earlier frame setting. Inside the list, "none" clears the sides
            // gathered so far, so "left,none,top" leaves only top.
            o.frame = 0;
            for (const QString& side : w.value.split(QLatin1Char(','))) {
                if (side == QLatin1String("all"))
                    o.frame |= ReportObject::AllSides;
                else if (side == QLatin1String("none"))
                    o.frame = 0;
                else if (side == QLatin1String("left"))
                    o.frame |= ReportObject::Left;
                else if (side == QLatin1String("top"))
                    o.frame |= ReportObject::Top;
                else if (side == QLatin1String("right"))
                    o.frame |= ReportObject::Right;
                else if (side == QLatin1String("bottom"))
                    o.frame |= ReportObject::Bottom;
                else
                    return fail(line, w.column, QStringLiteral("lato della cornice sconosciuto \"%1\"").arg(side));
            }
        } else {
            return unknown(w, line);
        }
        return true;
    }

    // Splits a text into literal pieces and [expressions]; escapes: \" \\ \n \[ \].
    bool parsePieces(const Word& w, int line, QList<TextPiece>& pieces)
    {
        const QString& raw = w.raw;
        QString literal;
        int i = 0;
        while (i < raw.size()) {
            const QChar c = raw.at(i);
            // The escapes are read as in unescape, so \[ gives a literal '[' that does not open an
            // expression.
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                literal += raw.at(i + 1) == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : raw.at(i + 1);
                i += 2;
                continue;
            }
            if (c != QLatin1Char('[')) {
                literal += c;
                ++i;
                continue;
            }
            // The expression runs to the matching ']' outside its 'quoted' texts.
            int j = i + 1;
            bool inQuote = false;
            // A single quote toggles inQuote, so a ']' inside 'quoted' expression text does not
            // end the expression. Backslashes in the expression are kept, because exprText is
            // taken from raw.
            while (j < raw.size() && (inQuote || raw.at(j) != QLatin1Char(']'))) {
                if (raw.at(j) == QLatin1Char('\''))
                    inQuote = !inQuote;
                ++j;
            }
            // raw starts one column after the opening quote: with the quote at column 10 and '['
            // at raw index 3, the '[' is at column 14.
            const int column = w.column + 1 + i; // of the '['
            if (j >= raw.size())
                return fail(line, column, QStringLiteral("manca \"]\" alla fine dell'espressione"));
            // Pending literal text is flushed before each expression, so pieces keep their order
            // in the text.
            if (!literal.isEmpty()) {
                TextPiece lit;
                lit.literal = literal;
                pieces << lit;
                literal.clear();
            }
            TextPiece p;
            p.exprText = raw.mid(i + 1, j - i - 1);
            // column now points at the first character of the expression text.
            p.column = column + 1;
            ExprError err;
            p.expr = parseExpression(p.exprText, &err);
            if (!p.expr)
                return fail(line, p.column + qMax(0, err.column - 1), err.message);
            pieces << p;
            i = j + 1;
        }
        // Trailing literal text becomes a final piece, and an empty text "" yields one empty
        // literal, so pieces is never empty.
        if (!literal.isEmpty() || pieces.isEmpty()) {
            TextPiece lit;
            lit.literal = literal;
            pieces << lit;
        }
        return true;
    }

    // Filled in place; a failed parse leaves in it whatever the earlier lines had set.
    ReportTemplate& m_t;
    Band* m_band = nullptr;
};

// Fills tpl in place and returns false on the first error, with the message stored in tpl by fail.
// Settings and bands from the lines before that error remain in tpl.
bool parseTemplateText(ReportTemplate& tpl, const QString& text)
{
    TemplateParser parser(tpl);
    return parser.parse(text);
}

} // namespace zol::report

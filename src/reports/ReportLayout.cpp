/*
 * Lays out report bands and places them on pages, with positions in dots converted from template
 * millimetres. Layouter turns a band into a BandLayout. Objects are taken in order of their top,
 * texts are broken into lines using unhinted font metrics, and objects are pushed down by the
 * growth of stretched objects above them. Objects with equal font, colour and frame settings share
 * one style. Paginator appends these layouts to the pages of PreparedReport and tracks the current
 * height. It opens pages through addPage, which runs onNewPage for the page header. A band taller
 * than the space left is cut between text lines by cutPoint and split.
 */
#include "reports/ReportLayout.h"

#include <QTextLayout>

#include <algorithm>
#include <queue>
#include <vector>

namespace zol::report {

namespace {

// Tolerance for height and width comparisons, so rounding in the millimetre conversions does not
// send a line or band onward.
constexpr double kEps = 0.01; // dots

// Report texts end lines with a carriage return (the archive's convention), files with '\n'.
QStringList paragraphs(const QString& text)
{
    QString t = text;
    // Pairs are replaced first so that "\r\n" gives one break, not two. Empty lines in the middle
    // stay as empty paragraphs; a text of only breaks gives none.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    if (t.isEmpty())
        return {};
    return t.split(QLatin1Char('\n'));
}

// Trailing spaces would add to the horizontal advance and shift centred or right-aligned text.
QString chopTrailingSpaces(QString s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    s.truncate(n);
    return s;
}

} // namespace

Layouter::Layouter(const ReportTemplate& tpl, PreparedReport& out)
    : m_tpl(tpl), m_out(out), m_left(mmToDots(tpl.page.left))
{
    // m_metrics is kept parallel to m_out.styles: entry i of one belongs to style i of the other,
    // including styles already in the output.
    for (const TextStyle& s : m_out.styles)
        m_metrics << QFontMetricsF(s.font);
}

// Looks up the object's address first, then a key built from every style setting, so objects with
// the same settings share one index. Because addresses are keys, the objects must not move while
// this Layouter is used.
int Layouter::styleFor(const ReportObject& o)
{
    const auto known = m_objectStyle.constFind(&o);
    if (known != m_objectStyle.constEnd())
        return known.value();
    const QString key = QStringLiteral("%1|%2|%3%4%5|%6|%7|%8|%9")
                            .arg(o.fontFamily)
                            .arg(o.fontSize)
                            .arg(int(o.bold))
                            .arg(int(o.italic))
                            .arg(int(o.underline))
                            .arg(o.color.name(QColor::HexArgb))
                            .arg(o.frame)
                            .arg(o.lineWidth)
                            .arg(o.fill.isValid() ? o.fill.name(QColor::HexArgb) : QString());
    const auto it = m_styleIndex.constFind(key);
    if (it != m_styleIndex.constEnd()) {
        m_objectStyle.insert(&o, it.value());
        return it.value();
    }
    TextStyle s;
    s.font = QFont(o.fontFamily);
    // Points are 1/72 inch, so fontSize * kDotsPerInch / 72 gives the size in dots, never below 1.
    s.font.setPixelSize(qMax(1, qRound(o.fontSize * kDotsPerInch / 72.0)));
    s.font.setBold(o.bold);
    s.font.setItalic(o.italic);
    s.font.setUnderline(o.underline);
    // Unhinted metrics scale linearly, so the layout holds on every device.
    s.font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: a PDF reader must find and copy "fi" as two letters.
    s.font.setStyleStrategy(QFont::PreferNoShaping);
    s.color = o.color;
    s.frameColor = o.color;
    s.frame = o.frame;
    s.frameWidth = mmToDots(o.lineWidth);
    s.fill = o.fill;
    m_out.styles << s;
    m_metrics << QFontMetricsF(s.font);
    const int index = int(m_out.styles.size()) - 1;
    m_styleIndex.insert(key, index);
    m_objectStyle.insert(&o, index);
    return index;
}

double Layouter::layoutText(const ReportObject& o, const QString& text, PageItem& item, bool fitHeight)
{
    item.kind = PageItem::Kind::Text;
    item.style = styleFor(o);
    item.lines.clear();
    item.clip = false;
    const QFontMetricsF& fm = m_metrics.at(item.style);
    const double pad = mmToDots(o.padding);
    // Text width inside the padding on both sides.
    const double width = item.rect.width() - 2 * pad;
    const double spacing = fm.lineSpacing();

    struct Piece
    {
        QString text;
        double width;
    };
    QList<Piece> pieces;
    for (const QString& par : paragraphs(text)) {
        const QString trimmed = chopTrailingSpaces(par);
        const double natural = fm.horizontalAdvance(trimmed);
        // A paragraph that fits, or any paragraph of a non-wrapping object, stays one piece even
        // when it is wider than the box; the clip flag below covers that case.
        if (!o.wrap || natural <= width) {
            pieces.append({trimmed, natural});
            continue;
        }
        // The untrimmed paragraph is laid out so that each line's textStart indexes into par;
        // every line is trimmed afterwards.
        QTextLayout tl(par, m_out.styles.at(item.style).font);
        QTextOption option;
        // Breaks at spaces, but also inside a word longer than the width, so every line fits when
        // wrapping is on.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(option);
        tl.beginLayout();
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const QString part = chopTrailingSpaces(par.mid(line.textStart(), line.textLength()));
            pieces.append({part, fm.horizontalAdvance(part)});
        }
        tl.endLayout();
    }

    // Counts every piece, including lines not shown, so the caller learns the full height.
    const double needed = pieces.size() * spacing + 2 * pad;
    // The box only grows, and only for stretch objects asked to fit their height.
    if (fitHeight && o.stretch && needed > item.rect.height())
        item.rect.setHeight(needed);
    const double height = item.rect.height();
    int shown = int(pieces.size());
    // In a fixed box, for example height 30, padding 2 and spacing 12: (30 - 4 + 0.01) / 12 =
    // 2.17, so 2 lines are shown.
    if (!fitHeight || !o.stretch) {
        // Lines that do not fit a fixed box are not printed; the first one always is.
        shown = qMin(shown, qMax(1, int((height - 2 * pad + kEps) / spacing)));
    }
    // Negative when a forced first line overflows; alignment then leaves the text at the top.
    double free = height - 2 * pad - shown * spacing;
    double top = pad;
    if (free > 0 && o.valign == Qt::AlignVCenter)
        top += free / 2;
    else if (free > 0 && o.valign == Qt::AlignBottom)
        top += free;
    for (int i = 0; i < shown; ++i) {
        const Piece& p = pieces.at(i);
        double x = pad;
        // For example, width 100 and a piece of 60 centre at pad + 20.
        if (o.align == Qt::AlignHCenter)
            x += (width - p.width) / 2;
        else if (o.align == Qt::AlignRight)
            x += width - p.width;
        if (p.width > width + kEps)
            item.clip = true;
        // x never goes left of the padding, even for aligned text wider than the box; y is the
        // baseline, the line's top plus the ascent.
        item.lines.append({float(qMax(x, pad)), float(top + i * spacing + fm.ascent()), p.text});
    }
    return needed;
}

BandLayout Layouter::layoutBand(const Band& band, const std::function<QString(const ReportObject&)>& text,
                                const std::function<bool(const ReportObject&)>& deferred)
{
    BandLayout out;
    const double declared = mmToDots(band.height);
    const int count = int(band.objects.size());
    out.items.resize(count);
    out.source.resize(count);
    // Objects are laid out from the top down: an object below one that stretched moves down by
    // as much as that one grew, so a block of fields keeps its order with texts of any length.
    QList<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // The stable sort keeps template order among objects with the same top.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return band.objects.at(a).y < band.objects.at(b).y; });
    QList<double> grownBy(count, 0.0); // how far each object's bottom moved down
    // Objects already laid out, lowest declared bottom first: those that end above the next
    // object are taken out in turn and their growth folded into `shift`, so a band of many
    // objects costs n log n, not n squared.
    const auto bottomLater = [&](int a, int b) {
        return band.objects.at(a).y + band.objects.at(a).h > band.objects.at(b).y + band.objects.at(b).h;
    };
    // The comparator puts the smallest declared bottom at the top of the queue.
    std::priority_queue<int, std::vector<int>, decltype(bottomLater)> done(bottomLater);
    double shift = 0;
    double height = declared;
    for (int k = 0; k < count; ++k) {
        const int i = order.at(k);
        const ReportObject& o = band.objects.at(i);
        // The loop pops objects whose declared bottom is at or above this object's declared top.
        // Their growth stays in shift for every later object, since later objects start no higher.
        // For example, if A at y 0 with h 5 grew 10 dots, B at y 5 moves down 10, but C at y 3,
        // which overlaps A, does not.
        while (!done.empty() && band.objects.at(done.top()).y + band.objects.at(done.top()).h <= o.y + 0.001) {
            shift = qMax(shift, grownBy.at(done.top()));
            done.pop();
        }
        PageItem& item = out.items[i];
        // m_left adds the page's left margin; shift moves the object below grown ones above it.
        item.rect = QRectF(m_left + mmToDots(o.x), mmToDots(o.y) + shift, mmToDots(o.w), mmToDots(o.h));
        switch (o.kind) {
        case ReportObject::Kind::Text:
            layoutText(o, text(o), item, true);
            break;
        case ReportObject::Kind::Line:
            item.kind = PageItem::Kind::Line;
            item.color = o.color;
            item.width = mmToDots(o.lineWidth);
            break;
        case ReportObject::Kind::Rect:
            item.kind = PageItem::Kind::Rect;
            item.color = o.color;
            item.fill = o.fill;
            item.width = mmToDots(o.lineWidth);
            break;
        }
        const double originalBottom = mmToDots(o.y + o.h);
        // This includes the shift the object received, so growth carries down a chain of objects;
        // for lines and rectangles it equals that shift.
        grownBy[i] = item.rect.bottom() - originalBottom;
        done.push(i);
        // A grown or moved object keeps the space it had below it in the band.
        height = qMax(height, item.rect.bottom() + (declared - originalBottom));
        // Only text objects that the deferred predicate selects keep their source, to be filled in
        // after pagination.
        out.source[i] = o.kind == ReportObject::Kind::Text && deferred(o) ? &o : nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const ReportObject& o = band.objects.at(i);
        // Grow objects are stretched only after the final height is known, keeping their declared
        // distance from the band bottom. For example, with a declared height of 20 dots and a
        // bottom at 18, a band of 35 gives a bottom of 33.
        if (o.grow)
            out.items[i].rect.setBottom(height - (declared - mmToDots(o.y + o.h)));
    }
    out.height = height;
    return out;
}

Paginator::Paginator(const ReportTemplate& tpl, PreparedReport& out, Layouter& layouter, double footerHeight)
    : m_tpl(tpl), m_out(out), m_layouter(layouter), m_footerHeight(footerHeight),
      m_paperHeight(mmToDots(tpl.page.paper().height())), m_topMargin(mmToDots(tpl.page.top)),
      m_bottomMargin(mmToDots(tpl.page.bottom))
{
}

void Paginator::addPage()
{
    m_out.pages.append(ReportPage());
    // A new page starts with the previous page's last row, so a page without records reports the
    // last one before it.
    lastRowOfPage.append(lastRowOfPage.isEmpty() ? -1 : lastRowOfPage.last());
    m_y = m_topMargin;
    // The header placed here moves m_y before m_freshTop is taken, so m_freshTop lies just below
    // the header.
    if (onNewPage)
        onNewPage();
    m_freshTop = m_y;
    m_fresh = true;
}

void Paginator::placeFixed(const BandLayout& band)
{
    put(band, m_y);
    m_y += band.height;
}

void Paginator::placeAt(const BandLayout& band, int page, double top)
{
    // Unlike put, this neither reports deferred items nor updates lastRowOfPage.
    ReportPage& p = m_out.pages[page];
    for (int i = 0; i < band.items.size(); ++i) {
        PageItem item = band.items.at(i);
        item.rect.translate(0, top);
        p.items.append(item);
    }
}

void Paginator::put(const BandLayout& band, double top)
{
    const int page = int(m_out.pages.size()) - 1;
    ReportPage& p = m_out.pages[page];
    for (int i = 0; i < band.items.size(); ++i) {
        PageItem item = band.items.at(i);
        item.rect.translate(0, top);
        // The index passed is the one the item gets once appended below.
        if (band.source.at(i) && onDeferred)
            onDeferred(page, int(p.items.size()), band.source.at(i), band.row);
        p.items.append(item);
    }
    if (band.row >= 0)
        lastRowOfPage[page] = band.row;
}

void Paginator::place(BandLayout band)
{
    // Ends when the band fits, or when onNewPage sets stopped.
    while (!stopped) {
        const double avail = footerTop() - m_y;
        if (band.height <= avail + kEps) {
            placeFixed(band);
            m_fresh = false;
            return;
        }
        // A band that fits on an empty page moves there whole.
        if (!m_fresh && band.height <= footerTop() - m_freshTop + kEps) {
            addPage();
            continue;
        }
        double cut = cutPoint(band, avail);
        // A cut at or near zero means the first line of some text crossing avail does not fit.
        if (cut <= kEps) {
            if (!m_fresh) {
                addPage();
                continue;
            }
            // Not even one line fits an empty page: cut through it rather than loop.
            cut = qMax(avail, mmToDots(1));
        }
        // rest's items are measured from the cut, and the loop continues with them on the new
        // page.
        BandLayout first, rest;
        split(band, cut, first, rest);
        placeFixed(first);
        m_fresh = false;
        addPage();
        band = rest;
    }
}

double Paginator::cutPoint(const BandLayout& band, double avail) const
{
    // The highest cut at or above avail that passes between the lines of every text it crosses.
    double cut = avail;
    // Each pass lowers the cut to the top of the first line it crosses. The new cut may cross
    // other texts, so passes repeat until nothing moves. For example, with avail 100 and line tops
    // 80, 92 and 104 at spacing 12, the line at 92 ends at 104, past 100, so the cut becomes 92
    // and then holds. Lines and rectangles are ignored and may be cut anywhere.
    for (;;) {
        double next = cut;
        for (const PageItem& item : band.items) {
            const double top = item.rect.top();
            if (item.kind != PageItem::Kind::Text || top >= next - kEps || item.rect.bottom() <= next + kEps)
                continue;
            const double ascent = m_layouter.ascent(item.style);
            const double spacing = m_layouter.lineSpacing(item.style);
            for (const TextLine& l : item.lines) {
                const double lineTop = top + l.y - ascent;
                if (lineTop + spacing > next + kEps) {
                    // When the crossing line is the first, the cut moves to the item's top so the
                    // whole text goes to the next page.
                    next = qMin(next, item.lines.first().y == l.y ? top : lineTop);
                    break;
                }
            }
        }
        if (next >= cut - kEps)
            return cut;
        cut = next;
    }
}

void Paginator::split(const BandLayout& band, double cut, BandLayout& first, BandLayout& rest) const
{
    first.row = rest.row = band.row;
    first.height = cut;
    rest.height = band.height - cut;
    for (int i = 0; i < band.items.size(); ++i) {
        const PageItem& item = band.items.at(i);
        const ReportObject* source = band.source.at(i);
        const QRectF r = item.rect;
        // A line's rect may run upward, so the lower and higher of its two y values are tested.
        if (item.kind == PageItem::Kind::Line ? qMax(r.top(), r.bottom()) <= cut + kEps : r.bottom() <= cut + kEps) {
            first.items.append(item);
            first.source.append(source);
            continue;
        }
        if (item.kind == PageItem::Kind::Line ? qMin(r.top(), r.bottom()) >= cut - kEps : r.top() >= cut - kEps) {
            PageItem moved = item;
            moved.rect.translate(0, -cut);
            rest.items.append(moved);
            rest.source.append(source);
            continue;
        }
        PageItem upper = item, lower = item;
        if (item.kind == PageItem::Kind::Line) {
            // A slanted or vertical line is cut where it crosses the page break.
            const QPointF a = r.topLeft(), b = r.bottomRight();
            // For example, a=(0,80), b=(40,120) and cut 100 give t=0.5 and m=(20,100). The upper
            // part runs from (0,80) to (20,100); the lower part runs from (20,0) to (40,20) in
            // rest's coordinates.
            const double t = (cut - a.y()) / (b.y() - a.y());
            const QPointF m(a.x() + t * (b.x() - a.x()), cut);
            const QPointF& hi = a.y() < b.y() ? a : b;
            const QPointF& lo = a.y() < b.y() ? b : a;
            upper.rect = QRectF(hi, m);
            lower.rect = QRectF(m - QPointF(0, cut), lo - QPointF(0, cut));
        } else {
            upper.rect.setBottom(cut);
            // The lower part starts at the top of rest.
            lower.rect = QRectF(r.left(), 0, r.width(), r.bottom() - cut);
            if (item.kind == PageItem::Kind::Text) {
                const double ascent = m_layouter.ascent(item.style);
                const double spacing = m_layouter.lineSpacing(item.style);
                upper.lines.clear();
                lower.lines.clear();
                // Line y values are relative to the item's top. The lower part's top is the cut,
                // so each moved line rises by cut minus the item's top.
                const double shift = cut - r.top();
                for (const TextLine& l : item.lines) {
                    // A line stays above when its full spacing ends at or before the cut; cutPoint
                    // puts the cut between lines, so no line is halved.
                    if (r.top() + l.y - ascent + spacing <= cut + kEps) {
                        upper.lines.append(l);
                    } else {
                        TextLine moved = l;
                        moved.y = float(l.y - shift);
                        lower.lines.append(moved);
                    }
                }
            }
        }
        first.items.append(upper);
        first.source.append(source);
        rest.items.append(lower);
        rest.source.append(source);
    }
}

} // namespace zol::report

/*
 * Evaluates a parsed expression tree against an EvalContext. The Evaluator walks the tree
 * recursively: names are resolved through the context, and operators and built-in functions work
 * on QVariant values through shared helpers. Those helpers set the language's rules: how a value
 * becomes a number, a date or a truth value, how two values compare, and how each value prints. An
 * evaluation stops at the first failure, and only the first message and column are kept in the
 * ExprError. forEachName and usesPageNumbers only read or visit the tree, and they are meant to be
 * used once the engine has bound the names.
 */
#include "reports/ReportExpression.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QtNumeric>

#include <cmath>
#include <limits>

namespace zol::report {

namespace {

// A value is missing when it is invalid, null or an empty QString; a text made only of spaces is
// not missing.
bool isMissing(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// Only the signed and unsigned integer types count as whole numbers; Bool is not one of them, so
// callers handle it on its own.
bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumeric(const QVariant& v)
{
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A number from a value: numbers as they are, texts that read as numbers, a missing value as 0.
bool toNumber(const QVariant& v, QVariant& out)
{
    // Treating a missing value as the whole number 0 lets a blank field take part in sums and
    // comparisons without an error.
    if (isMissing(v)) {
        out = qlonglong(0);
        return true;
    }
    // toLongLong would wrap a value above the qlonglong maximum, so such a value becomes a double
    // instead and keeps its size but loses its low digits.
    if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qlonglong>::max())) {
        out = v.toDouble();
        return true;
    }
    if (isIntegral(v)) {
        out = v.toLongLong();
        return true;
    }
    if (isNumeric(v)) {
        out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::Bool) {
        out = qlonglong(v.toBool() ? 1 : 0);
        return true;
    }
    // The text is tried as a whole number first so that "42" stays exact; then a decimal comma is
    // accepted: " 3,5 " gives 3.5, while "1.234,5" turns into "1.234.5" and is not a number.
    if (v.typeId() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        bool ok = false;
        const qlonglong i = t.toLongLong(&ok);
        if (ok) {
            out = i;
            return true;
        }
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        const double d = t.toDouble(&ok);
        if (ok) {
            out = d;
            return true;
        }
    }
    return false;
}

// The shared message for any whole-number result that does not fit in 64 bits, used by arithmetic
// and by negation.
const QString kIntegerOverflow = QStringLiteral("il risultato supera i limiti dei numeri interi");

// A whole number from a number (as toNumber gives it), rounded as Qt rounds; false when it is
// not finite or lies beyond the 64-bit integers, where converting would be undefined.
bool toWhole(const QVariant& number, qlonglong& out)
{
    // Whole numbers pass through unchanged; a real is rounded, so 2.5 gives 3 and 2.4 gives 2.
    if (isIntegral(number)) {
        out = number.toLongLong();
        return true;
    }
    const double d = number.toDouble();
    // 2^63 is exact in a double; anything from there up does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return false;
    out = qRound64(d);
    return true;
}

// A text is read first as an ISO date and then as dd/MM/yyyy. Any other type, or a text in neither
// form, gives an invalid QDate.
QDate toDate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        return d;
    }
    return QDate();
}

// A text is true whenever it is not empty, so the text "0" is true while the number 0 is false.
bool truth(const QVariant& v)
{
    if (isMissing(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid();
    return !v.toString().isEmpty();
}

// -1, 0, 1. A missing value equals the empty text and the number 0.
int compareValues(const QVariant& a, const QVariant& b)
{
    // Two missing values are equal before any type matters.
    const bool ma = isMissing(a), mb = isMissing(b);
    if (ma && mb)
        return 0;
    // When either side is numeric or boolean, both sides are converted to numbers: 5 and "5"
    // compare equal, and so do a missing value and 0. If a side will not convert, as with "abc"
    // against 1, the comparison falls through to the date and text rules.
    if (isNumeric(a) || isNumeric(b) || a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) {
        QVariant x, y;
        if (toNumber(a, x) && toNumber(b, y)) {
            // Two whole numbers are compared as integers, because values above 2^53 can compare
            // equal once they are turned into doubles.
            if (isIntegral(x) && isIntegral(y)) {
                const qlonglong i = x.toLongLong(), j = y.toLongLong();
                return i < j ? -1 : (i > j ? 1 : 0);
            }
            const double i = x.toDouble(), j = y.toDouble();
            return i < j ? -1 : (i > j ? 1 : 0);
        }
    }
    // A missing side sorts before any valid date. When a text side is not a date, the comparison
    // falls through to the printed texts.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) {
        const QDate x = toDate(a), y = toDate(b);
        if ((x.isValid() || ma) && (y.isValid() || mb)) {
            if (!x.isValid())
                return -1;
            if (!y.isValid())
                return 1;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    // The last resort compares the printed texts case-sensitively, code unit by code unit, so "10"
    // sorts before "9".
    const int c = displayText(a).compare(displayText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Computes +, -, * and /. Only Add gets special cases: a missing result, date shifting and text
// joining. On failure it returns false with the message in error, which must not be null.
bool arithmetic(ExprNode::Op op, const QVariant& a, const QVariant& b, QVariant& out, QString* error)
{
    if (op == ExprNode::Add) {
        // A sum of two missing values stays missing, so it prints as empty instead of 0.
        if (isMissing(a) && isMissing(b)) {
            out = QVariant();
            return true;
        }
        // A date plus a real number of days is rounded by toWhole, so adding 2.6 moves the date by
        // 3 days.
        if (a.typeId() == QMetaType::QDate && isNumeric(b)) {
            // A date plus days; a sum beyond the calendar is an error, not a wrapped number.
            const QDate d = a.toDate();
            qlonglong days = 0, day = 0;
            if (!d.isValid()) {
                out = QVariant();
                return true;
            }
            const QDate sum =
                toWhole(b, days) && !qAddOverflow(d.toJulianDay(), days, &day) ? QDate::fromJulianDay(day) : QDate();
            if (!sum.isValid()) {
                *error = QStringLiteral("la data risultante è fuori dal calendario");
                return false;
            }
            out = sum;
            return true;
        }
        // A missing side counts as a number only when the other side is a number: missing + 2
        // gives 2, "A" + 1 gives "A1", and missing + "x" gives "x".
        const bool numA = isNumeric(a) || (isMissing(a) && isNumeric(b));
        const bool numB = isNumeric(b) || (isMissing(b) && isNumeric(a));
        if (!(numA && numB)) {
            out = displayText(a) + displayText(b);
            return true;
        }
    }
    // Sub, Mul and Div, and any Add that is neither a text join nor a date sum, need two numbers.
    // The message names a, or b when a does convert.
    QVariant x, y;
    if (!toNumber(a, x) || !toNumber(b, y)) {
        *error = QStringLiteral("il valore \"%1\" non è un numero").arg(displayText(toNumber(a, x) ? b : a));
        return false;
    }
    // Division always gives a real, so 7 / 2 is 3.5. A missing divisor converts to 0, so it is a
    // division-by-zero error.
    if (op == ExprNode::Div) {
        if (y.toDouble() == 0.0) {
            *error = QStringLiteral("divisione per zero");
            return false;
        }
        out = x.toDouble() / y.toDouble();
        return true;
    }
    if (isIntegral(x) && isIntegral(y)) {
        // Whole numbers stay whole; a result that does not fit is an error (never a wrap).
        const qlonglong i = x.toLongLong(), j = y.toLongLong();
        qlonglong r = 0;
        const bool overflow = op == ExprNode::Add   ? qAddOverflow(i, j, &r)
                              : op == ExprNode::Sub ? qSubOverflow(i, j, &r)
                                                    : qMulOverflow(i, j, &r);
        if (overflow) {
            *error = kIntegerOverflow;
            return false;
        }
        out = r;
        return true;
    }
    // When either side is real, the operation is done in doubles, with no overflow check.
    const double i = x.toDouble(), j = y.toDouble();
    out = op == ExprNode::Add ? i + j : (op == ExprNode::Sub ? i - j : i * j);
    return true;
}

// Holds the context and the error sink for one evaluation; it keeps no other state between nodes.
class Evaluator
{
public:
    Evaluator(EvalContext& context, ExprError* error) : m_context(context), m_error(error) {}

    // Dispatches on the node kind and writes the value into out. It returns false after the first
    // failure, and every caller passes that false up without evaluating anything more.
    bool eval(const ExprNode& n, QVariant& out)
    {
        switch (n.kind) {
        case ExprNode::Kind::Literal:
            out = n.value;
            return true;
        case ExprNode::Kind::Name:
            switch (n.ref) {
            case NameRef::Variable:
                out = n.value;
                return true;
            case NameRef::Field:
                out = m_context.fieldValue(n.fieldIndex);
                return true;
            case NameRef::Unbound:
                return fail(n, QStringLiteral("campo o variabile sconosciuta: %1").arg(n.name));
            // The remaining references (Page, Pages, Today, Row) are asked of the context.
            default:
                out = m_context.special(n.ref);
                return true;
            }
        case ExprNode::Kind::Unary: {
            QVariant v;
            if (!eval(*n.args[0], v))
                return false;
            if (n.op == ExprNode::Not) {
                // Not always gives a bool, whatever the operand's type.
                out = !truth(v);
                return true;
            }
            QVariant num;
            if (!toNumber(v, num))
                return fail(n, QStringLiteral("il valore \"%1\" non è un numero").arg(displayText(v)));
            if (!isIntegral(num)) {
                out = -num.toDouble();
                return true;
            }
            // The negative of the smallest 64-bit integer does not fit, so it is reported instead
            // of wrapping.
            if (num.toLongLong() == std::numeric_limits<qlonglong>::min())
                return fail(n, kIntegerOverflow);
            out = -num.toLongLong();
            return true;
        }
        case ExprNode::Kind::Binary:
            return binaryOp(n, out);
        case ExprNode::Kind::Call:
            return call(n, out);
        case ExprNode::Kind::UserCall: {
            // The handler gets the slot holding the call as written: a name that nobody
            // knows then shows itself in the report instead of vanishing.
            out = n.source;
            QString why;
            if (!m_context.userFunction(n, out, &why))
                return fail(n, why);
            return true;
        }
        }
        return false;
    }

private:
    // Only the first failure is recorded. Inner nodes fail before their parents, so the message
    // and column describe the deepest failing node.
    bool fail(const ExprNode& n, const QString& message)
    {
        if (m_error && m_error->message.isEmpty()) {
            m_error->message = message;
            m_error->column = n.column;
        }
        return false;
    }

    bool binaryOp(const ExprNode& n, QVariant& out)
    {
        QVariant a;
        if (!eval(*n.args[0], a))
            return false;
        // And and Or evaluate the right side only when it can change the result, so its errors do
        // not appear otherwise. The result is always a bool: 'x' OR 0 gives true, not 'x'.
        if (n.op == ExprNode::And || n.op == ExprNode::Or) {
            const bool left = truth(a);
            if (n.op == ExprNode::And ? !left : left) {
                out = left;
                return true;
            }
            QVariant b;
            if (!eval(*n.args[1], b))
                return false;
            out = truth(b);
            return true;
        }
        QVariant b;
        if (!eval(*n.args[1], b))
            return false;
        switch (n.op) {
        case ExprNode::Eq:
            out = compareValues(a, b) == 0;
            return true;
        case ExprNode::Ne:
            out = compareValues(a, b) != 0;
            return true;
        case ExprNode::Lt:
            out = compareValues(a, b) < 0;
            return true;
        case ExprNode::Le:
            out = compareValues(a, b) <= 0;
            return true;
        case ExprNode::Gt:
            out = compareValues(a, b) > 0;
            return true;
        case ExprNode::Ge:
            out = compareValues(a, b) >= 0;
            return true;
        // Every other operator reaching here is Add, Sub, Mul or Div.
        default: {
            QString why;
            if (!arithmetic(n.op, a, b, out, &why))
                return fail(n, why);
            return true;
        }
        }
    }

    bool call(const ExprNode& n, QVariant& out)
    {
        // The parser guarantees three arguments. Only the chosen branch is evaluated, so an error
        // in the other one goes unnoticed.
        if (n.name == QLatin1String("IIF")) {
            QVariant cond;
            if (!eval(*n.args[0], cond))
                return false;
            return eval(*n.args[truth(cond) ? 1 : 2], out);
        }
        if (n.name == QLatin1String("IFEMPTY")) {
            // The first value, or the second when the first is empty (evaluated once).
            if (!eval(*n.args[0], out))
                return false;
            return !isMissing(out) || eval(*n.args[1], out);
        }
        // Every other built-in evaluates all its arguments first, so a failing argument fails the
        // call even when the function would ignore it.
        std::vector<QVariant> v(n.args.size());
        for (size_t i = 0; i < n.args.size(); ++i)
            if (!eval(*n.args[i], v[i]))
                return false;
        // Built once and shared: dates and numbers are formatted with Italian names and
        // separators.
        static const QLocale italian(QLocale::Italian, QLocale::Italy);
        if (n.name == QLatin1String("FORMATDATE")) {
            const QDate d = toDate(v[0]);
            // A missing value is checked after toDate but before the validity test, so it prints
            // as empty instead of raising the not-a-date error.
            if (isMissing(v[0])) {
                out = QString();
                return true;
            }
            if (!d.isValid())
                return fail(n, QStringLiteral("il valore \"%1\" non è una data").arg(displayText(v[0])));
            const QString format = v.size() > 1 ? displayText(v[1]) : QStringLiteral("dd/MM/yyyy");
            out = italian.toString(d, format);
            return true;
        }
        if (n.name == QLatin1String("FORMATNUMBER")) {
            QVariant num;
            if (!toNumber(v[0], num))
                return fail(n, QStringLiteral("il valore \"%1\" non è un numero").arg(displayText(v[0])));
            // The decimals default to 0 and are clamped to 0..10. For example,
            // FORMATNUMBER(1234.5, 2) gives "1.234,50", and a request for 15 decimals gives 10.
            QVariant dec = qlonglong(0);
            qlonglong decimals = 0;
            if (v.size() > 1 && (!toNumber(v[1], dec) || !toWhole(dec, decimals)))
                return fail(n, QStringLiteral("numero di decimali non valido"));
            out = italian.toString(num.toDouble(), 'f', int(qBound(qlonglong(0), decimals, qlonglong(10))));
            return true;
        }
        // The text functions work on the printed form of the first argument, so LEN(12.5) is 4,
        // the length of "12,5".
        const QString text = displayText(v[0]);
        if (n.name == QLatin1String("UPPER"))
            out = text.toUpper();
        else if (n.name == QLatin1String("LOWER"))
            out = text.toLower();
        else if (n.name == QLatin1String("TRIM"))
            out = text.trimmed();
        else if (n.name == QLatin1String("LEN"))
            out = qlonglong(text.size());
        else if (n.name == QLatin1String("STR"))
            out = text;
        else if (n.name == QLatin1String("SUBSTR")) {
            QVariant start, len = qlonglong(-1);
            qlonglong first = 0, count = -1;
            // The parser guarantees a second argument. Without a third one the length stays -1,
            // and both values must convert to whole numbers.
            if (!toNumber(v[1], start) || (v.size() > 2 && !toNumber(v[2], len)) || !toWhole(start, first) ||
                !toWhole(len, count))
                return fail(n, QStringLiteral("SUBSTR vuole posizione e lunghezza numeriche"));
            // Positions are 1-based, and anything below 1 counts as 1: SUBSTR('abcdef', 2, 3)
            // gives from 1 and count 3, and so "bcd".
            const qlonglong from = qMax<qlonglong>(1, first) - 1;
            // A negative length takes the rest of the text, as does one longer than the text.
            count = count < 0 ? -1 : qMin<qlonglong>(count, text.size());
            // A start past the end gives the empty text; QString::mid takes a count of -1 as the
            // rest of the text.
            out = from >= text.size() ? QString() : text.mid(qsizetype(from), qsizetype(count));
        } else
            return fail(n, QStringLiteral("funzione sconosciuta: %1").arg(n.name));
        return true;
    }

    // A reference: the context must outlive the Evaluator. evaluate keeps both inside one call.
    EvalContext& m_context;
    ExprError* m_error;
};

} // namespace

// Visits Name nodes in pre-order, parent before children. A UserCall node has no args once it is
// parsed, so names written inside its arguments are never visited.
void forEachName(ExprNode& node, const std::function<void(ExprNode&)>& visit)
{
    if (node.kind == ExprNode::Kind::Name)
        visit(node);
    for (auto& a : node.args)
        forEachName(*a, visit);
}

// The test reads ref, which stays Unbound until binding, so it gives false on a tree that has not
// been bound.
bool usesPageNumbers(const ExprNode& node)
{
    if (node.kind == ExprNode::Kind::Name && (node.ref == NameRef::Pages || node.ref == NameRef::Page))
        return true;
    for (const auto& a : node.args)
        if (usesPageNumbers(*a))
            return true;
    return false;
}

// Each call builds a fresh Evaluator, so nothing carries over from one evaluation to the next.
bool evaluate(const ExprNode& node, EvalContext& context, QVariant& result, ExprError* error)
{
    Evaluator e(context, error);
    return e.eval(node, result);
}

// Produces the printed form used for output, text joins, text comparisons and the text functions.
QString displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Sì") : QStringLiteral("No");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A whole double below 10^15 prints with no decimals: 3.0 gives "3". Any other double
        // prints with up to 15 significant digits and a decimal comma: 2.5 gives "2,5".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    default:
        if (isIntegral(value))
            return QString::number(value.toLongLong());
        return value.toString();
    }
}

} // namespace zol::report

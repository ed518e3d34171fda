/*
 * Parses the template expression text into an ExprNode tree with a recursive-descent parser.
 * advance turns the text into one lookahead token at a time, stored in m_tok. The grammar
 * functions run from the loosest level to the tightest: or, and, not, one comparison, + and -, *
 * and /, unary minus, then primary. Each consumes its tokens and returns a node, or nullptr after
 * recording the first error and its 1-based column. Two counters keep recursion bounded: the open
 * bracket, call and sign levels, and each node's height, computed as the tree is built bottom-up.
 * Calls of known built-ins have their argument count checked here; any other call becomes a
 * UserCall that keeps only its source text and argument texts.
 */
#include "reports/ReportExpression.h"

namespace zol::report {

namespace {

// start and end are offsets into the text, with end exclusive. A Number token holds a qlonglong or
// a double in number.
struct Token
{
    enum Type { End, Number, String, Ident, Symbol };
    Type type = End;
    QString text; // identifier, symbol or the string literal's value
    QVariant number;
    int start = 0; // offset in the expression text
    int end = 0;
};

struct BuiltinDef
{
    const char* name;
    int minArgs;
    int maxArgs;
};

// Lookup is case-insensitive, and the counts are enforced when the call is parsed, so the
// evaluator can index args without checking. builtinFunctions lists the names in this order.
const BuiltinDef kBuiltins[] = {
    {"IIF", 3, 3},  {"FORMATDATE", 1, 2}, {"FORMATNUMBER", 1, 2}, {"UPPER", 1, 1}, {"LOWER", 1, 1},
    {"TRIM", 1, 1}, {"LEN", 1, 1},        {"SUBSTR", 2, 3},       {"STR", 1, 1},   {"IFEMPTY", 2, 2},
};

const BuiltinDef* builtin(const QString& name)
{
    for (const BuiltinDef& b : kBuiltins)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

class Parser
{
public:
    // The Parser keeps a reference to the text, so the text must outlive it. parseExpression keeps
    // both within one call.
    Parser(const QString& text, ExprError* error) : m_text(text), m_error(error) {}

    // The length limit is checked before any tokenizing. After the root is parsed, every token
    // must have been used: "1 2" reports unexpected text "2" at column 3.
    ExprPtr parse()
    {
        if (m_text.size() > kMaxExpressionLength)
            return fail(QStringLiteral("espressione troppo lunga (%1 caratteri, al massimo %2)")
                            .arg(m_text.size())
                            .arg(kMaxExpressionLength),
                        0);
        if (!advance())
            return nullptr;
        if (m_tok.type == Token::End)
            return fail(QStringLiteral("espressione vuota"), 0);
        std::unique_ptr<ExprNode> root = orExpr();
        if (!root)
            return nullptr;
        if (m_tok.type != Token::End)
            return fail(QStringLiteral("testo inatteso \"%1\"").arg(m_text.mid(m_tok.start, m_tok.end - m_tok.start)),
                        m_tok.start);
        // The single owner passes from the unique_ptr to the shared ExprPtr.
        return ExprPtr(root.release());
    }

private:
    // Returning nullptr_t lets any node-returning method write return fail(...); the methods that
    // return bool use the comma form "fail(...), false". The offset is 0-based, and the column
    // stored is one more.
    std::nullptr_t fail(const QString& message, int offset)
    {
        if (m_error && m_error->message.isEmpty()) {
            m_error->message = message;
            m_error->column = offset + 1;
        }
        m_failed = true;
        return nullptr;
    }

    // Reads the next token starting at m_pos, skipping white space. m_pos moves past a token only
    // when the token is read successfully.
    bool advance()
    {
        int i = m_pos;
        while (i < m_text.size() && m_text.at(i).isSpace())
            ++i;
        m_tok = Token();
        m_tok.start = i;
        if (i >= m_text.size()) {
            m_tok.type = Token::End;
            m_tok.end = m_pos = i;
            return true;
        }
        const QChar c = m_text.at(i);
        // Numbers have no sign and no exponent. A '.' belongs to the number only when a digit
        // follows it, so "12." is the number 12 followed by the symbol '.'.
        if (c.isDigit()) {
            int j = i;
            while (j < m_text.size() && m_text.at(j).isDigit())
                ++j;
            bool isReal = false;
            if (j + 1 < m_text.size() && m_text.at(j) == QLatin1Char('.') && m_text.at(j + 1).isDigit()) {
                isReal = true;
                ++j;
                while (j < m_text.size() && m_text.at(j).isDigit())
                    ++j;
            }
            const QString digits = m_text.mid(i, j - i);
            bool ok = false;
            m_tok.type = Token::Number;
            m_tok.number = isReal ? QVariant(digits.toDouble(&ok)) : QVariant(digits.toLongLong(&ok));
            // An integer literal too large for 64 bits makes toLongLong fail and is reported, not
            // wrapped.
            if (!ok)
                return fail(QStringLiteral("numero non valido \"%1\"").arg(digits), i), false;
            m_tok.end = m_pos = j;
            return true;
        }
        if (c == QLatin1Char('\'')) {
            QString value;
            int j = i + 1;
            for (;;) {
                if (j >= m_text.size())
                    return fail(QStringLiteral("testo tra apici non chiuso"), i), false;
                // A doubled quote inside a string stands for one quote: 'it''s' gives it's.
                if (m_text.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < m_text.size() && m_text.at(j + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += m_text.at(j++);
            }
            m_tok.type = Token::String;
            m_tok.text = value;
            m_tok.end = m_pos = j;
            return true;
        }
        // Identifiers start with a letter or an underscore, and Unicode letters count. Keywords
        // such as AND are ordinary identifiers, told apart later by isKeyword.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < m_text.size() && (m_text.at(j).isLetterOrNumber() || m_text.at(j) == QLatin1Char('_')))
                ++j;
            m_tok.type = Token::Ident;
            m_tok.text = m_text.mid(i, j - i);
            m_tok.end = m_pos = j;
            return true;
        }
        // The two-character symbols are tried first, so "<=" is not read as "<" followed by "=". A
        // lone "!" is not a symbol and is reported.
        static const char* const twoChar[] = {"<>", "<=", ">=", "!="};
        for (const char* s : twoChar) {
            if (m_text.mid(i, 2) == QLatin1String(s)) {
                m_tok.type = Token::Symbol;
                m_tok.text = QString::fromLatin1(s);
                m_tok.end = m_pos = i + 2;
                return true;
            }
        }
        if (QStringLiteral("+-*/=<>(),.").contains(c)) {
            m_tok.type = Token::Symbol;
            m_tok.text = c;
            m_tok.end = m_pos = i + 1;
            return true;
        }
        return fail(QStringLiteral("carattere inatteso \"%1\"").arg(c), i), false;
    }

    bool isSymbol(const char* s) const { return m_tok.type == Token::Symbol && m_tok.text == QLatin1String(s); }
    bool isKeyword(const char* s) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }

    // Brackets, call arguments and chains of signs make the parser recurse: each level is
    // counted while it is open, and too many stop the parse before the stack runs out.
    class Nesting
    {
    public:
        // The counter goes up while a guarded level is open and comes down when it closes, so it
        // counts the levels on the current call path. Copying is deleted so that one level can
        // never be decremented twice.
        explicit Nesting(Parser& p) : m_p(p) { ++m_p.m_nesting; }
        ~Nesting() { --m_p.m_nesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        bool tooDeep() const { return m_p.m_nesting > kMaxExpressionNesting; }

    private:
        Parser& m_p;
    };

    std::nullptr_t tooDeep(int offset)
    {
        return fail(QStringLiteral("espressione annidata troppo a fondo (più di %1 livelli di parentesi, funzioni o "
                                   "segni)")
                        .arg(kMaxExpressionNesting),
                    offset);
    }

    // Evaluation walks the tree recursively: its height is bounded too. A long chain such as
    // 1 + 1 + 1 ... is flat to read but makes one level per operand.
    bool tooTall(ExprNode& n)
    {
        // Children are built before their parent, so their heights are already known; a leaf keeps
        // the default of 1. In 1+2+3, the inner sum has height 2 and the outer one 3.
        int below = 0;
        for (const auto& a : n.args)
            below = qMax(below, a->height);
        n.height = below + 1;
        if (n.height <= kMaxExpressionHeight)
            return false;
        fail(QStringLiteral("espressione troppo complessa (più di %1 operazioni concatenate o annidate)")
                 .arg(kMaxExpressionHeight),
             n.column - 1);
        return true;
    }

    std::unique_ptr<ExprNode> binary(ExprNode::Op op, std::unique_ptr<ExprNode> l, std::unique_ptr<ExprNode> r,
                                     int column)
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->op = op;
        n->column = column;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        // On failure the returned null pointer drops n, and both operands are destroyed with it.
        if (tooTall(*n))
            return nullptr;
        return n;
    }

    // Every bracket, every call argument and the whole expression enter here, so one Nesting level
    // is counted for each. Or is left-associative.
    std::unique_ptr<ExprNode> orExpr()
    {
        Nesting level(*this);
        if (level.tooDeep())
            return tooDeep(m_tok.start);
        auto left = andExpr();
        while (left && isKeyword("OR")) {
            // The operator's 1-based column becomes the node's column, so errors in the node point
            // at the operator.
            const int col = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto right = andExpr();
            if (!right)
                return nullptr;
            left = binary(ExprNode::Or, std::move(left), std::move(right), col);
        }
        return left;
    }

    std::unique_ptr<ExprNode> andExpr()
    {
        auto left = notExpr();
        while (left && isKeyword("AND")) {
            const int col = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto right = notExpr();
            if (!right)
                return nullptr;
            left = binary(ExprNode::And, std::move(left), std::move(right), col);
        }
        return left;
    }

    std::unique_ptr<ExprNode> notExpr()
    {
        // Each NOT counts as a nesting level, so "not not not x" uses three levels, and NOT
        // applies to the whole comparison after it.
        if (isKeyword("NOT")) {
            Nesting level(*this);
            if (level.tooDeep())
                return tooDeep(m_tok.start);
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Kind::Unary;
            n->op = ExprNode::Not;
            n->column = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto operand = notExpr();
            if (!operand)
                return nullptr;
            n->args.push_back(std::move(operand));
            if (tooTall(*n))
                return nullptr;
            return n;
        }
        return comparison();
    }

    // At most one comparison is allowed, with no loop. In "a < b < c" the second "<" is left over
    // and is reported as unexpected text at top level, or as a missing ")" inside brackets.
    std::unique_ptr<ExprNode> comparison()
    {
        auto left = additive();
        if (!left || m_tok.type != Token::Symbol)
            return left;
        static const struct
        {
            const char* sym;
            ExprNode::Op op;
        } ops[] = {{"=", ExprNode::Eq},  {"<>", ExprNode::Ne}, {"!=", ExprNode::Ne}, {"<", ExprNode::Lt},
                   {"<=", ExprNode::Le}, {">", ExprNode::Gt},  {">=", ExprNode::Ge}};
        for (const auto& o : ops) {
            if (isSymbol(o.sym)) {
                const int col = m_tok.start + 1;
                if (!advance())
                    return nullptr;
                auto right = additive();
                if (!right)
                    return nullptr;
                return binary(o.op, std::move(left), std::move(right), col);
            }
        }
        return left;
    }

    // Left-associative, so 10-3-2 is (10-3)-2, which is 5. Since the operands come from
    // multiplicative, * and / bind tighter than + and -.
    std::unique_ptr<ExprNode> additive()
    {
        auto left = multiplicative();
        while (left && (isSymbol("+") || isSymbol("-"))) {
            const ExprNode::Op op = isSymbol("+") ? ExprNode::Add : ExprNode::Sub;
            const int col = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto right = multiplicative();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right), col);
        }
        return left;
    }

    std::unique_ptr<ExprNode> multiplicative()
    {
        auto left = unary();
        while (left && (isSymbol("*") || isSymbol("/"))) {
            const ExprNode::Op op = isSymbol("*") ? ExprNode::Mul : ExprNode::Div;
            const int col = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto right = unary();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right), col);
        }
        return left;
    }

    // The minus binds tighter than * and /, so -2*3 is (-2)*3. Each minus also counts as a nesting
    // level.
    std::unique_ptr<ExprNode> unary()
    {
        if (isSymbol("-")) {
            Nesting level(*this);
            if (level.tooDeep())
                return tooDeep(m_tok.start);
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Kind::Unary;
            n->op = ExprNode::Neg;
            n->column = m_tok.start + 1;
            if (!advance())
                return nullptr;
            auto operand = unary();
            if (!operand)
                return nullptr;
            n->args.push_back(std::move(operand));
            if (tooTall(*n))
                return nullptr;
            return n;
        }
        return primary();
    }

    std::unique_ptr<ExprNode> primary()
    {
        auto n = std::make_unique<ExprNode>();
        n->column = m_tok.start + 1;
        switch (m_tok.type) {
        case Token::Number:
        case Token::String:
            n->kind = ExprNode::Kind::Literal;
            n->value = m_tok.type == Token::Number ? m_tok.number : QVariant(m_tok.text);
            if (!advance())
                return nullptr;
            return n;
        case Token::Symbol:
            // A bracket makes no node of its own; the inner node is returned with its own column,
            // and the node prepared above is discarded.
            if (isSymbol("(")) {
                if (!advance())
                    return nullptr;
                auto inner = orExpr();
                if (!inner)
                    return nullptr;
                if (!isSymbol(")"))
                    return fail(QStringLiteral("manca \")\""), m_tok.start);
                if (!advance())
                    return nullptr;
                return inner;
            }
            break;
        case Token::Ident:
            return nameOrCall(std::move(n));
        case Token::End:
            // Running out of tokens where a value is needed, as in "1 +", is reported as
            // incomplete.
            return fail(QStringLiteral("espressione incompleta"), m_tok.start);
        }
        return fail(QStringLiteral("testo inatteso \"%1\"").arg(m_tok.text), m_tok.start);
    }

    // Receives a node whose column is already set and turns it into a qualified field, a plain
    // name, a built-in Call or a UserCall, depending on the tokens after the identifier.
    std::unique_ptr<ExprNode> nameOrCall(std::unique_ptr<ExprNode> n)
    {
        const int callStart = m_tok.start;
        n->name = m_tok.text;
        if (!advance())
            return nullptr;
        if (isSymbol(".")) {
            // frDB1.FIELD: a field of the master data source, whatever variables exist.
            if (n->name.compare(QLatin1String("frDB1"), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("sorgente dati sconosciuta \"%1\" (si usa frDB1)").arg(n->name), callStart);
            if (!advance())
                return nullptr;
            if (m_tok.type != Token::Ident)
                return fail(QStringLiteral("manca il nome del campo dopo \"frDB1.\""), m_tok.start);
            n->name = m_tok.text;
            n->qualified = true;
            n->kind = ExprNode::Kind::Name;
            if (!advance())
                return nullptr;
            return n;
        }
        // A name with no bracket after it stays an unbound Name for the engine to resolve.
        if (!isSymbol("(")) {
            n->kind = ExprNode::Kind::Name;
            return n;
        }
        // A call: arguments are parsed (they must be expressions) and kept as written too.
        if (!advance())
            return nullptr;
        // "f()" is allowed and gives zero arguments; the built-in count check below can still
        // reject it.
        if (!isSymbol(")")) {
            for (;;) {
                const int argStart = m_tok.start;
                auto arg = orExpr();
                if (!arg)
                    return nullptr;
                // Each argument text runs from its first token up to the ',' or ')' after it,
                // trimmed: in f(a + 1 , b) the first text is "a + 1".
                n->argTexts << m_text.mid(argStart, m_tok.start - argStart).trimmed();
                n->args.push_back(std::move(arg));
                if (isSymbol(",")) {
                    if (!advance())
                        return nullptr;
                    continue;
                }
                if (isSymbol(")"))
                    break;
                return fail(QStringLiteral("manca \")\" dopo gli argomenti di %1").arg(n->name), m_tok.start);
            }
        }
        // The end of the closing ')' token, so source covers the call from its name up to and
        // including the bracket.
        const int callEnd = m_tok.end;
        if (!advance())
            return nullptr;
        // The height is checked while the arguments are still attached, so a UserCall with deep
        // arguments is rejected too.
        if (tooTall(*n))
            return nullptr;
        const int count = int(n->args.size());
        if (const BuiltinDef* b = builtin(n->name)) {
            if (count < b->minArgs || count > b->maxArgs) {
                const QString expected = b->minArgs == b->maxArgs
                                             ? QString::number(b->minArgs)
                                             : QStringLiteral("da %1 a %2").arg(b->minArgs).arg(b->maxArgs);
                return fail(
                    QStringLiteral("%1 vuole %2 argomenti, ne ha %3").arg(n->name.toUpper(), expected).arg(count),
                    callStart);
            }
            n->kind = ExprNode::Kind::Call;
            // Built-in names are stored in upper case, because the evaluator compares them
            // exactly. Their argument texts are dropped, as only a UserCall uses them.
            n->name = n->name.toUpper();
            n->argTexts.clear();
            return n;
        }
        // A UserCall allows at most three arguments.
        if (count > 3)
            return fail(QStringLiteral("la funzione %1 ha più di tre argomenti").arg(n->name), callStart);
        n->kind = ExprNode::Kind::UserCall;
        n->source = m_text.mid(callStart, callEnd - callStart);
        // The handler evaluates the argument texts itself; the parsed form only checked them.
        n->args.clear();
        return n;
    }

    const QString& m_text;
    ExprError* m_error;
    int m_pos = 0;
    Token m_tok;
    int m_nesting = 0;
    bool m_failed = false;
};

} // namespace

ExprPtr parseExpression(const QString& text, ExprError* error)
{
    Parser p(text, error);
    return p.parse();
}

// Gives the names in the order of kBuiltins, upper case as they are written there.
QStringList builtinFunctions()
{
    QStringList out;
    for (const BuiltinDef& b : kBuiltins)
        out << QString::fromLatin1(b.name);
    return out;
}

} // namespace zol::report

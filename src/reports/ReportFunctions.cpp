/*
 * Provides report functions that turn a request id into text. installReportFunctions stores the
 * data module in a static guarded pointer and registers a default callback with ReportEngine,
 * which forwards every call to fr1UserFunction. That function matches the called name against
 * kFunctions without regard to case, evaluates the first argument to get the id, and runs the
 * matching SQL on the module's Q2 query. It then builds one text from the rows: the first row
 * alone, or one line per row ended by a carriage return. cadastralLine pads the cadastral fields
 * into fixed-width columns.
 */
#include "reports/ReportFunctions.h"

#include "archive/Tdm.h"
#include "reports/ReportEngine.h"

#include <QPointer>

namespace zol {

namespace {

// Picks the branch of fr1UserFunction that formats the rows.
enum class Fn { Rich, Beneficiari, Professionisti, Imprese, Catasto };

struct FunctionDef
{
    // Compared with the called function's name without regard to case.
    const char* name;
    Fn fn;
    // Each statement has the single parameter :id, bound to the evaluated first argument.
    const char* sql;
};

// The details of a request in the order they were entered (their keys): the server archive
// gives rows in no particular order unless asked.
const FunctionDef kFunctions[] = {
    {"RPRICH", Fn::Rich, "select * from RICHIEDENTI where ID_RICHIEDENTE = :id"},
    {"RPBENEFICIARI", Fn::Beneficiari,
     "select R.* from RICHIEDENTI R\n"
     "join BENEFICIARI B on (R.ID_RICHIEDENTE = B.ID_RICHIEDENTE)\n"
     "where (B.ID_RICHIESTA = :id)\n"
     "order by B.ID_BENEFICIARIO"},
    {"RPPROFESSIONISTI", Fn::Professionisti,
     "select P.* from PROFESSIONISTI P\n"
     "join MDPROF M on (P.ID_PROFESSIONISTA = CAST(M.ID_PROFESSIONISTA as INTEGER))\n"
     "where (M.ID_RICHIESTA = :id)\n"
     "order by M.ID_MDPROF"},
    {"RPIMPRESE", Fn::Imprese,
     "select I.* from IMPRESE I\n"
     "join MDIMPR M on (I.ID_IMPRESA = M.ID_IMPRESA)\n"
     "where (M.ID_RICHIESTA = :id)\n"
     "order by M.ID_MDIMPR"},
    {"RPCATASTO", Fn::Catasto,
     "select * from CATASTO\n"
     "where (ID_RICHIESTA = :id)\n"
     "order by ID_CATASTO"},
};

// Ends each line of a multi-row result; the layout code turns carriage returns back into line
// breaks.
const QChar kCr(13);

// An applicant or beneficiary: a subject ("A") by its name, anyone else as surname and name.
QString partyText(const Dataset& q, int row)
{
    const auto text = [&](const char* field) { return q.valueAt(row, QLatin1String(field)).toString(); };
    // Any kind other than "A", including an empty one, takes the surname-and-name form.
    const QString name = text("TIPO_RICHIEDENTE") == QLatin1String("A")
                             ? text("AZ_DENOMINAZIONE")
                             : text("PERS_COGNOME") + QLatin1Char(' ') + text("PERS_NOME");
    return name + QStringLiteral(" (") + text("PERS_CF") + QLatin1Char(')');
}

QPointer<Tdm>& installedModule()
{
    // A function-local static, so one module serves every report; QPointer becomes null when the
    // module is destroyed.
    static QPointer<Tdm> dm;
    return dm;
}

} // namespace

QString cadastralLine(const QString& tipoUnita, const QString& sezione, const QString& foglio,
                      const QString& particella, const QString& estParticella, const QString& tipoParticella,
                      const QString& subalterno)
{
    const QChar blank(QLatin1Char(' '));
    // Fields are right-justified to widths 3, 5, 5, 4, 1 and 4, each followed by one space, then a
    // carriage return. For example, foglio "12" becomes "   12"; longer values are not truncated
    // and widen the line.
    return tipoUnita + blank + sezione.rightJustified(3, blank) + blank + foglio.rightJustified(5, blank) + blank +
           particella.rightJustified(5, blank) + blank + estParticella.rightJustified(4, blank) + blank +
           tipoParticella.rightJustified(1, blank) + blank + subalterno.rightJustified(4, blank) + blank + kCr;
}

void fr1UserFunction(Tdm& dm, ReportEngine& engine, const QString& name, const QString& p1, const QString& p2,
                     const QString& p3, QVariant& val)
{
    Q_UNUSED(p2);
    Q_UNUSED(p3);
    // The loop does not stop at a match, so the last entry with that name is used. An unknown name
    // returns with val unchanged.
    const FunctionDef* def = nullptr;
    for (const FunctionDef& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            def = &f;
    if (!def)
        return;

    QString error;
    QVariant arg;
    // p1 is an expression, not a literal id; when it fails to evaluate, the error goes to the
    // engine and nothing is read.
    if (!engine.evaluate(p1, arg, &error)) {
        engine.raiseError(error);
        return;
    }
    // A numeric value converts directly; otherwise the trimmed text is parsed, so " 42 " gives 42
    // and non-numeric text gives 0.
    bool isNumber = false;
    qlonglong id = arg.toLongLong(&isNumber);
    if (!isNumber)
        id = arg.toString().trimmed().toLongLong();

    // Q2 belongs to the module, so it is closed and its parameters are cleared before new SQL is
    // set, and it is closed again on each exit after being opened.
    Query& q = dm.Q2;
    q.close();
    q.clearParams();
    q.setSql(QString::fromLatin1(def->sql));
    q.setParam(QStringLiteral("id"), id);
    if (!q.open()) {
        engine.raiseError(QStringLiteral("lettura dell'archivio non riuscita: %1").arg(q.errorString()));
        q.close();
        return;
    }
    QString text;
    const int rows = q.rowCount();
    const auto field = [&](int row, const char* f) { return q.valueAt(row, QLatin1String(f)).toString(); };
    switch (def->fn) {
    case Fn::Rich:
        // Only the first row is used, even if several match.
        if (rows > 0) {
            text = partyText(q, 0);
        } else {
            // No such applicant: empty kind, names and code.
            text = QStringLiteral("  ()");
        }
        break;
    case Fn::Beneficiari:
        for (int r = 0; r < rows; ++r)
            text += partyText(q, r) + kCr;
        break;
    case Fn::Professionisti:
        for (int r = 0; r < rows; ++r)
            text += field(r, "COGNOME") + QLatin1Char(' ') + field(r, "NOME") + QStringLiteral(" (") +
                    field(r, "CODICE_FISCALE") + QLatin1Char(')') + kCr;
        break;
    case Fn::Imprese:
        for (int r = 0; r < rows; ++r)
            text += field(r, "DENOMINAZIONE") + QStringLiteral(" (") + field(r, "PARTITA_IVA") + QLatin1Char(')') + kCr;
        break;
    case Fn::Catasto:
        for (int r = 0; r < rows; ++r)
            text +=
                cadastralLine(field(r, "TIPO_UNITA"), field(r, "SEZIONE"), field(r, "FOGLIO"), field(r, "PARTICELLA"),
                              field(r, "EST_PARTICELLA"), field(r, "TIPO_PARTICELLA"), field(r, "SUBALTERNO"));
        break;
    }
    q.close();
    val = text;
}

void installReportFunctions(Tdm& dm)
{
    // Installing again replaces the module used by every later report call.
    installedModule() = &dm;
    ReportEngine::setDefaultUserFunction([](ReportEngine& engine, const QString& name, const QString& p1,
                                            const QString& p2, const QString& p3, QVariant& val) {
        // Checked on each call because the module may have been destroyed since it was installed.
        if (Tdm* module = installedModule())
            fr1UserFunction(*module, engine, name, p1, p2, p3, val);
    });
}

} // namespace zol

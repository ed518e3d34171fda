/*
 * Gathers every problem of one filing without writing a file, and turns the problems into an
 * ordered list of FilingProblem lines and a report table. VerificaDenuncia first checks the Ente
 * and the filing's year. It then runs the codice fiscale scan over the whole registry and walks
 * five cursors over the requests and their children in step, rerunning for each request the
 * editor's checks and the generation's pre-check and record checks. Persons with a wrong code who
 * appear in no request come last, under Anagrafica. fillFilingCheckList and filingCheckReport turn
 * the result into mtVerifica and the verifica.frf report.
 */
#include "transmission/VerificaDenuncia.h"

#include "archive/Query.h"
#include "archive/Tdm.h"
#include "fiscal/CodiceFiscale.h"
#include "interaction/EventPump.h"
#include "interaction/Interaction.h"
#include "requests/RequestChecks.h"
#include "transmission/FilingRows.h"
#include "transmission/TransmissionFile.h"
#include "transmission/TransmissionRules.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zol {

using namespace transmission_detail;

namespace {

// A person whose stored codice fiscale the consistency check reports.
struct Mismatch
{
    // Surname and name joined by personName.
    QString name;
    QString cf;
    QString derived; // empty when no code can be derived (no birth date)
};

// An empty name leaves just the surname, and if both parts are empty the result is an empty
// string.
QString personName(const QString& cognome, const QString& nome)
{
    return (cognome + QLatin1Char(' ') + nome).trimmed();
}

// The consistency check over the whole registry, as the generation runs it before writing: the
// persons whose code differs, by id.
bool findMismatches(Tdm& dm, QHash<qlonglong, Mismatch>* out, QList<qlonglong>* order, QString* error)
{
    // This is the same query VerificaCodiciFiscali uses, so both checks examine the same persons.
    // *error is written without a null check, so the caller must pass a valid pointer.
    Statement q = dm.db().prepare(consistencyPersonsQuery());
    if (!q.isValid()) {
        *error = dm.db().error().text;
        return false;
    }
    // Column positions are found once by upper-case name; every row is then read by position.
    QHash<QString, int> column;
    for (int i = 0; i < q.columnCount(); ++i)
        column.insert(q.columnName(i).toUpper(), i);
    const int id = column.value(QStringLiteral("ID_RICHIEDENTE"));
    const int cognome = column.value(QStringLiteral("PERS_COGNOME"));
    const int nome = column.value(QStringLiteral("PERS_NOME"));
    const int sesso = column.value(QStringLiteral("PERS_SESSO"));
    const int nascita = column.value(QStringLiteral("PERS_DNASCITA"));
    const int cf = column.value(QStringLiteral("PERS_CF"));
    const int codice = column.value(QStringLiteral("CODICE"));
    EventPump pump;
    while (q.step()) {
        const auto text = [&](int field) { return q.value(field).toString(); };
        // Only the first ten characters are parsed, so a stored timestamp with a time part still
        // gives its date. Text that cannot be parsed gives an invalid date, and
        // codiceFiscaleDiffers counts that as a mismatch.
        const QDate born = QDate::fromString(text(nascita).left(10), Qt::ISODate);
        if (codiceFiscaleDiffers(text(cognome), text(nome), text(sesso), born, text(codice), text(cf))) {
            // The id keys the hash so the request walk can look persons up. order keeps the
            // archive's order for the closing Anagrafica lines.
            const qlonglong key = q.value(id).toLongLong();
            Mismatch m{personName(text(cognome), text(nome)), text(cf), QString()};
            // The code is derived again only for the message. Without a birth date derived stays
            // empty, and mismatchText reads that as the missing-date case.
            if (born.isValid())
                m.derived = CalcolaCodiceFiscale(text(cognome), text(nome), text(sesso), DataPerCodiceFiscale(born),
                                                 text(codice));
            out->insert(key, m);
            order->append(key);
        }
        pump();
    }
    if (q.error().isError()) {
        *error = q.error().text;
        return false;
    }
    return true;
}

QString mismatchText(const Mismatch& m)
{
    // An empty derived code means there was no birth date, so the text says the code cannot be
    // checked rather than that it differs. An empty stored code shows as (mancante) in both texts.
    if (m.derived.isEmpty())
        return QStringLiteral("manca la data di nascita: il codice fiscale %1 non si può verificare")
            .arg(m.cf.isEmpty() ? QStringLiteral("(mancante)") : m.cf);
    return QStringLiteral("il codice fiscale %1 non corrisponde a quello calcolato dai dati anagrafici (%2)")
        .arg(m.cf.isEmpty() ? QStringLiteral("(mancante)") : m.cf, m.derived);
}

// A party of tipo P is named by surname and name, and any other party by its trimmed
// denominazione. With no party the name is empty.
QString displayName(const std::optional<SoggettoData>& party)
{
    if (!party)
        return {};
    if (party->tipo == QLatin1String("P"))
        return personName(party->cognome, party->nome);
    return party->denominazione.trimmed();
}

// The lines of one request, collected while its rows are read.
struct RequestLines
{
    qlonglong id = 0;
    QString protocollo;
    QString richiedente;
    QList<FilingProblem> lines;
    // Each line copies id, protocollo and richiedente as they stand when add is called, so these
    // fields must be set before the first add.
    void add(FilingProblem::Source source, const QString& text)
    {
        FilingProblem p;
        p.group = FilingProblem::Group::Richieste;
        p.source = source;
        p.idRichiesta = id;
        p.protocollo = protocollo;
        p.richiedente = richiedente;
        p.text = text;
        lines.append(p);
    }
    void add(FilingProblem::Source source, const QStringList& texts)
    {
        for (const QString& t : texts)
            add(source, t);
    }
    // Every problem from a record builder becomes a Crea file line; only its text is kept.
    void add(const TransmissionProblems& problems)
    {
        for (const TransmissionProblem& p : problems.list())
            add(FilingProblem::Source::CreaFile, p.text);
    }
};

// "45/2007" -> (45, 2007); false for a protocol of another form.
bool protocolParts(const QString& p, qlonglong* number, qlonglong* year)
{
    // The pattern takes a number of 1 to 15 digits, optionally followed by a slash and a year of 1
    // to 9 digits, with blanks allowed around each part. " 45 / 2007 " gives (45, 2007) and "45"
    // gives (45, 0); "45/" and "A45" do not match.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,15})\\s*(?:/\\s*(\\d{1,9}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(p);
    if (!m.hasMatch())
        return false;
    *number = m.captured(1).toLongLong();
    *year = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    return true;
}

} // namespace

// Protocols of the number/year form come before any others. Two such protocols compare by number
// first, then by year, so 9/2020 comes before 45/2007. Protocols with equal parts, or two of
// another form, fall back to plain text order.
bool protocolLess(const QString& a, const QString& b)
{
    qlonglong na = 0, ya = 0, nb = 0, yb = 0;
    const bool pa = protocolParts(a, &na, &ya);
    const bool pb = protocolParts(b, &nb, &yb);
    if (pa != pb)
        return pa;
    if (pa && (na != nb || ya != yb))
        return na != nb ? na < nb : ya < yb;
    return a < b;
}

QString groupTitle(FilingProblem::Group group)
{
    switch (group) {
    case FilingProblem::Group::Ente:
        return QStringLiteral("Dati dell'Ente");
    case FilingProblem::Group::Richieste:
        return QStringLiteral("Richieste");
    case FilingProblem::Group::Anagrafica:
        return QStringLiteral("Anagrafica");
    }
    // This line is reached only for a value outside the three named groups, and it gives an empty
    // title.
    return {};
}

QString sourceTitle(FilingProblem::Source source)
{
    switch (source) {
    case FilingProblem::Source::Scheda:
        return QStringLiteral("Scheda richiesta");
    case FilingProblem::Source::CreaFile:
        return QStringLiteral("Crea file");
    case FilingProblem::Source::CodiceFiscale:
        return QStringLiteral("Codice fiscale");
    }
    return {};
}

// Ente and Anagrafica lines carry only their group title. A request line reads like "Protocollo
// 45/2007 - <applicant> - Scheda richiesta: text". A Richieste line with no request id, such as
// the no-requests line, carries only its source title and text.
QString FilingProblem::line() const
{
    if (group != Group::Richieste)
        return groupTitle(group) + QStringLiteral(": ") + text;
    QString who;
    if (idRichiesta > 0) {
        who = QStringLiteral("Protocollo ") +
              (protocollo.trimmed().isEmpty() ? QStringLiteral("(mancante)") : protocollo.trimmed());
        if (!richiedente.isEmpty())
            who += QStringLiteral(" - ") + richiedente;
        who += QStringLiteral(" - ");
    }
    return who + sourceTitle(source) + QStringLiteral(": ") + text;
}

MemTable* newFilingCheckList(QObject* parent)
{
    // The five text columns carry the names that fillFilingCheckList writes.
    const auto text = [](const char* name) { return Dataset::Field{QLatin1String(name), ColumnType::Text, 0, false}; };
    return new MemTable(QStringLiteral("mtVerifica"),
                        {text("gruppo"), text("protocollo"), text("richiedente"), text("controllo"), text("problema")},
                        parent);
}

bool fillFilingCheckList(const FilingCheck& check, MemTable& list, QString* error)
{
    list.open();
    list.emptyTable();
    for (const FilingProblem& p : check.problems) {
        // Only lines tied to a request fill the protocol and applicant columns, and only Richieste
        // lines fill the check column, the same split that FilingProblem::line makes.
        const bool ofRequest = p.idRichiesta > 0;
        const bool added =
            list.append() && list.setValue(QStringLiteral("gruppo"), groupTitle(p.group)) &&
            list.setValue(QStringLiteral("protocollo"), ofRequest ? p.protocollo : QString()) &&
            list.setValue(QStringLiteral("richiedente"), ofRequest ? p.richiedente : QString()) &&
            list.setValue(QStringLiteral("controllo"),
                          p.group == FilingProblem::Group::Richieste ? sourceTitle(p.source) : QString()) &&
            list.setValue(QStringLiteral("problema"), p.text) && list.post();
        // The fill stops at the first row that cannot be stored and returns the table's error;
        // rows already posted are not removed here.
        if (!added) {
            *error = list.errorString();
            list.cancel();
            return false;
        }
    }
    list.first();
    return true;
}

// The report gets the Ente's name and the given filing text as variables, with list as its master
// data. Only the pointer is stored, so list must outlive the request.
ReportRequest filingCheckReport(Tdm& dm, const QString& denuncia, MemTable* list)
{
    ReportRequest r;
    r.templatePath = dm.ProgramFolder() + QStringLiteral("verifica.frf");
    r.variables.insert(QStringLiteral("ENTE"), dm.EnteSettings.DENOMINAZIONE);
    r.variables.insert(QStringLiteral("DENUNCIA"), denuncia);
    r.master = list;
    return r;
}

QString filingTitle(Tdm& dm, qlonglong idDenuncia)
{
    Statement s = dm.db().prepare(QStringLiteral("SELECT ANNO, PROGRESSIVO FROM DENUNCE WHERE ID_DENUNCIA = ?"));
    if (!s.isValid())
        return {};
    s.bindAll(QVariantList{idDenuncia});
    if (!s.step())
        return {};
    // Column 0 is ANNO and column 1 is PROGRESSIVO, so progressive P of year A reads "Denuncia n.
    // P del A". An unknown id or a query that fails gives an empty title.
    return QStringLiteral("Denuncia n. %1 del %2").arg(s.value(1).toLongLong()).arg(s.value(0).toLongLong());
}

FilingCheck VerificaDenuncia(Tdm& dm, qlonglong idDenuncia)
{
    FilingCheck result;
    // Every table of the archive must be available, because the checks below read many of them.
    const QString unavailable = dm.unavailableText(Tdm::tableNames());
    if (!unavailable.isEmpty()) {
        result.error = unavailable;
        return result;
    }
    Connection& db = dm.db();
    const QVariant exists =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM DENUNCE WHERE ID_DENUNCIA = ?"), {QVariant(idDenuncia)});
    // A count other than 1 is reported as the database error when there is one, and otherwise as
    // not found.
    if (exists.toLongLong() != 1) {
        result.error = db.error().isError() ? db.error().text : QStringLiteral("Denuncia non trovata in archivio.");
        return result;
    }
    // The year is passed to checkTesta as the archive returns it, without any conversion.
    const QVariant anno =
        db.scalar(QStringLiteral("SELECT ANNO FROM DENUNCE WHERE ID_DENUNCIA = ?"), {QVariant(idDenuncia)});
    const QVariant n =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIESTE WHERE ID_DENUNCIA = ?"), {QVariant(idDenuncia)});
    if (!n.isValid()) {
        result.error = db.error().text;
        return result;
    }
    result.requests = n.toLongLong();

    BusyCursor busy;
    ui().beginProgress(kFilingCheckProgress, QStringLiteral("Controllo dei codici fiscali"));
    // The destructor closes the progress display, so every return below, early or not, ends it.
    struct EndProgress
    {
        ~EndProgress() { ui().endProgress(); }
    } endProgress;

    // The Ente, as the generation's pre-check and header record see it.
    QList<FilingProblem> ente;
    QList<FilingProblem> filing; // of the filing as a whole: its year, no requests
    const auto add = [](QList<FilingProblem>& to, FilingProblem::Group g, const QString& text) {
        FilingProblem p;
        p.group = g;
        p.text = text;
        to.append(p);
    };
    for (const QString& line : TransmissionRules::enteProblems(dm.EnteSettings))
        add(ente, FilingProblem::Group::Ente, line);
    {
        TransmissionProblems header(TransmissionProblems::CollectAll);
        TransmissionChecks::checkTesta(dm.EnteSettings, anno, header);
        for (const TransmissionProblem& p : header.list()) {
            // Header problems are split by field: ANNO belongs to the filing, and any other field
            // belongs to the Ente.
            if (p.field == QLatin1String("ANNO"))
                add(filing, FilingProblem::Group::Richieste, p.text);
            else
                add(ente, FilingProblem::Group::Ente, p.text);
        }
    }
    // A filing without requests still gets every other check; the only difference is this one
    // extra line.
    if (result.requests == 0)
        add(filing, FilingProblem::Group::Richieste, TransmissionText::kNoRequests);

    QHash<qlonglong, Mismatch> mismatches;
    QList<qlonglong> mismatchOrder;
    // The whole registry is scanned before the requests are read, so each person met in a request
    // can be looked up by id. If the read fails, the function returns before done is set.
    if (!findMismatches(dm, &mismatches, &mismatchOrder, &result.error))
        return result;
    // This set holds the ids of every applicant and beneficiary met in the filing, whether or not
    // their code differs. Mismatches outside it are listed at the end.
    QSet<qlonglong> inFiling;

    // Each child cursor is read forward only once, in step with req: for each request,
    // hasRowOf(r.id) takes the rows that follow for that id.
    FilingCursor req(db, kRequestsSql.arg(kPartyColumns, kPartyJoins), idDenuncia);
    FilingCursor ben(db, kBeneficiariesSql.arg(kPartyColumns, kPartyJoins), idDenuncia);
    FilingCursor units(db, kUnitsSql, idDenuncia);
    FilingCursor prof(db, kProfessionalsSql.arg(kProfessionalColumns), idDenuncia);
    FilingCursor firms(db, kCompaniesSql.arg(kCompanyColumns), idDenuncia);
    const QList<const FilingCursor*> all{&req, &ben, &units, &prof, &firms};
    // Read errors are looked at only after the loop, and the message comes from the first cursor
    // in this list that reports one.
    const auto readError = [&] {
        for (const FilingCursor* c : all)
            if (!c->error().isEmpty())
                return c->error();
        return QString();
    };

    using namespace TransmissionRules;
    QList<RequestLines> requests;
    EventPump pump;
    qlonglong done = 0;
    int percent = -1;
    for (; req.hasRow(); req.advance()) {
        RequestLines r;
        r.id = req.value(QStringLiteral("ID_RICHIESTA")).toLongLong();
        const std::optional<SoggettoData> applicant = partyOf(req);
        r.protocollo = textOf(req.value(QStringLiteral("NUMERO_PROTOCOLLO")));
        r.richiedente = displayName(applicant);
        // The key is built once from the request row and passed to every child record builder
        // below.
        const ChildKey key = childKeyOf(req);
        const RichiestaData data = richiestaFrom(req.row());

        // The counts and the cadastral list in facts are filled while the children are read, so
        // the editor's stage checks can run only after all of them.
        RequestFacts facts;
        facts.idRichiedente = req.value(QStringLiteral("REQ_RICHIEDENTE")).toLongLong();
        facts.qualificaRichiedente = data.qualificaRichiedente;
        facts.tipologiaIntervento = data.tipologiaIntervento;
        facts.numeroProtocollo = data.numeroProtocollo;
        facts.tipologiaRichiesta = data.tipologiaRichiesta;
        facts.tipoRec = data.tipoRec;
        facts.dataPresentazione = data.dataPresentazione.date;
        facts.dataInizio = data.dataInizio.date;
        facts.indirizzo = data.indirizzo;

        // The records, in the order the generation writes them; every problem of each is kept.
        RequestLines records = r;
        TransmissionProblems problems(TransmissionProblems::CollectAll);
        requestRecord(data, applicant ? &*applicant : nullptr, problems);
        records.add(problems);
        // persons keeps one code line per person in this request, even for someone who is both
        // applicant and beneficiary. inFiling is filled even when the person was already seen or
        // has a matching code.
        QSet<qlonglong> persons;
        QStringList cfLines;
        const auto person = [&](const std::optional<SoggettoData>& party, const QVariant& id, const char* role) {
            // A missing party, or a null id, is neither counted in the filing nor checked.
            if (!party || id.isNull())
                return;
            const qlonglong pid = id.toLongLong();
            inFiling.insert(pid);
            const auto m = mismatches.constFind(pid);
            if (m == mismatches.constEnd() || persons.contains(pid))
                return;
            persons.insert(pid);
            cfLines << QStringLiteral("%1 %2: %3").arg(QLatin1String(role), m->name, mismatchText(*m));
        };
        person(applicant, req.value(QStringLiteral("PARTY_ID")), "Richiedente");

        for (; ben.hasRowOf(r.id); ben.advance()) {
            // A beneficiary is counted even when partyOf gives nothing; the record builder then
            // receives a null party.
            ++facts.beneficiari;
            const std::optional<SoggettoData> party = partyOf(ben);
            // The problems are cleared before each record, so each records.add takes only that
            // record's problems.
            problems.clear();
            beneficiaryRecord(key, party ? &*party : nullptr, textOf(ben.value(QStringLiteral("QUALIFICA"))), problems);
            records.add(problems);
            person(party, ben.value(QStringLiteral("PARTY_ID")), "Beneficiario");
        }
        for (; units.hasRowOf(r.id); units.advance()) {
            const CatastoData unit = catastoFrom(units.row());
            facts.catasto.append({unit.tipoUnita, unit.foglio, unit.particella});
            problems.clear();
            unitRecord(key, unit, problems);
            records.add(problems);
        }
        for (; prof.hasRowOf(r.id); prof.advance()) {
            ++facts.professionisti;
            std::optional<ProfessionistaData> p;
            // With a null PROF_ID no ProfessionistaData is built, and the builder receives
            // nullptr.
            if (!prof.value(QStringLiteral("PROF_ID")).isNull())
                p = professionistaFrom(prof.row());
            problems.clear();
            professionalRecord(key, p ? &*p : nullptr, textOf(prof.value(QStringLiteral("QUALIFICA"))), problems);
            records.add(problems);
        }
        for (; firms.hasRowOf(r.id); firms.advance()) {
            std::optional<ImpresaData> firm;
            if (!firms.value(QStringLiteral("FIRM_ID")).isNull())
                firm = impresaFrom(firms.row());
            problems.clear();
            // Whether COMUNE_ID is set is passed alongside the CODICE text.
            companyRecord(key, firm ? &*firm : nullptr, !firms.value(QStringLiteral("COMUNE_ID")).isNull(),
                          textOf(firms.value(QStringLiteral("CODICE"))), problems);
            records.add(problems);
        }

        // The editor's two stages, then the generation's pre-check and records, then the codes.
        r.add(FilingProblem::Source::Scheda, requestStage1Problems(facts));
        r.add(FilingProblem::Source::Scheda, requestStage2Problems(facts, facts.tipoRec == QLatin1String("1")));
        RequestPrecheck pre;
        pre.idRichiedente = facts.idRichiedente;
        pre.hasBeneficiary = facts.beneficiari > 0;
        pre.hasUnit = !facts.catasto.isEmpty();
        pre.hasProfessional = facts.professionisti > 0;
        r.add(FilingProblem::Source::CreaFile, requestPrecheckProblems(pre));
        r.lines += records.lines;
        r.add(FilingProblem::Source::CodiceFiscale, cfLines);
        // A request without problems adds nothing to the result.
        if (!r.lines.isEmpty())
            requests.append(r);

        pump();
        ++done;
        // Progress is redrawn only when the whole percent changes. With 250 requests, 3 done gives
        // 300/250 = 1 and 4 done still gives 1, so that step is skipped. qMax keeps the divisor at
        // least 1.
        const int now = int(done * 100 / qMax<qlonglong>(1, result.requests));
        if (now != percent) {
            percent = now;
            ui().setProgress(QStringLiteral("Richiesta %1 di %2").arg(done).arg(result.requests), now);
        }
    }
    const QString why = readError();
    if (!why.isEmpty()) {
        result.error = QStringLiteral("Errore nella lettura dell'archivio: %1").arg(why);
        return result;
    }

    // stable_sort keeps the archive order among requests whose protocols compare equal.
    std::stable_sort(requests.begin(), requests.end(), [](const RequestLines& a, const RequestLines& b) {
        return protocolLess(a.protocollo, b.protocollo);
    });
    // The final order is Ente lines, filing-wide lines, requests by protocol, then registry
    // persons outside this filing in the order the scan found them.
    result.problems = ente + filing;
    for (const RequestLines& r : requests)
        result.problems += r.lines;
    for (qlonglong id : mismatchOrder) {
        if (inFiling.contains(id))
            continue;
        // Every id in mismatchOrder was inserted into mismatches together with its entry, so this
        // lookup finds it.
        const Mismatch& m = mismatches[id];
        add(result.problems, FilingProblem::Group::Anagrafica, m.name + QStringLiteral(": ") + mismatchText(m));
    }
    // done is set only on this path; every early return above writes result.error instead.
    result.done = true;
    return result;
}

} // namespace zol

/*
 * Builds a synthetic archive by writing random but consistent rows straight into the table files
 * in the program folder's dati folder, with one Generator seeded from the options making every
 * choice. Municipalities are read from COMUNI first. Then the PROFESSIONISTI and IMPRESE pools,
 * RICHIEDENTI, DENUNCE, RICHIESTE and the four detail tables are each written through their own
 * TableFile and transaction. Later tables store row ids collected from earlier ones, so the blocks
 * must run in this order. The random calls always come in the same sequence, so the same seed and
 * the same COMUNI content give the same rows.
 */
#include "SyntheticArchive.h"

#include "archive/Connection.h"
#include "fiscal/CodiceFiscale.h"

#include <QDate>
#include <QDir>
#include <QStringList>
#include <QVector>

#include <random>

namespace zol::bench {
namespace {

const char* const kSurnames[] = {
    "ROSSI",      "RUSSO",     "FERRARI",  "ESPOSITO",  "BIANCHI",    "ROMANO",    "COLOMBO",    "RICCI",
    "MARINO",     "GRECO",     "BRUNO",    "GALLO",     "CONTI",      "DE LUCA",   "MANCINI",    "COSTA",
    "GIORDANO",   "RIZZO",     "LOMBARDI", "MORETTI",   "BARBIERI",   "FONTANA",   "SANTORO",    "MARIANI",
    "RINALDI",    "CARUSO",    "FERRARA",  "GALLI",     "MARTINI",    "LEONE",     "LONGO",      "GENTILE",
    "MARTINELLI", "VITALE",    "LOMBARDO", "SERRA",     "COPPOLA",    "DE SANTIS", "D'ANGELO",   "MARCHETTI",
    "PARISI",     "VILLA",     "CONTE",    "FERRARO",   "FERRI",      "FABBRI",    "BIANCO",     "MARINI",
    "GRASSO",     "VALENTINI", "MESSINA",  "SALA",      "DE ANGELIS", "GATTI",     "PELLEGRINI", "PALUMBO",
    "SANNA",      "FARINA",    "MONTI",    "CATTANEO",  "MORELLI",    "AMATO",     "SILVESTRI",  "MAZZA",
    "TESTA",      "CARBONE",   "GIULIANI", "BENEDETTI", "BARONE",     "D'AMICO",   "NICOLÒ",     "DELL'ACQUA",
    "LO RE",      "LI",        "HU",       "OLIVIERI",  "UGOLINI",    "AIELLO",    "IOVINE",     "EUSEBI",
};

const char* const kMaleNames[] = {
    "MARIO",      "GIUSEPPE", "GIOVANNI", "ANTONIO", "LUCA",       "MARCO",      "FRANCESCO", "ANDREA",
    "ALESSANDRO", "STEFANO",  "PAOLO",    "ROBERTO", "MATTEO",     "LORENZO",    "DAVIDE",    "SIMONE",
    "FEDERICO",   "RICCARDO", "NICCOLÒ",  "UGO",     "PIER PAOLO", "GIAN MARIA", "SALVATORE", "VINCENZO",
    "PIETRO",     "CARLO",    "ENRICO",   "FABIO",   "YU",         "WEI",        "EZIO",      "IVO",
};

const char* const kFemaleNames[] = {
    "ANNA",      "MARIA",   "GIULIA",  "FRANCESCA", "SARA",     "CHIARA",  "LAURA",      "ELENA",
    "VALENTINA", "ALESSIA", "MARTINA", "SILVIA",    "PAOLA",    "ROBERTA", "FEDERICA",   "ELISA",
    "GIORGIA",   "ILARIA",  "MONICA",  "BARBARA",   "CRISTINA", "SIMONA",  "ANNA MARIA", "MARIA GRAZIA",
    "BEATRICE",  "NOEMI",   "AIDA",    "IDA",       "EVA",      "LI",      "ORNELLA",    "UMBERTA",
};

const char* const kStreets[] = {
    "VIA ROMA",
    "VIA GARIBALDI",
    "VIA MAZZINI",
    "CORSO VITTORIO EMANUELE",
    "VIA DANTE ALIGHIERI",
    "PIAZZA DELLA REPUBBLICA",
    "VIA XX SETTEMBRE",
    "VIALE DELLA LIBERTÀ",
    "VIA SANT'ANTONIO",
    "VIA DEI MILLE",
    "VIA MATTEOTTI",
    "VIA CAVOUR",
    "LOCALITÀ POGGIO",
    "VIA DELLE VIGNE",
    "VIA NAZIONALE",
};

const char* const kProvinces[] = {"RM", "MI", "TO", "NA", "PA", "FI", "BO", "VE", "BA", "GE", "PD", "VR", "BS", "CA"};

template <typename T, size_t N> constexpr int count(const T (&)[N])
{
    return int(N);
}

// A municipality as read from COMUNI: its row id, which generated rows store, and its CODICE,
// which goes into the codice fiscale calculation.
struct Comune
{
    qlonglong id;
    QString codice;
};

// Wraps one Mersenne Twister, so every random value in the archive comes from a single seeded
// sequence and the order of calls decides which values each row gets.
class Generator
{
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Both bounds are inclusive, so uniform(1, 4) gives 1, 2, 3 or 4; low must not exceed high, so
    // callers keep their lists and pools non-empty.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    // True for draws 1 to percent out of 100: chance(0) is never true, chance(100) always, and
    // chance(20) for draws 1 to 20.
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    template <typename T, size_t N> QString pick(const T (&list)[N])
    {
        // The tables are read as UTF-8, so accented letters such as the Ò in NICOLÒ come through
        // intact.
        return QString::fromUtf8(list[uniform(0, int(N) - 1)]);
    }
    // The end date is reachable too: from 1 January to 31 December 2008 the offset runs from 0 to
    // 365.
    QDate dateBetween(const QDate& from, const QDate& to) { return from.addDays(uniform(0, int(from.daysTo(to)))); }
    // Gives n random decimal digits with leading zeros allowed; n of 0 gives an empty string.
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QLatin1Char(char('0' + uniform(0, 9)));
        return s;
    }

private:
    std::mt19937 m_rng;
};

// The partita IVA with its published check digit: seven digits of the firm, three of the office.
QString partitaIva(Generator& g)
{
    // Ten digits: seven random ones, then a number from 1 to 100 padded to three digits, so 7
    // becomes 007.
    const QString body = g.digits(7) + QString::asprintf("%03d", g.uniform(1, 100));
    int sum = 0;
    // Digits at odd positions are doubled, less 9 when above 9, and the others are added as they
    // are. Example: for body 1234567001 the even positions give 1+3+5+7+0=16 and the odd ones give
    // 4+8+3+0+2=17, 33 in all, so the check digit is (10-3)%10 = 7.
    for (int i = 0; i < 10; ++i) {
        int d = body.at(i).unicode() - '0';
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The outer %10 turns a sum already ending in 0 into check digit 0 rather than 10.
    return body + QLatin1Char(char('0' + (10 - sum % 10) % 10));
}

QString ddmmyy(const QDate& d)
{
    // Day, month and two-digit year with slashes: 7 March 1935 gives 07/03/35, the form passed to
    // CalcolaCodiceFiscale.
    return QString::asprintf("%02d/%02d/%02d", d.day(), d.month(), d.year() % 100);
}

// One table file opened on its own, written in one transaction.
class TableFile
{
public:
    // Opens the table's .DAT file in the data folder and starts a transaction; if either step
    // fails, ok() stays false, the error is recorded and every later insert is skipped.
    TableFile(const QString& dataFolder, const QString& table, QString* error) : m_error(error)
    {
        m_ok = m_c.open(QDir(dataFolder).filePath(table + QStringLiteral(".DAT"))) && m_c.exec(QStringLiteral("BEGIN"));
        check(table);
    }
    ~TableFile()
    {
        // A transaction still open here was never committed, so any return before a successful
        // commit() discards every row written to this table.
        if (m_c.isOpen() && m_c.inTransaction())
            m_c.exec(QStringLiteral("ROLLBACK"));
    }
    Statement prepare(const QString& sql)
    {
        Statement s = m_c.prepare(sql);
        // An invalid statement fails the whole file, so nothing is inserted through any statement
        // of it.
        m_ok = m_ok && s.isValid();
        check(sql);
        return s;
    }
    // Reuses the prepared statement: reset, bind the values in order to the placeholders, run.
    // Returns the new row id, which later tables store as a reference; once the file has failed it
    // returns 0 without touching the database.
    qlonglong insert(Statement& s, const QVariantList& values)
    {
        if (!m_ok)
            return 0;
        s.reset();
        s.bindAll(values);
        m_ok = s.exec();
        // The statement's error text replaces any earlier message here, whereas check() keeps only
        // the first one.
        if (!m_ok && m_error)
            *m_error = s.error().text;
        return m_c.lastInsertRowid();
    }
    bool commit()
    {
        // COMMIT runs only if nothing failed before; otherwise m_ok stays false and the destructor
        // rolls the table back.
        m_ok = m_ok && m_c.exec(QStringLiteral("COMMIT"));
        check(QStringLiteral("COMMIT"));
        return m_ok;
    }
    bool ok() const { return m_ok; }
    Connection& connection() { return m_c; }

private:
    void check(const QString& what)
    {
        // Only the first error is kept, prefixed by the table name or SQL that failed, since later
        // failures follow from it.
        if (!m_ok && m_error && m_error->isEmpty())
            *m_error = what + QStringLiteral(": ") + m_c.error().text;
    }
    Connection m_c;
    QString* m_error;
    bool m_ok = false;
};

// One generated individual; cf is computed from the other fields and the birth municipality's
// code, so they agree.
struct Person
{
    QString cognome, nome, sesso, cf;
    QDate nascita;
    qlonglong idComune;
};

Person makePerson(Generator& g, const QVector<Comune>& comuni)
{
    Person p;
    p.cognome = g.pick(kSurnames);
    p.sesso = g.chance(50) ? QStringLiteral("M") : QStringLiteral("F");
    p.nome = p.sesso == QLatin1String("M") ? g.pick(kMaleNames) : g.pick(kFemaleNames);
    // Birth dates run from 1935 to 2002, both ends included.
    p.nascita = g.dateBetween(QDate(1935, 1, 1), QDate(2002, 12, 31));
    // comuni is never empty here, because fillSyntheticArchive returns before any person is made
    // if COMUNI yields no rows.
    const Comune& c = comuni.at(g.uniform(0, int(comuni.size()) - 1));
    p.idComune = c.id;
    p.cf = CalcolaCodiceFiscale(p.cognome, p.nome, p.sesso, ddmmyy(p.nascita), c.codice);
    return p;
}

QString companyName(Generator& g)
{
    const QString surname = g.pick(kSurnames);
    // One of four name forms, each built on a random surname; only the third also draws a first
    // name, using one more random value.
    switch (g.uniform(0, 3)) {
    case 0:
        return QStringLiteral("EDILIZIA %1 S.R.L.").arg(surname);
    case 1:
        return QStringLiteral("COSTRUZIONI %1 & C. S.N.C.").arg(surname);
    case 2:
        return QStringLiteral("IMPRESA EDILE %1 %2").arg(surname, g.pick(kMaleNames));
    default:
        return QStringLiteral("%1 COSTRUZIONI GENERALI S.P.A.").arg(surname);
    }
}

} // namespace

TEnteSettings syntheticEnte()
{
    TEnteSettings e;
    e.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO TERME");
    e.CODICEFISCALE = QStringLiteral("80012340285");
    e.BELFIORE = QStringLiteral("A001");
    e.INDIRIZZO = QStringLiteral("PIAZZA DEL MUNICIPIO 1");
    e.CAP = QStringLiteral("35031");
    e.CITTA = QStringLiteral("ABANO TERME");
    e.PROVINCIA = QStringLiteral("PD");
    return e;
}

bool fillSyntheticArchive(const QString& programFolder, const SyntheticArchiveOptions& options,
                          SyntheticArchive* result, QString* error)
{
    QString localError;
    // Errors go to the caller's string or to a local one, so the code below can always write *err;
    // it is cleared so that check() records the first new error.
    QString* err = error ? error : &localError;
    err->clear();
    const QString data = QDir(programFolder).filePath(QStringLiteral("dati"));
    Generator g(options.seed);
    // A negative request count becomes 0: then no request is written, but the filing and the pools
    // of one professional and one company still are.
    const int n = qMax(0, options.requests);
    SyntheticArchive r;

    // Birth places and seats: municipalities of the list (foreign states only now and then).
    QVector<Comune> comuni;
    {
        Connection c;
        if (!c.open(QDir(data).filePath(QStringLiteral("COMUNI.DAT")), false, true)) {
            *err = c.error().text;
            return false;
        }
        // Rows in ID order, so a seed picks the same municipalities on every run. A foreign-state
        // row (PROV EE) is kept only when chance(5) succeeds, and only such rows use up a random
        // draw.
        Statement s = c.prepare(QStringLiteral("SELECT ID, CODICE, PROV FROM COMUNI ORDER BY ID"));
        while (s.step())
            if (s.value(2).toString() != QLatin1String("EE") || g.chance(5))
                comuni.append({s.value(0).toLongLong(), s.value(1).toString()});
        if (comuni.isEmpty()) {
            *err = QStringLiteral("COMUNI è vuota");
            return false;
        }
    }
    // Any kept municipality, each with the same chance.
    auto comune = [&]() -> const Comune& { return comuni.at(g.uniform(0, int(comuni.size()) - 1)); };

    QVector<qlonglong> professionals, imprese;
    {
        TableFile t(data, QStringLiteral("PROFESSIONISTI"), err);
        Statement s = t.prepare(QStringLiteral("INSERT INTO PROFESSIONISTI (CODICE_FISCALE, COGNOME, NOME, ALBO, "
                                               "PROVINCIA_ALBO, NUMERO_ISCRIZIONE) VALUES (?, ?, ?, ?, ?, ?)"));
        // One professional per twenty requests unless a size is set, never fewer than 1: 100
        // requests give 5, and 10 or 0 requests give 1, so the picks from this pool below always
        // find an entry.
        const int pool = options.professionals > 0 ? options.professionals : qMax(1, n / 20);
        for (int i = 0; i < pool && t.ok(); ++i) {
            const Person p = makePerson(g, comuni);
            professionals << t.insert(
                s, {p.cf, p.cognome, p.nome, g.uniform(1, 6), g.pick(kProvinces), QString::number(g.uniform(1, 9999))});
        }
        if (!t.commit())
            return false;
    }
    {
        TableFile t(data, QStringLiteral("IMPRESE"), err);
        Statement s =
            t.prepare(QStringLiteral("INSERT INTO IMPRESE (PARTITA_IVA, DENOMINAZIONE, ID_COMUNE) VALUES (?, ?, ?)"));
        const int pool = options.imprese > 0 ? options.imprese : qMax(1, n / 20);
        for (int i = 0; i < pool && t.ok(); ++i)
            imprese << t.insert(s, {partitaIva(g), companyName(g), comune().id});
        if (!t.commit())
            return false;
    }

    // Per request: the applicant, then its two beneficiaries.
    QVector<qlonglong> parties;
    // Three parties per request, in order: the applicant at i*3 and the beneficiaries at i*3+1 and
    // i*3+2. RICHIESTE and BENEFICIARI read them by these positions.
    parties.reserve(n * 3);
    {
        TableFile t(data, QStringLiteral("RICHIEDENTI"), err);
        Statement person = t.prepare(
            QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                           "PERS_DNASCITA, ID_COMUNE) VALUES ('P', ?, ?, ?, ?, ?, ?)"));
        Statement subject = t.prepare(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, "
                                                     "AZ_DENOMINAZIONE, ID_COMUNE_AZ) VALUES ('A', ?, ?, ?)"));
        auto addPerson = [&]() {
            const Person p = makePerson(g, comuni);
            ++r.persons;
            return t.insert(person, {p.cf, p.cognome, p.nome, p.sesso, p.nascita, p.idComune});
        };
        for (int i = 0; i < n && t.ok(); ++i) {
            // Requests 9, 19, 29 and so on get a company applicant, whose PERS_CF holds a partita
            // IVA.
            if (i % 10 == 9) {
                parties << t.insert(subject, {partitaIva(g), companyName(g), comune().id});
                ++r.companies;
            } else {
                parties << addPerson();
            }
            if (options.beneficiariesFromApplicants) {
                // Two applicants made so far (the request's own one among them, now and then).
                parties << parties.at(g.uniform(0, i) * 3);
                parties << parties.at(g.uniform(0, i) * 3);
            } else {
                parties << addPerson();
                parties << addPerson();
            }
        }
        // Extra persons are written after all parties and never enter parties, so no request
        // refers to them.
        for (int i = 0; i < options.extraPersons && t.ok(); ++i)
            addPerson();
        if (!t.commit())
            return false;
    }

    // The filing's DATA_CREAZIONE is 1 December of its year.
    const QDate created(options.anno, 12, 1);
    {
        TableFile t(data, QStringLiteral("DENUNCE"), err);
        Statement s = t.prepare(QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, "
                                               "STATO) VALUES (?, ?, ?, ?, 'A')"));
        r.idDenuncia =
            t.insert(s, {options.anno, options.progressivo,
                         QStringLiteral("Denuncia n. %1 / %2").arg(options.progressivo).arg(options.anno), created});
        if (!t.commit())
            return false;
    }

    QVector<qlonglong> requests;
    requests.reserve(n);
    {
        TableFile t(data, QStringLiteral("RICHIESTE"), err);
        Statement s = t.prepare(QStringLiteral(
            "INSERT INTO RICHIESTE (ID_DENUNCIA, TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, "
            "TIPOLOGIA_INTERVENTO, NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, "
            "DATA_FINE, INDIRIZZO, DATA_CREAZIONE, NUM_TRASM, PADRE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, "
            "0)"));
        const QDate yearStart(options.anno, 1, 1);
        const QDate yearEnd(options.anno, 12, 31);
        for (int i = 0; i < n && t.ok(); ++i) {
            const QDate presented = g.dateBetween(yearStart, yearEnd);
            // 80% of requests get a start 10 to 120 days after presentation. An end 60 to 700 days
            // after the start comes only when there is a start and a further 50% draw succeeds.
            const QDate start = g.chance(80) ? presented.addDays(g.uniform(10, 120)) : QDate();
            const QDate end = start.isValid() && g.chance(50) ? start.addDays(g.uniform(60, 700)) : QDate();
            // Street and house number, cut to 35 characters; the longest street with a three-digit
            // number is 27 characters, so the present lists are never cut.
            const QString address = QStringLiteral("%1 %2").arg(g.pick(kStreets)).arg(g.uniform(1, 250)).left(35);
            // The applicant is taken at position i*3 of parties, which is why parties must hold
            // exactly three entries per request.
            requests << t.insert(s,
                                 {r.idDenuncia, g.chance(60) ? QStringLiteral("1") : QStringLiteral("2"),
                                  parties.at(i * 3), QString::number(g.uniform(1, 4)), QString::number(g.uniform(1, 7)),
                                  QStringLiteral("%1/%2").arg(i + 1).arg(options.anno),
                                  g.chance(90) ? QStringLiteral("0") : QStringLiteral("1"), presented, start, end,
                                  address, presented});
        }
        if (!t.commit())
            return false;
    }
    {
        TableFile t(data, QStringLiteral("BENEFICIARI"), err);
        Statement s = t.prepare(
            QStringLiteral("INSERT INTO BENEFICIARI (ID_RICHIESTA, QUALIFICA, ID_RICHIEDENTE) VALUES (?, ?, ?)"));
        // Two rows per request, with the parties at i*3+1 and i*3+2 and a random QUALIFICA from 1
        // to 4.
        for (int i = 0; i < n && t.ok(); ++i)
            for (int b = 1; b <= 2; ++b)
                t.insert(s, {requests.at(i), QString::number(g.uniform(1, 4)), parties.at(i * 3 + b)});
        if (!t.commit())
            return false;
    }
    {
        TableFile t(data, QStringLiteral("CATASTO"), err);
        Statement s = t.prepare(QStringLiteral(
            "INSERT INTO CATASTO (ID_RICHIESTA, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PARTICELLA, "
            "TIPO_PARTICELLA, SUBALTERNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        const QVariant none;
        for (int i = 0; i < n && t.ok(); ++i) {
            for (int u = 0; u < 2; ++u) {
                // Seven units in ten are buildings (F) with a subalterno; land (T) gets none.
                // Optional fields that are absent are bound as an empty QVariant.
                const bool building = g.chance(70);
                t.insert(s, {requests.at(i), building ? QStringLiteral("F") : QStringLiteral("T"),
                             g.chance(20) ? QVariant(QStringLiteral("A")) : none, QString::number(g.uniform(1, 120)),
                             QString::number(g.uniform(1, 4000)),
                             g.chance(10) ? QVariant(QString::number(g.uniform(1, 99))) : none,
                             g.chance(10) ? QVariant(building ? QStringLiteral("E") : QStringLiteral("F")) : none,
                             building ? QVariant(QString::number(g.uniform(1, 60))) : none});
            }
        }
        if (!t.commit())
            return false;
    }
    {
        TableFile t(data, QStringLiteral("MDPROF"), err);
        Statement s = t.prepare(
            QStringLiteral("INSERT INTO MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA, QUALIFICA) VALUES (?, ?, ?)"));
        // Each request gets one professional drawn from the pool, and its row id is stored as
        // text.
        for (int i = 0; i < n && t.ok(); ++i)
            t.insert(s, {requests.at(i), QString::number(professionals.at(g.uniform(0, int(professionals.size()) - 1))),
                         QString::number(g.uniform(0, 2))});
        if (!t.commit())
            return false;
    }
    {
        TableFile t(data, QStringLiteral("MDIMPR"), err);
        Statement s =
            t.prepare(QStringLiteral("INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA, ID_COMUNE) VALUES (?, ?, ?)"));
        for (int i = 0; i < n && t.ok(); ++i)
            t.insert(s, {requests.at(i), imprese.at(g.uniform(0, int(imprese.size()) - 1)), comune().id});
        if (!t.commit())
            return false;
    }

    // The result is filled only after every table has committed, so on failure *result is left as
    // it was.
    r.requests = n;
    r.professionals = int(professionals.size());
    r.imprese = int(imprese.size());
    if (result)
        *result = r;
    return true;
}

} // namespace zol::bench

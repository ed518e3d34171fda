/*
 * Writes repeatable sample rows into the table files of an archive at layout 1.0, with one
 * connection and one transaction per file. It first reads a sample of municipalities from COMUNI,
 * then fills RICHIEDENTI, PROFESSIONISTI and IMPRESE, then DENUNCE and last RICHIESTE, whose rows
 * point by id at the rows written before them. One Sequence is shared by every step, so each value
 * depends on how many draws came before it: adding, removing or reordering a call to next changes
 * all later rows. The first failure stops the fill with its reason, and files already committed
 * keep their rows.
 */
#include "upgrade/LegacySample.h"

#include "archive/Connection.h"
#include "fiscal/CodiceFiscale.h"

#include <QDate>
#include <QDir>

namespace zol::LegacySample {
namespace {

// Fifteen surnames: next(15) below draws an index into exactly this array, so its size and that
// bound must change together.
const char* const kSurnames[] = {"ROSSI", "BIANCHI", "FERRARI", "ESPOSITO", "ROMANO", "COLOMBO", "RICCI",
                                 "MARINO", "GRECO", "BRUNO", "GALLO", "CONTI", "DE LUCA", "COSTA", "GIORDANO"};
// Twelve names, drawn with next(12); the same rule ties the array size to that bound.
const char* const kNames[] = {"MARIO", "GIUSEPPE", "ANNA", "LUCIA", "PAOLO", "FRANCESCA", "MARCO", "GIULIA",
                              "LUCA", "CHIARA", "ANDREA", "SARA"};
// Names of kNames taken as female: an applicant bearing one gets sex F in the row and in the
// fiscal code, and every name here also appears in kNames.
const char* const kFemale[] = {"ANNA", "LUCIA", "FRANCESCA", "GIULIA", "CHIARA", "SARA"};

// A fixed sequence: the same options give the same archive.
class Sequence
{
public:
    // Advances the state and returns a value in [0, bound), dropping the low eight bits of the
    // state before the modulo; bound must be positive, and every caller here passes at least 1.
    quint32 next(quint32 bound)
    {
        // A linear congruential step; quint32 arithmetic wraps modulo 2^32, so overflow is part of
        // the rule.
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % bound;
    }

private:
    // Every Sequence starts from this same state, which is what makes the archive repeatable.
    quint32 m_state = 20070101u;
};

// A municipality as read from COMUNI: its code feeds the fiscal code, its name is typed into the
// registries and requests, and its province goes beside it.
struct Place
{
    QString codice, nome, prov;
};

// The check digit of an Italian partita IVA (ten digits given).
QChar partitaIvaCheck(const QString& ten)
{
    // Digits at odd positions are doubled and reduced by 9 when above 9, and the check brings the
    // sum to a multiple of 10. For the first company's digits 0100000013 the sum is 9, so the
    // check is 1.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = ten.at(i).digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return QChar('0' + (10 - sum % 10) % 10);
}

// A municipality name as a clerk may have typed it: in another letter case now and then.
QString typed(const QString& name, quint32 variant)
{
    // The rule for multiples of 5 is tested first, so variant 35 gives lower case. For ROMA:
    // variant 10 gives roma, 14 gives Roma and 3 leaves ROMA.
    if (variant % 5 == 0)
        return name.toLower();
    if (variant % 7 == 0 && !name.isEmpty())
        return name.left(1) + name.mid(1).toLower();
    return name;
}

// Puts the failed file and the connection's last error into error and returns false, so callers
// can return its result directly.
bool failed(QString* error, const QString& file, const Connection& c)
{
    *error = QStringLiteral("Scrittura di %1 non riuscita: %2").arg(file, c.error().text);
    return false;
}

} // namespace

bool fill(const QString& dataFolder, const Options& o, QString* error, const std::function<void(const QString&)>& step)
{
    // The absolute folder path ends with a slash, so each table file name can be appended to it.
    const QString data = QDir(dataFolder).absolutePath() + QLatin1Char('/');
    const auto say = [&](const QString& s) {
        if (step)
            step(s);
    };
    Sequence seq;

    // Municipalities with a name of their own (not shared), Italian, to type and to be born in.
    QList<Place> places;
    {
        Connection c;
        if (!c.open(data + QStringLiteral("COMUNI.DAT"), false, true)) {
            *error = c.error().text;
            return false;
        }
        // Only names that no other COMUNI row shares, in any letter case, are kept, so the
        // migration resolves them without asking the user; of those rows, every 37th in ID order
        // is taken.
        Statement s = c.prepare(QStringLiteral("SELECT CODICE, NOME, PROV FROM COMUNI C WHERE PROV <> 'EE' AND "
                                               "upper(NOME) IN (SELECT upper(NOME) FROM COMUNI GROUP BY upper(NOME) HAVING count(*) = 1) "
                                               "ORDER BY ID"));
        int i = 0;
        while (s.isValid() && s.step())
            if (i++ % 37 == 0)
                places << Place{s.value(0).toString(), s.value(1).toString(), s.value(2).toString()};
        // Every later step draws indices into places, which must therefore hold at least one
        // municipality.
        if (places.isEmpty()) {
            *error = QStringLiteral("La tabella COMUNI è vuota.");
            return false;
        }
    }
    // Registry sizes follow the request count within fixed bounds: 20 requests give 2 applicants,
    // 1 professional and 1 company, while 50000 give 5000, 300 and 400.
    const int applicants = qBound(1, o.requests / 10, 5000);
    const int professionals = qBound(1, o.requests / 50, 300);
    const int companies = qBound(1, o.requests / 40, 400);

    {
        say(QStringLiteral("Tabella RICHIEDENTI"));
        Connection c;
        if (!c.open(data + QStringLiteral("RICHIEDENTI.DAT")) || !c.exec(QStringLiteral("BEGIN")))
            return failed(error, QStringLiteral("RICHIEDENTI.DAT"), c);
        Statement ins = c.prepare(QStringLiteral(
            "INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
            "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= applicants; ++i) {
            const Place& p = places.at(seq.next(quint32(places.size())));
            ins.reset();
            // Applicants 10, 20, 30 and so on are of type A, with the person columns null; the
            // others are of type P, with the company columns null.
            if (i % 10 == 0) {
                // A company or body as applicant, with the municipality of its seat.
                ins.bindAll(QVariantList{i, QStringLiteral("A"), QStringLiteral("%1").arg(80000000000LL + i * 7),
                                         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                         QStringLiteral("SOCIETA' IMMOBILIARE %1 SRL").arg(i), typed(p.nome, i), p.prov});
            } else {
                const QString cognome = QString::fromLatin1(kSurnames[seq.next(15)]);
                const QString nome = QString::fromLatin1(kNames[seq.next(12)]);
                bool female = false;
                for (const char* f : kFemale)
                    female = female || nome == QLatin1String(f);
                // Days run from 1 to 28, so every month drawn gives a valid date; years run from
                // 1940 to 1989.
                const QDate born(1940 + int(seq.next(50)), 1 + int(seq.next(12)), 1 + int(seq.next(28)));
                const QString sesso = female ? QStringLiteral("F") : QStringLiteral("M");
                // The fiscal code is computed from the same surname, name, sex, birth date and
                // birthplace code that the row stores.
                const QString cf =
                    CalcolaCodiceFiscale(cognome, nome, sesso, born.toString(QStringLiteral("dd/MM/yy")), p.codice);
                // PERS_CNASCITA holds the birthplace name, typed with the applicant id as variant;
                // the migration resolves this name into ID_COMUNE.
                ins.bindAll(QVariantList{i, QStringLiteral("P"), cf, cognome, nome, sesso, born.toString(Qt::ISODate),
                                         typed(p.nome, i), p.prov, QVariant(), QVariant(), QVariant()});
            }
            if (!ins.exec())
                return failed(error, QStringLiteral("RICHIEDENTI.DAT"), c);
        }
        if (!c.exec(QStringLiteral("COMMIT")))
            return failed(error, QStringLiteral("RICHIEDENTI.DAT"), c);
    }
    {
        say(QStringLiteral("Tabella PROFESSIONISTI"));
        Connection c;
        if (!c.open(data + QStringLiteral("PROFESSIONISTI.DAT")) || !c.exec(QStringLiteral("BEGIN")))
            return failed(error, QStringLiteral("PROFESSIONISTI.DAT"), c);
        Statement ins = c.prepare(QStringLiteral(
            "INSERT INTO PROFESSIONISTI (ID_PROFESSIONISTA, CODICE_FISCALE, COGNOME, NOME, ALBO, PROVINCIA_ALBO, "
            "NUMERO_ISCRIZIONE) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= professionals; ++i) {
            const Place& p = places.at(seq.next(quint32(places.size())));
            const QString cognome = QString::fromLatin1(kSurnames[seq.next(15)]);
            const QString nome = QString::fromLatin1(kNames[seq.next(12)]);
            // Professionals are born from 1950 to 1979, and their fiscal code is computed with sex
            // M.
            const QDate born(1950 + int(seq.next(30)), 1 + int(seq.next(12)), 1 + int(seq.next(28)));
            const QString cf = CalcolaCodiceFiscale(cognome, nome, QStringLiteral("M"),
                                                    born.toString(QStringLiteral("dd/MM/yy")), p.codice);
            ins.reset();
            // ALBO is drawn from 1 to 6, and the registration number is 1000 plus the id.
            ins.bindAll(QVariantList{i, cf, cognome, nome, 1 + int(seq.next(6)), p.prov, QString::number(1000 + i)});
            if (!ins.exec())
                return failed(error, QStringLiteral("PROFESSIONISTI.DAT"), c);
        }
        if (!c.exec(QStringLiteral("COMMIT")))
            return failed(error, QStringLiteral("PROFESSIONISTI.DAT"), c);
    }
    // companySeats[i - 1] is the seat of company i. RICHIESTE reads it back, so a request's
    // company municipality and province match the company's own.
    QList<Place> companySeats;
    {
        say(QStringLiteral("Tabella IMPRESE"));
        Connection c;
        if (!c.open(data + QStringLiteral("IMPRESE.DAT")) || !c.exec(QStringLiteral("BEGIN")))
            return failed(error, QStringLiteral("IMPRESE.DAT"), c);
        Statement ins = c.prepare(QStringLiteral(
            "INSERT INTO IMPRESE (ID_IMPRESA, PARTITA_IVA, DENOMINAZIONE, COMUNE, PROVINCIA) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 1; i <= companies; ++i) {
            const Place& p = places.at(seq.next(quint32(places.size())));
            companySeats << p;
            // Ten digits: a 0, then 100000000 + 13i padded to nine digits; company 1 gives
            // 0100000013. The cap of 400 companies keeps the number within nine digits.
            const QString ten = QStringLiteral("0%1").arg(100000000 + i * 13, 9, 10, QLatin1Char('0'));
            ins.reset();
            // i + 1 is the variant here, so company 4 has its municipality in lower case, while
            // applicant 4 keeps it upper.
            ins.bindAll(QVariantList{i, ten + partitaIvaCheck(ten), QStringLiteral("EDILIZIA %1 SNC").arg(i),
                                     typed(p.nome, i + 1), p.prov});
            if (!ins.exec())
                return failed(error, QStringLiteral("IMPRESE.DAT"), c);
        }
        if (!c.exec(QStringLiteral("COMMIT")))
            return failed(error, QStringLiteral("IMPRESE.DAT"), c);
    }
    // At least one filing, so every request has one to belong to.
    const int filings = qMax(1, o.filings);
    {
        say(QStringLiteral("Tabella DENUNCE"));
        Connection c;
        if (!c.open(data + QStringLiteral("DENUNCE.DAT")) || !c.exec(QStringLiteral("BEGIN")))
            return failed(error, QStringLiteral("DENUNCE.DAT"), c);
        for (int f = 1; f <= filings; ++f) {
            // Filing f is for year firstYear + f - 1 and is created on 15 January of the following
            // year.
            const int year = o.firstYear + f - 1;
            if (!c.exec(QStringLiteral("INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, DESCRIZIONE, "
                                       "DATA_CREAZIONE, STATO) VALUES (?, ?, 1, ?, ?, 'A')"),
                        QVariantList{f, year, QStringLiteral("Denuncia n. 1 / %1").arg(year),
                                     QDate(year + 1, 1, 15).toString(Qt::ISODate)}))
                return failed(error, QStringLiteral("DENUNCE.DAT"), c);
        }
        if (!c.exec(QStringLiteral("COMMIT")))
            return failed(error, QStringLiteral("DENUNCE.DAT"), c);
    }
    {
        say(QStringLiteral("Tabella RICHIESTE"));
        Connection c;
        if (!c.open(data + QStringLiteral("RICHIESTE.DAT")) || !c.exec(QStringLiteral("BEGIN")))
            return failed(error, QStringLiteral("RICHIESTE.DAT"), c);
        // NUM_TRASM 1 and PADRE 0 are fixed in the statement. PADRE 0 is what the migration reads
        // as a request not yet carried.
        Statement ins = c.prepare(QStringLiteral(
            "INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, "
            "TIPOLOGIA_INTERVENTO, NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, DATA_FINE, "
            "INDIRIZZO, DATA_CREAZIONE, NUM_TRASM, PADRE, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, "
            "ESTENSIONE_PARTICELLA, TIPO_PARTICELLA, SUBALTERNO, ID_PROFESSIONISTA, QUALIFICA_PROFESSIONISTA, "
            "ID_IMPRESA, COMUNE_IMPRESA, PROV_IMPRESA) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= o.requests; ++i) {
            // Requests are shared out in consecutive blocks. With 20 requests and 3 filings,
            // requests 1 to 7 go to filing 1, 8 to 14 to filing 2 and 15 to 20 to filing 3.
            const int filing = 1 + (i - 1) * filings / qMax(1, o.requests);
            const int year = o.firstYear + filing - 1;
            // The date is at most 359 days after 1 January, so it stays within the filing's year.
            const QDate presented = QDate(year, 1, 1).addDays(seq.next(360));
            const bool permesso = seq.next(2) == 0;
            const int company = 1 + int(seq.next(quint32(companies)));
            // company is drawn from 1 to companies, so company - 1 is always an index into
            // companySeats.
            const Place& seat = companySeats.at(company - 1);
            const bool misspelt = i <= o.misspelt;
            // The first o.misspelt requests get the seat name with X and the request number
            // appended, different for each request; request 3 with seat ROMA gives ROMAX3.
            const QString comuneImpresa = misspelt ? seat.nome + QStringLiteral("X%1").arg(i) : typed(seat.nome, i);
            // One request in four is of kind T, with no particle type and subalterno 0; the others
            // are of kind F, with subalterno 1 to 40.
            const bool terreno = seq.next(4) == 0;
            ins.reset();
            // The elements of a braced list are evaluated left to right, so the draws happen in
            // the order written. A conditional draw, such as the one for ESTENSIONE_PARTICELLA,
            // uses an extra value only when its test passes.
            ins.bindAll(QVariantList{
                i, filing, permesso ? QStringLiteral("1") : QStringLiteral("2"), 1 + int(seq.next(quint32(applicants))),
                QString::number(1 + seq.next(4)), QString::number(1 + seq.next(7)),
                QStringLiteral("%1/%2").arg(i).arg(year), QStringLiteral("0"), presented.toString(Qt::ISODate),
                permesso ? QVariant(presented.addDays(30).toString(Qt::ISODate)) : QVariant(),
                seq.next(3) == 0 ? QVariant(presented.addDays(200).toString(Qt::ISODate)) : QVariant(),
                QStringLiteral("VIA ROMA %1").arg(1 + seq.next(200)), presented.toString(Qt::ISODate),
                terreno ? QStringLiteral("T") : QStringLiteral("F"),
                seq.next(3) == 0 ? QVariant(QStringLiteral("A")) : QVariant(), 1 + int(seq.next(400)),
                1 + int(seq.next(3000)), seq.next(4) == 0 ? QVariant(1 + int(seq.next(99))) : QVariant(0),
                terreno ? QVariant() : QVariant(QStringLiteral("F")),
                terreno ? QVariant(0) : QVariant(1 + int(seq.next(40))),
                1 + int(seq.next(quint32(professionals))), QString::number(seq.next(3)), company, comuneImpresa,
                seat.prov});
            if (!ins.exec())
                return failed(error, QStringLiteral("RICHIESTE.DAT"), c);
            // Progress is reported after every 10000 requests.
            if (i % 10000 == 0)
                say(QStringLiteral("Tabella RICHIESTE: %1 richieste di %2").arg(i).arg(o.requests));
        }
        if (!c.exec(QStringLiteral("COMMIT")))
            return failed(error, QStringLiteral("RICHIESTE.DAT"), c);
    }
    return true;
}

} // namespace zol::LegacySample

// Measures the transmission file of a large filing: CreaFileTrasmissione against the floor
// (the same bytes from one SQL statement formatted straight into a buffered file), the peak
// memory of the generation, the validator over the file written, and the codice fiscale
// consistency check over 100,000 persons.
//
//     bench_transmission [--requests N] [--persons M]

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "transmission/TransmissionFile.h"
#include "transmission/TransmissionValidator.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace zol;
using zol::bench::BenchInteraction;

namespace {

// Resident memory in kB, from the kernel's account of this process (Linux).
qlonglong statusKb(const char* key)
{
    // Reads the kernel's status text for this process. A line such as "VmRSS:   12345 kB" loses
    // its key, is trimmed to "12345 kB", and its first space-separated word gives 12345. Returns
    // -1 when the file cannot be opened or no line starts with the key.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// CPU time of this process in ms: on a machine shared with other work, wall-clock times of the
// same run vary by half; the CPU time the generation costs varies far less.
qint64 cpuMs()
{
    // Counts CPU time spent by every thread of this process, so time spent waiting for the disk or
    // for other processes is left out. For example, 2 s and 345,678,901 ns give 2 * 1000 + 345 =
    // 2345 ms.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writing "5" to this file resets the high-water mark that VmHWM reports, so a later VmHWM reading
// covers only what happened after this call. If the file cannot be opened, the mark is left as it
// was.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// --- The floor: one statement, fields copied into a record buffer, a buffered file.

struct Record
{
    // One fixed-width line of the transmission file: 368 bytes of fields, then CR and LF. The
    // positions passed to put and date are 1-based, so position 1 is bytes[0].
    char bytes[370];
    void clear(char type)
    {
        // Blank fields are spaces, so a field that put or date skips, or fills only partly, stays
        // space-padded. Byte 0 holds the record type and byte 367 a fixed 'A'.
        std::memset(bytes, ' ', 368);
        bytes[0] = type;
        bytes[367] = 'A';
        bytes[368] = '\r';
        bytes[369] = '\n';
    }
    // UTF-8 text of the archive into Windows-1252 bytes (the texts here are Latin-1).
    void put(int pos, int width, const unsigned char* text)
    {
        // A null column (SQL NULL) leaves the field blank.
        if (!text)
            return;
        char* out = bytes + pos - 1;
        // Copies at most width output characters and stops at the end of the text. Longer text is
        // cut off, and shorter text keeps the trailing spaces from clear.
        for (int n = 0; *text && n < width; ++n) {
            unsigned c = *text++;
            // A lead byte of 0xC0 or more is joined with the next byte as a two-byte UTF-8
            // sequence. For example, C3 88 gives ((0x03) << 6) | 0x08 = 0xC8. All other bytes are
            // copied unchanged.
            if (c >= 0xC0 && *text)
                c = ((c & 0x1F) << 6) | (*text++ & 0x3F);
            out[n] = char(c);
        }
    }
    void date(int pos, const unsigned char* iso)
    {
        // Needs at least "YYYY-MM-DD". A shorter or null value leaves the 8-byte field blank.
        if (!iso || std::strlen(reinterpret_cast<const char*>(iso)) < 10)
            return;
        char* out = bytes + pos - 1;
        // Reorders the ISO date into day, month, year: "2019-03-07" becomes "07032019".
        std::memcpy(out, iso + 8, 2);
        std::memcpy(out + 2, iso + 5, 2);
        std::memcpy(out + 4, iso, 4);
    }
};

// Reads every record of one filing in a single statement, with all five parts bound to the same
// ?1. Column 1 is the record kind (1 to 5). ORDER BY 1, 2, 3 places each request's kind-1 row
// before the rows of kinds 2 to 5 that share its ID_RICHIESTA. writeFloor relies on this order to
// copy the request's key into those rows.
const char* const kFloorSql =
    "SELECT R.ID_RICHIESTA, 1, R.ID_RICHIESTA, R.TIPO_REC, R.QUALIFICA_RICHIEDENTE, R.TIPOLOGIA_INTERVENTO, "
    "R.NUMERO_PROTOCOLLO, R.TIPOLOGIA_RICHIESTA, R.DATA_PRESENTAZIONE, R.DATA_INIZIO, R.DATA_FINE, R.INDIRIZZO, "
    "P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, P.PERS_SESSO, P.PERS_DNASCITA, P.AZ_DENOMINAZIONE, "
    "C1.CODICE, C2.CODICE FROM RICHIESTE R JOIN RICHIEDENTI P ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE "
    "LEFT JOIN COMUNI C1 ON C1.ID = P.ID_COMUNE LEFT JOIN COMUNI C2 ON C2.ID = P.ID_COMUNE_AZ WHERE R.ID_DENUNCIA = ?1 "
    "UNION ALL SELECT B.ID_RICHIESTA, 2, B.ID_BENEFICIARIO, B.QUALIFICA, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, P.PERS_SESSO, P.PERS_DNASCITA, "
    "P.AZ_DENOMINAZIONE, C1.CODICE, C2.CODICE FROM BENEFICIARI B JOIN RICHIESTE R ON R.ID_RICHIESTA = B.ID_RICHIESTA "
    "JOIN RICHIEDENTI P ON P.ID_RICHIEDENTE = B.ID_RICHIEDENTE LEFT JOIN COMUNI C1 ON C1.ID = P.ID_COMUNE "
    "LEFT JOIN COMUNI C2 ON C2.ID = P.ID_COMUNE_AZ WHERE R.ID_DENUNCIA = ?1 "
    "UNION ALL SELECT U.ID_RICHIESTA, 3, U.ID_CATASTO, U.TIPO_UNITA, U.SEZIONE, U.FOGLIO, U.PARTICELLA, "
    "U.EST_PARTICELLA, U.TIPO_PARTICELLA, U.SUBALTERNO, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL FROM CATASTO U JOIN RICHIESTE R ON R.ID_RICHIESTA = U.ID_RICHIESTA WHERE R.ID_DENUNCIA = ?1 "
    "UNION ALL SELECT M.ID_RICHIESTA, 4, M.ID_MDPROF, F.CODICE_FISCALE, F.ALBO, F.PROVINCIA_ALBO, "
    "F.NUMERO_ISCRIZIONE, M.QUALIFICA, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM MDPROF M JOIN RICHIESTE R ON R.ID_RICHIESTA = M.ID_RICHIESTA "
    "JOIN PROFESSIONISTI F ON F.ID_PROFESSIONISTA = CAST(M.ID_PROFESSIONISTA AS INTEGER) WHERE R.ID_DENUNCIA = ?1 "
    "UNION ALL SELECT M.ID_RICHIESTA, 5, M.ID_MDIMPR, I.PARTITA_IVA, I.DENOMINAZIONE, C.CODICE, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM MDIMPR M "
    "JOIN RICHIESTE R ON R.ID_RICHIESTA = M.ID_RICHIESTA JOIN IMPRESE I ON I.ID_IMPRESA = M.ID_IMPRESA "
    "JOIN COMUNI C ON C.ID = M.ID_COMUNE WHERE R.ID_DENUNCIA = ?1 ORDER BY 1, 2, 3";

// Writes a party's block at offset at from columns 12 to 20 of the statement. The tax code is
// always written. A TIPO_RICHIEDENTE starting with 'A' takes the denomination and its municipality
// code at +80 and +140. Any other value takes surname, name, sex, birth date and municipality code
// at +16 to +76.
void putParty(Record& r, int at, sqlite3_stmt* s)
{
    auto t = [s](int i) { return sqlite3_column_text(s, i); };
    const bool company = t(12) && t(12)[0] == 'A';
    r.put(at, 16, t(13));
    if (company) {
        r.put(at + 80, 60, t(18));
        r.put(at + 140, 4, t(20));
    } else {
        r.put(at + 16, 26, t(14));
        r.put(at + 42, 25, t(15));
        r.put(at + 67, 1, t(16));
        r.date(at + 68, t(17));
        r.put(at + 76, 4, t(19));
    }
}

bool writeFloor(sqlite3* db, qlonglong filing, const TEnteSettings& ente, int anno, const QString& path,
                qlonglong* lines)
{
    // Builds the whole file in a buffer of about 1 MiB and writes it out each time the buffer
    // fills. The header goes first and the same header, retyped '9', goes last. *lines counts both
    // of them.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer;
    buffer.reserve(1 << 20);
    Record r;
    Record header;
    header.clear('0');
    std::memcpy(header.bytes + 1, "ZOLXX29", 7);
    header.put(9, 16, reinterpret_cast<const unsigned char*>(ente.CODICEFISCALE.toUtf8().constData()));
    header.put(89, 60, reinterpret_cast<const unsigned char*>(ente.DENOMINAZIONE.toUtf8().constData()));
    header.put(149, 4, reinterpret_cast<const unsigned char*>(ente.BELFIORE.toUtf8().constData()));
    // snprintf also writes a terminating NUL after the four digits, at bytes[156]. The next line
    // puts the space back so the record stays fixed-width.
    std::snprintf(header.bytes + 152, 5, "%04d", anno);
    header.bytes[156] = ' ';
    buffer.append(header.bytes, 370);
    *lines = 1;

    sqlite3_stmt* s = nullptr;
    // On a failed prepare the file is already open and holds nothing written. The caller sees
    // false.
    if (sqlite3_prepare_v2(db, kFloorSql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        return false;
    }
    sqlite3_bind_int64(s, 1, filing);
    char key[36];
    // Kind 1 rows fill the request record and save its 36-byte key. Kinds 2 to 5 copy that key
    // into bytes 1 to 36 and add their own fields from position 38 on.
    while (sqlite3_step(s) == SQLITE_ROW) {
        auto t = [s](int i) { return sqlite3_column_text(s, i); };
        const int kind = sqlite3_column_int(s, 1);
        r.clear(char('0' + kind));
        if (kind == 1) {
            putParty(r, 2, s);
            r.put(146, 1, t(4));
            // A request counts as a permit only when TIPO_REC is exactly "1", not merely starting
            // with '1'. That choice sets the byte at position 147 and decides whether DATA_INIZIO
            // is written.
            const bool permesso = t(3) && t(3)[0] == '1' && !t(3)[1];
            r.bytes[146] = permesso ? '0' : '1';
            r.put(148, 1, t(5));
            r.put(149, 20, t(6));
            r.put(169, 1, t(7));
            r.date(170, t(8));
            if (permesso)
                r.date(178, t(9));
            r.date(186, t(10));
            r.put(194, 35, t(11));
            // The key is the 16 bytes of the requester's tax code (positions 2 to 17) followed by
            // the 20 bytes of the protocol number (positions 149 to 168).
            std::memcpy(key, r.bytes + 1, 16);
            std::memcpy(key + 16, r.bytes + 148, 20);
        } else {
            std::memcpy(r.bytes + 1, key, 36);
            switch (kind) {
            case 2:
                putParty(r, 38, s);
                r.put(182, 1, t(3));
                break;
            case 3:
                r.put(38, 1, t(3));
                r.put(39, 3, t(4));
                r.put(42, 5, t(5));
                r.put(47, 5, t(6));
                r.put(52, 4, t(7));
                r.put(56, 1, t(8));
                r.put(57, 4, t(9));
                break;
            case 4:
                r.put(38, 16, t(3));
                r.put(54, 1, t(4));
                r.put(55, 2, t(5));
                r.put(57, 10, t(6));
                r.put(67, 1, t(7));
                break;
            case 5:
                r.put(38, 11, t(3));
                r.put(49, 50, t(4));
                r.put(99, 4, t(5));
                break;
            }
        }
        buffer.append(r.bytes, 370);
        ++*lines;
        // Writes in chunks of about 1 MiB, so memory stays flat however many records the filing
        // has.
        if (buffer.size() >= (1 << 20)) {
            file.write(buffer);
            buffer.clear();
        }
    }
    sqlite3_finalize(s);
    header.bytes[0] = '9';
    buffer.append(header.bytes, 370);
    ++*lines;
    file.write(buffer);
    // Succeeds only if the final flush does. Results of the earlier chunk writes are not checked.
    return file.flush();
}

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int requests = 10000;
    int persons = 100000;
    const QStringList args = app.arguments();
    // Options are read in pairs. A flag given as the last argument, with no value after it, is
    // ignored, as is any unknown word.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--requests"))
            requests = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--persons"))
            persons = args.at(i + 1).toInt();
    }

    QTemporaryDir dir;
    QString error;
    if (!dir.isValid() || !Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::SyntheticArchiveOptions options;
    options.requests = requests;
    bench::SyntheticArchive archive;
    QElapsedTimer timer;
    timer.start();
    // The timer here covers only the building of the synthetic archive, which is reported before
    // any measure.
    if (!bench::fillSyntheticArchive(dir.path(), options, &archive, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("archive: %d requests, %d persons, generated in %lld ms\n", archive.requests, archive.persons,
                timer.elapsed());

    BenchInteraction ui;
    InteractionGuard guard(&ui);
    Tdm dm(dir.path());
    dm.DataModuleCreate();
    dm.EnteSettings = bench::syntheticEnte();
    // Moves the filing table to the synthetic filing, and the request table to its first row,
    // before CreaFileTrasmissione is called.
    if (!dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), archive.idDenuncia)) {
        std::fprintf(stderr, "filing not found: %s\n", qPrintable(dm.startError()));
        return 1;
    }
    dm.ttRICHIESTE.first();

    // Each measure is repeated and the best run kept: the machine is shared.
    constexpr int kRuns = 5;
    qint64 checkMs = -1, generateMs = -1, generateCpuMs = -1, floorMs = -1;
    // -1 marks a slot with no sample yet. The first run fills it and each later run keeps the
    // smaller value. For example, runs of 80, 75 and 90 ms leave 75.
    const auto best = [](qint64& slot, qint64 ms) { slot = slot < 0 ? ms : qMin(slot, ms); };

    // Peak memory of the first generation (the first run of the codice fiscale check included),
    // above what the process held before it: the data module with its views open.
    const qlonglong rssBefore = statusKb("VmRSS:");
    // Resetting here makes the VmHWM read after run 0 the peak of the first generation alone. Run
    // 1 resets again, so warmPeak minus warmBefore measures a generation that runs after another
    // has already taken place.
    resetPeak();
    TransmissionResult result;
    qlonglong peak = 0, warmBefore = 0, warmPeak = 0;
    for (int run = 0; run < kRuns; ++run) {
        if (run == 1) {
            warmBefore = statusKb("VmRSS:");
            resetPeak();
        }
        const qint64 cpu = cpuMs();
        timer.restart();
        // Each run writes the file again. Only the last run's result is kept, and its path is the
        // file the floor is compared with.
        result = CreaFileTrasmissione(dm);
        best(generateMs, timer.elapsed());
        best(generateCpuMs, cpuMs() - cpu);
        if (run == 0)
            peak = statusKb("VmHWM:");
        if (run == 1)
            warmPeak = statusKb("VmHWM:");
        if (!result.written) {
            std::fprintf(stderr, "generation failed: %s\n", qPrintable(ui.messages.join(QLatin1String(" | "))));
            return 1;
        }
    }
    const QString generated = QDir::fromNativeSeparators(result.path);

    // Saving the filing row at the end, on its own: the data module re-reads the filing's
    // requests when its row is posted.
    qint64 postMs = -1;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        // Repeats the same edit so that the cost of posting the filing row can be subtracted from
        // the generation time below.
        dm.ttDENUNCE.edit();
        dm.ttDENUNCE.setValue(QStringLiteral("NOME_FILE"), result.path);
        dm.ttDENUNCE.setValue(QStringLiteral("STATO"), QStringLiteral("C"));
        dm.ttDENUNCE.post();
        best(postMs, timer.elapsed());
    }

    // The codice fiscale check that the generation runs first, on its own.
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        VerificaCodiciFiscali(dm);
        best(checkMs, timer.elapsed());
    }

    const QString floorPath = dir.filePath(QStringLiteral("floor.txt"));
    qlonglong floorLines = 0;
    bool floorOk = true;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        // After a failure, the && skips further writes. The timer still records the near-zero run.
        floorOk = floorOk && writeFloor(dm.db().handle(), archive.idDenuncia, dm.EnteSettings, options.anno, floorPath,
                                        &floorLines);
        best(floorMs, timer.elapsed());
    }
    const QByteArray bytes = readAll(generated);
    // Byte-for-byte equality of the generated file and the floor's output. It counts only if every
    // floor run succeeded.
    const bool same = floorOk && bytes == readAll(floorPath);

    // The validator over the file on its own: the generation runs it on every file it writes.
    TransmissionValidator validator;
    qint64 validateMs = -1, validateCpuMs = -1;
    for (int run = 0; run < kRuns; ++run) {
        const qint64 cpu = cpuMs();
        timer.restart();
        validator.validateFile(generated);
        best(validateMs, timer.elapsed());
        best(validateCpuMs, cpuMs() - cpu);
    }

    std::printf("CreaFileTrasmissione: %lld lines (%lld bytes) in %lld ms, %lld ms of CPU (best of %d); within it "
                "about %lld ms the codice fiscale check of %d persons and %lld ms saving the filing row\n",
                qlonglong(bytes.size() / 370), qlonglong(bytes.size()), qlonglong(generateMs), qlonglong(generateCpuMs),
                kRuns, qlonglong(checkMs), archive.persons, qlonglong(postMs));
    std::printf("floor (one SQL statement into a buffered file): %lld lines in %lld ms (best of %d); same bytes: %s\n",
                floorLines, qlonglong(floorMs), kRuns, same ? "yes" : "NO");
    // Keeps the divisor at least 1 ms, so a floor that rounds to 0 does not divide by zero. The
    // record walk is the generation time minus the separately measured check and post times, so it
    // is an estimate.
    const double floor = double(qMax<qint64>(1, floorMs));
    std::printf("ratio to the floor: %.2fx the whole operation, %.2fx its record walk alone\n", generateMs / floor,
                (generateMs - checkMs - postMs) / floor);
    std::printf("memory: resident %lld kB before the first generation, peak %lld kB during it (+%lld kB, the "
                "codice fiscale check's rows included); +%lld kB during a later generation\n",
                rssBefore, peak, peak - rssBefore, warmPeak - warmBefore);
    std::printf("validator: %lld ms, %lld ms of CPU (best of %d): %s\n", qlonglong(validateMs),
                qlonglong(validateCpuMs), kRuns,
                validator.isValid() ? qPrintable(validator.summary()) : qPrintable(validator.problemLines().value(0)));

    // The consistency check over the whole registry, grown to the number of persons asked.
    const int extra = persons - archive.persons;
    if (extra > 0) {
        bench::SyntheticArchiveOptions more;
        more.requests = 0;
        more.progressivo = 2;
        more.extraPersons = extra;
        more.seed = 2;
        // Adds only the missing persons to the same folder, with no requests, a different
        // progressivo and a different seed. No summary is needed, so none is passed.
        if (!bench::fillSyntheticArchive(dir.path(), more, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    // Counts the persons actually in the registry, so the figure printed does not depend on the
    // number asked for.
    const qlonglong total = dm.db()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE "
                                                       "TIPO_RICHIEDENTE = 'P'"))
                                .toLongLong();
    qint64 allMs = -1;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        VerificaCodiciFiscali(dm);
        best(allMs, timer.elapsed());
    }
    std::printf("VerificaCodiciFiscali: %lld persons in %lld ms (best of %d), %d listed\n", total, qlonglong(allMs),
                kRuns, dm.mtProblemi.rowCount());
    // The exit status is 0 only when the generated file matches the floor's bytes and the
    // validator accepts it.
    return same && validator.isValid() ? 0 : 1;
}

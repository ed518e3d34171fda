/*
 * Reads a transmission file back and lists, by line and position, how it departs from the layout
 * that TransmissionRecords writes. validate streams the device in blocks, feed cuts them into
 * lines, and endLine checks each line's ending and length. checkBytes then looks at the line's
 * bytes and checkRecord at its type and order; a record of full length goes on to the checks of
 * its type. State kept across lines lets the order rules span the file: the line number, whether
 * header and trailer were seen, the current request's key and the highest child type. Problems go
 * through add, which caps the list.
 */
#include "transmission/TransmissionValidator.h"

#include "archive/Cp1252.h"
#include "fiscal/CodiceFiscale.h"
#include "transmission/TransmissionRecords.h"

#include <QDate>
#include <QFile>

#include <climits>
#include <cstring>

namespace zol {
namespace {

constexpr int kLength = Transmission::kRecordLength;
// Bytes kept of a line that runs across blocks: the record and its CR.
constexpr qsizetype kKept = kLength + 2;
// Each read asks for up to 1024 * 1024 bytes; a longer line is gathered across reads.
constexpr qint64 kBlockSize = 1024 * 1024;

// Bytes that have no place anywhere in a record: the control bytes and DEL, and the five bytes
// that Windows-1252 leaves undefined.
enum ByteKind : unsigned char { Fine, Control, Undefined };

// Built at compile time so that each byte is classified by one lookup. CR, LF and tab are Control
// too: feed strips the LF and a CR right before it, so they are accepted only as the line ending.
struct ByteKinds
{
    ByteKind kind[256];
    constexpr ByteKinds() : kind()
    {
        for (int b = 0; b < 256; ++b)
            kind[b] = b < 0x20 || b == 0x7F ? Control : Fine;
        for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            kind[b] = Undefined;
    }
};
constexpr ByteKinds kKinds;

ByteKind kindOf(char c)
{
    return kKinds.kind[static_cast<unsigned char>(c)];
}

const char* at(const char* r, int pos)
{
    // Turns a position counted from 1 into a pointer: position 1 is r[0].
    return r + pos - 1;
}

bool isBlank(const char* r, int from, int to)
{
    // One shared buffer of 368 blanks; every span compared with it is at most a record long.
    static const QByteArray blanks(kLength, ' ');
    return std::memcmp(at(r, from), blanks.constData(), size_t(to - from + 1)) == 0;
}

// The index of the first byte from i on that has no place in a record, or size. Eight bytes at a
// time: a word without control bytes, DEL or bytes above 0x7F (plain text) is passed at once.
qsizetype nextBadByte(const char* r, qsizetype i, qsizetype size)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    while (i + 8 <= size) {
        quint64 w;
        std::memcpy(&w, r + i, 8);
        // For bytes under 0x80, the high bit marks a byte below 0x20; borrows can also mark
        // neighbouring bytes, but a real bad byte always makes the word non-zero.
        const quint64 below20 = (w - kOnes * 0x20) & ~w & kHighs;
        // XOR with 0x7F turns a DEL into zero, which the same zero-byte test then finds.
        const quint64 x = w ^ (kOnes * 0x7F);
        const quint64 del = (x - kOnes) & ~x & kHighs;
        // Any byte of 0x80 or more also leaves the fast path, since most of them are valid
        // letters; the byte loop below decides, and when it finds nothing, i already stands past
        // the word.
        if ((below20 | del | (w & kHighs)) == 0) {
            i += 8;
            continue;
        }
        for (const qsizetype end = i + 8; i < end; ++i)
            if (kindOf(r[i]) != Fine)
                return i;
    }
    // The last bytes, fewer than eight, are checked one at a time.
    for (; i < size; ++i)
        if (kindOf(r[i]) != Fine)
            return i;
    return size;
}

bool hasContent(const char* r, int from, int to)
{
    // Bytes at or below the space count as no content, so a span of such control bytes is reported
    // as missing.
    for (const char* p = at(r, from); p <= at(r, to); ++p)
        if (static_cast<unsigned char>(*p) > ' ')
            return true;
    return false;
}

QString hexOf(char c)
{
    return QString::asprintf("0x%02X", uint(static_cast<unsigned char>(c)));
}

// Positions from..to as the user reads them, a control or undefined byte shown as "?".
QString textOf(const char* r, int from, int to)
{
    QByteArray bytes(at(r, from), to - from + 1);
    for (char& c : bytes)
        if (kindOf(c) != Fine)
            c = '?';
    return Cp1252::decode(bytes);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One byte in a message: in quotes when it can be read, its value otherwise.
QString shownByte(char c)
{
    // Example: 0x41 is shown as "A" in quotes, 0x0D as 0x0D.
    return kindOf(c) == Fine ? quoted(Cp1252::decode(QByteArray(1, c))) : hexOf(c);
}

int clampPosition(qlonglong p)
{
    // Line lengths are 64-bit so that a huge line is counted, while positions are int; a longer
    // length is reported as INT_MAX.
    return int(qMin<qlonglong>(p, INT_MAX));
}

} // namespace

QString TransmissionValidator::Problem::toString() const
{
    // Example: "riga 3, posizioni 38-53: codice fiscale mancante".
    return QStringLiteral("riga %1, posizioni %2-%3: %4").arg(line).arg(from).arg(to).arg(text);
}

QStringList TransmissionValidator::problemLines() const
{
    QStringList out;
    for (const Problem& p : m_problems)
        out << p.toString();
    return out;
}

QString TransmissionValidator::summary() const
{
    return QStringLiteral("File valido: %1 righe; %2 richieste, %3 beneficiari, %4 unità catastali, "
                          "%5 professionisti, %6 imprese.")
        .arg(m_counts.lines)
        .arg(m_counts.requests)
        .arg(m_counts.beneficiaries)
        .arg(m_counts.units)
        .arg(m_counts.professionals)
        .arg(m_counts.companies);
}

bool TransmissionValidator::validateFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *this = TransmissionValidator();
        m_error = QStringLiteral("Impossibile aprire il file %1: %2").arg(path, f.errorString());
        return false;
    }
    return validate(&f);
}

bool TransmissionValidator::validate(QIODevice* device)
{
    *this = TransmissionValidator();
    // Left uninitialized: only the n bytes each read returns are passed on.
    QByteArray block(kBlockSize, Qt::Uninitialized);
    // Once the problem list is full, reading stops and the end-of-file checks below are skipped.
    while (!full()) {
        const qint64 n = device->read(block.data(), kBlockSize);
        if (n < 0) {
            m_error = QStringLiteral("Errore di lettura: %1").arg(device->errorString());
            return false;
        }
        if (n == 0)
            break;
        feed(block.constData(), qsizetype(n));
    }
    if (full())
        return true;
    // A last line without LF is still checked, with the missing CR LF reported.
    if (m_partialLength > 0)
        endLine(m_partial.constData(), m_partial.size(), m_partialLength, Ending::None);
    // Taken before m_line moves past the end for the file-level problems below.
    m_counts.lines = m_line;
    if (m_line == 0) {
        m_line = 1;
        add(1, kLength, QStringLiteral("il file è vuoto"));
    } else if (!m_trailerSeen) {
        // The missing trailer is reported on the line after the last.
        ++m_line;
        add(1, 1, QStringLiteral("manca il record di coda (tipo 9)"));
    }
    return true;
}

// Splits the bytes into lines. A line that lies whole in the block is checked where it lies; one
// that runs across blocks is gathered in m_partial, of which only the first bytes are kept (a
// line of a gigabyte still counts its length).
void TransmissionValidator::feed(const char* p, qsizetype n)
{
    while (n > 0 && !full()) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(n)));
        const qsizetype take = nl ? nl - p : n;
        // A line lying whole in this block with nothing pending is checked in place, without
        // copying.
        if (nl && m_partialLength == 0) {
            // Example: "...A\r\n" gives body = take - 1 and CrLf; "...A\n" gives all of take and
            // Lf.
            const bool cr = take > 0 && p[take - 1] == '\r';
            const qsizetype body = cr ? take - 1 : take;
            endLine(p, body, body, cr ? Ending::CrLf : Ending::Lf);
        } else {
            if (take > 0) {
                // Only the first kKept bytes are stored, but m_partialLength counts them all, so a
                // very long line reports its real length.
                const qsizetype room = kKept - m_partial.size();
                if (room > 0)
                    m_partial.append(p, qMin(room, take));
                m_partialLength += take;
                // Kept apart from m_partial so that a CR ending one block and the LF starting the
                // next still make CR LF, even for a truncated line.
                m_partialLast = p[take - 1];
            }
            if (nl) {
                const bool cr = m_partialLength > 0 && m_partialLast == '\r';
                const qlonglong body = cr ? m_partialLength - 1 : m_partialLength;
                // kept is capped by body so that a stored CR is not checked as data: a 368-byte
                // record plus CR split over two blocks stores 369 bytes, body 368, kept 368.
                endLine(m_partial.constData(), qsizetype(qMin<qlonglong>(m_partial.size(), body)), body,
                        cr ? Ending::CrLf : Ending::Lf);
                m_partial.clear();
                m_partialLength = 0;
                m_partialLast = 0;
            }
        }
        // Without a newline the rest of the block stays pending until a later feed or the end of
        // the file.
        if (!nl)
            break;
        p = nl + 1;
        n -= take + 1;
    }
}

void TransmissionValidator::add(int from, int to, const QString& text)
{
    if (full())
        return;
    // The entry that would make the list reach kMaxProblems becomes a notice that checking stopped
    // after the first kMaxProblems - 1.
    if (m_problems.size() == kMaxProblems - 1) {
        m_problems.append(
            {m_line, from, to,
             QStringLiteral("troppi problemi: il controllo si ferma dopo i primi %1").arg(kMaxProblems - 1)});
        return;
    }
    m_problems.append({m_line, from, to, text});
}

void TransmissionValidator::endLine(const char* body, qsizetype kept, qlonglong length, Ending ending)
{
    ++m_line;
    const int end = clampPosition(length);
    // Ending problems point just past the body: LF at position length + 1, a missing CR LF at the
    // two positions it would take.
    if (ending == Ending::Lf)
        add(clampPosition(length + 1), clampPosition(length + 1),
            QStringLiteral("la riga termina con LF invece che con CR LF"));
    else if (ending == Ending::None)
        add(clampPosition(length + 1), clampPosition(length + 2), QStringLiteral("manca la fine riga CR LF"));
    // Example: an empty line has length 0 and is reported at positions 1-1.
    if (length != kLength)
        add(1, qMax(1, end), QStringLiteral("il record è lungo %1 caratteri invece di %2").arg(length).arg(kLength));
    checkBytes(body, kept);
    // A line of another length has only its type looked at (size 1), or nothing when empty, so the
    // order rules still see it without reading absent fields.
    checkRecord(body, length == kLength ? kLength : qsizetype(qMin<qlonglong>(kept, 1)));
}

// Control bytes and undefined bytes, one problem for each run of them.
void TransmissionValidator::checkBytes(const char* r, qsizetype size)
{
    for (qsizetype i = nextBadByte(r, 0, size); i < size; i = nextBadByte(r, i + 1, size)) {
        qsizetype j = i;
        while (j + 1 < size && kindOf(r[j + 1]) != Fine)
            ++j;
        QString text;
        if (j > i)
            text = QStringLiteral("%1 byte di controllo o non definiti in Windows-1252, il primo %2")
                       .arg(j - i + 1)
                       .arg(hexOf(r[i]));
        else if (kindOf(r[i]) == Control)
            text = QStringLiteral("carattere di controllo %1").arg(hexOf(r[i]));
        else
            text = QStringLiteral("byte %1, che Windows-1252 non definisce").arg(hexOf(r[i]));
        add(int(i + 1), int(j + 1), text);
        i = j;
    }
}

// size is kLength for a whole record; otherwise only the type in position 1 (when there is one)
// is looked at, for the order of the records.
void TransmissionValidator::checkRecord(const char* r, qsizetype size)
{
    const bool fullLength = size == kLength;
    const char type = size > 0 ? r[0] : 0;

    // After the trailer every line is reported, and nothing more about it is checked or counted.
    if (m_trailerSeen) {
        add(1, 1, QStringLiteral("record dopo il record di coda"));
        return;
    }
    switch (type) {
    case '0':
        if (m_headerSeen || m_line != 1) {
            add(1, 1, QStringLiteral("record di testa fuori posto: deve essere solo sulla prima riga"));
        } else {
            m_headerSeen = true;
            // Stored only when whole, for the comparison with the trailer.
            m_header = fullLength ? QByteArray(r, kLength) : QByteArray();
        }
        if (fullLength)
            checkHeader(r);
        m_inRequest = false;
        break;
    case '9':
        m_trailerSeen = true;
        if (!m_headerSeen) {
            add(1, 1, QStringLiteral("record di coda senza record di testa"));
        } else if (fullLength && m_header.size() == kLength) {
            // Compared from position 2, since the types differ by design; one problem spans first
            // to last difference. Example: differences at 153 and 156 give positions 153-156.
            int first = 0, last = 0;
            for (int i = 1; i < kLength; ++i) {
                if (r[i] != m_header.at(i)) {
                    if (!first)
                        first = i + 1;
                    last = i + 1;
                }
            }
            if (first)
                add(first, last, QStringLiteral("il record di coda deve essere uguale al record di testa"));
        }
        if (fullLength)
            checkHeader(r);
        break;
    case '1':
        if (!m_headerSeen)
            add(1, 1, QStringLiteral("richiesta prima del record di testa"));
        ++m_counts.requests;
        m_inRequest = true;
        m_lastChildType = 0;
        // The request's codice fiscale (2-17) and protocol (149-168), compared with each child's
        // positions 2-37; empty for a short request, which skips that comparison.
        m_requestCf = fullLength ? QByteArray(at(r, 2), 16) : QByteArray();
        m_requestProtocol = fullLength ? QByteArray(at(r, 149), 20) : QByteArray();
        if (fullLength)
            checkRequest(r);
        break;
    case '2':
    case '3':
    case '4':
    case '5': {
        const int t = type - '0';
        // Indexed by t, which is 2 to 5 here; the first two entries only fill places.
        static const char* const kinds[] = {"", "", "beneficiario", "unità catastale", "professionista", "impresa"};
        const auto kind = [t] { return QString::fromUtf8(kinds[t]); };
        if (!m_inRequest) {
            add(1, 1, QStringLiteral("record di tipo %1 (%2) prima della sua richiesta").arg(t).arg(kind()));
        } else if (t < m_lastChildType) {
            add(1, 1,
                QStringLiteral("record di tipo %1 (%2) dopo un record di tipo %3: l'ordine è 2, 3, 4, 5")
                    .arg(t)
                    .arg(kind())
                    .arg(m_lastChildType));
        }
        // Keeping the maximum means one record out of order does not lower the bar for the ones
        // after it.
        m_lastChildType = qMax(m_lastChildType, t);
        if (t == 2)
            ++m_counts.beneficiaries;
        else if (t == 3)
            ++m_counts.units;
        else if (t == 4)
            ++m_counts.professionals;
        else
            ++m_counts.companies;
        if (fullLength)
            checkChild(r, t);
        break;
    }
    default:
        add(1, 1,
            QStringLiteral("tipo di record sconosciuto %1").arg(size > 0 ? shownByte(type) : QStringLiteral("\"\"")));
        // Returns before the final "A" check and leaves the current request open.
        return;
    }
    if (fullLength && r[kLength - 1] != 'A')
        add(kLength, kLength, QStringLiteral("deve contenere \"A\" invece di %1").arg(shownByte(r[kLength - 1])));
}

void TransmissionValidator::checkHeader(const char* r)
{
    // The layout RecordTesta writes: fixed code 2-8, the Ente's company block 9-152, year 153-156,
    // blanks 157-367.
    const QByteArray code = Transmission::kFixedCode.toLatin1();
    if (std::memcmp(at(r, 2), code.constData(), 7) != 0)
        add(2, 8,
            QStringLiteral("il codice fisso deve essere %1 invece di %2")
                .arg(quoted(Transmission::kFixedCode), quoted(textOf(r, 2, 8))));
    checkFilled(r, 9, 24, QStringLiteral("codice fiscale dell'Ente"));
    // The person positions of the Ente's block, blank for a company.
    checkBlanks(r, 25, 88);
    checkFilled(r, 89, 148, QStringLiteral("denominazione dell'Ente"));
    checkFilled(r, 149, 152, QStringLiteral("codice belfiore dell'Ente"));
    bool digits = true;
    for (const char* p = at(r, 153); p <= at(r, 156); ++p)
        digits = digits && *p >= '0' && *p <= '9';
    if (!digits)
        add(153, 156,
            QStringLiteral("l'anno deve essere di quattro cifre invece di %1").arg(quoted(textOf(r, 153, 156))));
    checkBlanks(r, 157, 367);
}

void TransmissionValidator::checkRequest(const char* r)
{
    checkBlock(r, 2);
    checkCode(r, 146, "1234", QStringLiteral("qualifica del richiedente"));
    checkCode(r, 147, "01", QStringLiteral("tipo di richiesta"));
    checkCode(r, 148, "1234567", QStringLiteral("tipologia di intervento"));
    checkFilled(r, 149, 168, QStringLiteral("numero di protocollo"));
    checkCode(r, 169, "01", QStringLiteral("tipologia della richiesta"));
    checkDate(r, 170, QStringLiteral("data di presentazione"));
    // "1" at 147 marks a DIA, which has no start date; any other value has 178-185 checked as a
    // date, where eight blanks also pass.
    if (*at(r, 147) == '1') {
        if (!isBlank(r, 178, 185))
            add(178, 185,
                QStringLiteral("una Denuncia di Inizio Attività non ha data di inizio lavori: devono "
                               "esserci spazi"));
    } else {
        checkDate(r, 178, QStringLiteral("data di inizio lavori"));
    }
    checkDate(r, 186, QStringLiteral("data di fine lavori"));
    // 194-228 hold the address, free text that is not checked.
    checkBlanks(r, 229, 367);
}

void TransmissionValidator::checkChild(const char* r, int type)
{
    // Skipped when the request record was short, since its key is then empty.
    if (m_inRequest && !m_requestCf.isEmpty()) {
        if (std::memcmp(at(r, 2), m_requestCf.constData(), 16) != 0)
            add(2, 17,
                QStringLiteral("il codice fiscale del richiedente %1 non è quello della sua richiesta %2")
                    .arg(quoted(textOf(r, 2, 17).trimmed()), quoted(textOf(m_requestCf.constData(), 1, 16).trimmed())));
        if (std::memcmp(at(r, 18), m_requestProtocol.constData(), 20) != 0)
            add(18, 37,
                QStringLiteral("il numero di protocollo %1 non è quello della sua richiesta %2")
                    .arg(quoted(textOf(r, 18, 37).trimmed()),
                         quoted(textOf(m_requestProtocol.constData(), 1, 20).trimmed())));
    }
    switch (type) {
    case 2:
        checkBlock(r, 38);
        checkCode(r, 182, "1234", QStringLiteral("qualifica del beneficiario"));
        checkBlanks(r, 183, 367);
        break;
    case 3:
        // Sezione 39-41, extension 52-55 and subalterno 57-60 are not checked; tipo di particella
        // at 56 may be blank.
        checkCode(r, 38, "FT", QStringLiteral("tipo di unità"));
        checkFilled(r, 42, 46, QStringLiteral("foglio"));
        checkFilled(r, 47, 51, QStringLiteral("particella"));
        if (*at(r, 56) != ' ')
            checkCode(r, 56, "FE", QStringLiteral("tipo di particella"));
        checkBlanks(r, 61, 367);
        break;
    case 4:
        // Decoded first with control bytes as "?", so such a byte makes the codice fiscale fail.
        if (!ControllaCodiceFiscale(textOf(r, 38, 53)))
            add(38, 53,
                QStringLiteral("codice fiscale del professionista non valido %1").arg(quoted(textOf(r, 38, 53))));
        checkCode(r, 54, "123456", QStringLiteral("albo del professionista"));
        // Provincia 55-56 and iscrizione 57-66 are not checked.
        checkCode(r, 67, "012", QStringLiteral("qualifica del professionista"));
        checkBlanks(r, 68, 367);
        break;
    case 5:
        checkFilled(r, 38, 48, QStringLiteral("partita IVA dell'impresa"));
        checkFilled(r, 49, 98, QStringLiteral("denominazione dell'impresa"));
        checkFilled(r, 99, 102, QStringLiteral("codice del comune dell'impresa"));
        checkBlanks(r, 103, 367);
        break;
    default:
        break;
    }
}

// The party block of 144 characters at absolute position at: a person fills its positions
// 17-80 and leaves 81-144 blank, a company the other way round; never both.
void TransmissionValidator::checkBlock(const char* r, int at)
{
    // Example: a request's block at 2 has o = 1, so its codice fiscale is 2-17, the person part
    // 18-81 and the company part 82-145.
    const int o = at - 1; // block position p is absolute position o + p
    checkFilled(r, o + 1, o + 16, QStringLiteral("codice fiscale"));
    const bool person = hasContent(r, o + 17, o + 80);
    const bool company = hasContent(r, o + 81, o + 144);
    if (person && company) {
        add(o + 81, o + 144,
            QStringLiteral("una persona fisica ha dati nelle posizioni di una società: devono esserci "
                           "spazi"));
    } else if (!person && !company) {
        // The span ends at block position 140, before the company's municipality code.
        add(o + 17, o + 140, QStringLiteral("mancano sia i dati della persona fisica sia la denominazione"));
    } else if (person) {
        checkFilled(r, o + 17, o + 42, QStringLiteral("cognome"));
        checkFilled(r, o + 43, o + 67, QStringLiteral("nome"));
        checkCode(r, o + 68, "MF", QStringLiteral("sesso"));
        checkDate(r, o + 69, QStringLiteral("data di nascita"));
        // isBlank needs real spaces, so a control byte in the company part, which hasContent
        // ignores, is reported here.
        checkBlanks(r, o + 81, o + 144);
    } else {
        checkBlanks(r, o + 17, o + 80);
        // Block positions 141-144, the company's municipality, are not checked here; checkHeader
        // checks them as the Ente's code.
        checkFilled(r, o + 81, o + 140, QStringLiteral("denominazione"));
    }
}

void TransmissionValidator::checkFilled(const char* r, int from, int to, const QString& what)
{
    if (!hasContent(r, from, to))
        add(from, to, QStringLiteral("%1 mancante").arg(what));
}

void TransmissionValidator::checkBlanks(const char* r, int from, int to)
{
    if (!isBlank(r, from, to))
        add(from, to, QStringLiteral("devono esserci solo spazi"));
}

void TransmissionValidator::checkCode(const char* r, int pos, const char* codes, const QString& what)
{
    const char c = *at(r, pos);
    // The NUL test is needed because strchr finds the terminator of codes when c is 0.
    if (c != ' ' && c != 0 && std::strchr(codes, c))
        return;
    QStringList list;
    for (const char* k = codes; *k; ++k)
        list << quoted(QString(QLatin1Char(*k)));
    // Example: sex "X" gives "sesso: "X" non è uno dei codici "M", "F"".
    add(pos, pos,
        QStringLiteral("%1: %2 non è uno dei codici %3").arg(what, shownByte(c), list.join(QStringLiteral(", "))));
}

void TransmissionValidator::checkDate(const char* r, int from, const QString& what)
{
    // Eight blanks mean no date and pass; this check never requires a date.
    if (isBlank(r, from, from + 7))
        return;
    const char* d = at(r, from);
    bool ok = true;
    for (int i = 0; i < 8; ++i)
        ok = ok && d[i] >= '0' && d[i] <= '9';
    if (ok) {
        const auto number = [d](int i, int n) {
            int v = 0;
            for (int k = i; k < i + n; ++k)
                v = v * 10 + (d[k] - '0');
            return v;
        };
        // Digits are ddmmyyyy: day at 0-1, month at 2-3, year at 4-7. Example: "31022010" is no
        // valid date and is reported.
        const QDate date(number(4, 4), number(2, 2), number(0, 2));
        // The same bound as the writer's: "30121899" is refused.
        ok = date.isValid() && date > QDate(1899, 12, 30);
    }
    if (!ok)
        add(from, from + 7,
            QStringLiteral("%1 %2 non è una data ggmmaaaa né otto spazi").arg(what, quoted(textOf(r, from, from + 7))));
}

} // namespace zol

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace zol {

// Checks a transmission file as the tax agency will read it, position by position, on its bytes:
// every line 368 bytes and CR LF, the records in their order (header, per request its record then
// its beneficiaries, cadastral units, professionals and companies, trailer), "A" in position 368,
// the fixed code, the trailer equal to the header but for its type; no control byte and no byte
// that Windows-1252 leaves undefined anywhere; blanks, where the layout wants them, the byte 0x20
// and nothing else; the year four digits; coded positions within their lists; dates eight blanks
// or a real ddmmyyyy date; the fields a record needs filled; every child repeating its request's
// applicant code and protocol number; the professional's check character. The file is read in
// blocks, so its size does not matter; after kMaxProblems problems the check stops.
class TransmissionValidator
{
public:
    static constexpr int kMaxProblems = 1000;

    struct Problem
    {
        qlonglong line; // from 1
        int from;       // positions, from 1, both included
        int to;
        QString text;
        QString toString() const; // "riga N, posizioni A-B: ..."
    };

    struct Counts
    {
        qlonglong lines = 0;
        qlonglong requests = 0;
        qlonglong beneficiaries = 0;
        qlonglong units = 0;
        qlonglong professionals = 0;
        qlonglong companies = 0;
    };

    // False when the file could not be read (see errorString()); true otherwise, whether or not
    // problems were found.
    bool validateFile(const QString& path);
    // Reads device from where it stands to its end.
    bool validate(QIODevice* device);

    bool isValid() const { return m_problems.isEmpty(); }
    const QList<Problem>& problems() const { return m_problems; }
    QStringList problemLines() const;
    const Counts& counts() const { return m_counts; }
    // One line that sums up a valid file.
    QString summary() const;
    QString errorString() const { return m_error; }

private:
    enum class Ending { None, Lf, CrLf };
    void feed(const char* data, qsizetype size);
    void endLine(const char* body, qsizetype kept, qlonglong length, Ending ending);
    void checkBytes(const char* r, qsizetype size);
    void checkRecord(const char* r, qsizetype size);
    void checkHeader(const char* r);
    void checkRequest(const char* r);
    void checkChild(const char* r, int type);
    void checkBlock(const char* r, int at);
    void checkFilled(const char* r, int from, int to, const QString& what);
    void checkBlanks(const char* r, int from, int to);
    void checkCode(const char* r, int pos, const char* codes, const QString& what);
    void checkDate(const char* r, int from, const QString& what);
    void add(int from, int to, const QString& text);
    bool full() const { return m_problems.size() >= kMaxProblems; }

    QList<Problem> m_problems;
    Counts m_counts;
    QString m_error;

    // The line being read when it runs across blocks: its first bytes and its length.
    QByteArray m_partial;
    qlonglong m_partialLength = 0;
    char m_partialLast = 0;

    // Where the walk through the file stands.
    qlonglong m_line = 0;
    bool m_headerSeen = false;
    bool m_trailerSeen = false;
    QByteArray m_header; // the header record, to compare the trailer with
    bool m_inRequest = false;
    int m_lastChildType = 0;
    QByteArray m_requestCf;       // positions 2-17 of the current request
    QByteArray m_requestProtocol; // positions 149-168
};

} // namespace zol

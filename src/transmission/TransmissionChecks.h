#pragma once

#include "requests/CodeLists.h"
#include "transmission/TransmissionRecords.h"

#include <QList>
#include <QStringList>

namespace zol {

// A value of the archive that the transmission file cannot hold as it is stored: a date that is
// not a date, a code outside its list, a code or number longer than its field, a character that
// the file cannot carry, an empty field that the record needs.
struct TransmissionProblem
{
    QString protocollo; // NUMERO_PROTOCOLLO of the request as stored; empty for the filing and the Ente
    QString field;      // the column (or Ente setting) holding the value, e.g. "DATA_PRESENTAZIONE"
    QString text;       // what the user reads: "Protocollo n.45/2007: data di presentazione non valida (abc)"
    bool notice = false; // told as a plain notice (the record builder's reason), not as a warning
};

// Where the checks put what they find. The generation stops at the first problem
// (StopAtFirst keeps only that one); a check of a whole filing keeps every one (CollectAll).
class TransmissionProblems
{
public:
    enum Mode { StopAtFirst, CollectAll };
    explicit TransmissionProblems(Mode mode = StopAtFirst) : m_mode(mode) {}

    // False once StopAtFirst has its problem: the checks then look no further.
    bool wantsMore() const { return m_mode == CollectAll || m_list.isEmpty(); }
    void add(const TransmissionProblem& p);
    // Adds also after the first problem: what the generation tells together with it (the
    // incompleteness of a record whose party was not found).
    void addAlso(const TransmissionProblem& p) { m_list.append(p); }

    bool isEmpty() const { return m_list.isEmpty(); }
    const QList<TransmissionProblem>& list() const { return m_list; }
    QStringList texts() const;
    void clear() { m_list.clear(); }

private:
    Mode m_mode;
    QList<TransmissionProblem> m_list;
};

// The checks of the values each record of the transmission file takes from the archive, one
// function per record and one per rule. They look at what the builders of TransmissionRecords.h
// would write: a text that the record layout cuts (names, addresses) is checked as far as it is
// written; a code, a number or a protocol that cutting would turn into another one is refused
// whole. Completeness (an empty field that the record needs) is checked too, so that a check of
// a whole filing lists everything; the generation asks the completeness checks of
// TransmissionRecords.h first and shows their messages as they are.
namespace TransmissionChecks {

// A field of a record: the column it comes from and how the user calls it ("data di
// presentazione"), with its grammatical gender for the message ("non valida").
struct Field
{
    const char* column;
    const char* label; // UTF-8
    bool feminine;
};

// Where a value belongs: a request (its protocol number, and its applicant's code to name a
// request that has no protocol number), or the filing and the Ente (request null). role follows
// the field's label in the message ("del richiedente"); null for none.
struct Where
{
    const ChildKey* request;
    const char* role; // UTF-8
};

// The text the user reads: "Protocollo n.45/2007: " + what, or what alone with a capital letter
// for the filing and the Ente.
QString problemText(const ChildKey* request, const QString& what);

// The rules.

// A date that is stored but is not a date.
void checkDate(const Where& at, const Field& f, const StoredDate& d, TransmissionProblems& out);
// A coded field: one of the codes of its list; an empty code is "mancante" unless the list has
// an empty entry.
void checkCode(const Where& at, const Field& f, CodeLists::List list, const QString& code, TransmissionProblems& out);
// A code, number or protocol that the file must carry whole: no longer than width, only
// characters the file can carry; when required, not empty or blank.
void checkWhole(const Where& at, const Field& f, const QString& value, int width, bool required,
                TransmissionProblems& out);
// A text that the record cuts to width: the characters written must be ones the file can carry;
// when required, what is written is not blank.
void checkCut(const Where& at, const Field& f, const QString& value, int width, bool required,
              TransmissionProblems& out);

// Why the file cannot carry text: its first character that is a control character, has no byte
// in Windows-1252, or stands for bytes of the archive that were not UTF-8. Empty when it can.
QString characterProblem(QStringView text);

// The records.
void checkTesta(const TEnteSettings& ente, const QVariant& anno, TransmissionProblems& out);
void checkRichiesta(const RichiestaData& r, const SoggettoData& applicant, TransmissionProblems& out);
void checkBeneficiario(const ChildKey& key, const SoggettoData& beneficiary, const QString& qualifica,
                       TransmissionProblems& out);
void checkCatasto(const ChildKey& key, const CatastoData& unit, TransmissionProblems& out);
void checkProfessionista(const ChildKey& key, const ProfessionistaData& p, const QString& qualifica,
                         TransmissionProblems& out);
void checkImpresa(const ChildKey& key, const ImpresaData& firm, const QString& codiceComune, TransmissionProblems& out);

} // namespace TransmissionChecks
} // namespace zol

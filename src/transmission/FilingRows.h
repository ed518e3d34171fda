#pragma once

// The rows of one filing as the transmission file reads them: five statements, each ordered by
// request (the requests with their applicants, then the beneficiaries, cadastral units,
// professionals and companies of all the filing's requests), walked side by side so that one
// row of each is held at a time whatever the size of the filing. The generation of the file and
// the check of a whole filing read the same rows through these statements.

#include "transmission/RowReaders.h"

#include <optional>

namespace zol::transmission_detail {

// The requests with their applicants (party columns P); %1 the party's columns, %2 its joins.
inline const QString kRequestsSql = QStringLiteral(
    "SELECT R.ID_RICHIESTA, R.TIPO_REC, R.QUALIFICA_RICHIEDENTE, R.TIPOLOGIA_INTERVENTO, R.NUMERO_PROTOCOLLO, "
    "R.TIPOLOGIA_RICHIESTA, R.DATA_PRESENTAZIONE, R.DATA_INIZIO, R.DATA_FINE, R.INDIRIZZO, "
    "R.ID_RICHIEDENTE AS REQ_RICHIEDENTE, %1 "
    "FROM RICHIESTE R LEFT JOIN RICHIEDENTI P ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE %2 "
    "WHERE R.ID_DENUNCIA = :d ORDER BY R.ID_RICHIESTA");
// The links whose registry id is empty are the ones the generation deletes before it reads
// (EliminaLegamiOrfani): they are never read, so that a check that deletes nothing sees the
// rows the generation will see.
inline const QString kBeneficiariesSql =
    QStringLiteral("SELECT B.ID_RICHIESTA, B.QUALIFICA, %1 FROM BENEFICIARI B "
                   "JOIN RICHIESTE R ON R.ID_RICHIESTA = B.ID_RICHIESTA LEFT JOIN "
                   "RICHIEDENTI P ON P.ID_RICHIEDENTE = B.ID_RICHIEDENTE %2 "
                   "WHERE R.ID_DENUNCIA = :d AND B.ID_RICHIEDENTE IS NOT NULL "
                   "ORDER BY B.ID_RICHIESTA, B.ID_BENEFICIARIO");
inline const QString kUnitsSql = QStringLiteral(
    "SELECT U.ID_RICHIESTA, U.TIPO_UNITA, U.SEZIONE, U.FOGLIO, U.PARTICELLA, U.EST_PARTICELLA, U.TIPO_PARTICELLA, "
    "U.SUBALTERNO FROM CATASTO U JOIN RICHIESTE R ON R.ID_RICHIESTA = U.ID_RICHIESTA "
    "WHERE R.ID_DENUNCIA = :d ORDER BY U.ID_RICHIESTA, U.ID_CATASTO");
inline const QString kProfessionalsSql = QStringLiteral(
    "SELECT M.ID_RICHIESTA, M.QUALIFICA, %1 FROM MDPROF M JOIN RICHIESTE R ON R.ID_RICHIESTA = M.ID_RICHIESTA "
    "LEFT JOIN PROFESSIONISTI F ON F.ID_PROFESSIONISTA = CAST(M.ID_PROFESSIONISTA AS INTEGER) "
    "WHERE R.ID_DENUNCIA = :d AND M.ID_PROFESSIONISTA IS NOT NULL ORDER BY M.ID_RICHIESTA, M.ID_MDPROF");
inline const QString kCompaniesSql =
    QStringLiteral("SELECT M.ID_RICHIESTA, %1 FROM MDIMPR M JOIN RICHIESTE R ON R.ID_RICHIESTA = M.ID_RICHIESTA "
                   "LEFT JOIN IMPRESE I ON I.ID_IMPRESA = M.ID_IMPRESA LEFT JOIN COMUNI C ON C.ID = M.ID_COMUNE "
                   "WHERE R.ID_DENUNCIA = :d AND M.ID_IMPRESA IS NOT NULL ORDER BY M.ID_RICHIESTA, M.ID_MDIMPR");

// One of the five statements, positioned on its current row; column 0 is ID_RICHIESTA.
class FilingCursor
{
public:
    FilingCursor(Connection& db, const QString& sql, const QVariant& filing) : m_s(db.prepare(sql))
    {
        if (!m_s.isValid()) {
            m_error = db.error().text;
            return;
        }
        m_s.bind(QStringLiteral(":d"), filing);
        m_row.emplace(m_s);
        advance();
    }
    bool hasRowOf(qlonglong request) const { return m_has && m_s.value(0).toLongLong() == request; }
    bool hasRow() const { return m_has; }
    void advance()
    {
        m_has = m_s.step();
        if (!m_has && m_s.error().isError())
            m_error = m_s.error().text;
    }
    const StatementRow& row() const { return *m_row; }
    QVariant value(const QString& column) const { return m_row->value(column); }
    const QString& error() const { return m_error; }

private:
    Statement m_s;
    std::optional<StatementRow> m_row;
    bool m_has = false;
    QString m_error;
};

// The party of a row read with kPartyColumns; none when no RICHIEDENTI row was found.
inline std::optional<SoggettoData> partyOf(const FilingCursor& c)
{
    if (c.value(QStringLiteral("PARTY_ID")).isNull())
        return std::nullopt;
    return soggettoFrom(c.row());
}

// What the child records repeat of their request: the applicant's code as the request's lookup
// column shows it, and the protocol number as stored.
inline ChildKey childKeyOf(const FilingCursor& requests)
{
    return ChildKey{textOf(requests.value(QStringLiteral("PERS_CF"))).left(16),
                    textOf(requests.value(QStringLiteral("NUMERO_PROTOCOLLO")))};
}

} // namespace zol::transmission_detail

/*
 * Builds the SQL for the registry search and the selection lists, runs it into a Query, and
 * describes the selection lists for the paged model. search validates the kind and the criteria
 * and binds each box's text as a prefix pattern. It lets the engine order by name, and sorts in
 * memory only when inAlphabeticalOrder finds that the engine's order is not the readers' order.
 * kApplicantName and kProfessionalName appear both in the statements and in the list definitions,
 * so the query and the grid show the same name.
 */
#include "registries/RegistrySearch.h"

#include "archive/Query.h"
#include "fiscal/CodeLengthRules.h"
#include "registries/RegistryListModel.h"

namespace zol::RegistrySearch {

namespace {

// The display name of an applicant: surname and first name of a person (the surname alone when
// there is no first name), the name of any other subject.
const QString kApplicantName = QStringLiteral(
    "CASE WHEN TIPO_RICHIEDENTE = 'P' THEN COALESCE(PERS_COGNOME, '') || COALESCE(' ' || NULLIF(PERS_NOME, ''), '') "
    "ELSE AZ_DENOMINAZIONE END");
// For "ROSSI" with NOME "MARIO" this gives "ROSSI MARIO". With NOME null or empty, NULLIF yields
// NULL, ' ' || NULL is NULL, and COALESCE turns it into '', giving "ROSSI" with no trailing blank.
const QString kProfessionalName =
    QStringLiteral("COALESCE(COGNOME, '') || COALESCE(' ' || NULLIF(NOME, ''), '')");

// Whether the rows are already as Dataset::sortBy would put them by the field: missing values
// first, then texts whose alphabetical key is themselves (capitals, digits and signs of ASCII)
// in ascending order.
bool inAlphabeticalOrder(const Query& query, int field)
{
    // previous stays empty while only missing values have been seen. Once a text has been seen, a
    // later missing value breaks the rule that missing values come first.
    QString previous;
    for (int i = 0; i < query.rowCount(); ++i) {
        const QVariant v = query.valueAt(i, field);
        // An empty string counts as missing, just like a null.
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            if (!previous.isEmpty())
                return false;
            continue;
        }
        // A value that is not text cannot be checked this way, so the caller falls back to the
        // in-memory sort.
        if (v.typeId() != QMetaType::QString)
            return false;
        const QString text = v.toString();
        // For plain ASCII texts, QString's code-unit comparison matches the readers' order. So
        // "BIANCHI" after "ROSSI" returns false, and the rows are sorted again in memory.
        if (!RegistryListModel::isPlainText(text) || text < previous)
            return false;
        previous = text;
    }
    return true;
}

} // namespace

// Each branch excludes keys of 0 or less and adds a LIKE condition only for the criteria asked
// for. The lines are joined by newlines, so the caller can append its ORDER BY as a line of its
// own.
QString searchSql(QChar kind, bool byName, bool byCode)
{
    QStringList lines;
    if (kind == QLatin1Char('R')) {
        lines << QStringLiteral("SELECT ID_RICHIEDENTE AS ID, 'R' AS TIPO, PERS_CF AS CODFISC,")
              << kApplicantName + QStringLiteral(" AS NOME") << QStringLiteral("FROM RICHIEDENTI")
              << QStringLiteral("WHERE (ID_RICHIEDENTE > 0)");
        if (byName)
            lines << QStringLiteral("AND ((PERS_COGNOME LIKE :cogn) OR (AZ_DENOMINAZIONE LIKE :cogn))");
        if (byCode)
            lines << QStringLiteral("AND (PERS_CF LIKE :codfis)");
    } else if (kind == QLatin1Char('P')) {
        lines << QStringLiteral("SELECT ID_PROFESSIONISTA AS ID, 'P' AS TIPO, CODICE_FISCALE AS CODFISC,")
              << kProfessionalName + QStringLiteral(" AS NOME") << QStringLiteral("FROM PROFESSIONISTI")
              << QStringLiteral("WHERE (ID_PROFESSIONISTA > 0)");
        if (byName)
            lines << QStringLiteral("AND (COGNOME LIKE :cogn)");
        if (byCode)
            lines << QStringLiteral("AND (CODICE_FISCALE LIKE :codfis)");
    } else {
        lines << QStringLiteral("SELECT ID_IMPRESA AS ID, 'I' AS TIPO, PARTITA_IVA AS CODFISC,")
              << QStringLiteral("DENOMINAZIONE AS NOME") << QStringLiteral("FROM IMPRESE")
              << QStringLiteral("WHERE (ID_IMPRESA > 0)");
        if (byName)
            lines << QStringLiteral("AND (DENOMINAZIONE LIKE :cogn)");
        if (byCode)
            lines << QStringLiteral("AND (PARTITA_IVA LIKE :codfis)");
    }
    return lines.join(QLatin1Char('\n'));
}

// These statements have no ORDER BY, so openSelection always sorts in memory. Any kind other than
// 'R' or 'P' falls through to the companies.
QString selectionSql(QChar kind)
{
    if (kind == QLatin1Char('R'))
        return QStringLiteral("SELECT ID_RICHIEDENTE AS ID, PERS_CF AS CF,\n") + kApplicantName +
               QStringLiteral(" AS NOME\nFROM RICHIEDENTI");
    if (kind == QLatin1Char('P'))
        return QStringLiteral("SELECT ID_PROFESSIONISTA AS ID, CODICE_FISCALE AS CF,\n") + kProfessionalName +
               QStringLiteral(" AS NOME\nFROM PROFESSIONISTI");
    return QStringLiteral("SELECT ID_IMPRESA AS ID, PARTITA_IVA AS CF,\nDENOMINAZIONE AS NOME, ID_COMUNE\nFROM IMPRESE");
}

Outcome search(Query& query, QChar kind, const QString& name, const QString& code)
{
    // Both checks come before the query is touched, which is why NoKind and NoCriteria leave it as
    // it was.
    if (kind != QLatin1Char('R') && kind != QLatin1Char('P') && kind != QLatin1Char('I'))
        return Outcome::NoKind;
    const bool byName = !CodeRules::trimBlanks(name).isEmpty();
    const bool byCode = !CodeRules::trimBlanks(code).isEmpty();
    if (!byName && !byCode)
        return Outcome::NoCriteria;
    // The engine orders the rows by name; they are put in order here only when it could not give
    // the readers' order (accented or small letters, another collation on a server archive).
    query.clearSort();
    // ORDER BY 4, 1 sorts by column position: NOME, then ID. Equal names therefore come in key
    // order, the same tie rule as the in-memory sort.
    query.setSql(searchSql(kind, byName, byCode) + QStringLiteral("\nORDER BY 4, 1"));
    // The texts as typed, blanks included: "ROSSI " finds only names that go on after a blank.
    if (byName)
        query.setParam(QStringLiteral("cogn"), QString(name + QLatin1Char('%')));
    if (byCode)
        query.setParam(QStringLiteral("codfis"), QString(code + QLatin1Char('%')));
    if (!query.open())
        return Outcome::Failed;
    // When the engine's rows already pass the check, the in-memory sort by NOME is skipped.
    if (!inAlphabeticalOrder(query, query.fieldIndex(QStringLiteral("NOME"))))
        query.sortBy(QStringLiteral("NOME"));
    query.first();
    return Outcome::Found;
}

bool openSelection(Query& query, QChar kind)
{
    query.setSql(selectionSql(kind));
    if (!query.open())
        return false;
    query.sortBy(QStringLiteral("NOME"));
    query.first();
    return true;
}

// The columns are expressions named CF and NOME, matching selectionSql's aliases. For companies,
// ID_COMUNE is the plain field. Every kind opens sorted by NOME.
RegistryLists::Definition selectionList(QChar kind)
{
    const QString cf = QStringLiteral("CF");
    const QString name = QStringLiteral("NOME");
    const QString cfHeader = QStringLiteral("Codice Fiscale / P.IVA");
    const QString nameHeader = QStringLiteral("Cognome / Denominazione");
    if (kind == QLatin1Char('R'))
        return {QStringLiteral("RICHIEDENTI"),
                QStringLiteral("ID_RICHIEDENTE"),
                {{cf, cfHeader, QStringLiteral("PERS_CF")}, {name, nameHeader, kApplicantName}},
                name};
    if (kind == QLatin1Char('P'))
        return {QStringLiteral("PROFESSIONISTI"),
                QStringLiteral("ID_PROFESSIONISTA"),
                {{cf, cfHeader, QStringLiteral("CODICE_FISCALE")}, {name, nameHeader, kProfessionalName}},
                name};
    return {QStringLiteral("IMPRESE"),
            QStringLiteral("ID_IMPRESA"),
            {{cf, cfHeader, QStringLiteral("PARTITA_IVA")},
             {name, nameHeader, QStringLiteral("DENOMINAZIONE")},
             {QStringLiteral("ID_COMUNE"), QStringLiteral("ID_COMUNE"), {}}},
            name};
}

QString countText(int rows)
{
    return QStringLiteral("Nominativi trovati: %1").arg(rows);
}

} // namespace zol::RegistrySearch

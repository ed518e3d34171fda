#pragma once

#include "registries/RegistryLists.h"

#include <QChar>
#include <QString>

namespace zol {

class Query;

// The search of the registries ("Ricerca in anagrafica") and the lists of the selection
// ("Selezione..."). The registries are named by one letter: 'R' applicants, 'P' professionals,
// 'I' companies.
namespace RegistrySearch {

inline const QString kNoKind = QStringLiteral("Indicare cosa si vuole cercare");
inline const QString kNoCriteria = QStringLiteral("Compilare almeno un campo (anche parzialmente).");

// The statement of a search: columns ID, TIPO, CODFISC, NOME; the conditions on the name
// (":cogn") and on the code (":codfis") only when asked for. Applicants are matched on the
// surname or on the company name, professionals on the surname only.
QString searchSql(QChar kind, bool byName, bool byCode);

// The statement of the selection list: columns ID, CF, NOME, and for companies ID_COMUNE.
QString selectionSql(QChar kind);

enum class Outcome { Found, NoKind, NoCriteria, Failed };

// Runs a search into query: the boxes' texts as typed (a box blank after trimming gives no
// condition), each a prefix: "%" is appended, and a "%" or "_" typed keeps its wildcard meaning.
// The rows come in alphabetical order of NOME. NoKind and NoCriteria leave the query as it was;
// Failed leaves it closed with its error.
Outcome search(Query& query, QChar kind, const QString& name, const QString& code);

// Fills query with the selection list of kind (any letter other than 'R' and 'P' gives the
// companies), in alphabetical order of NOME.
bool openSelection(Query& query, QChar kind);

// The selection list of kind for a grid that reads only the rows it shows: columns CF and NOME,
// and for companies ID_COMUNE, opening in alphabetical order of NOME.
RegistryLists::Definition selectionList(QChar kind);

// "Nominativi trovati: N"
QString countText(int rows);

} // namespace RegistrySearch
} // namespace zol

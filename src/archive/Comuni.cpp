/*
 * Runs one query on COMUNI and copies each row into a Comune by column position: ID, CODICE, NOME,
 * PROV, CAP.
 */
#include "archive/Comuni.h"

#include "archive/Query.h"
#include "archive/Tdm.h"

namespace zol {

bool readComuni(Tdm& dm, ComuniScope scope, QList<Comune>* out, QString* error)
{
    out->clear();
    Query q(&dm, QStringLiteral("qComuni"));
    // The Italian scope leaves out the foreign states by binding "EE" to the parameter.
    if (scope == ComuniScope::Italian) {
        q.setSql(QStringLiteral("select ID, CODICE, NOME, PROV, CAP from COMUNI where PROV <> :estero "
                                "order by NOME, PROV"));
        q.setParam(QStringLiteral("estero"), QStringLiteral("EE"));
    } else {
        q.setSql(QStringLiteral("select ID, CODICE, NOME, PROV, CAP from COMUNI order by NOME, PROV"));
    }
    // out was cleared before opening, so a failed read returns false with an empty list.
    if (!q.open()) {
        if (error)
            *error = QStringLiteral("Lettura dell'elenco dei comuni non riuscita: %1").arg(q.errorString());
        return false;
    }
    out->reserve(q.rowCount());
    for (int i = 0; i < q.rowCount(); ++i)
        out->append({q.valueAt(i, 0).toLongLong(), q.valueAt(i, 1).toString(), q.valueAt(i, 2).toString(),
                     q.valueAt(i, 3).toString(), q.valueAt(i, 4).toString()});
    return true;
}

} // namespace zol

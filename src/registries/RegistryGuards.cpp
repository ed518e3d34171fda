#include "registries/RegistryGuards.h"

#include "archive/ArchiveLocks.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"

namespace zol {

namespace {

// One count over a link table; the value is always bound, never written into the statement.
bool count(Tdm& dm, const QString& sql, const QVariant& value, qlonglong* out, QString* error)
{
    Statement s = dm.db().prepare(sql);
    if (!s.isValid()) {
        if (error)
            *error = dm.db().error().text;
        return false;
    }
    s.bind(1, value);
    if (!s.step()) {
        if (error)
            *error = s.error().isError() ? s.error().text : QStringLiteral("nessun risultato");
        return false;
    }
    *out = s.value(0).toLongLong();
    return true;
}

struct Guard
{
    Table& view;
    QString keyColumn;
    QStringList tables; // the registry and the tables that may refer to it
    QString refusal;
    std::function<bool(qlonglong id, bool* inUse, QString* error)> inUse;
};

// Whether the registry holds the entry, asked of the archive: the view's rows need not be read
// for a question the user answers "No" to or an entry the guard refuses. When the archive cannot
// tell, the guard goes on and meets the failure where it can name it.
bool entryExists(Tdm& dm, const Guard& g, qlonglong id)
{
    qlonglong n = 0;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(g.tables.first(), g.keyColumn);
    return !count(dm, sql, id, &n, nullptr) || n > 0;
}

bool runGuard(Tdm& dm, const Guard& g, qlonglong id)
{
    if (!g.view.isActive() || !entryExists(dm, g, id))
        return false;
    if (ui().message(RegistryTexts::kAvviso, RegistryTexts::kConfirmDelete, Interaction::Icon::Information,
                     Interaction::Yes | Interaction::No, Interaction::No) != Interaction::Yes)
        return false;
    // A table that cannot be read could hide a use of the entry: nothing is deleted then.
    if (!dm.requireTables(g.tables))
        return true;
    const auto refused = [&](const QString& why) {
        ui().error(QStringLiteral("Impossibile eliminare la voce selezionata dalla tabella %1:\n%2")
                       .arg(g.view.tableName(), why),
                   RegistryTexts::kAvviso);
        return true;
    };
    // The count and the deletion are one transaction that holds the entry against new links: a
    // clerk linking it at this moment either committed first (and the link is counted) or finds
    // it gone. Inside the caller's transaction, when one is open, which then commits it.
    const bool own = !dm.InTransaction();
    QString why;
    bool busy = false;
    if (own && !startWriteTransaction(dm, &why, &busy))
        return refused(busy ? kRegistryEntryBusy : why);
    const auto end = [&](bool commit) {
        if (!own)
            return true;
        if (commit && dm.Commit())
            return true;
        // On the embedded archive a clerk whose open transaction has read the registry keeps
        // the deletion from being committed until that clerk saves.
        const QString failure = lastFailureWasBusy(dm) ? kRegistryEntryBusy : dm.errorString();
        dm.Rollback();
        if (commit)
            refused(failure);
        return false;
    };
    bool exists = false;
    if (!lockRegistryEntryForDeletion(dm, g.view.tableName(), id, &exists, &busy, &why)) {
        end(false);
        return refused(why);
    }
    if (!exists) {
        end(true); // gone already: nothing to delete
        return true;
    }
    bool used = false;
    if (!g.inUse(id, &used, &why)) {
        end(false);
        ui().error(QStringLiteral("Impossibile verificare se la voce selezionata è utilizzata nell'archivio delle "
                                  "richieste; la voce non è stata eliminata.\n%1")
                       .arg(why),
                   RegistryTexts::kAvviso);
        return true;
    }
    if (used) {
        end(true);
        ui().message(RegistryTexts::kAvviso, g.refusal, Interaction::Icon::Information, Interaction::Ok,
                     Interaction::Ok);
        return true;
    }
    if (g.view.integer(g.keyColumn) != id && !g.view.locate(g.keyColumn, id)) {
        end(true);
        return true; // not among the rows the view holds: nothing it can delete
    }
    if (!g.view.remove()) {
        why = g.view.errorString();
        end(false);
        return refused(why);
    }
    end(true);
    return true;
}

} // namespace

bool countRichiedenteUses(Tdm& dm, qlonglong id, qlonglong* requests, qlonglong* beneficiaries, QString* error)
{
    return count(dm, QStringLiteral("SELECT COUNT(ID_RICHIEDENTE) FROM RICHIESTE WHERE ID_RICHIEDENTE = ?"), id,
                 requests, error) &&
           count(dm, QStringLiteral("SELECT COUNT(ID_RICHIEDENTE) FROM BENEFICIARI WHERE ID_RICHIEDENTE = ?"), id,
                 beneficiaries, error);
}

bool countProfessionistaUses(Tdm& dm, qlonglong id, qlonglong* links, QString* error)
{
    // The link column is a text column holding the id in decimal.
    return count(dm, QStringLiteral("SELECT COUNT(*) FROM MDPROF WHERE ID_PROFESSIONISTA = ?"),
                 QString::number(id), links, error);
}

bool countImpresaUses(Tdm& dm, qlonglong id, qlonglong* links, QString* error)
{
    return count(dm, QStringLiteral("SELECT COUNT(*) FROM MDIMPR WHERE ID_IMPRESA = ?"), id, links, error);
}

bool DeleteRichiedente(Tdm& dm, qlonglong id)
{
    return runGuard(dm,
                    {dm.ttRICHIEDENTI, QStringLiteral("ID_RICHIEDENTE"),
                     {QStringLiteral("RICHIEDENTI"), QStringLiteral("RICHIESTE"), QStringLiteral("BENEFICIARI")},
                     RegistryTexts::kRichiedenteInUse,
                     [&dm](qlonglong key, bool* used, QString* error) {
                         qlonglong requests = 0, beneficiaries = 0;
                         if (!countRichiedenteUses(dm, key, &requests, &beneficiaries, error))
                             return false;
                         *used = requests != 0 || beneficiaries != 0;
                         return true;
                     }},
                    id);
}

bool DeleteProfessionista(Tdm& dm, qlonglong id)
{
    return runGuard(dm,
                    {dm.ttPROFESSIONISTI, QStringLiteral("ID_PROFESSIONISTA"),
                     {QStringLiteral("PROFESSIONISTI"), QStringLiteral("MDPROF")}, RegistryTexts::kProfessionistaInUse,
                     [&dm](qlonglong key, bool* used, QString* error) {
                         qlonglong links = 0;
                         if (!countProfessionistaUses(dm, key, &links, error))
                             return false;
                         *used = links != 0;
                         return true;
                     }},
                    id);
}

bool DeleteImpresa(Tdm& dm, qlonglong id)
{
    return runGuard(dm,
                    {dm.ttIMPRESE, QStringLiteral("ID_IMPRESA"), {QStringLiteral("IMPRESE"), QStringLiteral("MDIMPR")},
                     RegistryTexts::kImpresaInUse,
                     [&dm](qlonglong key, bool* used, QString* error) {
                         qlonglong links = 0;
                         if (!countImpresaUses(dm, key, &links, error))
                             return false;
                         *used = links != 0;
                         return true;
                     }},
                    id);
}

} // namespace zol

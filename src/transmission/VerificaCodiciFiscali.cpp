#include "transmission/VerificaCodiciFiscali.h"

#include "archive/Cp1252.h"
#include "archive/Tdm.h"
#include "fiscal/CodiceFiscale.h"
#include "interaction/EventPump.h"
#include "interaction/Interaction.h"

#include <QDate>
#include <QHash>

namespace zol {
namespace {

// Every person of the registry whose birth municipality exists, with its cadastral code.
const QString kPersonsQuery = QStringLiteral("select R.*,C.CODICE from RICHIEDENTI R\n"
                                             "join COMUNI C on (R.ID_COMUNE = C.ID)\n"
                                             "where (R.TIPO_RICHIEDENTE = 'P')");

// A stored value as the list's column can hold it: a person whose surname is wider than the
// column, or holds a character outside Windows-1252, is still listed. A character the list cannot
// hold shows as "?", and a value cut to the column ends with "…" so that it is not taken for the
// whole.
QVariant fitted(const MemTable& list, const QString& column, const QVariant& stored)
{
    if (stored.isNull())
        return stored;
    const int i = list.fieldIndex(column);
    const int width = i < 0 ? 0 : list.fields().at(i).width;
    QString text = stored.toString();
    if (!Cp1252::canEncode(text))
        text = Cp1252::decode(Cp1252::encode(text)); // "?" in place of what has no byte
    if (width > 0 && text.size() > width)
        text = text.left(width - 1) + QChar(0x2026);
    return text;
}

} // namespace

bool codiceFiscaleDiffers(const QString& cognome, const QString& nome, const QString& sesso, const QDate& born,
                          const QString& codiceComune, const QString& storedCf)
{
    // Without a birth date no code can be derived: the person is listed whatever it holds.
    return !born.isValid() ||
           CalcolaCodiceFiscale(cognome, nome, sesso, DataPerCodiceFiscale(born), codiceComune) != storedCf;
}

QString consistencyPersonsQuery()
{
    return kPersonsQuery;
}

bool VerificaCodiciFiscali(Tdm& dm, QString* error)
{
    if (error)
        error->clear();
    const QString unavailable = dm.unavailableText({QStringLiteral("RICHIEDENTI"), QStringLiteral("COMUNI")});
    if (!unavailable.isEmpty()) {
        if (error)
            *error = unavailable;
        return false;
    }
    MemTable& list = dm.mtProblemi;
    list.open();
    list.emptyTable();
    BusyCursor busy;

    // The persons are read one at a time, so that memory does not grow with the registry.
    Statement q = dm.db().prepare(kPersonsQuery);
    if (!q.isValid()) {
        if (error)
            *error = dm.db().error().text;
        return false;
    }
    // The columns are found once; the rows are then read by position.
    QHash<QString, int> column;
    for (int i = 0; i < q.columnCount(); ++i)
        column.insert(q.columnName(i).toUpper(), i);
    const int cognome = column.value(QStringLiteral("PERS_COGNOME"));
    const int nome = column.value(QStringLiteral("PERS_NOME"));
    const int sesso = column.value(QStringLiteral("PERS_SESSO"));
    const int nascita = column.value(QStringLiteral("PERS_DNASCITA"));
    const int cf = column.value(QStringLiteral("PERS_CF"));
    const int codice = column.value(QStringLiteral("CODICE"));
    EventPump pump;
    while (q.step()) {
        const auto text = [&](int field) { return q.value(field).toString(); };
        const QDate born = QDate::fromString(text(nascita).left(10), Qt::ISODate);
        const bool mismatch = codiceFiscaleDiffers(text(cognome), text(nome), text(sesso), born, text(codice), text(cf));
        if (mismatch) {
            const auto put = [&](const QString& column, int field) {
                return list.setValue(column, fitted(list, column, q.value(field)));
            };
            const bool added =
                list.append() && put(QStringLiteral("cognome"), cognome) && put(QStringLiteral("nome"), nome) &&
                put(QStringLiteral("cf"), cf) && put(QStringLiteral("sesso"), sesso) &&
                list.setValue(QStringLiteral("dnascita"), born.isValid() ? QVariant(born) : QVariant()) && list.post();
            if (!added) {
                if (error)
                    *error = list.errorString();
                list.cancel();
                return false;
            }
        }
        pump();
    }
    if (q.error().isError()) {
        if (error)
            *error = q.error().text;
        return false;
    }

    if (list.isEmpty())
        return false;
    list.first();
    ui().warning(kCodiciFiscaliProblemMessage);
    ui().previewReport({dm.ProgramFolder() + QStringLiteral("problemi.frf"), {}, &list});
    return true;
}

} // namespace zol

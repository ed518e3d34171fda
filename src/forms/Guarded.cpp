/*
 * escapedErrorText rethrows the exception currently being handled and sorts it by type into a
 * message. runGuarded catches anything a handler throws, rolls back a transaction dm left open,
 * and shows one message. endAfterEscapedError does the same reporting for the event loop's last
 * catch and then asks the application to quit.
 */
#include "forms/Guarded.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"

#include <QCoreApplication>

#include <cstdlib>
#include <exception>
#include <new>

namespace zol {

QString escapedErrorText()
{
    try {
        // Rethrows the active exception; with none active, this throw calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Memoria insufficiente per completare l'operazione.");
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what()).trimmed();
        // A what() that is empty or only blanks gets the generic text.
        return text.isEmpty() ? QStringLiteral("Errore imprevisto.") : text;
    } catch (...) {
        return QStringLiteral("Errore imprevisto.");
    }
}

bool runGuarded(Tdm* dm, const std::function<void()>& handler)
{
    QString text;
    try {
        handler();
        return true;
    } catch (...) {
        text = escapedErrorText();
    }
    // Out of the catch block: the rollback and the message box may need memory of their own.
    if (dm && dm->InTransaction()) {
        // The outcome of the rollback is added to the same message, so the user sees a single box.
        if (dm->Rollback())
            text += QStringLiteral("\nLe modifiche in corso sono state annullate.");
        else
            text += QStringLiteral("\nAnnullamento delle modifiche in corso non riuscito: %1").arg(dm->errorString());
    }
    ui().error(text);
    return false;
}

void endAfterEscapedError()
{
    QString text = escapedErrorText();
    // Keeps the message from saying "Errore imprevisto: Errore imprevisto."
    if (!text.startsWith(QStringLiteral("Errore imprevisto")))
        text = QStringLiteral("Errore imprevisto: ") + text;
    ui().error(text + QStringLiteral("\nIl programma viene chiuso; le modifiche non salvate sono annullate."));
    // exit() only makes the event loop return with this code; the handler that called it still
    // runs to its end.
    QCoreApplication::exit(EXIT_FAILURE);
}

} // namespace zol

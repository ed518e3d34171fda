#include "maintenance/SupportMessage.h"

#include "archive/EnteSettings.h"
#include "interaction/Interaction.h"
#include "maintenance/MaintenanceConfig.h"

namespace zol {

QString supportSubject(const TEnteSettings& ente)
{
    return QStringLiteral("Messaggio da :") + ente.DENOMINAZIONE;
}

QStringList supportBodyLines(const TEnteSettings& ente)
{
    QStringList lines;
    lines << QStringLiteral("Prodotto: Software ZOL") << QStringLiteral("Versione: ") + config::programVersion()
          << QStringLiteral("Cliente: ") + ente.DENOMINAZIONE;
    if (!ente.RESPONSABILE.isEmpty())
        lines << QStringLiteral("Responsabile: ") + ente.RESPONSABILE;
    lines << QString() << QStringLiteral("Inserire qui i Vostri commenti .......");
    return lines;
}

QUrl supportMailUrl(const TEnteSettings& ente)
{
    // mailto: carries the bare address (RFC 6068 has no room for a display name); subject and body
    // are encoded whole, so that '&', '=', '+' or '#' in a name cannot cut the query short.
    const QByteArray body = supportBodyLines(ente).join(QStringLiteral("\r\n")).toUtf8();
    const QByteArray url = "mailto:" + QUrl::toPercentEncoding(config::supportAddress(), "@") +
                           "?subject=" + QUrl::toPercentEncoding(supportSubject(ente)) +
                           "&body=" + QUrl::toPercentEncoding(QString::fromUtf8(body));
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

bool Scrivici(const TEnteSettings& ente)
{
    if (ente.DENOMINAZIONE.trimmed().isEmpty()) {
        ui().message(QStringLiteral("Scrivici"), QStringLiteral("Dati dell'Ente non impostati: operazione annullata"),
                     Interaction::Icon::Warning, Interaction::Ok, Interaction::Ok);
        return false;
    }
    // A missing or unwilling mail client is the desktop's to report.
    return ui().openUrl(supportMailUrl(ente));
}

} // namespace zol

/*
 * Checks over the network for a newer release of the program and, once the user agrees, downloads
 * and starts its setup. start fetches the release information file; infoFinished parses it,
 * compares versions and asks the question; startDownload streams the setup into a ".parziale" file
 * through setupReadyRead; setupFinished checks its size, length and SHA-256, renames it and opens
 * it. Every path ends in finish, which clears the busy state, shows the message and emits
 * finished. m_reply holds the single request in flight, and the flags m_cancelled, m_oversized and
 * m_writeFailed carry state from the signal handlers to the finished handlers.
 */
#include "maintenance/UpdateCheck.h"

#include "archive/Platform.h"
#include "interaction/Interaction.h"
#include "maintenance/MaintenanceConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zol {

// True from the start of a download until an outcome other than SetupLaunched, or the destruction
// of a checker that still has a download open.
bool updateStarted = false;

namespace {

const QString kTitle = QStringLiteral("Aggiornamento via Internet");
// A release information file is a few lines; anything much larger is not one.
constexpr qint64 kMaxInfoBytes = 64 * 1024;
// A transfer with no data for 30 seconds is aborted by Qt with OperationCanceledError.
constexpr int kTransferTimeoutMs = 30000;

const QString kNoUpdate = QStringLiteral("Al momento nessun aggiornamento è disponibile per questo prodotto.");
const QString kNoInformation = QStringLiteral(
    "Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di riprovare più tardi");
const QString kUnreachable =
    QStringLiteral("Impossibile connettersi al server degli aggiornamenti. Si consiglia di riprovare più tardi");
const QString kAborted = QStringLiteral("Operazione di aggiornamento interrotta");

bool isVersion(const QString& v)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){0,3}$"));
    return re.match(v).hasMatch();
}

// A file name for the setup on this disk: the last part of its address, letters, digits and
// ".-_" only.
QString setupFileName(const QUrl& url)
{
    // "ZOL setup(2).exe" becomes "ZOL_setup_2_.exe"; removing leading dots rules out hidden names
    // and "..", and an address ending in '/' falls back to the fixed name.
    QString name = url.fileName();
    static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(bad, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("ZOL-setup.exe") : name;
}

QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error while hashing yields an empty hash, which never equals a 32-byte expected
    // value.
    if (!hash.addData(&f))
        return {};
    return hash.result();
}

bool unreachable(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

// The server answered, but not with the file.
bool serverRefused(QNetworkReply::NetworkError e)
{
    // In Qt's enumeration every content error (2xx), protocol error (3xx) and server error (4xx)
    // lies at or above ContentAccessDenied; the proxy and network errors lie below it.
    return e >= QNetworkReply::ContentAccessDenied; // content, protocol and server errors
}

} // namespace

ReleaseInfo ReleaseInfo::parse(const QByteArray& text, const QUrl& base)
{
    ReleaseInfo info;
    QByteArray bytes = text;
    // A leading UTF-8 byte-order mark would otherwise stick to the first key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString setup;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // trimmed also removes the '\r' of CR LF lines.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        // A key that appears twice keeps its last value.
        if (key == QLatin1String("VERSIONE"))
            info.version = value;
        else if (key == QLatin1String("SETUP"))
            setup = value;
        else if (key == QLatin1String("SHA256")) {
            static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
            // A value that is not exactly 64 hex digits is ignored, which leaves sha256 empty and
            // leads to the Refused outcome later.
            if (hex.match(value).hasMatch())
                info.sha256 = QByteArray::fromHex(value.toLatin1());
        }
    }
    if (!isVersion(info.version)) {
        info.error = QStringLiteral("versione mancante o non valida");
        return info;
    }
    if (!setup.isEmpty())
        info.setupUrl = base.resolved(QUrl(setup));
    return info;
}

int compareVersions(const QString& a, const QString& b)
{
    const bool va = isVersion(a), vb = isVersion(b);
    if (!va || !vb)
        return va == vb ? 0 : (va ? 1 : -1);
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0", and parts compare as numbers, so
        // "1.10" is newer than "1.9".
        const int x = i < pa.size() ? pa.at(i).toInt() : 0;
        const int y = i < pb.size() ? pb.at(i).toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateCheck::UpdateCheck(QObject* parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_infoUrl(config::updateInfoUrl()),
      m_currentVersion(config::programVersion())
{
}

UpdateCheck::~UpdateCheck()
{
    // disconnect comes before abort, so the finished handlers do not run on an object being
    // destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    if (m_download) {
        m_download->close();
        // A half-written setup file is removed so it cannot be taken for a complete one.
        m_download->remove();
        delete m_download;
        updateStarted = false;
    }
    if (m_busy)
        ui().setBusy(false);
}

QNetworkReply* UpdateCheck::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // AlwaysNetwork bypasses any cache, so an outdated release file is never read.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZOL/%1").arg(m_currentVersion));
    return m_net->get(request);
}

void UpdateCheck::start()
{
    // Only one request at a time; a second start while one is in flight does nothing.
    if (m_reply)
        return;
    m_outcome = Outcome::Running;
    m_cancelled = false;
    m_oversized = false;
    m_writeFailed = false;
    m_setupFile.clear();
    if (!m_busy) {
        ui().setBusy(true);
        m_busy = true;
    }
    emit progress(0);
    m_reply = get(m_infoUrl);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Aborting makes finished arrive with OperationCanceledError, and infoFinished tests
        // m_oversized before the error, so the outcome is NoInformation.
        if (received > kMaxInfoBytes && m_reply) {
            m_oversized = true;
            m_reply->abort();
        } else
            reportProgress(received, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::infoFinished);
}

void UpdateCheck::cancel()
{
    m_cancelled = true;
    // The flag is set before abort, so the finished handler that abort triggers reports Aborted
    // without a message.
    if (m_reply)
        m_reply->abort();
}

void UpdateCheck::reportProgress(qint64 received, qint64 total)
{
    // An unknown total (-1) emits nothing; 512 of 1024 bytes gives 50.
    if (total > 0)
        emit progress(int(qBound(qint64(0), received * 100 / total, qint64(100))));
}

void UpdateCheck::finish(Outcome outcome, const QString& message)
{
    if (m_busy) {
        ui().setBusy(false);
        m_busy = false;
    }
    // A launched setup keeps its path and leaves updateStarted true.
    if (outcome != Outcome::SetupLaunched) {
        updateStarted = false;
        m_setupFile.clear();
    }
    // An empty message shows nothing, as for a cancellation, a refusal by the user or a launched
    // setup.
    if (outcome == Outcome::Aborted)
        emit progress(0);
    if (!message.isEmpty()) {
        const Interaction::Icon icon = outcome == Outcome::NoUpdate  ? Interaction::Icon::Information
                                       : outcome == Outcome::Refused ? Interaction::Icon::Error
                                                                     : Interaction::Icon::Warning;
        ui().message(kTitle, message, icon, Interaction::Ok, Interaction::Ok);
    }
    m_outcome = outcome;
    emit finished(outcome);
}

void UpdateCheck::infoFinished()
{
    QNetworkReply* reply = m_reply;
    // m_reply is cleared first, so start can run again and the destructor does not abort a
    // finished reply; deleteLater is used because the reply is still inside its own signal.
    m_reply = nullptr;
    reply->deleteLater();
    if (m_cancelled)
        return finish(Outcome::Aborted);
    const QNetworkReply::NetworkError e = reply->error();
    const qint64 size = reply->bytesAvailable();
    if (m_oversized || size > kMaxInfoBytes)
        return finish(Outcome::NoInformation, kNoInformation);
    if (e != QNetworkReply::NoError) {
        if (unreachable(e))
            return finish(Outcome::HostUnreachable, kUnreachable);
        if (serverRefused(e))
            return finish(Outcome::NoInformation, kNoInformation);
        // A transfer that stalled before anything came is a server that does not answer.
        if (e == QNetworkReply::OperationCanceledError && size == 0)
            return finish(Outcome::HostUnreachable, kUnreachable);
        return finish(Outcome::Aborted, kAborted);
    }
    const ReleaseInfo info = ReleaseInfo::parse(reply->readAll(), reply->url());
    if (!info.isValid())
        return finish(Outcome::NoInformation, kNoInformation);
    // An equal or older release counts as no update.
    if (compareVersions(info.version, m_currentVersion) <= 0)
        return finish(Outcome::NoUpdate, kNoUpdate);
    // Without a hash the setup could not be checked, so it is not downloaded.
    if (info.sha256.isEmpty())
        return finish(Outcome::Refused,
                      QStringLiteral("È disponibile la versione %1, ma le informazioni del server non indicano "
                                     "l'impronta di controllo (SHA-256) del programma di installazione: per "
                                     "sicurezza l'aggiornamento non viene scaricato.")
                          .arg(info.version));
    const QString scheme = info.setupUrl.scheme().toLower();
    if (!info.setupUrl.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return finish(Outcome::NoInformation, kNoInformation);

    // The upgrader's own question before it downloads.
    ui().setBusy(false);
    // The busy state is cleared before the question so the user does not answer under a busy
    // cursor, and finish does not clear it again.
    m_busy = false;
    const int answer = ui().message(kTitle,
                                    QStringLiteral("È disponibile la versione %1 del programma (versione in uso: %2).\n"
                                                   "Scaricare e installare l'aggiornamento?\n"
                                                   "Al termine dello scaricamento il programma verrà chiuso per "
                                                   "permettere l'installazione.")
                                        .arg(info.version, m_currentVersion),
                                    Interaction::Icon::Question, Interaction::Yes | Interaction::No, Interaction::Yes);
    if (answer != Interaction::Yes)
        return finish(Outcome::Declined);
    startDownload(info);
}

void UpdateCheck::startDownload(const ReleaseInfo& info)
{
    m_release = info;
    QString folder = m_downloadFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                                                      QStringLiteral("/ZOL-aggiornamento")
                                                : m_downloadFolder;
    QDir().mkpath(folder);
    // An old setup of the same name is deleted first, and the download goes to a ".parziale" file
    // renamed only after the hash matches, so a partial or wrong file never carries the setup's
    // name.
    m_setupFile = QDir(folder).filePath(setupFileName(info.setupUrl));
    QFile::remove(m_setupFile);
    m_download = new QFile(m_setupFile + QStringLiteral(".parziale"));
    if (!m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = m_download->errorString();
        delete m_download;
        m_download = nullptr;
        return finish(Outcome::Refused, QStringLiteral("Impossibile salvare l'aggiornamento in %1: %2.")
                                            .arg(QDir::toNativeSeparators(folder), why));
    }
    ui().setBusy(true);
    m_busy = true;
    updateStarted = true;
    emit downloadStarted();
    emit progress(0);
    m_reply = get(info.setupUrl);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::setupReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateCheck::reportProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::setupFinished);
}

void UpdateCheck::setupReadyRead()
{
    if (!m_reply || !m_download)
        return;
    const QByteArray data = m_reply->readAll();
    // Data are written as they arrive, so memory stays small; only exceeding the size limit or a
    // short write falls through to the abort.
    if (m_download->size() + data.size() > kMaxSetupBytes)
        m_oversized = true;
    else if (m_download->write(data) != data.size())
        m_writeFailed = true;
    else
        return;
    m_reply->abort();
}

void UpdateCheck::setupFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const QByteArray rest = reply->readAll();
    // The remainder is not written when the limit is already passed, so the size test still holds
    // after a partial write.
    const bool tooLarge = m_oversized || m_download->size() + rest.size() > kMaxSetupBytes;
    const bool written = !m_writeFailed && (tooLarge || m_download->write(rest) == rest.size()) && m_download->flush();
    // The error text is read before close, which could replace it.
    const QString writeError = m_download->errorString();
    m_download->close();
    const QString partial = m_download->fileName();
    delete m_download;
    m_download = nullptr;
    const auto drop = [&] { QFile::remove(partial); };

    // A user cancellation removes the file and ends without a message, before any other failure is
    // reported.
    if (m_cancelled) {
        drop();
        return finish(Outcome::Aborted);
    }
    const QNetworkReply::NetworkError e = reply->error();
    if (tooLarge) {
        drop();
        return finish(Outcome::Refused, QStringLiteral("Il programma di installazione supera la dimensione massima "
                                                       "ammessa: l'aggiornamento è stato annullato."));
    }
    if (!written) {
        drop();
        return finish(Outcome::Refused, QStringLiteral("Impossibile salvare l'aggiornamento: %1.").arg(writeError));
    }
    // A body shorter than the server announced is a transfer that broke off, even when the
    // connection ended without an error of its own.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // For example, a Content-Length of 1000 with 800 bytes on disk counts as a broken transfer and
    // ends as Aborted with the generic message.
    const bool cutShort =
        e == QNetworkReply::NoError && announced.isValid() && QFileInfo(partial).size() != announced.toLongLong();
    if (e != QNetworkReply::NoError || cutShort) {
        drop();
        if (unreachable(e))
            return finish(Outcome::HostUnreachable, kUnreachable);
        // The server answered but did not send the setup, for example with a 404.
        if (serverRefused(e))
            return finish(Outcome::Aborted,
                          QStringLiteral("Il programma di installazione non è stato trovato sul server. Si consiglia "
                                         "di riprovare più tardi"));
        return finish(Outcome::Aborted, kAborted);
    }
    // What is handed to the system is the file on disk: that is what is checked.
    if (sha256Of(partial) != m_release.sha256) {
        drop();
        return finish(Outcome::Refused,
                      QStringLiteral("Il programma di installazione scaricato non corrisponde all'impronta di "
                                     "controllo (SHA-256) indicata dal server: l'aggiornamento è stato annullato e "
                                     "il file scaricato è stato eliminato."));
    }
    QString why;
    // The checked file is renamed over the setup's name; a failure removes the partial file.
    if (!platform::replaceFile(partial, m_setupFile, &why)) {
        drop();
        return finish(Outcome::Refused, QStringLiteral("Impossibile salvare l'aggiornamento: %1.").arg(why));
    }
    emit progress(100);
    if (m_busy) {
        ui().setBusy(false);
        m_busy = false;
    }
    // The desktop opens the file as it would on a double click, which starts the setup.
    if (!ui().openUrl(QUrl::fromLocalFile(m_setupFile)))
        return finish(Outcome::Refused, QStringLiteral("Impossibile avviare il programma di installazione %1.")
                                            .arg(QDir::toNativeSeparators(m_setupFile)));
    finish(Outcome::SetupLaunched);
}

} // namespace zol

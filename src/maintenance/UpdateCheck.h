#pragma once

#include "maintenance/UpdateState.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;

namespace zol {

// The release information file on the update server: UTF-8 text, one "KEY=value" per line,
// keys without regard to case, blank lines and lines beginning with ';' or '#' ignored:
//
//   VERSIONE=8.15
//   SETUP=ZOL-8.15-setup.exe        (an http(s) address, or one relative to this file's)
//   SHA256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//
// The SHA-256 is that of the setup file: a setup that does not match it is never run.
struct ReleaseInfo
{
    QString version;
    QUrl setupUrl;
    QByteArray sha256; // 32 bytes; empty when the file gives none (or not 64 hex digits)
    QString error;     // why the text is not a release information file; empty when it is

    bool isValid() const { return error.isEmpty(); }
    static ReleaseInfo parse(const QByteArray& text, const QUrl& base);
};

// Compares two versions by number, part by part ("8.14" < "8.15" < "9.0"); -1, 0 or 1. A
// version that is not made of numbers compares as lower than any that is.
int compareVersions(const QString& a, const QString& b);

// The update check: reads the release information file, compares its version with the
// program's, asks before downloading a newer setup, downloads it with progress, checks its
// SHA-256 and hands it to the system. Runs in the background on the window thread: start()
// returns at once, finished() tells the end. Every message goes through ui().
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Running,
        NoUpdate,        // the program is up to date
        NoInformation,   // the server has no (readable) release information
        HostUnreachable, // the server could not be reached
        Aborted,         // the transfer broke off
        Declined,        // the user did not want the new version
        Refused,         // the setup is not run: no or wrong checksum, too large, not started
        SetupLaunched,   // the checked setup has been handed to the system
    };
    Q_ENUM(Outcome)

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // The release information file; the configured one unless set.
    void setInfoUrl(const QUrl& url) { m_infoUrl = url; }
    void setCurrentVersion(const QString& version) { m_currentVersion = version; }
    // Where the setup is saved; a folder of the system's temporary folder unless set.
    void setDownloadFolder(const QString& folder) { m_downloadFolder = folder; }

    void start();
    // Stops quietly (the user leaves the window); finished() follows with Aborted.
    void cancel();

    bool isRunning() const { return m_outcome == Outcome::Running && m_reply; }
    Outcome outcome() const { return m_outcome; }
    QString setupFile() const { return m_setupFile; } // the checked setup, once downloaded

    // The largest setup accepted.
    static constexpr qint64 kMaxSetupBytes = qint64(1024) * 1024 * 1024;

signals:
    void progress(int percent);
    void downloadStarted();
    void finished(zol::UpdateCheck::Outcome outcome);

private:
    void infoFinished();
    void setupReadyRead();
    void setupFinished();
    void finish(Outcome outcome, const QString& message = QString());
    void startDownload(const ReleaseInfo& info);
    void reportProgress(qint64 received, qint64 total);
    QNetworkReply* get(const QUrl& url);

    QNetworkAccessManager* m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_infoUrl;
    QString m_currentVersion;
    QString m_downloadFolder;
    ReleaseInfo m_release;
    QFile* m_download = nullptr;
    QString m_setupFile;
    Outcome m_outcome = Outcome::Running;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_oversized = false;
    bool m_writeFailed = false;
};

} // namespace zol

#pragma once

#include "archive/ArchiveSettings.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zol {

class ServerParams;

// The group "Archivio" of the settings dialog: which archive the program works on (the embedded
// table files, or a PostgreSQL server with its address, database, user and SSL mode), as the
// section [ARCHIVIO] of ZOL.INI keeps it, and "Prova connessione", which tries the server as typed.
// The server's fields are enabled only when the server archive is chosen. No password is ever
// shown or kept here: libpq reads it from PostgreSQL's password file, or it is asked when the
// connection is tried and forgotten right after.
class ArchiveGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit ArchiveGroup(QWidget* parent = nullptr);

    // Shows [ARCHIVIO] of the file. A section the program cannot use is shown as written, with
    // the reason below the fields, so that it can be corrected here.
    void load(const QString& iniPath);

    // The settings as typed, checked as reading ZOL.INI checks them (with the same messages).
    // With the embedded archive chosen the server's fields (disabled) do not count: the ones read
    // from the file are kept for them when the typed ones cannot be used.
    bool settings(ArchiveSettings* settings, QString* error) const;

    // Whether saving the typed settings changes the archive the program works on at its next
    // start (another engine, or another server archive).
    bool changesArchive(const ArchiveSettings& settings) const;
    // Whether the typed settings differ from what the file held when it was loaded.
    bool differsFromFile(const ArchiveSettings& settings) const;

    // The widgets in their tab order, for the dialog's chain.
    QList<QWidget*> tabOrder() const;

public slots:
    void cbMotoreChange();
    // Tries the server as typed and says in one message whether the archive there can be used,
    // or why not. Asks the password when the server wants one that the password file does not
    // hold. The window keeps painting while the server is tried.
    void bProvaConnessioneClick();

signals:
    // A connection is being tried (true) or the try is over (false).
    void tryingConnection(bool trying);

private:
    struct Attempt
    {
        bool usable = false;
        int failure = 0; // ServerFailure
        QString text;
    };
    Attempt attempt(const ServerParams& params);
    void showReadError();

    QComboBox* cbMotore = nullptr;
    QLineEdit* eServer = nullptr;
    QLineEdit* ePorta = nullptr;
    QLineEdit* eDatabase = nullptr;
    QLineEdit* eUtente = nullptr;
    QComboBox* cbSSL = nullptr;
    QPushButton* bProvaConnessione = nullptr;
    QLabel* lStato = nullptr;
    QList<QWidget*> m_serverFields;

    ArchiveSettings m_read;
    bool m_readOk = true;
    bool m_unreadable = false; // the file itself could not be read
    QString m_readError;
    bool m_trying = false;
};

} // namespace zol

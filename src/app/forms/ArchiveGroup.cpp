#include "app/forms/ArchiveGroup.h"

#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/Settings.h"
#include "forms/FormLayout.h"
#include "interaction/Interaction.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <memory>

namespace zol {
namespace {

const QString kSection = QStringLiteral("ARCHIVIO");
const QString kSqlite = QStringLiteral("SQLITE");
const QString kPostgreSql = QStringLiteral("POSTGRESQL");
const QString kProvaTitle = QStringLiteral("Prova connessione");

QLineEdit* serverEdit(const char* name, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

// Selects the item whose stored code is code (letter case aside); false when there is none.
bool selectCode(QComboBox* box, const QString& code)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toString().compare(code.trimmed(), Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace

ArchiveGroup::ArchiveGroup(QWidget* parent) : QGroupBox(QStringLiteral("Archivio"), parent)
{
    setObjectName(QStringLiteral("gArchivio"));

    cbMotore = new QComboBox;
    cbMotore->setObjectName(QStringLiteral("cbMotore"));
    cbMotore->addItem(QStringLiteral("Archivio interno"), kSqlite);
    cbMotore->addItem(QStringLiteral("Server PostgreSQL"), kPostgreSql);
    // Host names, socket folders, database and role names are case-sensitive: typed as they are.
    eServer = serverEdit("eServer", 255);
    ePorta = serverEdit("ePorta", 5);
    eDatabase = serverEdit("eDatabase", 63);
    eUtente = serverEdit("eUtente", 63);
    cbSSL = new QComboBox;
    cbSSL->setObjectName(QStringLiteral("cbSSL"));
    for (const char* mode : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"})
        cbSSL->addItem(QLatin1String(mode), QLatin1String(mode));
    bProvaConnessione = new QPushButton(QStringLiteral("Prova connessione"));
    bProvaConnessione->setObjectName(QStringLiteral("bProvaConnessione"));
    lStato = new QLabel;
    lStato->setObjectName(QStringLiteral("lArchivioStato"));
    lStato->setWordWrap(true);
    lStato->hide();

    const QFontMetrics fm(font());
    ePorta->setFixedWidth(fm.horizontalAdvance(QStringLiteral("000000")) + 16);

    // The Alt letters are the ones the Ente's fields and the dialog's buttons leave free.
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(fieldLabel(QStringLiteral("&Motore:"), cbMotore), 0, 0);
    grid->addWidget(cbMotore, 0, 1);
    grid->addWidget(fieldLabel(QStringLiteral("SS&L:"), cbSSL), 0, 2);
    grid->addWidget(cbSSL, 0, 3);
    grid->addWidget(fieldLabel(QStringLiteral("Ser&ver:"), eServer), 1, 0);
    grid->addWidget(eServer, 1, 1);
    grid->addWidget(fieldLabel(QStringLiteral("&Porta:"), ePorta), 1, 2);
    grid->addWidget(ePorta, 1, 3, Qt::AlignLeft);
    grid->addWidget(fieldLabel(QStringLiteral("Databas&e:"), eDatabase), 2, 0);
    grid->addWidget(eDatabase, 2, 1);
    grid->addWidget(fieldLabel(QStringLiteral("&Utente:"), eUtente), 3, 0);
    grid->addWidget(eUtente, 3, 1);
    grid->addWidget(bProvaConnessione, 3, 2, 1, 2);
    grid->addWidget(lStato, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);

    m_serverFields = {eServer, ePorta, eDatabase, eUtente, cbSSL, bProvaConnessione};
    for (QWidget* w : std::as_const(m_serverFields)) {
        // A label follows its field's state, so that a disabled field also reads as one.
        for (QLabel* l : findChildren<QLabel*>())
            if (l->buddy() == w)
                m_serverFields << l;
    }
    connect(cbMotore, &QComboBox::currentIndexChanged, this, [this] { cbMotoreChange(); });
    connect(bProvaConnessione, &QPushButton::clicked, this, &ArchiveGroup::bProvaConnessioneClick);
    cbMotoreChange();
}

QList<QWidget*> ArchiveGroup::tabOrder() const
{
    return {cbMotore, cbSSL, eServer, ePorta, eDatabase, eUtente, bProvaConnessione};
}

void ArchiveGroup::cbMotoreChange()
{
    const bool server = cbMotore->currentData().toString() == kPostgreSql;
    for (QWidget* w : std::as_const(m_serverFields))
        w->setEnabled(server && !m_trying);
}

void ArchiveGroup::load(const QString& iniPath)
{
    IniFile ini;
    QString& error = m_readError;
    error.clear();
    m_readOk = ini.load(iniPath);
    m_unreadable = !m_readOk;
    if (!m_readOk)
        error = QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(iniPath), ini.errorString());
    else
        m_readOk = archiveSettingsFromIni(ini, &m_read, &error);
    if (m_readOk) {
        selectCode(cbMotore, m_read.isServer() ? kPostgreSql : kSqlite);
        eServer->setText(m_read.server);
        ePorta->setText(QString::number(m_read.port));
        eDatabase->setText(m_read.database);
        eUtente->setText(m_read.user);
        selectCode(cbSSL, m_read.sslMode);
    } else {
        // As written, so that what is wrong can be seen and put right.
        m_read = ArchiveSettings();
        if (!selectCode(cbMotore, ini.value(kSection, QStringLiteral("MOTORE"))))
            cbMotore->setCurrentIndex(0);
        eServer->setText(ini.value(kSection, QStringLiteral("SERVER")).trimmed());
        const QString port = ini.value(kSection, QStringLiteral("PORTA")).trimmed();
        ePorta->setText(port.isEmpty() ? QString::number(m_read.port) : port);
        eDatabase->setText(ini.value(kSection, QStringLiteral("DATABASE")).trimmed());
        eUtente->setText(ini.value(kSection, QStringLiteral("UTENTE")).trimmed());
        if (!selectCode(cbSSL, ini.value(kSection, QStringLiteral("SSL"))))
            selectCode(cbSSL, m_read.sslMode);
    }
    showReadError();
    cbMotoreChange();
}

void ArchiveGroup::showReadError()
{
    lStato->setText(m_readError);
    lStato->setVisible(!m_readError.isEmpty());
}

bool ArchiveGroup::settings(ArchiveSettings* settings, QString* error) const
{
    // The typed values go through the reader of ZOL.INI, so that a value is refused here exactly
    // as it would be refused at the next start.
    const bool server = cbMotore->currentData().toString() == kPostgreSql;
    IniFile ini;
    ini.setValue(kSection, QStringLiteral("MOTORE"), server ? kPostgreSql : kSqlite);
    ini.setValue(kSection, QStringLiteral("SERVER"), eServer->text());
    ini.setValue(kSection, QStringLiteral("PORTA"), ePorta->text());
    ini.setValue(kSection, QStringLiteral("DATABASE"), eDatabase->text());
    ini.setValue(kSection, QStringLiteral("UTENTE"), eUtente->text());
    ini.setValue(kSection, QStringLiteral("SSL"), cbSSL->currentData().toString());
    if (archiveSettingsFromIni(ini, settings, error))
        return true;
    if (server)
        return false;
    *settings = m_read;
    settings->engine = ArchiveSettings::Engine::Sqlite;
    if (error)
        error->clear();
    return true;
}

bool ArchiveGroup::changesArchive(const ArchiveSettings& settings) const
{
    if (settings.engine != m_read.engine)
        return true;
    return settings.isServer() && !(settings == m_read);
}

bool ArchiveGroup::differsFromFile(const ArchiveSettings& settings) const
{
    // A file that could not be read at all is only written for the server archive: with the
    // embedded one (the default) the Ente's data must still be saved.
    if (m_unreadable)
        return settings.isServer();
    return !m_readOk || !(settings == m_read);
}

ArchiveGroup::Attempt ArchiveGroup::attempt(const ServerParams& params)
{
    // libpq waits for the server (up to the connect timeout) in a thread of its own, while this
    // one keeps the windows painted. The dialog's buttons and the server's fields are disabled
    // meanwhile and the dialog does not close, so no input given now acts on the try.
    auto result = std::make_shared<Attempt>();
    QThread* worker = QThread::create([params, result] {
        ServerConnection connection;
        if (connection.open(params) && ServerSchema::checkLayout(connection)) {
            result->usable = true;
            return;
        }
        result->failure = int(connection.failure());
        result->text = connection.errorText();
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return *result;
}

void ArchiveGroup::bProvaConnessioneClick()
{
    if (m_trying)
        return;
    ArchiveSettings typed;
    QString error;
    if (!settings(&typed, &error)) {
        ui().warning(error, kProvaTitle);
        return;
    }
    if (!typed.isServer())
        return;
    ServerParams params = ServerParams::fromSettings(typed);

    m_trying = true;
    cbMotore->setEnabled(false);
    cbMotoreChange();
    emit tryingConnection(true);
    lStato->setText(QStringLiteral("Prova della connessione in corso..."));
    lStato->show();
    const auto tryServer = [&] {
        BusyCursor busy;
        return attempt(params);
    };
    Attempt result = tryServer();
    bool cancelled = false;
    if (!result.usable && result.failure == int(ServerFailure::PasswordMissing)) {
        // Asked now and forgotten when this function ends: never written anywhere.
        QString password;
        const QString prompt = QStringLiteral("Password dell'utente %1 per il database %2 sul server %3:%4:")
                                   .arg(params.user(), params.database(), params.host(), params.port());
        if (ui().passwordBox(kProvaTitle, prompt, password)) {
            params.set(QStringLiteral("password"), password);
            result = tryServer();
        } else {
            cancelled = true;
        }
    }
    m_trying = false;
    cbMotore->setEnabled(true);
    cbMotoreChange();
    showReadError();
    emit tryingConnection(false);

    if (cancelled)
        return;
    if (result.usable)
        ui().information(QStringLiteral("Connessione riuscita: l'archivio sul server è utilizzabile."), kProvaTitle);
    else
        ui().warning(result.text, kProvaTitle);
}

} // namespace zol

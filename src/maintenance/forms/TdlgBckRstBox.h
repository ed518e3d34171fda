#pragma once

#include "archive/ServerConnection.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace zol {

// "Utilità": saving the archive into a zip file (mode 0) or restoring it from one (mode 1), on
// two pages whose tabs are hidden. The caller sets the fields below, closes the archive, runs
// the dialog and reopens the archive; the work itself is backUpArchive() and restoreArchive().
class TdlgBckRstBox : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Backup = 0, Restore = 1 };

    explicit TdlgBckRstBox(QWidget* parent = nullptr);

    int mode = Backup;
    QString namePrefix;   // "ZOL"
    QString extension;    // "ZIP" for a backup, "zip" for a restore
    QString targetFolder; // where backups go, with its trailing separator
    QString dataFolder;   // the archive's folder, with its trailing separator
    // The server archive the program works on, when it is not the embedded one of dataFolder.
    std::optional<ServerParams> server;
    // The backup takes the archive's table files (archiveTableFiles()); these patterns of the
    // old archive format (data and index files) are kept for callers but are not used.
    QStringList fileTypes;
    // The floppy drive offered by "Salva su floppy" ("A:\"), empty when this computer has none.
    QString floppy;
    // Today, for the proposed name; tests fix it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // What the last operation came to.
    bool succeeded() const { return m_succeeded; }

public slots:
    void bSfogliaClick();
    void bsalvaClick();
    void bSfoglia2Click();
    void bRipristinaClick();
    void proposeName(); // the default target name, from the two check boxes

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* buildBackupPage();
    QWidget* buildRestorePage();
    QString programFolder() const;
    QString filter() const;
    void setWorking(QWidget* page, QProgressBar* bar, bool working);

    QStackedWidget* m_pages = nullptr;
    QWidget* m_backupPage = nullptr;
    QWidget* m_restorePage = nullptr;
    QLineEdit* txtToFile = nullptr;
    QPushButton* bSfoglia = nullptr;
    QPushButton* bsalva = nullptr;
    QCheckBox* ceFloppy = nullptr;
    QCheckBox* ceIncludiData = nullptr;
    QPlainTextEdit* meEsitoBck = nullptr;
    QProgressBar* pbBck = nullptr;
    QLineEdit* txtFromFile = nullptr;
    QPushButton* bSfoglia2 = nullptr;
    QPushButton* bRipristina = nullptr;
    QPlainTextEdit* meEsitoRst = nullptr;
    QProgressBar* pbrst = nullptr;
    QPushButton* m_close = nullptr;
    bool m_working = false;
    bool m_succeeded = false;
};

} // namespace zol

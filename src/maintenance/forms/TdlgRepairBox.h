#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zol {

class Tdm;

// "Riparazione tabelle ...": the user moves the table files of the data folder from "Tabelle
// disponibili" to "Tabelle da riparare" and repairs them one after the other with the repair
// that opening the archive uses (RepairTable()); one log line per table. The archive is closed
// by the caller while the dialog is open.
class TdlgRepairBox : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgRepairBox(Tdm& dm, QWidget* parent = nullptr);

    // The preparation: offers the *.DAT files of dataFolder and of its sub-folders, then shows
    // the dialog modally.
    int Prepara(const QString& dataFolder);
    // The first half of the preparation, without showing the dialog.
    void load(const QString& dataFolder);

public slots:
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExAllBtnClick();
    void btnRepairClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void setButtons();
    void repairProgress(const QString& name, int percent);

    Tdm& m_dm;
    QString m_dataFolder;
    QListWidget* SrcList = nullptr;
    QListWidget* DstList = nullptr;
    QPushButton* IncludeBtn = nullptr;
    QPushButton* IncAllBtn = nullptr;
    QPushButton* ExcludeBtn = nullptr;
    QPushButton* ExAllBtn = nullptr;
    QPushButton* btnRepair = nullptr;
    QPushButton* btnUscita = nullptr;
    QPlainTextEdit* Logs = nullptr;
    QProgressBar* ProgressGauge = nullptr;
    QLabel* Label1 = nullptr;
    bool m_working = false;
};

} // namespace zol

#pragma once

#include <QDialog>
#include <QPointer>

class QProgressBar;
class QToolBar;
class QToolButton;

namespace zol {

class DataGrid;
class Tdm;

// The filing window: the requests of the current filing (ttDENUNCE's current row) and what can
// be done with them. The first tool bar adds, edits, deletes and prints requests and closes the
// window; the second copies the selected requests into another filing, creates the transmission
// file, tells about it and changes the filing's year. Every operation checks the filing's state
// first. Several rows are selected with Ctrl (and Shift); only "Copia in..." works on the
// selection, the others on the current row. The progress bar along the bottom edge follows the
// copy and the creation of the file; meanwhile the window repaints but takes no command.
// "Aggiorna" (F5) reads the requests again, with what other clerks committed, keeping the
// current request and the selection.
class TdlgDenunce : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgDenunce(Tdm& dm, QWidget* parent = nullptr);
    ~TdlgDenunce() override;

    // The second tool bar and its "Crea file" button, before which further checks of the filing
    // take their place.
    QToolBar* toolBar2() const { return ToolBar2; }
    QToolButton* creaFileButton() const { return btnCreaFile; }
    // Adds a button to a tool bar of the window, before another one (at the end when null).
    QToolButton* insertToolButton(QToolBar* bar, QToolButton* before, const QString& text, const QString& objectName,
                                  const QString& hint);

public slots:
    void bNuovaRichClick();
    void bEditRichClick();
    void bElimRichClick();
    void bStampaClick();
    void bAggiornaClick();
    void bUscitaClick();
    void btnCopiaInClick();
    void bCreaFileClick();
    void bInfoClick();
    void AdvGlowButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    // While long work runs, the window repaints but its commands and list are disabled.
    void setWorking(bool working);
    QList<qlonglong> selectedRequestIds() const;
    void selectRequests(const QList<qlonglong>& ids);

    Tdm& m_dm;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolButton* bNuovaRich = nullptr;
    QToolButton* bEditRich = nullptr;
    QToolButton* bElimRich = nullptr;
    QToolButton* bStampa = nullptr;
    QToolButton* bAggiorna = nullptr;
    QToolButton* bUscita = nullptr;
    QToolButton* btnCopiaIn = nullptr;
    QToolButton* btnCreaFile = nullptr;
    QToolButton* bInfo = nullptr;
    QToolButton* AdvGlowButton1 = nullptr;
    DataGrid* gridRichieste = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    bool m_working = false;
    QPointer<QWidget> m_focusBeforeWork; // given back when the work ends
};

} // namespace zol

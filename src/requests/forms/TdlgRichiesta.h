#pragma once

#include <QDialog>
#include <QVariant>

#include <functional>

class QTabWidget;
class QToolButton;

namespace zol {

class PageBeneficiari;
class PageCatasto;
class PageProfImprese;
class PageRichiedente;
class PageRichiesta;
class RequestPage;
class Table;
class Tdm;

// The request editor: one request of the current filing (the current row of RICHIESTE, in edit)
// with its applicant, its data and its four detail lists, on five pages. It works inside the
// archive transaction its caller began and ends it itself: "Salva ed esci" commits and closes,
// "Salva e continua" commits and goes on with a new request in a new transaction, "Esci senza
// salvare" rolls everything back (links, units and registry entries created meanwhile) and
// closes. It has no other way out: no close box, and Escape does nothing.
class TdlgRichiesta : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgRichiesta(Tdm& dm, QWidget* parent = nullptr);
    ~TdlgRichiesta() override;

    void bSalvaEsciClick();
    void bSalvaContClick();
    void bAnnullaClick();
    void bCambiaTipoClick();
    // The checks before saving; true means "save" (stage 2 may be overridden by the user).
    bool CheckRichiesta();
    bool autosearchRich();
    void findRichiedenteClick();
    void PrepareEditor();
    void ShowTipo();

    // Enter on the last field of the first and of the second page.
    void qualificaEnter();
    void indirizzoEnter();

    // For the pages: the input pending on the first two pages into the request's row.
    bool writeBackPages();
    // Runs an item dialog on the current row of its link list: stored on its save result,
    // discarded otherwise.
    void runItemDialog(Table& link, QDialog& dialog);
    // A write refused by the archive: shows the reason. When the engine has undone the whole
    // transaction, says that the request was not saved and closes the editor. Always false.
    bool archiveWriteFailed(const QString& reason);
    // Runs a handler of the editor; an exception escaping from it is shown and, when it took
    // the transaction with it, the editor closes.
    void runHandler(const std::function<void()>& handler);
    void showPageOf(QWidget* field);

    QTabWidget* pages() const { return m_tabs; }
    // Whether the editor has ended its transaction and closed.
    bool finished() const { return m_finished; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    bool saveRequest();
    // Leaves the editor after the transaction was rolled back (by the user or the engine).
    void abandon();
    // The server archive went away while the editor was open (the data module has told the
    // user): whether that is still to be dealt with, and dealing with it.
    bool serverLossPending() const;
    void resumeAfterServerLoss();
    void finish();
    QToolButton* toolButton(const char* name, const QString& text, const QString& hint, int icon);

    Tdm& m_dm;
    QTabWidget* m_tabs = nullptr;
    PageRichiedente* m_pageRichiedente = nullptr;
    PageRichiesta* m_pageRichiesta = nullptr;
    PageBeneficiari* m_pageBeneficiari = nullptr;
    PageCatasto* m_pageCatasto = nullptr;
    PageProfImprese* m_pageProfImprese = nullptr;
    QList<RequestPage*> m_pages;
    QToolButton* bSalvaEsci = nullptr;
    QToolButton* bSalvaCont = nullptr;
    QToolButton* bAnnulla = nullptr;
    QToolButton* bCambiaTipo = nullptr;
    // The request that was current when the editor was shown (its ID_RICHIESTA).
    QVariant m_shownId;
    bool m_shown = false;
    bool m_finished = false;
    int m_serverLossesSeen = 0;
};

} // namespace zol

#pragma once

#include "archive/Comuni.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zol {

class ComuneChooser;
class Tdm;

// "Risoluzione nome Comune": asks which municipality a name typed in an older version stands
// for, when no municipality bears it or when several do (SAMONE in Trentino and in Piedmont).
// No window buttons; "Conferma" closes it only once a municipality has been chosen in the list
// (typing part of a name offers the matches). Escape closes it without a choice: the name then
// stays unresolved.
class TdlgComuneManuale : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgComuneManuale(Tdm& dm, QWidget* parent = nullptr);
    static QString noticeHtml();

    // Shows the name with the choice reset, modally; the COMUNI.ID chosen, 0 without a choice.
    // sameName: the municipalities that bear exactly that name, offered first.
    qlonglong ask(const QString& name, const QList<Comune>& sameName = {});
    // Resets the choice and shows the name, without running the dialog (ask() does it first).
    void prepare(const QString& name, const QList<Comune>& sameName = {});
    qlonglong choice() const { return m_choice; }

    QLabel* avviso = nullptr;
    QLabel* nome = nullptr;
    QLabel* lOmonimi = nullptr;
    ComuneChooser* lkc = nullptr;
    QPushButton* bConferma = nullptr;

private:
    void bConfermaClick();
    qlonglong m_choice = 0;
};

} // namespace zol

#pragma once

#include "requests/RequestOperations.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QPushButton;

namespace zol {

class Table;
class Tdm;
class UpperCaseEdit;

// What the three item dialogs of a request share (beneficiary, professional, company link):
// a search field where a typed code finds or creates the registry entry (Enter), a button that
// picks it from a list, the fields of the link, "Salva" with its check and "Annulla". The dialog
// works on the current row of its link view, which the request editor has added or put in
// edit; it never stores the row (the editor posts it on the save result, discards it otherwise).
// The dialogs live as long as the data module and are shown again for every link.
class LinkDialog : public QDialog
{
    Q_OBJECT
public:
    // The quick search on the text of the search field: the link takes the entry found, or the
    // one created through the registry's editor. False (the link unchanged) on a code of a wrong
    // length, with its message, or when the creation was abandoned, without one.
    bool autosearch();
    // "Salva": the pending input into the link, then the check; accepted only without problems.
    void AdvGlowButton1Click();

    UpperCaseEdit* searchField() const { return m_search; }
    // "Annulla", Escape and the close box: asks first where the dialog does.
    void reject() override;

protected:
    struct Texts
    {
        QString objectName;
        QString caption;
        QString heading;
        QString searchLabel; // with its Alt letter
        QString searchName;  // richsearch, profsearch, impsearch
        int searchLength = 16;
        QString findName;
        QString findText;
    };
    LinkDialog(Tdm& dm, Table& link, QuickSearchKind kind, const Texts& texts, QWidget* parent);

    // Built by the subclass: its fields go into fieldsGrid(), then finishLayout() is called.
    QGridLayout* fieldsGrid() const { return m_fields; }
    void finishLayout(QWidget* firstFieldAfterSearch);

    virtual void FormShow();
    // Shows the linked entry and the link's own fields.
    virtual void showLink() = 0;
    // Writes the link's own fields into the row; false (with the reason shown) when refused.
    virtual bool storePending() = 0;
    virtual QStringList problems() const = 0;
    // The entry found or created becomes the link's.
    virtual void takeEntry(qlonglong id, qlonglong idComune) = 0;
    // Creates the entry of code through the registry's editor; its id (and for a company its
    // seat municipality) when stored, else 0.
    virtual qlonglong createEntry(const QString& code, qlonglong* idComune) = 0;
    // The registry list: the chosen id and seat municipality, or 0 when cancelled.
    virtual qlonglong chooseFromList(qlonglong* idComune) = 0;
    // Whether leaving without "Salva" asks first.
    virtual bool asksBeforeLeaving() const { return true; }

    void showEvent(QShowEvent* event) override;

    Tdm& m_dm;
    Table& m_link;

private:
    void findClick();

    QuickSearchKind m_kind;
    UpperCaseEdit* m_search = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* bSalva = nullptr;
    QPushButton* bAnnulla = nullptr;
    QGridLayout* m_fields = nullptr;
    QWidget* m_afterSearch = nullptr;
};

} // namespace zol

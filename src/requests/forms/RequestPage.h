#pragma once

#include <QList>
#include <QWidget>

class QAbstractItemView;

namespace zol {

class Tdm;
class TdlgRichiesta;

// One page of the request editor: it shows the current request (or its detail lists) and writes
// what is typed on it back into the request's row.
class RequestPage : public QWidget
{
    Q_OBJECT
public:
    RequestPage(Tdm& dm, TdlgRichiesta& editor) : m_dm(dm), m_editor(editor) {}

    // The tab's text, with its Alt letter.
    virtual QString title() const = 0;
    // Shows the current request.
    virtual void load() = 0;
    // Writes the input still pending on the page into the request's row (or its list). False,
    // with the reason shown and the focus on the field, when a value cannot be stored.
    virtual bool writeBack() { return true; }
    // The page's lists of the request's details, and their reading again from the archive
    // ("Aggiorna", F5), with what other clerks saved meanwhile.
    virtual QList<QAbstractItemView*> lists() const { return {}; }
    virtual void rereadLists() {}

protected:
    Tdm& m_dm;
    TdlgRichiesta& m_editor;
};

} // namespace zol

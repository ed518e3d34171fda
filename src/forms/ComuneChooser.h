#pragma once

#include "archive/Comuni.h"

#include <QComboBox>

class QCompleter;

namespace zol {

class ComuniModel;
class ComuniMatches;
class Tdm;

// The municipality chooser of every form (the Ente's town, a place of birth, a company's seat):
// a drop-down of COMUNI that shows name, province, postal code and code side by side. Typing any
// part of a name offers the municipalities that contain it, the closest first (the name itself,
// then names that begin with it, then names with a word that begins with it, then the rest).
// Two municipalities of the same name (SAMONE TN and SAMONE TO) are two rows: either can be
// chosen, and comune() gives the one chosen, never the first of that name.
//
// Enter picks the highlighted row of the list; on a typed name it chooses the municipality of
// exactly that name when there is one only, and opens the list when there are several. In a
// window that moves on with Enter (setEnterMovesOn) it then moves to the next field.
//
//     auto* comune = new ComuneChooser;
//     comune->setObjectName("ecomune");
//     comune->load(dm, ComuniScope::WithForeignStates);
//     comune->setComuneId(dm.ttRICHIEDENTI.integer("ID_COMUNE"));
//     connect(comune, &ComuneChooser::comuneChosen, this, [this](const Comune& c) { ... });
//     ...
//     dm.ttRICHIEDENTI.setValue("ID_COMUNE", comune->comune().isValid() ? comune->comune().id : QVariant());
class ComuneChooser : public QComboBox
{
    Q_OBJECT
public:
    explicit ComuneChooser(QWidget* parent = nullptr);

    // Fills the list from COMUNI; false (with the reason shown to the user) when it cannot be read.
    bool load(Tdm& dm, ComuniScope scope);
    void setComuni(const QList<Comune>& comuni);
    const QList<Comune>& comuni() const;

    // The municipality chosen and still shown; invalid when the text shown is not a chosen one.
    Comune comune() const;
    // Shows a municipality (none for an id or code that is not in the list; the text is then empty).
    bool setComuneId(qlonglong id);
    bool setComuneCodice(const QString& codice);
    // Shows a name as typed; it counts as chosen only when one municipality has exactly that name.
    void setName(const QString& name);
    void clearComune();

    // The list of matches of what was typed, best first (for tests and pictures).
    QAbstractItemModel* matches() const;
    QCompleter* searchCompleter() const { return m_completer; }

signals:
    // The user chose a municipality (from the list, or by Enter on its exact name).
    void comuneChosen(const Comune& comune);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ChooserLineEdit;
    // Enter in the field: true when the window should treat it (the default button).
    bool enterPressed();
    void choose(int row, bool byUser);
    QList<int> rowsNamed(const QString& name) const;
    void typed(const QString& text);

    ComuniModel* m_model;
    ComuniMatches* m_matches;
    QCompleter* m_completer;
    int m_chosen = -1;
    bool m_passEnter = false;
    bool m_leaving = false; // the text field is losing the focus
};

} // namespace zol

#pragma once

#include "forms/FormBinding.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>

class QLabel;
class QPushButton;
class QTabWidget;
class QGridLayout;

namespace zol {

class ComuneChooser;
class Dataset;
class Tdm;

// What the registry windows share: buttons, the red note under a municipality, the Delete key
// that clears a municipality, and the frame of the four editors.

QPushButton* registryButton(const QString& text, const QString& name);

// "Premere CANC per azzerare la scelta del comune", in red, under a municipality chooser.
QLabel* comuneNote();

// The Delete key in the chooser (anywhere in its text) clears the municipality chosen.
void clearComuneOnDelete(ComuneChooser* chooser);

// A municipality field of a registry entry. The chooser shows the stored municipality; a stored
// id that the list does not offer (a row of COMUNI that is gone) is kept as it is unless the user
// chooses another municipality or clears the field, so that saving an entry never drops it.
class ComuneField : public QObject
{
public:
    ComuneField(ComuneChooser* chooser, const QString& field); // a child of the chooser
    void load(const Dataset& ds);
    // The id to store: the chosen municipality, the kept id, or a missing value.
    QVariant value() const;
    QString field() const { return m_field; }

private:
    QPointer<ComuneChooser> m_chooser;
    QString m_field;
    QVariant m_kept;
    bool m_loading = false;
};

// The frame of a registry editor: one page of fields, "Salva" and "Annulla" at the foot. It works
// on the current row of its data set, which the caller has appended or put in edit; it loads the
// row when shown, and on "Salva" checks the fields (one message with a line per problem, the
// editor stays open), writes them into the row and closes as accepted. It never posts.
class RegistryEditor : public QDialog
{
    Q_OBJECT
public:
    RegistryEditor(Tdm& dm, Dataset& dataset, const QString& name, const QString& title, const QString& page,
                   QWidget* parent);

    QPushButton* bSalva = nullptr;
    QPushButton* bAnnulla = nullptr;

public slots:
    void bSalvaClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // The page's grid: a label column and a field column; addRow puts one field under the last.
    QGridLayout* fields() const { return m_grid; }
    void addRow(const QString& label, QWidget* field, QWidget* beside = nullptr);
    void addNote(QWidget* note);
    // Call at the end of the subclass's constructor: tab order, Enter, default button.
    void finish(const QList<QWidget*>& order);
    virtual void FormShow();
    // The check of "Salva": one line per problem, each ending with a line break.
    virtual QString problems() const = 0;
    // Values that are not a plain binding, written after the bound fields; false with the reason.
    virtual bool storeExtra(QString* error);
    QString unstorableText() const;

    Tdm& m_dm;
    Dataset& m_dataset;
    FormBinding m_binding;
    QList<ComuneField*> m_comuni;

private:
    QTabWidget* m_pages;
    QGridLayout* m_grid;
    int m_row = 0;
    QPointer<QWidget> m_firstField; // where the focus goes when the editor opens
    bool m_loaded = false; // the row is shown: a later show event (a restore) keeps what was typed
};

} // namespace zol

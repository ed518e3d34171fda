#pragma once

#include <QDialog>

class QPushButton;

namespace zol {

class DataGrid;
class Table;
class Tdm;

// The frame of the three registry lists (TfrmRichPers, TfrmProfessionisti, TfrmImprese): a grid
// over the whole registry, sorted by one column when it opens (a click on a heading sorts by
// that column), and the toolbar "Nuovo", "Modifica ", "Elimina", "Stampa", "Uscita". A double
// click (or Enter) on a row does what "Modifica " does.
class RegistryListWindow : public QDialog
{
    Q_OBJECT
public:
    struct Columns
    {
        QStringList fields;
        QStringList headers;
        QList<int> widths;
        QString sortField;
    };

    QPushButton* bNuovo;
    QPushButton* bModifica;
    QPushButton* bElimina;
    QPushButton* bStampa;
    QPushButton* bUscita;
    DataGrid* grid;

public slots:
    void bNuovoClick();
    void bModificaClick();
    void bEliminaClick();
    void bStampaClick();

protected:
    RegistryListWindow(Tdm& dm, Table& table, const QString& name, const QString& title, const QString& page,
                       const QString& gridName, const QString& gridAccessibleName, const Columns& columns,
                       QWidget* parent);
    void showEvent(QShowEvent* event) override;

    // The registry's own operations.
    virtual bool editCurrent() = 0;
    virtual bool deleteCurrent(qlonglong id) = 0;
    virtual bool print() = 0;
    virtual QString keyField() const = 0;

    Tdm& m_dm;
    Table& m_table;

private:
    void updateButtons();
    QString m_sortField;
};

// "Anagrafica Richiedenti": applicants, both kinds.
class TfrmRichPers : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmRichPers(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_RICHIEDENTE"); }
};

// "Anagrafica Professionisti".
class TfrmProfessionisti : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmProfessionisti(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_PROFESSIONISTA"); }
};

// "Anagrafica Imprese": the seat's name and province come from COMUNI.
class TfrmImprese : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmImprese(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_IMPRESA"); }
};

} // namespace zol

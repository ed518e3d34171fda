// "Aggiorna" (F5) on every list window: another clerk, on the same archive, adds, changes and
// deletes entries while the list is on screen; F5 in the window shows the list as it now stands
// in the archive, on the entry the user was on (or the row now at its place when it is gone).

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/TdlgSeleziona.h"

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// One list window: where its entries are stored and how it is opened.
struct ListWindow
{
    QString table;
    QString key;
    QString nameColumn;
    // Adds an entry with its code (the list's order) and name, as another clerk would.
    std::function<qlonglong(Tdm&, const QString& code, const QString& name)> add;
    std::function<QWidget*(Tdm&)> open;
    QString gridName;
    int nameShownIn; // the grid's column that shows the name
};

qlonglong insert(Tdm& dm, const QString& sql, const QVariantList& values)
{
    if (!dm.db().exec(sql, values))
        qWarning("%s", qPrintable(dm.db().error().text));
    return dm.db().lastInsertRowid();
}

QMap<QString, ListWindow> listWindows()
{
    QMap<QString, ListWindow> w;
    const auto applicant = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm,
                      QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_SESSO) "
                                     "VALUES ('P', ?, ?, 'M')"),
                      {code, name});
    };
    const auto professional = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm, QStringLiteral("INSERT INTO PROFESSIONISTI (CODICE_FISCALE, COGNOME, ALBO) VALUES (?, ?, 2)"),
                      {code, name});
    };
    const auto company = [](Tdm& dm, const QString& code, const QString& name) {
        return insert(dm, QStringLiteral("INSERT INTO IMPRESE (PARTITA_IVA, DENOMINAZIONE) VALUES (?, ?)"), {code, name});
    };
    w.insert(QStringLiteral("Anagrafica Richiedenti"),
             {QStringLiteral("RICHIEDENTI"), QStringLiteral("ID_RICHIEDENTE"), QStringLiteral("PERS_COGNOME"), applicant,
              [](Tdm& dm) { return new TfrmRichPers(dm); }, QStringLiteral("gridRichiedenti"), 1});
    w.insert(QStringLiteral("Anagrafica Professionisti"),
             {QStringLiteral("PROFESSIONISTI"), QStringLiteral("ID_PROFESSIONISTA"), QStringLiteral("COGNOME"),
              professional, [](Tdm& dm) { return new TfrmProfessionisti(dm); }, QStringLiteral("gridProfessionisti"),
              0});
    w.insert(QStringLiteral("Anagrafica Imprese"),
             {QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA"), QStringLiteral("DENOMINAZIONE"), company,
              [](Tdm& dm) { return new TfrmImprese(dm); }, QStringLiteral("gridImprese"), 0});
    w.insert(QStringLiteral("Selezione... richiedenti"),
             {QStringLiteral("RICHIEDENTI"), QStringLiteral("ID_RICHIEDENTE"), QStringLiteral("PERS_COGNOME"), applicant,
              [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('R')); }, QStringLiteral("GridSel"), 1});
    w.insert(QStringLiteral("Selezione... professionisti"),
             {QStringLiteral("PROFESSIONISTI"), QStringLiteral("ID_PROFESSIONISTA"), QStringLiteral("COGNOME"),
              professional, [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('P')); }, QStringLiteral("GridSel"),
              1});
    w.insert(QStringLiteral("Selezione... imprese"),
             {QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA"), QStringLiteral("DENOMINAZIONE"), company,
              [](Tdm& dm) { return new TdlgSeleziona(dm, QLatin1Char('I')); }, QStringLiteral("GridSel"), 1});
    return w;
}

QStringList shownNames(DataGrid* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, column).data().toString();
    return out;
}

} // namespace

class TestListRefresh : public QObject
{
    Q_OBJECT
private slots:
    void f5ShowsOtherClerksWork_data();
    void f5ShowsOtherClerksWork();
};

void TestListRefresh::f5ShowsOtherClerksWork_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("current");  // the entry the user is on
    QTest::addColumn<QStringList>("shown"); // the list after F5
    QTest::addColumn<QString>("after");    // the entry current after F5
    const QStringList shown = {"ALFIO", "BETA", "ZETA"};
    for (const QString& w : listWindows().keys()) {
        QTest::addRow("%s, on an entry kept", qPrintable(w)) << w << "BETA" << shown << "BETA";
        QTest::addRow("%s, on the entry changed", qPrintable(w)) << w << "ALFA" << shown << "ALFIO";
        QTest::addRow("%s, on the entry deleted", qPrintable(w)) << w << "GAMMA" << shown << "ZETA";
    }
}

void TestListRefresh::f5ShowsOtherClerksWork()
{
    QFETCH(QString, window);
    QFETCH(QString, current);
    QFETCH(QStringList, shown);
    QFETCH(QString, after);
    const ListWindow list = listWindows().value(window);
    TestFolder folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    Tdm dm(folder.path());
    dm.DataModuleCreate();
    ScriptedInteraction user;
    const qlonglong alfa = list.add(dm, QStringLiteral("C1"), QStringLiteral("ALFA"));
    list.add(dm, QStringLiteral("C2"), QStringLiteral("BETA"));
    const qlonglong gamma = list.add(dm, QStringLiteral("C3"), QStringLiteral("GAMMA"));

    std::unique_ptr<QWidget> w(list.open(dm));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = w->findChild<DataGrid*>(list.gridName);
    QVERIFY(grid);
    QCOMPARE(shownNames(grid, list.nameShownIn), QStringList({"ALFA", "BETA", "GAMMA"}));
    const int row = int(shownNames(grid, list.nameShownIn).indexOf(current));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, list.nameShownIn)).center());
    QCOMPARE(grid->currentIndex().row(), row);

    // Another clerk, on the same archive.
    Tdm other(folder.path());
    other.DataModuleCreate();
    QVERIFY(other.db().exec(QStringLiteral("UPDATE %1 SET %2 = 'ALFIO' WHERE %3 = ?")
                                .arg(list.table, list.nameColumn, list.key),
                            {alfa}));
    QVERIFY(other.db().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(list.table, list.key), {gamma}));
    list.add(other, QStringLiteral("C9"), QStringLiteral("ZETA"));
    QCOMPARE(shownNames(grid, list.nameShownIn), QStringList({"ALFA", "BETA", "GAMMA"}));

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(shownNames(grid, list.nameShownIn), shown);
    QCOMPARE(grid->model()->index(grid->currentIndex().row(), list.nameShownIn).data().toString(), after);
    QCOMPARE(user.texts(), QStringList());
    QCOMPARE(test::accessibilityProblems(w.get()), QStringList());
}

QTEST_MAIN(TestListRefresh)
#include "tst_listrefresh.moc"

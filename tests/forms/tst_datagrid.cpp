// The grid of the list windows over a data set: it follows the current row both ways, keeps the
// user's place when rows come and go, sorts through the data set, and puts the selection back
// when a row being edited cannot be saved.

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"

#include "archive/DatasetModel.h"
#include "archive/Query.h"
#include "forms/DataGrid.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zol;
using zol::test::ScriptedInteraction;

namespace {

QList<Dataset::Field> fields()
{
    return {{QStringLiteral("NOME"), ColumnType::Text, 20, false},
            {QStringLiteral("NUMERO"), ColumnType::Integer, 0, false},
            {QStringLiteral("DATA"), ColumnType::Date, 0, false}};
}

// rows rows: "NOME 0001" ... with NUMERO counting down and one date a day.
void fill(MemTable& t, int rows)
{
    t.open();
    for (int i = 1; i <= rows; ++i) {
        t.append();
        t.setValue(QStringLiteral("NOME"), QStringLiteral("NOME %1").arg(i, 4, 10, QLatin1Char('0')));
        t.setValue(QStringLiteral("NUMERO"), rows - i);
        t.setValue(QStringLiteral("DATA"), QDate(2008, 1, 1).addDays(i));
        t.post();
    }
    t.first();
}

struct Window
{
    QDialog dialog;
    MemTable table{QStringLiteral("mtProva"), fields()};
    DataGrid* grid = new DataGrid;
    QPushButton* ok = new QPushButton(QStringLiteral("OK"));
    int okPressed = 0;
    explicit Window(int rows)
    {
        fill(table, rows);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setAccessibleName(QStringLiteral("Elenco di prova"));
        grid->setDataset(&table, {QStringLiteral("NOME"), QStringLiteral("NUMERO"), QStringLiteral("DATA")},
                         {QStringLiteral("Nome"), QStringLiteral("Numero"), QStringLiteral("Data")});
        auto* l = new QVBoxLayout(&dialog);
        l->addWidget(grid);
        l->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [this] { ++okPressed; });
        dialog.resize(500, 400);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("grid not exposed");
    }
    int selectedRow() const
    {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    int scroll() const { return grid->verticalScrollBar()->value(); }
    void clickRow(int row)
    {
        grid->scrollTo(grid->model()->index(row, 0));
        const QRect r = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    void followsTheCurrentRowBothWays()
    {
        ScriptedInteraction user;
        Window w(50);
        QCOMPARE(w.selectedRow(), 0);
        w.table.moveTo(40); // by code: the grid shows it
        QCOMPARE(w.selectedRow(), 40);
        QVERIFY(w.grid->visualRect(w.grid->model()->index(40, 0)).intersects(w.grid->viewport()->rect()));
        w.clickRow(7); // by the user: the data set moves
        QCOMPARE(w.table.recNo(), 7);
        QCOMPARE(w.table.text(QStringLiteral("NOME")), QStringLiteral("NOME 0008"));
        QTest::keyClick(w.grid, Qt::Key_Down);
        QCOMPARE(w.table.recNo(), 8);
        QCOMPARE(test::accessibilityProblems(&w.dialog), QStringList());
    }

    // Rows added and removed are told one by one: the grid keeps the user's place.
    void keepsSelectionAndScrollWhenRowsComeAndGo()
    {
        ScriptedInteraction user;
        Window w(300);
        QSignalSpy resets(w.grid->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(w.grid->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(w.grid->model(), &QAbstractItemModel::rowsRemoved);
        w.table.moveTo(150);
        w.grid->scrollTo(w.grid->model()->index(150, 0), QAbstractItemView::PositionAtCenter);
        const int scroll = w.scroll();
        QVERIFY(scroll > 0);
        // The current row is deleted: the next one takes its place, where it was on the screen.
        QVERIFY(w.table.remove());
        QCOMPARE(w.table.text(QStringLiteral("NOME")), QStringLiteral("NOME 0152"));
        QCOMPARE(w.selectedRow(), 150);
        QCOMPARE(w.scroll(), scroll);
        QCOMPARE(removed.count(), 1);
        // A row added and abandoned.
        QVERIFY(w.table.append());
        QCOMPARE(w.selectedRow(), 299);
        w.table.cancel();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(w.grid->model()->rowCount(), 299);
    }

    void sortsThroughTheDataset_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("by name") << 0 << 1 << "NOME 0001";
        QTest::newRow("by name, the other way") << 0 << 2 << "NOME 0120";
        QTest::newRow("by number") << 1 << 1 << "NOME 0120"; // NUMERO counts down
        QTest::newRow("by date, the other way") << 2 << 2 << "NOME 0120";
    }
    void sortsThroughTheDataset()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        ScriptedInteraction user;
        Window w(120);
        w.table.moveTo(60);
        const QString current = w.table.text(QStringLiteral("NOME"));
        QSignalSpy resets(w.grid->model(), &QAbstractItemModel::modelReset);
        QHeaderView* h = w.grid->horizontalHeader();
        for (int i = 0; i < clicks; ++i) // apart, not a double click
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2),
                              i == 0 ? -1 : QApplication::doubleClickInterval() + 20);
        // The order the program walks is the grid's order.
        w.table.first();
        QTEST(w.table.text(QStringLiteral("NOME")), "firstName");
        QTEST(w.grid->model()->index(0, 0).data().toString(), "firstName");
        QCOMPARE(resets.count(), 0);
        // The row that was current is still selected, wherever it went.
        w.table.locate(QStringLiteral("NOME"), current);
        QCOMPARE(w.grid->model()->index(w.selectedRow(), 0).data().toString(), current);
    }

    // A row in edit that cannot be saved keeps the data set where it is: the grid goes back to it.
    void refusedMovePutsTheSelectionBack()
    {
        ScriptedInteraction user;
        Window w(20);
        w.table.moveTo(3);
        QVERIFY(w.table.edit());
        w.table.setValue(QStringLiteral("NOME"), QString(25, QLatin1Char('X'))); // 25 of 20
        w.clickRow(10);
        QTRY_COMPARE(w.selectedRow(), 3);
        QCOMPARE(w.table.recNo(), 3);
        QCOMPARE(w.table.state(), Dataset::State::Edit);
        QCOMPARE(user.texts(), QStringList{QStringLiteral(
                                   "Il campo NOME accetta al massimo 20 caratteri (ne sono stati inseriti 25): il dato "
                                   "non è stato salvato.\nLa riga di mtProva resta in modifica: correggere il dato o "
                                   "annullare la modifica.")});
    }

    void enterActivatesTheRowOnly()
    {
        ScriptedInteraction user;
        Window w(10);
        QSignalSpy activated(w.grid, &DataGrid::rowActivated);
        w.grid->setFocus();
        w.table.moveTo(4);
        QTest::keyClick(w.grid, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toInt(), 4);
        QCOMPARE(w.okPressed, 0); // not the window's default button as well
    }

    void multiSelection()
    {
        ScriptedInteraction user;
        Window w(10);
        w.grid->setMultiSelection(true);
        QCOMPARE(w.grid->selectedRows(), QList<int>{0});
        w.clickRow(2);
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          w.grid->visualRect(w.grid->model()->index(6, 0)).center());
        QCOMPARE(w.grid->selectedRows(), (QList<int>{2, 6}));
        QCOMPARE(w.table.recNo(), 6);
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"

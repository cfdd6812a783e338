/*
 * Tests ui::ArrayBrowse, a table grid over a list of rows whose columns carry headers, display
 * pictures, alignment, hidden flags and editability. GridForm builds a three-employee grid next to
 * a line edit inside a dialog; tests that need focus or mouse input show it first. The tests cover
 * reading, filtering by column text, the footer labels, and the doubleClicked, deletePressed and
 * editorLeft signals, checking that every row the grid reports is an index into the array, never a
 * position among the filtered rows. Editing goes through a MaskEdit that openSalaryEditor opens
 * with F2. EnterAsTab is installed once for the whole application, so the filter boxes and the
 * editors are tested with it active.
 */
#include "ui/ArrayBrowse.h"
#include "ui/EnterAsTab.h"
#include "ui/MaskEdit.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Positions of the four columns built by employeeColumns and of the values in each employee row.
constexpr int kCode = 0, kName = 1, kSalary = 2, kSecret = 3;

// Only the salary column has a picture, right alignment and editing; the hidden column stays in
// the array but gets no header section or filter box.
QList<ui::BrowseColumn> employeeColumns()
{
    ui::BrowseColumn code, name, salary, hidden;
    code.header = QStringLiteral("Codigo");
    name.header = QStringLiteral("Nombre");
    salary.header = QStringLiteral("Salario Diario");
    salary.picture = QStringLiteral("999,999.99");
    salary.alignment = Qt::AlignRight | Qt::AlignVCenter;
    salary.editable = true;
    hidden.header = QStringLiteral("Oculto");
    hidden.hidden = true;
    return {code, name, salary, hidden};
}

// Under the "999,999.99" picture, 1234.5 displays as "1,234.50" and 89.62 as "89.62".
QList<QVariantList> employees()
{
    return {{1, "Ana Lopez", 1234.5, "x1"},
            {2, "Pedro Ruiz", 300.0, "x2"},
            {3, "Juana Diaz", 89.62, "x3"}};
}

// A form holding the grid and one more control, shown so the grid can take the focus.
struct GridForm {
    QDialog dialog;
    ui::ArrayBrowse* grid;
    QLineEdit* other;
    // The column count fixes the filter boxes and footer labels, which the tests look up by names
    // such as "filter1" and "footer2".
    GridForm()
    {
        auto* layout = new QVBoxLayout(&dialog);
        grid = new ui::ArrayBrowse(&dialog);
        grid->setObjectName("oArrBrwEmp");
        other = new QLineEdit(&dialog);
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setColumns(employeeColumns());
        grid->setRecordSelector(true);
        grid->setFilterBar(true);
        grid->setArray(employees());
        dialog.resize(640, 300);
    }
    // Waits for the window to become active before focusing the grid, since the key and focus
    // tests need real focus; returns false so callers can QVERIFY it.
    bool show()
    {
        dialog.show();
        if (!QTest::qWaitForWindowActive(&dialog))
            return false;
        grid->setFocus();
        return true;
    }
    // Converts an array row into the view's row among the shown rows. With filter "na", rows 0 and
    // 2 are shown, so array row 2 is view row 1; a hidden row gives an invalid index.
    QModelIndex shownIndex(int arrayRow, int column) const
    {
        const int at = grid->shownRows().indexOf(arrayRow);
        return at < 0 ? QModelIndex() : grid->view()->model()->index(at, column);
    }
};

}  // namespace

class ArrayBrowseTest : public QObject {
    Q_OBJECT
private slots:
    // Enter moves focus like Tab everywhere in the test application except inside a grid editor,
    // where it commits.
    void initTestCase() { qApp->installEventFilter(new ui::EnterAsTab(qApp)); }

    void rowsColumnsAndPictures();
    void captionsAreWholeBeforeAnyRow();
    void filterNarrowsRowsAndKeepsArrayIndexes_data();
    void filterNarrowsRowsAndKeepsArrayIndexes();
    void filterBoxUnderHeaderFilters();
    void footerText();
    void doubleClickReportsColumn();
    void deleteKey_data();
    void deleteKey();
    void editingStoresNumberAndReportsLeaving();
    void editingKeepsToPicture();
    void valueWiderThanPictureKeptWhole_data();
    void valueWiderThanPictureKeptWhole();
    void escapeLeavesEditorWithoutReport();
    void editingWhileFilteredReportsArrayRow();
    void handlerMayReloadOnEditorLeft();
};

void ArrayBrowseTest::rowsColumnsAndPictures()
{
    GridForm f;
    QCOMPARE(f.grid->rowCount(), 3);
    QCOMPARE(f.grid->columnCount(), 4);
    QVERIFY(f.grid->isColumnHidden(kSecret));
    QVERIFY(f.grid->view()->horizontalHeader()->isSectionHidden(kSecret));
    QVERIFY(!f.grid->isColumnHidden(kName));
    QCOMPARE(f.grid->cellText(0, kSalary), QStringLiteral("1,234.50"));
    QCOMPARE(f.grid->cellText(2, kSalary), QStringLiteral("89.62"));
    QCOMPARE(f.grid->cellText(1, kCode), QStringLiteral("2"));
    QCOMPARE(f.grid->cell(2, kSecret), QVariant("x3"));  // hidden, still in the array
    QCOMPARE(f.grid->currentRow(), 0);  // the cursor starts on the first row
    QVERIFY(f.grid->hasRecordSelector());

    const auto align = f.grid->view()->model()->index(0, kSalary).data(Qt::TextAlignmentRole);
    QVERIFY(align.value<Qt::Alignment>() & Qt::AlignRight);

    // selectRow takes array indexes; 3 is past the last row and is refused.
    QVERIFY(f.grid->selectRow(2));
    QCOMPARE(f.grid->currentRow(), 2);
    const QAbstractItemModel* shown = f.grid->view()->model();
    // Only the current row's vertical header shows the selector arrow; the others stay empty.
    QCOMPARE(shown->headerData(2, Qt::Vertical).toString(), QStringLiteral("\u25B6"));  // selector
    QCOMPARE(shown->headerData(0, Qt::Vertical).toString(), QString());
    QVERIFY(!f.grid->selectRow(3));
    QCOMPARE(f.grid->array(), employees());

    // An empty array leaves no current row, signalled by -1.
    f.grid->setArray({});
    QCOMPARE(f.grid->currentRow(), -1);
}

// A grid opened empty still reads "Importe Gravable", not "mporte Gravable".
void ArrayBrowseTest::captionsAreWholeBeforeAnyRow()
{
    ui::ArrayBrowse grid;
    ui::BrowseColumn caption;
    caption.header = QStringLiteral("Importe Gravable del periodo");
    grid.setColumns({caption});
    const QHeaderView* header = grid.view()->horizontalHeader();
    // The column must be wider than its caption even when no row has yet sized it.
    QVERIFY(grid.view()->columnWidth(0) > header->fontMetrics().horizontalAdvance(caption.header));
}

// Matching ignores case and looks for the text anywhere in the cell: "ANA" hits both "Ana Lopez"
// and "Juana Diaz". Amounts are matched against their picture text, so "1,234" finds only 1234.5.
void ArrayBrowseTest::filterNarrowsRowsAndKeepsArrayIndexes_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("contains, any case") << kName << "ANA" << QList<int>{0, 2};
    QTest::newRow("middle of a word") << kName << "ruiz" << QList<int>{1};
    QTest::newRow("picture text of amounts") << kSalary << "1,234" << QList<int>{0};
    QTest::newRow("nothing matches") << kName << "zzz" << QList<int>{};
    QTest::newRow("empty filter shows all") << kName << "" << QList<int>{0, 1, 2};
}

void ArrayBrowseTest::filterNarrowsRowsAndKeepsArrayIndexes()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);
    GridForm f;
    f.grid->setFilterText(column, text);
    QCOMPARE(f.grid->filterText(column), text);
    QCOMPARE(f.grid->shownRows(), shown);
    QCOMPARE(f.grid->view()->model()->rowCount(), shown.size());
    // After a filter the cursor moves to the first shown row, or to -1 when nothing matches.
    QCOMPARE(f.grid->currentRow(), shown.isEmpty() ? -1 : shown.first());
    if (!shown.isEmpty()) {
        QVERIFY(f.grid->selectRow(shown.last()));
        QCOMPARE(f.grid->currentRow(), shown.last());  // an array index, not a shown position
    }
    // Rows the filter hides cannot be selected.
    for (int row = 0; row < 3; ++row)
        if (!shown.contains(row))
            QVERIFY(!f.grid->selectRow(row));
}

void ArrayBrowseTest::filterBoxUnderHeaderFilters()
{
    GridForm f;
    QVERIFY(f.show());
    // The boxes are named "filter" plus the column index, so "filter1" sits under Nombre.
    auto* box = f.grid->findChild<QLineEdit*>("filter1");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(box, "juana");
    QCOMPARE(f.grid->shownRows(), QList<int>{2});
    QCOMPARE(f.grid->currentRow(), 2);
    QVERIFY(!f.grid->findChild<QLineEdit*>("filter3")->isVisible());  // hidden column
    QTest::keyClick(box, Qt::Key_Return);  // Enter as Tab also in the filter bar
    // Return in a filter box moves focus to the next column's box, from Nombre to Salario Diario.
    QCOMPARE(QApplication::focusWidget(), f.grid->findChild<QLineEdit*>("filter2"));
}

void ArrayBrowseTest::footerText()
{
    GridForm f;
    QVERIFY(!f.grid->hasFooter());
    f.grid->setFooter(true);
    // Footer text is shown exactly as given, leading spaces included.
    f.grid->setFooterText(kSalary, QStringLiteral("   1,624.12"));
    QVERIFY(f.show());
    QCOMPARE(f.grid->footerText(kSalary), QStringLiteral("   1,624.12"));
    auto* label = f.grid->findChild<QLabel*>("footer2");
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("   1,624.12"));
    QVERIFY(label->alignment() & Qt::AlignRight);
    // Under its column.
    const auto* header = f.grid->view()->horizontalHeader();
    // The footer label must start within 2 pixels of the salary column's left edge, both measured
    // in grid coordinates.
    const int columnX = header->mapTo(f.grid, QPoint(header->sectionViewportPosition(kSalary), 0)).x();
    QVERIFY(qAbs(label->mapTo(f.grid, QPoint(0, 0)).x() - columnX) <= 2);
}

void ArrayBrowseTest::doubleClickReportsColumn()
{
    GridForm f;
    QVERIFY(f.show());
    QSignalSpy spy(f.grid, &ui::ArrayBrowse::doubleClicked);
    // The single click sets the current row before the double click, which must report the column
    // once.
    f.grid->setFilterText(kName, "na");  // rows 0 and 2 shown
    const QRect cell = f.grid->view()->visualRect(f.shownIndex(2, kName));
    QTest::mouseClick(f.grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), kName);
    QCOMPARE(f.grid->currentRow(), 2);
}

void ArrayBrowseTest::deleteKey_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reports");
    QTest::newRow("plain Delete") << Qt::KeyboardModifiers() << 1;
    QTest::newRow("Ctrl+Delete") << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    QTest::newRow("Shift+Delete") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
}

void ArrayBrowseTest::deleteKey()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reports);
    GridForm f;
    QVERIFY(f.show());
    QSignalSpy spy(f.grid, &ui::ArrayBrowse::deletePressed);
    // Only plain Delete emits deletePressed; any modifier suppresses it.
    QTest::keyClick(f.grid->view(), Qt::Key_Delete, modifiers);
    QCOMPARE(spy.count(), reports);
    QCOMPARE(f.grid->rowCount(), 3);  // the grid removes nothing itself
}

namespace {
// Makes the salary cell of the given array row current and presses F2; returns null if the focused
// widget is not a MaskEdit.
ui::MaskEdit* openSalaryEditor(GridForm& f, int arrayRow)
{
    QTableView* view = f.grid->view();
    view->setCurrentIndex(f.shownIndex(arrayRow, kSalary));
    QTest::keyClick(view, Qt::Key_F2);
    return qobject_cast<ui::MaskEdit*>(QApplication::focusWidget());
}
}  // namespace

void ArrayBrowseTest::editingStoresNumberAndReportsLeaving()
{
    GridForm f;
    QVERIFY(f.show());
    QSignalSpy left(f.grid, &ui::ArrayBrowse::editorLeft);
    ui::MaskEdit* editor = openSalaryEditor(f, 1);
    QVERIFY(editor);
    QCOMPARE(editor->picture(), QStringLiteral("999,999.99"));
    QCOMPARE(editor->value(), 300.0);
    QTest::keyClicks(editor, "2500.5");
    QTest::keyClick(editor, Qt::Key_Return);  // commits in a grid, not Enter-as-Tab
    // The report may arrive during the Return key press, before wait starts; wait then times out,
    // and the count check still accepts it.
    QVERIFY(left.wait(1000) || left.count() == 1);
    QCOMPARE(left.count(), 1);
    // editorLeft carries the array row, the column and the new value, in that order.
    QCOMPARE(left.at(0).at(0).toInt(), 1);
    QCOMPARE(left.at(0).at(1).toInt(), kSalary);
    QCOMPARE(left.at(0).at(2).toDouble(), 2500.5);
    QCOMPARE(f.grid->cell(1, kSalary).toDouble(), 2500.5);
    QCOMPARE(f.grid->array()[1][kSalary].toDouble(), 2500.5);
    QCOMPARE(f.grid->cellText(1, kSalary), QStringLiteral("2,500.50"));

    // Leaving by moving the focus, value unchanged, still reports.
    editor = openSalaryEditor(f, 0);
    QVERIFY(editor);
    f.other->setFocus(Qt::TabFocusReason);
    // Focus-out is processed after setFocus returns, so the count is polled.
    QTRY_COMPARE(left.count(), 2);
    QCOMPARE(left.at(1).at(0).toInt(), 0);
    QCOMPARE(left.at(1).at(2).toDouble(), 1234.5);
}

void ArrayBrowseTest::editingKeepsToPicture()
{
    GridForm f;
    QVERIFY(f.show());
    ui::MaskEdit* editor = openSalaryEditor(f, 0);
    QVERIFY(editor);
    QTest::keyClicks(editor, "12345678.999");
    QTest::keyClick(editor, Qt::Key_Return);
    // Six integer digits fill "123456", "78" are refused, the point moves into the decimals, "99"
    // fills them and the last 9 is refused.
    QTRY_COMPARE(f.grid->cell(0, kSalary).toDouble(), 123456.99);  // refused: 7th digit, 3rd decimal
}

void ArrayBrowseTest::valueWiderThanPictureKeptWhole_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("left with Enter") << true;
    QTest::newRow("left by a focus move") << false;
}

void ArrayBrowseTest::valueWiderThanPictureKeptWhole()
{
    QFETCH(bool, byEnter);
    GridForm f;
    QList<QVariantList> rows = employees();
    // The grid still displays the value with thousands grouping, even beyond the picture's width.
    rows[1][kSalary] = 99999999.99;  // far beyond the column's "999,999.99"
    f.grid->setArray(rows);
    QCOMPARE(f.grid->cellText(1, kSalary), QStringLiteral("99,999,999.99"));
    QVERIFY(f.show());
    const QTableView* view = f.grid->view();
    // The column is fitted to the widest displayed text, the oversized value included.
    QVERIFY(view->fontMetrics().horizontalAdvance(f.grid->cellText(1, kSalary))
            < view->columnWidth(kSalary));  // the fitted column shows it uncut

    QSignalSpy left(f.grid, &ui::ArrayBrowse::editorLeft);
    QPointer<ui::MaskEdit> editor = openSalaryEditor(f, 1);
    QVERIFY(editor);
    QCOMPARE(editor->value(), 99999999.99);
    if (byEnter)
        QTest::keyClick(editor, Qt::Key_Return);
    else
        f.other->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).toInt(), 1);
    QCOMPARE(left.at(0).at(2).toDouble(), 99999999.99);
    QCOMPARE(f.grid->cell(1, kSalary).toDouble(), 99999999.99);
    // The QPointer clears when the editor is deleted, which shows that leaving it closed it.
    QTRY_VERIFY(!editor);  // closed, not kept open on a value the picture refuses
    QCOMPARE(f.grid->cellText(1, kSalary), QStringLiteral("99,999,999.99"));
}

void ArrayBrowseTest::escapeLeavesEditorWithoutReport()
{
    GridForm f;
    QVERIFY(f.show());
    QSignalSpy left(f.grid, &ui::ArrayBrowse::editorLeft);
    ui::MaskEdit* editor = openSalaryEditor(f, 2);
    QVERIFY(editor);
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Gives any queued report a moment to arrive, so the zero count means none was sent.
    QTest::qWait(20);
    QCOMPARE(left.count(), 0);
    QCOMPARE(f.grid->cell(2, kSalary).toDouble(), 89.62);
}

void ArrayBrowseTest::editingWhileFilteredReportsArrayRow()
{
    GridForm f;
    QVERIFY(f.show());
    f.grid->setFilterText(kName, "diaz");
    QSignalSpy left(f.grid, &ui::ArrayBrowse::editorLeft);
    // With filter "diaz" only Juana Diaz (array row 2) is shown, at view row 0; the report must
    // still say 2.
    ui::MaskEdit* editor = openSalaryEditor(f, 2);
    QVERIFY(editor);
    QTest::keyClicks(editor, "100");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).toInt(), 2);
    QCOMPARE(f.grid->cell(2, kSalary).toDouble(), 100.0);
    // Array row 0, the view row the editor occupied, keeps its salary.
    QCOMPARE(f.grid->cell(0, kSalary).toDouble(), 1234.5);
}

void ArrayBrowseTest::handlerMayReloadOnEditorLeft()
{
    GridForm f;
    QVERIFY(f.show());
    // As the ISR grid does: every left cell reloads all rows and the cursor returns to row 0.
    int reloads = 0;
    // The handler replaces the whole array while the grid is still handling its editor's exit.
    connect(f.grid, &ui::ArrayBrowse::editorLeft, f.grid, [&f, &reloads] {
        ++reloads;
        f.grid->setArray(employees());
    });
    ui::MaskEdit* editor = openSalaryEditor(f, 2);
    QVERIFY(editor);
    QTest::keyClicks(editor, "7");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(reloads, 1);
    // The reload restores the original rows, so the typed value is gone and the cursor is back on
    // row 0.
    QCOMPARE(f.grid->cell(2, kSalary).toDouble(), 89.62);
    QCOMPARE(f.grid->currentRow(), 0);
}

// QTEST_MAIN builds the QApplication these widget tests need and runs every private slot in
// declaration order.
QTEST_MAIN(ArrayBrowseTest)
#include "ui_arraybrowse_test.moc"

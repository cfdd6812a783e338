// The reprint form over a Recibos folder laid out by the test: what the listing takes in, how
// the grid shows it, and which path "Re-Impresion" hands to the desktop.
#include "../masterdata/FormFixture.h"

#include "db/DataSource.h"
#include "db/Receipts.h"
#include "reports/Reimprime.h"
#include "ui/Shell.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {
// A file in Recibos/ with `bytes` bytes, last changed at `changed` (local time).
void receipt(const QString& name, int bytes = 10, const QDateTime& changed = {})
{
    // Paths here are relative to the current working directory, and mkpath leaves an existing
    // Recibos folder as it is, so several receipts can share it.
    QDir().mkpath(QStringLiteral("Recibos"));
    QFile file(QStringLiteral("Recibos/") + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    file.flush();  // a later flush would stamp the file with the present time again
    // A default QDateTime is invalid, so the file keeps the time it was just written; only a valid
    // `changed` back-dates it, while the file is still open.
    if (changed.isValid())
        QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
}

// A receipt of employee `codigo` for the first fortnight of March 2026, stamped, its PDF `pdf`.
void recordStamped(qint64 codigo, const QString& pdf)
{
    // These fields describe the period 01/03/2026 to 15/03/2026, paid on its last day, which is
    // the text the grid is expected to show as the receipt's period.
    db::IssuedReceipt issued;
    issued.codigo = codigo;
    issued.start = QDate(2026, 3, 1);
    issued.end = QDate(2026, 3, 15);
    issued.payment = issued.end;
    issued.version = QStringLiteral("4.0");
    issued.service = QStringLiteral("sandbox");
    db::DataSource source;
    QString error;
    // RecordOutcome is keyed by issued.id, so the folio must be reserved first; any result other
    // than Reserved fails the test before anything is recorded.
    QCOMPARE(db::ReserveFolio(source, &issued, nullptr, &error), db::ReserveResult::Reserved);
    // The PDF is stored as an absolute path under the current Recibos folder, matching the file
    // that `receipt` wrote under the same name.
    QVERIFY(db::RecordOutcome(source, issued.id, db::ReceiptState::Stamped, QStringLiteral("X"), {}, {},
                              QDir::current().absoluteFilePath(QStringLiteral("Recibos/") + pdf)));
}

// Only rows the filter leaves visible count, and sorting makes the comparison independent of the
// grid's own row order.
QStringList shownNames(ui::ArrayBrowse* grid)
{
    QStringList out;
    for (int row : grid->shownRows())
        out << grid->cell(row, 0).toString();
    out.sort();
    return out;
}

// Scans every row, hidden or not, for an exact, case-sensitive match in column 0, and returns the
// first match or -1.
int rowNamed(ui::ArrayBrowse* grid, const QString& name)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->cell(row, 0).toString() == name)
            return row;
    return -1;
}
}  // namespace

// Each test builds its own FormFixture and form; the shell-open hook records paths in `opened`
// instead of opening them.
class ReimprimeTest : public QObject {
    Q_OBJECT

    QStringList opened;

private slots:
    void init()
    {
        opened.clear();
        // init runs before every test, so each test sees only the paths opened by its own clicks.
        ui::SetShellOpenHook([this](const QString& name) { opened << name; });
    }
    // Resetting the hook to empty keeps later code from calling a lambda that captures this test
    // object.
    void cleanup() { ui::SetShellOpenHook({}); }

    // Of six files and two folders, only names ending in .pdf in any letter case are listed,
    // including the folder x.pdf. The XML, .bak and extensionless files and the Anteriores folder
    // are not listed.
    void listsEveryPdfWhateverItsCaseFoldersIncluded()
    {
        FormFixture f;
        // A fixed stamp gives known texts to compare: the date 05/03/2021 and the time 14:07:09.
        const QDateTime changed(QDate(2021, 3, 5), QTime(14, 7, 9));
        receipt(QStringLiteral("AAA010101AAA-A1.PDF"), 1234, changed);
        receipt(QStringLiteral("AAA010101AAA-A2.pdf"));
        receipt(QStringLiteral("AAA010101AAA-A3.Pdf"));
        receipt(QStringLiteral("AAA010101AAA-A1.XML"));
        receipt(QStringLiteral("AAA010101AAA-A2.pdf.bak"));
        receipt(QStringLiteral("notapdf"));
        QVERIFY(QDir().mkpath(QStringLiteral("Recibos/x.pdf")));
        QVERIFY(QDir().mkpath(QStringLiteral("Recibos/Anteriores")));

        FrmReimpresionCfdi form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Re-Impresion de CFDI"));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowse1");
        QCOMPARE(shownNames(grid), QStringList({QStringLiteral("AAA010101AAA-A1.PDF"), QStringLiteral("AAA010101AAA-A2.pdf"),
                                                QStringLiteral("AAA010101AAA-A3.Pdf"), QStringLiteral("x.pdf")}));

        // The size is carried but not shown; the date is shown day first.
        const int row = rowNamed(grid, QStringLiteral("AAA010101AAA-A1.PDF"));
        // Column 1 carries the byte count that was written (1234), but the view hides it.
        QVERIFY(grid->isColumnHidden(1));
        QVERIFY(!grid->isColumnHidden(0) && !grid->isColumnHidden(2));
        QCOMPARE(grid->cell(row, 1).toLongLong(), 1234);
        QCOMPARE(grid->cellText(row, 2), QStringLiteral("05/03/2021"));
        // The time sits at index 3 of the row's array entry rather than being read through the
        // view.
        QCOMPARE(grid->array().at(row).value(3).toString(), QStringLiteral("14:07:09"));
        // Only the last character of the folder entry's index-4 value is checked, and it is D.
        QCOMPARE(grid->array().at(rowNamed(grid, QStringLiteral("x.pdf"))).value(4).toString().right(1), QStringLiteral("D"));

        // The caption row is 36 pixels high, with the filter boxes under it.
        QVERIFY(grid->hasFilterBar());
        // The form must be shown before geometry is read, because the header and its filter boxes
        // are laid out on show.
        QVERIFY(showActive(&form));
        const QHeaderView* header = grid->view()->horizontalHeader();
        const auto* box = header->findChild<QLineEdit*>(QStringLiteral("filter0"));
        QVERIFY(box && box->isVisible());
        // A top edge of 36 puts the filter box directly under the 36-pixel caption row.
        QCOMPARE(box->geometry().top(), 36);
    }

    // A3 is selected before the filter "a2" hides it, so the click opens A2, the one row left
    // shown, instead of the hidden selection.
    void opensTheCurrentRowEvenWhenTheFilterNarrowsTheList()
    {
        FormFixture f;
        for (const char* name : {"AAA010101AAA-A1.PDF", "AAA010101AAA-A2.PDF", "AAA010101AAA-A3.PDF"})
            receipt(QLatin1String(name));
        FrmReimpresionCfdi form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowse1");
        auto* button = child<QPushButton>(&form, "oBtnBmp1");
        QCOMPARE(button->text(), QStringLiteral("Re-Impresion"));

        QVERIFY(grid->selectRow(rowNamed(grid, QStringLiteral("AAA010101AAA-A3.PDF"))));
        grid->setFilterText(0, QStringLiteral("a2"));
        QCOMPARE(grid->shownRows().size(), 1);
        QTest::mouseClick(button, Qt::LeftButton);
        // The desktop receives a path relative to the working directory, "Recibos/" followed by
        // the row's name.
        QCOMPARE(opened, QStringList{QStringLiteral("Recibos/AAA010101AAA-A2.PDF")});

        // A filter that hides every row leaves nothing to open.
        grid->setFilterText(0, QStringLiteral("zzz"));
        // With every row hidden, the click adds nothing to `opened`.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);

        // A name that reaches out of the folder is cut to its last part.
        grid->setFilterText(0, QString());
        const int row = grid->currentRow();
        QVERIFY(row >= 0);
        // The spaces are trimmed and "../../etc/" is dropped. No file was written under this name,
        // yet the click still passes it on.
        grid->setCell(row, 0, QStringLiteral(" ../../etc/AAA010101AAA-A9.PDF "));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened.value(1), QStringLiteral("Recibos/AAA010101AAA-A9.PDF"));
    }

    // The record of receipts names whose receipt each PDF is and which period it pays.
    void eachReceiptShowsItsEmployeeAndPeriod()
    {
        FormFixture f;
        receipt(QStringLiteral("EKU9003173C9-A15.PDF"));
        receipt(QStringLiteral("suelto.pdf"));
        recordStamped(2, QStringLiteral("EKU9003173C9-A15.PDF"));
        FrmReimpresionCfdi form;
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowse1");
        const int row = rowNamed(grid, QStringLiteral("EKU9003173C9-A15.PDF"));
        QVERIFY(row >= 0);
        // Column 5 joins the employee code with the name the fixture holds for employee 2.
        QCOMPARE(grid->cell(row, 5).toString(), QStringLiteral("2 MARIA GONZALEZ RAMIREZ"));
        QCOMPARE(grid->cell(row, 6).toString(), QStringLiteral("01/03/2026 al 15/03/2026"));
        // A PDF with no stamped record leaves the employee column empty.
        QCOMPARE(grid->cell(rowNamed(grid, QStringLiteral("suelto.pdf")), 5).toString(), QString());
    }

    // Receipts stamped by the sandbox live in Recibos/Pruebas: listed under that name, opened there.
    void testReceiptsAreListedApart()
    {
        FormFixture f;
        receipt(QStringLiteral("EKU9003173C9-A15.PDF"));
        QDir().mkpath(QStringLiteral("Recibos/Pruebas"));
        QFile test(QStringLiteral("Recibos/Pruebas/EKU9003173C9-PRUEBA1.PDF"));
        QVERIFY(test.open(QIODevice::WriteOnly));
        // The empty test file is still listed.
        test.close();
        FrmReimpresionCfdi form;
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowse1");
        // A file from the Pruebas subfolder is listed with its folder as a prefix.
        QCOMPARE(shownNames(grid), (QStringList{"EKU9003173C9-A15.PDF", "Pruebas/EKU9003173C9-PRUEBA1.PDF"}));
        grid->selectRow(rowNamed(grid, QStringLiteral("Pruebas/EKU9003173C9-PRUEBA1.PDF")));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        // The prefix stays in the opened path, so the file is opened from Recibos/Pruebas.
        QCOMPARE(opened, QStringList{"Recibos/Pruebas/EKU9003173C9-PRUEBA1.PDF"});
    }

    // Listed by name whatever order the disk keeps, folio numbers as numbers, each column as wide
    // as its longest text.
    void listedByNameInColumnsThatFitTheirTexts()
    {
        FormFixture f;
        for (const char* name : {"EKU9003173C9-A10.PDF", "EKU9003173C9-A2.PDF", "eku9003173c9-a3.pdf",
                                 "EKU9003173C9-A1.PDF", "EKU9003173C9-A100.PDF"})
            receipt(QLatin1String(name));
        // The long name makes column 5 the widest text, which tests that the column grows to fit
        // it.
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET Nombre = 'MARIA DE LOS ANGELES GONZALEZ "
                                      "RAMIREZ DE LA CONCEPCION' WHERE Codigo = 2")));
        recordStamped(2, QStringLiteral("EKU9003173C9-A100.PDF"));
        FrmReimpresionCfdi form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowse1");
        QStringList order;
        for (int row = 0; row < grid->rowCount(); ++row)
            order << grid->cell(row, 0).toString();
        // Names sort case-insensitively with folio digits compared as numbers, so A2 comes before
        // A10 and a3 sits between A2 and A10.
        QCOMPARE(order, (QStringList{"EKU9003173C9-A1.PDF", "EKU9003173C9-A2.PDF", "eku9003173c9-a3.pdf",
                                     "EKU9003173C9-A10.PDF", "EKU9003173C9-A100.PDF"}));
        const QTableView* view = grid->view();
        const QFontMetrics metrics(view->font());
        for (int column : {0, 2, 5, 6}) {
            // The caption counts toward the width too, since a short column can be narrower than
            // its header.
            int widest = metrics.horizontalAdvance(view->model()->headerData(column, Qt::Horizontal).toString());
            for (int row = 0; row < grid->rowCount(); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(grid->cellText(row, column)));
            // The check uses >= because a column may be wider than its text but never narrower.
            QVERIFY2(view->columnWidth(column) >= widest,
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(view->columnWidth(column)).arg(widest)));
        }
    }

    void withoutReceiptsTheButtonDoesNothing()
    {
        FormFixture f;
        {
            // The inner scope destroys this form before any file exists, so the second form lists
            // the folder afresh.
            FrmReimpresionCfdi form;  // no Recibos folder at all
            QVERIFY(showActive(&form));
            QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrayBrowse1")->rowCount(), 0);
            // Clicking with zero rows must return without opening anything.
            QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        }
        // An XML file alone still yields no rows.
        receipt(QStringLiteral("AAA010101AAA-A1.XML"));
        FrmReimpresionCfdi form;
        QVERIFY(showActive(&form));
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrayBrowse1")->rowCount(), 0);
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        // Neither click, with no folder or with only a non-PDF, passed a path to the desktop.
        QVERIFY(opened.isEmpty());
    }
};

// Q_OBJECT is declared in this .cpp, so the generated moc file must be included after the class.
QTEST_MAIN(ReimprimeTest)
#include "tst_reimprime.moc"

// The periods window driven by its controls: a year laid out and listed with the current
// period chosen, a payment date moved, an extraordinary payroll added, refusals told.
#include "../masterdata/FormFixture.h"

#include "db/Periods.h"
#include "payroll/FrmPeriodos.h"
#include "payroll/Periods.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }
}  // namespace

class FrmPeriodosTest : public QObject {
    Q_OBJECT
private slots:
    void yearIsLaidOutFromTheWindow()
    {
        FormFixture f;
        // The window opens on the periodicity most employees are paid by.
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET periodo = 4 WHERE Codigo <> 2")));
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        auto* periodicity = child<ui::ComboBox>(&form, "oCmbPeriodicidad");
        QCOMPARE(periodicity->text(), QStringLiteral("04  -  Quincenal"));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        const int year = QDate::currentDate().year();
        QCOMPARE(child<QSpinBox>(&form, "oSpnAnio")->value(), year);
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(child<QLabel>(&form, "oLblResumen")->text().contains(QStringLiteral("Generar periodos")));
        QVERIFY(!child<ui::ComboBox>(&form, "oCmbInicioSemana")->isEnabled());

        click(&form, "oBtnGenerar");
        QCOMPARE(grid->rowCount(), 24);
        QVERIFY(!child<QPushButton>(&form, "oBtnGenerar")->isEnabled());
        // The period paying today is the current row, its payment date below.
        const int row = grid->currentRow();
        QVERIFY(grid->cell(row, 2).toDate() <= QDate::currentDate() && QDate::currentDate() <= grid->cell(row, 3).toDate());
        QCOMPARE(child<ui::DatePicker>(&form, "oFchPago")->value(), grid->cell(row, 5).toDate());
        QCOMPARE(grid->cellText(row, 6), QStringLiteral("abierto"));

        // Weeks: the company's first weekday is asked for, and kept.
        periodicity->setPosition(1);
        auto* weekStart = child<ui::ComboBox>(&form, "oCmbInicioSemana");
        QVERIFY(weekStart->isEnabled());
        weekStart->setPosition(int(Qt::Friday));
        click(&form, "oBtnGenerar");
        QVERIFY(grid->rowCount() >= 52);
        QCOMPARE(grid->cell(0, 2).toDate().dayOfWeek(), int(Qt::Friday));
        QVERIFY(!weekStart->isEnabled());
        db::DataSource source;
        QCOMPARE(db::CompanyWeekStart(source), int(Qt::Friday));
        QVERIFY(f.shownTexts(ui::MessageKind::Stop).isEmpty());
    }

    void paymentDateMovesAndARefusalIsTold()
    {
        FormFixture f;
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        child<ui::ComboBox>(&form, "oCmbPeriodicidad")->setPosition(3);  // quincenal
        child<QSpinBox>(&form, "oSpnAnio")->setValue(2026);
        click(&form, "oBtnGenerar");
        QVERIFY(grid->selectRow(3));  // 16 to 28 February
        auto* payment = child<ui::DatePicker>(&form, "oFchPago");
        QCOMPARE(payment->value(), QDate(2026, 2, 28));
        payment->setValue(QDate(2026, 2, 27));
        click(&form, "oBtnFechaPago");
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->cell(3, 5).toDate(), QDate(2026, 2, 27));
        payment->setValue(QDate(2027, 1, 2));
        click(&form, "oBtnFechaPago");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QVERIFY2(f.shownTexts(ui::MessageKind::Stop)[0].contains(QStringLiteral("no es del año 2026")),
                 qPrintable(f.shownTexts(ui::MessageKind::Stop)[0]));
        QCOMPARE(grid->cell(3, 5).toDate(), QDate(2026, 2, 27));
    }

    void extraordinaryPayrollIsAddedAndShown()
    {
        FormFixture f;
        FrmPeriodos form;
        QVERIFY(showActive(&form));
        child<ui::DatePicker>(&form, "oFchIniExtra")->setValue(QDate(2026, 1, 1));
        child<ui::DatePicker>(&form, "oFchFinExtra")->setValue(QDate(2026, 12, 31));
        child<ui::DatePicker>(&form, "oFchPagoExtra")->setValue(QDate(2026, 12, 18));
        child<QLineEdit>(&form, "oDescExtra")->setText(QStringLiteral("Aguinaldo 2026"));
        click(&form, "oBtnExtra");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrPeriodos");
        QCOMPARE(child<QSpinBox>(&form, "oSpnAnio")->value(), 2026);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->cellText(0, 7), QStringLiteral("Aguinaldo 2026"));
        QCOMPARE(grid->cell(0, 5).toDate(), QDate(2026, 12, 18));
        QVERIFY(!grid->isColumnHidden(7));
        QVERIFY(!child<QPushButton>(&form, "oBtnGenerar")->isEnabled());

        // Its end before its start: refused, nothing added.
        child<ui::DatePicker>(&form, "oFchFinExtra")->setValue(QDate(2025, 12, 1));
        click(&form, "oBtnExtra");
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(grid->rowCount(), 1);
    }
};

QTEST_MAIN(FrmPeriodosTest)
#include "tst_frmperiodos.moc"

// A whole period calculated at once: the same lines the calculation form gives each employee,
// the lines added by hand kept and the computed ones made anew, an employee with a receipt left
// as he is, an employee whose data cannot give a receipt listed, nothing stored when cancelled
// or killed half-way.
#include "../masterdata/FormFixture.h"
#include "PaidLines.h"

#include "db/Payroll.h"
#include "db/Periods.h"
#include "db/Receipts.h"
#include "payroll/FrmCalculo.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/PeriodReview.h"
#include "payroll/PeriodRun.h"
#include "payroll/Periods.h"
#include "ui/AppData.h"
#include "ui/DatePicker.h"

#include <QPushButton>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first fortnight of 2026, laid out with its year.
db::StoredPeriod firstFortnight(db::DataSource& source)
{
    QString reason;
    if (db::OrdinaryPeriods(source, payroll::kSemiMonthly, 2026).isEmpty()
        && !payroll::GeneratePeriods(source, payroll::kSemiMonthly, 2026, Qt::Monday, &reason))
        qFatal("cannot lay out 2026: %s", qPrintable(reason));
    return db::OrdinaryPeriods(source, payroll::kSemiMonthly, 2026).first();
}


int count(FormFixture& f, const QString& sql, const QVariantList& params = {})
{
    return f.query(sql, params).value(0).value(0).toInt();
}

}  // namespace

class PeriodRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppData::instance().createKeys(); }

    // Each employee's period equals what the calculation form stores for him, to the cent; his
    // current lines become a copy of the period's, and the period is "calculado".
    void periodEqualsTheCalculationFormsLines()
    {
        FormFixture f;
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET premio_puntualidad = 1, vales = 1, tasa_vales = '40' "
                                      "WHERE Codigo = 1")));
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            child<ui::DatePicker>(&form, "oFchPago")->setValue(period.payment);
            QVERIFY(child<ui::ArrayBrowse>(&form, "oArrBrowEmp")->selectRow(0));
            for (const char* button : {"oBtnCalculo", "oBtnBmp1", "oButton1"})
                QTest::mouseClick(child<QPushButton>(&form, button), Qt::LeftButton);
        }
        const QStringList byTheForm = paid(db::PayrollLinesOf(source, 1));
        QVERIFY(byTheForm.filter(QStringLiteral("010 ")).size() == 1);

        const payroll::PeriodRunResult run = payroll::CalculatePeriod(source, period.id);
        QVERIFY2(run.stored, qPrintable(run.reason));
        QCOMPARE(paid(db::PeriodLinesOf(source, period.id, 1)), byTheForm);
        QCOMPARE(paid(db::PayrollLinesOf(source, 1)), byTheForm);
        for (const db::PayrollRow& r : db::PayrollLinesOf(source, 1))
            QCOMPARE(r.periodo, period.id);
        // Only the fortnight's employees: the weekly and the monthly one are not touched.
        QCOMPARE(run.employees.size(), 1);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(DISTINCT codigo) FROM Nom_periodo")), 1);
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Calculated);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Periodos_cambios WHERE periodo = ? AND estado = 'calculado'"),
                       {period.id}),
                 1);
        QVERIFY(f.alerts.isEmpty());
    }

    // Calculated again after a raise: the computed lines follow it, the line added by hand stays
    // and its taxable part is in the ISR.
    void recalculationKeepsLinesAddedByHand()
    {
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        QList<db::PayrollRow> rows = db::PeriodLinesOf(source, period.id, 1);
        const double isrBefore = rows.last().importe;
        db::PayrollRow commission = rows.first();
        commission.concepto = QStringLiteral("028");
        commission.descConcepto = QStringLiteral("Comisiones");
        commission.importe = commission.impteGrab = 1500;
        commission.impteExe = 0;
        commission.byHand = true;
        rows.insert(1, commission);
        {
            db::Transaction t(source);
            QVERIFY(db::StorePeriodLines(source, period.id, 1, rows));
            QVERIFY(t.commit());
        }
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET sdi = 400 WHERE Codigo = 1")));
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        const QList<db::PayrollRow> again = db::PeriodLinesOf(source, period.id, 1);
        QStringList concepts;
        for (const db::PayrollRow& r : again)
            concepts << r.concepto + (r.byHand ? QStringLiteral("*") : QString());
        QCOMPARE(concepts, (QStringList{"001", "001", "028*", "002"}));
        QCOMPARE(again[0].importe, 6000.0);  // 15 days at the new salary
        QCOMPARE(again[2].importe, 1500.0);
        QVERIFY2(again[3].importe > isrBefore + 300, qPrintable(QString::number(again[3].importe)));
        // The totals every row carries are the whole period's, the commission's included.
        QCOMPARE(again[0].totalPerce, QStringLiteral("7,500.00"));
        // Nothing is doubled.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Nom_periodo WHERE codigo = 1")), 4);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Nom_proc WHERE codigo = 1")), 4);
    }

    void employeesWithAReceiptOrWithoutDataAreLeftAlone_data()
    {
        QTest::addColumn<QString>("state");  // the receipt's; empty: a bad RFC instead
        QTest::addColumn<int>("outcome");
        QTest::newRow("stamped") << "timbrado" << int(payroll::PeriodOutcome::HasReceipt);
        QTest::newRow("pending") << "pendiente" << int(payroll::PeriodOutcome::HasReceipt);
        QTest::newRow("being stamped") << "en proceso" << int(payroll::PeriodOutcome::HasReceipt);
        QTest::newRow("refused: calculated again") << "rechazado" << int(payroll::PeriodOutcome::Calculated);
        QTest::newRow("no RFC") << "" << int(payroll::PeriodOutcome::Exception);
    }

    void employeesWithAReceiptOrWithoutDataAreLeftAlone()
    {
        QFETCH(QString, state);
        QFETCH(int, outcome);
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        const QStringList before = paid(db::PeriodLinesOf(source, period.id, 1));
        if (state.isEmpty()) {
            QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET rfc = '' WHERE Codigo = 1")));
        } else {
            db::IssuedReceipt receipt;
            receipt.codigo = 1;
            receipt.start = period.start;
            receipt.end = period.end;
            receipt.payment = period.payment;
            QString error;
            QCOMPARE(db::ReserveFolio(source, &receipt, nullptr, &error), db::ReserveResult::Reserved);
            QVERIFY(f.exec(QStringLiteral("UPDATE Recibos_emitidos SET estado = ? WHERE id = ?"), {state, receipt.id}));
        }
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET sdi = 400 WHERE Codigo = 1")));
        const payroll::PeriodRunResult run = payroll::CalculatePeriod(source, period.id);
        QVERIFY2(run.stored, qPrintable(run.reason));
        QCOMPARE(run.employees.size(), 1);
        QCOMPARE(int(run.employees[0].outcome), outcome);
        const bool untouched = outcome != int(payroll::PeriodOutcome::Calculated);
        QCOMPARE(paid(db::PeriodLinesOf(source, period.id, 1)) == before, untouched);
        if (untouched)
            QVERIFY2(!run.employees[0].reason.isEmpty(), "the window says why");
    }

    // The review lists every employee the period should pay and marks what to look at: no lines,
    // a net of 0 or less, a refused receipt.
    void reviewMarksTheExceptions()
    {
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        QVERIFY(f.exec(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, rfc, sbc, sdi, periodo) VALUES "
                                      "(11, 'SIN RFC', '', 520, 500, 4), (13, 'CON PRESTAMO', 'XAXX010101000', 1040, 1000, 4)")));
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        // A loan deduction larger than the pay, added by hand to employee 13.
        QList<db::PayrollRow> rows = db::PeriodLinesOf(source, period.id, 13);
        db::PayrollRow loan = rows.last();
        loan.concepto = QStringLiteral("004");
        loan.descConcepto = QStringLiteral("Otros");
        loan.importe = 50000;
        loan.subsidioCausado = 0;
        loan.byHand = true;
        rows.append(loan);
        {
            db::Transaction t(source);
            QVERIFY(db::StorePeriodLines(source, period.id, 13, rows));
            QVERIFY(t.commit());
        }
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        db::IssuedReceipt refused;
        refused.codigo = 1;
        refused.start = period.start;
        refused.end = period.end;
        refused.payment = period.payment;
        QString error;
        QCOMPARE(db::ReserveFolio(source, &refused, nullptr, &error), db::ReserveResult::Reserved);
        QVERIFY(db::RecordOutcome(source, refused.id, db::ReceiptState::Refused, {}, QStringLiteral("CFDI40"), {}, {}));

        QStringList marked;
        for (const payroll::ReviewRow& r : payroll::ReviewOf(source, period))
            marked << QStringLiteral("%1 %2").arg(r.codigo).arg(r.exception);
        QCOMPARE(marked, (QStringList{"1 Recibo rechazado", "11 Sin importes", "13 Neto en cero o negativo"}));
    }

    // A receipt of the period recorded stamped makes the period "timbrado", with the change kept;
    // a refused one leaves it as it was.
    void stampedReceiptMarksItsPeriod()
    {
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        QVERIFY(payroll::CalculatePeriod(source, period.id).stored);
        const auto issue = [&](db::ReceiptState state) {
            db::IssuedReceipt receipt;
            receipt.codigo = 1;
            receipt.start = period.start;
            receipt.end = period.end;
            receipt.payment = period.payment;
            QString error;
            if (db::ReserveFolio(source, &receipt, nullptr, &error) != db::ReserveResult::Reserved)
                return false;
            return db::RecordOutcome(source, receipt.id, state, QStringLiteral("UUID"), {}, {}, {});
        };
        QVERIFY(issue(db::ReceiptState::Refused));
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Calculated);
        QVERIFY(issue(db::ReceiptState::Stamped));
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Stamped);
        QCOMPARE(f.query(QStringLiteral("SELECT motivo FROM Periodos_cambios WHERE periodo = ? AND estado = 'timbrado'"),
                         {period.id}),
                 (db::Rows{{QStringLiteral("Recibo A2 timbrado")}}));
        // The next fortnight is not touched.
        QCOMPARE(db::OrdinaryPeriods(source, payroll::kSemiMonthly, 2026).at(1).state, db::PeriodState::Open);
        // Its only employee stamped, the period can close.
        QCOMPARE(payroll::ClosingBlockers(source, *db::PeriodById(source, period.id)), QStringList());
        QString reason;
        QVERIFY2(payroll::ClosePeriod(source, period.id, &reason), qPrintable(reason));
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Closed);
        // Reopened, it goes back to "timbrado": a receipt of it is stamped.
        QVERIFY2(payroll::ReopenPeriod(source, period.id, QStringLiteral("Corrección"), &reason), qPrintable(reason));
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Stamped);
    }

    void cancelledOrRefusedStoresNothing()
    {
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        int asked = 0;
        const payroll::PeriodRunResult cancelled =
            payroll::CalculatePeriod(source, period.id, [&](int done, int total) {
                ++asked;
                return done < total;  // the last one cancels
            });
        QVERIFY(cancelled.cancelled);
        QVERIFY(!cancelled.stored);
        QCOMPARE(asked, 1);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Nom_periodo")), 0);
        QCOMPARE(db::PeriodById(source, period.id)->state, db::PeriodState::Open);

        QVERIFY(source.Execute(QStringLiteral("UPDATE Periodos SET estado = 'cerrado' WHERE id = ?"), {period.id}));
        const payroll::PeriodRunResult closed = payroll::CalculatePeriod(source, period.id);
        QVERIFY(!closed.stored);
        QVERIFY2(closed.reason.contains(QStringLiteral("cerrado")), qPrintable(closed.reason));
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Nom_periodo")), 0);
    }

    // Killed at any moment, the period is as it was or wholly calculated: never half.
    void killedHalfWayLeavesItAsItWasOrWhole()
    {
        FormFixture f;
        db::DataSource source;
        const db::StoredPeriod period = firstFortnight(source);
        for (int i = 0; i < 400; ++i)
            QVERIFY(f.exec(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, rfc, sbc, sdi, periodo) "
                                          "VALUES (?, 'EMPLEADO', 'XAXX010101000', 320, 300, 4)"),
                           {1000 + i}));
        const int employees = count(f, QStringLiteral("SELECT COUNT(*) FROM Empleados WHERE periodo = 4"));
        for (int delayMs : {0, 20, 60, 150, 400}) {
            const pid_t child = fork();
            if (child == 0) {
                db::DataSource own;
                payroll::CalculatePeriod(own, period.id);
                ::_exit(0);
            }
            QVERIFY(child > 0);
            ::usleep(delayMs * 1000);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            db::DataSource after;
            const int stored =
                after.QueryArray(QStringLiteral("SELECT COUNT(DISTINCT codigo) FROM Nom_periodo WHERE periodo = ?"),
                                 {period.id})
                    .value(0)
                    .value(0)
                    .toInt();
            const db::PeriodState state = db::PeriodById(after, period.id)->state;
            QVERIFY2(stored == 0 || stored == employees, qPrintable(QStringLiteral("%1 of %2").arg(stored).arg(employees)));
            QCOMPARE(state == db::PeriodState::Calculated, stored == employees);
            // Start again from nothing for the next kill.
            QVERIFY(after.Execute(QStringLiteral("DELETE FROM Nom_periodo")));
            QVERIFY(after.Execute(QStringLiteral("UPDATE Periodos SET estado = 'abierto'")));
        }
    }
};

QTEST_MAIN(PeriodRunTest)
#include "tst_periodrun.moc"

// The pay computations of the period, checked to the cent against worked cases.
#include "payroll/Calculo.h"

#include <QTest>

namespace {
// The first four brackets of the 2021 monthly tariff, as delivered.
const QList<payroll::IsrBracket> kTariff = {
    {0.01, 0.00, 1.92}, {644.59, 12.38, 6.40}, {5470.93, 321.26, 10.88}, {9614.67, 772.10, 16.00}};

void compareCents(double actual, double expected, double tolerance = 0.00005)
{
    QVERIFY2(qAbs(actual - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 != %2").arg(actual, 0, 'f', 6).arg(expected, 0, 'f', 6)));
}
}  // namespace

class CalculoTest : public QObject {
    Q_OBJECT

private slots:
    void isr_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("withholding");
        QTest::newRow("fortnight, third bracket") << 3000.0 << 15 << 191.2139;
        // Exactly the third bracket's period limit: strictly below is required, so the second.
        QTest::newRow("fortnight, strict boundary") << 5470.93 / 30.4 * 15 << 15 << 158.5193;
        QTest::newRow("nothing to tax") << 0.0 << 15 << 0.0;
        // A monthly employee is measured against limit x 30 / 30.4, so a base equal to the
        // monthly limit lies above it.
        QTest::newRow("monthly base on the monthly limit") << 5470.93 << 30
                                                           << (5470.93 - 5470.93 / 30.4 * 30) * 10.88 / 100
                                                                  + 321.26 / 30.4 * 30;
        QTest::newRow("bimonthly uses its sixty days") << 6000.0 << 60
                                                       << (6000.0 - 644.59 / 30.4 * 60) * 6.40 / 100
                                                              + 12.38 / 30.4 * 60;
        // No days: the monthly tariff as it stands, never a tariff scaled to nothing.
        QTest::newRow("without days, monthly tariff") << 6000.0 << 0
                                                      << (6000.0 - 5470.93) * 10.88 / 100 + 321.26;
    }
    void isr()
    {
        QFETCH(double, base);
        QFETCH(int, days);
        QFETCH(double, withholding);
        compareCents(payroll::CALCULAISR(base, days, kTariff), withholding);
    }

    void isrEdges()
    {
        QCOMPARE(payroll::CALCULAISR(5000, 15, {}), 0.0);
        // Rows out of order: the last qualifying row in row order wins, even with a lower limit.
        const QList<payroll::IsrBracket> unordered = {{5000, 100, 10}, {100, 1, 1}};
        compareCents(payroll::CALCULAISR(6000, 0, unordered), (6000 - 100) * 0.01 + 1);
    }

    void imss_data()
    {
        QTest::addColumn<double>("sbc");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("quotas");
        QTest::newRow("above three UMA") << 500.0 << 15 << 191.9934;
        QTest::newRow("below three UMA") << 250.0 << 15 << 89.0625;
        QTest::newRow("exactly three UMA has no excess") << 89.62 * 3 << 15 << 89.62 * 3 * 2.375 / 100 * 15;
        QTest::newRow("no days") << 500.0 << 0 << 0.0;
        QTest::newRow("worked fortnight") << 320.0 << 15 << 117.0684;
    }
    void imss()
    {
        QFETCH(double, sbc);
        QFETCH(int, days);
        QFETCH(double, quotas);
        compareCents(payroll::CALCULAIMSS(sbc, days, 89.62), quotas);
    }

    void amounts()
    {
        QCOMPARE(payroll::SUELDO(15, 300), 4500.0);
        compareCents(payroll::PPUN(300, "0.10", 15), 450);
        compareCents(payroll::PASIS(300, "0.10", 15), 450);
        compareCents(payroll::VALES("0.40", 15, 141.70), 850.20);
        // The fraction is plain: "10" is ten times the salary, not ten percent.
        compareCents(payroll::PPUN(300, "10", 15), 45000);
        QCOMPARE(payroll::PASIS(300, "diez", 15), 0.0);
    }

    void fractionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "0.10" << 0.10;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("digits then text") << "0.25 %" << 0.25;
        QTest::newRow("second point stops") << "1.2.3" << 1.2;
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void fractionText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(payroll::FractionValue(text), value);
    }

    void periodDays()
    {
        const int expected[] = {0, 1, 7, 14, 15, 30, 60, 0, 0, 0, 10, 0, 0};
        for (int index = 0; index <= 12; ++index)
            QCOMPARE(payroll::PeriodDays(index), expected[index]);
    }

    void workedFortnight()
    {
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        payroll::Bonuses all{true, "0.10", true, "0.10", true, "0.40"};
        const QList<payroll::PayrollLine> lines = payroll::AutomaticLines(employee, all, 141.70, 89.62);
        QCOMPARE(lines.size(), 5);
        const struct {
            const char* code;
            double amount;
            bool deduction;
        } expected[] = {{"001", 4500.00, false}, {"010", 450.00, false}, {"049", 450.00, false},
                        {"029", 850.20, false}, {"001", 117.0684, true}};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(lines[i].concepto, QLatin1String(expected[i].code));
            compareCents(lines[i].importe, expected[i].amount);
            QCOMPARE(lines[i].dias, 15);
            QCOMPARE(lines[i].tipo, expected[i].deduction ? payroll::kDeduction : payroll::kPerception);
            compareCents(lines[i].baseGrav, expected[i].deduction ? 0 : expected[i].amount);
            compareCents(lines[i].deducciones, expected[i].deduction ? expected[i].amount : 0);
        }
        const payroll::Totals t = payroll::SumLines(lines);
        compareCents(t.importe, 6367.2684);
        compareCents(t.baseGrav, 6250.20);
        compareCents(t.percepciones, 6250.20);
        compareCents(t.deducciones, 117.0684);
        compareCents(t.neto(), 6133.1316);
    }

    void bonusesFollowTheirOwnTicks()
    {
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        payroll::Bonuses attendanceOnly;
        attendanceOnly.attendance = true;
        attendanceOnly.attendanceFraction = "0.10";
        attendanceOnly.punctualityFraction = "0.50";  // unticked: ignored
        const QList<payroll::PayrollLine> lines = payroll::AutomaticLines(employee, attendanceOnly, 141.70, 89.62);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1].concepto, QStringLiteral("049"));
        compareCents(lines[1].importe, 450);
        QVERIFY(lines[1].fromFraction);
        QVERIFY(!lines[0].fromFraction);
    }

    void periodicityWithoutDaysGivesZeroLines()
    {
        payroll::EmployeePay byUnit{5, 300.00, 320.00, 7};
        for (const payroll::PayrollLine& line : payroll::AutomaticLines(byUnit, {}, 141.70, 89.62))
            QCOMPARE(line.importe, 0.0);
        payroll::EmployeePay bimonthly{6, 300.00, 320.00, 6};
        QCOMPARE(payroll::AutomaticLines(bimonthly, {}, 141.70, 89.62).first().importe, 18000.0);
    }

    void isrLineTakesThePendingTaxableAmount()
    {
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        QList<payroll::PayrollLine> lines = {payroll::Perception(1, 15, "001", "Sueldo", 2600, 2600, 0),
                                             payroll::Deduction(1, 15, "001", "Seguridad social", 50)};
        const payroll::PayrollLine isr = payroll::IsrLine(employee, lines, 400, kTariff);
        QCOMPARE(isr.concepto, QStringLiteral("002"));
        QCOMPARE(isr.descripcion, QStringLiteral("ISR"));
        QCOMPARE(isr.dias, 15);
        QCOMPARE(isr.tipo, payroll::kDeduction);
        compareCents(isr.deducciones, 191.2139);
        compareCents(isr.importe, 191.2139);
        QCOMPARE(isr.baseGrav, 0.0);
    }
};

QTEST_GUILESS_MAIN(CalculoTest)
#include "tst_calculo.moc"

// The pay computations of the period, checked to the cent against worked cases.
#include "payroll/Calculo.h"

#include <QTest>

namespace {
// The first four brackets of the 2021 monthly tariff, as delivered.
const QList<payroll::IsrBracket> kTariff = {
    {0.01, 0.00, 1.92}, {644.59, 12.38, 6.40}, {5470.93, 321.26, 10.88}, {9614.67, 772.10, 16.00}};

// The monthly tariffs of 2021 and 2026 (lower limit, fixed fee, rate), whole.
const QList<payroll::IsrBracket> k2021 = {
    {0.01, 0.00, 1.92},         {644.59, 12.38, 6.40},      {5470.93, 321.26, 10.88},   {9614.67, 772.10, 16.00},
    {11176.63, 1022.01, 17.92}, {13381.48, 1417.12, 21.36}, {26988.51, 4323.58, 23.52}, {42537.59, 7980.73, 30.00},
    {81211.26, 19582.83, 32.00}, {108281.68, 28245.36, 34.00}, {324845.02, 101876.90, 35.00}};
const QList<payroll::IsrBracket> k2026 = {
    {0.01, 0.00, 1.92},          {844.60, 16.22, 6.40},       {7168.52, 420.95, 10.88},   {12598.03, 1011.68, 16.00},
    {14644.65, 1339.14, 17.92},  {17533.65, 1856.84, 21.36},  {35362.84, 5665.16, 23.52}, {55736.69, 10457.09, 30.00},
    {106410.51, 25659.23, 32.00}, {141880.67, 37009.69, 34.00}, {425642.00, 133488.54, 35.00}};
// 2026 is listed before 2021, so TariffForYear must choose by year and not by position. In the
// tests, a year with no tariff of its own takes the latest earlier one (2025 gets 2021, 2027 gets
// 2026). A payment in 2020, before every tariff, still gets 2021.
const QList<payroll::YearTariff> kTariffs = {{2026, k2026}, {2021, k2021}};

// The figures by date as delivered, and a company row's figures for dates before them.
const QList<payroll::Figures> kFigures = {
    {QDate(2026, 2, 1), 117.31, 315.04, 440.87, 535.65, 11492.66},
    {QDate(2021, 1, 1), 89.62, 141.70, 213.39, 0, 0},
    {QDate(2026, 1, 1), 113.14, 315.04, 440.87, 536.21, 11492.66}};
// Has no validFrom, and FiguresInForce returns it when the payment precedes every dated row. Its
// UMA is 80.60 and its minimum wage 123.22, with no border wage, subsidy or ceiling, so
// MinimumWageOf gives 123.22 even for the border.
const payroll::Figures kCompanyRow{QDate(), 80.60, 123.22, 0, 0, 0};

// Prints both values to six decimals when they differ by more than the tolerance. The default
// 0.00005 holds results to four decimals, because the tariff arithmetic leaves them unrounded;
// 0.005 accepts anything within half a cent.
void compareCents(double actual, double expected, double tolerance = 0.00005)
{
    // On failure QVERIFY2 returns from this helper only; the calling test goes on, but it is still
    // reported as failed.
    QVERIFY2(qAbs(actual - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 != %2").arg(actual, 0, 'f', 6).arg(expected, 0, 'f', 6)));
}
}  // namespace

// Calls the payroll functions directly with fixed figures; no database, form or widget is
// involved.
class CalculoTest : public QObject {
    Q_OBJECT

private slots:
    // Each row holds the taxable base of the period, its days (0 means the monthly tariff
    // unscaled) and the withholding expected to four decimals.
    void isr_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("withholding");
        // On 15 days the third limit scales to 5470.93 / 30.4 x 15 = 2699.47 and the fourth to
        // 4744.08, so 3000 is in the third bracket: (3000 - 2699.47) x 10.88 % + 321.26 / 30.4 x
        // 15 = 32.70 + 158.52 = 191.21.
        QTest::newRow("fortnight, third bracket") << 3000.0 << 15 << 191.2139;
        // Exactly the third bracket's period limit: strictly below is required, so the second.
        QTest::newRow("fortnight, strict boundary") << 5470.93 / 30.4 * 15 << 15 << 158.5193;
        // A zero base is not above even the first scaled limit, so no bracket qualifies and the
        // result is 0.
        QTest::newRow("nothing to tax") << 0.0 << 15 << 0.0;
        // A monthly employee is measured against limit x 30 / 30.4, so a base equal to the
        // monthly limit lies above it.
        QTest::newRow("monthly base on the monthly limit") << 5470.93 << 30
                                                           << (5470.93 - 5470.93 / 30.4 * 30) * 10.88 / 100
                                                                  + 321.26 / 30.4 * 30;
        // 60 days scales each limit by 60 / 30.4, so the second limit becomes 1272.22 and the
        // third 10797.89, and 6000 falls in the second bracket.
        QTest::newRow("bimonthly uses its sixty days") << 6000.0 << 60
                                                       << (6000.0 - 644.59 / 30.4 * 60) * 6.40 / 100
                                                              + 12.38 / 30.4 * 60;
        // No days: the monthly tariff as it stands, never a tariff scaled to nothing.
        QTest::newRow("without days, monthly tariff") << 6000.0 << 0
                                                      << (6000.0 - 5470.93) * 10.88 / 100 + 321.26;
    }
    // Uses only the four brackets of kTariff, so no base here may reach past the fourth limit.
    void isr()
    {
        QFETCH(double, base);
        QFETCH(int, days);
        QFETCH(double, withholding);
        compareCents(payroll::CALCULAISR(base, days, kTariff), withholding);
    }

    void isrEdges()
    {
        // An empty tariff gives 0 rather than failing.
        QCOMPARE(payroll::CALCULAISR(5000, 15, {}), 0.0);
        // Rows out of order: the last qualifying row in row order wins, even with a lower limit.
        const QList<payroll::IsrBracket> unordered = {{5000, 100, 10}, {100, 1, 1}};
        // With no days nothing is scaled, and both rows lie below 6000. The second row, though its
        // limit is lower, is the last to qualify: (6000 - 100) x 1 % + 1 = 60.
        compareCents(payroll::CALCULAISR(6000, 0, unordered), (6000 - 100) * 0.01 + 1);
    }

    // Each row holds the SBC per day, the days and the employee's quotas, with UMA fixed at 89.62
    // in imss(). The expected values fit 2.375 % of SBC x days plus 0.40 % of the excess over
    // three UMA x days. For 500: 500 x 15 x 0.02375 = 178.125, plus (500 - 268.86) x 15 x 0.004 =
    // 13.8684, giving 191.9934.
    void imss_data()
    {
        QTest::addColumn<double>("sbc");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("quotas");
        QTest::newRow("above three UMA") << 500.0 << 15 << 191.9934;
        // 250 is under three UMA (268.86), so only the 2.375 % part applies: 250 x 15 x 0.02375 =
        // 89.0625.
        QTest::newRow("below three UMA") << 250.0 << 15 << 89.0625;
        QTest::newRow("exactly three UMA has no excess") << 89.62 * 3 << 15 << 89.62 * 3 * 2.375 / 100 * 15;
        QTest::newRow("no days") << 500.0 << 0 << 0.0;
        // 114.00 on the SBC plus (320 - 268.86) x 15 x 0.004 = 3.0684. This 117.0684 is the IMSS
        // line of the worked fortnight below.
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
        // SUELDO is days x daily salary.
        QCOMPARE(payroll::SUELDO(15, 300), 4500.0);
        // PPUN and PASIS take a fraction of daily salary x days: 300 x 15 x 0.10 = 450.
        compareCents(payroll::PPUN(300, "0.10", 15), 450);
        compareCents(payroll::PASIS(300, "0.10", 15), 450);
        // VALES takes a fraction of the figure passed last, times the days: 141.70 x 0.40 x 15 =
        // 850.20.
        compareCents(payroll::VALES("0.40", 15, 141.70), 850.20);
        // The box sits beside "%": "10" is ten percent, as "0.10" is.
        compareCents(payroll::PPUN(300, "10", 15), 450);
        compareCents(payroll::VALES("40", 15, 141.70), 850.20);
        // Text that reads as no number gives a zero amount, not an error.
        QCOMPARE(payroll::PASIS(300, "diez", 15), 0.0);
    }

    // BonusRateProblem returns a non-empty text only for a rate above a hundred percent; exactly
    // 100, the whole salary, passes.
    void bonusRateAboveAHundredPercentIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("percent") << "10" << false;
        QTest::newRow("whole salary") << "100" << false;
        QTest::newRow("fraction") << "0.10" << false;
        QTest::newRow("above") << "100.5" << true;
        QTest::newRow("a thousand") << "1000" << true;
    }
    void bonusRateAboveAHundredPercentIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QCOMPARE(!payroll::BonusRateProblem(text).isEmpty(), refused);
    }

    // The rows show how FractionValue reads text. It takes the leading digits with at most one
    // point, then reads 1 or more as a percentage and less than 1 as a fraction.
    void fractionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << "0.10" << 0.10;
        QTest::newRow("percent") << "10" << 0.10;
        QTest::newRow("percent with decimals") << "12.5" << 0.125;
        QTest::newRow("one percent") << "1" << 0.01;
        QTest::newRow("leading point") << ".5" << 0.5;
        // The digits before the space give 25, read as 25 %.
        QTest::newRow("digits then text") << "25 %" << 0.25;
        // Reading stops at the second point, so "1.2" is read. Being 1 or more, it is divided by
        // 100, giving 0.012.
        QTest::newRow("second point stops") << "1.2.3" << 0.012;
        // No leading digits, as with empty text, gives 0.
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void fractionText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(payroll::FractionValue(text), value);
    }

    // PeriodDays maps a periodicity index to the days of one period. Indexes 7 to 9, 11 and 12
    // have no fixed days and give 0.
    void periodDays()
    {
        const int expected[] = {0, 1, 7, 14, 15, 30, 60, 0, 0, 0, 10, 0, 0};
        for (int index = 0; index <= 12; ++index)
            QCOMPARE(payroll::PeriodDays(index), expected[index]);
    }

    void workedFortnight()
    {
        // Code 1, SDI 300.00, SBC 320.00, periodicity 4 (15 days), with every bonus ticked.
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        payroll::Bonuses all{true, "0.10", true, "0.10", true, "0.40"};
        const QList<payroll::PayrollLine> lines = payroll::AutomaticLines(employee, all, 141.70, 89.62);
        // Salary, punctuality, attendance, vales and the IMSS deduction, in that order.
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
            // Each perception is wholly taxable. The IMSS deduction has no taxable part and
            // carries its amount in deducciones.
            compareCents(lines[i].baseGrav, expected[i].deduction ? 0 : expected[i].amount);
            compareCents(lines[i].deducciones, expected[i].deduction ? expected[i].amount : 0);
        }
        // SumLines adds perceptions and deductions alike into importe: 6250.20 + 117.0684 =
        // 6367.2684. neto() is perceptions minus deductions: 6133.1316.
        const payroll::Totals t = payroll::SumLines(lines);
        compareCents(t.importe, 6367.2684);
        compareCents(t.baseGrav, 6250.20);
        compareCents(t.percepciones, 6250.20);
        compareCents(t.deducciones, 117.0684);
        compareCents(t.neto(), 6133.1316);
    }

    // Only the ticked bonus makes a line, whatever fraction text the unticked ones hold. The bonus
    // line is marked fromFraction; the salary line is not.
    void bonusesFollowTheirOwnTicks()
    {
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        payroll::Bonuses attendanceOnly;
        attendanceOnly.attendance = true;
        attendanceOnly.attendanceFraction = "0.10";
        attendanceOnly.punctualityFraction = "0.50";  // unticked: ignored
        const QList<payroll::PayrollLine> lines = payroll::AutomaticLines(employee, attendanceOnly, 141.70, 89.62);
        // Salary, attendance and IMSS.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1].concepto, QStringLiteral("049"));
        compareCents(lines[1].importe, 450);
        QVERIFY(lines[1].fromFraction);
        QVERIFY(!lines[0].fromFraction);
    }

    void periodicityWithoutDaysGivesZeroLines()
    {
        // Periodicity 7 has no days, so every automatic line is zero; it is not treated as a
        // monthly amount.
        payroll::EmployeePay byUnit{5, 300.00, 320.00, 7};
        for (const payroll::PayrollLine& line : payroll::AutomaticLines(byUnit, {}, 141.70, 89.62))
            QCOMPARE(line.importe, 0.0);
        payroll::EmployeePay bimonthly{6, 300.00, 320.00, 6};
        // Periodicity 6 gives 60 days: 300 x 60 = 18000.
        QCOMPARE(payroll::AutomaticLines(bimonthly, {}, 141.70, 89.62).first().importe, 18000.0);
    }

    void isrLineIsOnTheLinesTaxableParts()
    {
        payroll::EmployeePay employee{1, 300.00, 320.00, 4};
        // A base of 3,000.00: the salary, a perception's taxable part (not its exempt one) and no
        // deduction.
        QList<payroll::PayrollLine> lines = {payroll::Perception(1, 15, "001", "Sueldo", 2600, 2600, 0),
                                             payroll::Deduction(1, 15, "001", "Seguridad social", 50),
                                             payroll::Perception(1, 15, "019", "Horas extra", 500, 400, 100)};
        // The base is 2600 + 400 = 3000, which gives the same 191.2139 as the first isr row.
        const payroll::PayrollLine isr = payroll::IsrLine(employee, lines, kTariff);
        QCOMPARE(isr.concepto, QStringLiteral("002"));
        QCOMPARE(isr.descripcion, QStringLiteral("ISR"));
        QCOMPARE(isr.dias, 15);
        QCOMPARE(isr.tipo, payroll::kDeduction);
        compareCents(isr.deducciones, 191.2139);
        compareCents(isr.importe, 191.2139);
        QCOMPARE(isr.baseGrav, 0.0);
        // IsrLine takes no figures here, so its subsidy stays 0; the line adds nothing to the
        // taxable base.
        QCOMPARE(isr.subsidioCausado, 0.0);
    }

    void figuresAndTariffByDate_data()
    {
        // Each row holds the payment date, the validFrom of the figures expected in force, their
        // UMA and the tariff year expected for the payment's year.
        QTest::addColumn<QDate>("payment");
        QTest::addColumn<QDate>("validFrom");  // null: the company row's
        QTest::addColumn<double>("uma");
        QTest::addColumn<int>("tariffYear");
        QTest::newRow("before every row: the company row") << QDate(2020, 12, 31) << QDate() << 80.60 << 2021;
        QTest::newRow("2021") << QDate(2021, 1, 15) << QDate(2021, 1, 1) << 89.62 << 2021;
        QTest::newRow("a year without its own: the latest before") << QDate(2025, 6, 30) << QDate(2021, 1, 1)
                                                                    << 89.62 << 2021;
        QTest::newRow("January 2026") << QDate(2026, 1, 31) << QDate(2026, 1, 1) << 113.14 << 2026;
        QTest::newRow("from February 2026") << QDate(2026, 2, 1) << QDate(2026, 2, 1) << 117.31 << 2026;
        QTest::newRow("next year, before its figures") << QDate(2027, 1, 15) << QDate(2026, 2, 1) << 117.31 << 2026;
    }
    void figuresAndTariffByDate()
    {
        QFETCH(QDate, payment);
        QFETCH(QDate, validFrom);
        QFETCH(double, uma);
        QFETCH(int, tariffYear);
        // kFigures is not in date order. The expected rows show that the latest row dated on or
        // before the payment is chosen, wherever it sits in the list. A row dated the payment day
        // counts (1 February 2026). When no row qualifies, the company row is chosen.
        const payroll::Figures f = payroll::FiguresInForce(kFigures, payment, kCompanyRow);
        QCOMPARE(f.validFrom, validFrom);
        QCOMPARE(f.uma, uma);
        QCOMPARE(payroll::TariffForYear(kTariffs, payment.year()).year, tariffYear);
        // With no tariffs, TariffForYear returns no brackets, which CALCULAISR turns into 0.
        QCOMPARE(payroll::TariffForYear({}, 2026).brackets.size(), 0);
        // For the border, a dated row gives its border wage; the company row, having none, gives
        // its plain minimum wage of 123.22.
        QCOMPARE(payroll::MinimumWageOf(f, true), validFrom.isValid() ? f.borderMinimumWage : 123.22);
        QCOMPARE(payroll::MinimumWageOf(f, false), f.minimumWage);
    }

    // The withholding of worked periods to the cent: the tariff of the payment's year, the
    // subsidy of the figures in force that day, and the minimum-wage exemption.
    void withholdingByPaymentDate_data()
    {
        // Each row holds the payment date, periodicity, daily SDI (also used as SBC), salary of
        // the period, taxable overtime and border flag. Then come the ISR, subsidy, amount
        // withheld and exemption expected.
        QTest::addColumn<QDate>("payment");
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<double>("sdi");
        QTest::addColumn<double>("salary");
        QTest::addColumn<double>("overtime");
        QTest::addColumn<bool>("border");
        QTest::addColumn<double>("isr");
        QTest::addColumn<double>("subsidy");
        QTest::addColumn<double>("withheld");
        QTest::addColumn<bool>("exempt");
        const QDate april(2026, 4, 15);
        // The subsidy is 535.65 x 15 / 30.4 = 264.30, so 394.07 - 264.30 = 129.77 is withheld. The
        // base is the salary alone; the IMSS deduction is not taken off it.
        QTest::newRow("fortnight at 350.00") << april << 4 << 350.0 << 5250.0 << 0.0 << false << 394.07 << 264.30
                                             << 129.77 << false;
        // 6000 is above the scaled subsidy ceiling 11492.66 / 30.4 x 15 = 5670.72, so there is no
        // subsidy and the whole ISR is withheld.
        QTest::newRow("fortnight at 400.00, above the ceiling") << april << 4 << 400.0 << 6000.0 << 0.0 << false
                                                                 << 475.67 << 0.0 << 475.67 << false;
        QTest::newRow("week at 330.00") << april << 2 << 330.0 << 2310.0 << 0.0 << false << 168.67 << 123.34 << 45.33
                                        << false;
        QTest::newRow("month of 10,000.00") << QDate(2026, 4, 30) << 5 << 333.33 << 10000.0 << 0.0 << false << 733.74
                                            << 528.60 << 205.14 << false;
        // January 2026 uses the row valid from 1 January: 536.21 x 15 / 30.4 = 264.58 of subsidy,
        // 0.28 more than in April.
        QTest::newRow("fortnight at 350.00 in January") << QDate(2026, 1, 15) << 4 << 350.0 << 5250.0 << 0.0 << false
                                                        << 394.07 << 264.58 << 129.49 << false;
        // SDI at the minimum wage, but 500 of taxable overtime ends the exemption; the base is
        // 5225.60.
        QTest::newRow("minimum wage plus overtime, not exempt") << april << 4 << 315.04 << 4725.60 << 500.0 << false
                                                                << 391.41 << 264.30 << 127.11 << false;
        QTest::newRow("minimum wage, exempt") << april << 4 << 315.04 << 4725.60 << 0.0 << false << 0.0 << 0.0 << 0.0
                                              << true;
        // 440.87 is the 2026 border minimum wage; it exempts only with the border flag set, as the
        // next row shows.
        QTest::newRow("border minimum wage, exempt") << april << 4 << 440.87 << 6613.05 << 0.0 << true << 0.0 << 0.0
                                                     << 0.0 << true;
        QTest::newRow("border wage outside the border, taxed") << april << 4 << 440.87 << 6613.05 << 0.0 << false
                                                               << 562.69 << 0.0 << 562.69 << false;
        // Where the subsidy exceeds the ISR nothing is withheld, and the excess is not paid.
        QTest::newRow("week of 1,000.00: subsidy above the ISR") << april << 2 << 142.86 << 1000.0 << 100.0 << false
                                                                 << 61.69 << 123.34 << 0.0 << false;
        // 2021: no subsidy row, the tax unrounded as it always was.
        QTest::newRow("2021 fortnight of 3,000.00") << QDate(2021, 1, 15) << 4 << 200.0 << 3000.0 << 0.0 << false
                                                    << 191.2139 << 0.0 << 191.2139 << false;
        // 2021 has no subsidy figures, so the tariff alone applies: 4500 + 412.50 withholds
        // 407.92.
        QTest::newRow("2021 fortnight with overtime") << QDate(2021, 6, 15) << 4 << 300.0 << 4500.0 << 412.5 << false
                                                      << 407.92 << 0.0 << 407.92 << false;
        QTest::newRow("2021 fortnight of 5,500.00") << QDate(2021, 12, 31) << 4 << 300.0 << 4500.0 << 1000.0 << false
                                                    << 501.92 << 0.0 << 501.92 << false;
    }
    void withholdingByPaymentDate()
    {
        QFETCH(QDate, payment);
        QFETCH(int, periodicity);
        QFETCH(double, sdi);
        QFETCH(double, salary);
        QFETCH(double, overtime);
        QFETCH(bool, border);
        QFETCH(double, isr);
        QFETCH(double, subsidy);
        QFETCH(double, withheld);
        QFETCH(bool, exempt);
        // SDI and SBC both take the row's sdi; the fifth field is the border flag.
        const payroll::EmployeePay employee{1, sdi, sdi, periodicity, border};
        const int days = payroll::PeriodDays(periodicity);
        // A 100 IMSS deduction is among the lines, so the base check proves deductions are left
        // out of the base.
        QList<payroll::PayrollLine> lines = {payroll::Perception(1, days, "001", "Sueldo", salary, salary, 0),
                                             payroll::Deduction(1, days, "001", "Seguridad social", 100)};
        if (overtime != 0)
            lines << payroll::Perception(1, days, "019", "Horas extra", overtime, overtime, 0);
        const payroll::Figures figures = payroll::FiguresInForce(kFigures, payment, kCompanyRow);
        const QList<payroll::IsrBracket> tariff = payroll::TariffForYear(kTariffs, payment.year()).brackets;

        const payroll::Withholding w = payroll::IsrWithholding(employee, lines, tariff, figures);
        // The base is salary plus overtime, with the deduction ignored.
        compareCents(w.base, salary + overtime);
        compareCents(w.isr, isr, 0.005);
        compareCents(w.subsidy, subsidy);
        compareCents(w.withheld, withheld, 0.005);
        QCOMPARE(w.exempt, exempt);

        // The ISR line carries what is withheld and the subsidy caused, and replaces any before it.
        const QList<payroll::PayrollLine> withIsr =
            payroll::WithIsr(employee, payroll::WithIsr(employee, lines, tariff, figures), tariff, figures);
        // WithIsr applied twice still leaves one ISR line: a repeat replaces the line rather than
        // adding another.
        QCOMPARE(std::count_if(withIsr.begin(), withIsr.end(), payroll::IsIsrLine), 1);
        compareCents(withIsr.last().importe, w.withheld);
        compareCents(withIsr.last().deducciones, w.withheld);
        compareCents(withIsr.last().subsidioCausado, w.subsidy);
        // StoredAmount is what the line would be stored with, matched to the half cent because the
        // 2021 rows are unrounded.
        compareCents(payroll::StoredAmount(withIsr.last()), withheld, 0.005);
    }

    // MinimumWageExempt(employee, lines, minimumWage) holds only while the SDI does not exceed a
    // known minimum wage and no taxable perception joins the salary; a deduction does not count.
    void exemptionNeedsTheSalaryAlone()
    {
        const payroll::EmployeePay atMinimum{1, 315.04, 330.0, 4};
        const QList<payroll::PayrollLine> salary = {payroll::Perception(1, 15, "001", "Sueldo", 4725.60, 4725.60, 0),
                                                    payroll::Deduction(1, 15, "001", "Seguridad social", 80)};
        // Salary and IMSS alone, at exactly the minimum wage: exempt.
        QVERIFY(payroll::MinimumWageExempt(atMinimum, salary, 315.04));
        // Any other taxable income, a cent of it too, ends it; exempt income does not.
        QVERIFY(!payroll::MinimumWageExempt(
            atMinimum, salary + QList{payroll::Perception(1, 15, "020", "Prima dominical", 0.01, 0.01, 0)}, 315.04));
        QVERIFY(!payroll::MinimumWageExempt(
            atMinimum, salary + QList{payroll::Perception(1, 15, "010", "Puntualidad", 472.56, 472.56, 0)}, 315.04));
        // Vales that are wholly exempt (taxable 0) leave the exemption standing.
        QVERIFY(payroll::MinimumWageExempt(
            atMinimum, salary + QList{payroll::Perception(1, 15, "029", "Vales", 100, 0, 100)}, 315.04));
        // A cent above the minimum wage, or no minimum wage known: taxed.
        QVERIFY(!payroll::MinimumWageExempt({1, 315.05, 330.0, 4}, salary, 315.04));
        // A minimum wage of 0 means no figure is known, and it never exempts.
        QVERIFY(!payroll::MinimumWageExempt(atMinimum, salary, 0));
    }

    // The worker whose daily salary is the minimum wage of his zone has no IMSS quota withheld:
    // the employer pays it. His IMSS line stays, at 0, for the operator to see.
    void imssOfAMinimumWageEarnerIsTheEmployers_data()
    {
        // Each row holds the daily SDI, the minimum wage of the employee's zone, and the IMSS
        // expected withheld and borne by the employer.
        QTest::addColumn<double>("sdi");
        QTest::addColumn<double>("minimumWage");  // of his zone
        QTest::addColumn<double>("withheld");
        QTest::addColumn<double>("byEmployer");
        // SBC 330.58 (the minimum wage integrated), 15 days, UMA 117.31: 117.7691 of quotas.
        QTest::newRow("minimum wage") << 315.04 << 315.04 << 0.0 << 117.7691;
        // 315.0404 still counts as 315.04, whereas 315.05 below does not: digits beyond the cent
        // are ignored, a whole cent is not.
        QTest::newRow("minimum wage typed with more decimals") << 315.0404 << 315.04 << 0.0 << 117.7691;
        QTest::newRow("border minimum wage at the border") << 440.87 << 440.87 << 0.0 << 117.7691;
        QTest::newRow("a cent above it") << 315.05 << 315.04 << 117.7691 << 0.0;
        // The zone decides: against the non-border 315.04, a wage of 440.87 is above the minimum,
        // so the employee pays.
        QTest::newRow("border wage outside the border") << 440.87 << 315.04 << 117.7691 << 0.0;
        QTest::newRow("no minimum wage known") << 315.04 << 0.0 << 117.7691 << 0.0;
    }
    void imssOfAMinimumWageEarnerIsTheEmployers()
    {
        QFETCH(double, sdi);
        QFETCH(double, minimumWage);
        QFETCH(double, withheld);
        QFETCH(double, byEmployer);
        // SBC is fixed at 330.58, below three UMA of 117.31 (351.93), so the quotas are 330.58 x
        // 15 x 0.02375 = 117.7691 in every row; only who pays them changes.
        const payroll::EmployeePay employee{1, sdi, 330.58, 4};
        // The full quotas are computed either way; withheld drops to 0 when the employer bears
        // them, and paidByEmployer() gives the rest.
        const payroll::ImssQuotas q = payroll::EmployeeImss(employee, minimumWage, 117.31);
        compareCents(q.quotas, 117.7691);
        compareCents(q.withheld, withheld);
        compareCents(q.paidByEmployer(), byEmployer);
        // The third argument is the zone's minimum wage. With no bonuses there are two lines, and
        // the IMSS line stays even when its amount is 0.
        const QList<payroll::PayrollLine> lines = payroll::AutomaticLines(employee, {}, minimumWage, 117.31);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last().concepto, QStringLiteral("001"));
        QCOMPARE(lines.last().tipo, payroll::kDeduction);
        compareCents(lines.last().importe, withheld);
        compareCents(lines.last().deducciones, withheld);
        // The net is SDI x 15 less what is withheld, so a quota borne by the employer leaves the
        // salary whole.
        compareCents(payroll::SumLines(lines).neto(), sdi * 15 - withheld);
    }

    void subsidyOfThePeriod_data()
    {
        // Each row holds the taxable income of the period, its days and the subsidy expected from
        // the February 2026 figures.
        QTest::addColumn<double>("taxable");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("subsidy");
        // 535.65 monthly, scaled by 15 / 30.4, gives 264.30.
        QTest::newRow("fortnight") << 5250.0 << 15 << 535.65 * 15 / 30.4;
        // The ceiling is compared after the same scaling, and a base equal to it still gets the
        // subsidy; one cent more a month loses all of it.
        QTest::newRow("on the ceiling") << 11492.66 / 30.4 * 15 << 15 << 535.65 * 15 / 30.4;
        QTest::newRow("a cent a month above it") << 11492.67 / 30.4 * 15 << 15 << 0.0;
        // No days: the monthly subsidy, checked against the unscaled ceiling.
        QTest::newRow("without days: monthly") << 9000.0 << 0 << 535.65;
    }
    void subsidyOfThePeriod()
    {
        QFETCH(double, taxable);
        QFETCH(int, days);
        QFETCH(double, subsidy);
        compareCents(payroll::EmploymentSubsidy(taxable, days, kFigures.first()), subsidy);
        // kFigures[1] is the 2021 row, whose zero subsidy gives nothing at any base.
        QCOMPARE(payroll::EmploymentSubsidy(taxable, days, kFigures[1]), 0.0);  // 2021: none
    }
};

// Creates only a QCoreApplication, which is enough here since no widget is built.
QTEST_GUILESS_MAIN(CalculoTest)
#include "tst_calculo.moc"

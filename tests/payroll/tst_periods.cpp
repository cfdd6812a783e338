// The periods of a year: how each periodicity lays a year out, and what a period may not be.
#include "payroll/Periods.h"

#include <QTest>

using payroll::PayPeriod;

namespace {
QDate d(int y, int m, int day) { return QDate(y, m, day); }
}  // namespace

class PeriodsTest : public QObject {
    Q_OBJECT
private slots:
    void yearLayouts_data()
    {
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("weekStart");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("firstStart");
        QTest::addColumn<QDate>("lastEnd");
        // 2026 starts on a Thursday: weeks ending on Thursdays are 53, on Sundays 52.
        QTest::newRow("weekly from Monday, 52") << payroll::kWeekly << 2026 << int(Qt::Monday) << 52
                                                 << d(2025, 12, 29) << d(2026, 12, 27);
        QTest::newRow("weekly from Friday, 53") << payroll::kWeekly << 2026 << int(Qt::Friday) << 53
                                                 << d(2025, 12, 26) << d(2026, 12, 31);
        QTest::newRow("weekly on New Year's day") << payroll::kWeekly << 2026 << int(Qt::Thursday) << 52
                                                   << d(2026, 1, 1) << d(2026, 12, 30);
        // A leap year starting on Saturday has 53 Saturdays and 53 Sundays.
        QTest::newRow("weekly leap year, 53") << payroll::kWeekly << 2028 << int(Qt::Monday) << 53
                                              << d(2027, 12, 27) << d(2028, 12, 31);
        QTest::newRow("catorcenal") << payroll::kFortnightly14 << 2026 << int(Qt::Monday) << 26
                                    << d(2025, 12, 29) << d(2026, 12, 27);
        QTest::newRow("quincenal") << payroll::kSemiMonthly << 2026 << int(Qt::Monday) << 24 << d(2026, 1, 1)
                                   << d(2026, 12, 31);
        QTest::newRow("mensual") << payroll::kMonthly << 2028 << int(Qt::Monday) << 12 << d(2028, 1, 1)
                                 << d(2028, 12, 31);
        QTest::newRow("decenal") << payroll::kTenDays << 2026 << int(Qt::Monday) << 36 << d(2026, 1, 1)
                                 << d(2026, 12, 31);
    }

    // Numbered from 1, one after the other without a gap, each paid on its last day, none
    // refused beside the others.
    void yearLayouts()
    {
        QFETCH(int, periodicity);
        QFETCH(int, year);
        QFETCH(int, weekStart);
        QFETCH(int, count);
        QFETCH(QDate, firstStart);
        QFETCH(QDate, lastEnd);
        QVERIFY(payroll::CanLayOut(periodicity));
        const QList<PayPeriod> periods = payroll::LayOutYear(periodicity, year, Qt::DayOfWeek(weekStart));
        QCOMPARE(periods.size(), count);
        QCOMPARE(periods.first().start, firstStart);
        QCOMPARE(periods.last().end, lastEnd);
        for (int i = 0; i < periods.size(); ++i) {
            const PayPeriod& p = periods[i];
            QCOMPARE(p.number, i + 1);
            QCOMPARE(p.payment, p.end);
            QCOMPARE(p.end.year(), year);
            if (i > 0)
                QCOMPARE(p.start, periods[i - 1].end.addDays(1));
            QCOMPARE(payroll::PeriodProblem(p, year, periods), QString());
        }
    }

    void februaryFortnightEndsWithTheMonth_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("lastDay");
        QTest::newRow("common year") << 2026 << 28;
        QTest::newRow("leap year") << 2028 << 29;
        QTest::newRow("century, not leap") << 2100 << 28;
    }

    void februaryFortnightEndsWithTheMonth()
    {
        QFETCH(int, year);
        QFETCH(int, lastDay);
        const QList<PayPeriod> fortnights = payroll::LayOutYear(payroll::kSemiMonthly, year);
        QCOMPARE(fortnights[3].start, d(year, 2, 16));
        QCOMPARE(fortnights[3].end, d(year, 2, lastDay));
        QCOMPARE(fortnights[4].start, d(year, 3, 1));
        const QList<PayPeriod> tens = payroll::LayOutYear(payroll::kTenDays, year);
        QCOMPARE(tens[5].start, d(year, 2, 21));
        QCOMPARE(tens[5].end, d(year, 2, lastDay));
    }

    // The next year goes on from the last period laid out, whatever day the weeks start on.
    void nextYearCarriesOnFromTheLastPeriod()
    {
        for (int periodicity : {payroll::kWeekly, payroll::kFortnightly14}) {
            const QList<PayPeriod> first = payroll::LayOutYear(periodicity, 2026, Qt::Wednesday);
            const QList<PayPeriod> next = payroll::LayOutYear(periodicity, 2027, Qt::Monday, first.last().end);
            QCOMPARE(next.first().start, first.last().end.addDays(1));
            QCOMPARE(next.first().number, 1);
            QCOMPARE(next.last().end.year(), 2027);
            QVERIFY(next.last().end.addDays(periodicity == payroll::kWeekly ? 7 : 14).year() == 2028);
            // A gap of years is bridged in the same rhythm, without periods outside the year.
            const int length = periodicity == payroll::kWeekly ? 7 : 14;
            const QList<PayPeriod> later = payroll::LayOutYear(periodicity, 2030, Qt::Monday, first.last().end);
            QCOMPARE(later.first().end.year(), 2030);
            QVERIFY(later.first().start.year() >= 2029);
            QCOMPARE(first.last().end.addDays(1).daysTo(later.first().start) % length, 0);
        }
    }

    void periodicitiesWithoutALayout()
    {
        for (int periodicity : {0, 1, 6, 7, 8, 9, 11, 12}) {
            QVERIFY(!payroll::CanLayOut(periodicity));
            QVERIFY(payroll::LayOutYear(periodicity, 2026).isEmpty());
        }
        QVERIFY(payroll::LayOutYear(payroll::kMonthly, 0).isEmpty());
    }

    void periodProblems_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("payment");
        QTest::addColumn<QString>("problem");  // a part of the message; empty: accepted
        QTest::newRow("fits between") << d(2026, 1, 16) << d(2026, 1, 31) << d(2026, 1, 30) << "";
        QTest::newRow("overlaps the first") << d(2026, 1, 10) << d(2026, 1, 20) << d(2026, 1, 20)
                                            << "Se encima con el periodo 1 (01/01/2026 al 15/01/2026)";
        QTest::newRow("covers the last") << d(2026, 1, 31) << d(2026, 2, 20) << d(2026, 2, 20)
                                         << "Se encima con el periodo 3 (01/02/2026 al 15/02/2026)";
        QTest::newRow("end before start") << d(2026, 1, 31) << d(2026, 1, 16) << d(2026, 1, 31)
                                          << "La fecha final (16/01/2026) es anterior a la inicial (31/01/2026)";
        QTest::newRow("paid the next year") << d(2026, 1, 16) << d(2026, 1, 31) << d(2027, 1, 5)
                                            << "La fecha de pago (05/01/2027) no es del año 2026";
        QTest::newRow("no payment date") << d(2026, 1, 16) << d(2026, 1, 31) << QDate() << "fecha de pago";
    }

    void periodProblems()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, payment);
        QFETCH(QString, problem);
        const QList<PayPeriod> others{{1, d(2026, 1, 1), d(2026, 1, 15), d(2026, 1, 15)},
                                      {3, d(2026, 2, 1), d(2026, 2, 15), d(2026, 2, 15)}};
        const QString found = payroll::PeriodProblem({2, start, end, payment}, 2026, others);
        if (problem.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }
};

QTEST_GUILESS_MAIN(PeriodsTest)
#include "tst_periods.moc"

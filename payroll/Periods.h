#pragma once
// The pay periods of a year as plain functions: how a year is laid out for a periodicity, and
// what makes a period unacceptable beside the others of its periodicity. Storing them is the
// data layer's (db/Periods.h).
#include <QDate>
#include <QList>
#include <QString>

namespace payroll {

// Periodicity indexes (the employee's list position, 1 Diario .. 11 Otra Periodicidad) that a
// year can be laid out for.
inline constexpr int kWeekly = 2;
inline constexpr int kFortnightly14 = 3;  // catorcenal
inline constexpr int kSemiMonthly = 4;    // quincenal
inline constexpr int kMonthly = 5;
inline constexpr int kTenDays = 10;  // decenal
// Extraordinary payrolls (aguinaldo, PTU, a leaving employee's pay) are paid with periodicity
// "99 Otra Periodicidad", whatever the employee's own.
inline constexpr int kOtherPeriodicity = 11;

struct PayPeriod {
    int number = 0;  // 1.. within its periodicity and year
    QDate start;
    QDate end;
    QDate payment;  // laid out as the period's last day; the operator may move it
};

// Whether LayOutYear knows the periodicity.
bool CanLayOut(int periodicity);

// The ordinary periods of `year`, numbered from 1, each paid on its last day.
// - Weekly and catorcenal periods belong to the year their last day falls in, so the first may
//   start in the December before and the year has 52 or 53 weeks (26 or 27 catorcenas). Without
//   `continueAfter` the first starts on the last `weekStart` day on or before January 1st; with
//   it (the last day of the year before's last period) the year carries on from the next day.
// - Quincenal: the 1st to the 15th and the 16th to the month's last day (February's 28th or 29th).
// - Mensual: each month. Decenal: the 1st to the 10th, the 11th to the 20th, the 21st to the
//   month's end.
// Empty for a periodicity it does not know or an invalid year.
QList<PayPeriod> LayOutYear(int periodicity, int year, Qt::DayOfWeek weekStart = Qt::Monday,
                            const QDate& continueAfter = {});

// Why `period` cannot be one of `year`'s beside `others` of the same periodicity (another
// period it overlaps, an end before its start, a payment date outside the year, a missing
// date), in Spanish for the operator; empty when it can. A period is not compared with itself
// (same number) among `others`.
QString PeriodProblem(const PayPeriod& period, int year, const QList<PayPeriod>& others);

}  // namespace payroll

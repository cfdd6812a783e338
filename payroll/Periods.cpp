#include "payroll/Periods.h"

namespace payroll {
namespace {

QString shown(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

// Periods of `length` days, one after the other from `first`, while their last day is in `year`.
QList<PayPeriod> runOf(int length, QDate first, int year)
{
    QList<PayPeriod> out;
    while (first.addDays(length - 1).year() <= year) {
        const QDate end = first.addDays(length - 1);
        if (end.year() == year)
            out.append({int(out.size()) + 1, first, end, end});
        first = end.addDays(1);
    }
    return out;
}

// Each month cut at the given first days (1 and 16 for quincenal; 1, 11 and 21 for decenal).
QList<PayPeriod> monthsCut(int year, const QList<int>& firstDays)
{
    QList<PayPeriod> out;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(year, month, 1);
        for (int i = 0; i < firstDays.size(); ++i) {
            const QDate start(year, month, firstDays[i]);
            const QDate end = i + 1 < firstDays.size() ? QDate(year, month, firstDays[i + 1] - 1)
                                                       : QDate(year, month, first.daysInMonth());
            out.append({int(out.size()) + 1, start, end, end});
        }
    }
    return out;
}

}  // namespace

bool CanLayOut(int periodicity)
{
    switch (periodicity) {
    case kWeekly:
    case kFortnightly14:
    case kSemiMonthly:
    case kMonthly:
    case kTenDays:
        return true;
    default:
        return false;
    }
}

QList<PayPeriod> LayOutYear(int periodicity, int year, Qt::DayOfWeek weekStart, const QDate& continueAfter)
{
    if (year < 1900 || year > 9999)
        return {};
    switch (periodicity) {
    case kWeekly:
    case kFortnightly14: {
        const int length = periodicity == kWeekly ? 7 : 14;
        QDate first;
        if (continueAfter.isValid()) {
            first = continueAfter.addDays(1);
        } else {
            const QDate newYear(year, 1, 1);
            first = newYear.addDays(-((newYear.dayOfWeek() - int(weekStart) + 7) % 7));
        }
        // A year laid out after a gap (or far ahead) starts within its own reach.
        while (first.addDays(length - 1).year() < year)
            first = first.addDays(length);
        return runOf(length, first, year);
    }
    case kSemiMonthly:
        return monthsCut(year, {1, 16});
    case kMonthly:
        return monthsCut(year, {1});
    case kTenDays:
        return monthsCut(year, {1, 11, 21});
    default:
        return {};
    }
}

QString PeriodProblem(const PayPeriod& period, int year, const QList<PayPeriod>& others)
{
    if (!period.start.isValid() || !period.end.isValid() || !period.payment.isValid())
        return QStringLiteral("El periodo necesita su fecha inicial, su fecha final y su fecha de pago.");
    if (period.end < period.start)
        return QStringLiteral("La fecha final (%1) es anterior a la inicial (%2).")
            .arg(shown(period.end), shown(period.start));
    if (period.payment.year() != year)
        return QStringLiteral("La fecha de pago (%1) no es del año %2.").arg(shown(period.payment)).arg(year);
    for (const PayPeriod& other : others) {
        if (other.number == period.number)
            continue;
        if (period.start <= other.end && other.start <= period.end)
            return QStringLiteral("Se encima con el periodo %1 (%2 al %3).")
                .arg(other.number)
                .arg(shown(other.start), shown(other.end));
    }
    return {};
}

}  // namespace payroll

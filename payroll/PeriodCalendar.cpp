/*
 * Implements the three operations on the year's periods: laying out a year, adding an
 * extraordinary period and moving a payment date. Each one validates what it gets with
 * PeriodProblem and against the periods already stored before making a single write call. Refusals
 * come back through tell as a Spanish sentence, with dates shown as day/month/year. storeFailure
 * turns the source's last SQLite code into text, so it must be called right after the write that
 * failed.
 */
#include "payroll/PeriodCalendar.h"

#include "db/FileProblems.h"
#include "db/Periods.h"
#include "payroll/Periods.h"

#include <algorithm>

namespace payroll {
namespace {

QString shown(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

// `reason` is optional: a null pointer drops the text and leaves only the false return.
void tell(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

QString storeFailure(db::DataSource& source)
{
    return QStringLiteral("No se pudieron guardar los periodos: %1").arg(db::DescribeSqliteCode(source.lastErrorCode()));
}

// Keeps the number and the three dates; the id, year and state are dropped.
PayPeriod payPeriodOf(const db::StoredPeriod& p) { return {p.number, p.start, p.end, p.payment}; }

}  // namespace

bool GeneratePeriods(db::DataSource& source, int periodicity, int year, Qt::DayOfWeek weekStart, QString* reason)
{
    if (!CanLayOut(periodicity)) {
        tell(reason, QStringLiteral("Esa periodicidad no tiene periodos que generar: sus pagos se capturan como "
                                    "periodos extraordinarios."));
        return false;
    }
    // Any ordinary period already stored for the year refuses the whole year; a year is never
    // topped up.
    const QList<db::StoredPeriod> existing = db::OrdinaryPeriods(source, periodicity, year);
    if (!existing.isEmpty()) {
        tell(reason, QStringLiteral("Los periodos de %1 ya están generados (%2 periodos, del %3 al %4).")
                         .arg(year)
                         .arg(existing.size())
                         .arg(shown(existing.first().start), shown(existing.last().end)));
        return false;
    }
    // Weekly and catorcenal years continue from the last stored period of the year before; the
    // rest get a null date, so LayOutYear works from `weekStart` and the calendar.
    const bool byWeeks = periodicity == kWeekly || periodicity == kFortnightly14;
    const QList<db::StoredPeriod> before = db::OrdinaryPeriods(source, periodicity, year - 1);
    const QList<db::StoredPeriod> after = db::OrdinaryPeriods(source, periodicity, year + 1);
    const QList<PayPeriod> laidOut =
        LayOutYear(periodicity, year, weekStart, byWeeks && !before.isEmpty() ? before.last().end : QDate());
    if (laidOut.isEmpty()) {
        tell(reason, QStringLiteral("No se pudieron generar los periodos de %1.").arg(year));
        return false;
    }
    // Each laid-out period is checked against the year and against its siblings, and the first
    // problem stops everything before anything is stored.
    for (const PayPeriod& p : laidOut) {
        const QString problem = PeriodProblem(p, year, laidOut);
        if (!problem.isEmpty()) {
            tell(reason, QStringLiteral("Periodo %1: %2").arg(p.number).arg(problem));
            return false;
        }
    }
    // The neighbouring years may have been laid out on other days (a company that changed its
    // weeks): never two periods of one periodicity on the same day.
    for (const QList<db::StoredPeriod>* neighbours : {&before, &after})
        for (const db::StoredPeriod& other : *neighbours)
            for (const PayPeriod& p : laidOut)
                if (p.start <= other.end && other.start <= p.end) {
                    tell(reason, QStringLiteral("El periodo %1 (%2 al %3) se encimaría con el periodo %4 de %5 "
                                                "(%6 al %7).")
                                     .arg(p.number)
                                     .arg(shown(p.start), shown(p.end))
                                     .arg(other.number)
                                     .arg(other.year)
                                     .arg(shown(other.start), shown(other.end)));
                    return false;
                }

    QList<db::StoredPeriod> rows;
    for (const PayPeriod& p : laidOut) {
        db::StoredPeriod row;
        row.periodicity = periodicity;
        row.year = year;
        row.number = p.number;
        row.start = p.start;
        row.end = p.end;
        row.payment = p.payment;
        rows.append(row);
    }
    // The whole year goes in one call.
    if (!db::InsertPeriods(source, rows)) {
        tell(reason, storeFailure(source));
        return false;
    }
    // The week start is kept only for weekly periodicities when the year did not carry on from the
    // one before, that is, only when `weekStart` was actually used.
    if (byWeeks && before.isEmpty())
        db::SetCompanyWeekStart(source, int(weekStart));
    return true;
}

bool AddExtraordinaryPeriod(db::DataSource& source, const QDate& start, const QDate& end, const QDate& payment,
                            const QString& description, qint64* id, QString* reason)
{
    // Without a valid payment date the year is 0, and that is what PeriodProblem is given.
    const int year = payment.isValid() ? payment.year() : 0;
    const QString problem = PeriodProblem({0, start, end, payment}, year, {});
    if (!problem.isEmpty()) {
        tell(reason, problem);
        return false;
    }
    // One end of the period must fall in the payment's year. For example, 20/12 to 05/01 paid on
    // 05/01 passes, because its end does.
    if (start.year() != year && end.year() != year) {
        tell(reason, QStringLiteral("La fecha de pago (%1) no es del año del periodo.").arg(shown(payment)));
        return false;
    }
    // The maximum plus one, not the count plus one, so gaps never produce a duplicate. For
    // example, existing numbers 1, 2 and 5 give 6.
    int number = 0;
    for (const db::StoredPeriod& p : db::ExtraordinaryPeriods(source, year))
        number = std::max(number, p.number);
    db::StoredPeriod row;
    row.periodicity = kOtherPeriodicity;
    row.year = year;
    row.number = number + 1;
    row.extraordinary = true;
    row.start = start;
    row.end = end;
    row.payment = payment;
    // A blank description becomes the default one.
    row.description = description.trimmed().isEmpty() ? QStringLiteral("Nómina extraordinaria") : description.trimmed();
    if (!db::InsertPeriods(source, {row})) {
        tell(reason, storeFailure(source));
        return false;
    }
    // The id is read back as the year's last extraordinary period, which relies on that list
    // putting the new row last; it is 0 when the list is empty.
    if (id) {
        const QList<db::StoredPeriod> stored = db::ExtraordinaryPeriods(source, year);
        *id = stored.isEmpty() ? 0 : stored.last().id;
    }
    return true;
}

bool MovePeriodPayment(db::DataSource& source, qint64 id, const QDate& payment, QString* reason)
{
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, id);
    if (!period) {
        tell(reason, QStringLiteral("El periodo ya no existe."));
        return false;
    }
    if (period->state == db::PeriodState::Closed) {
        tell(reason, QStringLiteral("El periodo %1 de %2 está cerrado: su fecha de pago ya no cambia.")
                         .arg(period->number)
                         .arg(period->year));
        return false;
    }
    // Only the payment date changes; the start and end stay, and the period is checked against its
    // own year alone.
    PayPeriod moved = payPeriodOf(*period);
    moved.payment = payment;
    const QString problem = PeriodProblem(moved, period->year, {});
    if (!problem.isEmpty()) {
        tell(reason, problem);
        return false;
    }
    if (!db::SetPeriodPayment(source, id, payment)) {
        tell(reason, storeFailure(source));
        return false;
    }
    return true;
}

}  // namespace payroll

#pragma once

// The pay periods of each year and periodicity (table Periodos) and each change of a period's
// state (Periodos_cambios). A periodicity is the employee's list position (4 quincenal, ...);
// extraordinary payrolls (aguinaldo, PTU, a leaving employee's pay) are periods of their own,
// numbered apart, under "Otra Periodicidad". Laying a year out and checking a period's dates
// are the payroll's (payroll/Periods.h, payroll/PeriodCalendar.h); this only stores them.

#include "db/DataSource.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace db {

// abierto -> calculado -> timbrado (a receipt of it stamped) -> cerrado.
enum class PeriodState { Open, Calculated, Stamped, Closed };

// "abierto", "calculado", "timbrado", "cerrado": the texts stored.
QString PeriodStateText(PeriodState state);
std::optional<PeriodState> PeriodStateFromText(const QString& text);

struct StoredPeriod {
    qint64 id = 0;
    int periodicity = 0;
    int year = 0;
    int number = 0;
    bool extraordinary = false;  // TipoNomina E
    QDate start, end, payment;
    PeriodState state = PeriodState::Open;
    QString description;  // what an extraordinary period pays ("Aguinaldo 2026")
};

// The ordinary periods of a periodicity and year, by number.
QList<StoredPeriod> OrdinaryPeriods(DataSource& source, int periodicity, int year);
// The extraordinary periods paid in `year`, by number.
QList<StoredPeriod> ExtraordinaryPeriods(DataSource& source, int year);
std::optional<StoredPeriod> PeriodById(DataSource& source, qint64 id);

// Stores `periods` (their ids are ignored) as new periods, all of them or none, each "abierto"
// with its first change recorded. False when a statement failed (a period of the same
// periodicity, year, kind and number exists, the database is locked): nothing is stored.
bool InsertPeriods(DataSource& source, const QList<StoredPeriod>& periods);

// Records a change of the period's state with its time and reason (on the caller's transaction
// when there is one). Nothing is written when the state is the same. False when it failed.
bool SetPeriodState(DataSource& source, qint64 id, PeriodState state, const QString& reason = {});

// The employees the period does not pay, with the reason given, by code.
QHash<qint64, QString> UnpaidInPeriod(DataSource& source, qint64 periodo);
// Marks the employee as not paid by the period, with the reason (replacing an earlier mark), or
// takes the mark away when `reason` is empty. False when it failed.
bool SetUnpaidInPeriod(DataSource& source, qint64 periodo, qint64 codigo, const QString& reason);

// Moves a period's payment date. False when it failed.
bool SetPeriodPayment(DataSource& source, qint64 id, const QDate& payment);

// The periodicity most employees are paid by (quincenal on a tie, and when there are none).
int MostCommonPeriodicity(DataSource& source);

// The day the company's weeks start on (1 Monday .. 7 Sunday; Monday when it never chose).
int CompanyWeekStart(DataSource& source);
bool SetCompanyWeekStart(DataSource& source, int day);

} // namespace db

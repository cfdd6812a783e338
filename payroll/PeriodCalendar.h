#pragma once
// The year's pay periods as the operator keeps them: a year laid out for a periodicity, an
// extraordinary period added on any date, a payment date moved. Each checks what it is given
// against the periods already stored and stores all of it or nothing; the reason for a refusal
// is a Spanish sentence for the operator.
#include "db/DataSource.h"

#include <QDate>
#include <QString>

namespace payroll {

// Lays out and stores `year`'s ordinary periods of `periodicity` (payroll/Periods.h). Weekly and
// catorcenal years carry on from the year before when it is laid out, else start on
// `weekStart`, which the company keeps as its choice. Refused when the year is laid out
// already, the periodicity has no periods, or a period would overlap one of the neighbouring
// years'.
bool GeneratePeriods(db::DataSource& source, int periodicity, int year, Qt::DayOfWeek weekStart, QString* reason);

// Adds an extraordinary period (TipoNomina E, periodicity "Otra Periodicidad") of the year of
// its payment date, numbered after that year's others; `id` gets its id. Refused when its
// dates are missing, its end is before its start or it is paid outside the period's year.
bool AddExtraordinaryPeriod(db::DataSource& source, const QDate& start, const QDate& end, const QDate& payment,
                            const QString& description, qint64* id, QString* reason);

// Moves the payment date of a period not closed; refused outside its year.
bool MovePeriodPayment(db::DataSource& source, qint64 id, const QDate& payment, QString* reason);

}  // namespace payroll

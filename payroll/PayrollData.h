#pragma once
// What the calculation reads and stores, shared by the calculation form and the receipt form:
// the figures the law sets for a payment date, the employee as his pay needs him, and an
// employee's stored lines, which remember the payment date they were computed with.
#include "db/MasterData.h"
#include "db/Payroll.h"
#include "payroll/Calculo.h"

#include <QDate>

namespace payroll {

// What the law sets for a payment on one date.
struct TaxFigures {
    YearTariff tariff;  // of the payment's year
    Figures figures;    // in force that day; the company row's when no row is
};

// Read afresh from the payroll database (the working folder's, or `source`'s).
TaxFigures TaxFiguresOn(const QDate& payment);
TaxFigures TaxFiguresOn(db::DataSource& source, const QDate& payment);

// Whether a pay computed with `a` is computed alike with `b`: the same tariff brackets and the
// same UMA, minimum wages and employment subsidy (whatever dates they carry).
bool SameFigures(const TaxFigures& a, const TaxFigures& b);

// The employee of a period's calculation as the pay functions take him, his bonuses in `bonuses`.
EmployeePay PayOf(const db::EmployeeForPay& employee, Bonuses* bonuses);

// The employee as his pay needs him; false when he is not in Empleados.
bool EmployeePayOf(qint64 codigo, EmployeePay* employee);

// The Nom_proc rows of `lines`, with the totals as the calculation shows them and the payment
// date they were computed with.
QList<db::PayrollRow> StoredRows(const QList<PayrollLine>& lines, const QDate& payment);

// A stored row as a line of the calculation, stored again exactly as read.
PayrollLine LineOf(const db::PayrollRow& row);

// The employee's stored lines with the payment date they were computed with (null when they
// were stored before it was kept).
QList<PayrollLine> StoredLines(qint64 codigo, QDate* computedOn = nullptr);

// Makes the employee's stored IMSS and ISR lines again with the figures of `payment` and stores
// them with that date; the perceptions stay as stored. False, with the reason in Spanish, when
// the employee or his lines are missing or the lines could not be stored.
bool RecalculateStored(qint64 codigo, const QDate& payment, QString* reason);

}  // namespace payroll

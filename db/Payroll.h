#pragma once

// The statements that store a period's payroll: an employee's lines and his
// overtime capture. Each replaces the employee's rows in one transaction, so
// a failure half-way leaves the rows stored before in place.

#include "db/DataSource.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db {

// One Nom_proc row, its thirteen columns.
struct PayrollRow {
    qint64 codigo = 0;
    QString concepto;
    QString descConcepto;
    QString tipoConc;  // "Percepción" or "Deducción"
    int dias = 0;
    double impteGrab = 0;
    double impteExe = 0;
    double importe = 0;
    QString totalPerce;  // the totals as the form shows them, the same on every row
    QString totalDeduc;
    double netoPago = 0;
    // On the ISR line: the employment subsidy caused in the period (0 on the others).
    double subsidioCausado = 0;
    // The payment date whose figures (tariff, subsidy, UMA) the lines were computed with; null for
    // lines stored before it was kept.
    QDate fchPago;
    // The period the lines are of (0: none, the calculation form's own), and whether the line was
    // added by hand to that period's calculation (it survives a recalculation of the period).
    qint64 periodo = 0;
    bool byHand = false;
};

// Deletes the employee's Nom_proc rows and inserts `rows` in order, all or nothing.
bool ReplacePayrollLines(DataSource& source, qint64 codigo, const QList<PayrollRow>& rows);

// The employee's lines of a calculated period (Nom_periodo), in the order they were stored.
QList<PayrollRow> PeriodLinesOf(DataSource& source, qint64 periodo, qint64 codigo);

// The period's lines of every employee, by employee and in the order they were stored; only
// those added by hand when `byHandOnly`.
QList<PayrollRow> AllPeriodLines(DataSource& source, qint64 periodo, bool byHandOnly = false);

// Inside the caller's transaction: makes `rows` the employee's lines of the period, and his
// current lines (Nom_proc) a copy of them marked with the period, so the two never disagree.
// False when a statement failed (the caller's transaction then rolls back).
bool StorePeriodLines(DataSource& source, qint64 periodo, qint64 codigo, const QList<PayrollRow>& rows);

// The employee's stored lines, in the order they were inserted.
QList<PayrollRow> PayrollLinesOf(DataSource& source, qint64 codigo);

// One TiempoExtra row: the three blocks of overtime as captured.
struct OvertimeRow {
    qint64 codigo = 0;
    QString concepto;
    QString dia[3];
    QString tipo[3];
    int hora[3] = {0, 0, 0};
    double impte[3] = {0, 0, 0};
};

// Deletes the employee's TiempoExtra row and inserts `row`, all or nothing.
bool ReplaceOvertime(DataSource& source, const OvertimeRow& row);

// The employee's overtime row; false when he has none.
bool OvertimeOf(DataSource& source, qint64 codigo, OvertimeRow* row);

} // namespace db

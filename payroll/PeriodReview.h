#pragma once
// What the operator reviews of a calculated period: one row per employee with his days,
// perceptions, deductions, ISR withheld, subsidy caused, IMSS, net and his receipt's state,
// summed in cents from the period's stored lines.
#include "db/DataSource.h"
#include "db/Periods.h"

#include <QList>
#include <QString>

namespace payroll {

struct ReviewRow {
    qint64 codigo = 0;
    QString nombre;
    int dias = 0;
    // In cents.
    qint64 percepciones = 0;
    qint64 deducciones = 0;
    qint64 isr = 0;
    qint64 subsidio = 0;
    qint64 imss = 0;
    qint64 neto = 0;
    QString receipt;  // the state of his latest receipt of the period; empty without one
    // What the operator should look at before stamping, in Spanish; empty when nothing: no
    // lines, a net of 0 or less, no ISR withheld above the minimum wage, a refused receipt.
    QString exception;
    QString unpaid;  // why the period does not pay him, when the operator said so
};

// Every employee of the period's periodicity (those without lines too) and anyone else with
// lines in it, by code.
QList<ReviewRow> ReviewOf(db::DataSource& source, const db::StoredPeriod& period);

// The column sums of `rows` (codigo 0, no name, no days).
ReviewRow ReviewTotals(const QList<ReviewRow>& rows);

// What keeps the period from closing: each employee it should pay who has neither a stamped
// receipt of it nor the operator's word that it does not pay him, a line each ("12 ANA RUIZ:
// sin recibo timbrado"); empty when it can close.
QStringList ClosingBlockers(db::DataSource& source, const db::StoredPeriod& period);

// Closes the period when nothing keeps it open, with the change on record: a closed period is
// read and printed, never calculated again. False with the reason in Spanish.
bool ClosePeriod(db::DataSource& source, qint64 periodId, QString* reason);

// Opens a closed period again, with the operator's reason on record. It goes back to
// "timbrado" when a receipt of it is stamped, else to "calculado" or "abierto" by its lines.
bool ReopenPeriod(db::DataSource& source, qint64 periodId, const QString& why, QString* reason);

}  // namespace payroll

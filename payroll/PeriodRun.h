#pragma once
// A whole period calculated at once: every employee of its periodicity gets the lines the
// calculation form would give him (his own bonuses, IMSS, ISR with the subsidy and exemption in
// force on the period's payment date), with the lines added by hand to his period kept, all
// stored in one transaction. An employee whose receipt of the period is stamped, pending or
// being stamped is left as he is; one whose data cannot give a receipt is listed with the reason
// and nothing is stored for him.
#include "db/DataSource.h"
#include "db/Payroll.h"

#include <QList>
#include <QString>

#include <functional>

namespace payroll {

enum class PeriodOutcome {
    Calculated,
    HasReceipt,  // a receipt of the period is stamped, pending or being stamped: left untouched
    Exception,   // his data cannot give a receipt: nothing stored for him
};

struct PeriodEmployee {
    qint64 codigo = 0;
    QString nombre;
    PeriodOutcome outcome = PeriodOutcome::Calculated;
    QString reason;  // for HasReceipt and Exception, in Spanish
};

struct PeriodRunResult {
    bool stored = false;     // the calculated employees' lines are stored
    bool cancelled = false;  // the operator stopped it before anything was stored
    QString reason;          // why nothing was stored, in Spanish
    QList<PeriodEmployee> employees;
};

// Calculates the ordinary period `periodId`. `progress` is told (employees done, employees in
// all) as each is computed and may answer false to cancel, which stores nothing. The period,
// when it was open, becomes "calculado". Refused for a closed or extraordinary period.
PeriodRunResult CalculatePeriod(db::DataSource& source, qint64 periodId,
                                const std::function<bool(int done, int total)>& progress = {});

// Stores one employee's lines of a period as the calculation form made them, with the receipt
// check of the whole period's calculation: refused (with the reason in Spanish) when the period
// is closed or his receipt of it is stamped, pending or being stamped.
bool StoreEmployeePeriod(db::DataSource& source, qint64 periodId, qint64 codigo, const QList<db::PayrollRow>& rows,
                         QString* reason);

}  // namespace payroll

#include "payroll/PeriodReview.h"

#include "db/MasterData.h"
#include "db/Payroll.h"
#include "db/Receipts.h"
#include "payroll/Calculo.h"

#include <QtMath>

namespace payroll {
namespace {

qint64 cents(double amount) { return qRound64(amount * 100.0); }

}  // namespace

QList<ReviewRow> ReviewOf(db::DataSource& source, const db::StoredPeriod& period)
{
    QList<ReviewRow> rows;
    const QHash<qint64, QString> names = db::EmployeeNames(source);
    for (const db::PayrollRow& line : db::AllPeriodLines(source, period.id)) {
        if (rows.isEmpty() || rows.last().codigo != line.codigo) {
            ReviewRow row;
            row.codigo = line.codigo;
            row.nombre = names.value(line.codigo);
            rows.append(row);
        }
        ReviewRow& row = rows.last();
        row.dias = std::max(row.dias, line.dias);
        const qint64 amount = cents(line.importe);
        const QString code = line.concepto.trimmed();
        if (line.tipoConc == kDeduction) {
            row.deducciones += amount;
            if (code == QLatin1String("002"))
                row.isr += amount;
            else if (code == QLatin1String("001"))
                row.imss += amount;
        } else {
            row.percepciones += amount;
        }
        row.subsidio += cents(line.subsidioCausado);
    }
    // The latest receipt of the period of each employee, read in one query.
    QHash<qint64, QString> receipts;
    for (const db::IssuedReceipt& r : db::ReceiptsOfPeriodDates(source, period.start, period.end))
        receipts.insert(r.codigo, db::ReceiptStateText(r.state));
    for (ReviewRow& row : rows) {
        row.neto = row.percepciones - row.deducciones;
        row.receipt = receipts.value(row.codigo);
    }
    return rows;
}

ReviewRow ReviewTotals(const QList<ReviewRow>& rows)
{
    ReviewRow total;
    for (const ReviewRow& r : rows) {
        total.percepciones += r.percepciones;
        total.deducciones += r.deducciones;
        total.isr += r.isr;
        total.subsidio += r.subsidio;
        total.imss += r.imss;
        total.neto += r.neto;
    }
    return total;
}

}  // namespace payroll

#include "payroll/PeriodReview.h"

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
    for (const db::NamedPeriodRow& named : db::AllPeriodLines(source, period.id)) {
        const db::PayrollRow& line = named.row;
        if (rows.isEmpty() || rows.last().codigo != line.codigo) {
            ReviewRow row;
            row.codigo = line.codigo;
            row.nombre = named.nombre;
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
    for (ReviewRow& row : rows) {
        row.neto = row.percepciones - row.deducciones;
        const QList<db::IssuedReceipt> receipts = db::ReceiptsOfPeriod(source, row.codigo, period.start, period.end);
        if (!receipts.isEmpty())
            row.receipt = db::ReceiptStateText(receipts.last().state);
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

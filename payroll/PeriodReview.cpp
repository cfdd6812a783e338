/*
 * Builds a period's review, with one row per employee that merges the stored lines of the period,
 * the employees its periodicity should pay, the unpaid marks and the receipts issued within its
 * dates. It then flags the rows the operator must look at. Money is summed in integer cents, so
 * the totals add up exactly. ClosingBlockers reuses ReviewOf. ClosePeriod and ReopenPeriod read,
 * check and change the state inside one transaction, with a note on record.
 */
#include "payroll/PeriodReview.h"

#include "db/MasterData.h"
#include "db/Payroll.h"
#include "db/Receipts.h"
#include "payroll/Calculo.h"
#include "payroll/PayrollData.h"

#include <QHash>
#include <QMap>
#include <QtMath>

namespace payroll {
namespace {

// Rounds rather than truncates, so a double just below a whole cent still counts as that cent.
qint64 cents(double amount) { return qRound64(amount * 100.0); }

}  // namespace

QList<ReviewRow> ReviewOf(db::DataSource& source, const db::StoredPeriod& period)
{
    // A map keyed by code, so the review comes out in ascending employee code.
    QMap<qint64, ReviewRow> byCode;
    const QHash<qint64, QString> names = db::EmployeeNames(source);
    for (const db::PayrollRow& line : db::AllPeriodLines(source, period.id)) {
        // The row is created the first time its employee appears.
        ReviewRow& row = byCode[line.codigo];
        row.codigo = line.codigo;
        row.nombre = names.value(line.codigo);
        // The days are the largest of the lines' days, never their sum.
        row.dias = std::max(row.dias, line.dias);
        const qint64 amount = cents(line.importe);
        const QString code = line.concepto.trimmed();
        // Every deduction adds to the deductions; "002" also adds to the ISR and "001" to the
        // IMSS. Any other type counts as a perception.
        if (line.tipoConc == kDeduction) {
            row.deducciones += amount;
            if (code == QLatin1String("002"))
                row.isr += amount;
            else if (code == QLatin1String("001"))
                row.imss += amount;
        } else {
            row.percepciones += amount;
        }
        // The subsidy is summed from every line, whatever its type.
        row.subsidio += cents(line.subsidioCausado);
    }
    // The employees the period should pay, with lines or not.
    const TaxFigures tax = TaxFiguresOn(source, period.payment);
    QHash<qint64, bool> aboveMinimum;
    // An extraordinary period expects nobody; its rows come only from lines and unpaid marks.
    if (!period.extraordinary)
        for (const db::EmployeeForPay& e : db::EmployeesPaidBy(source, period.periodicity)) {
            ReviewRow& row = byCode[e.codigo];
            row.codigo = e.codigo;
            row.nombre = e.nombre;
            EmployeePay pay;
            pay.sdi = e.sdi;
            // Only the SDI is filled in to test against the minimum wage for the employee's zone;
            // an employee missing from this hash counts as not above it.
            aboveMinimum.insert(e.codigo, !EarnsMinimumWage(pay, MinimumWageOf(tax.figures, e.zonaFrontera)));
        }
    const QHash<qint64, QString> unpaid = db::UnpaidInPeriod(source, period.id);
    for (auto it = unpaid.cbegin(); it != unpaid.cend(); ++it) {
        ReviewRow& row = byCode[it.key()];
        row.codigo = it.key();
        row.nombre = names.value(it.key());
        row.unpaid = it.value();
    }
    // The latest receipt of the period of each employee, read in one query.
    QHash<qint64, db::ReceiptState> receipts;
    // Receipts are matched by the period's dates, not its id; insert keeps the last one read for
    // each employee.
    for (const db::IssuedReceipt& r : db::ReceiptsOfPeriodDates(source, period.start, period.end))
        receipts.insert(r.codigo, r.state);

    QList<ReviewRow> rows;
    for (ReviewRow& row : byCode) {
        row.neto = row.percepciones - row.deducciones;
        const auto receipt = receipts.constFind(row.codigo);
        if (receipt != receipts.cend())
            row.receipt = db::ReceiptStateText(*receipt);
        // The first matching case wins, and an unpaid mark clears every one. For example, 1000.00
        // in perceptions and 1000.00 in deductions give a net of 0 and "Neto en cero o negativo".
        if (!row.unpaid.isEmpty())
            row.exception.clear();  // settled by the operator's word
        else if (row.percepciones == 0 && row.deducciones == 0)
            row.exception = QStringLiteral("Sin importes");
        else if (row.neto <= 0)
            row.exception = QStringLiteral("Neto en cero o negativo");
        else if (row.isr == 0 && aboveMinimum.value(row.codigo, false))
            row.exception = QStringLiteral("Sin ISR y gana más del mínimo");
        // A refused or unstamped receipt is flagged even on unpaid rows, added after any flag
        // already set.
        if (receipt != receipts.cend()
            && (*receipt == db::ReceiptState::Refused || *receipt == db::ReceiptState::NotStamped))
            row.exception = row.exception.isEmpty() ? QStringLiteral("Recibo %1").arg(row.receipt)
                                                    : row.exception + QStringLiteral("; recibo ") + row.receipt;
        rows.append(row);
    }
    return rows;
}

// Only the money columns are summed; the code, name, days and texts stay empty.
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

QStringList ClosingBlockers(db::DataSource& source, const db::StoredPeriod& period)
{
    QStringList blockers;
    // Every row not marked unpaid whose receipt text is not the stamped one blocks the close, and
    // a row with no receipt blocks it as well.
    for (const ReviewRow& row : ReviewOf(source, period))
        if (row.unpaid.isEmpty() && row.receipt != db::ReceiptStateText(db::ReceiptState::Stamped))
            blockers << QStringLiteral("%1 %2: %3")
                            .arg(row.codigo)
                            .arg(row.nombre, row.receipt.isEmpty() ? QStringLiteral("sin recibo timbrado")
                                                                    : QStringLiteral("recibo ") + row.receipt);
    return blockers;
}

bool ClosePeriod(db::DataSource& source, qint64 periodId, QString* reason)
{
    // The read, the checks and the state change share one transaction, so the period is checked in
    // the state it is closed from.
    db::Transaction transaction(source);
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, periodId);
    if (!transaction.active() || !period) {
        *reason = QStringLiteral("El periodo no se pudo leer; no se cerró.");
        return false;
    }
    if (period->state == db::PeriodState::Closed) {
        *reason = QStringLiteral("El periodo ya está cerrado.");
        return false;
    }
    // At most twelve blockers are listed. For example, 15 give twelve lines and "… y 3 más.".
    if (const QStringList blockers = ClosingBlockers(source, *period); !blockers.isEmpty()) {
        *reason = QStringLiteral("El periodo %1 no se cierra: a cada empleado le falta su recibo timbrado o que se "
                                 "marque sin pago.\n\n%2")
                      .arg(period->number)
                      .arg(blockers.mid(0, 12).join(u'\n')
                           + (blockers.size() > 12 ? QStringLiteral("\n… y %1 más.").arg(blockers.size() - 12)
                                                   : QString()));
        return false;
    }
    if (!db::SetPeriodState(source, periodId, db::PeriodState::Closed, QStringLiteral("Cerrar periodo"))
        || !transaction.commit()) {
        *reason = QStringLiteral("No se pudo cerrar el periodo.");
        return false;
    }
    return true;
}

bool ReopenPeriod(db::DataSource& source, qint64 periodId, const QString& why, QString* reason)
{
    db::Transaction transaction(source);
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, periodId);
    // A failed transaction, a missing period and one not closed all get the same message.
    if (!transaction.active() || !period || period->state != db::PeriodState::Closed) {
        *reason = QStringLiteral("El periodo no está cerrado.");
        return false;
    }
    if (why.trimmed().isEmpty()) {
        *reason = QStringLiteral("Escriba por qué se reabre el periodo: queda anotado.");
        return false;
    }
    // The state it goes back to is Open without lines and Calculated with them; any stamped
    // receipt within its dates makes it Stamped.
    db::PeriodState back = db::AllPeriodLines(source, periodId).isEmpty() ? db::PeriodState::Open
                                                                          : db::PeriodState::Calculated;
    for (const db::IssuedReceipt& r : db::ReceiptsOfPeriodDates(source, period->start, period->end))
        if (r.state == db::ReceiptState::Stamped)
            back = db::PeriodState::Stamped;
    if (!db::SetPeriodState(source, periodId, back, QStringLiteral("Reabierto: ") + why.trimmed())
        || !transaction.commit()) {
        *reason = QStringLiteral("No se pudo reabrir el periodo.");
        return false;
    }
    return true;
}

}  // namespace payroll

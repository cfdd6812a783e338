#include "payroll/PeriodRun.h"

#include "db/MasterData.h"
#include "db/Payroll.h"
#include "db/Periods.h"
#include "db/Receipts.h"
#include "payroll/PayrollData.h"

#include <QDate>
#include <QHash>

namespace payroll {
namespace {

// Each employee's receipt of the period that makes his lines final: stamped, pending (it may be
// stamped) or being stamped by another copy of the program right now. Read in one query.
QHash<qint64, db::IssuedReceipt> receiptsHolding(db::DataSource& source, const db::StoredPeriod& period)
{
    QHash<qint64, db::IssuedReceipt> out;
    for (const db::IssuedReceipt& r : db::ReceiptsOfPeriodDates(source, period.start, period.end))
        if (!out.contains(r.codigo)
            && (r.state == db::ReceiptState::Stamped || r.state == db::ReceiptState::Pending
                || r.state == db::ReceiptState::InProgress))
            out.insert(r.codigo, r);
    return out;
}

QString receiptReason(const db::IssuedReceipt& r)
{
    return QStringLiteral("Su recibo del periodo está %1 (%2%3): no se recalcula.")
        .arg(db::ReceiptStateText(r.state), r.serie)
        .arg(r.folio);
}

// Why the employee's data cannot give a receipt; empty when it can.
QString exceptionOf(const db::EmployeeForPay& e)
{
    if (e.rfc.isEmpty())
        return QStringLiteral("No tiene RFC.");
    if (e.sdi <= 0)
        return QStringLiteral("Su salario diario es 0.");
    if (PeriodDays(e.periodo) <= 0)
        return QStringLiteral("Su periodicidad no tiene días que pagar.");
    return {};
}

struct Computed {
    qint64 codigo = 0;
    QList<db::PayrollRow> rows;
};

}  // namespace

PeriodRunResult CalculatePeriod(db::DataSource& source, qint64 periodId,
                                const std::function<bool(int done, int total)>& progress)
{
    PeriodRunResult result;
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, periodId);
    if (!period) {
        result.reason = QStringLiteral("El periodo ya no existe.");
        return result;
    }
    if (period->state == db::PeriodState::Closed) {
        result.reason = QStringLiteral("El periodo %1 de %2 está cerrado: no se recalcula.")
                            .arg(period->number)
                            .arg(period->year);
        return result;
    }
    if (period->extraordinary) {
        result.reason = QStringLiteral("Una nómina extraordinaria no se calcula como un periodo ordinario.");
        return result;
    }

    const TaxFigures tax = TaxFiguresOn(source, period->payment);
    const QList<db::EmployeeForPay> employees = db::EmployeesPaidBy(source, period->periodicity);
    const QHash<qint64, db::IssuedReceipt> holding = receiptsHolding(source, *period);
    // What the operator added to this period for each employee stays; what was computed is made anew.
    QHash<qint64, QList<PayrollLine>> byHand;
    for (const db::PayrollRow& stored : db::AllPeriodLines(source, periodId, true))
        byHand[stored.codigo] << LineOf(stored);
    QList<Computed> computed;
    const int total = int(employees.size());
    for (int i = 0; i < total; ++i) {
        const db::EmployeeForPay& e = employees[i];
        PeriodEmployee outcome{e.codigo, e.nombre, PeriodOutcome::Calculated, {}};
        if (const auto receipt = holding.constFind(e.codigo); receipt != holding.cend()) {
            outcome.outcome = PeriodOutcome::HasReceipt;
            outcome.reason = receiptReason(*receipt);
        } else if (const QString problem = exceptionOf(e); !problem.isEmpty()) {
            outcome.outcome = PeriodOutcome::Exception;
            outcome.reason = problem;
        } else {
            Bonuses bonuses;
            const EmployeePay pay = PayOf(e, &bonuses);
            const double minimumWage = MinimumWageOf(tax.figures, pay.borderZone);
            QList<PayrollLine> lines = AutomaticLines(pay, bonuses, minimumWage, tax.figures.uma);
            lines << byHand.value(e.codigo);
            lines = WithIsr(pay, lines, tax.tariff.brackets, tax.figures);
            computed.append({e.codigo, StoredRows(lines, period->payment)});
        }
        result.employees.append(outcome);
        if (progress && !progress(i + 1, total)) {
            result.cancelled = true;
            result.reason = QStringLiteral("Cálculo cancelado: no se guardó nada.");
            return result;
        }
    }

    // One transaction, taken before the receipts are looked at again: a receipt reserved by
    // another copy of the program meanwhile keeps its employee's lines as they are.
    db::Transaction transaction(source);
    if (!transaction.active()) {
        result.reason = QStringLiteral("La base de datos está ocupada: no se guardó nada. Intente de nuevo.");
        return result;
    }
    const QHash<qint64, db::IssuedReceipt> holdingNow = receiptsHolding(source, *period);
    for (const Computed& c : computed) {
        if (const auto receipt = holdingNow.constFind(c.codigo); receipt != holdingNow.cend()) {
            for (PeriodEmployee& e : result.employees)
                if (e.codigo == c.codigo) {
                    e.outcome = PeriodOutcome::HasReceipt;
                    e.reason = receiptReason(*receipt);
                }
            continue;
        }
        if (!db::StorePeriodLines(source, periodId, c.codigo, c.rows)) {
            result.reason = QStringLiteral("No se pudieron guardar los importes del periodo: no se guardó nada.");
            return result;
        }
    }
    if (period->state == db::PeriodState::Open
        && !db::SetPeriodState(source, periodId, db::PeriodState::Calculated, QStringLiteral("Calcular periodo"))) {
        result.reason = QStringLiteral("No se pudo anotar el periodo como calculado: no se guardó nada.");
        return result;
    }
    if (!transaction.commit()) {
        result.reason = QStringLiteral("No se pudieron guardar los importes del periodo: no se guardó nada.");
        return result;
    }
    result.stored = true;
    return result;
}

bool StoreEmployeePeriod(db::DataSource& source, qint64 periodId, qint64 codigo, const QList<db::PayrollRow>& rows,
                         QString* reason)
{
    db::Transaction transaction(source);
    if (!transaction.active()) {
        *reason = QStringLiteral("La base de datos está ocupada: no se grabó nada. Intente de nuevo.");
        return false;
    }
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, periodId);
    if (!period || period->state == db::PeriodState::Closed) {
        *reason = QStringLiteral("El periodo está cerrado: no se grabó nada.");
        return false;
    }
    const QHash<qint64, db::IssuedReceipt> holding = receiptsHolding(source, *period);
    if (const auto receipt = holding.constFind(codigo); receipt != holding.cend()) {
        *reason = receiptReason(*receipt) + QStringLiteral(" No se grabó nada.");
        return false;
    }
    if (!db::StorePeriodLines(source, periodId, codigo, rows)
        || (period->state == db::PeriodState::Open
            && !db::SetPeriodState(source, periodId, db::PeriodState::Calculated, QStringLiteral("Conceptos Automaticos")))
        || !transaction.commit()) {
        *reason = QStringLiteral("No se grabaron los importes del periodo; el empleado conserva los que tenía.");
        return false;
    }
    return true;
}

}  // namespace payroll

/*
 * Reads and stores what the pay calculation works from: the tariff and legal figures in force on a
 * payment date, an employee's salary data from the employee query, and his stored lines turned
 * into Nom_proc rows and back. TaxFiguresOn builds the year tariffs from the tariff rows and falls
 * back on the company row's minimum wage and UMA. StoredRows and LineOf are the two directions of
 * one conversion. RecalculateStored chains the rest: it reads the employee and his lines, redoes
 * the IMSS deduction and the ISR with the figures of the payment date, and replaces the stored
 * rows. Every function except the overload of TaxFiguresOn that takes a source opens its own
 * DataSource.
 */
#include "payroll/PayrollData.h"

#include "db/DataSource.h"
#include "db/Queries.h"
#include "db/TaxYears.h"
#include "ui/Format.h"

namespace payroll {

namespace {
// Columns of the employee query.
enum EmpCol { kCodigo = 0, kSbc = 11, kSdi = 12, kPeriodo = 14, kZonaFrontera = 18 };
// The company query's minimum wage and UMA.
enum { kSalarioMinimo = 29, kValorUma = 30 };

// The picture for the perception and deduction totals; the formatted text is trimmed before it
// goes into every row.
const QString kFooter = QStringLiteral("9999,999.99");

// Compares only the amounts, never the date a Figures row takes effect, with exact double
// equality.
bool sameFigures(const Figures& a, const Figures& b)
{
    return a.uma == b.uma && a.minimumWage == b.minimumWage && a.borderMinimumWage == b.borderMinimumWage &&
           a.subsidyMonthly == b.subsidyMonthly && a.subsidyCeiling == b.subsidyCeiling;
}

// The sizes are compared first, so the loop never indexes past the shorter list; the brackets are
// then compared pairwise in order.
bool sameTariff(const QList<IsrBracket>& a, const QList<IsrBracket>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].lowerLimit != b[i].lowerLimit || a[i].fixedFee != b[i].fixedFee || a[i].rate != b[i].rate)
            return false;
    return true;
}

// Only deductions of concept "001" (after trimming) count; RecalculateStored replaces exactly
// these lines.
bool isImssLine(const PayrollLine& line)
{
    return line.tipo == kDeduction && line.concepto.trimmed() == QStringLiteral("001");
}
}  // namespace

TaxFigures TaxFiguresOn(const QDate& payment)
{
    db::DataSource source;
    return TaxFiguresOn(source, payment);
}

TaxFigures TaxFiguresOn(db::DataSource& source, const QDate& payment)
{
    QList<YearTariff> tariffs;
    // A new YearTariff starts whenever the year differs from the previous row's, so this relies on
    // each year's rows arriving together; a year split into two runs would give two entries.
    for (const db::TariffRow& r : db::TariffRows(source)) {
        if (tariffs.isEmpty() || tariffs.last().year != r.anio)
            tariffs.append(YearTariff{r.anio, {}});
        tariffs.last().brackets.append(IsrBracket{r.liminfe, r.cuotaFija, r.excedente});
    }
    QList<Figures> rows;
    for (const db::FiguresRow& f : db::FiguresRows(source))
        rows.append(Figures{f.vigencia, f.uma, f.salarioMinimo, f.salarioMinimoFrontera, f.subsidioMensual,
                            f.topeSubsidio});
    // When the company query returns no row, the fallback stays a default-constructed Figures.
    Figures company;
    const db::Rows firm = source.QueryArray(QString::fromLatin1(db::queries::kCompany));
    if (!firm.isEmpty()) {
        company.minimumWage = firm.first().value(kSalarioMinimo).toDouble();
        company.uma = firm.first().value(kValorUma).toDouble();
    }
    // The tariff of the payment's year, and the figures row in force on the payment date, or the
    // company fallback when none is.
    return {TariffForYear(tariffs, payment.year()), FiguresInForce(rows, payment, company)};
}

bool SameFigures(const TaxFigures& a, const TaxFigures& b)
{
    return sameFigures(a.figures, b.figures) && sameTariff(a.tariff.brackets, b.tariff.brackets);
}

// `bonuses` must point to a Bonuses; it is overwritten whole.
EmployeePay PayOf(const db::EmployeeForPay& e, Bonuses* bonuses)
{
    *bonuses = Bonuses{e.bonuses.punctuality, e.bonuses.punctualityRate, e.bonuses.attendance,
                       e.bonuses.attendanceRate, e.bonuses.vouchers, e.bonuses.vouchersRate};
    return EmployeePay{e.codigo, e.sdi, e.sbc, e.periodo, e.zonaFrontera};
}

bool EmployeePayOf(qint64 codigo, EmployeePay* employee)
{
    db::DataSource source;
    // Scans the whole employee query, and the first row with a matching code wins.
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kEmployees))) {
        if (row.value(kCodigo).toLongLong() != codigo)
            continue;
        employee->codigo = codigo;
        employee->sdi = row.value(kSdi).toDouble();
        employee->sbc = row.value(kSbc).toDouble();
        employee->periodicity = row.value(kPeriodo).toInt();
        // Only the value 1 means the border zone; any other value, including an empty one, does
        // not.
        employee->borderZone = row.value(kZonaFrontera).toInt() == 1;
        return true;
    }
    return false;
}

QList<db::PayrollRow> StoredRows(const QList<PayrollLine>& lines, const QDate& payment)
{
    // Every stored row carries the same footer: both totals, and the net rounded half away from
    // zero to two decimals.
    const Totals totals = SumLines(lines);
    const QString totalPerce = ui::FormatPicture(totals.percepciones, kFooter).trimmed();
    const QString totalDeduc = ui::FormatPicture(totals.deducciones, kFooter).trimmed();
    const double net = ui::RoundHalfAway(totals.neto(), 2);
    QList<db::PayrollRow> rows;
    for (const PayrollLine& l : lines) {
        db::PayrollRow r;
        r.codigo = l.codigo;
        r.concepto = l.concepto.trimmed();
        r.descConcepto = l.descripcion;
        r.tipoConc = l.tipo;
        r.dias = l.dias;
        r.impteGrab = l.baseGrav;
        r.impteExe = l.exentos;
        r.importe = StoredAmount(l);
        r.totalPerce = totalPerce;
        r.totalDeduc = totalDeduc;
        r.netoPago = net;
        r.subsidioCausado = l.subsidioCausado;
        r.fchPago = payment;
        r.byHand = l.byHand;
        rows << r;
    }
    return rows;
}

PayrollLine LineOf(const db::PayrollRow& r)
{
    // The type decides which constructor is used; for a deduction, the taxed and exempt columns
    // are not passed on.
    PayrollLine line = r.tipoConc == kDeduction
                           ? Deduction(r.codigo, r.dias, r.concepto, r.descConcepto, r.importe)
                           : Perception(r.codigo, r.dias, r.concepto, r.descConcepto, r.importe, r.impteGrab,
                                        r.impteExe);
    // Marks the line so that it is stored again exactly as it was read, not recomputed.
    line.asStored = true;
    line.subsidioCausado = r.subsidioCausado;
    line.byHand = r.byHand;
    return line;
}

QList<PayrollLine> StoredLines(qint64 codigo, QDate* computedOn)
{
    db::DataSource source;
    QList<PayrollLine> lines;
    // The date is the last row's fchPago; with no rows it stays a null QDate.
    QDate date;
    for (const db::PayrollRow& r : db::PayrollLinesOf(source, codigo)) {
        lines << LineOf(r);
        date = r.fchPago;
    }
    if (computedOn)
        *computedOn = date;
    return lines;
}

// `reason` must not be null on the refusing paths. The checks run in order: employee, then stored
// lines, then figures, so the first missing piece is the one reported.
bool RecalculateStored(qint64 codigo, const QDate& payment, QString* reason)
{
    EmployeePay employee;
    if (!EmployeePayOf(codigo, &employee)) {
        *reason = QStringLiteral("El empleado %1 ya no está en Empleados.").arg(codigo);
        return false;
    }
    QList<PayrollLine> lines = StoredLines(codigo);
    if (lines.isEmpty()) {
        *reason = QStringLiteral("El empleado %1 no tiene importes grabados.").arg(codigo);
        return false;
    }
    const TaxFigures tax = TaxFiguresOn(payment);
    const ImssQuotas imss = EmployeeImss(employee, MinimumWageOf(tax.figures, employee.borderZone), tax.figures.uma);
    for (PayrollLine& line : lines)
        if (isImssLine(line)) {
            // Both the amount and the deduction column take the IMSS withheld quota; clearing
            // asStored makes the line count as recomputed.
            line.importe = line.deducciones = imss.withheld;
            line.asStored = false;
        }
    // WithIsr recomputes the ISR over the whole list after the IMSS change, so the new withholding
    // is seen by it.
    lines = WithIsr(employee, lines, tax.tariff.brackets, tax.figures);
    db::DataSource source;
    if (!db::ReplacePayrollLines(source, codigo, StoredRows(lines, payment))) {
        *reason = QStringLiteral("No se grabaron los importes recalculados; el empleado conserva los que tenía.");
        return false;
    }
    return true;
}

}  // namespace payroll

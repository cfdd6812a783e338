#include "payroll/Calculo.h"

#include "ui/Format.h"

#include <algorithm>

namespace payroll {

int PeriodDays(int periodicity)
{
    static const int days[] = {0, 1, 7, 14, 15, 30, 60, 0, 0, 0, 10, 0};
    return periodicity >= 1 && periodicity <= 11 ? days[periodicity] : 0;
}

namespace {
// The leading number of a typed text; 0 when it does not begin with one.
double leadingNumber(const QString& text)
{
    QString number;
    bool point = false;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
        } else if (c == u'.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}
}  // namespace

double FractionValue(const QString& text)
{
    // The box sits beside "%": 10 is ten percent. A fraction below 1, as older set-ups typed it,
    // is taken as it is.
    const double value = leadingNumber(text);
    return value >= 1 ? value / 100 : value;
}

QString BonusRateProblem(const QString& text)
{
    const double value = leadingNumber(text);
    if (value > 100)
        return QStringLiteral("%1 % es más que el salario del periodo: escriba el porcentaje (10 es 10 %), de 0 a "
                              "100.")
            .arg(text.trimmed());
    return {};
}

double SUELDO(int days, double dailySalary) { return days * dailySalary; }

double PPUN(double dailySalary, const QString& fraction, int days)
{
    return (dailySalary * days) * FractionValue(fraction);
}

double PASIS(double dailySalary, const QString& fraction, int days)
{
    return (dailySalary * days) * FractionValue(fraction);
}

double VALES(const QString& fraction, int days, double minimumWage)
{
    return (minimumWage * FractionValue(fraction)) * days;
}

double CALCULAIMSS(double sbc, int days, double uma)
{
    const double threshold = uma * 3;
    const double excessBase = sbc > threshold ? sbc - threshold : 0;
    // Pensioners' medical care, sickness and maternity excess, cash benefits, disability and
    // life, severance at old age: added in this order.
    const double parts[] = {(sbc * 0.375) / 100 * days, (excessBase * 0.400) / 100 * days,
                            (sbc * 0.250) / 100 * days, (sbc * 0.625) / 100 * days,
                            (sbc * 1.125) / 100 * days};
    double total = 0;
    for (const double part : parts)
        total += part;
    return total;
}

double CALCULAISR(double base, int days, const QList<IsrBracket>& tariff)
{
    double lower = 0;
    double fee = 0;
    double rate = 0;
    for (const IsrBracket& bracket : tariff) {
        // Divide first, then multiply, so the period figures match the tariff published per day.
        const double periodLower = days > 0 ? bracket.lowerLimit / kDaysPerMonth * days : bracket.lowerLimit;
        const double periodFee = days > 0 ? bracket.fixedFee / kDaysPerMonth * days : bracket.fixedFee;
        if (periodLower < base) {
            lower = periodLower;
            fee = periodFee;
            rate = bracket.rate;
        }
    }
    return (base - lower) * rate / 100 + fee;
}

namespace {
PayrollLine line(qint64 codigo, int days, const QString& concepto, const QString& descripcion, double importe,
                 const QString& tipo)
{
    PayrollLine l;
    l.codigo = codigo;
    l.dias = days;
    l.concepto = concepto;
    l.descripcion = descripcion;
    l.importe = importe;
    l.tipo = tipo;
    return l;
}
}  // namespace

PayrollLine Perception(qint64 codigo, int days, const QString& concepto, const QString& descripcion,
                       double importe, double baseGrav, double exentos)
{
    PayrollLine l = line(codigo, days, concepto, descripcion, importe, kPerception);
    l.baseGrav = baseGrav;
    l.exentos = exentos;
    l.percepciones = importe;
    return l;
}

PayrollLine Deduction(qint64 codigo, int days, const QString& concepto, const QString& descripcion,
                      double importe)
{
    PayrollLine l = line(codigo, days, concepto, descripcion, importe, kDeduction);
    l.deducciones = importe;
    return l;
}

QList<PayrollLine> AutomaticLines(const EmployeePay& e, const Bonuses& b, double minimumWage, double uma)
{
    const int days = PeriodDays(e.periodicity);
    QList<PayrollLine> lines;
    const double salary = SUELDO(days, e.sdi);
    lines << Perception(e.codigo, days, QStringLiteral("001"), QStringLiteral("Sueldos, Salarios Rayas y Jornales"),
                        salary, salary, 0);
    auto bonus = [&](const QString& code, const QString& description, double amount) {
        PayrollLine line = Perception(e.codigo, days, code, description, amount, amount, 0);
        line.fromFraction = true;
        lines << line;
    };
    if (b.punctuality)
        bonus(QStringLiteral("010"), QStringLiteral("Premios por Puntualidad"),
              PPUN(e.sdi, b.punctualityFraction, days));
    if (b.attendance)
        bonus(QStringLiteral("049"), QStringLiteral("Premios por asistencia"),
              PASIS(e.sdi, b.attendanceFraction, days));
    if (b.vouchers)
        bonus(QStringLiteral("029"), QStringLiteral("Vales de despensa"), VALES(b.vouchersFraction, days, minimumWage));
    // The line stays at 0 for a minimum-wage earner, so the operator sees that nothing is withheld.
    lines << Deduction(e.codigo, days, QStringLiteral("001"), QStringLiteral("Seguridad social"),
                       EmployeeImss(e, minimumWage, uma).withheld);
    return lines;
}

bool EarnsMinimumWage(const EmployeePay& employee, double minimumWage)
{
    // Compared in cents: a salary typed as the minimum wage is the minimum wage.
    return minimumWage > 0 && ui::RoundHalfAway(employee.sdi, 2) <= ui::RoundHalfAway(minimumWage, 2);
}

ImssQuotas EmployeeImss(const EmployeePay& employee, double minimumWage, double uma)
{
    ImssQuotas q;
    q.quotas = CALCULAIMSS(employee.sbc, PeriodDays(employee.periodicity), uma);
    q.withheld = EarnsMinimumWage(employee, minimumWage) ? 0.0 : q.quotas;
    return q;
}

Totals SumLines(const QList<PayrollLine>& lines)
{
    Totals t;
    for (const PayrollLine& line : lines) {
        t.importe += line.importe;
        t.baseGrav += line.baseGrav;
        t.exentos += line.exentos;
        t.percepciones += line.percepciones;
        t.deducciones += line.deducciones;
    }
    return t;
}

YearTariff TariffForYear(const QList<YearTariff>& tariffs, int year)
{
    const YearTariff* chosen = nullptr;
    const YearTariff* earliest = nullptr;
    for (const YearTariff& t : tariffs) {
        if (t.year <= year && (!chosen || t.year > chosen->year))
            chosen = &t;
        if (!earliest || t.year < earliest->year)
            earliest = &t;
    }
    if (!chosen)
        chosen = earliest;
    return chosen ? *chosen : YearTariff{};
}

Figures FiguresInForce(const QList<Figures>& rows, const QDate& date, const Figures& fallback)
{
    const Figures* chosen = nullptr;
    for (const Figures& f : rows)
        if (f.validFrom.isValid() && f.validFrom <= date && (!chosen || f.validFrom > chosen->validFrom))
            chosen = &f;
    return chosen ? *chosen : fallback;
}

double MinimumWageOf(const Figures& figures, bool borderZone)
{
    return borderZone && figures.borderMinimumWage > 0 ? figures.borderMinimumWage : figures.minimumWage;
}

double EmploymentSubsidy(double taxable, int days, const Figures& figures)
{
    if (figures.subsidyMonthly <= 0)
        return 0;
    const double monthlyIncome = days > 0 ? taxable / days * kDaysPerMonth : taxable;
    if (monthlyIncome > figures.subsidyCeiling)
        return 0;
    return days > 0 ? figures.subsidyMonthly * days / kDaysPerMonth : figures.subsidyMonthly;
}

bool MinimumWageExempt(const EmployeePay& employee, const QList<PayrollLine>& lines, double minimumWage)
{
    if (!EarnsMinimumWage(employee, minimumWage))
        return false;
    return std::all_of(lines.begin(), lines.end(), [](const PayrollLine& l) {
        return l.baseGrav == 0 || (l.tipo == kPerception && l.concepto.trimmed() == QStringLiteral("001"));
    });
}

Withholding IsrWithholding(const EmployeePay& employee, const QList<PayrollLine>& lines,
                           const QList<IsrBracket>& tariff, const Figures& figures)
{
    // A periodicity without days gets 0 here, and CALCULAISR then taxes on the monthly tariff.
    const int days = PeriodDays(employee.periodicity);
    Withholding w;
    w.base = SumLines(lines).baseGrav;
    if (MinimumWageExempt(employee, lines, MinimumWageOf(figures, employee.borderZone))) {
        w.exempt = true;
        return w;
    }
    w.isr = CALCULAISR(w.base, days, tariff);
    if (figures.subsidyMonthly <= 0) {
        w.withheld = w.isr;
        return w;
    }
    w.isr = ui::RoundHalfAway(w.isr, 2);
    w.subsidy = ui::RoundHalfAway(EmploymentSubsidy(w.base, days, figures), 2);
    w.withheld = std::max(ui::RoundHalfAway(w.isr - w.subsidy, 2), 0.0);
    return w;
}

PayrollLine IsrLine(const EmployeePay& employee, const QList<PayrollLine>& lines, const QList<IsrBracket>& tariff,
                    const Figures& figures)
{
    const Withholding w = IsrWithholding(employee, lines, tariff, figures);
    PayrollLine line = Deduction(employee.codigo, PeriodDays(employee.periodicity), QStringLiteral("002"),
                                 QStringLiteral("ISR"), w.withheld);
    line.subsidioCausado = w.subsidy;
    return line;
}

QList<PayrollLine> WithIsr(const EmployeePay& employee, QList<PayrollLine> lines, const QList<IsrBracket>& tariff,
                           const Figures& figures)
{
    lines.removeIf(IsIsrLine);
    lines << IsrLine(employee, lines, tariff, figures);
    return lines;
}

bool IsIsrLine(const PayrollLine& line)
{
    return line.tipo == kDeduction && line.concepto.trimmed() == QStringLiteral("002");
}

double StoredAmount(const PayrollLine& line)
{
    return line.fromFraction || line.asStored ? line.importe : ui::RoundHalfAway(line.importe, 2);
}

}  // namespace payroll

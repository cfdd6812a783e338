#pragma once
// The pay of one employee for a period as plain functions of their inputs: salary, bonuses,
// vouchers, the employee's IMSS quotas and the ISR withholding with the employment subsidy, and
// the yearly figures they take. Nothing here rounds but the withholding where a subsidy is
// credited (see IsrWithholding); the calculation form rounds what it stores.
#include <QDate>
#include <QList>
#include <QString>

namespace payroll {

// The kinds of a payroll line, as stored (Windows-1252 accents once encoded by the data layer).
inline const QString kPerception = QStringLiteral("Percepción");
inline const QString kDeduction = QStringLiteral("Deducción");

// Days of the period of a periodicity (1 Diario .. 11 Otra Periodicidad); 0 for the
// periodicities paid without days (unit of work, commission, lump sum, other) and for an
// unknown index.
int PeriodDays(int periodicity);

// The share of the salary a bonus box asks for. The box takes a percent ("10" is 0.10); a number
// below 1 is a fraction as older set-ups typed it ("0.10", ".5"). Only the leading digits with an
// optional decimal point count; a text that does not begin with a number is 0.
double FractionValue(const QString& text);
// Why a bonus box's text cannot be paid, in Spanish (more than 100 %); empty when it can.
QString BonusRateProblem(const QString& text);

double SUELDO(int days, double dailySalary);
double PPUN(double dailySalary, const QString& fraction, int days);
double PASIS(double dailySalary, const QString& fraction, int days);
double VALES(const QString& fraction, int days, double minimumWage);

// The employee's share of the IMSS quotas of the period: five parts of the daily contribution
// base (the excess part only above three UMA), each (base x rate) / 100 x days.
double CALCULAIMSS(double sbc, int days, double uma);

// One bracket of the monthly ISR tariff.
struct IsrBracket {
    double lowerLimit = 0;  // Liminfe
    double fixedFee = 0;    // Cuotafija
    double rate = 0;        // Excedente, in percent
};

// Days of a month by which the monthly tariff is divided before it is brought to the period.
inline constexpr double kDaysPerMonth = 30.4;

// The monthly ISR tariff of one year.
struct YearTariff {
    int year = 0;
    QList<IsrBracket> brackets;
};

// The tariff for a payment in `year`: that year's, else the latest one before it; a year before
// every stored one takes the earliest. Empty brackets when there is no tariff at all.
YearTariff TariffForYear(const QList<YearTariff>& tariffs, int year);

// The figures the law sets from a date on. Amounts are daily, except the employment subsidy's,
// which are monthly; a subsidy of 0 means there is none.
struct Figures {
    QDate validFrom;  // null: the company row's figures, which carry no date
    double uma = 0;
    double minimumWage = 0;
    double borderMinimumWage = 0;
    double subsidyMonthly = 0;
    double subsidyCeiling = 0;  // monthly income above which no subsidy is caused
};

// The row in force on `date`: the one with the latest validFrom not after it; `fallback` when
// none is (no rows, or a date before the first).
Figures FiguresInForce(const QList<Figures>& rows, const QDate& date, const Figures& fallback);

// The minimum wage of the employee's zone; the general one where no border wage is known.
double MinimumWageOf(const Figures& figures, bool borderZone);

// The withholding on `base` for a period of `days`: the brackets (in row order) are brought to
// the period, the last one whose lower limit is strictly below the base is chosen, and the tax
// is the excess over its limit at its rate plus its fixed fee. With `days` of 0 or less the
// tariff is used as it stands, monthly: scaling it by nothing would tax any base at the top
// rate. No bracket below the base gives 0.
double CALCULAISR(double base, int days, const QList<IsrBracket>& tariff);

// One line of an employee's pay of the period, in the order of the calculation grid.
struct PayrollLine {
    qint64 codigo = 0;
    int dias = 0;
    QString concepto;
    QString descripcion;
    double importe = 0;
    double baseGrav = 0;
    double exentos = 0;
    double percepciones = 0;
    double deducciones = 0;
    QString tipo;
    // Computed from a bonus fraction: its amount is stored as computed, not rounded.
    bool fromFraction = false;
    // Read back from the stored lines: stored again exactly as read, so a save after a reload
    // never rounds a bonus that the first save kept whole.
    bool asStored = false;
    // On the ISR line: the employment subsidy caused in the period. Its amount is credited
    // against the ISR (the line carries what is left); the receipt reports it, never pays it.
    double subsidioCausado = 0;
};

// The Importe a line is stored with: rounded to cents, halves away from zero, except the amounts
// that are kept as computed or as read back.
double StoredAmount(const PayrollLine& line);

// The ISR deduction line, "002".
bool IsIsrLine(const PayrollLine& line);

PayrollLine Perception(qint64 codigo, int days, const QString& concepto, const QString& descripcion,
                       double importe, double baseGrav, double exentos);
PayrollLine Deduction(qint64 codigo, int days, const QString& concepto, const QString& descripcion,
                      double importe);

struct Bonuses {
    bool punctuality = false;
    QString punctualityFraction;
    bool attendance = false;
    QString attendanceFraction;
    bool vouchers = false;
    QString vouchersFraction;
};

struct EmployeePay {
    qint64 codigo = 0;
    double sdi = 0;  // daily salary
    double sbc = 0;  // daily contribution base
    int periodicity = 0;
    bool borderZone = false;  // northern border: his minimum wage is the border one
};

// Whether the employee's daily salary is (at most) the minimum wage of his zone, compared in
// cents. Never with a minimum wage of 0.
bool EarnsMinimumWage(const EmployeePay& employee, double minimumWage);

// The worker's IMSS quotas of the period and what of them is withheld from his pay. The employer
// pays the whole quota of a worker who earns the minimum wage (LSS art. 36): nothing is withheld.
struct ImssQuotas {
    double quotas = 0;    // the worker's share, CALCULAIMSS
    double withheld = 0;  // taken from his pay
    double paidByEmployer() const { return quotas - withheld; }
};
ImssQuotas EmployeeImss(const EmployeePay& employee, double minimumWage, double uma);

// The automatic lines of the period, in order: salary, the ticked bonuses and vouchers, IMSS
// (what is withheld of it; 0 for a minimum-wage earner).
QList<PayrollLine> AutomaticLines(const EmployeePay& employee, const Bonuses& bonuses, double minimumWage,
                                  double uma);

struct Totals {
    double importe = 0;  // every line's Importe, deductions too
    double baseGrav = 0;
    double exentos = 0;
    double percepciones = 0;
    double deducciones = 0;
    double neto() const { return percepciones - deducciones; }
};
Totals SumLines(const QList<PayrollLine>& lines);

// The employment subsidy caused in a period of `days` with `taxable` income: the monthly amount
// brought to the period (x days / 30.4) while the income brought to a month (/ days x 30.4) is
// at most the ceiling, else 0. Without days both stand monthly, as the tariff does.
double EmploymentSubsidy(double taxable, int days, const Figures& figures);

// A worker whose daily salary is at most the minimum wage of his zone and whose taxable income
// is his salary alone has no ISR withheld and causes no subsidy. Never with a minimum wage of 0.
bool MinimumWageExempt(const EmployeePay& employee, const QList<PayrollLine>& lines, double minimumWage);

// The ISR of the period and what is withheld of it.
struct Withholding {
    double base = 0;      // taxable income of the period
    double isr = 0;       // the tariff's tax
    double subsidy = 0;   // the employment subsidy caused
    double withheld = 0;  // ISR less the subsidy, never below 0: an excess of subsidy is not paid
    bool exempt = false;  // minimum-wage earner
};

// The ISR of the lines' taxable income, and nothing else: the line is stored with them, and a
// withholding on pay that is not among them would be withheld on pay never paid.
// With a subsidy in force the ISR and the subsidy are rounded to cents before one is taken from
// the other, so the receipt's three amounts agree; without one the tax stays unrounded, as the
// line has always carried it.
Withholding IsrWithholding(const EmployeePay& employee, const QList<PayrollLine>& lines,
                           const QList<IsrBracket>& tariff, const Figures& figures = {});

// The ISR deduction line for the lines: the amount withheld, with the subsidy caused.
PayrollLine IsrLine(const EmployeePay& employee, const QList<PayrollLine>& lines, const QList<IsrBracket>& tariff,
                    const Figures& figures = {});

// The lines with their ISR line made afresh: any ISR line already among them is dropped and the
// new one appended, so a calculation never withholds twice.
QList<PayrollLine> WithIsr(const EmployeePay& employee, QList<PayrollLine> lines, const QList<IsrBracket>& tariff,
                           const Figures& figures = {});

}  // namespace payroll

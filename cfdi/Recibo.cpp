/*
 * Builds, seals and stamps payroll CFDIs (3.3, or 4.0 when the company asks for it, both with
 * Nomina 1.2) through the library's CfdiDoc calls. It also reads the employee, company,
 * payroll-line and overtime data they are built from. Every amount is turned into integer cents by
 * Cents and written by AmountText, so totals and lines agree to the cent. The check helpers return
 * a Spanish message for the operator, or an empty string when all is well. IssueReceipt,
 * RecoverReceipt and ReadStampedReceipt each open one document handle and end in finish, which
 * reads the answer, removes the QR images and frees the handle. ReadReceiptFileFacts reads an XML
 * or a pending file itself, without the library.
 */
#include "cfdi/Recibo.h"

#include "cfdi/Cfdi33.h"
#include "cfdi/SatPatterns.h"
#include "cfdi/StampingAccount.h"
#include "db/DataSource.h"
#include "db/Payroll.h"
#include "db/PrivateFiles.h"
#include "db/Queries.h"
#include "db/Secret.h"
#include "ui/Format.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace cfdi {

namespace {
// Perception concepts counted as separation; those in kRetirementTypes count as retirement, and
// every other perception counts as salaries (see TotalsOf).
const QStringList kSeparationTypes{QStringLiteral("022"), QStringLiteral("023"), QStringLiteral("025")};
const QStringList kRetirementTypes{QStringLiteral("039"), QStringLiteral("044")};

QString isoDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Left out when zero: the library refuses "0.00" where SAT wants the attribute absent.
QVariant amountOrAbsent(bool present, qint64 cents) { return present ? QVariant(AmountText(cents)) : QVariant(); }

void removeQuietly(const QString& path) { QFile::remove(path); }

// Reads the library's answer into `outcome`, removes the QR files beside the XML and frees the
// document, whatever the result.
void finish(int h, int result, const QString& xmlPath, ReceiptOutcome* outcome)
{
    outcome->code = result;
    if (result == 0) {
        outcome->ok = true;
        for (int i = 1; i <= 21; ++i)
            outcome->values << CfdiDoc_GetValue(h, i);
        QFile qr(xmlPath + QStringLiteral(".bmp"));
        // The QR image is read before the removal loop below deletes it.
        if (qr.open(QIODevice::ReadOnly))
            outcome->qrBmp = qr.readAll();
    } else {
        outcome->error = CfdiDoc_GetValue(h, 2);
    }
    for (const char* extension : {".bmp", ".jpg", ".png"})
        removeQuietly(xmlPath + QLatin1String(extension));
    CfdiDoc_Free(h);
}
}  // namespace

// A NaN or infinite amount counts as zero. The amount is first rounded to two places by
// ui::RoundHalfAway, and llround then absorbs binary error in the product: 19.99 gives 1999, never
// 1998.
qint64 Cents(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    return std::llround(ui::RoundHalfAway(amount, 2) * 100);
}

// The sign is written apart from the magnitude, so -105 gives "-1.05" and 7 gives "0.07", with the
// cents always padded to two digits.
QString AmountText(qint64 cents)
{
    const bool negative = cents < 0;
    const qint64 magnitude = negative ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The days are counted inclusively, then rounded to whole weeks less one. Hired 13 days before the
// period's end gives 14 days, 2 weeks and "P1W". Hired 17 days before gives 18/7 = 2.57, rounded
// to 3, and "P2W".
QString SeniorityText(const QDate& hire, const QDate& periodEnd)
{
    const double weeks = (hire.daysTo(periodEnd) + 1) / 7.0;
    return QStringLiteral("P%1W").arg(static_cast<qint64>(ui::RoundHalfAway(weeks, 0)) - 1);
}

// Positions 1 to 10 become "01" to "10" (3 gives "03"), 11 becomes "99", and any other position
// gives an empty code.
QString ContractCode(int position)
{
    if (position >= 1 && position <= 10)
        return QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    return position == 11 ? QStringLiteral("99") : QString();
}

// Shifted down by one: position 2 gives "01" and 9 gives "08". Position 10 gives "99", and
// position 1 or any other value gives an empty code.
QString WorkdayCode(int position)
{
    if (position >= 2 && position <= 9)
        return QStringLiteral("%1").arg(position - 1, 2, 10, QLatin1Char('0'));
    return position == 10 ? QStringLiteral("99") : QString();
}

// Position 2 gives "1" and 6 gives "5", with no zero padding. Position 7 gives "99", and anything
// else gives an empty code.
QString RiskCode(int position)
{
    if (position >= 2 && position <= 6)
        return QString::number(position - 1);
    return position == 7 ? QStringLiteral("99") : QString();
}

// Only position 2 gives "E"; every other value, including 0, gives "O".
QString PayrollTypeCode(int position) { return position == 2 ? QStringLiteral("E") : QStringLiteral("O"); }

QString PeriodicityCode(const QString& payrollType, const QString& employeePeriodicityText)
{
    // For payroll type "E" the periodicity is always "99". Otherwise it is the first two
    // characters of the employee's periodicity text.
    return payrollType == QStringLiteral("E") ? QStringLiteral("99") : employeePeriodicityText.left(2);
}

// A deduction is sent only when it rounds to at least one cent: 0.004 rounds to 0 cents and is
// left out of both the XML and the totals.
bool SentDeduction(const ReceiptLine& line) { return line.tipo == kDeductionKind && Cents(line.importe) != 0; }

ReceiptTotals TotalsOf(const QList<ReceiptLine>& lines)
{
    // Each amount is rounded to cents line by line before it is added, so the totals equal the sum
    // of the amounts written in the XML.
    ReceiptTotals t;
    for (const ReceiptLine& line : lines) {
        if (line.tipo == kPerceptionKind) {
            const qint64 taxable = Cents(line.gravado);
            const qint64 exempt = Cents(line.exento);
            t.taxable += taxable;
            t.exempt += exempt;
            t.perceptions += taxable + exempt;
            // A perception of 1000.00 taxable and 200.00 exempt under concept "022" adds 120000
            // cents to perceptions and to separation, and sets hasSeparation. The same line under
            // "001" would go to salaries instead.
            if (kSeparationTypes.contains(line.concepto)) {
                t.separation += taxable + exempt;
                t.hasSeparation = true;
            } else if (kRetirementTypes.contains(line.concepto)) {
                t.retirement += taxable + exempt;
                t.hasRetirement = true;
            } else {
                t.salaries += taxable + exempt;
                t.hasSalaries = true;
            }
        } else if (line.tipo == kDeductionKind) {
            const qint64 amount = Cents(line.importe);
            const bool isr = line.concepto == QStringLiteral("002");
            // The subsidy caused rides on the ISR line even when nothing is left to withhold.
            if (isr)
                t.subsidyCaused += Cents(line.subsidioCausado);
            // The continue comes after the subsidy is counted, so an ISR line of zero still
            // carries its caused subsidy while adding nothing to the deductions.
            if (!SentDeduction(line))
                continue;
            t.deductions += amount;
            if (isr) {
                t.withheldIsr += amount;
                t.hasIsr = true;
            } else {
                t.otherDeductions += amount;
                t.hasOtherDeductions = true;
            }
        }
    }
    return t;
}

// The enum's order must follow the columns of kEmployeesForReceipt one for one. A shorter row
// leaves the missing fields at QVariant defaults (0, empty, an invalid date) instead of failing.
ReceiptEmployee EmployeeFromRow(const QVariantList& row)
{
    // Columns of the receipt's employee query.
    enum {
        kCodigo, kNombre, kDepto, kPuesto, kRfc, kCurp, kNss, kFchAlta, kTipoCont, kJornada, kRegContrat,
        kPeriodoTxt, kBancoTxt, kCtaBco, kSbc, kSdi, kEdoserTxt, kCpFiscal
    };
    ReceiptEmployee e;
    e.codigo = row.value(kCodigo).toLongLong();
    e.nombre = row.value(kNombre).toString();
    e.depto = row.value(kDepto).toString();
    e.puesto = row.value(kPuesto).toString();
    e.rfc = row.value(kRfc).toString();
    e.curp = row.value(kCurp).toString();
    e.nss = row.value(kNss).toString();
    e.fchAlta = row.value(kFchAlta).toDate();
    e.tipoCont = row.value(kTipoCont).toInt();
    e.jornada = row.value(kJornada).toInt();
    e.regContrat = row.value(kRegContrat).toString();
    e.periodoTxt = row.value(kPeriodoTxt).toString();
    e.bancoTxt = row.value(kBancoTxt).toString();
    e.ctaBco = row.value(kCtaBco).toString();
    e.sbc = row.value(kSbc).toDouble();
    e.sdi = row.value(kSdi).toDouble();
    e.edoserTxt = row.value(kEdoserTxt).toString();
    e.cpFiscal = row.value(kCpFiscal).toString();
    return e;
}

QList<ReceiptEmployee> ReadReceiptEmployees()
{
    db::DataSource source;
    QList<ReceiptEmployee> out;
    // Employees are returned in the query's row order; an empty result gives an empty list.
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kEmployeesForReceipt)))
        out << EmployeeFromRow(row);
    return out;
}

QList<ReceiptLine> StoredReceiptLines(qint64 codigo)
{
    db::DataSource source;
    QList<ReceiptLine> lines;
    // The concept code fills both concepto and clavePropia, so the printed and XML clave is the
    // concept code itself.
    for (const db::PayrollRow& r : db::PayrollLinesOf(source, codigo))
        lines << ReceiptLine{r.codigo, r.concepto, r.descConcepto, r.impteGrab, r.impteExe, r.concepto, r.tipoConc,
                             r.importe, r.subsidioCausado};
    return lines;
}

bool ReadReceiptCompany(ReceiptCompany* company)
{
    // Columns of the stamping company query.
    enum {
        // Explicit column indices of kCompanyForStamping; the columns skipped between them are not
        // read.
        cRfc = 0, cNombre = 1, cRegPatron = 3, cRegimen = 13, cLugarExped = 15, cClave = 16, cRutaCer = 17,
        cRutaKey = 18, cTipoCompro = 20, cCveProdTxt = 22, cCveUnidad = 23, cDescrip = 24, cTipoNom = 25,
        cRiesgoPatn = 26,
        cSerie = 27, cFolioint = 28, cVersion = 31
    };
    db::DataSource source;
    const db::Rows rows = source.QueryArray(QString::fromLatin1(db::queries::kCompanyForStamping));
    // With no company row the function returns false and leaves *company untouched.
    if (rows.isEmpty())
        return false;
    const QVariantList& c = rows.first();
    company->rfc = c.value(cRfc).toString();
    company->nombre = c.value(cNombre).toString();
    company->regPatron = c.value(cRegPatron).toString();
    company->regimen = c.value(cRegimen).toInt();
    company->lugarExped = c.value(cLugarExped).toString();
    company->clave = c.value(cClave).toString();
    company->rutaCer = c.value(cRutaCer).toString();
    company->rutaKey = c.value(cRutaKey).toString();
    company->tipoCompro = c.value(cTipoCompro).toString();
    company->cveProdTxt = c.value(cCveProdTxt).toString();
    company->cveUnidad = c.value(cCveUnidad).toString();
    company->descrip = c.value(cDescrip).toString();
    company->riesgoPatn = c.value(cRiesgoPatn).toInt();
    company->tipoNom = c.value(cTipoNom).toInt();
    // A company row from before the choice existed keeps issuing what it issued.
    company->version = c.value(cVersion).toString().trimmed() == kCfdi40 ? kCfdi40 : QStringLiteral("3.3");
    company->serie = c.value(cSerie).toString();
    // This is the folio the receipt will carry; reserving and advancing it is up to the caller.
    company->folio = c.value(cFolioint).toLongLong();
    return true;
}

QList<OvertimeBlock> ReadOvertime(qint64 codigo)
{
    QList<OvertimeBlock> blocks;
    db::DataSource source;
    db::OvertimeRow row;
    // The stored row has three slots, and only those with hours above zero become blocks. The kind
    // code keeps its first two characters.
    if (db::OvertimeOf(source, codigo, &row))
        for (int i = 0; i < 3; ++i)
            if (row.hora[i] > 0)
                blocks << OvertimeBlock{row.dia[i], row.tipo[i].left(2), row.hora[i], row.impte[i]};
    return blocks;
}

QString DaysPaidProblem(int days)
{
    // Any count of at least 1 passes. Zero or less, as an end date before the start would give,
    // returns the message before any folio is used.
    if (days >= 1)
        return {};
    return QStringLiteral("Los días de pago son %1. Indique las fechas del periodo (la final igual o posterior a la "
                          "inicial) o los días pagados; no se usó ningún folio.")
        .arg(days);
}

QString ReceiverProblem(const ReceiptEmployee& e, const QString& version)
{
    // Only the first problem found is shown, with the field to correct. The 4.0 postal code is
    // checked after the other data and only when the version is 4.0.
    const QList<FieldProblem> problems = EmployeeDataProblems(e.rfc, e.curp, e.nss, e.ctaBco, e.sdi, true);
    if (!problems.isEmpty())
        return QStringLiteral("El empleado %1 %2 no puede recibir un recibo timbrado: %3 Corríjalo en Empleados, en el "
                              "campo \"%4\". No se usó ningún folio.")
            .arg(e.codigo)
            .arg(e.nombre.trimmed(), problems.first().problem, problems.first().field);
    if (version == kCfdi40 && !PostalCodeProblem(e.cpFiscal).isEmpty())
        return QStringLiteral("El empleado %1 %2 no tiene el código postal de su domicilio fiscal (o no es de cinco "
                              "dígitos). El CFDI 4.0 lo pide tal como está en su constancia de situación fiscal: "
                              "escríbalo en Empleados, en el campo \"C.P. Fiscal\". No se usó ningún folio.")
            .arg(e.codigo)
            .arg(e.nombre.trimmed());
    return {};
}

QString OvertimeProblem(const QList<ReceiptLine>& lines, const QList<OvertimeBlock>& overtime, int daysPaid)
{
    qint64 lineCents = 0;
    bool hasOvertime = false;
    // The lines' side of the check: every perception line with concept "019" adds its taxable and
    // exempt cents. Receipts without such a line need no stored overtime at all.
    for (const ReceiptLine& line : lines)
        if (line.tipo == kPerceptionKind && line.concepto == QStringLiteral("019")) {
            hasOvertime = true;
            lineCents += Cents(line.gravado) + Cents(line.exento);
        }
    if (!hasOvertime)
        return {};
    if (overtime.isEmpty())
        return QStringLiteral("El recibo lleva horas extra (019) pero no hay horas extra guardadas para el empleado. "
                              "Captúrelas en \"Conceptos Automaticos\" (Horas extra) y pulse \"Guardar\".");
    qint64 capturedCents = 0;
    for (const OvertimeBlock& block : overtime)
        capturedCents += Cents(block.amount);
    // The comparison is in cents on both sides. Lines of 150.00 and 50.00 against blocks of 120.00
    // and 80.00 both give 20000 cents and pass, while 199.99 against 200.00 is refused.
    if (capturedCents != lineCents)
        return QStringLiteral("Las horas extra guardadas del empleado suman %1 y las líneas de horas extra (019) del "
                              "recibo %2: parecen de otro periodo. Capture de nuevo las horas extra del periodo.")
            .arg(AmountText(capturedCents), AmountText(lineCents));
    for (const OvertimeBlock& block : overtime) {
        bool number = false;
        const int days = block.days.trimmed().toInt(&number);
        // A day text that is not a whole number, such as "2.5" or an empty one, is refused, as is
        // any count outside 1 to daysPaid.
        if (!number || days < 1 || days > daysPaid)
            return QStringLiteral("Los días de las horas extra guardadas (%1, tipo %2) deben ser un número entero de 1 "
                                  "a %3, los días pagados del periodo. Capture de nuevo las horas extra del periodo.")
                .arg(block.days.trimmed(), block.kindCode)
                .arg(daysPaid);
    }
    return {};
}

QString ReceiptsFolderFor(const QString& folder, const QString& service)
{
    // Only the sandbox stamps without an account.
    return NeedsAccount(service) ? folder : QDir(folder).filePath(QStringLiteral("Pruebas"));
}

QString BasePath(const QString& folder, const QString& rfc, const QString& serie, qint64 folio)
{
    // The serie is trimmed and the folio is written without padding: RFC "ABC", serie " A " and
    // folio 12 give "<folder>/ABC-A12".
    return QDir(folder).filePath(rfc + QLatin1Char('-') + serie.trimmed() + QString::number(folio));
}

QString CsdProblem(const ReceiptCompany& c)
{
    const QString fix = QStringLiteral(" Corríjalo en Datos Fiscales; no se usó ningún folio.");
    // An unreadable stored password is reported before the library is touched, and the message
    // still says no folio was used.
    db::secret::Unprotected password = db::secret::Unprotect(c.clave);
    if (password.status == db::secret::Status::Unreadable)
        return QStringLiteral("La contraseña guardada de la llave privada no se puede leer con este usuario (%1).")
                   .arg(password.reason)
               + fix;
    // A 3.3 document is opened only to test that the certificate and key match with the password;
    // nothing is sealed.
    const int h = CfdiDoc_New(QStringLiteral("3.3"));
    const int result = CfdiDoc_CerKeyMatch(h, c.rutaCer.trimmed(), c.rutaKey.trimmed(), password.clear);
    // The bridge's failure state and error are read right after the match call and before any
    // other library call.
    const bool missing = LastCallFailed();
    const QString missingReason = LastBridgeError();
    // The clear password is overwritten and then emptied as soon as the library has used it.
    password.clear.fill(u'\0');
    password.clear.clear();
    const QString reason = missing ? missingReason : CfdiDoc_GetValue(h, 2);
    CfdiDoc_Free(h);
    if (!missing && result == 0)
        return {};
    // The library's reason is shown when it gave one, otherwise its result code.
    return QStringLiteral("El certificado (.CER) y la llave privada (.KEY) de la empresa no sirven para sellar el "
                          "recibo: %1.")
               .arg(reason.trimmed().isEmpty() ? QStringLiteral("código %1").arg(result) : reason.trimmed())
           + fix;
}

ReceiptOutcome IssueReceipt(const ReceiptRequest& r)
{
    ReceiptOutcome outcome;
    const ReceiptEmployee& e = r.employee;
    const ReceiptCompany& c = r.company;
    // The base path is built from the request's own serie and folio, so the XML name matches what
    // the caller reserved.
    outcome.basePath = BasePath(r.folder, c.rfc, c.serie, c.folio);
    const QString xmlPath = outcome.basePath + QStringLiteral(".XML");

    // On an unreadable password the outcome has its base path and error but ok stays false, and no
    // document is opened.
    db::secret::Unprotected password = db::secret::Unprotect(c.clave);
    if (password.status == db::secret::Status::Unreadable) {
        outcome.error = QStringLiteral("La contraseña guardada de la llave privada no se puede leer con este usuario "
                                       "(%1). Escríbala de nuevo en Datos Fiscales.")
                            .arg(password.reason);
        return outcome;
    }

    const ReceiptTotals t = TotalsOf(r.lines);
    const bool hasPerceptions = std::any_of(r.lines.begin(), r.lines.end(),
                                            [](const ReceiptLine& l) { return l.tipo == kPerceptionKind; });
    const bool hasDeductions = t.hasIsr || t.hasOtherDeductions;
    const QString regimeCode = e.regContrat.left(2);
    // SAT allows the employment subsidy only to salaried workers.
    const bool subsidy = regimeCode == QStringLiteral("02");
    const QString perceptionsText = AmountText(t.perceptions);
    const QVariant deductionsText = amountOrAbsent(hasDeductions, t.deductions);

    const bool v40 = c.version == kCfdi40;
    const int h = CfdiDoc_New(v40 ? kCfdi40 : QStringLiteral("3.3"));
    CfdiDoc_SetPACInfo(h, r.account.user, r.account.password);
    CfdiDoc_SetStampingService(h, r.account.service);
    // An issued receipt's files are its only copy: never written over.
    CfdiDoc_SetNoOverwrite(h);
    const QString issued = r.issuedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (v40) {
        // A 4.0 payroll receipt: no FormaPago, not an export, the receiver as a salaried worker
        // (regime 605) with SAT's payroll use, and the one concept outside the tax's object.
        CallVoid(QStringLiteral("CfdiDoc_SetComprobanteInfo_cfdi40"),
                 {h, c.serie.trimmed(), QString::number(c.folio), issued, QString(), QString(), perceptionsText,
                  deductionsText, QStringLiteral("MXN"), QString(), AmountText(t.net()), c.tipoCompro.trimmed(),
                  QStringLiteral("01"), QStringLiteral("PUE"), c.lugarExped.trimmed(), QString()});
        CallVoid(QStringLiteral("CfdiDoc_SetEmisorInfo_cfdi40"),
                 {h, c.rfc, c.nombre.trimmed(), QString::number(c.regimen), QString()});
        CallVoid(QStringLiteral("CfdiDoc_SetReceptorInfo_cfdi40"),
                 {h, e.rfc.trimmed(), e.nombre.trimmed(), e.cpFiscal.trimmed(), QString(), QString(),
                  QStringLiteral("605"), QStringLiteral("CN01")});
        CallVoid(QStringLiteral("CfdiDoc_AddConcepto_cfdi40"),
                 {h, c.cveProdTxt.left(8), QString(), QStringLiteral("1"), c.cveUnidad, QString(), c.descrip.trimmed(),
                  perceptionsText, perceptionsText, deductionsText, QStringLiteral("01")});
    } else {
        // The 3.3 path passes "99" where the 4.0 call passes an empty value, and the receiver gets
        // use "P01" with no postal code.
        CfdiDoc_SetComprobanteInfo_cfdi33(h, c.serie.trimmed(), QString::number(c.folio), issued, QStringLiteral("99"),
                                          QString(), perceptionsText, deductionsText, QStringLiteral("MXN"), QString(),
                                          AmountText(t.net()), c.tipoCompro.trimmed(), QStringLiteral("PUE"),
                                          c.lugarExped.trimmed(), QString());
        CfdiDoc_SetEmisorInfo_cfdi33(h, c.rfc, c.nombre.trimmed(), QString::number(c.regimen));
        CfdiDoc_SetReceptorInfo_cfdi33(h, e.rfc.trimmed(), e.nombre.trimmed(), QString(), QString(),
                                       QStringLiteral("P01"));
        CfdiDoc_AddConcepto_cfdi33(h, c.cveProdTxt.left(8), QString(), QStringLiteral("1"), c.cveUnidad, QString(),
                                   c.descrip.trimmed(), perceptionsText, perceptionsText, deductionsText);
    }
    const QString payrollType = PayrollTypeCode(c.tipoNom);
    // The Nomina's perceptions total is left out when no line is a perception. The deductions
    // total uses the same rule as the Comprobante's discount, so both agree.
    CfdiDoc_SetNomina12(h, payrollType, isoDate(r.payment), isoDate(r.start), isoDate(r.end),
                        r.daysPaid.trimmed(), amountOrAbsent(hasPerceptions, t.perceptions), deductionsText,
                        subsidy ? QVariant(QStringLiteral("0.00")) : QVariant());
    CfdiDoc_Nomina12SetEmisor(h, QString(), c.regPatron.trimmed(), QString(), QString(), QString());
    // The seniority runs from the hire date to the period's end, and the SBC is rounded to cents.
    // The last argument is three characters taken from position 6 of the employee's edoser text.
    CfdiDoc_Nomina12SetReceptor(
        h, e.curp.trimmed(), e.nss.trimmed(), isoDate(e.fchAlta), SeniorityText(e.fchAlta, r.end),
        ContractCode(e.tipoCont), QString(), WorkdayCode(e.jornada), regimeCode, QString::number(e.codigo),
        e.depto.trimmed(), e.puesto.trimmed(), RiskCode(c.riesgoPatn), PeriodicityCode(payrollType, e.periodoTxt),
        // SAT forbids the bank beside a CLABE: the CLABE already names it.
        IsClabe(e.ctaBco) ? QString() : e.bancoTxt.left(3), e.ctaBco.trimmed(), QString(), AmountText(Cents(e.sbc)), e.edoserTxt.mid(6, 3));
    if (hasPerceptions)
        CfdiDoc_Nomina12SetPercepciones(h, amountOrAbsent(t.hasSalaries, t.salaries),
                                        amountOrAbsent(t.hasSeparation, t.separation),
                                        amountOrAbsent(t.hasRetirement, t.retirement), AmountText(t.taxable),
                                        AmountText(t.exempt));
    for (const ReceiptLine& line : r.lines) {
        if (line.tipo != kPerceptionKind)
            continue;
        const QString taxable = AmountText(Cents(line.gravado));
        const QString exempt = AmountText(Cents(line.exento));
        // Only when overtime was stored does a "019" line carry it. The first block travels with
        // that perception's own call, and any further blocks follow as separate HorasExtra
        // entries.
        if (line.concepto == QStringLiteral("019") && !r.overtime.isEmpty()) {
            const OvertimeBlock& first = r.overtime.first();
            CfdiDoc_Nomina12AddPercepcion(h, line.clavePropia, line.concepto, line.descripcion.trimmed(), taxable,
                                          exempt, first.days.trimmed(), first.kindCode, QString::number(first.hours),
                                          AmountText(Cents(first.amount)));
            for (qsizetype i = 1; i < r.overtime.size(); ++i) {
                const OvertimeBlock& b = r.overtime.at(i);
                CfdiDoc_Nomina12AddHorasExtra(h, b.days.trimmed(), b.kindCode, QString::number(b.hours),
                                              AmountText(Cents(b.amount)));
            }
        } else {
            CfdiDoc_Nomina12AddPercepcion(h, line.clavePropia, line.concepto, line.descripcion.trimmed(), taxable,
                                          exempt);
        }
    }
    // Each group total is present only when that group has a sent line; an ISR of zero alone
    // leaves the Deducciones node out.
    if (hasDeductions)
        CfdiDoc_Nomina12SetDeducciones(h, amountOrAbsent(t.hasOtherDeductions, t.otherDeductions),
                                       amountOrAbsent(t.hasIsr, t.withheldIsr));
    // The subsidy was credited against the ISR and its excess is never paid: the payment is 0.00
    // and what the period caused is reported beside it.
    if (subsidy)
        CfdiDoc_Nomina12AddOtroPago(h, QStringLiteral("002"), QStringLiteral("PSU"), QStringLiteral("SUBSIDIO AL EMPLEO"),
                                    QStringLiteral("0.00"), QVariant(), QVariant(), QVariant(),
                                    AmountText(t.subsidyCaused));
    // The same SentDeduction rule as TotalsOf decides the lines, so their sum equals the
    // deductions total above.
    for (const ReceiptLine& line : r.lines)
        if (SentDeduction(line))
            CfdiDoc_Nomina12AddDeduccion(h, line.concepto, line.concepto, line.descripcion.trimmed(),
                                         AmountText(Cents(line.importe)));

    // The folder is created before processing so the library can write the XML, or its pending
    // file, into it.
    db::MakePrivateFolder(r.folder);
    // A nonzero result leaves ok false with the library's error in outcome.error. Whether a
    // pending file was left is for the caller to find at PendingPath.
    const int result = CfdiDoc_ProcesaDocumento(h, c.rutaCer.trimmed(), c.rutaKey.trimmed(), password.clear, xmlPath);
    password.clear.fill(u'\0');
    password.clear.clear();
    finish(h, result, xmlPath, &outcome);
    return outcome;
}

// The pending file sits beside the XML: "<base>.XML.pendiente".
QString PendingPath(const QString& basePath) { return basePath + QStringLiteral(".XML.pendiente"); }

ReceiptOutcome RecoverReceipt(const QString& basePath, const StampingAccount& account)
{
    ReceiptOutcome outcome;
    outcome.basePath = basePath;
    const QString xmlPath = basePath + QStringLiteral(".XML");
    // The document only carries the account and service; the library rebuilds the outcome from the
    // pending file, and no-overwrite keeps any XML already in place.
    const int h = CfdiDoc_New(QStringLiteral("3.3"));
    CfdiDoc_SetPACInfo(h, account.user, account.password);
    CfdiDoc_SetStampingService(h, account.service);
    CfdiDoc_SetNoOverwrite(h);
    const int result = CfdiDoc_RecuperaPendiente(h, PendingPath(basePath), xmlPath);
    finish(h, result, xmlPath, &outcome);
    return outcome;
}

ReceiptOutcome ReadStampedReceipt(const QString& xmlPath)
{
    ReceiptOutcome outcome;
    // Only an upper-case ".XML" ending is cut, so "x.xml" keeps its full path as the base path.
    outcome.basePath = xmlPath.endsWith(QStringLiteral(".XML")) ? xmlPath.chopped(4) : xmlPath;
    const int h = CfdiDoc_New(QStringLiteral("3.3"));
    const int result = CfdiDoc_LeeTimbrado(h, xmlPath);
    finish(h, result, xmlPath, &outcome);
    return outcome;
}

ReceiptFileFacts ReadReceiptFileFacts(const QString& path)
{
    ReceiptFileFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    // At most 32 MiB is read, and an XML cut off at that size stops the reader wherever the bytes
    // end.
    QByteArray bytes = file.read(32 << 20);
    // The library's pending file: a header of its own, an empty line, then the sealed bytes.
    if (bytes.startsWith("CFDIDOC-PENDIENTE")) {
        // When a pending file has no empty line after its header, nothing is parsed and facts.read
        // stays false.
        const qsizetype body = bytes.indexOf("\n\n");
        bytes = body < 0 ? QByteArray() : bytes.mid(body + 2);
    }
    QXmlStreamReader xml(bytes);
    // On malformed XML the reader reaches atEnd with an error. The facts keep whatever elements
    // came before it, and nothing reports the error.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        // facts.read is set only by a Comprobante element; a file without one returns default
        // facts even when other elements were found.
        if (name == u"Comprobante") {
            facts.read = true;
            facts.version = a.value(QLatin1String("Version")).toString();
            facts.serie = a.value(QLatin1String("Serie")).toString();
            facts.folio = a.value(QLatin1String("Folio")).toLongLong();
            facts.sello = a.value(QLatin1String("Sello")).toString();
        } else if (name == u"Emisor" && a.hasAttribute(QLatin1String("Rfc"))) {  // the CFDI's, not the payroll's
            facts.rfcEmisor = a.value(QLatin1String("Rfc")).toString();
        } else if (name == u"Nomina") {
            facts.payment = QDate::fromString(a.value(QLatin1String("FechaPago")).toString(), Qt::ISODate);
            facts.start = QDate::fromString(a.value(QLatin1String("FechaInicialPago")).toString(), Qt::ISODate);
            facts.end = QDate::fromString(a.value(QLatin1String("FechaFinalPago")).toString(), Qt::ISODate);
        } else if (name == u"Receptor" && a.hasAttribute(QLatin1String("NumEmpleado"))) {
            facts.codigo = a.value(QLatin1String("NumEmpleado")).toLongLong();
        } else if (name == u"TimbreFiscalDigital") {
            facts.uuid = a.value(QLatin1String("UUID")).toString();
        }
    }
    return facts;
}

}  // namespace cfdi

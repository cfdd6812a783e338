#pragma once
// The payroll receipt: from an employee, his lines and the period to the CFDI 3.3 with the
// Nómina 1.2 complement, issued through the document library. Plain functions and one issuing
// step; no widgets.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace cfdi {

// One line of the receipt form, its eight fields in order.
struct ReceiptLine {
    qint64 codigo = 0;
    QString concepto;     // SAT type code
    QString descripcion;
    double gravado = 0;
    double exento = 0;
    QString clavePropia;  // the employer's own key
    QString tipo;         // "Percepción" or "Deducción"
    double importe = 0;
    double subsidioCausado = 0;  // on the ISR line: the employment subsidy the period caused
};

inline const QString kPerceptionKind = QStringLiteral("Percepción");
inline const QString kDeductionKind = QStringLiteral("Deducción");

// An amount in whole cents, halves away from zero: every amount the receipt sends is rounded
// once, per line, and every total adds those cents, as SAT adds the nodes.
qint64 Cents(double amount);
// Cents as the receipt writes them: "1234.50", "0.00"; a million or more written whole.
QString AmountText(qint64 cents);

// Weeks of service as SAT writes them: (end - hire + 1) / 7 rounded, minus one: "P51W".
QString SeniorityText(const QDate& hire, const QDate& periodEnd);

// SAT codes from the positions the employee and company forms store; empty when the position
// stands for none (the attribute is then left out).
QString ContractCode(int position);  // 1..10 -> "01".."10", 11 -> "99"
QString WorkdayCode(int position);   // 1 "Ninguna" -> "", 2..9 -> "01".."08", 10 -> "99"
QString RiskCode(int position);      // 1 "<Ninguno>" -> "", 2..6 -> "1".."5", 7 -> "99"

// TipoNomina from the company's position: "E" for 2, "O" otherwise. An extraordinary payroll has
// no periodicity: SAT wants PeriodicidadPago "99" with it, whatever the employee's.
QString PayrollTypeCode(int position);
QString PeriodicityCode(const QString& payrollType, const QString& employeePeriodicityText);

// Whether a deduction line goes into the receipt: SAT wants every deduction's amount above zero,
// so one of 0.00 (the IMSS of a minimum-wage earner, an ISR wholly offset by the subsidy) stays
// a line of the calculation for the operator to see and is left out of the XML and its totals.
bool SentDeduction(const ReceiptLine& line);

// What the lines add up to, in cents; deductions only as the receipt sends them.
struct ReceiptTotals {
    qint64 perceptions = 0;  // taxable plus exempt of every perception
    qint64 taxable = 0;
    qint64 exempt = 0;
    qint64 salaries = 0;     // perceptions other than separation and retirement types
    qint64 separation = 0;
    qint64 retirement = 0;
    bool hasSalaries = false;
    bool hasSeparation = false;
    bool hasRetirement = false;
    qint64 deductions = 0;
    qint64 withheldIsr = 0;  // every "002" deduction
    bool hasIsr = false;
    qint64 otherDeductions = 0;
    bool hasOtherDeductions = false;
    qint64 subsidyCaused = 0;  // the employment subsidy caused, as the ISR lines carry it
    qint64 net() const { return perceptions - deductions; }
};
ReceiptTotals TotalsOf(const QList<ReceiptLine>& lines);

// A block of overtime as captured for the employee.
struct OvertimeBlock {
    QString days;
    QString kindCode;  // "01" double, "02" triple, "03" simple
    int hours = 0;
    double amount = 0;
};

// The employee row of the receipt form (its 17 values).
struct ReceiptEmployee {
    qint64 codigo = 0;
    QString nombre;
    QString depto;
    QString puesto;
    QString rfc;
    QString curp;
    QString nss;
    QDate fchAlta;
    int tipoCont = 0;
    int jornada = 0;
    QString regContrat;
    QString periodoTxt;
    QString bancoTxt;
    QString ctaBco;
    double sbc = 0;
    double sdi = 0;
    QString edoserTxt;
    QString cpFiscal;  // postal code of his fiscal address, as registered with SAT (CFDI 4.0)
};

// The company columns the receipt uses.
struct ReceiptCompany {
    QString rfc;
    QString nombre;
    QString regPatron;
    int regimen = 0;
    QString lugarExped;
    QString clave;  // as stored: protected
    QString rutaCer;
    QString rutaKey;
    QString tipoCompro;
    QString cveProdTxt;
    QString cveUnidad;
    QString descrip;
    int riesgoPatn = 0;
    QString serie;
    qint64 folio = 0;
    int tipoNom = 0;  // position: 1 ordinary, 2 extraordinary
    QString version = QStringLiteral("3.3");  // the CFDI version the company issues: "3.3" or "4.0"
};

inline const QString kCfdi40 = QStringLiteral("4.0");

struct StampingAccount {
    QString service;  // "sandbox" or a provider's name
    QString user;
    QString password;  // clear, only for the call
};

struct ReceiptRequest {
    ReceiptEmployee employee;
    ReceiptCompany company;
    QList<ReceiptLine> lines;
    QList<OvertimeBlock> overtime;  // the employee's captured overtime, for "019" lines
    QDate start;
    QDate end;
    QDate payment;
    QString daysPaid;
    QDateTime issuedAt;
    StampingAccount account;
    QString folder;  // where the XML goes ("Recibos")
};

// The library's answer when a stamping service took the receipt and no verdict came back.
inline constexpr int kUnknownResult = 14;
// Its answers when a stamped receipt's files could not be written, or found their names taken.
inline constexpr int kWriteFailed = 11;
inline constexpr int kOutputExists = 19;

struct ReceiptOutcome {
    bool ok = false;
    int code = 0;        // the library's result; kUnknownResult: the receipt may be stamped
    QString error;       // the library's reason when not ok
    QStringList values;  // the library's values 1..21 when ok (index 0 is value 1)
    QString basePath;    // folder/RFC-SerieFolio
    QByteArray qrBmp;    // the QR picture written beside the XML
};

// The employee as the receipt needs him, from a row of the receipt's employee query.
ReceiptEmployee EmployeeFromRow(const QVariantList& row);
// Every employee, in code order, as the receipt needs them.
QList<ReceiptEmployee> ReadReceiptEmployees();
// The employee's stored payroll lines as receipt lines (his own key is the concept code).
QList<ReceiptLine> StoredReceiptLines(qint64 codigo);

// The company row as the receipt needs it; false when the database has none.
bool ReadReceiptCompany(ReceiptCompany* company);

// The blocks of overtime with hours captured for the employee, for his "019" lines.
QList<OvertimeBlock> ReadOvertime(qint64 codigo);

// Why a receipt of `days` paid days cannot be stamped, in Spanish; empty when it can.
QString DaysPaidProblem(int days);

// Why the employee cannot have a receipt of the company's CFDI version, in Spanish, naming the box
// of the employee form to correct; empty when he can. A PAC refuses an RFC, CURP, NSS or account
// off SAT's pattern, and CFDI 4.0 names the receiver's fiscal postal code, which SAT compares with
// its records. A daily salary of 0 is a record not yet completed.
QString ReceiverProblem(const ReceiptEmployee& employee, const QString& version);

// Why the overtime captured for the employee cannot detail his "019" lines, in Spanish; empty when
// it can (or when there is no "019" line). The receipt takes the hours from the stored capture, so
// a missing capture, one whose amounts are not the lines', or one whose days are not a whole
// number within the days paid (an earlier period's, or text) would be refused by the PAC.
QString OvertimeProblem(const QList<ReceiptLine>& lines, const QList<OvertimeBlock>& overtime, int daysPaid);

// Receipts stamped without fiscal value (the sandbox's) are kept apart: in a folder of their own
// under `folder` and under a serie of their own, never taking the company's folios.
inline const QString kTestSerie = QStringLiteral("PRUEBA");
QString ReceiptsFolderFor(const QString& folder, const QString& service);

// "Recibos/RFC-SerieFolio".
QString BasePath(const QString& folder, const QString& rfc, const QString& serie, qint64 folio);

// Why the company's certificate and key cannot seal a receipt, in Spanish: the stored password
// does not open the key, the two do not belong together, the certificate is out of its validity,
// or a file cannot be read. Empty when they can. Asks the library; seals nothing.
QString CsdProblem(const ReceiptCompany& company);

// Builds the document through the bridge, seals and stamps it, writes the XML and reads the QR
// picture; the QR files beside the XML are removed and the document freed whatever happens.
// The key password is opened from the company's stored value only for the call.
ReceiptOutcome IssueReceipt(const ReceiptRequest& request);

// The sealed bytes a stamping call left waiting for a verdict at `basePath`, if any.
QString PendingPath(const QString& basePath);

// Settles the receipt waiting at `basePath`: the same bytes are sent again (or the provider's
// stamp of them fetched); never sealed anew, so it never gets a second UUID.
ReceiptOutcome RecoverReceipt(const QString& basePath, const StampingAccount& account);

// A receipt's XML already stamped, read back as the stamping call answered it (values and QR
// picture) once the library has checked its seal and its stamp; nothing is sent. Not ok, with
// the library's reason, when the file is missing or its seal or stamp does not hold.
ReceiptOutcome ReadStampedReceipt(const QString& xmlPath);

// What a receipt's file says of itself: a stamped XML or a pending file (with or without the
// library's header). Read as it is, nothing checked: for finding the receipt's employee and
// period, and for telling two files of the same sealed receipt by their seal.
struct ReceiptFileFacts {
    bool read = false;  // a CFDI was found in the file
    QString version, serie, rfcEmisor, sello, uuid;  // uuid empty without a stamp
    qint64 folio = 0;
    qint64 codigo = 0;  // NumEmpleado
    QDate start, end, payment;
};
ReceiptFileFacts ReadReceiptFileFacts(const QString& path);

}  // namespace cfdi

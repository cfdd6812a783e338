#pragma once
// SAT's patterns for an employee's data on a payroll receipt, in the operator's words. The
// employee form says them beside the boxes; the receipt refuses what breaks them before a folio
// is taken.
#include <QList>
#include <QString>

namespace cfdi {

// What breaks SAT's pattern in an RFC, CURP or NSS; empty when the value fits or is empty (a
// record may be completed later).
QString RfcProblem(const QString& rfc);
QString CurpProblem(const QString& curp);
QString NssProblem(const QString& nss);

// The fiscal postal code as SAT's records hold it: five digits. Empty is allowed (a 3.3 company
// needs none) but said, since a 4.0 receipt cannot be stamped without it.
QString PostalCodeProblem(const QString& postalCode);

// The bank account as the payroll complement takes it: 10 or 11 digits (account), 16 (card) or
// 18 (CLABE, whose last digit checks the other 17). Empty is allowed: not every employee is paid
// by transfer.
QString AccountProblem(const QString& account);
bool IsClabe(const QString& account);
int ClabeCheckDigit(const QString& first17);  // 17 digits

// One finding in an employee's data, with the caption of the employee form's box to correct.
struct FieldProblem {
    QString field;  // "RFC:", "CURP:", "N.S.S.:", "Cuenta Bancaria:", "Salario Diario"
    QString problem;
};

// What a PAC would refuse in an employee's data, in the form's order. A record may be stored
// with an empty RFC or CURP and completed later; `forReceipt` counts them too, since a receipt
// cannot go without them.
QList<FieldProblem> EmployeeDataProblems(const QString& rfc, const QString& curp, const QString& nss,
                                         const QString& account, double dailySalary, bool forReceipt);

}  // namespace cfdi

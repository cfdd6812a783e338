#pragma once
// The fixed lists and the small rules of the master-data forms, as plain functions so the
// forms stay thin and the tests call them directly.
#include "cfdi/SatPatterns.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace masterdata {

// Employee lists; a record keeps the 1-based position and, where a reader needs the SAT code,
// the whole text.
const QStringList& EmployeeTypes();
const QStringList& WorkdayTypes();
const QStringList& ContractTypes();
const QStringList& Periodicities();
const QStringList& ContractedRegimes();

// Company lists.
const QStringList& CfdiKinds();
const QStringList& TaxRegimes();
const QStringList& PaymentMethods();
const QStringList& ProductKeys();
const QStringList& PayrollTypes();
const QStringList& RiskClasses();

// Operators offered by the concepts catalog; only the first character is stored.
const QStringList& FormulaOperators();

// Catalog items as the lists show them: "002-BANAMEX", "MEX - JAL - Jalisco",
// "DPE .-Días del periodo".
QString BankItem(const QString& code, const QString& name);
QString StateItem(const QString& state, const QString& country, const QString& name);
QString FormulaItem(const QString& key, const QString& description);

// The number an employee code text begins with, leading blanks skipped; 0 when it does not
// begin with one ("12A" is 12, "" and "A1" are 0).
qint64 CodeValue(const QString& text);

// SAT's regime code from a regime item: its first three characters as a number
// ("607  -  Régimen ..." gives 607); 0 when they are not digits.
int RegimeCode(const QString& regimeItem);

// An ISR amount as stored: two decimals, blanks on the left up to nine characters. A wider
// amount is kept whole, never cut ("99999999.99").
QString IsrCellText(double amount);

// The formula a concept stores: the first three characters of the first operand's text, the
// first character of the operator's text and the whole second operand, joined.
QString ComposeFormula(const QString& operand1, const QString& op, const QString& operand2);

// SAT's patterns of an employee's data, shared with the receipt's own checks.
using cfdi::AccountProblem;
using cfdi::CurpProblem;
using cfdi::NssProblem;
using cfdi::PostalCodeProblem;
using cfdi::RfcProblem;

// The picture file at `path` as BMP data, whatever common format it is in. Empty, with the
// reason in `error`, when the file cannot be read as a picture.
QByteArray PictureAsBmp(const QString& path, QString* error = nullptr);

}  // namespace masterdata

#pragma once

// The statements of the payroll register: the company heading, the stored
// lines, the employees with their lines, the totals per employee and the
// summary per concept. None takes a value from the operator; the periodicity
// and the kind "Percepción" are bound, the kind in the database's code page.

#include "db/DataSource.h"

#include <QString>

namespace db {

// Holds one read transaction while it lives, so the register's statements
// all see the database as it was at the first of them: lines stored meanwhile
// by another copy of the program cannot make the employee rows, his totals
// and the summary disagree. Deferred: it takes no write lock, and a writer
// waits (under its busy retry) only while the statements run.
class ReadSnapshot {
public:
    explicit ReadSnapshot(DataSource& source);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    DataSource& source_;
    bool active_ = false;
};

// The periodicity argument that selects every employee.
inline constexpr int kAllPeriodicities = 0;

// Rfc, Nombre, tipocfdi, regpatron of the company row; no row when there is
// none.
Row RegisterCompany(DataSource& source);

// Every Nom_proc line, handed to `each` as read: codigo, concepto, desc_concepto, importe, tipo_conc,
// impte_grab, impte_exe, ordered by codigo.
bool RegisterLines(DataSource& source, const std::function<void(Row&&)>& each);

// The employees of `periodicity` (every one with kAllPeriodicities), each
// joined with each of his lines:
//   0 Codigo, 1 Nombre, 2 rfc, 3 curp, 4 fch_alta, 5 nss, 6 depto, 7 puesto,
//   8 sdi, 9 sbc, 10 jornada, 11 tipoemp, 12 tipo_cont, 13 banco, 14 periodo,
//   15 cta_bco, 16 RegContran, 17 Edosern, 18 concepto, 19 desc_concepto,
//   20 the amount of a line of kind `perception` (else 0),
//   21 the amount of any other line (else 0), 22 tipo_conc, 23 impte_grab,
//   24 impte_exe.
// An employee without lines has one row whose line columns are empty, with 0
// in column 20. Ordered by code, kind descending (perceptions first), concept.
// Handed to `each` one at a time as read (a payroll may have a great many); false when the
// query failed.
bool RegisterEmployees(DataSource& source, int periodicity, const QString& perception,
                       const std::function<void(Row&&)>& each);

// Per employee code over all his lines: codigo, the sum of his perception
// amounts, the sum of his other amounts. Ordered by codigo.
Rows RegisterEmployeeTotals(DataSource& source, const QString& perception);

// The lines (of the employees of `periodicity` only, unless it is
// kAllPeriodicities) grouped by description: the lowest concept code, the
// description, the sum of the perception amounts, the sum of the other
// amounts, and 0 for a group holding a perception, 1 otherwise; ordered by
// that marker, then by concept code. With a periodicity each row begins with
// the lowest employee code among the group's lines.
Rows RegisterSummary(DataSource& source, int periodicity, const QString& perception);

} // namespace db

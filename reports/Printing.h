#pragma once
// The payroll register as data: the rows of the four datasets that the register template binds
// ("Empleado", "Empresa", "Nomina", "ResumenPer"), the amounts and days made into texts, the
// running totals of the summary, and the derived datasets the template lays out from. Plain
// functions over query rows, so the printing form stays thin and the tests reach every value.
#include "db/DataSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>

namespace ui {
class Report;
class ReportRowSpool;
}

namespace reports {

inline const QString kAmountPicture = QStringLiteral("999,999,999.99");
inline const QString kDaysPicture = QStringLiteral("9999");

// Field names of the datasets, in order.
QStringList EmpleadoFields();
QStringList EmpresaFields();
QStringList NominaFields();
// Nine fields for "General", ten ("codigo" first) for one periodicity.
QStringList ResumenPerFields(bool withCodigo);

// Derived, for the template only, because Mustache cannot group rows: "Registro" is "Empleado"
// row by row (the fields a register shows) with the flags that let the template open an
// employee's block on his first row and close it on his last, and the number of table rows the
// block takes; "Resumen" is "ResumenPer" without "codigo", the sum of the other kind blank;
// "Totales" is one row of grand totals.
QStringList RegistroFields();
QStringList ResumenFields();
QStringList TotalesFields();

// The picker texts that travel through AppData.
struct RegisterDates {
    QString inicio;
    QString fin;
    QString pago;
};

// The register's datasets. The three that grow with the payroll ("Empleado", "Nomina" and the
// derived "Registro") are spooled to temporary files as they are made, so a payroll of any size
// is held a window of rows at a time; the others are a few rows.
class RegisterData {
public:
    RegisterData();

    QList<QVariantList> empresa;
    QList<QVariantList> resumenPer;
    bool byPeriodicity = false;  // "ResumenPer" then carries "codigo"

    // The next "Empleado" row; rows come grouped by employee code. An employee's "Registro"
    // rows follow once his block is closed, by the next code or by finish().
    void addEmpleado(const QVariantList& row);
    void addNomina(const QVariantList& row);
    void finish();

    const std::shared_ptr<ui::ReportRowSpool>& empleado() const { return empleado_; }
    const std::shared_ptr<ui::ReportRowSpool>& nomina() const { return nomina_; }
    const std::shared_ptr<ui::ReportRowSpool>& registro() const { return registro_; }
    qsizetype employees() const { return employees_; }

private:
    std::shared_ptr<ui::ReportRowSpool> empleado_;
    std::shared_ptr<ui::ReportRowSpool> nomina_;
    std::shared_ptr<ui::ReportRowSpool> registro_;
    QList<QVariantList> block_;  // the open employee's rows
    qsizetype employees_ = 0;
};

// An "Empleado" row from an employee row (db::RegisterEmployees) and his totals in cents
// (perceptions, deductions; null when he has none): the code as text, the line amounts and his
// totals in the amount picture, the days of his periodicity in the days picture. An employee
// without totals keeps the number 0 in his three totals; a row without a line keeps an empty
// "Descuentos".
QVariantList EmpleadoRow(const db::Row& employee, const std::pair<qint64, qint64>* totals);

// "ResumenPer" from the summary rows (db::RegisterSummary): each group's sums and the running
// sums from the first row, in the amount picture. Sums are taken in cents, so the last row's
// running totals are exactly the sum of the rows shown above it.
QList<QVariantList> ResumenPerRows(const db::Rows& summary, bool withCodigo);

// "Empresa": the company columns and the three date texts.
QVariantList EmpresaRow(const db::Row& company, const RegisterDates& dates);

// The "Registro" rows of consecutive "Empleado" rows (any number of employees).
QList<QVariantList> RegistroRows(const QList<QVariantList>& empleado);
QList<QVariantList> ResumenRows(const QList<QVariantList>& resumenPer, bool withCodigo);
QVariantList TotalesRow(qsizetype employees, const QList<QVariantList>& resumenPer, bool withCodigo);

enum class RegisterOutcome { Ready, NoCompany, NoEmployees };

// Reads the register of one periodicity index (1 to 11), or of every employee with
// db::kAllPeriodicities, on `source`. NoEmployees only for a periodicity that no employee has;
// NoCompany when the database has no company row. `data` is filled only when Ready.
RegisterOutcome ReadRegister(db::DataSource& source, int periodicity, const RegisterDates& dates,
                             RegisterData* data);

// Hands the four datasets, then the derived ones, to the report, replacing those of an earlier
// print.
void HandToReport(ui::Report& report, const RegisterData& data);

// The register template, "Reportes\Zelqor" in the working (company) folder; where that folder
// has no copy of its own, the report reads the installed one (ui::SetTemplateFallbackFolder).
QString RegisterTemplatePath();

// For the screenshots: prints "General" of the database in the working folder to
// `folder`/Zelqor.pdf and paints its first page into `folder`/Zelqor.png (at 120 dpi). False
// when the database has no company row or a file cannot be written.
bool WriteRegisterPage(const QString& folder);

}  // namespace reports

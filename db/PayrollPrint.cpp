#include "db/PayrollPrint.h"

#include "db/Queries.h"

namespace db {

ReadSnapshot::ReadSnapshot(DataSource& source) : source_(source)
{
    active_ = source_.Execute(QStringLiteral("BEGIN DEFERRED"));
}

ReadSnapshot::~ReadSnapshot()
{
    if (active_)
        source_.Execute(QStringLiteral("COMMIT"));
}

Row RegisterCompany(DataSource& source)
{
    const Rows rows = source.QueryArray(
        QStringLiteral("Select Rfc,Nombre,tipocfdi,regpatron from Empresa order by Rfc limit 1"));
    return rows.isEmpty() ? Row() : rows.first();
}

bool RegisterLines(DataSource& source, const std::function<void(Row&&)>& each)
{
    return source.QueryEach(QString::fromLatin1(queries::kPayrollLines), {}, each);
}

bool RegisterEmployees(DataSource& source, int periodicity, const QString& perception,
                       const std::function<void(Row&&)>& each)
{
    // The left join keeps an employee without lines; n.rowid tells that row apart from a line
    // whose kind or amount happens to be empty.
    QString sql = QStringLiteral(
        "Select e.Codigo,e.Nombre,e.rfc,e.curp,e.fch_alta,e.nss,e.depto,e.puesto,e.sdi,e.sbc,"
        "e.jornada,e.tipoemp,e.tipo_cont,e.banco,e.periodo,e.cta_bco,e.RegContran,e.Edosern,"
        "n.concepto,n.desc_concepto,"
        "case when n.rowid is null then 0 when n.tipo_conc = ?1 then n.importe else 0 end,"
        "case when n.rowid is null then null when n.tipo_conc = ?1 then 0 else n.importe end,"
        "n.tipo_conc,n.impte_grab,n.impte_exe "
        "from Empleados e left join Nom_proc n on n.codigo = e.Codigo ");
    QVariantList params{perception};
    if (periodicity != kAllPeriodicities) {
        sql += QStringLiteral("where e.periodo = ?2 ");
        params << periodicity;
    }
    sql += QStringLiteral("order by e.Codigo, n.tipo_conc desc, n.concepto");
    return source.QueryEach(sql, params, each);
}

Rows RegisterEmployeeTotals(DataSource& source, const QString& perception)
{
    return source.QueryArray(
        QStringLiteral("Select codigo,"
                       "total(case when tipo_conc = ?1 then importe else 0 end),"
                       "total(case when tipo_conc = ?1 then 0 else importe end) "
                       "from Nom_proc group by codigo order by codigo"),
        {perception});
}

Rows RegisterSummary(DataSource& source, int periodicity, const QString& perception)
{
    // min() where SQLite would take any row's value, so that two concepts sharing a description
    // print the same way every time.
    const bool one = periodicity != kAllPeriodicities;
    QString sql = QStringLiteral("Select ");
    if (one)
        sql += QStringLiteral("min(codigo),");
    sql += QStringLiteral(
        "min(concepto) as cve,desc_concepto,"
        "total(case when tipo_conc = ?1 then importe else 0 end),"
        "total(case when tipo_conc = ?1 then 0 else importe end),"
        "min(case when tipo_conc = ?1 then 0 else 1 end) as indice "
        "from Nom_proc ");
    QVariantList params{perception};
    if (one) {
        // A subquery rather than a join: an employee code entered twice in the catalog must not
        // count his lines twice.
        sql += QStringLiteral("where codigo in (select Codigo from Empleados where periodo = ?2) ");
        params << periodicity;
    }
    sql += QStringLiteral("group by desc_concepto order by indice, cve");
    return source.QueryArray(sql, params);
}

} // namespace db

#include "db/MasterData.h"

namespace db {

namespace {

// A null date must reach the data layer as a null QDate (the empty-date text);
// a valid one as its YYYY-MM-DD text, which the layer stores as a day number.
QVariant dateParam(const QDate& date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QDate());
}

} // namespace

bool InsertEmployee(DataSource& source, const Employee& e)
{
    return source.Execute(
        QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, rfc, curp, fch_alta, nss, tipoemp, "
                       "jornada, tipo_cont, depto, puesto, sbc, sdi, banco, bancotxt, periodo, "
                       "periodotxt, cta_bco, regcontrat, regcontran, Edosern, EdoserTxt, PaisContra, "
                       "zona_frontera, cp_fiscal, premio_puntualidad, tasa_puntualidad, premio_asistencia, "
                       "tasa_asistencia, vales, tasa_vales) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {e.codigo, e.nombre, e.rfc, e.curp, dateParam(e.fchAlta), e.nss, e.tipoemp, e.jornada,
         e.tipoCont, e.depto, e.puesto, e.sbc, e.sdi, e.banco, e.bancotxt, e.periodo, e.periodotxt,
         e.ctaBco, e.regcontrat, e.regcontran, e.edosern, e.edoserTxt, e.paisContra, e.zonaFrontera ? 1 : 0,
         e.cpFiscal, e.bonuses.punctuality ? 1 : 0, e.bonuses.punctualityRate, e.bonuses.attendance ? 1 : 0,
         e.bonuses.attendanceRate, e.bonuses.vouchers ? 1 : 0, e.bonuses.vouchersRate});
}

namespace {

const char* const kBonusColumns = "premio_puntualidad, tasa_puntualidad, premio_asistencia, tasa_asistencia, vales, "
                                  "tasa_vales";

// The six bonus columns from `first` on.
EmployeeBonuses bonusesFrom(const QVariantList& r, int first)
{
    EmployeeBonuses b;
    // A rate never typed reads as the one the calculation proposes.
    const auto rate = [](const QVariant& v, const QString& fallback) {
        const QString text = v.toString().trimmed();
        return text.isEmpty() ? fallback : text;
    };
    b.punctuality = r.value(first).toInt() != 0;
    b.punctualityRate = rate(r.value(first + 1), b.punctualityRate);
    b.attendance = r.value(first + 2).toInt() != 0;
    b.attendanceRate = rate(r.value(first + 3), b.attendanceRate);
    b.vouchers = r.value(first + 4).toInt() != 0;
    b.vouchersRate = rate(r.value(first + 5), b.vouchersRate);
    return b;
}

} // namespace

EmployeeBonuses BonusesOf(DataSource& source, qint64 codigo)
{
    const Rows rows = source.QueryArray(
        QStringLiteral("SELECT %1 FROM Empleados WHERE Codigo = ?").arg(QLatin1String(kBonusColumns)), {codigo});
    return rows.isEmpty() ? EmployeeBonuses() : bonusesFrom(rows.first(), 0);
}

QHash<qint64, QString> EmployeeNames(DataSource& source)
{
    QHash<qint64, QString> names;
    source.QueryEach(QStringLiteral("SELECT Codigo, Nombre FROM Empleados"), {},
                     [&names](Row&& r) { names.insert(r.value(0).toLongLong(), r.value(1).toString().trimmed()); });
    return names;
}

QList<EmployeeForPay> EmployeesPaidBy(DataSource& source, int periodicity)
{
    QList<EmployeeForPay> out;
    for (const Row& r : source.QueryArray(QStringLiteral("SELECT Codigo, Nombre, rfc, sdi, sbc, periodo, zona_frontera, %1 "
                                                         "FROM Empleados WHERE periodo = ? ORDER BY Codigo")
                                              .arg(QLatin1String(kBonusColumns)),
                                          {periodicity})) {
        EmployeeForPay e;
        e.codigo = r.value(0).toLongLong();
        e.nombre = r.value(1).toString().trimmed();
        e.rfc = r.value(2).toString().trimmed();
        e.sdi = r.value(3).toDouble();
        e.sbc = r.value(4).toDouble();
        e.periodo = r.value(5).toInt();
        e.zonaFrontera = r.value(6).toInt() == 1;
        e.bonuses = bonusesFrom(r, 7);
        out.append(e);
    }
    return out;
}

bool UpdateEmployee(DataSource& source, const Employee& e)
{
    return source.Execute(
        QStringLiteral("UPDATE Empleados SET Nombre = ?, rfc = ?, curp = ?, fch_alta = ?, nss = ?, "
                       "tipoemp = ?, jornada = ?, tipo_cont = ?, depto = ?, puesto = ?, sbc = ?, "
                       "sdi = ?, banco = ?, bancotxt = ?, periodo = ?, periodotxt = ?, cta_bco = ?, "
                       "regcontrat = ?, regcontran = ?, Edosern = ?, EdoserTxt = ?, PaisContra = ?, "
                       "zona_frontera = ?, cp_fiscal = ?, premio_puntualidad = ?, tasa_puntualidad = ?, "
                       "premio_asistencia = ?, tasa_asistencia = ?, vales = ?, tasa_vales = ? WHERE Codigo = ?"),
        {e.nombre, e.rfc, e.curp, dateParam(e.fchAlta), e.nss, e.tipoemp, e.jornada, e.tipoCont,
         e.depto, e.puesto, e.sbc, e.sdi, e.banco, e.bancotxt, e.periodo, e.periodotxt, e.ctaBco,
         e.regcontrat, e.regcontran, e.edosern, e.edoserTxt, e.paisContra, e.zonaFrontera ? 1 : 0, e.cpFiscal,
         e.bonuses.punctuality ? 1 : 0, e.bonuses.punctualityRate, e.bonuses.attendance ? 1 : 0,
         e.bonuses.attendanceRate, e.bonuses.vouchers ? 1 : 0, e.bonuses.vouchersRate, e.codigo});
}

bool DeleteEmployee(DataSource& source, qint64 codigo)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    source.Execute(QStringLiteral("DELETE FROM Empleados WHERE Codigo = ?"), {codigo});
    source.Execute(QStringLiteral("DELETE FROM Nom_proc WHERE codigo = ?"), {codigo});
    return transaction.commit();
}

bool UpdateCompany(DataSource& source, const Company& c)
{
    return source.Execute(
        QStringLiteral("UPDATE Empresa SET Rfc = ?, Nombre = ?, TipoCfdi = ?, RegPatron = ?, "
                       "Calle = ?, NoExt = ?, NoInt = ?, Colonia = ?, cp = ?, ciudad = ?, "
                       "Municipio = ?, Estado = ?, Pais = ?, RegimenId = ?, Regimen = ?, "
                       "Regimentxt = ?, Telefono = ?, LugarExped = ?, Clave = ?, Tipocompro = ?, "
                       "MetPago = ?, MetPagoTxt = ?, cveprodNum = ?, cveprodtxt = ?, cveunidad = ?, "
                       "descrip = ?, tiponom = ?, tiponomtxt = ?, riesgopatn = ?, riesgopatx = ?, "
                       "Serie = ?, Folioint = ?, SalarioMinimo = ?, ValorUma = ?, version_cfdi = ?"),
        {c.rfc, c.nombre, c.tipoCfdi, c.regPatron, c.calle, c.noExt, c.noInt, c.colonia, c.cp,
         c.ciudad, c.municipio, c.estado, c.pais, c.regimenId, c.regimen, c.regimentxt, c.telefono,
         c.lugarExped, c.clave, c.tipocompro, c.metPago, c.metPagoTxt, c.cveprodNum, c.cveprodtxt,
         c.cveunidad, c.descrip, c.tiponom, c.tiponomtxt, c.riesgopatn, c.riesgopatx, c.serie,
         c.folioint, c.salarioMinimo, c.valorUma, c.versionCfdi});
}

bool UpdateCompanyPath(DataSource& source, CompanyPath which, const QString& path)
{
    // The column name comes from this fixed choice, never from the caller's text.
    const char* sql = "UPDATE Empresa SET Ruta_Logo = ?";
    if (which == CompanyPath::Certificate)
        sql = "UPDATE Empresa SET Ruta_cer = ?";
    else if (which == CompanyPath::Key)
        sql = "UPDATE Empresa SET Ruta_key = ?";
    return source.Execute(QString::fromLatin1(sql), {path});
}

bool UpdateIsrCell(DataSource& source, IsrColumn column, int anio, int renglon, const QString& text)
{
    static const char* const kColumns[] = {"Liminfe",     "limsupe",     "cuotaFija", "Excedente",
                                           "liminfe_sub", "limsupe_sub", "Subsidio"};
    const int index = static_cast<int>(column);
    if (index < 0 || index >= 7)
        return false;
    return source.Execute(
        QStringLiteral("UPDATE Isr SET %1 = ? WHERE Anio = ? AND Renglon = ?").arg(QLatin1String(kColumns[index])),
        {text, anio, renglon});
}

bool UpdateConcept(DataSource& source, bool perception, const QString& code,
                   const ConceptSettings& s)
{
    const QString sql =
        QStringLiteral("UPDATE %1 SET cvepropia = ?, tipo_cap = ?, gravable = ?, formula = ?, "
                       "formula1 = ?, operador1 = ?, valor1 = ? WHERE Concepto = ?")
            .arg(perception ? QStringLiteral("Conc_per") : QStringLiteral("Conc_ded"));
    return source.Execute(sql, {s.cvepropia, s.tipoCap, s.gravable, s.formula, s.formula1,
                                s.operador1, s.valor1, code});
}

} // namespace db

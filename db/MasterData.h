#pragma once

// The statements that write the master data: employees, the company row, the
// ISR table and the concept catalogs. Every operator value is bound as a
// parameter. Each function runs on the caller's connection and reports a
// failed statement through the data layer's alert, like any other statement.

#include "db/DataSource.h"

#include <QDate>
#include <QHash>
#include <QString>

namespace db {

// The bonuses the company grants an employee and the vouchers it gives him, each ticked or not
// with its rate as the operator typed it (a percent, "10"; or an older set-up's fraction,
// "0.10"): what the calculation proposes for him.
struct EmployeeBonuses {
    bool punctuality = false;
    QString punctualityRate = QStringLiteral("10");
    bool attendance = false;
    QString attendanceRate = QStringLiteral("10");
    bool vouchers = false;
    QString vouchersRate = QStringLiteral("40");
};

// One Empleados row, its columns in table order. List choices are kept
// twice, as 1-based positions and as the list's whole text.
struct Employee {
    qint64 codigo = 0;
    QString nombre;
    QString rfc;
    QString curp;
    QDate fchAlta;  // null: the empty date
    QString nss;
    int tipoemp = 1;
    int jornada = 1;
    int tipoCont = 1;
    QString depto;
    QString puesto;
    double sbc = 0;
    double sdi = 0;
    int banco = 1;
    QString bancotxt;
    int periodo = 1;
    QString periodotxt;
    QString ctaBco;
    QString regcontrat;
    int regcontran = 1;
    int edosern = 1;
    QString edoserTxt;
    QString paisContra;
    QString cpFiscal;  // postal code of his fiscal address, as registered with SAT
    bool zonaFrontera = false;  // northern border zone: his minimum wage is the border one
    EmployeeBonuses bonuses;
};

// Inserts a new employee with all his columns.
bool InsertEmployee(DataSource& source, const Employee& employee);

// The employee's bonuses; the defaults (none ticked) when he is not there.
EmployeeBonuses BonusesOf(DataSource& source, qint64 codigo);

// What a period's calculation reads of an employee.
struct EmployeeForPay {
    qint64 codigo = 0;
    QString nombre;
    QString rfc;
    double sdi = 0;  // daily salary
    double sbc = 0;  // daily contribution base
    int periodo = 0;
    bool zonaFrontera = false;
    EmployeeBonuses bonuses;
};

// Every employee's name by his code, in one query.
QHash<qint64, QString> EmployeeNames(DataSource& source);

// The employees paid by `periodicity` (his list position), by code, in one query.
QList<EmployeeForPay> EmployeesPaidBy(DataSource& source, int periodicity);

// Rewrites every column but Codigo of the employee whose Codigo is employee.codigo.
bool UpdateEmployee(DataSource& source, const Employee& employee);

// Removes the employee and his payroll lines of the period together, so a
// failure leaves both in place. His overtime row stays.
bool DeleteEmployee(DataSource& source, qint64 codigo);

// The company columns the fiscal data form saves with "Aceptar" (the three
// file paths are stored on their own, see UpdateCompanyPath).
struct Company {
    QString rfc;
    QString nombre;
    int tipoCfdi = 0;
    QString regPatron;
    QString calle;
    QString noExt;
    QString noInt;
    QString colonia;
    QString cp;
    QString ciudad;
    QString municipio;
    QString estado;
    QString pais;
    int regimenId = 0;
    int regimen = 0;  // SAT code, e.g. 601
    QString regimentxt;
    QString telefono;
    QString lugarExped;
    QString clave;  // the key password as stored: protected, never clear
    QString tipocompro;
    int metPago = 0;
    QString metPagoTxt;
    int cveprodNum = 0;
    QString cveprodtxt;
    QString cveunidad;
    QString descrip;
    int tiponom = 0;
    QString tiponomtxt;
    int riesgopatn = 0;
    QString riesgopatx;
    QString serie;
    qint64 folioint = 0;
    double salarioMinimo = 0;
    double valorUma = 0;
    QString versionCfdi = QStringLiteral("4.0");  // the CFDI version the company issues
};

// Rewrites the one company row (no condition); with no row nothing changes.
bool UpdateCompany(DataSource& source, const Company& company);

enum class CompanyPath { Certificate, Key, Logo };
bool UpdateCompanyPath(DataSource& source, CompanyPath which, const QString& path);

// The seven editable columns of the ISR grid, in grid order.
enum class IsrColumn { Liminfe, Limsupe, CuotaFija, Excedente, LiminfeSub, LimsupeSub, Subsidio };

// Stores `text` (an amount in its stored text form) in one column of row `renglon` of the
// tariff of year `anio`.
bool UpdateIsrCell(DataSource& source, IsrColumn column, int anio, int renglon, const QString& text);

// The fields the concepts catalog writes for one concept.
struct ConceptSettings {
    QString cvepropia;
    QString tipoCap;
    QString gravable;
    QString formula;
    QString formula1;
    QString operador1;
    QString valor1;
};

// Updates the concept `code` in Conc_per (perception) or Conc_ded.
bool UpdateConcept(DataSource& source, bool perception, const QString& code,
                   const ConceptSettings& settings);

} // namespace db

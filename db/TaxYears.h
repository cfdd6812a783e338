#pragma once

// The figures the law sets each year, as the payroll database keeps them:
// the monthly ISR tariff of each year (table Isr, by Anio and Renglon) and
// the yearly figures, each row in force from its date (table Cifras_anuales).
// Each function runs on the caller's connection; a failed statement is
// reported through the data layer's alert, like any other.

#include "db/DataSource.h"

#include <QDate>
#include <QList>

namespace db {

// One bracket of a year's tariff.
struct TariffRow {
    int anio = 0;
    int renglon = 0;
    double liminfe = 0;
    double cuotaFija = 0;
    double excedente = 0;  // percent
};

// Every year's brackets, by year and then row.
QList<TariffRow> TariffRows(DataSource& source);

// The years that have a tariff, ascending.
QList<int> TariffYears(DataSource& source);

// The ISR grid's rows of one year: Renglon, Liminfe, limsupe, cuotaFija,
// Excedente, liminfe_sub, limsupe_sub, Subsidio.
Rows IsrGridRows(DataSource& source, int anio);

// Starts `anio`'s tariff as a copy of the latest year's, all rows in one
// statement. False when the year already has one or there is none to copy.
bool StartTariffYear(DataSource& source, int anio);

// One row of yearly figures.
struct FiguresRow {
    QDate vigencia;
    double uma = 0;
    double salarioMinimo = 0;
    double salarioMinimoFrontera = 0;
    double subsidioMensual = 0;  // 0: no subsidy (NULL as stored)
    double topeSubsidio = 0;
};

// The rows in order of their dates.
QList<FiguresRow> FiguresRows(DataSource& source);

// The five editable figures of a row, in grid order.
enum class FiguresColumn { Uma, SalarioMinimo, SalarioMinimoFrontera, SubsidioMensual, TopeSubsidio };

// Adds a row from `row.vigencia`; false when that date already has one.
bool InsertFiguresRow(DataSource& source, const FiguresRow& row);
// Adds a row from `vigencia` holding the figures in force the day before (the company row's UMA
// and minimum wage when no row is), for the operator to change; false when the date has one.
bool StartFiguresRow(DataSource& source, const QDate& vigencia);
bool UpdateFiguresCell(DataSource& source, FiguresColumn column, const QDate& vigencia, double value);
bool DeleteFiguresRow(DataSource& source, const QDate& vigencia);

} // namespace db

#include "db/TaxYears.h"

#include "db/Queries.h"

namespace db {

QList<TariffRow> TariffRows(DataSource& source)
{
    QList<TariffRow> out;
    for (const Row& r : source.QueryArray(QString::fromLatin1(queries::kIsrTable)))
        out.append({r.value(9).toInt(), r.value(0).toInt(), r.value(1).toDouble(), r.value(3).toDouble(),
                    r.value(4).toDouble()});
    return out;
}

QList<int> TariffYears(DataSource& source)
{
    QList<int> years;
    for (const Row& r : source.QueryArray(QString::fromLatin1(queries::kIsrYears)))
        years.append(r.value(0).toInt());
    return years;
}

Rows IsrGridRows(DataSource& source, int anio)
{
    return source.QueryArray(QStringLiteral("Select Renglon,Liminfe,limsupe,cuotaFija,Excedente,liminfe_sub,"
                                            "limsupe_sub,Subsidio from Isr where Anio = ? order by Renglon"),
                             {anio});
}

bool StartTariffYear(DataSource& source, int anio)
{
    const QList<int> years = TariffYears(source);
    if (years.isEmpty() || years.contains(anio))
        return false;
    return source.Execute(QStringLiteral("INSERT INTO Isr (Renglon, Liminfe, limsupe, cuotaFija, Excedente, "
                                         "liminfe_sub, limsupe_sub, Subsidio, Vigente, Anio) "
                                         "SELECT Renglon, Liminfe, limsupe, cuotaFija, Excedente, liminfe_sub, "
                                         "limsupe_sub, Subsidio, Vigente, ? FROM Isr WHERE Anio = ? "
                                         "ORDER BY Renglon"),
                          {anio, years.last()});
}

QList<FiguresRow> FiguresRows(DataSource& source)
{
    QList<FiguresRow> out;
    for (const Row& r : source.QueryArray(QString::fromLatin1(queries::kYearlyFigures)))
        out.append({r.value(0).toDate(), r.value(1).toDouble(), r.value(2).toDouble(), r.value(3).toDouble(),
                    r.value(4).toDouble(), r.value(5).toDouble()});
    return out;
}

bool InsertFiguresRow(DataSource& source, const FiguresRow& f)
{
    if (!source.QueryArray(QStringLiteral("SELECT 1 FROM Cifras_anuales WHERE vigencia = ?"), {f.vigencia}).isEmpty())
        return false;
    return source.Execute(QStringLiteral("INSERT INTO Cifras_anuales (vigencia, uma, salario_minimo, "
                                         "salario_minimo_frontera, subsidio_mensual, tope_subsidio) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          {f.vigencia, f.uma, f.salarioMinimo, f.salarioMinimoFrontera,
                           f.subsidioMensual > 0 ? QVariant(f.subsidioMensual) : QVariant(),
                           f.subsidioMensual > 0 ? QVariant(f.topeSubsidio) : QVariant()});
}

bool StartFiguresRow(DataSource& source, const QDate& vigencia)
{
    FiguresRow row;
    const QList<FiguresRow> rows = FiguresRows(source);
    for (const FiguresRow& r : rows)
        if (r.vigencia < vigencia)
            row = r;
    if (!row.vigencia.isValid()) {
        const Rows company = source.QueryArray(QString::fromLatin1(queries::kCompany));
        if (!company.isEmpty()) {
            row.salarioMinimo = company.first().value(29).toDouble();
            row.uma = company.first().value(30).toDouble();
        }
    }
    row.vigencia = vigencia;
    return InsertFiguresRow(source, row);
}

bool UpdateFiguresCell(DataSource& source, FiguresColumn column, const QDate& vigencia, double value)
{
    // The column name comes from this fixed list, never from the caller's text.
    static const char* const kColumns[] = {"uma", "salario_minimo", "salario_minimo_frontera", "subsidio_mensual",
                                           "tope_subsidio"};
    const int index = static_cast<int>(column);
    if (index < 0 || index >= 5)
        return false;
    return source.Execute(
        QStringLiteral("UPDATE Cifras_anuales SET %1 = ? WHERE vigencia = ?").arg(QLatin1String(kColumns[index])),
        {value, vigencia});
}

bool DeleteFiguresRow(DataSource& source, const QDate& vigencia)
{
    return source.Execute(QStringLiteral("DELETE FROM Cifras_anuales WHERE vigencia = ?"), {vigencia});
}

} // namespace db

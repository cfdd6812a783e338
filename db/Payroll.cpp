#include "db/Payroll.h"

namespace db {

bool ReplacePayrollLines(DataSource& source, qint64 codigo, const QList<PayrollRow>& rows)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    if (!source.Execute(QStringLiteral("DELETE FROM Nom_proc WHERE codigo = ?"), {codigo}))
        return false;
    for (const PayrollRow& r : rows) {
        if (!source.Execute(
                QStringLiteral("INSERT INTO Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, "
                               "impte_grab, impte_exe, importe, TotalPerce, TotalDeduc, NetoPago, "
                               "subsidio_causado, fch_pago) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {r.codigo, r.concepto, r.descConcepto, r.tipoConc, r.dias, r.impteGrab, r.impteExe,
                 r.importe, r.totalPerce, r.totalDeduc, r.netoPago, r.subsidioCausado,
                 r.fchPago.isValid() ? QVariant(r.fchPago) : QVariant()}))
            return false;  // the transaction rolls back: the lines stored before stay
    }
    return transaction.commit();
}

QList<PayrollRow> PayrollLinesOf(DataSource& source, qint64 codigo)
{
    QList<PayrollRow> out;
    const Rows rows = source.QueryArray(
        QStringLiteral("SELECT codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe, "
                       "importe, TotalPerce, TotalDeduc, NetoPago, subsidio_causado, fch_pago FROM Nom_proc WHERE codigo = ? "
                       "ORDER BY rowid"),
        {codigo});
    for (const Row& row : rows) {
        PayrollRow r;
        r.codigo = row.value(0).toLongLong();
        r.concepto = row.value(1).toString();
        r.descConcepto = row.value(2).toString();
        r.tipoConc = row.value(3).toString();
        r.dias = row.value(4).toInt();
        r.impteGrab = row.value(5).toDouble();
        r.impteExe = row.value(6).toDouble();
        r.importe = row.value(7).toDouble();
        r.totalPerce = row.value(8).toString();
        r.totalDeduc = row.value(9).toString();
        r.netoPago = row.value(10).toDouble();
        r.subsidioCausado = row.value(11).toDouble();
        r.fchPago = row.value(12).toDate();
        out.append(r);
    }
    return out;
}

bool ReplaceOvertime(DataSource& source, const OvertimeRow& r)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    if (!source.Execute(QStringLiteral("DELETE FROM TiempoExtra WHERE codigo = ?"), {r.codigo}))
        return false;
    if (!source.Execute(QStringLiteral("INSERT INTO TiempoExtra (codigo, Concepto, dia1, dia2, dia3, tipo1, "
                                       "tipo2, tipo3, hora1, hora2, hora3, impte1, impte2, impte3) "
                                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {r.codigo, r.concepto, r.dia[0], r.dia[1], r.dia[2], r.tipo[0], r.tipo[1],
                         r.tipo[2], r.hora[0], r.hora[1], r.hora[2], r.impte[0], r.impte[1], r.impte[2]}))
        return false;
    return transaction.commit();
}

bool OvertimeOf(DataSource& source, qint64 codigo, OvertimeRow* row)
{
    const Rows rows = source.QueryArray(
        QStringLiteral("SELECT codigo, Concepto, dia1, dia2, dia3, tipo1, tipo2, tipo3, hora1, hora2, hora3, "
                       "impte1, impte2, impte3 FROM TiempoExtra WHERE codigo = ?"),
        {codigo});
    if (rows.isEmpty())
        return false;
    const Row& r = rows.first();
    row->codigo = r.value(0).toLongLong();
    row->concepto = r.value(1).toString();
    for (int i = 0; i < 3; ++i) {
        row->dia[i] = r.value(2 + i).toString();
        row->tipo[i] = r.value(5 + i).toString();
        row->hora[i] = r.value(8 + i).toInt();
        row->impte[i] = r.value(11 + i).toDouble();
    }
    return true;
}

} // namespace db

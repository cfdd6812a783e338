/*
 * Reads and writes an employee's payroll lines in Nom_proc (his current lines) and Nom_periodo (a
 * calculated period's lines), and his overtime row in TiempoExtra. Every line query selects
 * kRowColumns and decodes it with rowFrom, so that list and the decoder's indexes must keep the
 * same order; the period queries add a_mano as index 14. Each writer deletes the employee's rows
 * before inserting. ReplacePayrollLines and ReplaceOvertime open their own Transaction, while
 * StorePeriodLines and replaceRows run on the caller's.
 */
#include "db/Payroll.h"

namespace db {

namespace {

// Zero or a negative period is bound as SQL NULL, so the calculation form's own lines carry no
// period; rowFrom reads that NULL back as 0.
QVariant periodParam(qint64 periodo) { return periodo > 0 ? QVariant(periodo) : QVariant(); }

// An invalid or null date is bound as NULL rather than as an invalid QDate.
QVariant dateParam(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(); }

// The employee's Nom_proc rows replaced, on the caller's transaction.
bool replaceRows(DataSource& source, qint64 codigo, const QList<PayrollRow>& rows, qint64 periodo)
{
    // Deleting first means an empty `rows` leaves the employee with no lines at all.
    if (!source.Execute(QStringLiteral("DELETE FROM Nom_proc WHERE codigo = ?"), {codigo}))
        return false;
    for (const PayrollRow& r : rows) {
        if (!source.Execute(
                QStringLiteral("INSERT INTO Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, "
                               "impte_grab, impte_exe, importe, TotalPerce, TotalDeduc, NetoPago, "
                               "subsidio_causado, fch_pago, periodo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {r.codigo, r.concepto, r.descConcepto, r.tipoConc, r.dias, r.impteGrab, r.impteExe,
                 r.importe, r.totalPerce, r.totalDeduc, r.netoPago, r.subsidioCausado, dateParam(r.fchPago),
                 periodParam(periodo)}))
            return false;
    }
    return true;
}

// Decodes by position the fourteen columns of kRowColumns; byHand stays false, for callers that
// also read a_mano to set it.
PayrollRow rowFrom(const Row& row)
{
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
    r.periodo = row.value(13).toLongLong();
    return r;
}

const char* const kRowColumns = "codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe, importe, "
                                "TotalPerce, TotalDeduc, NetoPago, subsidio_causado, fch_pago, periodo";

} // namespace

bool ReplacePayrollLines(DataSource& source, qint64 codigo, const QList<PayrollRow>& rows)
{
    Transaction transaction(source);
    // When no transaction could be begun nothing is touched and the call fails.
    if (!transaction.active())
        return false;
    // Saved by the calculation form: the employee's own lines, of no period. A failure rolls back
    // and the lines stored before stay.
    if (!replaceRows(source, codigo, rows, 0))
        return false;
    return transaction.commit();
}

QList<PayrollRow> PeriodLinesOf(DataSource& source, qint64 periodo, qint64 codigo)
{
    QList<PayrollRow> out;
    for (const Row& row : source.QueryArray(QStringLiteral("SELECT %1, a_mano FROM Nom_periodo WHERE periodo = ? AND "
                                                           "codigo = ? ORDER BY rowid")
                                                .arg(QLatin1String(kRowColumns)),
                                            {periodo, codigo})) {
        PayrollRow r = rowFrom(row);
        // a_mano follows the fourteen shared columns; any nonzero value counts as added by hand.
        r.byHand = row.value(14).toInt() != 0;
        out.append(r);
    }
    return out;
}

QList<PayrollRow> AllPeriodLines(DataSource& source, qint64 periodo, bool byHandOnly)
{
    QList<PayrollRow> out;
    // With `byHandOnly` the filter is spliced in as fixed text; ordering by codigo then rowid
    // keeps each employee's lines together in insertion order.
    source.QueryEach(QStringLiteral("SELECT %1, a_mano FROM Nom_periodo WHERE periodo = ?%2 ORDER BY codigo, rowid")
                         .arg(QLatin1String(kRowColumns), byHandOnly ? QStringLiteral(" AND a_mano = 1") : QString()),
                     {periodo}, [&out](Row&& row) {
                         PayrollRow r = rowFrom(row);
                         r.byHand = row.value(14).toInt() != 0;
                         out.append(r);
                     });
    return out;
}

bool StorePeriodLines(DataSource& source, qint64 periodo, qint64 codigo, const QList<PayrollRow>& rows)
{
    // Both tables are cleared before any insert, so the Nom_proc copy is emptied even when `rows`
    // is empty; a failing delete stops before anything is inserted.
    if (!source.Execute(QStringLiteral("DELETE FROM Nom_periodo WHERE periodo = ? AND codigo = ?"), {periodo, codigo})
        || !source.Execute(QStringLiteral("DELETE FROM Nom_proc WHERE codigo = ?"), {codigo}))
        return false;
    if (rows.isEmpty())
        return true;
    // All of the employee's lines in one statement to each table: a period of thousands of
    // employees runs two inserts each, not two for each line.
    QStringList marks;
    QVariantList period;
    QVariantList current;
    for (const PayrollRow& r : rows) {
        // codigo and periodo come from the arguments, not from each row, so every line is stamped
        // with this employee and period whatever the row's own fields hold.
        const QVariantList values{codigo, r.concepto, r.descConcepto, r.tipoConc, r.dias, r.impteGrab, r.impteExe,
                                  r.importe, r.totalPerce, r.totalDeduc, r.netoPago, r.subsidioCausado,
                                  dateParam(r.fchPago), periodo};
        period << values << (r.byHand ? 1 : 0);
        current << values;
        // Each mark is left open so that the two joins below can close it differently.
        marks << QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?");
    }
    const QString columns = QLatin1String(kRowColumns);
    // For two rows, joining with ",?)," and appending ",?)" gives two groups of fifteen marks,
    // a_mano last, matching `period`; joining with ")," and appending ")" gives two groups of
    // fourteen, matching `current`. Nom_proc is written only after Nom_periodo succeeded.
    return source.Execute(QStringLiteral("INSERT INTO Nom_periodo (%1, a_mano) VALUES %2")
                              .arg(columns, marks.join(QStringLiteral(",?),")) + QStringLiteral(",?)")),
                          period)
           && source.Execute(QStringLiteral("INSERT INTO Nom_proc (%1) VALUES %2")
                                 .arg(columns, marks.join(QStringLiteral("),")) + QStringLiteral(")")),
                             current);
}

QList<PayrollRow> PayrollLinesOf(DataSource& source, qint64 codigo)
{
    QList<PayrollRow> out;
    for (const Row& row : source.QueryArray(
             QStringLiteral("SELECT %1 FROM Nom_proc WHERE codigo = ? ORDER BY rowid").arg(QLatin1String(kRowColumns)),
             {codigo}))
        out.append(rowFrom(row));
    return out;
}

bool ReplaceOvertime(DataSource& source, const OvertimeRow& r)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    // Deleting by the row's own code keeps at most one TiempoExtra row per employee through this
    // function.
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
    // Only the first row is read when several match; with none, `row` is left untouched.
    const Row& r = rows.first();
    row->codigo = r.value(0).toLongLong();
    row->concepto = r.value(1).toString();
    // The three blocks sit side by side in the result: dia at 2..4, tipo at 5..7, hora at 8..10,
    // impte at 11..13; block i reads offset i of each.
    for (int i = 0; i < 3; ++i) {
        row->dia[i] = r.value(2 + i).toString();
        row->tipo[i] = r.value(5 + i).toString();
        row->hora[i] = r.value(8 + i).toInt();
        row->impte[i] = r.value(11 + i).toDouble();
    }
    return true;
}

} // namespace db

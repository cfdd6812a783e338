/*
 * Stores and reads the pay periods in Periodos, the log of their state changes in
 * Periodos_cambios, the employees a period leaves unpaid, and the company's week start. Every
 * period read goes through periods(), which appends a WHERE clause to kColumns and decodes each
 * row with periodFrom, so the two must keep the same column order. States are stored as text,
 * mapped both ways through kStateTexts.
 */
#include "db/Periods.h"

#include <QDateTime>

#include <array>

namespace db {
namespace {

// The single table both conversions scan, so a state and its stored text cannot drift apart; a new
// state needs a row here.
constexpr std::array<std::pair<PeriodState, const char*>, 4> kStateTexts{{
    {PeriodState::Open, "abierto"},
    {PeriodState::Calculated, "calculado"},
    {PeriodState::Stamped, "timbrado"},
    {PeriodState::Closed, "cerrado"},
}};

// Ends in a space so the clauses appended by periods() join onto it.
const QString kColumns = QStringLiteral(
    "SELECT id, periodicidad, anio, numero, tipo, fch_ini, fch_fin, fch_pago, estado, descripcion FROM Periodos ");

StoredPeriod periodFrom(const Row& row)
{
    StoredPeriod p;
    p.id = row.value(0).toLongLong();
    p.periodicity = row.value(1).toInt();
    p.year = row.value(2).toInt();
    p.number = row.value(3).toInt();
    // Any tipo other than "E", including NULL, reads as ordinary.
    p.extraordinary = row.value(4).toString() == QLatin1String("E");
    p.start = row.value(5).toDate();
    p.end = row.value(6).toDate();
    p.payment = row.value(7).toDate();
    // A state this program does not know is taken as closed: nothing may recalculate it.
    p.state = PeriodStateFromText(row.value(8).toString()).value_or(PeriodState::Closed);
    p.description = row.value(9).toString();
    return p;
}

QList<StoredPeriod> periods(DataSource& source, const QString& where, const QVariantList& params)
{
    QList<StoredPeriod> out;
    for (const Row& row : source.QueryArray(kColumns + where, params))
        out.append(periodFrom(row));
    return out;
}

// Local time to the second, with no time zone, in an order that sorts chronologically as text.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

} // namespace

QString PeriodStateText(PeriodState state)
{
    for (const auto& [value, text] : kStateTexts)
        if (value == state)
            return QString::fromLatin1(text);
    return {};
}

std::optional<PeriodState> PeriodStateFromText(const QString& text)
{
    for (const auto& [value, stored] : kStateTexts)
        if (text == QLatin1String(stored))
            return value;
    return std::nullopt;
}

QList<StoredPeriod> OrdinaryPeriods(DataSource& source, int periodicity, int year)
{
    return periods(source, QStringLiteral("WHERE tipo = 'O' AND periodicidad = ? AND anio = ? ORDER BY numero"),
                   {periodicity, year});
}

QList<StoredPeriod> ExtraordinaryPeriods(DataSource& source, int year)
{
    return periods(source, QStringLiteral("WHERE tipo = 'E' AND anio = ? ORDER BY numero"), {year});
}

std::optional<StoredPeriod> PeriodById(DataSource& source, qint64 id)
{
    const QList<StoredPeriod> found = periods(source, QStringLiteral("WHERE id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool InsertPeriods(DataSource& source, const QList<StoredPeriod>& list)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    // One time for the whole batch, so every period inserted together logs the same moment.
    const QString when = now();
    const QString open = PeriodStateText(PeriodState::Open);
    for (const StoredPeriod& p : list) {
        // The log row's periodo is last_insert_rowid(), the id of the Periodos row inserted just
        // before, so these two statements must run in this order with nothing inserted between
        // them.
        if (!source.Execute(QStringLiteral("INSERT INTO Periodos (periodicidad, anio, numero, tipo, fch_ini, fch_fin, "
                                           "fch_pago, estado, descripcion) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {p.periodicity, p.year, p.number, p.extraordinary ? QStringLiteral("E") : QStringLiteral("O"),
                             p.start, p.end, p.payment, open, p.description})
            || !source.Execute(QStringLiteral("INSERT INTO Periodos_cambios (periodo, estado, momento) "
                                              "VALUES (last_insert_rowid(), ?, ?)"),
                               {open, when}))
            return false;
    }
    return transaction.commit();
}

bool SetPeriodState(DataSource& source, qint64 id, PeriodState state, const QString& reason)
{
    const std::optional<StoredPeriod> period = PeriodById(source, id);
    if (!period)
        return false;
    // Setting the state a period already has succeeds without an UPDATE or a log row.
    if (period->state == state)
        return true;
    const QString text = PeriodStateText(state);
    // The UPDATE and the log insert have no transaction of their own; the log row is written only
    // when the UPDATE succeeded, and an empty reason is stored as NULL.
    return source.Execute(QStringLiteral("UPDATE Periodos SET estado = ? WHERE id = ?"), {text, id})
           && source.Execute(QStringLiteral("INSERT INTO Periodos_cambios (periodo, estado, momento, motivo) "
                                            "VALUES (?, ?, ?, ?)"),
                             {id, text, now(), reason.isEmpty() ? QVariant() : QVariant(reason)});
}

QHash<qint64, QString> UnpaidInPeriod(DataSource& source, qint64 periodo)
{
    QHash<qint64, QString> out;
    // Should a code appear twice, the later row's reason wins in the hash.
    for (const Row& row : source.QueryArray(QStringLiteral("SELECT codigo, motivo FROM Periodos_sin_pago WHERE periodo = ?"),
                                            {periodo}))
        out.insert(row.value(0).toLongLong(), row.value(1).toString());
    return out;
}

bool SetUnpaidInPeriod(DataSource& source, qint64 periodo, qint64 codigo, const QString& reason)
{
    // A reason of only spaces counts as empty and removes the mark; otherwise the trimmed text is
    // stored.
    if (reason.trimmed().isEmpty())
        return source.Execute(QStringLiteral("DELETE FROM Periodos_sin_pago WHERE periodo = ? AND codigo = ?"),
                              {periodo, codigo});
    // INSERT OR REPLACE drops any existing row conflicting on a unique key before inserting, so
    // re-marking refreshes the reason and time.
    return source.Execute(QStringLiteral("INSERT OR REPLACE INTO Periodos_sin_pago (periodo, codigo, motivo, momento) "
                                         "VALUES (?, ?, ?, ?)"),
                          {periodo, codigo, reason.trimmed(), now()});
}

bool SetPeriodPayment(DataSource& source, qint64 id, const QDate& payment)
{
    return source.Execute(QStringLiteral("UPDATE Periodos SET fch_pago = ? WHERE id = ?"), {payment, id});
}

int MostCommonPeriodicity(DataSource& source)
{
    // Ties on the count are broken by `periodo <> 4`, which is 0 for 4 and sorts it first, then by
    // the lowest value: ten employees at 2 and ten at 4 give 4; ten at 2 and ten at 3 give 2. With
    // no employee at all the result is 4.
    const Rows rows = source.QueryArray(QStringLiteral("SELECT periodo FROM Empleados WHERE periodo IS NOT NULL "
                                                       "GROUP BY periodo ORDER BY COUNT(*) DESC, periodo <> 4, periodo LIMIT 1"));
    return rows.isEmpty() ? 4 : rows.first().value(0).toInt();
}

int CompanyWeekStart(DataSource& source)
{
    const Rows rows = source.QueryArray(QStringLiteral("SELECT inicio_semana FROM Empresa ORDER BY Rfc LIMIT 1"));
    const int day = rows.isEmpty() ? 0 : rows.first().value(0).toInt();
    // No company row, a NULL, or a value outside 1..7 all become 1.
    return day >= 1 && day <= 7 ? day : 1;
}

bool SetCompanyWeekStart(DataSource& source, int day)
{
    // An out-of-range day fails without touching the database; the UPDATE has no WHERE, so every
    // Empresa row gets the day, while CompanyWeekStart reads the first by Rfc.
    return day >= 1 && day <= 7
           && source.Execute(QStringLiteral("UPDATE Empresa SET inicio_semana = ?"), {day});
}

} // namespace db

#include "db/Receipts.h"

#include "db/FileProblems.h"

#include <array>

namespace db {
namespace {

constexpr std::array<std::pair<ReceiptState, const char*>, 5> kStateTexts{{
    {ReceiptState::InProgress, "en proceso"},
    {ReceiptState::Stamped, "timbrado"},
    {ReceiptState::Pending, "pendiente"},
    {ReceiptState::Refused, "rechazado"},
    {ReceiptState::NotStamped, "no timbrado"},
}};

const QString kColumns = QStringLiteral(
    "SELECT id, serie, folio, codigo, fch_ini, fch_fin, fch_pago, version, servicio, usuario, estado, uuid, "
    "motivo, archivo_xml, archivo_pdf, creado, actualizado, solicitud FROM Recibos_emitidos ");

// Local time to the second, as stored in creado, actualizado and momento.
QString timeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QDateTime timeFromText(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

ReceiptState stateFrom(const QVariant& value)
{
    // A text this program does not know is taken as pending: such a receipt
    // may be stamped, so it must never be issued again under another folio.
    return ReceiptStateFromText(value.toString()).value_or(ReceiptState::Pending);
}

IssuedReceipt receiptFrom(const Row& row)
{
    IssuedReceipt r;
    r.id = row.value(0).toLongLong();
    r.serie = row.value(1).toString();
    r.folio = row.value(2).toLongLong();
    r.codigo = row.value(3).toLongLong();
    r.start = row.value(4).toDate();
    r.end = row.value(5).toDate();
    r.payment = row.value(6).toDate();
    r.version = row.value(7).toString();
    r.service = row.value(8).toString();
    r.user = row.value(9).toString();
    r.state = stateFrom(row.value(10));
    r.uuid = row.value(11).toString();
    r.reason = row.value(12).toString();
    r.xmlFile = row.value(13).toString();
    r.pdfFile = row.value(14).toString();
    r.created = timeFromText(row.value(15).toString());
    r.changed = timeFromText(row.value(16).toString());
    r.request = row.value(17).toString();
    return r;
}

QList<IssuedReceipt> receipts(DataSource& source, const QString& where, const QVariantList& params)
{
    QList<IssuedReceipt> out;
    for (const Row& row : source.QueryArray(kColumns + where, params))
        out.append(receiptFrom(row));
    return out;
}

std::optional<IssuedReceipt> firstOf(const QList<IssuedReceipt>& found)
{
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// A stamped receipt makes the ordinary period of its dates "timbrado", while it was open or
// calculated, with the change on record: on the receipt's own transaction.
bool notePeriodStamped(DataSource& source, qint64 id, const QString& when)
{
    const QString where = QStringLiteral(
        "FROM Periodos p JOIN Recibos_emitidos r ON r.id = ? AND p.fch_ini = r.fch_ini AND p.fch_fin = r.fch_fin "
        "WHERE p.tipo = 'O' AND p.estado IN ('abierto', 'calculado')");
    return source.Execute(QStringLiteral("INSERT INTO Periodos_cambios (periodo, estado, momento, motivo) "
                                         "SELECT p.id, 'timbrado', ?, 'Recibo ' || trim(r.serie) || r.folio || "
                                         "' timbrado' %1")
                              .arg(where),
                          {when, id})
           && source.Execute(QStringLiteral("UPDATE Periodos SET estado = 'timbrado' WHERE id IN (SELECT p.id %1)")
                                 .arg(where),
                             {id});
}

bool recordChange(DataSource& source, qint64 id, ReceiptState state, const QString& when, const QString& reason)
{
    return source.Execute(
        QStringLiteral("INSERT INTO Recibos_cambios (recibo, estado, momento, motivo) VALUES (?, ?, ?, ?)"),
        {id, ReceiptStateText(state), when, reason});
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QString ReceiptStateText(ReceiptState state)
{
    for (const auto& [value, text] : kStateTexts) {
        if (value == state)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<ReceiptState> ReceiptStateFromText(const QString& text)
{
    for (const auto& [value, name] : kStateTexts) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

ReserveResult ReserveFolio(DataSource& source, IssuedReceipt* receipt, IssuedReceipt* existing, QString* error,
                           const QString& testSerie)
{
    const int failuresBefore = source.failureCount();
    Transaction transaction(source);
    const auto failed = [&] {
        transaction.rollback();
        setError(error, QStringLiteral("No se pudo apartar el folio del recibo: %1")
                            .arg(DescribeSqliteCode(source.lastErrorCode())));
        return ReserveResult::Failed;
    };
    if (!transaction.active())
        return failed();

    const Rows company =
        source.QueryArray(QStringLiteral("SELECT rowid, Serie, Folioint FROM Empresa ORDER BY Rfc LIMIT 1"));
    if (source.failureCount() != failuresBefore)
        return failed();
    if (company.isEmpty()) {
        setError(error, QStringLiteral("No hay datos de la empresa: capture los Datos Fiscales antes de timbrar."));
        return ReserveResult::NoCompany;
    }
    const qint64 companyRow = company.first().value(0).toLongLong();
    const bool test = !testSerie.isEmpty();
    const QString serie = test ? testSerie : company.first().value(1).toString();
    qint64 folio = company.first().value(2).toLongLong();
    if (test) {
        folio = HighestIssuedFolio(source, serie) + 1;
        if (source.failureCount() != failuresBefore)
            return failed();
    }

    const std::optional<IssuedReceipt> taken = ReceiptBySerieFolio(source, serie, folio);
    if (source.failureCount() != failuresBefore)
        return failed();
    if (taken) {
        if (existing)
            *existing = *taken;
        setError(error, QStringLiteral("El folio %1 de la serie \"%2\" ya es de otro recibo (%3). Revise el folio "
                                       "siguiente en los Datos Fiscales.")
                            .arg(QString::number(folio), serie, ReceiptStateText(taken->state)));
        return ReserveResult::FolioTaken;
    }

    const QDateTime now = QDateTime::fromString(timeText(QDateTime::currentDateTime()), Qt::ISODate);
    const QString nowText = timeText(now);
    const ReceiptState state = ReceiptState::InProgress;
    if (!source.Execute(QStringLiteral("INSERT INTO Recibos_emitidos (serie, folio, codigo, fch_ini, fch_fin, "
                                       "fch_pago, version, servicio, usuario, estado, creado, actualizado, "
                                       "solicitud) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {serie, folio, receipt->codigo, receipt->start, receipt->end, receipt->payment,
                         receipt->version, receipt->service, receipt->user, ReceiptStateText(state), nowText,
                         nowText, receipt->request}))
        return failed();
    const Rows inserted = source.QueryArray(QStringLiteral("SELECT last_insert_rowid()"));
    const qint64 id = inserted.isEmpty() ? 0 : inserted.first().value(0).toLongLong();
    if (id <= 0 || !recordChange(source, id, state, nowText, {})
        || (!test && !source.Execute(QStringLiteral("UPDATE Empresa SET Folioint = ? WHERE rowid = ?"),
                                     {folio + 1, companyRow}))
        || !transaction.commit())
        return failed();

    receipt->id = id;
    receipt->serie = serie;
    receipt->folio = folio;
    receipt->state = state;
    receipt->created = now;
    receipt->changed = now;
    return ReserveResult::Reserved;
}

bool RecordOutcome(DataSource& source, qint64 id, ReceiptState state, const QString& uuid, const QString& reason,
                   const QString& xmlFile, const QString& pdfFile)
{
    Transaction transaction(source);
    if (!transaction.active())
        return false;
    const QString now = timeText(QDateTime::currentDateTime());
    if (!source.Execute(QStringLiteral("UPDATE Recibos_emitidos SET estado = ?, uuid = ?, motivo = ?, "
                                       "archivo_xml = ?, archivo_pdf = ?, actualizado = ? WHERE id = ?"),
                        {ReceiptStateText(state), uuid, reason, xmlFile, pdfFile, now, id}))
        return false;
    const Rows changed = source.QueryArray(QStringLiteral("SELECT changes()"));
    if (changed.isEmpty() || changed.first().value(0).toLongLong() != 1)
        return false;
    return recordChange(source, id, state, now, reason)
           && (state != ReceiptState::Stamped || notePeriodStamped(source, id, now)) && transaction.commit();
}

AdoptResult AdoptReceipt(DataSource& source, IssuedReceipt* receipt, const QString& reason)
{
    const int failuresBefore = source.failureCount();
    Transaction transaction(source);
    if (!transaction.active())
        return AdoptResult::Failed;
    // Blanks around a serie, as older rows and company records may keep them, make no other serie.
    const Rows company = source.QueryArray(QStringLiteral("SELECT Serie FROM Empresa ORDER BY Rfc LIMIT 1"));
    if (!company.isEmpty() && company.first().value(0).toString().trimmed() == receipt->serie.trimmed())
        receipt->serie = company.first().value(0).toString();
    const Rows known = source.QueryArray(
        QStringLiteral("SELECT count(*) FROM Recibos_emitidos WHERE trim(serie) = trim(?) AND folio = ?"),
        {receipt->serie, receipt->folio});
    if (source.failureCount() != failuresBefore || known.isEmpty())
        return AdoptResult::Failed;
    if (known.first().value(0).toLongLong() > 0) {
        transaction.rollback();
        return AdoptResult::Known;
    }
    const QDateTime now = QDateTime::fromString(timeText(QDateTime::currentDateTime()), Qt::ISODate);
    const QString nowText = timeText(now);
    if (!source.Execute(QStringLiteral("INSERT INTO Recibos_emitidos (serie, folio, codigo, fch_ini, fch_fin, "
                                       "fch_pago, version, servicio, usuario, estado, uuid, motivo, archivo_xml, "
                                       "archivo_pdf, creado, actualizado, solicitud) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {receipt->serie, receipt->folio, receipt->codigo, receipt->start, receipt->end,
                         receipt->payment, receipt->version, receipt->service, receipt->user,
                         ReceiptStateText(receipt->state), receipt->uuid, receipt->reason, receipt->xmlFile,
                         receipt->pdfFile, nowText, nowText, receipt->request}))
        return AdoptResult::Failed;
    const Rows inserted = source.QueryArray(QStringLiteral("SELECT last_insert_rowid()"));
    const qint64 id = inserted.isEmpty() ? 0 : inserted.first().value(0).toLongLong();
    if (id <= 0 || !recordChange(source, id, receipt->state, nowText, reason)
        || (receipt->state == ReceiptState::Stamped && !notePeriodStamped(source, id, nowText))
        || !MoveFolioPast(source, receipt->serie, receipt->folio) || !transaction.commit())
        return AdoptResult::Failed;
    receipt->id = id;
    receipt->created = now;
    receipt->changed = now;
    return AdoptResult::Adopted;
}

bool MoveFolioPast(DataSource& source, const QString& serie, qint64 folio)
{
    // Only ever forward: a folio the operator set past it stays.
    return source.Execute(QStringLiteral("UPDATE Empresa SET Folioint = ? WHERE rowid = (SELECT rowid FROM Empresa "
                                         "ORDER BY Rfc LIMIT 1) AND trim(Serie) = trim(?) AND "
                                         "coalesce(Folioint, 0) <= ?"),
                          {folio + 1, serie, folio});
}

bool SetReceiptAccount(DataSource& source, qint64 id, const QString& service, const QString& user)
{
    if (!source.Execute(QStringLiteral("UPDATE Recibos_emitidos SET servicio = ?, usuario = ? WHERE id = ?"),
                        {service, user, id}))
        return false;
    const Rows changed = source.QueryArray(QStringLiteral("SELECT changes()"));
    return !changed.isEmpty() && changed.first().value(0).toLongLong() == 1;
}

QList<QPair<QString, QString>> RecordedAccounts(DataSource& source)
{
    QList<QPair<QString, QString>> out;
    for (const Row& row : source.QueryArray(QStringLiteral("SELECT DISTINCT servicio, coalesce(usuario, '') FROM "
                                                           "Recibos_emitidos WHERE coalesce(servicio, '') NOT IN "
                                                           "('', 'sandbox') ORDER BY 1, 2")))
        out.append({row.value(0).toString(), row.value(1).toString()});
    return out;
}

QList<IssuedReceipt> StampedWithoutPdf(DataSource& source)
{
    return receipts(source, QStringLiteral("WHERE estado = ? AND coalesce(archivo_pdf, '') = '' ORDER BY id"),
                    {ReceiptStateText(ReceiptState::Stamped)});
}

std::optional<IssuedReceipt> ReceiptById(DataSource& source, qint64 id)
{
    return firstOf(receipts(source, QStringLiteral("WHERE id = ?"), {id}));
}

std::optional<IssuedReceipt> ReceiptBySerieFolio(DataSource& source, const QString& serie, qint64 folio)
{
    return firstOf(receipts(source, QStringLiteral("WHERE serie = ? AND folio = ?"), {serie, folio}));
}

QList<IssuedReceipt> ReceiptsOfPeriod(DataSource& source, qint64 codigo, const QDate& start, const QDate& end)
{
    return receipts(source, QStringLiteral("WHERE codigo = ? AND fch_ini = ? AND fch_fin = ? ORDER BY id"),
                    {codigo, start, end});
}

QList<IssuedReceipt> ReceiptsOfPeriodDates(DataSource& source, const QDate& start, const QDate& end)
{
    return receipts(source, QStringLiteral("WHERE fch_ini = ? AND fch_fin = ? ORDER BY id"), {start, end});
}

QList<IssuedReceipt> ReceiptsInState(DataSource& source, ReceiptState state)
{
    return receipts(source, QStringLiteral("WHERE estado = ? ORDER BY id"), {ReceiptStateText(state)});
}

qint64 HighestIssuedFolio(DataSource& source, const QString& serie)
{
    const Rows rows =
        source.QueryArray(QStringLiteral("SELECT max(folio) FROM Recibos_emitidos WHERE trim(serie) = trim(?)"), {serie});
    return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}

QList<ReceiptChange> ReceiptChanges(DataSource& source, qint64 id)
{
    QList<ReceiptChange> out;
    const Rows rows = source.QueryArray(
        QStringLiteral("SELECT estado, momento, motivo FROM Recibos_cambios WHERE recibo = ? ORDER BY rowid"), {id});
    for (const Row& row : rows)
        out.append({stateFrom(row.value(0)), timeFromText(row.value(1).toString()), row.value(2).toString()});
    return out;
}

} // namespace db

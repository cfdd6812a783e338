/*
 * Issues payroll receipts and keeps a database record of each one in step with the files written
 * beside it. Issue runs in order: Reserve checks the certificate and key, takes a folio and makes
 * sure no file sits at the receipt's path; Stamp passes the request to the issue call; Complete
 * hands the answer to finish, which picks Stamped, Pending, Refused or NotStamped and records it.
 * The request is stored as JSON in the record, so Reconcile, Settle, SettlePending and
 * StampedWithoutPdf can later rebuild the file paths from it. Adopt records receipts found only as
 * files in folders.
 */
#include "cfdi/ReceiptIssuer.h"

#include "cfdi/StampingAccount.h"

#include "db/DataSource.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace cfdi {

namespace {
// The library's answers that mean a stamping service, or SAT's rules in the sandbox, looked at
// the receipt and refused it; every other failure happened before any service saw it.
bool refusedByService(int code) { return code == 8 || code == 10 || (code >= 15 && code <= 18); }

// An invalid date gives an empty string; dayOf turns that, or any non-string value, back into an
// invalid date.
QString isoDay(const QDate& d) { return d.toString(Qt::ISODate); }
QDate dayOf(const QJsonValue& v) { return QDate::fromString(v.toString(), Qt::ISODate); }

// The serie is trimmed before the folio is appended: serie "A " and folio 12 give "A12". This is
// the same form as Adopt's set of known names.
QString receiptName(const db::IssuedReceipt& r) { return r.serie.trimmed() + QString::number(r.folio); }

// Builds the state text for the folio-taken message; the UUID is added only when the record has
// one.
QString stateWords(const db::IssuedReceipt& r)
{
    QString words = db::ReceiptStateText(r.state);
    if (!r.uuid.isEmpty())
        words += QStringLiteral(", UUID ") + r.uuid;
    return words;
}

// The files a receipt of `basePath` has or may have; the first that exists, or empty.
QString existingFileOf(const QString& basePath)
{
    // The suffixes are tried in order and the first hit wins. The isSymLink test also catches a
    // dangling link, which exists() reports as missing because it follows the link.
    for (const QString& suffix : {QStringLiteral(".XML"), QStringLiteral(".PDF"), QStringLiteral(".XML.pendiente"),
                                  QStringLiteral(".XML.bmp")})
        if (QFileInfo::exists(basePath + suffix) || QFileInfo(basePath + suffix).isSymLink())
            return basePath + suffix;
    return {};
}

// Uses the record's serie and folio, not the request's, because the stored request was written
// before a folio was reserved.
QString requestBasePath(const ReceiptRequest& r, const db::IssuedReceipt& record)
{
    return BasePath(r.folder, r.company.rfc, record.serie, record.folio);
}

// Every XML path in this file is built as basePath + kXml, so the upper-case suffix must match the
// files the library writes.
const QString kXml = QStringLiteral(".XML");

// A pending file left beside the stamped XML of the same sealed receipt says nothing more: it goes.
void removeSupersededPending(const QString& basePath)
{
    // Removes the pending file only when its seal is non-empty and equals the stamped XML's seal.
    // A pending file sealed differently stays where it is.
    const QString pending = PendingPath(basePath);
    if (!QFileInfo::exists(pending))
        return;
    const QString sello = ReadReceiptFileFacts(pending).sello;
    if (!sello.isEmpty() && sello == ReadReceiptFileFacts(basePath + kXml).sello)
        QFile::remove(pending);
}

// The service and user a pending file's header names; empty for an older, bare file.
void pendingProvenance(const QString& path, QString* service, QString* user)
{
    // Leaves *service and *user untouched when the file cannot be opened or lacks the header, so
    // callers keep the values they set earlier.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Only the first 4096 bytes are read; header lines past that are not seen.
    const QByteArray head = file.read(4096);
    if (!head.startsWith("CFDIDOC-PENDIENTE"))
        return;
    // The header ends at the first blank line. Values are percent-encoded UTF-8 after "servicio="
    // (9 bytes) or "usuario=" (8 bytes).
    for (const QByteArray& line : head.left(head.indexOf("\n\n")).split('\n')) {
        if (line.startsWith("servicio="))
            *service = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(9)));
        else if (line.startsWith("usuario="))
            *user = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(8)));
    }
}
}  // namespace

// Writes compact JSON with dates in ISO form. Only the service and user of the account are kept.
// The certificate and key paths, the key password and the company version are not written, so a
// request read back has them empty.
QString RequestToJson(const ReceiptRequest& r)
{
    const ReceiptEmployee& e = r.employee;
    QJsonObject employee{{"codigo", e.codigo},        {"nombre", e.nombre},       {"depto", e.depto},
                         {"puesto", e.puesto},        {"rfc", e.rfc},             {"curp", e.curp},
                         {"nss", e.nss},              {"fchAlta", isoDay(e.fchAlta)}, {"tipoCont", e.tipoCont},
                         {"jornada", e.jornada},      {"regContrat", e.regContrat}, {"periodoTxt", e.periodoTxt},
                         {"bancoTxt", e.bancoTxt},    {"ctaBco", e.ctaBco},       {"sbc", e.sbc},
                         {"sdi", e.sdi},              {"edoserTxt", e.edoserTxt}};
    const ReceiptCompany& c = r.company;
    // The key password stays out: a stored request is for settling and printing, never sealing.
    QJsonObject company{{"rfc", c.rfc},           {"nombre", c.nombre},         {"regPatron", c.regPatron},
                        {"regimen", c.regimen},   {"lugarExped", c.lugarExped}, {"tipoCompro", c.tipoCompro},
                        {"cveProdTxt", c.cveProdTxt}, {"cveUnidad", c.cveUnidad}, {"descrip", c.descrip},
                        {"riesgoPatn", c.riesgoPatn}, {"serie", c.serie},       {"folio", c.folio},
                        {"tipoNom", c.tipoNom}};
    QJsonArray lines;
    for (const ReceiptLine& l : r.lines)
        lines.append(QJsonObject{{"codigo", l.codigo},
                                 {"concepto", l.concepto},
                                 {"descripcion", l.descripcion},
                                 {"gravado", l.gravado},
                                 {"exento", l.exento},
                                 {"clavePropia", l.clavePropia},
                                 {"tipo", l.tipo},
                                 {"importe", l.importe},
                                 {"subsidioCausado", l.subsidioCausado}});
    QJsonArray overtime;
    for (const OvertimeBlock& b : r.overtime)
        overtime.append(QJsonObject{{"days", b.days}, {"kindCode", b.kindCode}, {"hours", b.hours}, {"amount", b.amount}});
    const QJsonObject root{{"employee", employee},
                           {"company", company},
                           {"lines", lines},
                           {"overtime", overtime},
                           {"start", isoDay(r.start)},
                           {"end", isoDay(r.end)},
                           {"payment", isoDay(r.payment)},
                           {"daysPaid", r.daysPaid},
                           {"issuedAt", r.issuedAt.toString(Qt::ISODate)},
                           {"service", r.account.service},
                           {"user", r.account.user},
                           {"folder", r.folder}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Returns false, leaving *r as it was, when the text is not a JSON object or has no employee or
// company object. Otherwise *r is reset first, so keys that are missing come back as zero, empty
// or an invalid date.
bool RequestFromJson(const QString& json, ReceiptRequest* r)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    const QJsonObject e = root.value("employee").toObject();
    const QJsonObject c = root.value("company").toObject();
    if (e.isEmpty() || c.isEmpty())
        return false;
    *r = ReceiptRequest();
    // The brace list fills ReceiptEmployee in declaration order, so its order must follow the
    // struct's fields.
    r->employee = {e.value("codigo").toInteger(), e.value("nombre").toString(),   e.value("depto").toString(),
                   e.value("puesto").toString(),  e.value("rfc").toString(),      e.value("curp").toString(),
                   e.value("nss").toString(),     dayOf(e.value("fchAlta")),      e.value("tipoCont").toInt(),
                   e.value("jornada").toInt(),    e.value("regContrat").toString(), e.value("periodoTxt").toString(),
                   e.value("bancoTxt").toString(), e.value("ctaBco").toString(),  e.value("sbc").toDouble(),
                   e.value("sdi").toDouble(),     e.value("edoserTxt").toString()};
    ReceiptCompany& company = r->company;
    company.rfc = c.value("rfc").toString();
    company.nombre = c.value("nombre").toString();
    company.regPatron = c.value("regPatron").toString();
    company.regimen = c.value("regimen").toInt();
    company.lugarExped = c.value("lugarExped").toString();
    company.tipoCompro = c.value("tipoCompro").toString();
    company.cveProdTxt = c.value("cveProdTxt").toString();
    company.cveUnidad = c.value("cveUnidad").toString();
    company.descrip = c.value("descrip").toString();
    company.riesgoPatn = c.value("riesgoPatn").toInt();
    company.serie = c.value("serie").toString();
    company.folio = c.value("folio").toInteger();
    company.tipoNom = c.value("tipoNom").toInt();
    // A missing or non-array "lines" or "overtime" yields no entries rather than an error.
    for (const QJsonValue& v : root.value("lines").toArray()) {
        const QJsonObject l = v.toObject();
        r->lines << ReceiptLine{l.value("codigo").toInteger(),   l.value("concepto").toString(),
                                l.value("descripcion").toString(), l.value("gravado").toDouble(),
                                l.value("exento").toDouble(),    l.value("clavePropia").toString(),
                                l.value("tipo").toString(),      l.value("importe").toDouble(),
                                l.value("subsidioCausado").toDouble()};
    }
    for (const QJsonValue& v : root.value("overtime").toArray()) {
        const QJsonObject b = v.toObject();
        r->overtime << OvertimeBlock{b.value("days").toString(), b.value("kindCode").toString(), b.value("hours").toInt(),
                                     b.value("amount").toDouble()};
    }
    r->start = dayOf(root.value("start"));
    r->end = dayOf(root.value("end"));
    r->payment = dayOf(root.value("payment"));
    // daysPaid is stored and read as text, not as a number.
    r->daysPaid = root.value("daysPaid").toString();
    r->issuedAt = QDateTime::fromString(root.value("issuedAt").toString(), Qt::ISODate);
    r->account.service = root.value("service").toString();
    r->account.user = root.value("user").toString();
    r->folder = root.value("folder").toString();
    return true;
}

// Returns the first 36-character UUID attribute in the file, or empty when the file can't be read
// or has none. Reconcile treats empty as "not stamped". The \b keeps a longer attribute name
// ending in UUID from matching.
QString UuidOfReceipt(const QString& xmlPath)
{
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The stamp is the only element with a UUID attribute in a payroll receipt.
    static const QRegularExpression uuid(QStringLiteral("\\bUUID=\"([0-9A-Fa-f-]{36})\""));
    const QRegularExpressionMatch m = uuid.match(QString::fromUtf8(file.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Wires in the library's own functions; the second constructor accepts replacement calls for all
// four steps.
ReceiptIssuer::ReceiptIssuer() : ReceiptIssuer(IssueReceipt, RecoverReceipt, CsdProblem, ReadStampedReceipt) {}

ReceiptIssuer::ReceiptIssuer(IssueCall issue, RecoverCall recover, CsdCall csd, ReadCall read)
    : issue_(std::move(issue)), recover_(std::move(recover)), csd_(std::move(csd)), read_(std::move(read))
{
}

// Prefers the stored request, which also fills *request. Otherwise it falls back to the recorded
// XML path without its suffix, e.g. ".../R-A12.XML" gives ".../R-A12". It returns empty when
// neither is usable.
QString ReceiptIssuer::basePathOf(const db::IssuedReceipt& receipt, ReceiptRequest* request) const
{
    if (RequestFromJson(receipt.request, request))
        return requestBasePath(*request, receipt);
    return receipt.xmlFile.endsWith(kXml) ? receipt.xmlFile.chopped(kXml.size()) : QString();
}

// Gives a default outcome when there is no read call or no XML; callers only trust it when ok is
// set. The base path is attached so finish can name the files.
ReceiptOutcome ReceiptIssuer::readStamped(const QString& basePath) const
{
    if (!read_ || !QFileInfo::exists(basePath + kXml))
        return {};
    ReceiptOutcome outcome = read_(basePath + kXml);
    outcome.basePath = basePath;
    return outcome;
}

// Settles receipts left in progress. One changed within the last quietForSeconds is skipped, e.g.
// with 300, a receipt changed 120 seconds ago waits. One with no valid change time is always
// handled.
void ReceiptIssuer::Reconcile(qint64 quietForSeconds) const
{
    db::DataSource source;
    const QDateTime now = QDateTime::currentDateTime();
    for (const db::IssuedReceipt& r : db::ReceiptsInState(source, db::ReceiptState::InProgress)) {
        if (r.changed.isValid() && r.changed.secsTo(now) < quietForSeconds)
            continue;
        ReceiptRequest request;
        if (!RequestFromJson(r.request, &request))
            continue;  // nothing to find its files by: it stays as it is, its folio used
        const QString base = requestBasePath(request, r);
        const QString xml = base + kXml;
        // The stamped XML is the receipt, whatever else waits beside it.
        if (const QString uuid = UuidOfReceipt(xml); !uuid.isEmpty()) {
            db::RecordOutcome(source, r.id, db::ReceiptState::Stamped, uuid, {}, xml, {});
            removeSupersededPending(base);
        } else if (QFileInfo::exists(PendingPath(base)))
            db::RecordOutcome(source, r.id, db::ReceiptState::Pending, {},
                              QStringLiteral("El programa se interrumpió mientras se timbraba; falta saber si el "
                                             "servicio lo timbró."),
                              xml, {});
        else
            db::RecordOutcome(source, r.id, db::ReceiptState::NotStamped, {},
                              QStringLiteral("El programa se interrumpió antes de timbrarlo."), {}, {});
    }
}

// Keeps the employee's receipts for the period that hold or may hold a stamp. Refused and
// NotStamped ones are left out.
QList<db::IssuedReceipt> ReceiptIssuer::SamePay(qint64 codigo, const QDate& start, const QDate& end) const
{
    db::DataSource source;
    QList<db::IssuedReceipt> out;
    for (const db::IssuedReceipt& r : db::ReceiptsOfPeriod(source, codigo, start, end))
        if (r.state == db::ReceiptState::Stamped || r.state == db::ReceiptState::Pending ||
            r.state == db::ReceiptState::InProgress)
            out << r;
    return out;
}

QList<db::IssuedReceipt> ReceiptIssuer::Pending() const
{
    db::DataSource source;
    return db::ReceiptsInState(source, db::ReceiptState::Pending);
}

// Each stepHook call that returns false stops the run as Interrupted with no outcome recorded.
// After LibraryAnswered the service's answer is dropped, and the files on disk are what Reconcile
// later reads.
IssueResult ReceiptIssuer::Issue(ReceiptRequest request)
{
    Reservation reservation = Reserve(std::move(request));
    if (!reservation.ready)
        return reservation.result;
    if (stepHook && !stepHook(Step::FolioReserved)) {
        reservation.result.kind = IssueResult::Kind::Interrupted;
        return reservation.result;
    }
    const ReceiptOutcome outcome = Stamp(reservation);
    if (stepHook && !stepHook(Step::LibraryAnswered)) {
        reservation.result.kind = IssueResult::Kind::Interrupted;
        return reservation.result;
    }
    return Complete(reservation, outcome);
}

// The record and request are filled before any check, so every refused result still carries them.
// ready stays false on every early return.
ReceiptIssuer::Reservation ReceiptIssuer::Reserve(ReceiptRequest request)
{
    Reservation reservation;
    IssueResult& result = reservation.result;
    db::IssuedReceipt& record = result.record;
    record.codigo = request.employee.codigo;
    record.start = request.start;
    record.end = request.end;
    record.payment = request.payment;
    record.version = request.company.version;
    record.service = request.account.service;
    record.user = request.account.user;
    record.request = RequestToJson(request);
    result.request = request;

    // A certificate or key the stored password does not open would spend the folio on a receipt
    // that cannot be sealed: refused before one is taken.
    if (csd_) {
        const ReceiptCompany& c = request.company;
        // The certificate path, key path and password are joined as a cache key. The same three
        // values reuse the earlier csdProblem_ without calling csd_ again.
        const QString checked = c.rutaCer + u'\n' + c.rutaKey + u'\n' + c.clave;
        if (checked != csdChecked_) {
            csdProblem_ = csd_(c);
            csdChecked_ = checked;
        }
        if (!csdProblem_.isEmpty()) {
            result.message = csdProblem_;
            return reservation;
        }
    }

    db::IssuedReceipt existing;
    QString error;
    db::ReserveResult reserved;
    {
        db::DataSource source;
        // A service that needs no account gets kTestSerie; every other service passes an empty
        // serie.
        reserved = db::ReserveFolio(source, &record, &existing, &error,
                                    NeedsAccount(request.account.service) ? QString() : kTestSerie);
        if (reserved == db::ReserveResult::FolioTaken) {
            // The message suggests the next free folio: if the highest issued is 41, it asks for
            // 42 or more.
            const qint64 highest = db::HighestIssuedFolio(source, existing.serie);
            result.message = QStringLiteral("El siguiente folio de la empresa, %1, ya es del recibo del empleado %2 "
                                            "(%3). Un folio no se usa dos veces: en Datos Fiscales ponga como folio "
                                            "el %4 o uno mayor. No se timbró nada.")
                                 .arg(receiptName(existing))
                                 .arg(existing.codigo)
                                 .arg(stateWords(existing))
                                 .arg(highest + 1);
            return reservation;
        }
    }
    if (reserved == db::ReserveResult::NoCompany) {
        result.message = QStringLiteral("La base de datos no tiene el registro de la empresa; no se puede timbrar.");
        return reservation;
    }
    if (reserved != db::ReserveResult::Reserved) {
        result.message = QStringLiteral("No se pudo apartar el folio del recibo: %1\nNo se timbró nada; inténtelo de "
                                        "nuevo.")
                             .arg(error);
        return reservation;
    }
    // The reserved serie and folio replace the company's, so issue_ stamps under the folio just
    // taken and the base path names it.
    result.request.company.serie = record.serie;
    result.request.company.folio = record.folio;
    reservation.basePath = requestBasePath(result.request, record);

    // A file of this name would be an earlier receipt's (a database rebuilt or restored): it is
    // never written over, and its folio is left used so the next receipt moves past it.
    if (const QString taken = existingFileOf(reservation.basePath); !taken.isEmpty()) {
        const QString reason = QStringLiteral("Ya existe el archivo %1 de un recibo anterior con el folio %2; no se "
                                              "escribe encima.")
                                   .arg(QFileInfo(taken).absoluteFilePath(), receiptName(record));
        db::DataSource source;
        db::RecordOutcome(source, record.id, db::ReceiptState::NotStamped, {}, reason, {}, {});
        record.state = db::ReceiptState::NotStamped;
        record.reason = reason;
        result.kind = IssueResult::Kind::NotStamped;
        result.message = reason + QStringLiteral(" Pulse \"Timbrar\" de nuevo: se usará el folio siguiente.");
        return reservation;
    }
    reservation.ready = true;
    return reservation;
}

ReceiptOutcome ReceiptIssuer::Stamp(const Reservation& reservation) const
{
    // The request handed over already carries the reserved serie and folio set by Reserve.
    return issue_(reservation.result.request);
}

IssueResult ReceiptIssuer::Complete(const Reservation& reservation, const ReceiptOutcome& outcome) const
{
    // Copies the reservation's result so one reservation can be completed without being changed.
    IssueResult result = reservation.result;
    result.outcome = outcome;
    return finish(result, reservation.basePath);
}

// Resolves one Pending receipt. A stamped XML already in place settles it with no call to the
// service. Otherwise recover_ asks the account's service about the same sealed receipt, but only
// when the account matches the one the record names.
IssueResult ReceiptIssuer::Settle(const db::IssuedReceipt& pending, const StampingAccount& account)
{
    IssueResult result;
    result.record = pending;
    const QString base = basePathOf(pending, &result.request);
    if (base.isEmpty()) {
        result.message = QStringLiteral("No se encontraron los datos del recibo pendiente %1.").arg(receiptName(pending));
        return result;
    }
    // Taken from the record because the stored request holds the company's serie and folio from
    // before the reservation.
    result.request.company.serie = pending.serie;
    result.request.company.folio = pending.folio;
    // Its stamped XML in place settles it: only the pending file was left behind.
    if (const ReceiptOutcome stamped = readStamped(base); stamped.ok) {
        result.outcome = stamped;
        removeSupersededPending(base);
        return finish(result, base);
    }
    if (pending.service.isEmpty()) {
        // An older version's pending file does not say where it went: the account in force
        // settles it, and from then on the record names that account.
        if (!NeedsAccount(account.service)) {
            result.message = QStringLiteral("El recibo %1 del empleado %2 quedó pendiente en una versión anterior del "
                                            "programa, que no anotó a qué servicio de timbrado se envió. Sólo la "
                                            "cuenta de un proveedor (PAC) puede decir si quedó timbrado: póngala en "
                                            "Datos Fiscales.")
                                 .arg(receiptName(pending))
                                 .arg(pending.codigo);
            return result;
        }
        db::DataSource source;
        // The account is written to the record before anything is sent. If that write fails,
        // nothing is sent and the record is unchanged.
        if (!db::SetReceiptAccount(source, pending.id, account.service, account.user)) {
            result.message = QStringLiteral("No se pudo anotar la cuenta de timbrado del recibo pendiente %1; no se "
                                            "envió nada.")
                                 .arg(receiptName(pending));
            return result;
        }
        result.record.service = account.service;
        result.record.user = account.user;
    } else if (account.service != pending.service || account.user != pending.user) {
        result.message = QStringLiteral("El recibo %1 del empleado %2 quedó pendiente con el servicio de timbrado "
                                        "\"%3\" y el usuario \"%4\". Sólo ese servicio puede decir si quedó "
                                        "timbrado: vuelva a esa cuenta en Datos Fiscales para resolverlo.")
                             .arg(receiptName(pending))
                             .arg(pending.codigo)
                             .arg(pending.service, pending.user);
        return result;
    }
    // recover_ reads the files under base, so base must be the same path the receipt was issued
    // under.
    result.outcome = recover_(base, account);
    return finish(result, base);
}

QList<IssueResult> ReceiptIssuer::SettleStamped()
{
    QList<IssueResult> settled;
    // Settles every pending receipt whose stamped XML reads cleanly. Settle returns on its
    // readStamped branch, so the account built here, which has no password, is never sent.
    for (const db::IssuedReceipt& pending : Pending()) {
        ReceiptRequest request;
        const QString base = basePathOf(pending, &request);
        if (!base.isEmpty() && QFileInfo::exists(base + kXml) && readStamped(base).ok)
            settled << Settle(pending, StampingAccount{pending.service, pending.user, {}});
    }
    return settled;
}

// Lists stamped receipts with no PDF recorded, rebuilt from their stored requests so they can be
// printed. Receipts without a request, or whose XML no longer reads, are skipped.
QList<IssueResult> ReceiptIssuer::StampedWithoutPdf() const
{
    QList<IssueResult> out;
    db::DataSource source;
    for (const db::IssuedReceipt& r : db::StampedWithoutPdf(source)) {
        IssueResult result;
        result.kind = IssueResult::Kind::Stamped;
        result.record = r;
        // Printed from what was asked for; one adopted without it is not printed here.
        if (!RequestFromJson(r.request, &result.request))
            continue;
        result.request.company.serie = r.serie;
        result.request.company.folio = r.folio;
        result.outcome = readStamped(requestBasePath(result.request, r));
        if (result.outcome.ok)
            out << result;
    }
    return out;
}

ReceiptIssuer::Adoption ReceiptIssuer::Adopt(const QStringList& folders, const QString& companyRfc) const
{
    Adoption adoption;
    db::DataSource source;
    // The names the record knows, as their files are named: "<serie><folio>".
    QSet<QString> known;
    // Each name is trimmed serie followed by folio, matching receiptName and the file stems.
    for (const db::Row& row : source.QueryArray(QStringLiteral("SELECT trim(serie) || folio FROM Recibos_emitidos")))
        known.insert(row.value(0).toString());
    const QString prefix = companyRfc.trimmed() + u'-';
    // A name joins known only when the database accepted the receipt, so a later file with the
    // same serie and folio is skipped.
    const auto adopt = [&](db::IssuedReceipt receipt, const QString& why) {
        if (db::AdoptReceipt(source, &receipt, why) == db::AdoptResult::Adopted) {
            known.insert(receipt.serie.trimmed() + QString::number(receipt.folio));
            adoption.adopted << receipt;
        }
    };
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        // The stamped XMLs first: a pending file beside its stamped XML is no receipt of its own.
        for (const bool stamped : {true, false}) {
            const QString suffix = stamped ? kXml : kXml + QStringLiteral(".pendiente");
            // Only files named "<rfc>-*" with the pass's suffix are listed, in name order.
            for (const QString& name : dir.entryList({prefix + u'*' + suffix}, QDir::Files, QDir::Name)) {
                // Drops the prefix and suffix: with company RFC "R", "R-A12.XML.pendiente" gives
                // stem "A12".
                const QString stem = name.mid(prefix.size()).chopped(suffix.size());
                if (known.contains(stem))
                    continue;
                const QString path = dir.filePath(name);
                const QString base = path.chopped(suffix.size());
                const ReceiptFileFacts facts = ReadReceiptFileFacts(path);
                // The file name alone is not trusted. Its contents must read, carry a positive
                // folio and the company's RFC (compared without case), and name a receipt not yet
                // known.
                if (!facts.read || facts.folio <= 0 ||
                    facts.rfcEmisor.compare(companyRfc.trimmed(), Qt::CaseInsensitive) != 0 ||
                    known.contains(facts.serie.trimmed() + QString::number(facts.folio)))
                    continue;
                db::IssuedReceipt receipt;
                receipt.serie = facts.serie;
                receipt.folio = facts.folio;
                receipt.codigo = facts.codigo;
                receipt.start = facts.start;
                receipt.end = facts.end;
                receipt.payment = facts.payment;
                receipt.version = facts.version;
                receipt.xmlFile = base + kXml;
                if (stamped) {
                    const ReceiptOutcome read = read_ ? read_(path) : ReceiptOutcome();
                    if (!read.ok) {
                        // Not recorded, but its name is taken: no receipt is given its folio.
                        db::MoveFolioPast(source, facts.serie, facts.folio);
                        adoption.refused << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                                         read.error.isEmpty()
                                                                             ? QStringLiteral("no se pudo leer.")
                                                                             : read.error);
                        continue;
                    }
                    receipt.state = db::ReceiptState::Stamped;
                    receipt.uuid = read.values.value(0);
                    receipt.xmlFile = path;
                    // A receipt under the test serie is credited to the sandbox service so later
                    // settling can use it.
                    if (facts.serie == kTestSerie)
                        receipt.service = kSandboxService;
                    if (QFileInfo::exists(base + QStringLiteral(".PDF")))
                        receipt.pdfFile = base + QStringLiteral(".PDF");
                    adopt(receipt, QStringLiteral("Se encontró timbrado en %1.").arg(QDir::toNativeSeparators(path)));
                } else {
                    // A stamped XML beside the pending file was either adopted in the first pass
                    // or failed to read; in both cases no pending record is made.
                    if (QFileInfo::exists(base + kXml))
                        continue;  // its stamped XML was read above, or does not hold: nothing to send
                    receipt.state = db::ReceiptState::Pending;
                    pendingProvenance(path, &receipt.service, &receipt.user);
                    receipt.reason = QStringLiteral("Quedó pendiente en una versión anterior del programa; falta saber "
                                                    "si el servicio lo timbró.");
                    adopt(receipt, receipt.reason);
                }
            }
        }
    }
    return adoption;
}

// Picks the state in this order: ok means Stamped; otherwise an existing pending file means
// Pending whatever the error; otherwise a service refusal means Refused; anything else is
// NotStamped. Only Stamped and Pending keep the XML path in the record.
IssueResult ReceiptIssuer::finish(IssueResult result, const QString& basePath) const
{
    // The outcome is kept for printing and telling: it lets go of the account's password, whose
    // owner (the caller's request) wipes it.
    result.request.account.password.clear();
    const ReceiptOutcome& outcome = result.outcome;
    db::IssuedReceipt& record = result.record;
    const QString xml = basePath + QStringLiteral(".XML");
    QString uuid;
    QString reason;
    if (outcome.ok) {
        record.state = db::ReceiptState::Stamped;
        uuid = outcome.values.value(0);
        result.kind = IssueResult::Kind::Stamped;
    } else if (QFileInfo::exists(PendingPath(basePath))) {
        // Whatever the answer, while its sealed bytes wait only the service can settle it.
        record.state = db::ReceiptState::Pending;
        reason = outcome.error;
        result.kind = IssueResult::Kind::Pending;
    } else if (refusedByService(outcome.code)) {
        record.state = db::ReceiptState::Refused;
        reason = outcome.error;
        result.kind = IssueResult::Kind::Refused;
    } else {
        record.state = db::ReceiptState::NotStamped;
        reason = outcome.error;
        result.kind = IssueResult::Kind::NotStamped;
    }
    record.uuid = uuid;
    record.reason = reason;
    record.xmlFile = outcome.ok || record.state == db::ReceiptState::Pending ? xml : QString();
    db::DataSource source;
    // The result is built even when recording fails; recorded only changes the message at the end.
    const bool recorded = db::RecordOutcome(source, record.id, record.state, uuid, reason, record.xmlFile, {});
    switch (result.kind) {
    case IssueResult::Kind::Stamped:
        break;
    case IssueResult::Kind::Pending:
        // Stamped, and its files could not be placed: the stamp is known, only the XML is missing.
        if (outcome.code == kWriteFailed || outcome.code == kOutputExists)
            result.message = QStringLiteral("El recibo %1 quedó timbrado, pero su XML no se pudo guardar: %2\n\nQueda "
                                            "pendiente con su folio; no lo timbre con otro. Cuando se pueda escribir "
                                            "en la carpeta de recibos pulse \"Timbrar\": se recuperará su timbre.")
                                 .arg(receiptName(record), reason);
        else
            result.message = QStringLiteral("No se sabe si el recibo %1 quedó timbrado: %2\n\nQueda pendiente con su "
                                            "folio; no lo timbre con otro. Cuando haya conexión pulse \"Timbrar\": se "
                                            "enviará el mismo comprobante al mismo servicio y se sabrá qué pasó con él.")
                                 .arg(receiptName(record), reason);
        break;
    default:
        result.message = QStringLiteral("Error en el CFDI:") + reason;
        break;
    }
    // A stamped receipt that could not be recorded gets a message of its own that points to its
    // XML. Other kinds have the database note added after a blank line when a message exists.
    if (!recorded && result.kind == IssueResult::Kind::Stamped)
        result.message = QStringLiteral("El recibo %1 quedó timbrado (UUID %2). No se pudo anotar en la base de datos; "
                                        "su XML está en %3 y se anotará al abrir el programa o al timbrar el "
                                        "siguiente. No lo timbre de nuevo.")
                             .arg(receiptName(record), uuid, QDir::toNativeSeparators(QFileInfo(xml).absoluteFilePath()));
    else if (!recorded)
        result.message += QStringLiteral("%1No se pudo anotar el resultado del recibo %2 en la base de datos; se "
                                         "anotará al timbrar el siguiente.")
                              .arg(result.message.isEmpty() ? QString() : QStringLiteral("\n\n"), receiptName(record));
    return result;
}

// Receipts whose XML is already there are settled first. Then the pending list is read again so it
// reflects what SettleStamped recorded.
ReceiptIssuer::PendingRound ReceiptIssuer::SettlePending(const StampingAccount& account)
{
    PendingRound round;
    round.settled = SettleStamped();
    QList<db::IssuedReceipt> unknown;
    for (const db::IssuedReceipt& pending : Pending())
        if (pending.service.isEmpty())
            unknown << pending;
    // Receipts with no named service are sent only when the account needs one and confirmAccount,
    // if set, agrees. The others are listed in elsewhere and left as they are.
    const bool sendUnknown = !unknown.isEmpty() && NeedsAccount(account.service) &&
                             (!confirmAccount || confirmAccount(unknown, account));
    for (const db::IssuedReceipt& pending : Pending()) {
        // A receipt naming a service is sent only when both service and user match the account in
        // force.
        if (pending.service.isEmpty() ? !sendUnknown
                                      : pending.service != account.service || pending.user != account.user) {
            round.elsewhere << (pending.service.isEmpty()
                                    ? QStringLiteral("%1 (de una versión anterior: no se sabe a qué servicio se envió)")
                                          .arg(receiptName(pending))
                                    : QStringLiteral("%1 (servicio \"%2\", usuario \"%3\")")
                                          .arg(receiptName(pending), pending.service, pending.user));
            continue;
        }
        round.settled << Settle(pending, account);
    }
    return round;
}

// Rewrites the record's whole outcome from the values in receipt plus the PDF path, so receipt
// must hold the record's current state, UUID, reason and XML.
bool ReceiptIssuer::RecordPdf(const db::IssuedReceipt& receipt, const QString& pdfFile) const
{
    db::DataSource source;
    return db::RecordOutcome(source, receipt.id, receipt.state, receipt.uuid, receipt.reason, receipt.xmlFile, pdfFile);
}

}  // namespace cfdi

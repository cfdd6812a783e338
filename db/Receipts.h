#pragma once

// The record of issued receipts: every receipt that took a folio, what became
// of it at the stamping service, and when each change of its state happened
// (tables Recibos_emitidos and Recibos_cambios, schema version 1). A folio is
// taken together with the advance of the company's next folio, so two copies
// of the program never give the same folio twice.

#include "db/DataSource.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace db {

enum class ReceiptState { InProgress, Stamped, Pending, Refused, NotStamped };

// "en proceso", "timbrado", "pendiente", "rechazado", "no timbrado": the texts stored.
QString ReceiptStateText(ReceiptState state);
std::optional<ReceiptState> ReceiptStateFromText(const QString& text);

struct IssuedReceipt {
    qint64 id = 0;
    QString serie;
    qint64 folio = 0;
    qint64 codigo = 0;  // the employee
    QDate start, end, payment;
    QString version;  // "3.3" or "4.0"
    QString service;  // the stamping service
    QString user;     // the stamping account's user; never its password
    ReceiptState state = ReceiptState::InProgress;
    QString uuid, reason, xmlFile, pdfFile;
    QDateTime created, changed;  // local time, to the second
    // What was asked for, as the caller stored it (never a password): a receipt waiting for a
    // verdict is settled and printed from it, not from what a form shows later.
    QString request;
};

enum class ReserveResult { Reserved, FolioTaken, NoCompany, Failed };

// Takes the company's next folio for `receipt`, in one write transaction
// (BEGIN IMMEDIATE, so two processes cannot take the same folio). The serie
// and folio are those of the first Empresa row ordered by Rfc, as the rest of
// the program reads it. When a receipt of that serie and folio exists it is
// refused with FolioTaken and `*existing` filled (when given). Otherwise the
// receipt is stored "en proceso" with its codigo, dates, version, service and
// user, its first change is recorded and the company's folio advances by one.
// On Reserved, receipt->id, serie, folio, state, created and changed are
// filled. NoCompany without a company row; Failed when the database stays
// locked beyond the data layer's retry or a statement fails (reported through
// the alert handler), with the reason in Spanish in `error`. Nothing changes
// unless the result is Reserved.
//
// With a `testSerie` (stamps without fiscal value) the folio is the next after the highest
// recorded under that serie, and the company's folio is left as it is.
ReserveResult ReserveFolio(DataSource& source, IssuedReceipt* receipt, IssuedReceipt* existing, QString* error,
                           const QString& testSerie = {});

// Sets the receipt's state, uuid, reason, files and time of change and
// records the change, in one transaction; a receipt stamped makes the ordinary pay period of
// its dates "timbrado" (Periods.h) in the same transaction. False when there is no receipt
// `id` or a statement failed; nothing changes then.
bool RecordOutcome(DataSource& source, qint64 id, ReceiptState state, const QString& uuid, const QString& reason,
                   const QString& xmlFile, const QString& pdfFile);

// Records a receipt found on disk that the record does not know (an older version's, or one of
// a database rebuilt beside its receipts) under its own serie and folio, with its state, uuid,
// files, employee, dates and service as `receipt` holds them; its first change carries
// `reason`. The company's next folio moves past it when it is of the company's serie, so no
// later receipt is given its folio. Known when that serie and folio are recorded already,
// Failed when a statement failed; nothing changes then. On Adopted, receipt->id, created and
// changed are filled.
enum class AdoptResult { Adopted, Known, Failed };
AdoptResult AdoptReceipt(DataSource& source, IssuedReceipt* receipt, const QString& reason);

// Moves the company's next folio past `folio` when it is of the company's serie and not past it
// already: a receipt's file holds that name. False when a statement failed.
bool MoveFolioPast(DataSource& source, const QString& serie, qint64 folio);

// The stamping service and account's user a receipt goes to from now on: one adopted without
// them is settled through the account in force. False when there is no receipt `id`.
bool SetReceiptAccount(DataSource& source, qint64 id, const QString& service, const QString& user);

// The stamping accounts (service, user) of a provider the record names, each once.
QList<QPair<QString, QString>> RecordedAccounts(DataSource& source);

// Stamped receipts without a recorded PDF, oldest first.
QList<IssuedReceipt> StampedWithoutPdf(DataSource& source);

std::optional<IssuedReceipt> ReceiptById(DataSource& source, qint64 id);
std::optional<IssuedReceipt> ReceiptBySerieFolio(DataSource& source, const QString& serie, qint64 folio);

// The employee's receipts with exactly those period dates, any state, oldest first.
QList<IssuedReceipt> ReceiptsOfPeriod(DataSource& source, qint64 codigo, const QDate& start, const QDate& end);

// Every employee's receipts with exactly those period dates, any state, oldest first.
QList<IssuedReceipt> ReceiptsOfPeriodDates(DataSource& source, const QDate& start, const QDate& end);

// The receipts in `state`, oldest first.
QList<IssuedReceipt> ReceiptsInState(DataSource& source, ReceiptState state);

// The highest folio issued under the serie (any state), 0 when none: the
// company form refuses a lower next folio. Blanks around the serie, as older
// rows may keep it, do not make another serie.
qint64 HighestIssuedFolio(DataSource& source, const QString& serie);

// A receipt's changes of state, oldest first.
struct ReceiptChange {
    ReceiptState state = ReceiptState::InProgress;
    QDateTime when;
    QString reason;
};
QList<ReceiptChange> ReceiptChanges(DataSource& source, qint64 id);

} // namespace db

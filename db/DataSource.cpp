#include "DataSource.h"

#include "Cp1252.h"
#include "Dates.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <cstdio>
#include <thread>
#include <vector>

namespace db {
namespace {

AlertHandler& alertHandler()
{
    static AlertHandler handler;
    return handler;
}

ProcessEventsHook& processEventsHook()
{
    static ProcessEventsHook hook;
    return hook;
}

void processEvents()
{
    if (const auto& hook = processEventsHook())
        hook();
}

void raiseAlert(const QString& text)
{
    if (const auto& handler = alertHandler()) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool isBusy(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Gives the other connection a moment and the window a chance to paint;
// false once the statement's retry time is used up.
bool waitForLock(const QElapsedTimer& since)
{
    if (since.elapsed() >= kBusyRetryMs)
        return false;
    processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

bool declaredAsDate(const char* decltype_)
{
    return decltype_ && qstrnicmp(decltype_, "DATE", 4) == 0;
}

int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return sqlite3_bind_text(stmt, index, kEmptyDateText, -1, SQLITE_STATIC);
        return sqlite3_bind_int64(stmt, index, dayNumber(date));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return sqlite3_bind_text(stmt, index, kEmptyDateText, -1, SQLITE_STATIC);
        return sqlite3_bind_double(stmt, index, dayNumber(dt));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(),
                                   static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    const QString text = value.toString();
    if (const QDate date = isoDateText(text); date.isValid())
        return sqlite3_bind_int64(stmt, index, dayNumber(date));
    const QByteArray bytes = toCp1252(text);
    return sqlite3_bind_text64(stmt, index, bytes.constData(),
                               static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

QVariant columnValue(sqlite3_stmt* stmt, int col, bool isDate)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
        if (isDate)
            return dateFromDayNumber(static_cast<double>(v));
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
        return static_cast<qlonglong>(v);
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, col);
        if (isDate)
            return dateFromDayNumber(v);
        return v;
    }
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        const QString text = fromCp1252(data, sqlite3_column_bytes(stmt, col));
        if (isDate)
            return dateFromStoredText(text);
        return text;
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, col));
    }
    default:
        return isDate ? QVariant(QDate()) : QVariant();
    }
}

// Where the first text that would run begins in what follows a statement,
// past blanks, comments and semicolons; null when there is none. SQLite
// compiles only the first statement of a text and hands back the rest, so
// anything found here would be silently dropped.
const char* strayText(const char* p, const char* end)
{
    while (p < end && *p != '\0') {
        if (*p == ';' || *p == ' ' || (*p >= '\t' && *p <= '\r')) {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            // SQLite takes a comment left open as running to the end.
            const char* close = p + 2;
            while (close + 1 < end && !(close[0] == '*' && close[1] == '/'))
                ++close;
            p = close + 1 < end ? close + 2 : end;
        } else {
            return p;
        }
    }
    return nullptr;
}

// Enough for the statements of any one handler; the rest are prepared each time.
constexpr qsizetype kKeptStatements = 48;

struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

} // namespace

void setAlertHandler(AlertHandler handler)
{
    alertHandler() = std::move(handler);
}

void setProcessEventsHook(ProcessEventsHook hook)
{
    processEventsHook() = std::move(hook);
}

QString formatAlert(const QString& sql, int code, const QString& message,
                    const std::source_location& where)
{
    QString quoted = sql;
    if (quoted.size() > kAlertSqlMax)
        quoted = quoted.left(kAlertSqlMax) + QStringLiteral("...");
    return QStringLiteral("SQLITE: %1\n%2\nError SQLite %3\nLugar: %4 (%5:%6)")
        .arg(quoted, message, QString::number(code),
             QString::fromUtf8(where.function_name()), QString::fromUtf8(where.file_name()),
             QString::number(where.line()));
}

DataSource::DataSource(const QString& path)
    : path_(path)
{
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        db_ = handle;
        return;
    }
    // The handle carries the reason; statements report it when they fail.
    openError_ = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                        : QString::fromUtf8(sqlite3_errstr(rc));
    openCode_ = rc;
    sqlite3_close(handle);
}

DataSource::~DataSource()
{
    for (sqlite3_stmt* stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

Rows DataSource::QueryArray(const QString& sql, const QVariantList& params,
                            std::source_location where)
{
    Rows rows;
    const std::function<void(Row&&)> append = [&rows](Row&& row) { rows.append(std::move(row)); };
    if (!run(sql, params, &append, where))
        rows.clear();
    return rows;
}

bool DataSource::QueryEach(const QString& sql, const QVariantList& params, const std::function<void(Row&&)>& each,
                           std::source_location where)
{
    return run(sql, params, &each, where);
}

bool DataSource::Execute(const QString& sql, const QVariantList& params,
                         std::source_location where)
{
    return run(sql, params, nullptr, where);
}

void DataSource::fail(const QString& sql, int code, const QString& message,
                      const std::source_location& where)
{
    ++failures_;
    lastCode_ = code;
    lastMessage_ = message;
    if ((code & 0xFF) == SQLITE_ABORT)
        return;
    raiseAlert(formatAlert(sql, code, message, where));
}

bool DataSource::prepare(const QByteArray& text, const QString& sql, sqlite3_stmt** stmt, const QElapsedTimer& since,
                         const std::source_location& where)
{
    const char* const end = text.constData() + text.size();
    const char* tail = end;
    for (;;) {
        const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), stmt, &tail);
        if (rc == SQLITE_OK)
            break;
        // Copy SQLite's message at once: the next call may change it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        if (isBusy(rc) && waitForLock(since))
            continue;
        fail(sql, rc, message, where);
        return false;
    }
    // Checked before anything runs, so a text that cannot run whole runs not
    // at all.
    if (const char* stray = tail ? strayText(tail, end) : nullptr) {
        QString extra = fromCp1252(stray, end - stray).trimmed();
        if (extra.size() > kAlertTailMax)
            extra = extra.left(kAlertTailMax) + QStringLiteral("...");
        fail(sql, SQLITE_ERROR,
             QStringLiteral("only one statement can run at a time; nothing was run, because "
                            "text follows the first statement: %1")
                 .arg(extra),
             where);
        return false;
    }
    return true;
}

void DataSource::keep(const QByteArray& text, sqlite3_stmt* stmt)
{
    // Reset at once: a finished statement holds no lock, whatever runs next.
    sqlite3_reset(stmt);
    if (statements_.contains(text) || statements_.size() >= kKeptStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    statements_.insert(text, stmt);
}

bool DataSource::run(const QString& sql, const QVariantList& params, const std::function<void(Row&&)>* each,
                     const std::source_location& where)
{
    if (!db_) {
        fail(sql, openCode_, openError_, where);
        return false;
    }
    QElapsedTimer since;
    since.start();

    const QByteArray text = toCp1252(sql);
    StatementGuard guard;
    // A statement kept from an earlier run is taken out while it runs: a statement run again
    // from inside `each` gets one of its own.
    if (const auto kept = statements_.constFind(text); kept != statements_.cend()) {
        guard.stmt = kept.value();
        statements_.erase(kept);
        sqlite3_clear_bindings(guard.stmt);
    } else if (!prepare(text, sql, &guard.stmt, since, where)) {
        return false;
    }
    sqlite3_stmt* stmt = guard.stmt;
    if (!stmt)
        return true; // only blanks or a comment


    for (int i = 0; i < params.size(); ++i) {
        const int rc = bindValue(stmt, i + 1, params.at(i));
        if (rc != SQLITE_OK) {
            fail(sql, rc, QString::fromUtf8(sqlite3_errmsg(db_)), where);
            return false;
        }
    }

    const int columns = sqlite3_column_count(stmt);
    std::vector<bool> isDate(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        isDate[static_cast<std::size_t>(c)] = declaredAsDate(sqlite3_column_decltype(stmt, c));

    int fetched = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            if (each) {
                Row row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    row.append(columnValue(stmt, c, isDate[static_cast<std::size_t>(c)]));
                (*each)(std::move(row));
            }
            if (++fetched % kFetchBatch == 0)
                processEvents();
            continue;
        }
        if (rc == SQLITE_DONE) {
            keep(text, stmt);
            guard.stmt = nullptr;
            return true;
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        if (isBusy(rc) && waitForLock(since)) {
            // Nothing read yet: start the statement over (bindings stay).
            if (fetched == 0)
                sqlite3_reset(stmt);
            continue;
        }
        fail(sql, rc, message, where);
        return false;
    }
}

Transaction::Transaction(DataSource& source, std::source_location where)
    : source_(source)
    , failuresAtBegin_(source.failureCount())
{
    // IMMEDIATE takes the write lock now, under the busy retry, instead of
    // failing half-way through the group.
    active_ = source_.Execute(QStringLiteral("BEGIN IMMEDIATE"), {}, where);
    failuresAtBegin_ = source_.failureCount();
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit(std::source_location where)
{
    if (!active_)
        return false;
    if (source_.failureCount() != failuresAtBegin_) {
        rollback(where);
        return false;
    }
    if (!source_.Execute(QStringLiteral("COMMIT"), {}, where)) {
        rollback(where);
        return false;
    }
    active_ = false;
    return true;
}

void Transaction::rollback(std::source_location where)
{
    if (!active_)
        return;
    active_ = false;
    // Some failures (a full disk, for one) already ended the transaction.
    if (source_.db_ && !sqlite3_get_autocommit(source_.db_))
        source_.Execute(QStringLiteral("ROLLBACK"), {}, where);
}

} // namespace db

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <source_location>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Values crossing the data layer are QVariants:
//   stored INTEGER -> int (qlonglong when it does not fit an int)
//   stored REAL    -> double
//   stored TEXT    -> QString (decoded from Windows-1252)
//   stored BLOB    -> QByteArray
//   stored NULL    -> invalid QVariant (an "empty value")
// except in a column whose declared type begins with "DATE", where an integer
// or real is a day number and becomes a QDate, a text YYYY-MM-DD becomes a
// QDate (a QDateTime when a time follows), and NULL, the empty-date text or an
// unreadable text become a null QDate (the empty date).
//
// Bound parameters ('?' placeholders, in order):
//   invalid QVariant -> NULL
//   int/long/bool    -> integer; double -> real; QByteArray -> blob
//   QDate            -> its day number; a null QDate -> the empty-date text
//   QDateTime        -> its fractional day number
//   QString          -> Windows-1252 text, except a text of exactly YYYY-MM-DD
//                       or YYYY/MM/DD naming a valid date, which is stored as
//                       its day number
//   anything else    -> its toString(), as text
using Row = QVariantList;
using Rows = QList<QVariantList>;

// Receives the text of every failed statement (see DataSource). The default
// writes it to standard error. Set once by the program (to its alert box) or
// by a test (to capture it); not thread-safe, like everything here.
using AlertHandler = std::function<void(const QString&)>;
void setAlertHandler(AlertHandler handler);

// Called between retries of a busy database and between batches of fetched
// rows, so the window keeps painting. The program sets it to
// QCoreApplication::processEvents; the default does nothing.
using ProcessEventsHook = std::function<void()>;
void setProcessEventsHook(ProcessEventsHook hook);

// How long a statement is retried on a busy or locked database, from the
// moment it begins.
inline constexpr int kBusyRetryMs = 1000;
// Rows fetched between two calls of the process-events hook.
inline constexpr int kFetchBatch = 1024;
// Longest statement text quoted in an alert.
inline constexpr int kAlertSqlMax = 4096;
// Longest stray text after a statement quoted in an alert's reason.
inline constexpr int kAlertTailMax = 200;

// One connection to the payroll database, owned by the handler that creates
// it and closed when it is destroyed. Opening asks for read and write with
// creation, so a missing file becomes an empty database on which every
// statement fails; call EnsureDatabase (Database.h) first where that matters.
//
// A statement that fails is reported through the alert handler with the
// statement text, SQLite's message and error number and the caller's place,
// and then reads as "nothing": QueryArray gives no rows and Execute false. A
// statement ended by SQLITE_ABORT fails silently.
//
// Each call runs exactly one statement. A text with more (anything after the
// first besides blanks, comments and semicolons) fails the same way, as
// SQLite error 1, and none of it runs.
class DataSource {
public:
    explicit DataSource(const QString& path = QStringLiteral("FastZelqor.db"));
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }

    // All rows of a query, each a list of the select list's values.
    Rows QueryArray(const QString& sql, const QVariantList& params = {},
                    std::source_location where = std::source_location::current());
    // The rows of a query handed one at a time to `each` as they are read, for a result too
    // long to hold; true when the query ran to its end. The statement holds SQLite's read lock
    // until then, so `each` should not wait on anything.
    bool QueryEach(const QString& sql, const QVariantList& params, const std::function<void(Row&&)>& each,
                   std::source_location where = std::source_location::current());
    // A statement that returns no rows; true when it succeeded.
    bool Execute(const QString& sql, const QVariantList& params = {},
                 std::source_location where = std::source_location::current());

    // Number of statements that failed on this connection so far; lets a
    // Transaction refuse to commit a half-done change.
    int failureCount() const { return failures_; }
    // SQLite's (extended) code and message of the last failed statement (0
    // and empty before any), for a caller that tells the operator in its own
    // words why a change was not made.
    int lastErrorCode() const { return lastCode_; }
    const QString& lastErrorMessage() const { return lastMessage_; }

private:
    friend class Transaction;
    bool run(const QString& sql, const QVariantList& params, const std::function<void(Row&&)>* each,
             const std::source_location& where);
    void fail(const QString& sql, int code, const QString& message,
              const std::source_location& where);
    bool prepare(const QByteArray& text, const QString& sql, sqlite3_stmt** stmt, const QElapsedTimer& since,
                 const std::source_location& where);
    void keep(const QByteArray& text, sqlite3_stmt* stmt);

    QString path_;
    sqlite3* db_ = nullptr;
    // Statements that ran to their end, kept prepared by their text: a handler that runs the same
    // statement for every employee of a period prepares it once.
    QHash<QByteArray, sqlite3_stmt*> statements_;
    QString openError_;
    int openCode_ = 0;
    int failures_ = 0;
    int lastCode_ = 0;
    QString lastMessage_;
};

// Groups statements so that they take effect together or not at all, e.g.
// replacing an employee's payroll lines (a delete, then the inserts). Begins
// at construction; the destructor rolls back unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(DataSource& source,
                         std::source_location where = std::source_location::current());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the transaction could not begin.
    bool active() const { return active_; }
    // Commits when every statement since the beginning succeeded; otherwise
    // (or when the commit itself fails) rolls back and returns false.
    bool commit(std::source_location where = std::source_location::current());
    void rollback(std::source_location where = std::source_location::current());

private:
    DataSource& source_;
    int failuresAtBegin_ = 0;
    bool active_ = false;
};

// The alert text for a failed statement (exposed for the tests and for
// callers that report failures of their own the same way).
QString formatAlert(const QString& sql, int code, const QString& message,
                    const std::source_location& where);

} // namespace db

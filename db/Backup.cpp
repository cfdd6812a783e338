/*
 * Checks and copies the program's SQLite database file. CheckDatabase and StoredSchemaVersion open
 * it read-only and turn any SQLite failure into a HealthReport through failedCheck.
 * FinishInterruptedChange opens it for writing so a hot journal is rolled back. Backups are copied
 * with SQLite's online backup API into a .tmp file and then renamed, so a finished name only ever
 * holds a complete copy. Daily copies are named base-yyyyMMdd.suffix in the backup folder, listed
 * newest first and pruned to a count, and RemoveStaleBackupTemporaries clears temporaries left by
 * interrupted copies.
 */
#include "Backup.h"

#include "FileProblems.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace db {
namespace {

namespace fs = std::filesystem;

// How long the check and the backup wait for another program that holds the
// database locked, e.g. a second copy of Zelqor saving a payroll.
constexpr int kBusyWaitMs = 2000;
// Problems of a damaged file kept for support; the first ones tell enough.
constexpr int kFindingsKept = 5;

fs::path toPath(const QString& text)
{
    return fs::path(text.toStdU16String());
}

// The error_code overload makes a missing or unremovable file a silent no-op instead of an
// exception.
void removeQuietly(const QString& file)
{
    std::error_code ec;
    fs::remove(toPath(file), ec);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A read-only connection that creates nothing beside the file. Read-only
// alone is not enough: SQLite still makes the shared-memory file of a WAL
// database unless told to open it read-only as well.
int openReadOnly(const QString& path, sqlite3** handle)
{
    // Built by hand rather than with QUrl::fromLocalFile, which would turn
    // the server of a network path (//server/share) into an authority SQLite
    // refuses.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray uri = QByteArrayLiteral("file://")
                           + (absolute.startsWith(QLatin1Char('/')) ? "" : "/")
                           + QUrl::toPercentEncoding(absolute, "/:") + "?mode=ro&readonly_shm=1";
    const int rc = sqlite3_open_v2(uri.constData(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                   nullptr);
    // SQLite can hand back a connection even when the open fails; it is configured anyway so
    // callers can read the precise extended code from it.
    if (*handle) {
        sqlite3_extended_result_codes(*handle, 1);
        sqlite3_busy_timeout(*handle, kBusyWaitMs);
    }
    return rc;
}

QString errorText(sqlite3* handle, int code)
{
    return QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
}

HealthReport failedCheck(const QString& path, int code, const QString& detail)
{
    HealthReport report;
    report.code = code;
    report.detail = detail;
    // The mask reduces an extended code to its primary one, so SQLITE_BUSY_RECOVERY counts as
    // SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_CORRUPT:
        report.health = Health::Damaged;
        report.reason = QStringLiteral("El archivo está dañado: parte de su contenido ya no se "
                                       "puede leer.");
        break;
    case SQLITE_NOTADB:
        report.health = Health::NotADatabase;
        report.reason = QStringLiteral("El archivo no es una base de datos: su contenido fue "
                                       "sobrescrito o se reemplazó por otro archivo.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
        // A lock or read-only refusal says nothing about the file's contents, so its health is
        // left undecided.
        report.health = Health::Undecided;
        report.reason = DescribeSqliteCode(code);
        break;
    default: {
        // A file-level reason from FileReadProblem, when it finds one, is preferred over SQLite's
        // generic text for the code.
        report.health = Health::Unreadable;
        const QString problem = FileReadProblem(path);
        report.reason = problem.isEmpty() ? DescribeSqliteCode(code) : problem;
        break;
    }
    }
    return report;
}

QString copyFailure(const QString& file, int code)
{
    const QString problem = FileWriteProblem(file);
    return problem.isEmpty() ? DescribeSqliteCode(code) : problem;
}

bool isBusy(int code)
{
    code &= 0xFF;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Copies the database page by page into `target`, a new file. Returns
// SQLite's code; SQLITE_OK when the copy is complete and closed.
int copyDatabase(const QString& source, const QString& target)
{
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    // Each stage runs only while rc is SQLITE_OK; after a failed open, the connection's extended
    // code replaces the open's result.
    int rc = openReadOnly(source, &from);
    if (rc == SQLITE_OK) {
        // Made private before a byte is copied; when this fails SQLite's
        // open below fails too and tells why.
        CreatePrivateFile(target);
        rc = sqlite3_open_v2(target.toUtf8().constData(), &to,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (to)
            sqlite3_extended_result_codes(to, 1);
        if (rc != SQLITE_OK && to)
            rc = sqlite3_extended_errcode(to);
    } else if (from) {
        rc = sqlite3_extended_errcode(from);
    }
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            rc = sqlite3_extended_errcode(to);
        } else {
            QElapsedTimer since;
            since.start();
            for (;;) {
                // A page count of -1 copies the whole database in one step. Only busy or locked
                // answers are retried, every 20 ms until kBusyWaitMs has passed since the first
                // step; any other error ends the copy at once.
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_DONE || !isBusy(rc) || since.elapsed() >= kBusyWaitMs)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const int finished = sqlite3_backup_finish(backup);
            // After a complete copy finish's code becomes the result; after a failed step the
            // step's code is kept.
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    // Closing a null handle does nothing, so both closes run whatever stage failed; the target's
    // close failure is reported only when everything else succeeded.
    sqlite3_close(from);
    const int closed = sqlite3_close(to);
    return rc != SQLITE_OK ? rc : closed;
}

} // namespace

HealthReport CheckDatabase(const QString& path)
{
    sqlite3* handle = nullptr;
    int rc = openReadOnly(path, &handle);
    if (rc != SQLITE_OK) {
        const int code = handle ? sqlite3_extended_errcode(handle) : rc;
        const HealthReport report = failedCheck(path, code, errorText(handle, code));
        sqlite3_close(handle);
        return report;
    }

    QStringList findings;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // Every row is stepped through so rc shows whether the check ran to its end, but only the
        // first kFindingsKept messages are kept.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (findings.size() < kFindingsKept)
                findings << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    // The message belongs to the connection and must be read before finalize and close discard it.
    const QString message = errorText(handle, rc);
    sqlite3_finalize(stmt);
    sqlite3_close(handle);

    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        return failedCheck(path, rc, message);
    // A healthy file yields exactly one row, ok; any other outcome, including no rows at all, is
    // reported as damage with the kept findings as detail.
    if (findings == QStringList{QStringLiteral("ok")})
        return {};
    return failedCheck(path, SQLITE_CORRUPT, findings.join(QLatin1Char('\n')));
}

int StoredSchemaVersion(const QString& path, HealthReport* failure)
{
    sqlite3* handle = nullptr;
    int rc = openReadOnly(path, &handle);
    int version = -1;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                version = sqlite3_column_int(stmt, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_OK) {
        const int code = handle ? sqlite3_extended_errcode(handle) : rc;
        if (failure)
            *failure = failedCheck(path, code, errorText(handle, code));
        version = -1;
    }
    sqlite3_close(handle);
    return version;
}

bool FinishInterruptedChange(const QString& path)
{
    sqlite3* handle = nullptr;
    // Read-write because rolling back a hot journal writes to the database, which a read-only
    // connection could not do.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(handle, kBusyWaitMs);
        // The first read under a shared lock rolls the hot journal back.
        rc = sqlite3_exec(handle, "PRAGMA user_version", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    return rc == SQLITE_OK;
}

int RemoveStaleBackupTemporaries(const QString& databasePath, const QDateTime& now, int quietSeconds)
{
    const QDir folder(BackupFolder(databasePath));
    const QString base = QFileInfo(databasePath).completeBaseName();
    int removed = 0;
    for (const QFileInfo& file : folder.entryInfoList({base + QStringLiteral("*.tmp"), base + QStringLiteral("*.tmp-journal")},
                                                      QDir::Files | QDir::Hidden | QDir::System)) {
        // Symbolic links are skipped, as are files changed less than quietSeconds ago, which may
        // still be in use; with quietSeconds 600, a file modified 300 s before now is kept.
        if (file.isSymLink() || file.lastModified().secsTo(now) < quietSeconds)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString BackupFolder(const QString& databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QString::fromLatin1(kBackupFolder));
}

QString BackupPath(const QString& databasePath, const QDate& day)
{
    const QFileInfo info(databasePath);
    // For datos.db the name is datos-yyyyMMdd.db with the day's digits; for a.b.db the base is
    // a.b, and a file without suffix gets no trailing dot.
    QString name = info.completeBaseName() + QLatin1Char('-') + day.toString(QStringLiteral("yyyyMMdd"));
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return QDir(BackupFolder(databasePath)).filePath(name);
}

QDate BackupDay(const QString& databasePath, const QString& fileName)
{
    const QFileInfo info(databasePath);
    // The base name is escaped because it may hold characters such as '.' or '+', and the anchors
    // keep names like datos-yyyyMMdd.db.tmp from matching. Eight digits that form no real date
    // give an invalid QDate.
    QString pattern = QLatin1Char('^') + QRegularExpression::escape(info.completeBaseName())
                      + QStringLiteral("-([0-9]{8})");
    if (!info.suffix().isEmpty())
        pattern += QRegularExpression::escape(QLatin1Char('.') + info.suffix());
    pattern += QLatin1Char('$');
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(fileName);
    if (!match.hasMatch())
        return {};
    return QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
}

QStringList Backups(const QString& databasePath)
{
    const QDir folder(BackupFolder(databasePath));
    QList<std::pair<QDate, QString>> found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QDate day = BackupDay(databasePath, name);
        if (day.isValid())
            found.append({day, folder.filePath(name)});
    }
    // Each day maps to exactly one name, so no two entries share a date and the newest-first order
    // is fully determined.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& [day, path] : found)
        paths << path;
    return paths;
}

QString NewestBackup(const QString& databasePath)
{
    const QStringList all = Backups(databasePath);
    return all.isEmpty() ? QString() : all.first();
}

BackupResult MakeBackupCopy(const QString& databasePath, const QString& file)
{
    BackupResult result;
    result.file = file;
    const QString folder = QFileInfo(file).absolutePath();
    if (!MakePrivateFolder(folder)) {
        result.reason = FolderWriteProblem(folder);
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("No se pudo crear la carpeta \"%1\".").arg(shown(folder));
        return result;
    }

    // A leftover temporary and its journal are removed first so the copy starts from a new file
    // instead of writing into an old one.
    const QString temp = file + QStringLiteral(".tmp");
    removeQuietly(temp);
    removeQuietly(temp + QStringLiteral("-journal"));
    const int rc = copyDatabase(databasePath, temp);
    if (rc != SQLITE_OK) {
        result.reason = copyFailure(temp, rc);
        removeQuietly(temp);
        removeQuietly(temp + QStringLiteral("-journal"));
        return result;
    }
    std::error_code ec;
    // The copy takes its final name only once complete, so a backup name never holds a partial
    // copy.
    fs::rename(toPath(temp), toPath(file), ec);
    if (ec) {
        result.reason = FileWriteProblem(file);
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("El sistema no permitió dar su nombre al respaldo \"%1\".")
                                .arg(shown(file));
        removeQuietly(temp);
        return result;
    }
    result.outcome = BackupOutcome::Made;
    return result;
}

BackupResult MakeDailyBackup(const QString& databasePath, const QDate& today, int keep)
{
    const QString file = BackupPath(databasePath, today);
    // One backup per day: when today's file exists it is kept and nothing is copied.
    if (QFileInfo(file).isFile())
        return {BackupOutcome::AlreadyMade, file, {}};
    BackupResult result = MakeBackupCopy(databasePath, file);
    if (result.outcome != BackupOutcome::Made)
        return result;

    // A removal that fails only leaves one backup too many; not worth a word.
    const QStringList all = Backups(databasePath);
    // The list is newest first, so everything from index keep on is removed; a negative keep
    // counts as 0, and the copy just made is spared even then. With keep 3 and five backups, the
    // two oldest go.
    for (qsizetype i = std::max(keep, 0); i < all.size(); ++i) {
        if (all.at(i) != result.file)
            QFile::remove(all.at(i));
    }
    return result;
}

} // namespace db

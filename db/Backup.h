#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace db {

// ---- Checking the database before the program works on it ----

enum class Health {
    Good,          // SQLite's quick check found nothing wrong
    Unreadable,    // the file cannot be opened or read
    NotADatabase,  // not an SQLite database at all (overwritten or another file)
    Damaged,       // an SQLite database with broken pages
    // Another program holds it locked, or an interrupted change waits to be
    // undone, which needs a connection that may write. Neither is damage:
    // the program's own connections wait or recover as usual.
    Undecided,
};

struct HealthReport {
    Health health = Health::Good;
    int code = 0;    // SQLite's (extended) result code behind a failure, else 0
    QString reason;  // for the operator, in Spanish; empty when Good
    QString detail;  // SQLite's own words, for support; empty when Good
};

// Runs SQLite's quick check on `path` over a read-only connection, so the
// file stays as it was byte for byte and nothing appears beside it (no
// journal, WAL or shared-memory file), whatever state it is in.
HealthReport CheckDatabase(const QString& path);

// The schema number kept in the file's header (PRAGMA user_version), read
// the same way as CheckDatabase, leaving the file and its folder as they
// were. -1 when it cannot be read, with the reason in `failure`.
int StoredSchemaVersion(const QString& path, HealthReport* failure = nullptr);

// Undoes a change a killed program left half made (SQLite's hot journal), as the first
// connection that may write would: the read-only check cannot, and reads the database as
// Undecided until then. True when the file could be opened for it.
bool FinishInterruptedChange(const QString& path);

// ---- Daily backups ----
//
// Copies of the database live in the folder "Respaldos" beside it, one per
// day, named after the database and the day: FastZelqor.db gives
// FastZelqor-YYYYMMDD.db. Only files of exactly that form count as backups;
// anything else in the folder is left alone.

inline constexpr char kBackupFolder[] = "Respaldos";
inline constexpr int kBackupsKept = 10;

QString BackupFolder(const QString& databasePath);
QString BackupPath(const QString& databasePath, const QDate& day);

// The backups of the database, newest first by the date in their name.
QStringList Backups(const QString& databasePath);

// The newest backup, or empty when there is none.
QString NewestBackup(const QString& databasePath);

// The day of a backup from its file name; a null date for any other name.
QDate BackupDay(const QString& databasePath, const QString& fileName);

enum class BackupOutcome { Made, AlreadyMade, Failed };

struct BackupResult {
    BackupOutcome outcome = BackupOutcome::Failed;
    QString file;    // the backup (also when it failed: the one not made)
    QString reason;  // why it failed, in Spanish, for the operator
};

// Copies the database into `file` with SQLite's online backup (a consistent
// copy even while another program reads it), making its folder when missing.
// The copy is written under a temporary name and renamed into place only
// when complete, so a half-made copy never passes for a backup; an existing
// `file` is replaced. The folder is made 0700 and the copy 0600 (PrivateFiles.h).
// Made or Failed; never throws and never asks anything.
BackupResult MakeBackupCopy(const QString& databasePath, const QString& file);

// Copies left half made in the backup folder by a program killed while copying (a name ending
// in ".tmp" or ".tmp-journal" after the database's own, unchanged for `quietSeconds`, so a
// copy another program is making now is left alone) are removed. Returns how many.
int RemoveStaleBackupTemporaries(const QString& databasePath, const QDateTime& now = QDateTime::currentDateTime(),
                                 int quietSeconds = 300);

// Makes the day's backup of a database that passed CheckDatabase, with
// SQLite's online backup (a consistent copy even while another program
// reads it), unless that day's backup exists (MakeBackupCopy). Afterwards
// only the newest `keep` backups
// remain; the day's own is never removed. Never throws and never asks
// anything: the caller decides how to tell a failure.
BackupResult MakeDailyBackup(const QString& databasePath,
                             const QDate& today = QDate::currentDate(),
                             int keep = kBackupsKept);

} // namespace db

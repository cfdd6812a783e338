#include "Database.h"

#include "Cp1252.h"
#include "Secret.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace db {
namespace detail {
// Generated at build time from data/FastZelqor.sql.
extern const unsigned char kDeliveredScript[];
extern const std::size_t kDeliveredScriptSize;
} // namespace detail

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void removeQuietly(const QString& file)
{
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(file.toStdU16String()), ec);
}

// Runs the script and stores the already protected password on an open,
// empty database.
bool populate(sqlite3* handle, const QString& storedPassword, QString* error)
{
    const QByteArray script = toCp1252(QString::fromUtf8(deliveredScript()));
    char* message = nullptr;
    const QByteArray all = "BEGIN;\n" + script + "\nCOMMIT;";
    if (sqlite3_exec(handle, all.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        setError(error, QStringLiteral("Database script failed: %1")
                            .arg(QString::fromUtf8(message ? message : "unknown error")));
        sqlite3_free(message);
        return false;
    }
    if (storedPassword.isEmpty())
        return true;

    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "UPDATE Empresa SET Clave = ?", -1, &stmt, nullptr) != SQLITE_OK) {
        setError(error, QString::fromUtf8(sqlite3_errmsg(handle)));
        return false;
    }
    const QByteArray stored = toCp1252(storedPassword);
    sqlite3_bind_text(stmt, 1, stored.constData(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        setError(error, QStringLiteral("Could not store the key password: %1")
                            .arg(QString::fromUtf8(sqlite3_errstr(rc))));
        return false;
    }
    return true;
}

} // namespace

QByteArray deliveredScript()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(detail::kDeliveredScript),
                                   static_cast<qsizetype>(detail::kDeliveredScriptSize));
}

bool BuildDatabase(const QString& path, const QString& demoPassword, QString* error)
{
    // Protected before anything is written, so a password that cannot be
    // protected leaves no database behind, and never a clear one.
    QString protectError;
    const QString storedPassword = secret::Protect(demoPassword, &protectError);
    if (storedPassword.isEmpty() && !demoPassword.isEmpty()) {
        setError(error, protectError);
        return false;
    }

    const QString temp = path + QStringLiteral(".tmp");
    removeQuietly(temp);
    removeQuietly(temp + QStringLiteral("-journal"));

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(temp.toUtf8().constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    bool ok = rc == SQLITE_OK;
    if (!ok) {
        setError(error, QStringLiteral("Cannot create %1: %2")
                            .arg(temp, QString::fromUtf8(handle ? sqlite3_errmsg(handle)
                                                                : sqlite3_errstr(rc))));
    } else {
        ok = populate(handle, storedPassword, error);
    }
    if (sqlite3_close(handle) != SQLITE_OK && ok) {
        setError(error, QStringLiteral("Cannot close %1").arg(temp));
        ok = false;
    }
    if (!ok) {
        removeQuietly(temp);
        return false;
    }

    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        setError(error, QStringLiteral("Cannot move %1 into place: %2")
                            .arg(temp, QString::fromStdString(ec.message())));
        removeQuietly(temp);
        return false;
    }
    return true;
}

bool EnsureDatabase(const QString& path, bool* built, QString* error,
                    const QString& demoPassword)
{
    const QFileInfo info(path);
    const bool missing = !info.exists() || info.size() == 0;
    if (built)
        *built = missing;
    return !missing || BuildDatabase(path, demoPassword, error);
}

bool ProtectStoredPassword(const QString& path, QString* error)
{
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("%1 does not exist").arg(path));
        return false;
    }
    sqlite3* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        setError(error, QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_close(handle);
        return false;
    }
    bool ok = false;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT Clave FROM Empresa", -1, &read, nullptr) == SQLITE_OK) {
        QByteArray clear;
        bool legacy = false;
        const int rc = sqlite3_step(read);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            ok = true;
            if (rc == SQLITE_ROW && sqlite3_column_type(read, 0) == SQLITE_TEXT) {
                clear = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                                   sqlite3_column_bytes(read, 0));
                legacy = !clear.isEmpty() && !secret::IsProtected(fromCp1252(clear));
            }
        }
        sqlite3_finalize(read);
        if (ok && legacy) {
            QString plain = fromCp1252(clear);
            clear.fill('\0');
            QString protectError;
            const QByteArray stored = toCp1252(secret::Protect(plain, &protectError));
            plain.fill(u'\0');
            sqlite3_stmt* write = nullptr;
            ok = !stored.isEmpty()
                 && sqlite3_prepare_v2(handle, "UPDATE Empresa SET Clave = ?", -1, &write, nullptr) == SQLITE_OK
                 && sqlite3_bind_text(write, 1, stored.constData(), static_cast<int>(stored.size()),
                                      SQLITE_TRANSIENT) == SQLITE_OK
                 && sqlite3_step(write) == SQLITE_DONE;
            sqlite3_finalize(write);
            if (!ok)
                setError(error, stored.isEmpty() ? protectError : QString::fromUtf8(sqlite3_errmsg(handle)));
        }
    } else {
        setError(error, QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    sqlite3_close(handle);
    return ok;
}

} // namespace db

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

} // namespace db

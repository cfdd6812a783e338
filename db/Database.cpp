#include "Database.h"

#include "Cp1252.h"
#include "FileProblems.h"
#include "PrivateFiles.h"
#include "Secret.h"

#include <QDir>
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

// What went wrong while filling the new file: SQLite's code and, for a
// fault in the script itself, its own words.
struct Failure {
    int code = SQLITE_OK;
    QString detail;
};

// What a blank company keeps of the delivered rows: the catalogs and the law's figures, and of
// the company row only the choices every company makes from a list (its defaults stand until
// the operator picks). Its identity, address, CSD and logo are the operator's to give.
const char* const kBlankCompany =
    "DELETE FROM Empleados;\n"
    "UPDATE Empresa SET Rfc = '', Nombre = '', RegPatron = '', Calle = '', NoExt = '', NoInt = '',"
    " Colonia = '', cp = '', ciudad = '', Municipio = '', Estado = '', Telefono = '', LugarExped = '',"
    " Clave = '', Folioint = 1, Ruta_cer = '', Ruta_key = '', Ruta_Logo = ' ';\n";

// Runs the script and stores the already protected password on an open,
// empty database.
Failure populate(sqlite3* handle, const QString& storedPassword, DeliveredContent content)
{
    const QByteArray script = toCp1252(QString::fromUtf8(deliveredScript()));
    char* message = nullptr;
    const QByteArray blank = content == DeliveredContent::Blank ? QByteArray(kBlankCompany) : QByteArray();
    const QByteArray all = "BEGIN;\n" + script + "\n" + blank + "COMMIT;";
    if (sqlite3_exec(handle, all.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        Failure failure{sqlite3_extended_errcode(handle),
                        QString::fromUtf8(message ? message : "unknown error")};
        sqlite3_free(message);
        return failure;
    }
    if (storedPassword.isEmpty())
        return {};

    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "UPDATE Empresa SET Clave = ?", -1, &stmt, nullptr) != SQLITE_OK)
        return {sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
    const QByteArray stored = toCp1252(storedPassword);
    sqlite3_bind_text(stmt, 1, stored.constData(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return {sqlite3_extended_errcode(handle), {}};
    return {};
}

// The reason for a failed write of `file`, in the operator's words. What
// the folder shows comes first: SQLite's code for a refused open is the same
// whether the folder is missing or read-only.
QString writeFailure(const QString& file, int code)
{
    const QString problem = FileWriteProblem(file);
    return problem.isEmpty() ? DescribeSqliteCode(code) : problem;
}

} // namespace

QByteArray deliveredScript()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(detail::kDeliveredScript),
                                   static_cast<qsizetype>(detail::kDeliveredScriptSize));
}

bool BuildDatabase(const QString& path, const QString& demoPassword, QString* error,
                   DeliveredContent content)
{
    // Protected before anything is written, so a password that cannot be
    // protected leaves no database behind, and never a clear one.
    QString protectError;
    const QString storedPassword = secret::Protect(demoPassword, &protectError);
    if (storedPassword.isEmpty() && !demoPassword.isEmpty()) {
        setError(error, QStringLiteral("No se pudo proteger la contraseña de la llave: %1")
                            .arg(protectError));
        return false;
    }

    const QString temp = path + QStringLiteral(".tmp");
    removeQuietly(temp);
    removeQuietly(temp + QStringLiteral("-journal"));

    // Made for the user alone before SQLite opens it (its journal takes the
    // same mode); when this fails SQLite's open below tells why.
    CreatePrivateFile(temp);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(temp.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    bool ok = rc == SQLITE_OK;
    if (!ok) {
        setError(error, writeFailure(temp, handle ? sqlite3_extended_errcode(handle) : rc));
    } else {
        sqlite3_extended_result_codes(handle, 1);
        const Failure failure = populate(handle, storedPassword, content);
        ok = failure.code == SQLITE_OK;
        // A fault in the script is the program's own and SQLite's words are
        // what fixes it; anything else is the disk or the folder.
        if (!ok && (failure.code & 0xFF) == SQLITE_ERROR && !failure.detail.isEmpty())
            setError(error, QStringLiteral("Los datos de entrega no se pudieron cargar (%1).")
                                .arg(failure.detail));
        else if (!ok)
            setError(error, writeFailure(temp, failure.code));
    }
    const int closed = sqlite3_close(handle);
    if (closed != SQLITE_OK && ok) {
        setError(error, writeFailure(temp, closed));
        ok = false;
    }
    if (!ok) {
        removeQuietly(temp);
        removeQuietly(temp + QStringLiteral("-journal"));
        return false;
    }

    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        QString problem = FileWriteProblem(path);
        if (problem.isEmpty())
            problem = QStringLiteral("El sistema no permitió poner el archivo nuevo en lugar de "
                                     "\"%1\"; puede que otro programa lo tenga abierto.")
                          .arg(QDir::toNativeSeparators(path));
        setError(error, problem);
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

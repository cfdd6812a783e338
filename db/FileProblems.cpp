#include "FileProblems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace db {
namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString& text)
{
    return fs::path(text.toStdU16String());
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString shown(const fs::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

enum class Kind { Missing, Folder, File, Other };

Kind kindOf(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return Kind::Missing;
    if (fs::is_directory(status))
        return Kind::Folder;
    if (fs::is_regular_file(status))
        return Kind::File;
    return Kind::Other;
}

} // namespace

QString FolderWriteProblem(const QString& folder)
{
    const fs::path path = toPath(QDir::cleanPath(QDir(folder).absolutePath()));
    switch (kindOf(path)) {
    case Kind::Folder:
        break;
    case Kind::Missing: {
        // The nearest part of the path that exists tells a mistyped or
        // removed folder from a file sitting where a folder should be.
        for (fs::path up = path.parent_path(); !up.empty() && up != up.parent_path();
             up = up.parent_path()) {
            const Kind kind = kindOf(up);
            if (kind == Kind::Missing)
                continue;
            if (kind != Kind::Folder)
                return QStringLiteral("\"%1\" es un archivo y no una carpeta, así que no puede "
                                      "contener otros archivos.")
                    .arg(shown(up));
            break;
        }
        return QStringLiteral("La carpeta \"%1\" no existe.").arg(shown(path));
    }
    case Kind::File:
    case Kind::Other:
        return QStringLiteral("\"%1\" es un archivo y no una carpeta, así que no puede "
                              "contener otros archivos.")
            .arg(shown(path));
    }

    // Permissions alone do not tell (an administrator writes anyway, a
    // network drive may refuse despite them): trying is the only sure test.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zelqor-prueba-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("Su usuario no tiene permiso para escribir en la carpeta \"%1\" "
                              "(o la carpeta es de solo lectura).")
            .arg(shown(path));
    return {};
}

QString FileWriteProblem(const QString& file)
{
    const fs::path path = toPath(file);
    switch (kindOf(path)) {
    case Kind::Folder:
        return QStringLiteral("En lugar del archivo \"%1\" hay una carpeta con ese nombre.")
            .arg(shown(file));
    case Kind::Other:
        return QStringLiteral("\"%1\" no es un archivo común.").arg(shown(file));
    case Kind::File:
        if (!QFileInfo(file).isWritable())
            return QStringLiteral("El archivo \"%1\" es de solo lectura o su usuario no tiene "
                                  "permiso para modificarlo.")
                .arg(shown(file));
        break;
    case Kind::Missing:
        break;
    }
    return FolderWriteProblem(QFileInfo(file).absolutePath());
}

QString FileReadProblem(const QString& file)
{
    switch (kindOf(toPath(file))) {
    case Kind::Missing:
        return QStringLiteral("El archivo \"%1\" no existe.").arg(shown(file));
    case Kind::Folder:
        return QStringLiteral("En lugar del archivo \"%1\" hay una carpeta con ese nombre.")
            .arg(shown(file));
    case Kind::Other:
        return QStringLiteral("\"%1\" no es un archivo común.").arg(shown(file));
    case Kind::File:
        break;
    }
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        return QStringLiteral("Su usuario no tiene permiso para leer el archivo \"%1\".")
            .arg(shown(file));
    return {};
}

QString DescribeSqliteCode(int code)
{
    QString text;
    switch (code & 0xFF) {
    case SQLITE_CANTOPEN:
        text = QStringLiteral("No se pudo abrir ni crear el archivo");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("El archivo o su carpeta es de solo lectura");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        text = QStringLiteral("El sistema negó el permiso para usar el archivo");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("El disco está lleno");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Falló la lectura o la escritura en el disco");
        break;
    case SQLITE_CORRUPT:
        text = QStringLiteral("El archivo está dañado");
        break;
    case SQLITE_NOTADB:
        text = QStringLiteral("El archivo no es una base de datos");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("Otro programa está usando el archivo");
        break;
    case SQLITE_NOMEM:
        text = QStringLiteral("No hay memoria suficiente");
        break;
    case SQLITE_TOOBIG:
    case SQLITE_NOLFS:
        text = QStringLiteral("El archivo es demasiado grande");
        break;
    default:
        text = QStringLiteral("La base de datos respondió con un error");
        break;
    }
    return QStringLiteral("%1 (código SQLite %2).").arg(text, QString::number(code));
}

} // namespace db

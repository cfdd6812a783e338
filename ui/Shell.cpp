#include "ui/Shell.h"

#include "ui/Messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace ui {
namespace {
std::function<void(const QString&)>& hook()
{
    static std::function<void(const QString&)> h;
    return h;
}

std::function<bool(const QUrl&)>& desktopHook()
{
    static std::function<bool(const QUrl&)> h;
    return h;
}

// The desktop launches its opener and returns at once: an opener that finds no application for
// the type fails later, out of sight. So the association is asked for first.
bool desktopHasApplicationFor(const QString& path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;  // cannot tell: let the opener try
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                          QMimeDatabase().mimeTypeForFile(path).name()});
    if (!process.waitForFinished(3000)) {
        process.kill();
        return true;
    }
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

bool openOnDesktop(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (desktopHook())
        return desktopHook()(url);
    return desktopHasApplicationFor(path) && QDesktopServices::openUrl(url);
}
}  // namespace

void SetShellOpenHook(std::function<void(const QString&)> h) { hook() = std::move(h); }
void SetDesktopHook(std::function<bool(const QUrl&)> h) { desktopHook() = std::move(h); }

void ShellOpen(const QString& fileName)
{
    if (hook()) {
        hook()(fileName);
        return;
    }
    const QString path = QDir::current().absoluteFilePath(fileName);
    const QFileInfo info(path);
    if (!info.exists()) {
        MsgAlert(QStringLiteral("No se encontró el archivo:\n%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (openOnDesktop(path))
        return;
    const QString folder = info.absolutePath();
    if (!MsgYesNo(QStringLiteral("Este equipo no tiene un programa para abrir el archivo:\n%1\n\n¿Abrir la carpeta "
                                 "donde está?")
                      .arg(QDir::toNativeSeparators(path)),
                  QStringLiteral("Abrir archivo")))
        return;
    if (!openOnDesktop(folder))
        MsgInfo(QStringLiteral("Tampoco se pudo abrir la carpeta. El archivo está en:\n%1")
                    .arg(QDir::toNativeSeparators(path)));
}

}  // namespace ui

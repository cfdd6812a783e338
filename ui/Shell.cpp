#include "ui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace ui {
namespace {
std::function<void(const QString&)>& hook()
{
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

void SetShellOpenHook(std::function<void(const QString&)> h) { hook() = std::move(h); }

void ShellOpen(const QString& fileName)
{
    if (hook()) {
        hook()(fileName);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(fileName)));
}

}  // namespace ui

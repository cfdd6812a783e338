#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace ui {
namespace {
std::function<QString(const OpenFileRequest&)>& hook()
{
    static std::function<QString(const OpenFileRequest&)> h;
    return h;
}

std::function<QString(const QString&)>& folderHook()
{
    static std::function<QString(const QString&)> h;
    return h;
}
}  // namespace

QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Name filters match case-sensitively on some systems; SAT hands out ".cer" and ".key"
        // while the filter says "*.Cer", so offer every spelling.
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            for (const QString& variant : {p, p.toLower(), p.toUpper()})
                if (!patterns.contains(variant))
                    patterns << variant;
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return out.join(QStringLiteral(";;"));
}

QString GetOpenFileName(QWidget* parent, const OpenFileRequest& request)
{
    if (hook())
        return hook()(request);
    const QString chosen =
        QFileDialog::getOpenFileName(parent, request.caption, request.folder, QtFilter(request.filter));
    // The dialog only offers existing files; a name that vanished meanwhile counts as a cancel.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return QString();
    return QFileInfo(chosen).absoluteFilePath();
}

QString GetFolderName(QWidget* parent, const QString& caption, const QString& folder)
{
    if (folderHook())
        return folderHook()(caption);
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
    return chosen.isEmpty() ? QString() : QFileInfo(chosen).absoluteFilePath();
}

void SetFolderHook(std::function<QString(const QString&)> h) { folderHook() = std::move(h); }

void SetOpenFileHook(std::function<QString(const OpenFileRequest&)> h) { hook() = std::move(h); }

}  // namespace ui

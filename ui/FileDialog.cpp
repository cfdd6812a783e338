#include "ui/FileDialog.h"

#include "ui/Format.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QStringList>
#include <QTreeView>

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
// The dialog's file list writes its dates in the system's language, which on a machine set up
// in English is English whatever the program's own; they are shown as every date of the
// program is, day first.
class DatesAsTheProgram : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kModified) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime changed = files->lastModified(mapToSource(index));
                if (changed.isValid())
                    return FormatDate(changed.date()) + u' ' + changed.time().toString(QStringLiteral("HH:mm"));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kModified = 3;
};

// Qt's own dialog, the same on every desktop: Spanish throughout, its columns wide enough for
// their texts.
void prepare(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new DatesAsTheProgram(&dialog));
    dialog.resize(860, 500);
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
    QFileDialog dialog(parent, request.caption, request.folder, QtFilter(request.filter));
    dialog.setObjectName(QStringLiteral("oDialogoArchivo"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    prepare(dialog);
    const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().first()
                               : QString();
    // The dialog only offers existing files; a name that vanished meanwhile counts as a cancel.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return QString();
    return QFileInfo(chosen).absoluteFilePath();
}

QString GetFolderName(QWidget* parent, const QString& caption, const QString& folder)
{
    if (folderHook())
        return folderHook()(caption);
    QFileDialog dialog(parent, caption, folder);
    dialog.setObjectName(QStringLiteral("oDialogoCarpeta"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    prepare(dialog);
    const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().first()
                               : QString();
    return chosen.isEmpty() ? QString() : QFileInfo(chosen).absoluteFilePath();
}

void SetFolderHook(std::function<QString(const QString&)> h) { folderHook() = std::move(h); }

void SetOpenFileHook(std::function<QString(const OpenFileRequest&)> h) { hook() = std::move(h); }

}  // namespace ui

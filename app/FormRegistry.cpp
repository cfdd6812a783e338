#include "FormRegistry.h"

#include "ui/ScreenFit.h"

#include <QDialog>
#include <QHash>
#include <memory>

namespace app {
namespace {
QHash<QString, FormFactory>& registry()
{
    static QHash<QString, FormFactory> forms;
    return forms;
}
}  // namespace

void RegisterForm(const QString& name, FormFactory factory) { registry().insert(name, std::move(factory)); }
void UnregisterForm(const QString& name) { registry().remove(name); }
bool IsFormRegistered(const QString& name) { return registry().contains(name); }

QStringList RegisteredFormNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

QDialog* CreateForm(const QString& name, QWidget* owner)
{
    const auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : (*it)(owner);
}

bool OpenModalForm(const QString& name, QWidget* owner) { return OpenModalForm(name, owner, {}); }

bool OpenModalForm(const QString& name, QWidget* owner, const std::function<void(QDialog*)>& prepare)
{
    std::unique_ptr<QDialog> form(CreateForm(name, owner));
    if (!form)
        return false;
    if (prepare)
        prepare(form.get());
    form->setWindowModality(Qt::ApplicationModal);
    // A laptop screen shows all of it, beside the main window's explorer bar.
    ui::FitToScreen(form.get());
    form->exec();
    return true;
}

}  // namespace app

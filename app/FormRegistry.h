#pragma once
// Forms of the other subsystems register a factory under their form name; the main window
// opens them by name, so an opening handler whose form is not built yet simply does nothing.
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace app {

using FormFactory = std::function<QDialog*(QWidget* owner)>;

void RegisterForm(const QString& name, FormFactory factory);
void UnregisterForm(const QString& name);
bool IsFormRegistered(const QString& name);
QStringList RegisteredFormNames();

// The form, created with owner as parent and not yet shown; null when no such form.
QDialog* CreateForm(const QString& name, QWidget* owner);

// Creates the form anew with owner as parent and shows it modally; false when no such form.
bool OpenModalForm(const QString& name, QWidget* owner);
// The same, with `prepare` run on the form before it is shown.
bool OpenModalForm(const QString& name, QWidget* owner, const std::function<void(QDialog*)>& prepare);

}  // namespace app

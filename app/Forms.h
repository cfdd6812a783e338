#pragma once
#include <QList>
#include <QString>
#include <functional>

class QDialog;

namespace app {
// Puts every form of the program in the registry under its form name, for the main window's
// options and the screenshots.
void RegisterForms();

// A view of a form worth a screenshot of its own: a page of a folder, a record shown.
struct Showcase {
    QString suffix;  // appended to the form name in the file name; empty for the plain form
    std::function<void(QDialog*)> prepare;
};

// The views of a registered form, in order; a form without any gives its plain view.
QList<Showcase> ShowcasesOf(const QString& name);
}  // namespace app

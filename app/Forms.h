#pragma once
#include <QList>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace db {
struct StoredPeriod;
}  // namespace db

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

// What the periods window's "Timbrar periodo" and "Imprimir" do: the receipt form on the
// period's dates and periodicity, its receipts stamped at once ("Timbrar todos") and the form
// left open on the result; the printing form on the same, for the operator to print.
void StampPeriod(QWidget* owner, const db::StoredPeriod& period);
void PrintPeriod(QWidget* owner, const db::StoredPeriod& period);
}  // namespace app

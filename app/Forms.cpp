#include "Forms.h"

#include "FormRegistry.h"

#include "masterdata/Conceptos.h"
#include "masterdata/DatosFiscales.h"
#include "masterdata/EmpFrm.h"
#include "ui/ArrayBrowse.h"

#include <QTabWidget>

namespace app {

void RegisterForms()
{
    RegisterForm(QStringLiteral("FrmEmp"), [](QWidget* owner) { return new FrmEmp(owner); });
    RegisterForm(QStringLiteral("FrmDatosFiscales"),
                 [](QWidget* owner) { return new FrmDatosFiscales(owner); });
    RegisterForm(QStringLiteral("FrmConceptos"), [](QWidget* owner) { return new FrmConceptos(owner); });
}

QList<Showcase> ShowcasesOf(const QString& name)
{
    if (name == QStringLiteral("FrmEmp")) {
        // The first employee shown, as after a double click on his name.
        return {{QString(), [](QDialog* form) {
                     if (auto* grid = form->findChild<ui::ArrayBrowse*>(QStringLiteral("oArrBrwEmp")))
                         grid->selectRow(0);
                     static_cast<FrmEmp*>(form)->MuestraDatos();
                 }}};
    }
    if (name == QStringLiteral("FrmConceptos")) {
        return {{QString(), [](QDialog* form) {
                     if (auto* grid = form->findChild<ui::ArrayBrowse*>(QStringLiteral("oArrBrowPerce")))
                         grid->selectRow(0);
                     static_cast<FrmConceptos*>(form)->ArrBrowPerceDblClick();
                 }}};
    }
    if (name == QStringLiteral("FrmDatosFiscales")) {
        QList<Showcase> pages;
        for (int page = 0; page < 6; ++page) {
            pages.append({QStringLiteral("_%1").arg(page + 1), [page](QDialog* form) {
                              if (auto* folder = form->findChild<QTabWidget*>(QStringLiteral("oFolder")))
                                  folder->setCurrentIndex(page);
                          }});
        }
        return pages;
    }
    return {{QString(), {}}};
}

}  // namespace app

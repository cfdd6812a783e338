#include "Forms.h"

#include "FormRegistry.h"

#include "cfdi/FrmProceso.h"
#include "masterdata/Conceptos.h"
#include "masterdata/DatosFiscales.h"
#include "masterdata/EmpFrm.h"
#include "masterdata/Fields.h"
#include "payroll/FrmCalculo.h"
#include "db/Periods.h"
#include "payroll/FrmPeriodos.h"
#include "payroll/FrmTExtra.h"
#include "reports/FchImprime.h"
#include "reports/Reimprime.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/ScreenFit.h"
#include "ui/MaskEdit.h"
#include "ui/ArrayBrowse.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace app {

void RegisterForms()
{
    RegisterForm(QStringLiteral("FrmEmp"), [](QWidget* owner) { return new FrmEmp(owner); });
    RegisterForm(QStringLiteral("FrmDatosFiscales"),
                 [](QWidget* owner) { return new FrmDatosFiscales(owner); });
    RegisterForm(QStringLiteral("FrmConceptos"), [](QWidget* owner) { return new FrmConceptos(owner); });
    RegisterForm(QStringLiteral("FrmNomina"), [](QWidget* owner) { return new FrmNomina(owner); });
    RegisterForm(QStringLiteral("FrmFchImpresion"), [](QWidget* owner) { return new FrmFchImpresion(owner); });
    RegisterForm(QStringLiteral("FrmReimpresionCfdi"), [](QWidget* owner) { return new FrmReimpresionCfdi(owner); });
    RegisterForm(QStringLiteral("FrmCalculo"), [](QWidget* owner) { return new FrmCalculo(owner); });
    RegisterForm(QStringLiteral("FrmPeriodos"), [](QWidget* owner) { return new FrmPeriodos(owner); });
    // Opened by the calculation form only; registered so it has its screenshot too.
    RegisterForm(QStringLiteral("FrmTExtra"), [](QWidget* owner) { return new FrmTExtra(owner); });
    FrmPeriodos::SetPeriodActions(StampPeriod, PrintPeriod);
}

namespace {
// The periodicity's item in a list of "NN  -  Name" texts: its SAT code leads the text, as in the
// employee form's list.
void choosePeriodicity(ui::ComboBox* list, int periodicity)
{
    const QString code = masterdata::Periodicities().value(periodicity - 1).left(2);
    if (code.isEmpty())
        return;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(code)) {
            list->setPosition(i + 1);
            return;
        }
}

void setDate(QWidget* form, const char* name, const QDate& date)
{
    if (auto* picker = form->findChild<ui::DatePicker*>(QLatin1String(name)))
        picker->setValue(date);
}
}  // namespace

void StampPeriod(QWidget* owner, const db::StoredPeriod& period)
{
    // The receipt form on the period's dates, its employees' receipts stamped at once; it stays
    // open on the result for the operator.
    FrmNomina form(owner);
    form.setWindowModality(Qt::ApplicationModal);
    ui::FitToScreen(&form);
    setDate(&form, "oFchIniPer", period.start);
    setDate(&form, "oFchFinPer", period.end);
    setDate(&form, "oFchPago", period.payment);
    form.Calcula_dias();
    if (auto* list = form.findChild<ui::ComboBox*>(QStringLiteral("oCmbboPeriodicidad")))
        choosePeriodicity(list, period.periodicity);
    form.show();
    form.TimbraTodos();
    form.exec();
}

void PrintPeriod(QWidget* owner, const db::StoredPeriod& period)
{
    FrmFchImpresion form(owner);
    form.setWindowModality(Qt::ApplicationModal);
    ui::FitToScreen(&form);
    if (auto* list = form.findChild<ui::ComboBox*>(QStringLiteral("oCmbboxPeriodo")))
        choosePeriodicity(list, period.periodicity);
    setDate(&form, "oDatefchini", period.start);
    setDate(&form, "oDatefchfin", period.end);
    setDate(&form, "oDatefchpago", period.payment);
    form.exec();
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
    if (name == QStringLiteral("FrmNomina")) {
        // The first employee's stored lines, as after a double click on his name.
        return {{QString(), [](QDialog* form) {
                     if (auto* grid = form->findChild<ui::ArrayBrowse*>(QStringLiteral("oArrBrowEmpleado")))
                         grid->selectRow(0);
                     static_cast<FrmNomina*>(form)->Carga_Conceptos();
                 }}};
    }
    if (name == QStringLiteral("FrmCalculo")) {
        // The first employee's period with every bonus ticked, and its ISR line.
        return {{QString(), [](QDialog* form) {
                     auto* calc = static_cast<FrmCalculo*>(form);
                     for (const char* box : {"oChkbxPPun", "oChkbxPAsis", "oChckbxDespensa"})
                         if (auto* check = form->findChild<QCheckBox*>(QLatin1String(box)))
                             check->click();
                     calc->GeneraImporte();
                     calc->CalculaISR();
                 }}};
    }
    if (name == QStringLiteral("FrmPeriodos")) {
        // This year laid out, the current period calculated and reviewed with its totals.
        return {{QString(), [](QDialog* form) {
                     auto* periods = static_cast<FrmPeriodos*>(form);
                     if (auto* generate = form->findChild<QPushButton*>(QStringLiteral("oBtnGenerar"));
                         generate && generate->isEnabled())
                         periods->GeneraPeriodos();
                     periods->CalculaPeriodo();
                 }}};
    }
    if (name == QStringLiteral("FrmTExtra")) {
        return {{QString(), [](QDialog* form) {
                     AppData::instance().setValue(QStringLiteral("nNumEmpleado"), 1);
                     const int hours[] = {3, 1, 2};
                     const char* boxes[] = {"ohora1", "ohora2", "ohora3"};
                     for (int i = 0; i < 3; ++i)
                         if (auto* box = form->findChild<ui::MaskEdit*>(QLatin1String(boxes[i])))
                             box->setValue(hours[i]);
                     static_cast<FrmTExtra*>(form)->calcTXT();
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

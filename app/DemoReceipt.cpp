#include "DemoReceipt.h"

#include "cfdi/FrmProceso.h"
#include "payroll/FrmCalculo.h"
#include "ui/ArrayBrowse.h"
#include "ui/DatePicker.h"
#include "ui/Report.h"

#include <QCheckBox>

namespace app {

void StoreFirstEmployeeLines()
{
    FrmCalculo calculation;
    for (const char* box : {"oChkbxPPun", "oChkbxPAsis", "oChckbxDespensa"})
        if (auto* check = calculation.findChild<QCheckBox*>(QLatin1String(box)))
            check->click();
    calculation.GeneraImporte();
    calculation.CalculaISR();
    calculation.grabaImptes();
}

void StampFirstEmployee(const QDate& end)
{
    FrmNomina form;
    if (auto* grid = form.findChild<ui::ArrayBrowse*>(QStringLiteral("oArrBrowEmpleado")))
        grid->selectRow(0);
    form.Carga_Conceptos();
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchIniPer"))->setValue(end.addDays(-14));
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchFinPer"))->setValue(end);
    form.Calcula_dias();
    ui::SetReportPreviewHook([](const ui::Report&) {});
    form.TimbraReciboCfdi();
    ui::SetReportPreviewHook({});
}

}  // namespace app

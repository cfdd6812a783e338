#include "reports/FchImprime.h"

#include "db/DataSource.h"
#include "db/PayrollPrint.h"
#include "reports/Printing.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kIni = QStringLiteral("dFchIni");
const QString kFin = QStringLiteral("dFchFin");
const QString kPago = QStringLiteral("dFchPago");

// A key still holding its initial date (the form never ran) reads as that date's text.
QString dateText(const QString& key)
{
    const QVariant value = AppData::instance().value(key);
    return value.typeId() == QMetaType::QDate ? ui::FormatDate(value.toDate()) : value.toString();
}

}  // namespace

FrmFchImpresion::FrmFchImpresion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmFchImpresion"));
    setWindowTitle(QStringLiteral("Fecha de Impresion"));
    buildControls();
    oImpresionNomina = std::make_unique<ui::Report>(reports::RegisterTemplatePath(), this);
    oImpresionNomina->SetLanguage(QStringLiteral("Spanish"));
}

FrmFchImpresion::~FrmFchImpresion() = default;

void FrmFchImpresion::buildControls()
{
    oCmbboxPeriodo = ui::NewComboBox(
        this, "oCmbboxPeriodo",
        {QStringLiteral("General"), QStringLiteral("01  -  Diario"), QStringLiteral("02  -  Semanal"),
         QStringLiteral("03  -  Catorcenal"), QStringLiteral("04  -  Quincenal"), QStringLiteral("05  -  Mensual"),
         QStringLiteral("06  -  Bimestral"), QStringLiteral("07  -  Unidad obra"), QStringLiteral("08  -  Comision"),
         QStringLiteral("09  -  Precio alzado"), QStringLiteral("10  -  Decenal"),
         QStringLiteral("99  -  Otra Periodicidad")});
    auto picker = [this](const char* name) {
        auto* p = new ui::DatePicker(this);
        p->setObjectName(QLatin1String(name));
        p->setValue(QDate::currentDate());
        return p;
    };
    oDatefchini = picker("oDatefchini");
    oDatefchfin = picker("oDatefchfin");
    oDatefchpago = picker("oDatefchpago");
    oBtnPrint = ui::NewButton(this, "oBtnPrint", QStringLiteral("Imprimir"));
    connect(oBtnPrint, &QPushButton::clicked, this, &FrmFchImpresion::Seleimprime);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Periodo de Pago a Imprimir:"), this), 0, 0);
    grid->addWidget(oCmbboxPeriodo, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Fecha Inicio:"), this), 1, 0);
    grid->addWidget(oDatefchini, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fecha Final:"), this), 1, 2);
    grid->addWidget(oDatefchfin, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Fecha de Pago:"), this), 2, 0);
    grid->addWidget(oDatefchpago, 2, 1);
    grid->addWidget(oBtnPrint, 3, 3);
    grid->setRowStretch(4, 1);
    resize(555, 254);
}

void FrmFchImpresion::Seleimprime()
{
    using Routine = void (FrmFchImpresion::*)();
    static constexpr Routine kRoutines[] = {
        &FrmFchImpresion::ImprimeNomina, &FrmFchImpresion::ImprimeDia,  &FrmFchImpresion::ImprimeSem,
        &FrmFchImpresion::ImprimeCat,    &FrmFchImpresion::ImprimeQna,  &FrmFchImpresion::ImprimeMen,
        &FrmFchImpresion::ImprimeBim,    &FrmFchImpresion::ImprimeUniD, &FrmFchImpresion::ImprimeComi,
        &FrmFchImpresion::ImprimePalza,  &FrmFchImpresion::ImprimeDec,  &FrmFchImpresion::ImprimeOtra};
    const int position = oCmbboxPeriodo->position();
    AppData& data = AppData::instance();
    data.setValue(kIni, oDatefchini->dateText());
    data.setValue(kFin, oDatefchfin->dateText());
    data.setValue(kPago, oDatefchpago->dateText());
    if (position >= 1 && position <= int(std::size(kRoutines)))
        (this->*kRoutines[position - 1])();
}

void FrmFchImpresion::ImprimeNomina() { imprime(db::kAllPeriodicities); }
void FrmFchImpresion::ImprimeDia() { imprime(1); }
void FrmFchImpresion::ImprimeSem() { imprime(2); }
void FrmFchImpresion::ImprimeCat() { imprime(3); }
void FrmFchImpresion::ImprimeQna() { imprime(4); }
void FrmFchImpresion::ImprimeMen() { imprime(5); }
void FrmFchImpresion::ImprimeBim() { imprime(6); }
void FrmFchImpresion::ImprimeUniD() { imprime(7); }
void FrmFchImpresion::ImprimeComi() { imprime(8); }
void FrmFchImpresion::ImprimePalza() { imprime(9); }
void FrmFchImpresion::ImprimeDec() { imprime(10); }
void FrmFchImpresion::ImprimeOtra() { imprime(11); }

void FrmFchImpresion::imprime(int periodicity)
{
    const reports::RegisterDates dates{dateText(kIni), dateText(kFin), dateText(kPago)};
    reports::RegisterData data;
    db::DataSource source;
    switch (reports::ReadRegister(source, periodicity, dates, &data)) {
    case reports::RegisterOutcome::NoCompany:
        ui::MsgStop(QStringLiteral("La base de datos no tiene el registro de la empresa; capture sus datos fiscales "
                                   "antes de imprimir la nómina."));
        return;
    case reports::RegisterOutcome::NoEmployees:
        ui::MsgInfo(QStringLiteral("No Existen Empledos con ese tipo de Periodo de Pago"));
        return;
    case reports::RegisterOutcome::Ready:
        break;
    }
    reports::HandToReport(*oImpresionNomina, data);
    oImpresionNomina->ShowReport();
}

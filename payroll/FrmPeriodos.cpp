#include "payroll/FrmPeriodos.h"

#include "db/DataSource.h"
#include "db/Periods.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/Periods.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The choices of the periodicity list, in its order; 0 is the extraordinary payrolls.
const int kChoices[] = {payroll::kWeekly, payroll::kFortnightly14, payroll::kSemiMonthly, payroll::kMonthly,
                        payroll::kTenDays, 0};

enum { kId = 0, kNumero, kInicio, kFin, kDias, kPago, kEstado, kDescripcion };

QString shown(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }
}  // namespace

FrmPeriodos::FrmPeriodos(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPeriodos"));
    setWindowTitle(QStringLiteral("Periodos de Pago"));
    buildControls();
    db::DataSource source;
    const int usual = db::MostCommonPeriodicity(source);
    for (int i = 0; i < int(std::size(kChoices)); ++i)
        if (kChoices[i] == usual)
            oCmbPeriodicidad->setPosition(i + 1);
    oCmbInicioSemana->setPosition(db::CompanyWeekStart(source));
    CargaPeriodos();
}

void FrmPeriodos::buildControls()
{
    oCmbPeriodicidad = ui::NewComboBox(this, "oCmbPeriodicidad",
                                       {QStringLiteral("02  -  Semanal"), QStringLiteral("03  -  Catorcenal"),
                                        QStringLiteral("04  -  Quincenal"), QStringLiteral("05  -  Mensual"),
                                        QStringLiteral("10  -  Decenal"),
                                        QStringLiteral("Extraordinarias (aguinaldo, PTU, finiquito)")});
    oCmbPeriodicidad->setPosition(3);
    oSpnAnio = new QSpinBox(this);
    oSpnAnio->setObjectName(QStringLiteral("oSpnAnio"));
    oSpnAnio->setRange(2000, 2099);
    oSpnAnio->setValue(QDate::currentDate().year());
    oCmbInicioSemana = ui::NewComboBox(this, "oCmbInicioSemana",
                                       {QStringLiteral("Lunes"), QStringLiteral("Martes"), QStringLiteral("Miércoles"),
                                        QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                        QStringLiteral("Domingo")});
    oCmbInicioSemana->setToolTip(QStringLiteral("El día en que empiezan las semanas de la empresa. Si el año anterior "
                                                "ya tiene sus periodos, el año sigue donde aquél terminó."));
    oBtnGenerar = ui::NewButton(this, "oBtnGenerar", QStringLiteral("Generar periodos"));
    connect(oCmbPeriodicidad, &QComboBox::currentIndexChanged, this, &FrmPeriodos::CargaPeriodos);
    connect(oSpnAnio, &QSpinBox::valueChanged, this, &FrmPeriodos::CargaPeriodos);
    connect(oBtnGenerar, &QPushButton::clicked, this, &FrmPeriodos::GeneraPeriodos);

    oArrPeriodos = new ui::ArrayBrowse(this);
    oArrPeriodos->setObjectName(QStringLiteral("oArrPeriodos"));
    oArrPeriodos->setRecordSelector(true);
    auto column = [](const QString& header, Qt::Alignment alignment = Qt::AlignCenter) {
        ui::BrowseColumn c;
        c.header = header;
        c.alignment = alignment;
        return c;
    };
    QList<ui::BrowseColumn> columns{column({}),
                                    column(QStringLiteral("No.")),
                                    column(QStringLiteral("Inicio")),
                                    column(QStringLiteral("Fin")),
                                    column(QStringLiteral("Días")),
                                    column(QStringLiteral("Fecha de Pago")),
                                    column(QStringLiteral("Estado")),
                                    column(QStringLiteral("Descripción"), Qt::AlignLeft | Qt::AlignVCenter)};
    columns[kId].hidden = true;
    oArrPeriodos->setColumns(columns);
    connect(oArrPeriodos, &ui::ArrayBrowse::currentRowChanged, this, &FrmPeriodos::currentRowChanged);

    oFchPago = new ui::DatePicker(this);
    oFchPago->setObjectName(QStringLiteral("oFchPago"));
    oBtnFechaPago = ui::NewButton(this, "oBtnFechaPago", QStringLiteral("Cambiar fecha de pago"));
    connect(oBtnFechaPago, &QPushButton::clicked, this, &FrmPeriodos::CambiaFechaPago);

    oLblResumen = new QLabel(this);
    oLblResumen->setObjectName(QStringLiteral("oLblResumen"));
    oLblResumen->setWordWrap(true);

    auto* extra = new QGroupBox(QStringLiteral("Nómina extraordinaria (aguinaldo, PTU, finiquito)"), this);
    oFchIniExtra = new ui::DatePicker(extra);
    oFchIniExtra->setObjectName(QStringLiteral("oFchIniExtra"));
    oFchFinExtra = new ui::DatePicker(extra);
    oFchFinExtra->setObjectName(QStringLiteral("oFchFinExtra"));
    oFchPagoExtra = new ui::DatePicker(extra);
    oFchPagoExtra->setObjectName(QStringLiteral("oFchPagoExtra"));
    for (ui::DatePicker* date : {oFchIniExtra, oFchFinExtra, oFchPagoExtra})
        date->setValue(QDate::currentDate());
    oDescExtra = ui::NewTextEdit(extra, "oDescExtra");
    oDescExtra->setPlaceholderText(QStringLiteral("Aguinaldo %1").arg(QDate::currentDate().year()));
    oBtnExtra = ui::NewButton(extra, "oBtnExtra", QStringLiteral("Agregar periodo extraordinario"));
    connect(oBtnExtra, &QPushButton::clicked, this, &FrmPeriodos::AgregaExtraordinario);
    auto* extraFields = new QGridLayout(extra);
    extraFields->addWidget(new QLabel(QStringLiteral("Inicio:"), extra), 0, 0);
    extraFields->addWidget(oFchIniExtra, 0, 1);
    extraFields->addWidget(new QLabel(QStringLiteral("Fin:"), extra), 0, 2);
    extraFields->addWidget(oFchFinExtra, 0, 3);
    extraFields->addWidget(new QLabel(QStringLiteral("Pago:"), extra), 0, 4);
    extraFields->addWidget(oFchPagoExtra, 0, 5);
    extraFields->addWidget(new QLabel(QStringLiteral("Descripción:"), extra), 1, 0);
    extraFields->addWidget(oDescExtra, 1, 1, 1, 4);
    extraFields->addWidget(oBtnExtra, 1, 5);

    oBtnSalir = ui::NewButton(this, "oBtnSalir", QStringLiteral("Salir"), QIcon(QStringLiteral(":/images/Elimina2")));
    connect(oBtnSalir, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Periodicidad:"), this));
    top->addWidget(oCmbPeriodicidad, 2);
    top->addWidget(new QLabel(QStringLiteral("Año:"), this));
    top->addWidget(oSpnAnio);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("La semana empieza el:"), this));
    top->addWidget(oCmbInicioSemana, 1);
    top->addWidget(oBtnGenerar);

    auto* payment = new QHBoxLayout;
    payment->addWidget(new QLabel(QStringLiteral("Fecha de pago del periodo:"), this));
    payment->addWidget(oFchPago);
    payment->addWidget(oBtnFechaPago);
    payment->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(oBtnSalir);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(oLblResumen);
    layout->addWidget(oArrPeriodos, 1);
    layout->addLayout(payment);
    layout->addWidget(extra);
    layout->addLayout(bottom);

    setTabOrder(oCmbPeriodicidad, oSpnAnio);
    setTabOrder(oSpnAnio, oCmbInicioSemana);
    setTabOrder(oCmbInicioSemana, oBtnGenerar);
    setTabOrder(oBtnGenerar, oArrPeriodos);
    setTabOrder(oArrPeriodos, oFchPago);
    setTabOrder(oFchPago, oBtnFechaPago);
    setTabOrder(oBtnFechaPago, oFchIniExtra);
    setTabOrder(oFchIniExtra, oFchFinExtra);
    setTabOrder(oFchFinExtra, oFchPagoExtra);
    setTabOrder(oFchPagoExtra, oDescExtra);
    setTabOrder(oDescExtra, oBtnExtra);
    setTabOrder(oBtnExtra, oBtnSalir);
    resize(900, 620);
}

int FrmPeriodos::chosenPeriodicity() const
{
    const int position = oCmbPeriodicidad->position();
    return position >= 1 && position <= int(std::size(kChoices)) ? kChoices[position - 1] : 0;
}

void FrmPeriodos::CargaPeriodos()
{
    const int periodicity = chosenPeriodicity();
    const int year = oSpnAnio->value();
    db::DataSource source;
    const QList<db::StoredPeriod> periods = periodicity == 0 ? db::ExtraordinaryPeriods(source, year)
                                                             : db::OrdinaryPeriods(source, periodicity, year);
    QList<QVariantList> rows;
    int current = -1;
    const QDate today = QDate::currentDate();
    for (const db::StoredPeriod& p : periods) {
        if (current < 0 && p.end >= today)
            current = int(rows.size());
        rows.append({p.id, p.number, p.start, p.end, p.start.daysTo(p.end) + 1, p.payment,
                     db::PeriodStateText(p.state), p.description});
    }
    oArrPeriodos->setColumnHidden(kDescripcion, periodicity != 0);
    oArrPeriodos->setArray(rows);
    if (!rows.isEmpty())
        oArrPeriodos->selectRow(current >= 0 ? current : int(rows.size()) - 1);

    const bool byWeeks = periodicity == payroll::kWeekly || periodicity == payroll::kFortnightly14;
    oCmbInicioSemana->setEnabled(byWeeks && periods.isEmpty());
    oBtnGenerar->setEnabled(periodicity != 0 && periods.isEmpty());
    oFchPago->setEnabled(!periods.isEmpty());
    oBtnFechaPago->setEnabled(!periods.isEmpty());
    if (periods.isEmpty())
        oLblResumen->setText(periodicity == 0
                                 ? QStringLiteral("Sin nóminas extraordinarias en %1: agréguelas abajo.").arg(year)
                                 : QStringLiteral("%1 todavía no tiene sus periodos: pulse «Generar periodos».").arg(year));
    else
        oLblResumen->setText(QStringLiteral("%1 periodos de %2, del %3 al %4.")
                                 .arg(periods.size())
                                 .arg(year)
                                 .arg(shown(periods.first().start), shown(periods.last().end)));
}

void FrmPeriodos::currentRowChanged(int row)
{
    if (row >= 0)
        oFchPago->setValue(oArrPeriodos->cell(row, kPago).toDate());
}

void FrmPeriodos::GeneraPeriodos()
{
    const int periodicity = chosenPeriodicity();
    if (periodicity == 0)
        return;
    db::DataSource source;
    QString reason;
    if (!payroll::GeneratePeriods(source, periodicity, oSpnAnio->value(), Qt::DayOfWeek(oCmbInicioSemana->position()),
                                  &reason)) {
        ui::MsgStop(reason, QStringLiteral("Generar periodos"));
        return;
    }
    CargaPeriodos();
}

void FrmPeriodos::CambiaFechaPago()
{
    const int row = oArrPeriodos->currentRow();
    if (row < 0)
        return;
    db::DataSource source;
    QString reason;
    if (!payroll::MovePeriodPayment(source, oArrPeriodos->cell(row, kId).toLongLong(), oFchPago->value(), &reason)) {
        ui::MsgStop(reason, QStringLiteral("Fecha de pago"));
        return;
    }
    CargaPeriodos();
    oArrPeriodos->selectRow(row);
}

void FrmPeriodos::AgregaExtraordinario()
{
    db::DataSource source;
    QString reason;
    qint64 id = 0;
    const QString description =
        oDescExtra->text().trimmed().isEmpty() ? oDescExtra->placeholderText() : oDescExtra->text();
    if (!payroll::AddExtraordinaryPeriod(source, oFchIniExtra->value(), oFchFinExtra->value(), oFchPagoExtra->value(),
                                         description, &id, &reason)) {
        ui::MsgStop(reason, QStringLiteral("Nómina extraordinaria"));
        return;
    }
    // Shown among the year's extraordinary payrolls, as the current row.
    const QSignalBlocker quiet(oSpnAnio);
    oSpnAnio->setValue(oFchPagoExtra->value().year());
    oCmbPeriodicidad->setPosition(int(std::size(kChoices)));
    CargaPeriodos();
    for (int r = 0; r < oArrPeriodos->rowCount(); ++r)
        if (oArrPeriodos->cell(r, kId).toLongLong() == id)
            oArrPeriodos->selectRow(r);
    oDescExtra->clear();
}

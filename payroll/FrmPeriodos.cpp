/*
 * Lists a year's pay periods of one periodicity, or the year's extraordinary payrolls, and beside
 * them the review of the chosen period's employees. From these lists the user generates the year's
 * periods, calculates a period, adjusts one employee through FrmCalculo, marks employees unpaid,
 * closes or reopens a period, moves its payment date, and adds extraordinary payrolls. Loading
 * runs one way: the periodicity list or the year calls CargaPeriodos, which calls showPeriods,
 * then currentRowChanged, then CargaRevision. Each action that writes data reloads through
 * showPeriods with the period's id, so the same period stays chosen. Stamping and printing go
 * through two static actions shared by every instance and set by SetPeriodActions.
 */
#include "payroll/FrmPeriodos.h"

#include "db/DataSource.h"
#include "db/Periods.h"
#include "payroll/FrmCalculo.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/PeriodReview.h"
#include "payroll/PeriodRun.h"
#include "payroll/Periods.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The choices of the periodicity list, in its order; 0 is the extraordinary payrolls.
const int kChoices[] = {payroll::kWeekly, payroll::kFortnightly14, payroll::kSemiMonthly, payroll::kMonthly,
                        payroll::kTenDays, 0};

// Column positions of the period grid; they must match both the order of the rows built in
// showPeriods and the headers in buildControls. kId holds the stored period's id and is hidden.
enum { kId = 0, kNumero, kInicio, kFin, kDias, kPago, kEstado, kDescripcion };

// Day/month/year text, used for the first and last dates in the summary label.
QString shown(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

// The review's columns: the employee, his days, his figures in pesos, his receipt's state.
enum { kRevCodigo = 0, kRevNombre, kRevDias, kRevPercepciones, kRevDeducciones, kRevIsr, kRevSubsidio, kRevImss,
       // kRevRecibo shows the receipt's text, or "sin pago: " and the reason when the employee is
       // marked unpaid. These positions must follow the column order given to setColumns, because
       // the footer cells are addressed by them.
       kRevNeto, kRevRecibo, kRevExcepcion };

// Picture for every money column and footer total; the figures given to it are in pesos, not
// cents.
const QString kMoney = QStringLiteral("99,999,999.99");

// The review's amounts come in cents: 123456 becomes 1234.56.
double pesos(qint64 cents) { return double(cents) / 100.0; }

// At most this many names in a message; the review lists them all.
constexpr int kNamesShown = 12;

// A function-local static exists from its first use, whatever order the translation units are
// initialized in. It starts default-constructed, and bool() of it is what enables the Timbrar
// button.
FrmPeriodos::PeriodAction& stampAction()
{
    static FrmPeriodos::PeriodAction action;
    return action;
}

// Same arrangement as stampAction; bool() of this one enables Imprimir.
FrmPeriodos::PeriodAction& printAction()
{
    static FrmPeriodos::PeriodAction action;
    return action;
}
}  // namespace

// Both actions are shared by every FrmPeriodos. Button states are computed only in
// currentRowChanged, so an open dialog shows the new actions only after its row changes or it
// reloads.
void FrmPeriodos::SetPeriodActions(PeriodAction stamp, PeriodAction print)
{
    stampAction() = std::move(stamp);
    printAction() = std::move(print);
}

// The periodicity list is positioned while its signals are blocked, so the single explicit
// CargaPeriodos at the end is the only load. The year was set in buildControls before its signal
// was connected, so it triggers no load either.
FrmPeriodos::FrmPeriodos(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPeriodos"));
    setWindowTitle(QStringLiteral("Periodos de Pago"));
    buildControls();
    db::DataSource source;
    const int usual = db::MostCommonPeriodicity(source);
    const QSignalBlocker quiet(oCmbPeriodicidad);  // loaded once, below
    // Positions are 1-based. For example, a usual periodicity of kMonthly sits at index 3 and
    // gives position 4, "05  -  Mensual". When nothing matches, position 3 from buildControls
    // remains.
    for (int i = 0; i < int(std::size(kChoices)); ++i)
        if (kChoices[i] == usual)
            oCmbPeriodicidad->setPosition(i + 1);
    // The week-start list is in Monday-to-Sunday order, so its 1-based position is the
    // Qt::DayOfWeek that GeneraPeriodos passes on.
    oCmbInicioSemana->setPosition(db::CompanyWeekStart(source));
    CargaPeriodos();
}

// Creates the widgets, wires their signals and lays them out. Defaults set here before a connect
// call trigger no load.
void FrmPeriodos::buildControls()
{
    oCmbPeriodicidad = ui::NewComboBox(this, "oCmbPeriodicidad",
                                       {QStringLiteral("02  -  Semanal"), QStringLiteral("03  -  Catorcenal"),
                                        QStringLiteral("04  -  Quincenal"), QStringLiteral("05  -  Mensual"),
                                        QStringLiteral("10  -  Decenal"),
                                        QStringLiteral("Extraordinarias (aguinaldo, PTU, finiquito)")});
    // Position 3 is "04  -  Quincenal". It stays the default when the constructor finds no match
    // for the company's usual periodicity.
    oCmbPeriodicidad->setPosition(3);
    oSpnAnio = new QSpinBox(this);
    oSpnAnio->setObjectName(QStringLiteral("oSpnAnio"));
    // The year is limited to 2000–2099 and starts at the current year.
    oSpnAnio->setRange(2000, 2099);
    oSpnAnio->setValue(QDate::currentDate().year());
    oCmbInicioSemana = ui::NewComboBox(this, "oCmbInicioSemana",
                                       {QStringLiteral("Lunes"), QStringLiteral("Martes"), QStringLiteral("Miércoles"),
                                        QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                        QStringLiteral("Domingo")});
    oCmbInicioSemana->setToolTip(QStringLiteral("El día en que empiezan las semanas de la empresa. Si el año anterior "
                                                "ya tiene sus periodos, el año sigue donde aquél terminó."));
    oBtnGenerar = ui::NewButton(this, "oBtnGenerar", QStringLiteral("Generar periodos"));
    // A new periodicity or year reloads with no chosen id, so showPeriods selects the period being
    // paid.
    connect(oCmbPeriodicidad, &QComboBox::currentIndexChanged, this, &FrmPeriodos::CargaPeriodos);
    connect(oSpnAnio, &QSpinBox::valueChanged, this, &FrmPeriodos::CargaPeriodos);
    connect(oBtnGenerar, &QPushButton::clicked, this, &FrmPeriodos::GeneraPeriodos);

    oArrPeriodos = new ui::ArrayBrowse(this);
    oArrPeriodos->setObjectName(QStringLiteral("oArrPeriodos"));
    oArrPeriodos->setRecordSelector(true);
    // Period columns are centred unless an alignment is given; only Descripción is left-aligned.
    auto column = [](const QString& header, Qt::Alignment alignment = Qt::AlignCenter) {
        ui::BrowseColumn c;
        c.header = header;
        c.alignment = alignment;
        return c;
    };
    // The empty header at kId belongs to the id column, which is hidden below.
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
    // Every change of period row sets the payment date and the buttons, and reloads the review.
    connect(oArrPeriodos, &ui::ArrayBrowse::currentRowChanged, this, &FrmPeriodos::currentRowChanged);

    oArrRevision = new ui::ArrayBrowse(this);
    oArrRevision->setObjectName(QStringLiteral("oArrRevision"));
    oArrRevision->setRecordSelector(true);
    // The filter bar and footer are used by CargaRevision, which writes the employee count and the
    // column totals into the footer.
    oArrRevision->setFilterBar(true);
    oArrRevision->setFooter(true);
    {
        // Money columns are right-aligned and drawn with kMoney; CargaRevision fills them in
        // pesos.
        auto money = [](const QString& header) {
            ui::BrowseColumn c;
            c.header = header;
            c.picture = kMoney;
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
            return c;
        };
        ui::BrowseColumn code;
        code.header = QStringLiteral("Código");
        code.alignment = Qt::AlignRight | Qt::AlignVCenter;
        ui::BrowseColumn name;
        name.header = QStringLiteral("Empleado");
        ui::BrowseColumn days;
        days.header = QStringLiteral("Días");
        days.alignment = Qt::AlignCenter;
        ui::BrowseColumn receipt;
        receipt.header = QStringLiteral("Recibo");
        receipt.alignment = Qt::AlignCenter;
        ui::BrowseColumn exception;
        exception.header = QStringLiteral("Excepción");
        oArrRevision->setColumns({code, name, days, money(QStringLiteral("Percepciones")),
                                  money(QStringLiteral("Deducciones")), money(QStringLiteral("ISR")),
                                  money(QStringLiteral("Subsidio")), money(QStringLiteral("IMSS")),
                                  money(QStringLiteral("Neto")), receipt, exception});
    }
    oChkExcepciones = new QCheckBox(QStringLiteral("Sólo excepciones"), this);
    oChkExcepciones->setObjectName(QStringLiteral("oChkExcepciones"));
    oChkExcepciones->setToolTip(QStringLiteral("Sólo los empleados sin importes, con neto en cero o negativo, sin ISR "
                                               "ganando más del mínimo o con su recibo rechazado."));
    // Toggling the filter reloads only the review; the period list is left as it is.
    connect(oChkExcepciones, &QCheckBox::toggled, this, &FrmPeriodos::CargaRevision);
    oMotivo = ui::NewTextEdit(this, "oMotivo");
    oMotivo->setPlaceholderText(QStringLiteral("Motivo (incapacidad, baja, reapertura…)"));
    oBtnSinPago = ui::NewButton(this, "oBtnSinPago", QStringLiteral("Marcar sin pago"));
    oBtnSinPago->setToolTip(QStringLiteral("El periodo no le paga al empleado elegido, por el motivo escrito; con el "
                                           "motivo vacío se quita la marca."));
    connect(oBtnSinPago, &QPushButton::clicked, this, &FrmPeriodos::MarcaSinPago);
    oBtnCerrar = ui::NewButton(this, "oBtnCerrar", QStringLiteral("Cerrar periodo"));
    connect(oBtnCerrar, &QPushButton::clicked, this, &FrmPeriodos::CierraPeriodo);
    oBtnTimbrar = ui::NewButton(this, "oBtnTimbrar", QStringLiteral("Timbrar periodo"));
    oBtnTimbrar->setToolTip(QStringLiteral("Timbra con «Timbrar todos» los recibos del periodo elegido, con sus "
                                           "fechas y su fecha de pago."));
    connect(oBtnTimbrar, &QPushButton::clicked, this, &FrmPeriodos::TimbraPeriodo);
    oBtnImprimir = ui::NewButton(this, "oBtnImprimir", QStringLiteral("Imprimir"));
    oBtnImprimir->setToolTip(QStringLiteral("La nómina del periodo elegido, con sus fechas."));
    connect(oBtnImprimir, &QPushButton::clicked, this, &FrmPeriodos::ImprimePeriodo);
    oBtnCalcular = ui::NewButton(this, "oBtnCalcular", QStringLiteral("Calcular periodo"));
    oBtnCalcular->setToolTip(QStringLiteral("Calcula el periodo elegido de todos los empleados de esta periodicidad; "
                                            "los importes agregados a mano se conservan."));
    connect(oBtnCalcular, &QPushButton::clicked, this, &FrmPeriodos::CalculaPeriodo);
    oBtnAjustar = ui::NewButton(this, "oBtnAjustar", QStringLiteral("Ajustar empleado…"));
    oBtnAjustar->setToolTip(QStringLiteral("Abre los importes del empleado en este periodo para agregar o quitar "
                                           "conceptos (también con doble clic en su renglón)."));
    connect(oBtnAjustar, &QPushButton::clicked, this, &FrmPeriodos::AjustaEmpleado);
    // The double-clicked row number is ignored; AjustaEmpleado reads the current row.
    connect(oArrRevision, &ui::ArrayBrowse::doubleClicked, this, [this](int) { AjustaEmpleado(); });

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
    // The extraordinary payroll's dates all start at today.
    for (ui::DatePicker* date : {oFchIniExtra, oFchFinExtra, oFchPagoExtra})
        date->setValue(QDate::currentDate());
    oDescExtra = ui::NewTextEdit(extra, "oDescExtra");
    // The placeholder also serves as the description when the field is left empty, in
    // AgregaExtraordinario.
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

    // The action buttons are inserted ahead of the stretch, so they sit on the left and Salir
    // stands alone on the right.
    bottom->insertWidget(0, oBtnCalcular);
    bottom->insertWidget(1, oBtnAjustar);
    bottom->insertWidget(2, oBtnTimbrar);
    bottom->insertWidget(3, oBtnImprimir);
    bottom->insertWidget(4, oBtnCerrar);

    // The year's periods on the left, the chosen period's employees on the right.
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(oArrPeriodos, 1);
    left->addLayout(payment);
    lists->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(oArrRevision, 1);
    auto* marks = new QHBoxLayout;
    marks->addWidget(oChkExcepciones);
    marks->addSpacing(16);
    marks->addWidget(new QLabel(QStringLiteral("Motivo:"), this));
    marks->addWidget(oMotivo, 1);
    marks->addWidget(oBtnSinPago);
    right->addLayout(marks);
    lists->addLayout(right, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(oLblResumen);
    layout->addLayout(lists, 1);
    layout->addWidget(extra);
    layout->addLayout(bottom);

    // Tab order follows the layout from top to bottom, then the action row.
    setTabOrder(oCmbPeriodicidad, oSpnAnio);
    setTabOrder(oSpnAnio, oCmbInicioSemana);
    setTabOrder(oCmbInicioSemana, oBtnGenerar);
    setTabOrder(oBtnGenerar, oArrPeriodos);
    setTabOrder(oArrPeriodos, oArrRevision);
    setTabOrder(oArrRevision, oChkExcepciones);
    setTabOrder(oChkExcepciones, oMotivo);
    setTabOrder(oMotivo, oBtnSinPago);
    setTabOrder(oBtnSinPago, oFchPago);
    setTabOrder(oFchPago, oBtnFechaPago);
    setTabOrder(oBtnFechaPago, oFchIniExtra);
    setTabOrder(oFchIniExtra, oFchFinExtra);
    setTabOrder(oFchFinExtra, oFchPagoExtra);
    setTabOrder(oFchPagoExtra, oDescExtra);
    setTabOrder(oDescExtra, oBtnExtra);
    setTabOrder(oBtnExtra, oBtnCalcular);
    setTabOrder(oBtnCalcular, oBtnAjustar);
    setTabOrder(oBtnAjustar, oBtnTimbrar);
    setTabOrder(oBtnTimbrar, oBtnImprimir);
    setTabOrder(oBtnImprimir, oBtnCerrar);
    setTabOrder(oBtnCerrar, oBtnSalir);
    resize(1320, 660);
}

// Maps the 1-based list position to kChoices. Position 6 gives 0, the extraordinary payrolls; a
// position out of range, such as 0 with nothing chosen, also gives 0 and is treated the same way.
int FrmPeriodos::chosenPeriodicity() const
{
    const int position = oCmbPeriodicidad->position();
    return position >= 1 && position <= int(std::size(kChoices)) ? kChoices[position - 1] : 0;
}

// Reloads with no chosen id, so the row falls on the period being paid.
void FrmPeriodos::CargaPeriodos() { showPeriods(0); }

// Returns 0 when no row is current.
qint64 FrmPeriodos::currentPeriodId() const
{
    const int row = oArrPeriodos->currentRow();
    return row >= 0 ? oArrPeriodos->cell(row, kId).toLongLong() : 0;
}

// Rebuilds the period grid and chooses its row. That is the row of `chosen` when that id is
// listed; otherwise the first period, in list order, that ends today or later; otherwise the last
// one; -1 when the year has none.
void FrmPeriodos::showPeriods(qint64 chosen)
{
    const int periodicity = chosenPeriodicity();
    const int year = oSpnAnio->value();
    db::DataSource source;
    const QList<db::StoredPeriod> periods = periodicity == 0 ? db::ExtraordinaryPeriods(source, year)
                                                             : db::OrdinaryPeriods(source, periodicity, year);
    QList<QVariantList> rows;
    int current = -1;
    const QDate today = QDate::currentDate();
    int paying = -1;
    for (const db::StoredPeriod& p : periods) {
        if (p.id == chosen)
            current = int(rows.size());
        if (paying < 0 && p.end >= today)
            paying = int(rows.size());
        // Days are inclusive: a period from the 1st to the 7th gives daysTo 6 plus 1, that is 7.
        rows.append({p.id, p.number, p.start, p.end, p.start.daysTo(p.end) + 1, p.payment,
                     db::PeriodStateText(p.state), p.description});
    }
    if (current < 0)
        current = paying >= 0 ? paying : int(rows.size()) - 1;
    {
        // The period's review is read once, for the row finally chosen.
        const QSignalBlocker quiet(oArrPeriodos);
        // The description column is shown only for extraordinary payrolls.
        oArrPeriodos->setColumnHidden(kDescripcion, periodicity != 0);
        oArrPeriodos->setArray(rows);
        // Signals stay blocked while the array is set and the row is selected, so the review is
        // not read for each intermediate row; currentRowChanged is called once at the end.
        if (current >= 0)
            oArrPeriodos->selectRow(current);
    }

    // The week start matters only to weekly and 14-day periods, and only before the year has
    // periods. Generating is offered only for an ordinary periodicity whose year is still empty.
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
    // Receives -1 when the year is empty; that disables the row actions and empties the review.
    currentRowChanged(oArrPeriodos->currentRow());
}

// The closed state is recognized by the text "cerrado" in the Estado column, as PeriodStateText
// wrote it. Calcular and Ajustar need an open ordinary period. Sin pago also works on
// extraordinary ones. Cerrar only needs a row and becomes Reabrir on a closed period. Timbrar
// needs an open ordinary period and a stamp action. Imprimir needs an ordinary period and a print
// action, closed or not.
void FrmPeriodos::currentRowChanged(int row)
{
    if (row >= 0)
        oFchPago->setValue(oArrPeriodos->cell(row, kPago).toDate());
    const QString state = row >= 0 ? oArrPeriodos->cellText(row, kEstado) : QString();
    const bool closed = state == QLatin1String("cerrado");
    oBtnCalcular->setEnabled(row >= 0 && chosenPeriodicity() != 0 && !closed);
    oBtnAjustar->setEnabled(row >= 0 && chosenPeriodicity() != 0 && !closed);
    oBtnSinPago->setEnabled(row >= 0 && !closed);
    oBtnCerrar->setEnabled(row >= 0);
    oBtnTimbrar->setEnabled(row >= 0 && !closed && chosenPeriodicity() != 0 && bool(stampAction()));
    oBtnImprimir->setEnabled(row >= 0 && chosenPeriodicity() != 0 && bool(printAction()));
    oBtnCerrar->setText(closed ? QStringLiteral("Reabrir periodo") : QStringLiteral("Cerrar periodo"));
    CargaRevision();
}

// The period is read again by its id, so the review follows the stored state, not the grid's text.
// With no row, or no such period, the review and footer are emptied.
void FrmPeriodos::CargaRevision()
{
    const int row = oArrPeriodos->currentRow();
    db::DataSource source;
    const std::optional<db::StoredPeriod> period =
        row >= 0 ? db::PeriodById(source, oArrPeriodos->cell(row, kId).toLongLong()) : std::nullopt;
    QList<QVariantList> rows;
    QList<payroll::ReviewRow> review = period ? payroll::ReviewOf(source, *period) : QList<payroll::ReviewRow>();
    if (oChkExcepciones->isChecked())
        review.removeIf([](const payroll::ReviewRow& r) { return r.exception.isEmpty(); });
    for (const payroll::ReviewRow& r : review)
        rows.append({r.codigo, r.nombre, r.dias, pesos(r.percepciones), pesos(r.deducciones), pesos(r.isr),
                     pesos(r.subsidio), pesos(r.imss), pesos(r.neto),
                     r.unpaid.isEmpty() ? r.receipt : QStringLiteral("sin pago: ") + r.unpaid, r.exception});
    oArrRevision->setArray(rows);
    // Totals are taken over the list after filtering, so with "Sólo excepciones" ticked the footer
    // counts and sums only the exceptions.
    const payroll::ReviewRow total = payroll::ReviewTotals(review);
    oArrRevision->setFooterText(kRevNombre, review.isEmpty()       ? QString()
                                            : review.size() == 1 ? QStringLiteral("1 empleado")
                                                                 : QStringLiteral("%1 empleados").arg(review.size()));
    const std::pair<int, qint64> sums[] = {{kRevPercepciones, total.percepciones}, {kRevDeducciones, total.deducciones},
                                          {kRevIsr, total.isr},       {kRevSubsidio, total.subsidio},
                                          {kRevImss, total.imss},     {kRevNeto, total.neto}};
    // Each total is drawn with the same picture as its column, with the surrounding spaces
    // trimmed; an empty review blanks every footer cell.
    for (const auto& [column, cents] : sums)
        oArrRevision->setFooterText(column, review.isEmpty() ? QString()
                                                             : ui::FormatPicture(pesos(cents), kMoney).trimmed());
}

// Works only on an ordinary period with an employee chosen. After FrmCalculo closes, everything is
// reloaded with the same period kept. The review row is then reselected by position, not by
// employee code.
void FrmPeriodos::AjustaEmpleado()
{
    const int period = oArrPeriodos->currentRow();
    const int employee = oArrRevision->currentRow();
    if (period < 0 || employee < 0 || chosenPeriodicity() == 0)
        return;
    FrmCalculo calculation(this);
    calculation.setWindowModality(Qt::ApplicationModal);
    // FrmCalculo receives the stored period's id and the employee's code from the review's Código
    // column.
    calculation.setPeriod(oArrPeriodos->cell(period, kId).toLongLong(), oArrRevision->cell(employee, kRevCodigo).toLongLong());
    calculation.exec();
    showPeriods(currentPeriodId());
    oArrRevision->selectRow(employee);
}

// Sends the Motivo text as the reason; an empty text removes the mark. The motivo is cleared only
// on success. The review is reloaded and its row reselected by position.
void FrmPeriodos::MarcaSinPago()
{
    const int period = oArrPeriodos->currentRow();
    const int employee = oArrRevision->currentRow();
    if (period < 0 || employee < 0)
        return;
    db::DataSource source;
    if (!db::SetUnpaidInPeriod(source, oArrPeriodos->cell(period, kId).toLongLong(),
                               oArrRevision->cell(employee, kRevCodigo).toLongLong(), oMotivo->text()))
        return;  // the data layer has said why
    oMotivo->clear();
    CargaRevision();
    oArrRevision->selectRow(employee);
}

// Closes an open period, or reopens a closed one. Reopening needs a Motivo and a confirmation;
// closing asks for neither. Either way the grid reloads with the same period chosen, which also
// refreshes the button's text.
void FrmPeriodos::CierraPeriodo()
{
    const int row = oArrPeriodos->currentRow();
    if (row < 0)
        return;
    const qint64 id = oArrPeriodos->cell(row, kId).toLongLong();
    const QString number = oArrPeriodos->cellText(row, kNumero);
    db::DataSource source;
    QString reason;
    if (oArrPeriodos->cellText(row, kEstado) == QLatin1String("cerrado")) {
        if (oMotivo->text().trimmed().isEmpty()) {
            ui::MsgStop(QStringLiteral("Escriba en Motivo por qué se reabre el periodo %1: queda anotado.").arg(number),
                        QStringLiteral("Reabrir periodo"));
            // Focus is put on Motivo, where the missing reason is to be typed.
            oMotivo->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The confirmation shows the trimmed reason, but ReopenPeriod receives the text as typed.
        if (!ui::MsgNoYes(QStringLiteral("¿Reabrir el periodo %1? Podrá calcularse otra vez.\nMotivo: %2")
                              .arg(number, oMotivo->text().trimmed()),
                          QStringLiteral("Reabrir periodo")))
            return;
        if (!payroll::ReopenPeriod(source, id, oMotivo->text(), &reason)) {
            ui::MsgStop(reason, QStringLiteral("Reabrir periodo"));
            return;
        }
        // The motivo is cleared only after a successful reopen, so a refusal keeps it for another
        // try.
        oMotivo->clear();
    } else if (!payroll::ClosePeriod(source, id, &reason)) {
        ui::MsgStop(reason, QStringLiteral("Cerrar periodo"));
        return;
    }
    showPeriods(id);
}

// The period is read again from storage, so the action receives the stored dates and payment date
// rather than the grid's cells. The grid reloads once the action returns.
void FrmPeriodos::TimbraPeriodo()
{
    const int row = oArrPeriodos->currentRow();
    db::DataSource source;
    const std::optional<db::StoredPeriod> period =
        row >= 0 ? db::PeriodById(source, oArrPeriodos->cell(row, kId).toLongLong()) : std::nullopt;
    if (!period || !stampAction())
        return;
    stampAction()(this, *period);
    // Its state and each receipt's follow what was stamped.
    showPeriods(period->id);
}

// Passes the stored period to the print action; nothing is reloaded afterwards.
void FrmPeriodos::ImprimePeriodo()
{
    const int row = oArrPeriodos->currentRow();
    db::DataSource source;
    const std::optional<db::StoredPeriod> period =
        row >= 0 ? db::PeriodById(source, oArrPeriodos->cell(row, kId).toLongLong()) : std::nullopt;
    if (period && printAction())
        printAction()(this, *period);
}

// Calculates every employee of the chosen ordinary period, showing progress and allowing
// cancellation.
void FrmPeriodos::CalculaPeriodo()
{
    const int row = oArrPeriodos->currentRow();
    if (row < 0 || chosenPeriodicity() == 0)
        return;
    const qint64 id = oArrPeriodos->cell(row, kId).toLongLong();
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("oProgresoPeriodo"));
    progress.setWindowTitle(QStringLiteral("Calcular periodo"));
    progress.setLabelText(QStringLiteral("Calculando el periodo %1…").arg(oArrPeriodos->cellText(row, kNumero)));
    progress.setCancelButtonText(QStringLiteral("Cancelar"));
    // The progress dialog appears only if the run lasts over 500 ms. With autoClose and autoReset
    // off, reaching the maximum neither hides nor resets it; it is closed explicitly once the run
    // returns.
    progress.setMinimumDuration(500);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QElapsedTimer shown;
    shown.start();
    db::DataSource source;
    // Returning false from the callback tells CalculatePeriod to stop. processEvents is what lets
    // the dialog repaint and register a click on Cancel. Updates are spaced by 150 ms, plus the
    // last one: 400 employees over 3 seconds give about 20 repaints instead of 400.
    const payroll::PeriodRunResult run = payroll::CalculatePeriod(source, id, [&](int done, int total) {
        // A few repaints a second are enough for the eye.
        if (done == total || shown.elapsed() > 150) {
            progress.setMaximum(total);
            progress.setValue(done);
            QCoreApplication::processEvents();
            shown.restart();
        }
        return !progress.wasCanceled();
    });
    progress.close();
    // The period's number is read before the reload, while the row still refers to this period.
    const QString number = oArrPeriodos->cellText(row, kNumero);
    // The grid is reloaded even when nothing was stored, so states and the review match storage.
    showPeriods(id);
    if (!run.stored) {
        // A cancelled run is reported as information; any other failure is reported as an error.
        if (run.cancelled)
            ui::MsgInfo(run.reason, QStringLiteral("Calcular periodo"));
        else
            ui::MsgStop(run.reason, QStringLiteral("Calcular periodo"));
        return;
    }
    int calculated = 0;
    QStringList untouched;
    QStringList exceptions;
    // Calculated employees are only counted. Those that already had a receipt, and the exceptions,
    // are listed as "code name: reason".
    for (const payroll::PeriodEmployee& e : run.employees) {
        const QString line = QStringLiteral("%1 %2: %3").arg(e.codigo).arg(e.nombre, e.reason);
        switch (e.outcome) {
        case payroll::PeriodOutcome::Calculated: ++calculated; break;
        case payroll::PeriodOutcome::HasReceipt: untouched << line; break;
        case payroll::PeriodOutcome::Exception: exceptions << line; break;
        }
    }
    // Shows at most kNamesShown lines. With 15 names, 12 are listed, followed by "… y 3 más.".
    const auto listed = [](const QStringList& lines) {
        QStringList shownLines = lines.mid(0, kNamesShown);
        if (lines.size() > kNamesShown)
            shownLines << QStringLiteral("… y %1 más.").arg(lines.size() - kNamesShown);
        return shownLines.join(u'\n');
    };
    QString text = QStringLiteral("Periodo %1 calculado: %2 empleados.").arg(number).arg(calculated);
    if (!untouched.isEmpty())
        text += QStringLiteral("\n\nNo se recalcularon (ya tienen recibo del periodo):\n") + listed(untouched);
    if (!exceptions.isEmpty())
        text += QStringLiteral("\n\nNo se calcularon; corrija sus datos en Empleados:\n") + listed(exceptions);
    // A plain notice when every employee was calculated; an alert when any was left out.
    if (untouched.isEmpty() && exceptions.isEmpty())
        ui::MsgInfo(text, QStringLiteral("Calcular periodo"));
    else
        ui::MsgAlert(text, QStringLiteral("Calcular periodo"));
}

// Extraordinary payrolls are never generated here. After success the list is reloaded with the
// period being paid chosen.
void FrmPeriodos::GeneraPeriodos()
{
    const int periodicity = chosenPeriodicity();
    if (periodicity == 0)
        return;
    db::DataSource source;
    QString reason;
    // The week-start position, 1 for Lunes through 7 for Domingo, is cast to Qt::DayOfWeek, which
    // uses the same numbering.
    if (!payroll::GeneratePeriods(source, periodicity, oSpnAnio->value(), Qt::DayOfWeek(oCmbInicioSemana->position()),
                                  &reason)) {
        ui::MsgStop(reason, QStringLiteral("Generar periodos"));
        return;
    }
    CargaPeriodos();
}

// The new date is taken from the picker. When it is refused, nothing is reloaded, so the picker
// keeps the refused date until the row changes.
void FrmPeriodos::CambiaFechaPago()
{
    const int row = oArrPeriodos->currentRow();
    if (row < 0)
        return;
    db::DataSource source;
    QString reason;
    const qint64 id = oArrPeriodos->cell(row, kId).toLongLong();
    if (!payroll::MovePeriodPayment(source, id, oFchPago->value(), &reason)) {
        ui::MsgStop(reason, QStringLiteral("Fecha de pago"));
        return;
    }
    showPeriods(id);
}

// Adds an extraordinary payroll and shows it. The description falls back to the placeholder and is
// cleared only on success.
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
    {
        // With both signals blocked, the year and the list are switched without loading twice; the
        // single showPeriods below then selects the new period by its id.
        const QSignalBlocker quietYear(oSpnAnio);
        const QSignalBlocker quietList(oCmbPeriodicidad);
        // The year shown is the one of the payment date, not of the start date.
        oSpnAnio->setValue(oFchPagoExtra->value().year());
        // The last position is the size of kChoices, whose last entry 0 is the extraordinary
        // payrolls.
        oCmbPeriodicidad->setPosition(int(std::size(kChoices)));
    }
    showPeriods(id);
    oDescExtra->clear();
}

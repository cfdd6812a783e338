#include "cfdi/FrmProceso.h"

#include "cfdi/PendingReceipts.h"
#include "cfdi/ReceiptReport.h"

#include "cfdi/Letras.h"
#include "cfdi/StampingAccount.h"

#include "db/DataSource.h"
#include "db/Periods.h"
#include "db/Paso.h"
#include "db/Payroll.h"
#include "db/PrivateFiles.h"
#include "db/Queries.h"
#include "payroll/PayrollData.h"
#include "ui/AppData.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"
#include "ui/PdfBook.h"
#include "ui/Report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using cfdi::ReceiptLine;

namespace {
// Columns of the receipt's employee query.
enum EmpCol { kCodigo, kNombre };

const QString kReceiptsFolder = QStringLiteral("Recibos");
const QString kLinePicture = QStringLiteral("999999.99");

ui::BrowseColumn column(const QString& header, const QString& picture = {})
{
    ui::BrowseColumn c;
    c.header = header;
    c.picture = picture;
    if (!picture.isEmpty())
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The subsidy caused rides after the shown columns: the grid keeps a row's values whole.
QVariantList rowOf(const ReceiptLine& l)
{
    return {l.codigo, l.concepto, l.descripcion, l.gravado, l.exento, l.clavePropia, l.tipo, l.importe,
            l.subsidioCausado};
}

ReceiptLine lineOf(const QVariantList& row)
{
    return {row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(), row.value(3).toDouble(),
            row.value(4).toDouble(),   row.value(5).toString(), row.value(6).toString(), row.value(7).toDouble(),
            row.value(8).toDouble()};
}


QString dayText(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }
QString moneyText(double amount) { return cfdi::AmountText(cfdi::Cents(amount)); }

// What differs between the figures of two payment dates, in the operator's words.
QString figuresChange(const payroll::TaxFigures& before, const payroll::TaxFigures& after)
{
    QStringList changes;
    auto compare = [&](const QString& name, double a, double b) {
        if (a != b)
            changes << QStringLiteral("%1 %2 → %3").arg(name, moneyText(a), moneyText(b));
    };
    compare(QStringLiteral("UMA"), before.figures.uma, after.figures.uma);
    compare(QStringLiteral("salario mínimo"), before.figures.minimumWage, after.figures.minimumWage);
    compare(QStringLiteral("salario mínimo de la frontera norte"), before.figures.borderMinimumWage,
            after.figures.borderMinimumWage);
    compare(QStringLiteral("subsidio al empleo mensual"), before.figures.subsidyMonthly, after.figures.subsidyMonthly);
    compare(QStringLiteral("tope del subsidio"), before.figures.subsidyCeiling, after.figures.subsidyCeiling);
    if (!payroll::SameFigures({before.tariff, {}}, {after.tariff, {}}))
        changes << QStringLiteral("tarifa de ISR %1 → %2").arg(before.tariff.year).arg(after.tariff.year);
    return changes.join(QStringLiteral(", "));
}

// The payment date an employee's stored lines were computed with, when its figures differ from
// `payment`'s; `change` says how. A null date when they can be stamped on `payment` (or were
// stored before their date was kept, and are taken as they are).
struct OtherFigures {
    QDate computedOn;
    QString change;
    payroll::TaxFigures before, after;
};

OtherFigures otherFigures(qint64 codigo, const QDate& payment)
{
    OtherFigures other;
    QDate computedOn;
    payroll::StoredLines(codigo, &computedOn);
    if (!computedOn.isValid() || computedOn == payment)
        return other;
    other.before = payroll::TaxFiguresOn(computedOn);
    other.after = payroll::TaxFiguresOn(payment);
    if (payroll::SameFigures(other.before, other.after))
        return other;
    other.computedOn = computedOn;
    other.change = figuresChange(other.before, other.after);
    return other;
}

QLineEdit* totalBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight);
    // The receipt sends what the lines add up to; a typed total would disagree with its nodes.
    box->setReadOnly(true);
    box->setText(QStringLiteral("0.00"));
    // Wide enough for a payroll's largest total, never cut on the left.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-9,999,999.99")) + 16);
    return box;
}
}  // namespace

FrmNomina::FrmNomina(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNomina"));
    setWindowTitle(QStringLiteral("Registro de Movimientos de Nomina"));
    buildControls();
    Carga_datos();
}

void FrmNomina::buildControls()
{
    oArrBrowEmpleado = new ui::ArrayBrowse(this);
    oArrBrowEmpleado->setObjectName(QStringLiteral("oArrBrowEmpleado"));
    oArrBrowEmpleado->setRecordSelector(true);
    QList<ui::BrowseColumn> employeeColumns;
    for (const char* header :
         {"Codigo", "Nombre de Empleado", "Departamento", "Puesto", "Rfc", "Curp", "NSS", "Fecha de Alta", "TipoContrato",
          "Tipo de Jornada", "RegimenContratado", "PeriodoTxt", "BancoTxt", "CuentaBco", "SBC", "SDIA", "Estado",
          "C.P. Fiscal"})
        employeeColumns << column(QString::fromUtf8(header));
    oArrBrowEmpleado->setColumns(employeeColumns);
    connect(oArrBrowEmpleado, &ui::ArrayBrowse::doubleClicked, this, [this](int c) {
        if (c == kNombre)
            Carga_Conceptos();
    });

    auto* period = new QGroupBox(QStringLiteral("Periodo de Pago:"), this);
    period->setObjectName(QStringLiteral("oGroupBox3"));
    auto picker = [period](const char* name) {
        auto* p = new ui::DatePicker(period);
        p->setObjectName(QLatin1String(name));
        p->setValue(QDate::currentDate());
        return p;
    };
    oFchIniPer = picker("oFchIniPer");
    oFchFinPer = picker("oFchFinPer");
    oFchPago = picker("oFchPago");
    oDiasPago = ui::NewMaskEdit(period, "oDiasPago", QStringLiteral("999"), 3);
    oDiasPago->setValue(0);
    oDiasPago->setMaximumWidth(70);
    connect(oFchPago, &ui::DatePicker::focusLeft, this, &FrmNomina::Calcula_dias);
    // The days follow the period however its dates are set: typed, picked with the mouse or stepped.
    connect(oFchIniPer, &QDateEdit::dateChanged, this, &FrmNomina::Calcula_dias);
    connect(oFchFinPer, &QDateEdit::dateChanged, this, &FrmNomina::Calcula_dias);
    Calcula_dias();
    auto* periodGrid = new QGridLayout(period);
    periodGrid->addWidget(new QLabel(QStringLiteral("Fecha Inicio de Periodo :"), period), 0, 0);
    periodGrid->addWidget(oFchIniPer, 0, 1);
    periodGrid->addWidget(new QLabel(QStringLiteral("Fecha Final del Periodo:"), period), 0, 2);
    periodGrid->addWidget(oFchFinPer, 0, 3);
    periodGrid->addWidget(new QLabel(QStringLiteral("Fecha de Pago:"), period), 0, 4);
    periodGrid->addWidget(oFchPago, 0, 5);
    periodGrid->addWidget(new QLabel(QStringLiteral("Dias de Pago:"), period), 0, 6);
    periodGrid->addWidget(oDiasPago, 0, 7);

    const QIcon wand(QStringLiteral(":/images/Info"));
    const QString addTip = QStringLiteral("<b>Agregar Conceptos de Nomina</b><br>%1");
    auto* perceptions = new QGroupBox(this);
    oCmbboPercep = ui::NewComboBox(perceptions, "oCmbboPercep");
    oCvePropiaPerc = ui::NewTextEdit(perceptions, "oCvePropiaPerc");
    oImpteGravPerc = ui::NewMaskEdit(perceptions, "oImpteGravPerc", QStringLiteral("999,999.99"), 10);
    oImpteExenPerc = ui::NewMaskEdit(perceptions, "oImpteExenPerc", QStringLiteral("999,999.99"), 10);
    oImpteGravPerc->setValue(0);
    oImpteExenPerc->setValue(0);
    oBtnBmpInserPerc = ui::NewButton(perceptions, "oBtnBmpInserPerc", QStringLiteral("Agregar"), wand);
    oBtnBmpInserPerc->setToolTip(addTip.arg(QStringLiteral("Insertar Percepciones")));
    connect(oCmbboPercep, &ui::ComboBox::focusLeft, this, &FrmNomina::SeleccionaPerce);
    connect(oBtnBmpInserPerc, &QPushButton::clicked, this, &FrmNomina::AgregaPerce);
    auto* pGrid = new QGridLayout(perceptions);
    pGrid->addWidget(new QLabel(QStringLiteral("Percepiones"), perceptions), 0, 0, 1, 2);
    pGrid->addWidget(oCmbboPercep, 1, 0, 1, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("Clave Propia:"), perceptions), 2, 0);
    pGrid->addWidget(oCvePropiaPerc, 2, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Importe Gravable:"), perceptions), 3, 0);
    pGrid->addWidget(oImpteGravPerc, 3, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Importe Excento"), perceptions), 4, 0);
    pGrid->addWidget(oImpteExenPerc, 4, 1);
    pGrid->addWidget(oBtnBmpInserPerc, 5, 1, Qt::AlignRight);

    auto* deductions = new QGroupBox(this);
    oCmbboDeduc = ui::NewComboBox(deductions, "oCmbboDeduc");
    oCvePropiaDeduc = ui::NewTextEdit(deductions, "oCvePropiaDeduc");
    oImpteDeduc = ui::NewMaskEdit(deductions, "oImpteDeduc", QStringLiteral("999,999.99"), 10);
    oImpteDeduc->setValue(0);
    oBtnBmp2 = ui::NewButton(deductions, "oBtnBmp2", QStringLiteral("Agregar"), wand);
    oBtnBmp2->setToolTip(addTip.arg(QStringLiteral("Insertar Deducciones")));
    connect(oCmbboDeduc, &ui::ComboBox::focusLeft, this, &FrmNomina::SeleccionaDeduc);
    connect(oBtnBmp2, &QPushButton::clicked, this, &FrmNomina::AgregaDeduc);
    auto* dGrid = new QGridLayout(deductions);
    dGrid->addWidget(new QLabel(QStringLiteral("Deducciones:"), deductions), 0, 0, 1, 2);
    dGrid->addWidget(oCmbboDeduc, 1, 0, 1, 2);
    dGrid->addWidget(new QLabel(QStringLiteral("Clave Propia:"), deductions), 2, 0);
    dGrid->addWidget(oCvePropiaDeduc, 2, 1);
    dGrid->addWidget(new QLabel(QStringLiteral("Importe :"), deductions), 3, 0);
    dGrid->addWidget(oImpteDeduc, 3, 1);
    dGrid->addWidget(oBtnBmp2, 5, 1, Qt::AlignRight);
    dGrid->setRowStretch(4, 1);

    oArrBrowPercep = new ui::ArrayBrowse(this);
    oArrBrowPercep->setObjectName(QStringLiteral("oArrBrowPercep"));
    oArrBrowPercep->setRecordSelector(true);
    ui::BrowseColumn description = column(QStringLiteral("Descripción"));
    description.width = 300;
    oArrBrowPercep->setColumns({column(QStringLiteral("Codigo")), column(QStringLiteral("Concepto")), description,
                                column(QStringLiteral("Importe Gravable"), kLinePicture),
                                column(QStringLiteral("Importe Exento"), kLinePicture),
                                column(QStringLiteral("Clave Propia")), column(QStringLiteral("Tipo Concepto")),
                                column(QStringLiteral("Importe"), kLinePicture)});
    connect(oArrBrowPercep, &ui::ArrayBrowse::deletePressed, this, &FrmNomina::DeleRenglon);

    oBtnBmp3 = ui::NewButton(this, "oBtnBmp3", QStringLiteral("Timbrar"));
    oBtnBmp3->setMinimumHeight(48);
    connect(oBtnBmp3, &QPushButton::clicked, this, &FrmNomina::TimbraReciboCfdi);
    // A whole period at once: every employee of the periodicity with stored lines.
    auto* batch = new QGroupBox(QStringLiteral("Todo el periodo"), this);
    oCmbboPeriodicidad = ui::NewComboBox(batch, "oCmbboPeriodicidad");
    oCmbboPeriodicidad->setToolTip(QStringLiteral("Periodicidad de los empleados cuyos recibos se timbran"));
    oBtnTimbrarTodos = ui::NewButton(batch, "oBtnTimbrarTodos", QStringLiteral("Timbrar todos"));
    connect(oBtnTimbrarTodos, &QPushButton::clicked, this, &FrmNomina::TimbraTodos);
    auto* batchBox = new QVBoxLayout(batch);
    batchBox->addWidget(oCmbboPeriodicidad);
    batchBox->addWidget(oBtnTimbrarTodos);
    oLblPrueba = new QLabel(QStringLiteral("Timbrado de prueba: los recibos no tienen validez fiscal"), this);
    oLblPrueba->setObjectName(QStringLiteral("oLblPrueba"));
    oLblPrueba->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    oLblPrueba->setWordWrap(true);
    oBtnPendientes = ui::NewButton(this, "oBtnPendientes", QString());
    oBtnPendientes->setToolTip(QStringLiteral("Recibos que llegaron al servicio de timbrado sin respuesta"));
    connect(oBtnPendientes, &QPushButton::clicked, this, &FrmNomina::MuestraPendientes);

    oTotPercep = totalBox(this, "oTotPercep");
    oTotDeduc = totalBox(this, "oTotDeduc");
    oTotalNeto = totalBox(this, "oTotalNeto");
    oBmpRuta = new QLabel(this);
    oBmpRuta->setObjectName(QStringLiteral("oBmpRuta"));
    oBmpRuta->hide();

    auto* capture = new QHBoxLayout;
    capture->addWidget(perceptions, 1);
    capture->addWidget(deductions, 1);
    auto* stampColumn = new QVBoxLayout;
    stampColumn->addWidget(oBtnBmp3);
    stampColumn->addWidget(batch);
    stampColumn->addWidget(oBtnPendientes);
    stampColumn->addWidget(oLblPrueba);
    stampColumn->addStretch(1);
    auto* stampPanel = new QWidget(this);
    stampPanel->setLayout(stampColumn);
    stampPanel->setFixedWidth(210);
    auto* linesRow = new QHBoxLayout;
    linesRow->addWidget(oArrBrowPercep, 1);
    linesRow->addWidget(stampPanel);
    auto* totals = new QHBoxLayout;
    totals->addStretch(1);
    totals->addWidget(new QLabel(QStringLiteral("Total Percepciones:"), this));
    totals->addWidget(oTotPercep);
    totals->addWidget(new QLabel(QStringLiteral("Total Deducciones:"), this));
    totals->addWidget(oTotDeduc);
    totals->addWidget(new QLabel(QStringLiteral("Total a Pagar:"), this));
    totals->addWidget(oTotalNeto);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oArrBrowEmpleado, 2);
    layout->addWidget(period);
    layout->addLayout(capture);
    layout->addLayout(linesRow, 2);
    layout->addLayout(totals);
    resize(1280, 820);
}

void FrmNomina::Carga_datos()
{
    db::DataSource source;
    QStringList perceptions;
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kPerceptionsForReceipt)))
        perceptions << row.value(0).toString() + QStringLiteral("  ") + row.value(1).toString();
    QStringList deductions;
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kDeductionsForReceipt)))
        deductions << row.value(0).toString() + QStringLiteral("  ") + row.value(1).toString();
    oCmbboPercep->setItems(perceptions);
    oCmbboDeduc->setItems(deductions);
    CArgaEmpleados();
    TOTALES();
    oCmbboPeriodicidad->setItems(cfdi::PeriodicitiesOf(cfdi::ReadReceiptEmployees()));
    if (oCmbboPeriodicidad->count() > 0)
        oCmbboPeriodicidad->setPosition(1);
    MuestraServicio();
}

void FrmNomina::MuestraServicio()
{
    const cfdi::StampingSettings settings = cfdi::LoadStampingSettings();
    oLblPrueba->setVisible(!cfdi::NeedsAccount(settings.service));
    cfdi::ReceiptIssuer issuer;
    const int pending = int(issuer.Pending().size());
    oBtnPendientes->setText(QStringLiteral("Pendientes: %1").arg(pending));
    oBtnPendientes->setEnabled(pending > 0);
}

void FrmNomina::MuestraPendientes()
{
    cfdi::ReceiptIssuer issuer;
    QStringList lines;
    for (const db::IssuedReceipt& r : issuer.Pending())
        lines << QStringLiteral("%1%2  empleado %3  periodo %4 al %5  (servicio \"%6\", usuario \"%7\")")
                     .arg(r.serie.trimmed())
                     .arg(r.folio)
                     .arg(r.codigo)
                     .arg(r.start.toString(QStringLiteral("dd/MM/yyyy")), r.end.toString(QStringLiteral("dd/MM/yyyy")),
                          r.service, r.user);
    if (lines.isEmpty()) {
        ui::MsgInfo(QStringLiteral("No hay recibos pendientes."));
        return;
    }
    ui::MsgInfo(QStringLiteral("Recibos que llegaron al servicio de timbrado sin respuesta; al pulsar \"Timbrar\" se "
                               "pregunta primero por ellos al mismo servicio:\n\n")
                + lines.join(u'\n'));
}

void FrmNomina::CArgaEmpleados()
{
    db::DataSource source;
    oArrBrowEmpleado->setArray(source.QueryArray(QString::fromLatin1(db::queries::kEmployeesForReceipt)));
}

bool FrmNomina::selectedEmployee(cfdi::ReceiptEmployee* e) const
{
    const int current = oArrBrowEmpleado->currentRow();
    if (current < 0)
        return false;
    *e = cfdi::EmployeeFromRow(oArrBrowEmpleado->record(current));
    return true;
}

QList<ReceiptLine> FrmNomina::lines() const
{
    QList<ReceiptLine> out;
    for (const QVariantList& row : oArrBrowPercep->array())
        out << lineOf(row);
    return out;
}

void FrmNomina::showLines(const QList<ReceiptLine>& list)
{
    QList<QVariantList> rows;
    for (const ReceiptLine& l : list)
        rows << rowOf(l);
    oArrBrowPercep->setArray(rows);
    TOTALES();
}

void FrmNomina::Carga_Conceptos()
{
    cfdi::ReceiptEmployee employee;
    if (!selectedEmployee(&employee))
        return;
    showLines(cfdi::StoredReceiptLines(employee.codigo));
    // Lines calculated for a period bring its dates; they stay editable for a one-off receipt.
    db::DataSource source;
    const QList<db::PayrollRow> stored = db::PayrollLinesOf(source, employee.codigo);
    if (stored.isEmpty() || stored.first().periodo <= 0)
        return;
    if (const std::optional<db::StoredPeriod> period = db::PeriodById(source, stored.first().periodo)) {
        oFchIniPer->setValue(period->start);
        oFchFinPer->setValue(period->end);
        oFchPago->setValue(period->payment);
        Calcula_dias();
    }
}

void FrmNomina::SeleccionaPerce()
{
    oCvePropiaPerc->setText(oCmbboPercep->text().left(3));
    oImpteGravPerc->setFocus(Qt::TabFocusReason);
}

void FrmNomina::SeleccionaDeduc()
{
    oCvePropiaDeduc->setText(oCmbboDeduc->text().left(3));
    oImpteDeduc->setFocus(Qt::TabFocusReason);
}

void FrmNomina::addLine(bool perception)
{
    cfdi::ReceiptEmployee employee;
    if (!selectedEmployee(&employee))
        return;
    const QString item = perception ? oCmbboPercep->text() : oCmbboDeduc->text();
    ReceiptLine line;
    line.codigo = employee.codigo;
    line.concepto = item.left(3);
    line.descripcion = item.mid(4).left(100).trimmed();
    if (perception) {
        line.gravado = oImpteGravPerc->value();
        line.exento = oImpteExenPerc->value();
        line.clavePropia = oCvePropiaPerc->text().trimmed();
        line.tipo = cfdi::kPerceptionKind;
        // The amount of a perception is all of it, taxable and exempt.
        line.importe = line.gravado + line.exento;
    } else {
        line.gravado = oImpteDeduc->value();
        line.clavePropia = oCvePropiaDeduc->text().trimmed();
        line.tipo = cfdi::kDeductionKind;
        line.importe = oImpteDeduc->value();
    }
    QList<ReceiptLine> list = lines();
    list << line;
    showLines(list);
}

void FrmNomina::AgregaPerce() { addLine(true); }
void FrmNomina::AgregaDeduc() { addLine(false); }

void FrmNomina::DeleRenglon()
{
    const int current = oArrBrowPercep->currentRow();
    if (current < 0)
        return;
    QList<ReceiptLine> list = lines();
    list.removeAt(current);
    showLines(list);
}

void FrmNomina::TOTALES()
{
    // Always from the lines, in the cents the receipt sends, so the totals shown are the totals
    // stamped.
    const cfdi::ReceiptTotals t = cfdi::TotalsOf(lines());
    oTotPercep->setText(cfdi::AmountText(t.perceptions));
    oTotDeduc->setText(cfdi::AmountText(t.deductions));
    oTotalNeto->setText(cfdi::AmountText(t.net()));
}

void FrmNomina::Calcula_dias()
{
    const QDate start = oFchIniPer->value();
    const QDate end = oFchFinPer->value();
    oDiasPago->setValue(start.isValid() && end.isValid() ? start.daysTo(end) + 1 : 0);
}

void FrmNomina::TimbraReciboCfdi()
{
    cfdi::ReceiptRequest request;
    if (!selectedEmployee(&request.employee)) {
        ui::MsgStop(QStringLiteral("Seleccione en la lista el empleado del recibo."));
        return;
    }
    request.lines = lines();
    if (request.lines.isEmpty()) {
        ui::MsgStop(QStringLiteral("No hay conceptos que timbrar: haga doble clic en el nombre del empleado para "
                                   "cargar sus importes, o agréguelos."));
        return;
    }
    // Lines loaded for one employee must not become another's receipt.
    for (const ReceiptLine& line : request.lines) {
        if (line.codigo != request.employee.codigo) {
            ui::MsgStop(QStringLiteral("Los conceptos cargados son del empleado %1 y el seleccionado es el %2. "
                                       "Haga doble clic en el nombre del empleado para cargar los suyos.")
                            .arg(line.codigo)
                            .arg(request.employee.codigo));
            return;
        }
    }
    if (const QString problem = cfdi::DaysPaidProblem(int(oDiasPago->value())); !problem.isEmpty()) {
        ui::MsgStop(problem);
        return;
    }
    request.overtime = cfdi::ReadOvertime(request.employee.codigo);
    if (const QString problem = cfdi::OvertimeProblem(request.lines, request.overtime, int(oDiasPago->value()));
        !problem.isEmpty()) {
        ui::MsgStop(problem + QStringLiteral("\nNo se usó ningún folio."));
        return;
    }
    if (!figuresOfThePayment(request.employee.codigo))
        return;
    QString reason;
    if (!cfdi::OpenStampingAccount(&request.account, &reason)) {
        ui::MsgStop(reason);
        return;
    }
    if (!confirmFiscalValue(request.account)) {
        request.account.password.fill(u'\0');
        return;
    }
    request.issuedAt = QDateTime::currentDateTime();
    if (!cfdi::ReadReceiptCompany(&request.company)) {
        request.account.password.fill(u'\0');
        ui::MsgStop(QStringLiteral("La base de datos no tiene el registro de la empresa; no se puede timbrar."));
        return;
    }
    if (const QString problem = cfdi::ReceiverProblem(request.employee, request.company.version); !problem.isEmpty()) {
        request.account.password.fill(u'\0');
        ui::MsgStop(problem);
        return;
    }
    request.start = oFchIniPer->value();
    request.end = oFchFinPer->value();
    request.payment = oFchPago->value();
    request.daysPaid = QString::number(static_cast<qint64>(oDiasPago->value()));
    request.folder = cfdi::ReceiptsFolderFor(kReceiptsFolder, request.account.service);

    cfdi::ReceiptIssuer issuer;
    issuer.Reconcile();
    settlePending(issuer, request.account);

    // The same pay is issued twice only on purpose.
    const QList<db::IssuedReceipt> same = issuer.SamePay(request.employee.codigo, request.start, request.end);
    if (!same.isEmpty()) {
        QStringList issued;
        for (const db::IssuedReceipt& r : same)
            issued << QStringLiteral("%1%2 (%3%4)")
                          .arg(r.serie.trimmed())
                          .arg(r.folio)
                          .arg(db::ReceiptStateText(r.state),
                               r.uuid.isEmpty() ? QString() : QStringLiteral(", UUID ") + r.uuid);
        if (!ui::MsgNoYes(QStringLiteral("El empleado %1 ya tiene recibo del periodo %2 al %3: %4.\n\n¿Timbrar otro "
                                         "recibo del mismo periodo?")
                              .arg(request.employee.codigo)
                              .arg(oFchIniPer->dateText(), oFchFinPer->dateText(), issued.join(QStringLiteral(", "))))) {
            request.account.password.fill(u'\0');
            return;
        }
    }

    const cfdi::IssueResult result = issuer.Issue(request);
    request.account.password.fill(u'\0');
    tellAndPrint(issuer, result);
    MuestraServicio();
}

bool FrmNomina::figuresOfThePayment(qint64 codigo)
{
    const QDate payment = oFchPago->value();
    const OtherFigures other = otherFigures(codigo, payment);
    if (!other.computedOn.isValid())
        return true;
    const QDate computedOn = other.computedOn;
    // Recalculating replaces his stored IMSS and ISR lines and reloads the list: No by default.
    if (!ui::MsgNoYes(QStringLiteral("Los importes del empleado %1 se calcularon con fecha de pago %2, y este recibo "
                                     "se paga el %3, cuando rigen otras cifras (%4). El recibo debe llevar el ISR, el "
                                     "subsidio al empleo y el IMSS de su fecha de pago: así no se timbra.\n\n"
                                     "¿Recalcular ahora su IMSS y su ISR con las cifras del %3? Las percepciones "
                                     "quedan como están grabadas.")
                          .arg(codigo)
                          .arg(dayText(computedOn), dayText(payment), other.change),
                      QStringLiteral("Cifras de otra fecha de pago")))
        return false;
    QString reason;
    if (!payroll::RecalculateStored(codigo, payment, &reason)) {
        ui::MsgStop(reason);
        return false;
    }
    showLines(cfdi::StoredReceiptLines(codigo));
    ui::MsgInfo(QStringLiteral("Importes del empleado %1 recalculados con las cifras del %2. Revíselos y pulse "
                               "\"Timbrar\" para timbrar el recibo.")
                    .arg(codigo)
                    .arg(dayText(payment)));
    return false;
}

bool FrmNomina::confirmFiscalValue(const cfdi::StampingAccount& account)
{
    // Asked once per session: from here on every receipt is a tax document.
    static bool confirmed = false;
    if (confirmed || !cfdi::HasFiscalValue(account.service))
        return true;
    confirmed = ui::MsgNoYes(QStringLiteral("Los recibos se timbrarán con el servicio \"%1\": tendrán validez fiscal y "
                                            "el SAT los recibirá. ¿Continuar?")
                                 .arg(account.service));
    return confirmed;
}

void FrmNomina::TimbraTodos()
{
    if (oCmbboPeriodicidad->text().trimmed().isEmpty()) {
        ui::MsgStop(QStringLiteral("Elija la periodicidad de los empleados cuyos recibos se timbran."));
        return;
    }
    if (const QString problem = cfdi::DaysPaidProblem(int(oDiasPago->value())); !problem.isEmpty()) {
        ui::MsgStop(problem);
        return;
    }
    cfdi::StampingAccount account;
    QString reason;
    if (!cfdi::OpenStampingAccount(&account, &reason)) {
        ui::MsgStop(reason);
        return;
    }
    cfdi::ReceiptCompany company;
    if (!cfdi::ReadReceiptCompany(&company)) {
        account.password.fill(u'\0');
        ui::MsgStop(QStringLiteral("La base de datos no tiene el registro de la empresa; no se puede timbrar."));
        return;
    }
    if (!confirmFiscalValue(account)) {
        account.password.fill(u'\0');
        return;
    }
    cfdi::ReceiptIssuer issuer;
    issuer.Reconcile();
    settlePending(issuer, account);

    cfdi::BatchPeriod period;
    period.periodicity = oCmbboPeriodicidad->text();
    period.start = oFchIniPer->value();
    period.end = oFchFinPer->value();
    period.payment = oFchPago->value();
    period.daysPaid = int(oDiasPago->value());
    const QString folder = cfdi::ReceiptsFolderFor(kReceiptsFolder, account.service);
    QList<cfdi::BatchItem> items = cfdi::PlanBatch(period, company, account, folder, issuer);
    account.password.fill(u'\0');
    // Lines computed with another payment date's figures would withhold the wrong ISR: such an
    // employee takes no folio, and the result says why.
    for (cfdi::BatchItem& item : items)
        if (item.problem.isEmpty())
            if (const OtherFigures other = otherFigures(item.request.employee.codigo, period.payment);
                other.computedOn.isValid())
                item.problem = QStringLiteral("Sus importes se calcularon con fecha de pago %1 y este periodo se paga "
                                              "el %2, con otras cifras (%3): calcúlelos de nuevo con la fecha de "
                                              "pago del periodo.")
                                   .arg(dayText(other.computedOn), dayText(period.payment), other.change);
    if (items.isEmpty()) {
        ui::MsgInfo(QStringLiteral("No hay empleados de la periodicidad \"%1\" con importes grabados.")
                        .arg(period.periodicity.trimmed()));
        return;
    }
    const auto issued = std::count_if(items.begin(), items.end(), [](const cfdi::BatchItem& i) {
        return !i.issued.isEmpty();
    });
    bool restamp = false;
    if (issued > 0)
        restamp = ui::MsgNoYes(QStringLiteral("%1 de los %2 empleados ya tienen recibo timbrado o pendiente del periodo "
                                              "%3 al %4. Se omitirán.\n\n¿Timbrarles otro recibo del mismo periodo?")
                                   .arg(issued)
                                   .arg(items.size())
                                   .arg(oFchIniPer->dateText(), oFchFinPer->dateText()));
    runBatch(std::move(issuer), std::move(items), restamp, folder);
    MuestraServicio();
}

void FrmNomina::runBatch(cfdi::ReceiptIssuer issuer, QList<cfdi::BatchItem> items, bool restamp,
                         const QString& folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString bookName = QDir(folder).filePath(QStringLiteral("Lote-%1.PDF").arg(stamp));
    db::MakePrivateFolder(folder);
    ui::PdfBook book(bookName);
    QStringList noPdf;
    cfdi::BatchRun run(std::move(issuer), [&](const cfdi::IssueResult& result) {
        const std::unique_ptr<ui::Report> report = cfdi::ReceiptReport(result, this);
        if (!report->DoExport(QStringLiteral("PDFEXPORT"))) {
            noPdf << QDir(result.outcome.basePath + QStringLiteral(".XML")).absolutePath();
            return QString();
        }
        book.add(*report);
        return result.outcome.basePath + QStringLiteral(".PDF");
    });

    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("oProgresoLote"));
    progress.setWindowTitle(QStringLiteral("Timbrar todos"));
    progress.setCancelButtonText(QStringLiteral("Cancelar"));
    progress.setRange(0, int(items.size()));
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(460);
    connect(&progress, &QProgressDialog::canceled, &run, [&] {
        run.cancel();
        progress.setLabelText(QStringLiteral("Cancelando: se termina el recibo que se está timbrando…"));
    });
    // Repainting the dialog for every receipt costs more than a receipt's stamp: a few times a
    // second is enough for the eye, and the last figure is always shown.
    QElapsedTimer shown;
    connect(&run, &cfdi::BatchRun::progress, &progress, [&](int done, int total, const QString& name) {
        if (shown.isValid() && shown.elapsed() < 200 && done < total)
            return;
        shown.start();
        progress.setValue(done);
        if (run.cancelled())
            return;
        const qint64 elapsed = run.elapsedMs() / 1000;
        const qint64 remaining = done > 0 ? elapsed * (total - done) / done : 0;
        auto clock = [](qint64 s) {
            return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
        };
        progress.setLabelText(QStringLiteral("Empleado %1 de %2: %3\nTranscurrido %4   Restante %5")
                                  .arg(qMin(done + 1, total))
                                  .arg(total)
                                  .arg(name.isEmpty() ? QStringLiteral("…") : name, clock(elapsed),
                                       done > 0 ? clock(remaining) : QStringLiteral("—")));
    });
    QEventLoop loop;
    connect(&run, &cfdi::BatchRun::finished, &loop, &QEventLoop::quit);
    progress.show();
    run.start(std::move(items), restamp);
    if (run.running())
        loop.exec();
    // Closing the window counts as "Cancelar" to it: the run is over by now.
    const bool cancelled = run.cancelled();
    progress.disconnect(&run);
    progress.close();

    QString joined;
    if (book.pageCount() > 0 && book.finish())
        joined = QDir(bookName).absolutePath();
    if (!noPdf.isEmpty())
        ui::MsgAlert(QStringLiteral("Estos recibos quedaron timbrados y su XML guardado, pero no se generó su PDF. El XML "
                                    "es el comprobante fiscal: no los timbre de nuevo.\n\n")
                     + noPdf.join(u'\n'));
    showBatchResult(run.entries(), joined, cancelled);
}

void FrmNomina::showBatchResult(const QList<cfdi::BatchEntry>& entries, const QString& book, bool cancelled)
{
    // A window of its own, not modal: the operator keeps it open beside the PDFs.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("FrmResultadoLote"));
    dialog->setWindowTitle(QStringLiteral("Resultado de Timbrar todos"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new ui::ArrayBrowse(dialog);
    grid->setObjectName(QStringLiteral("oArrBrowResultado"));
    QList<ui::BrowseColumn> columns;
    for (const char* header : {"Empleado", "Nombre", "Resultado", "Folio", "UUID", "Motivo", "PDF"})
        columns << column(QString::fromUtf8(header));
    columns[5].width = 360;
    grid->setColumns(columns);
    QList<QVariantList> rows;
    int stamped = 0, refused = 0, pending = 0, skipped = 0, notStamped = 0;
    for (const cfdi::BatchEntry& e : entries) {
        using Kind = cfdi::IssueResult::Kind;
        QString state;
        switch (e.result.kind) {
        case Kind::Stamped: state = QStringLiteral("timbrado"); ++stamped; break;
        case Kind::Pending: state = QStringLiteral("pendiente"); ++pending; break;
        case Kind::Refused: state = QStringLiteral("rechazado"); ++refused; break;
        case Kind::NotStamped: state = QStringLiteral("no timbrado"); ++notStamped; break;
        case Kind::Blocked:
        case Kind::Interrupted:
            state = e.skipped ? QStringLiteral("omitido") : QStringLiteral("no timbrado");
            e.skipped ? ++skipped : ++notStamped;
            break;
        }
        const db::IssuedReceipt& r = e.result.record;
        rows << QVariantList{e.result.request.employee.codigo, e.result.request.employee.nombre.trimmed(), state,
                             r.folio > 0 ? r.serie.trimmed() + QString::number(r.folio) : QString(), r.uuid,
                             e.result.kind == Kind::Stamped ? QString() : e.result.message,
                             e.pdf.isEmpty() ? QString() : QFileInfo(e.pdf).fileName()};
    }
    std::sort(rows.begin(), rows.end(),
              [](const QVariantList& a, const QVariantList& b) { return a.value(0).toLongLong() < b.value(0).toLongLong(); });
    grid->setArray(rows);
    auto* summary = new QLabel(dialog);
    summary->setObjectName(QStringLiteral("oLblResumen"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    QString text = QStringLiteral("Timbrados: %1   Rechazados: %2   Pendientes: %3   No timbrados: %4   Omitidos: %5")
                       .arg(stamped)
                       .arg(refused)
                       .arg(pending)
                       .arg(notStamped)
                       .arg(skipped);
    if (cancelled)
        text += QStringLiteral("\nSe canceló: los empleados que faltan se timbran con otro \"Timbrar todos\".");
    if (!book.isEmpty())
        text += QStringLiteral("\nTodos los recibos timbrados, en un solo archivo para imprimir: %1").arg(book);
    summary->setText(text);
    auto* close = ui::NewButton(dialog, "oBtnCerrarLote", QStringLiteral("Cerrar"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(summary);
    layout->addWidget(grid, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->resize(1100, 480);
    dialog->show();
}

void FrmNomina::settlePending(cfdi::ReceiptIssuer& issuer, const cfdi::StampingAccount& account)
{
    // A receipt that may be stamped is settled before any other is issued, and only by the
    // service and account it went to.
    issuer.confirmAccount = cfdi::ConfirmAccountForOlderPending;
    const cfdi::ReceiptIssuer::PendingRound round = issuer.SettlePending(account);
    for (const cfdi::IssueResult& result : round.settled)
        tellAndPrint(issuer, result);
    if (!round.elsewhere.isEmpty())
        ui::MsgAlert(QStringLiteral("Hay recibos pendientes con otra cuenta de timbrado: %1. Sólo esa cuenta puede "
                                    "decir si quedaron timbrados; vuelva a ella en Datos Fiscales para resolverlos.")
                         .arg(round.elsewhere.join(QStringLiteral(", "))));
}

void FrmNomina::tellAndPrint(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result)
{
    using Kind = cfdi::IssueResult::Kind;
    switch (result.kind) {
    case Kind::Stamped:
        // Stamped, and its record not written: said once, with its UUID, before anything else.
        if (!result.message.isEmpty())
            ui::MsgAlert(result.message);
        // One recorded from an older version's files has no request to print from.
        if (result.record.request.isEmpty())
            ui::MsgInfo(QStringLiteral("El recibo %1%2 quedó timbrado (UUID %3); su XML está en %4.")
                            .arg(result.record.serie.trimmed())
                            .arg(result.record.folio)
                            .arg(result.record.uuid,
                                 QDir::toNativeSeparators(QFileInfo(result.outcome.basePath + QStringLiteral(".XML"))
                                                              .absoluteFilePath())));
        else
            printReceipt(issuer, result);
        return;
    case Kind::Pending:
        ui::MsgAlert(result.message);
        return;
    case Kind::Blocked:
        ui::MsgStop(result.message);
        return;
    case Kind::Interrupted:
        return;
    case Kind::Refused:
    case Kind::NotStamped:
        ui::MsgError(result.message);
        return;
    }
}

std::unique_ptr<ui::Report> FrmNomina::receiptReport(const cfdi::IssueResult& result)
{
    QPixmap qr;
    qr.loadFromData(result.outcome.qrBmp, "BMP");
    oBmpRuta->setPixmap(qr);
    return cfdi::ReceiptReport(result, this);
}

void FrmNomina::printReceipt(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result)
{
    const std::unique_ptr<ui::Report> report = receiptReport(result);
    const bool previewed = report->ShowReport();
    const bool exported = previewed && report->DoExport(QStringLiteral("PDFEXPORT"));
    if (exported)
        issuer.RecordPdf(result.record, result.outcome.basePath + QStringLiteral(".PDF"));
    else
        tellNoPdf(result);
}

void FrmNomina::tellNoPdf(const cfdi::IssueResult& result)
{
    ui::MsgAlert(QStringLiteral("El recibo quedó timbrado y su XML guardado en %1, pero no se generó su PDF. "
                                "El XML es el comprobante fiscal: no timbre de nuevo este recibo.")
                     .arg(QDir(result.outcome.basePath + QStringLiteral(".XML")).absolutePath()));
}

#include "cfdi/FrmProceso.h"

#include "cfdi/Letras.h"
#include "cfdi/StampingAccount.h"

#include "db/DataSource.h"
#include "db/Paso.h"
#include "db/Payroll.h"
#include "db/Queries.h"
#include "ui/AppData.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QDir>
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
enum EmpCol {
    kCodigo, kNombre, kDepto, kPuesto, kRfc, kCurp, kNss, kFchAlta, kTipoCont, kJornada, kRegContrat,
    kPeriodoTxt, kBancoTxt, kCtaBco, kSbc, kSdi, kEdoserTxt
};

const QString kReceiptsFolder = QStringLiteral("Recibos");
const QString kReceiptTemplate = QStringLiteral(".\\Reportes\\Recibocfdi");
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

QVariantList rowOf(const ReceiptLine& l)
{
    return {l.codigo, l.concepto, l.descripcion, l.gravado, l.exento, l.clavePropia, l.tipo, l.importe};
}

ReceiptLine lineOf(const QVariantList& row)
{
    return {row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(), row.value(3).toDouble(),
            row.value(4).toDouble(),   row.value(5).toString(), row.value(6).toString(), row.value(7).toDouble()};
}

// A number right-aligned in a fixed width, never cut: an amount is shown whole.
QString rightAligned(const QString& text, int width) { return text.rightJustified(width, u' '); }

QLineEdit* totalBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight);
    // The receipt sends what the lines add up to; a typed total would disagree with its nodes.
    box->setReadOnly(true);
    box->setText(QStringLiteral("0.00"));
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
          "Tipo de Jornada", "RegimenContratado", "PeriodoTxt", "BancoTxt", "CuentaBco", "SBC", "SDIA", "Estado"})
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

    oTotPercep = totalBox(this, "oTotPercep");
    oTotDeduc = totalBox(this, "oTotDeduc");
    oTotalNeto = totalBox(this, "oTotalNeto");
    oBmpRuta = new QLabel(this);
    oBmpRuta->setObjectName(QStringLiteral("oBmpRuta"));
    oBmpRuta->hide();

    auto* capture = new QHBoxLayout;
    capture->addWidget(perceptions, 1);
    capture->addWidget(deductions, 1);
    auto* linesRow = new QHBoxLayout;
    linesRow->addWidget(oArrBrowPercep, 1);
    linesRow->addWidget(oBtnBmp3, 0, Qt::AlignTop);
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
    const QVariantList row = oArrBrowEmpleado->record(current);
    e->codigo = row.value(kCodigo).toLongLong();
    e->nombre = row.value(kNombre).toString();
    e->depto = row.value(kDepto).toString();
    e->puesto = row.value(kPuesto).toString();
    e->rfc = row.value(kRfc).toString();
    e->curp = row.value(kCurp).toString();
    e->nss = row.value(kNss).toString();
    e->fchAlta = row.value(kFchAlta).toDate();
    e->tipoCont = row.value(kTipoCont).toInt();
    e->jornada = row.value(kJornada).toInt();
    e->regContrat = row.value(kRegContrat).toString();
    e->periodoTxt = row.value(kPeriodoTxt).toString();
    e->bancoTxt = row.value(kBancoTxt).toString();
    e->ctaBco = row.value(kCtaBco).toString();
    e->sbc = row.value(kSbc).toDouble();
    e->sdi = row.value(kSdi).toDouble();
    e->edoserTxt = row.value(kEdoserTxt).toString();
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
    db::DataSource source;
    QList<ReceiptLine> stored;
    for (const db::PayrollRow& r : db::PayrollLinesOf(source, employee.codigo))
        stored << ReceiptLine{r.codigo, r.concepto, r.descConcepto, r.impteGrab, r.impteExe, r.concepto, r.tipoConc,
                              r.importe};
    showLines(stored);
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
    if (oDiasPago->value() < 1) {
        ui::MsgStop(QStringLiteral("Los días de pago son %1. Indique las fechas del periodo (la final igual o "
                                   "posterior a la inicial) o los días pagados; no se usó ningún folio.")
                        .arg(static_cast<qint64>(oDiasPago->value())));
        return;
    }
    request.overtime = cfdi::ReadOvertime(request.employee.codigo);
    if (const QString problem = cfdi::OvertimeProblem(request.lines, request.overtime, int(oDiasPago->value()));
        !problem.isEmpty()) {
        ui::MsgStop(problem + QStringLiteral("\nNo se usó ningún folio."));
        return;
    }
    QString reason;
    if (!cfdi::OpenStampingAccount(&request.account, &reason)) {
        ui::MsgStop(reason);
        return;
    }
    request.issuedAt = QDateTime::currentDateTime();
    if (!cfdi::ReadReceiptCompany(&request.company)) {
        request.account.password.fill(u'\0');
        ui::MsgStop(QStringLiteral("La base de datos no tiene el registro de la empresa; no se puede timbrar."));
        return;
    }
    request.start = oFchIniPer->value();
    request.end = oFchFinPer->value();
    request.payment = oFchPago->value();
    request.daysPaid = QString::number(static_cast<qint64>(oDiasPago->value()));
    request.folder = kReceiptsFolder;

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
}

void FrmNomina::settlePending(cfdi::ReceiptIssuer& issuer, const cfdi::StampingAccount& account)
{
    // A receipt that may be stamped is settled before any other is issued, and only by the
    // service and account it went to.
    QStringList elsewhere;
    for (const db::IssuedReceipt& pending : issuer.Pending()) {
        if (pending.service != account.service || pending.user != account.user) {
            elsewhere << QStringLiteral("%1%2 (servicio \"%3\", usuario \"%4\")")
                             .arg(pending.serie.trimmed())
                             .arg(pending.folio)
                             .arg(pending.service, pending.user);
            continue;
        }
        tellAndPrint(issuer, issuer.Settle(pending, account));
    }
    if (!elsewhere.isEmpty())
        ui::MsgAlert(QStringLiteral("Hay recibos pendientes con otra cuenta de timbrado: %1. Sólo esa cuenta puede "
                                    "decir si quedaron timbrados; vuelva a ella en Datos Fiscales para resolverlos.")
                         .arg(elsewhere.join(QStringLiteral(", "))));
}

void FrmNomina::tellAndPrint(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result)
{
    using Kind = cfdi::IssueResult::Kind;
    switch (result.kind) {
    case Kind::Stamped:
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

void FrmNomina::printReceipt(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result)
{
    // Printed from the receipt's own request: a settled pending receipt is not what the form shows.
    const cfdi::ReceiptRequest& request = result.request;
    const cfdi::ReceiptOutcome& outcome = result.outcome;
    db::DataSource source;
    // The report's company row, read once: it also gives the logo path the report keys on.
    const db::Rows texts = source.QueryArray(QString::fromLatin1(db::queries::kCompanyTexts));
    const QVariantList companyTexts = texts.isEmpty() ? QVariantList() : texts.first();
    AppData::instance().setValue(QStringLiteral("LogoEmp"), companyTexts.value(7).toString());
    const QString xmlPath = outcome.basePath + QStringLiteral(".XML");
    QPixmap qr;
    qr.loadFromData(outcome.qrBmp, "BMP");
    oBmpRuta->setPixmap(qr);
    QString error;
    if (!db::Paso::writeField(QDir::currentPath(), QString::fromLatin1(db::Paso::kQrField), outcome.qrBmp, &error))
        ui::MsgAlert(QStringLiteral("El recibo quedó timbrado en %1, pero su código QR no se pudo guardar para la "
                                    "impresión: %2")
                         .arg(xmlPath, error));

    const cfdi::ReceiptEmployee& e = request.employee;
    const cfdi::ReceiptTotals t = cfdi::TotalsOf(request.lines);
    const QString sandbox = outcome.values.value(20) == cfdi::kSandboxService ? QStringLiteral("SIN VALIDEZ FISCAL")
                                                                               : QString();
    auto shown = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    const QVariantList employeeRow{
        rightAligned(QString::number(e.codigo), 10), e.nombre, request.daysPaid, cfdi::AmountText(t.perceptions),
        LETRAS(t.net() / 100.0), shown(request.start), shown(request.end), shown(request.payment),
        rightAligned(ui::FormatAmount(e.sbc), 9), rightAligned(ui::FormatAmount(e.sdi), 9), e.curp, e.nss, e.rfc,
        request.company.serie, rightAligned(QString::number(request.company.folio), 10),
        rightAligned(cfdi::AmountText(t.net()), 9), cfdi::AmountText(t.deductions), e.depto, e.puesto, e.periodoTxt,
        sandbox};
    const QStringList employeeFields{"NumEmp",   "NombreEmp", "DiasPago", "TotalPerce", "NetoLetras", "FchIniPer",
                                     "FchFinPer", "FchPago",  "SBC",      "SDia",       "Curp",       "NSS",
                                     "RFC",       "serie",    "folio",    "NetoPago",   "TotalDeduc", "Depto",
                                     "Puesto",    "PeriodicidadTxt", "SinValidez"};

    QVariantList answer;
    QStringList answerFields;
    for (int i = 0; i < 21; ++i) {
        answer << outcome.values.value(i);
        answerFields << (i < 20 ? QStringLiteral("valor%1").arg(i + 1) : QStringLiteral("Valor21"));
    }
    answer << outcome.qrBmp;
    answerFields << QStringLiteral("CodigoBmp");

    const QStringList companyFields{"Rfc", "Nombre", "Regimentxt", "regpatron", "tipoCompro", "Descrip",
                                    "TipoNominatxt", "RutaLogo"};

    QList<QVariantList> detail;
    QList<QVariantList> perceptions;
    QList<QVariantList> deductions;
    auto amount = [](double value) { return cfdi::AmountText(cfdi::Cents(value)); };
    for (const ReceiptLine& l : request.lines) {
        detail << QVariantList{l.codigo, l.concepto, l.descripcion, amount(l.gravado), amount(l.exento), l.clavePropia,
                               l.tipo, amount(l.importe)};
        if (l.tipo == cfdi::kPerceptionKind)
            perceptions << QVariantList{l.clavePropia, l.concepto, l.descripcion, amount(l.gravado), amount(l.exento),
                                        amount(l.gravado + l.exento)};
        else
            deductions << QVariantList{l.concepto, l.concepto, l.descripcion, QString(), QString(), amount(l.importe)};
    }
    const QStringList splitFields{"Clave", "Concepto", "Descripcion", "Gravado", "Exento", "Importe"};

    // A new component per attempt: a second "Timbrar" from the same form prints afresh.
    ui::Report report(kReceiptTemplate, this);
    report.SetLanguage(QStringLiteral("Spanish"));
    report.AddDbf(QStringLiteral("Paso"), QDir::currentPath(), {QStringLiteral("RutaLogo"), QStringLiteral("Rutabmp")});
    report.AddArray(QStringLiteral("Empleado"), {employeeRow}, employeeFields);
    report.AddArray(QStringLiteral("Respuesta"), {answer}, answerFields);
    report.AddArray(QStringLiteral("Empresa"),
                    companyTexts.isEmpty() ? QList<QVariantList>() : QList<QVariantList>{companyTexts}, companyFields);
    report.AddArray(QStringLiteral("Detalle"), detail,
                    {"Codigo", "Concepto", "Descripcion", "Importegrava", "ImpteExento", "cvepropia", "tipoConcepto",
                     "importe"});
    report.AddArray(QStringLiteral("Percepciones"), perceptions, splitFields);
    report.AddArray(QStringLiteral("Deducciones"), deductions, splitFields);
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("ShowDialog"), false);
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), outcome.basePath + QStringLiteral(".PDF"));
    const bool previewed = report.ShowReport();
    const bool exported = previewed && report.DoExport(QStringLiteral("PDFEXPORT"));
    if (exported)
        issuer.RecordPdf(result.record, outcome.basePath + QStringLiteral(".PDF"));
    else
        ui::MsgAlert(QStringLiteral("El recibo quedó timbrado y su XML guardado en %1, pero no se generó su PDF. "
                                    "El XML es el comprobante fiscal: no timbre de nuevo este recibo.")
                         .arg(QDir(xmlPath).absolutePath()));
}

/*
 * Runs the payroll calculation dialog for one employee at a time. The operator picks an employee,
 * ticks bonuses and presses "Calcular Importe" for the automatic lines, adds hand-typed
 * perceptions, then runs the ISR step and saves. The lines grid is the only store of the
 * calculation: every step reads it with lines(), builds a new list and writes it back with
 * showLines(), which also refreshes the totals and marks the work unsaved. The save button is
 * enabled only by CalculaISR and is disabled again by anything that changes taxable lines or the
 * payment date. setPeriod switches the form into period mode, where the date is fixed, overtime
 * uses the period's own days and saving goes to the period.
 */
#include "payroll/FrmCalculo.h"

#include "payroll/FrmTExtra.h"
#include "payroll/PayrollData.h"
#include "payroll/PeriodRun.h"

#include "db/DataSource.h"
#include "db/MasterData.h"
#include "db/Payroll.h"
#include "db/Periods.h"
#include "db/Queries.h"
#include "db/TaxYears.h"
#include "ui/AppData.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include <algorithm>

using payroll::PayrollLine;

namespace {
// Columns of the lines grid: the payroll line's fields in order, then hidden ones.
enum LineCol {
    // Order must match rowOf() and lineOf() and the columns set in buildControls(): ten visible
    // columns, then four hidden ones from kLFromFraction on.
    kLCodigo, kLDias, kLConcepto, kLDescripcion, kLImporte, kLBaseGrav, kLExentos, kLPercepciones,
    kLDeducciones, kLTipo, kLFromFraction, kLAsStored, kLSubsidio, kLByHand
};

// Display picture for amounts in both grids; the footer picture is one digit wider to fit column
// totals.
const QString kAmount = QStringLiteral("999,999.99");
const QString kFooter = QStringLiteral("9999,999.99");
// Combo text of the overtime concept, in the "code, two spaces, name" form that Carga_Datos
// builds; chkConcepto matches it by prefix.
const QString kOvertime = QStringLiteral("019  Horas extra");

// Formats a footer total and trims the padding that the picture leaves.
QString footerText(double amount) { return ui::FormatPicture(amount, kFooter).trimmed(); }

// Field order follows LineCol, so rowOf(l) indexed by kLImporte gives l.importe.
QVariantList rowOf(const PayrollLine& l)
{
    return {l.codigo, l.dias, l.concepto, l.descripcion, l.importe, l.baseGrav, l.exentos, l.percepciones,
            l.deducciones, l.tipo, l.fromFraction, l.asStored, l.subsidioCausado, l.byHand};
}

// QList::value() returns a default QVariant for a missing index, so a short row gives zero, empty
// text or false instead of failing.
PayrollLine lineOf(const QVariantList& row)
{
    PayrollLine l;
    l.codigo = row.value(kLCodigo).toLongLong();
    l.dias = row.value(kLDias).toInt();
    l.concepto = row.value(kLConcepto).toString();
    l.descripcion = row.value(kLDescripcion).toString();
    l.importe = row.value(kLImporte).toDouble();
    l.baseGrav = row.value(kLBaseGrav).toDouble();
    l.exentos = row.value(kLExentos).toDouble();
    l.percepciones = row.value(kLPercepciones).toDouble();
    l.deducciones = row.value(kLDeducciones).toDouble();
    l.tipo = row.value(kLTipo).toString();
    l.fromFraction = row.value(kLFromFraction).toBool();
    l.asStored = row.value(kLAsStored).toBool();
    l.subsidioCausado = row.value(kLSubsidio).toDouble();
    l.byHand = row.value(kLByHand).toBool();
    return l;
}

using TaxFigures = payroll::TaxFigures;
// Every figure shown or used in a calculation comes from the payment date through this call.
TaxFigures taxFiguresOn(const QDate& payment) { return payroll::TaxFiguresOn(payment); }

// Same trimming as footerText, with the wider picture used for figures and messages.
QString money(double amount) { return ui::FormatPicture(amount, QStringLiteral("9,999,999.99")).trimmed(); }

// Which figures a payment takes, in the operator's words.
QString figuresText(const TaxFigures& t)
{
    const payroll::Figures& f = t.figures;
    // An invalid validFrom means no dated figures apply, so the text names the fiscal data as the
    // source.
    QString text = f.validFrom.isValid()
                       ? QStringLiteral("Cifras vigentes desde el %1").arg(f.validFrom.toString(QStringLiteral("dd/MM/yyyy")))
                       : QStringLiteral("Cifras de Datos Fiscales");
    text += QStringLiteral(": UMA %1, salario mínimo %2").arg(money(f.uma), money(f.minimumWage));
    // The border-zone minimum wage appears only when it is positive.
    if (f.borderMinimumWage > 0)
        text += QStringLiteral(" (frontera norte %1)").arg(money(f.borderMinimumWage));
    text += f.subsidyMonthly > 0 ? QStringLiteral(", subsidio al empleo %1 al mes hasta %2 de ingreso mensual")
                                       .arg(money(f.subsidyMonthly), money(f.subsidyCeiling))
                                 : QStringLiteral(", sin subsidio al empleo");
    // A tariff year of zero means no ISR table was found for that date.
    text += t.tariff.year > 0 ? QStringLiteral(". Tarifa de ISR %1.").arg(t.tariff.year)
                              : QStringLiteral(". Sin tarifa de ISR.");
    return text;
}

QString withholdingText(const payroll::Withholding& w)
{
    // Chooses one of three texts: exempt, plain ISR with no subsidy, or ISR reduced by subsidy.
    // With isr 300, subsidy 0 and withheld 300 the second text is shown; with subsidy 120 the
    // third one is.
    if (w.exempt)
        return QStringLiteral("Sin retención de ISR ni subsidio: gana el salario mínimo de su zona y no tiene otros "
                              "ingresos gravados.");
    if (w.subsidy == 0 && w.withheld == w.isr)
        return QStringLiteral("ISR %1, sin subsidio al empleo.").arg(money(w.isr));
    return QStringLiteral("ISR %1 menos subsidio al empleo causado %2: se retienen %3.")
        .arg(money(w.isr), money(w.subsidy), money(w.withheld));
}

// Tooltip for a bonus rate field, quoting the article that limits its exclusion from the
// contribution base.
QString bonusTip(const QString& article)
{
    return QStringLiteral("<b>No Integración al IMSS</b><br>Se excluyen como integrantes del salario base de "
                          "cotización:<br>%1")
        .arg(article);
}

// A column with a picture is numeric, so it is right-aligned; hidden columns keep the values
// lineOf() needs without showing them.
ui::BrowseColumn column(const QString& header, const QString& picture = {}, bool hidden = false)
{
    ui::BrowseColumn c;
    c.header = header;
    c.picture = picture;
    if (!picture.isEmpty())
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.hidden = hidden;
    return c;
}
ui::BrowseColumn descriptionColumn()
{
    // Wider than the default so concept names of up to 49 characters, as cut by panelLine(), stay
    // readable.
    ui::BrowseColumn c = column(QStringLiteral("Descripción"));
    c.width = 320;
    return c;
}
}  // namespace

FrmCalculo::FrmCalculo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCalculo"));
    setWindowTitle(QStringLiteral("Calculo de Importes"));
    // The widgets must exist before Carga_Datos fills them.
    buildControls();
    Carga_Datos();
}

void FrmCalculo::buildControls()
{
    oArrBrowEmp = new ui::ArrayBrowse(this);
    oArrBrowEmp->setObjectName(QStringLiteral("oArrBrowEmp"));
    // Employee grid: its column 0 holds the employee code that every lookup in this class reads.
    oArrBrowEmp->setRecordSelector(true);
    oArrBrowEmp->setColumns({column(QStringLiteral("Codigo")), column(QStringLiteral("Nombre")),
                             column(QStringLiteral("RFC")), column(QStringLiteral("CURP")),
                             column(QStringLiteral("F.ALTA")), column(QStringLiteral("NSS")),
                             column(QStringLiteral("Departamento")), column(QStringLiteral("Puesto")),
                             column(QStringLiteral("Salario Diario"), kAmount), column(QStringLiteral("S.B.C."), kAmount)});
    // Only a double click on the name column loads the employee's stored lines.
    connect(oArrBrowEmp, &ui::ArrayBrowse::doubleClicked, this, [this](int c) {
        if (c == 1)
            SelecEmpleado();
    });
    // Row changes propose bonuses or defend unsaved lines; see employeeRowChanged.
    connect(oArrBrowEmp, &ui::ArrayBrowse::currentRowChanged, this, &FrmCalculo::employeeRowChanged);

    auto* automatic = new QGroupBox(QStringLiteral("Conceptos Automaticos"), this);
    oChkbxSueldo = new QCheckBox(QStringLiteral("Sueldos y Salarios"), automatic);
    oChkbxSueldo->setObjectName(QStringLiteral("oChkbxSueldo"));
    // Salary is always part of the automatic lines, so its box stays ticked and cannot be changed.
    oChkbxSueldo->setChecked(true);
    oChkbxSueldo->setEnabled(false);
    // Creates one bonus checkbox and its rate field through the out-parameters, so each member
    // pointer is set before the connects below use it.
    auto bonus = [&](const char* boxName, const QString& caption, const char* fractionName, const QString& article,
                     QCheckBox** box, ui::TextEdit** fraction) {
        *box = new QCheckBox(caption, automatic);
        (*box)->setObjectName(QLatin1String(boxName));
        *fraction = ui::NewTextEdit(automatic, fractionName);
        (*fraction)->setToolTip(bonusTip(article));
        (*fraction)->setMaximumWidth(80);
    };
    bonus("oChkbxPPun", QStringLiteral("Premio de Puntualidad"), "oValorPPun",
          QStringLiteral("Art.27 L.S.S. Los Premios por Puntualidad  Siempre que el importe no exceda el 10% del "
                         "Salario Base de Cotizacion"),
          &oChkbxPPun, &oValorPPun);
    bonus("oChkbxPAsis", QStringLiteral("Premio de Asistencia"), "oValorPAsis",
          QStringLiteral("Art.27 L.S.S. Los Premios por Asistencia Siempre que el importe no exceda el 10% del "
                         "Salario Base de Cotizacion"),
          &oChkbxPAsis, &oValorPAsis);
    bonus("oChckbxDespensa", QStringLiteral("Despensa en Efectivo/Vales"), "oValorDespensa",
          QStringLiteral("Art.27 L.S.S. La despensa en especie o en dinero, siempre que su importe no exceda el 40% "
                         "del Salario Minimo Diario Vigente"),
          &oChckbxDespensa, &oValorDespensa);
    // Ticking or unticking by hand enables the rate field and proposes the employee's rate.
    connect(oChkbxPPun, &QCheckBox::clicked, this, &FrmCalculo::chkPPun);
    connect(oChkbxPAsis, &QCheckBox::clicked, this, &FrmCalculo::ChkPAsis);
    connect(oChckbxDespensa, &QCheckBox::clicked, this, &FrmCalculo::chkVale);
    oBtnCalculo = ui::NewButton(automatic, "oBtnCalculo", QStringLiteral("Calcular Importe"));
    connect(oBtnCalculo, &QPushButton::clicked, this, &FrmCalculo::GeneraImporte);
    auto* autoGrid = new QGridLayout(automatic);
    autoGrid->addWidget(oChkbxSueldo, 0, 0);
    int row = 1;
    // Rows 1 to 3 hold the three bonuses with their rate and a percent label; the button takes row
    // 4 across all three columns.
    for (auto [box, fraction] : {std::pair{oChkbxPPun, oValorPPun}, std::pair{oChkbxPAsis, oValorPAsis},
                                 std::pair{oChckbxDespensa, oValorDespensa}}) {
        autoGrid->addWidget(box, row, 0);
        autoGrid->addWidget(fraction, row, 1);
        autoGrid->addWidget(new QLabel(QStringLiteral("%"), automatic), row, 2);
        ++row;
    }
    autoGrid->addWidget(oBtnCalculo, row, 0, 1, 3);
    autoGrid->setRowStretch(row + 1, 1);

    oArrayBrowCalculo = new ui::ArrayBrowse(this);
    oArrayBrowCalculo->setObjectName(QStringLiteral("oArrayBrowCalculo"));
    oArrayBrowCalculo->setRecordSelector(true);
    // The footer shows the column totals written by ActualizaTotales.
    oArrayBrowCalculo->setFooter(true);
    oArrayBrowCalculo->setColumns(
        {column(QStringLiteral("Codigo")), column(QStringLiteral("Dias")), column(QStringLiteral("Concepto")),
         descriptionColumn(), column(QStringLiteral("Importe"), kAmount),
         column(QStringLiteral("Base Grav."), kAmount), column(QStringLiteral("Exentos"), kAmount),
         column(QStringLiteral("Percepciones"), kAmount), column(QStringLiteral("Deducciones"), kAmount),
         column(QStringLiteral("Tipo_C")), column(QString(), {}, true), column(QString(), {}, true),
         column(QString(), {}, true), column(QString(), {}, true)});
    // Delete removes the current line; see DeleRenglon.
    connect(oArrayBrowCalculo, &ui::ArrayBrowse::deletePressed, this, &FrmCalculo::DeleRenglon);
    oNetoSdo = ui::NewMaskEdit(this, "oNetoSdo", QStringLiteral("9,999,999.99"), 12);
    // The net amount is computed, never typed.
    oNetoSdo->setEnabled(false);

    auto* extra = new QGroupBox(QStringLiteral("Conceptos Adicionales "), this);
    oCmbbxConceptos = ui::NewComboBox(extra, "oCmbbxConceptos");
    oImpteConcepto = ui::NewMaskEdit(extra, "oImpteConcepto", QStringLiteral("99,999,999.99"), 13);
    oImpteGrava = ui::NewMaskEdit(extra, "oImpteGrava", QStringLiteral("99,999,999.99"), 13);
    oImpteExento = ui::NewMaskEdit(extra, "oImpteExento", QStringLiteral("99,999,999.99"), 13);
    // The capture panel starts at zero, which panelPending treats as nothing to add.
    for (ui::MaskEdit* box : {oImpteConcepto, oImpteGrava, oImpteExento})
        box->setValue(0);
    oButton2 = ui::NewButton(extra, "oButton2", QStringLiteral("Agregar"));
    // Leaving the concept combo prepares the amount, and for overtime opens the hours capture.
    connect(oCmbbxConceptos, &ui::ComboBox::focusLeft, this, &FrmCalculo::chkConcepto);
    // Leaving the amount copies it into the taxable amount as a default.
    connect(oImpteConcepto, &ui::MaskEdit::focusLeft, this, &FrmCalculo::saleimpte);
    connect(oButton2, &QPushButton::clicked, this, &FrmCalculo::AgregaNvoConcepto);
    auto* extraGrid = new QGridLayout(extra);
    extraGrid->addWidget(new QLabel(QStringLiteral("Percepción:"), extra), 0, 0);
    extraGrid->addWidget(oCmbbxConceptos, 0, 1);
    extraGrid->addWidget(new QLabel(QStringLiteral("Importe:"), extra), 1, 0);
    extraGrid->addWidget(oImpteConcepto, 1, 1);
    extraGrid->addWidget(new QLabel(QStringLiteral("Importe Gravable:"), extra), 2, 0);
    extraGrid->addWidget(oImpteGrava, 2, 1);
    extraGrid->addWidget(new QLabel(QStringLiteral("Importe Exento:"), extra), 3, 0);
    extraGrid->addWidget(oImpteExento, 3, 1);
    extraGrid->addWidget(oButton2, 4, 1, Qt::AlignRight);
    extraGrid->setColumnStretch(1, 1);

    // The payment date picks the year's tariff and the figures in force (UMA, minimum wage, subsidy).
    oFchPago = new ui::DatePicker(this);
    oFchPago->setObjectName(QStringLiteral("oFchPago"));
    // Set before the connect, so the start-up date does not run paymentDateChanged.
    oFchPago->setValue(QDate::currentDate());
    // Any later change of date refreshes the figures and, with lines on screen, requires ISR
    // again.
    connect(oFchPago, &QDateEdit::dateChanged, this, &FrmCalculo::paymentDateChanged);
    oLblCifras = new QLabel(this);
    oLblCifras->setObjectName(QStringLiteral("oLblCifras"));
    oLblCifras->setWordWrap(true);
    oLblCifras->setMinimumWidth(420);
    oBtnBmp1 = ui::NewButton(this, "oBtnBmp1", QStringLiteral("Calcular ISR"));
    oButton1 = ui::NewButton(this, "oButton1", QStringLiteral("Graba Importes"));
    connect(oBtnBmp1, &QPushButton::clicked, this, &FrmCalculo::CalculaISR);
    connect(oButton1, &QPushButton::clicked, this, &FrmCalculo::grabaImptes);

    // The employee grid and the automatic concepts; the lines across the whole width; the capture
    // panel and the ISR and save buttons under them.
    automatic->setFixedWidth(340);
    // The two group boxes keep fixed widths; the employee grid and the stretch take the rest.
    extra->setFixedWidth(460);
    auto* top = new QHBoxLayout;
    top->addWidget(oArrBrowEmp, 1);
    top->addWidget(automatic);
    auto* net = new QHBoxLayout;
    net->addStretch(1);
    net->addWidget(new QLabel(QStringLiteral("Importe Neto :"), this));
    net->addWidget(oNetoSdo);
    auto* payment = new QHBoxLayout;
    payment->addWidget(new QLabel(QStringLiteral("Fecha de Pago:"), this));
    payment->addWidget(oFchPago);
    payment->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->addLayout(payment);
    buttons->addWidget(oLblCifras);
    buttons->addStretch(1);
    buttons->addWidget(oBtnBmp1);
    buttons->addWidget(oButton1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(extra);
    bottom->addStretch(1);
    bottom->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    // The lines grid gets the largest share of the height, 3 against 2 for the top row.
    layout->addLayout(top, 2);
    layout->addWidget(oArrayBrowCalculo, 3);
    layout->addLayout(net);
    layout->addLayout(bottom);
    resize(1320, 760);
}

void FrmCalculo::Carga_Datos()
{
    // Nothing can be saved until the ISR step has run.
    oButton1->setEnabled(false);
    db::DataSource source;
    oArrBrowEmp->setArray(source.QueryArray(QString::fromLatin1(db::queries::kEmployeesForCalculation)));
    QStringList concepts;
    // Each perception becomes "code  name" with two spaces; panelLine() cuts at those fixed
    // positions and kOvertime uses the same form.
    for (const QVariantList& c : source.QueryArray(QString::fromLatin1(db::queries::kPerceptions)))
        concepts << c.value(0).toString() + QStringLiteral("  ") + c.value(1).toString();
    oCmbbxConceptos->setItems(concepts);
    // Clears the footer and net amount while the lines grid is empty.
    ActualizaTotales();
    oLblCifras->setText(figuresText(taxFiguresOn(oFchPago->value())));
}

void FrmCalculo::paymentDateChanged()
{
    // Only the text is refreshed here; the lines keep their old amounts until recalculated.
    oLblCifras->setText(figuresText(taxFiguresOn(oFchPago->value())));
    // The lines on screen were made with another date's figures.
    if (!lines().isEmpty())
        isrOutOfDate();
}

bool FrmCalculo::selectedEmployee(payroll::EmployeePay* employee) const
{
    // No selected row means no employee; a selected code that no longer exists also gives false
    // through employeeOf.
    const int current = oArrBrowEmp->currentRow();
    if (current < 0)
        return false;
    return employeeOf(oArrBrowEmp->cell(current, 0).toLongLong(), employee);
}

bool FrmCalculo::calculationEmployee(payroll::EmployeePay* employee) const
{
    const QList<PayrollLine> list = lines();
    // Once lines exist they decide the employee, so additions and the ISR go to the owner of the
    // lines even if another row is selected.
    return list.isEmpty() ? selectedEmployee(employee) : employeeOf(list.first().codigo, employee);
}

void FrmCalculo::proposeBonusesOf(qint64 codigo)
{
    db::DataSource source;
    const db::EmployeeBonuses b = db::BonusesOf(source, codigo);
    // Each tuple pairs a checkbox and rate field with the employee's stored flag and rate.
    for (auto [box, rate, on, text] : {std::tuple{oChkbxPPun, oValorPPun, b.punctuality, b.punctualityRate},
                                       std::tuple{oChkbxPAsis, oValorPAsis, b.attendance, b.attendanceRate},
                                       std::tuple{oChckbxDespensa, oValorDespensa, b.vouchers, b.vouchersRate}}) {
        box->setChecked(on);
        // An unticked bonus keeps its old text but its field is disabled.
        rate->setEnabled(on);
        if (on)
            rate->setText(text);
    }
}

void FrmCalculo::employeeRowChanged(int row)
{
    // The guard stops the reselection below from running this handler again and asking twice.
    if (restoringEmployee_ || row < 0)
        return;
    // With no lines there is nothing to lose, so the new employee's bonuses are simply proposed.
    const QList<PayrollLine> list = lines();
    const qint64 chosen = oArrBrowEmp->cell(row, 0).toLongLong();
    // Each employee's own bonuses are proposed for his calculation; ticks changed by hand for
    // the one on screen stay until another is chosen.
    if (list.isEmpty()) {
        proposeBonusesOf(chosen);
        return;
    }
    const qint64 owner = list.first().codigo;
    // Returning to the owner of the lines keeps any ticks changed by hand.
    if (chosen == owner)
        return;
    // A calculation is one employee's: his lines never become another's, nor are saved under him.
    if (ui::MsgNoYes(QStringLiteral("Las líneas en pantalla son del empleado %1 y no se han grabado.\n"
                                    "¿Descartarlas para trabajar con el empleado %2?")
                         .arg(owner)
                         .arg(chosen))) {
        // Agreeing drops the lines, requires ISR again and loads the new employee's bonuses.
        showLines({});
        isrOutOfDate();
        proposeBonusesOf(chosen);
        return;
    }
    // Declining moves the selection back to the owner of the lines; if his row is not found the
    // selection stays on the chosen row.
    restoringEmployee_ = true;
    for (int r = 0; r < oArrBrowEmp->rowCount(); ++r)
        if (oArrBrowEmp->cell(r, 0).toLongLong() == owner) {
            oArrBrowEmp->selectRow(r);
            break;
        }
    restoringEmployee_ = false;
}

void FrmCalculo::isrOutOfDate()
{
    // Any change that can alter the ISR disables saving and re-enables the ISR button.
    oButton1->setEnabled(false);
    oBtnBmp1->setEnabled(true);
}

bool FrmCalculo::employeeOf(qint64 code, payroll::EmployeePay* employee) const
{
    return payroll::EmployeePayOf(code, employee);  // false: deleted meanwhile
}

QList<PayrollLine> FrmCalculo::lines() const
{
    // Rebuilt from the grid on every call, so it always reflects deletions and edits made there.
    QList<PayrollLine> out;
    for (const QVariantList& row : oArrayBrowCalculo->array())
        out << lineOf(row);
    return out;
}

void FrmCalculo::showLines(const QList<PayrollLine>& list)
{
    QList<QVariantList> rows;
    for (const PayrollLine& l : list)
        rows << rowOf(l);
    // Replaces the whole grid; callers that load stored lines reset unsaved_ afterwards.
    oArrayBrowCalculo->setArray(rows);
    ActualizaTotales();
    // Any non-empty list counts as unsaved work; an empty one has nothing to lose.
    unsaved_ = !list.isEmpty();
}

void FrmCalculo::SelecEmpleado()
{
    // Shows what was last stored for the employee, so the operator sees his period as saved;
    // "Calcular Importe" starts afresh from there.
    payroll::EmployeePay employee;
    // Without a valid selected employee nothing changes.
    if (!selectedEmployee(&employee))
        return;
    // What is stored would take the place of a calculation not saved yet.
    if (unsaved_ && !lines().isEmpty()
        && !ui::MsgNoYes(QStringLiteral("Las líneas en pantalla del empleado %1 no se han grabado.\n"
                                        "¿Descartarlas para ver lo que tiene grabado?")
                             .arg(lines().first().codigo),
                         QStringLiteral("Cálculo sin grabar")))
        return;
    // Loads the employee's stored lines outside any period and replaces what is on screen.
    db::DataSource source;
    QList<PayrollLine> stored;
    for (const db::PayrollRow& r : db::PayrollLinesOf(source, employee.codigo))
        stored << payroll::LineOf(r);
    showLines(stored);
    unsaved_ = false;  // as stored: nothing to lose
    // Saving again goes through the ISR step, which replaces the stored ISR line.
    isrOutOfDate();
}

void FrmCalculo::toggleBonus(QCheckBox* box, ui::TextEdit* fraction, const QString& fractionWhenTicked)
{
    // Unticking only disables the rate; ticking also replaces it with the proposed one.
    fraction->setEnabled(box->isChecked());
    if (box->isChecked())
        fraction->setText(fractionWhenTicked);
}

db::EmployeeBonuses FrmCalculo::selectedBonuses() const
{
    // Uses the selected row, not the owner of the lines; with no selection the bonuses are
    // default-constructed.
    const int current = oArrBrowEmp->currentRow();
    if (current < 0)
        return {};
    db::DataSource source;
    return db::BonusesOf(source, oArrBrowEmp->cell(current, 0).toLongLong());
}

// A bonus ticked by hand proposes the employee's own rate (the usual one when he has none).
void FrmCalculo::chkPPun() { toggleBonus(oChkbxPPun, oValorPPun, selectedBonuses().punctualityRate); }
// Same as chkPPun, for the attendance bonus.
void FrmCalculo::ChkPAsis() { toggleBonus(oChkbxPAsis, oValorPAsis, selectedBonuses().attendanceRate); }
// Same as chkPPun, for the cash or voucher bonus.
void FrmCalculo::chkVale() { toggleBonus(oChckbxDespensa, oValorDespensa, selectedBonuses().vouchersRate); }

void FrmCalculo::GeneraImporte()
{
    payroll::EmployeePay employee;
    // Automatic lines are always built for the selected employee; lines of another employee are
    // replaced without asking here.
    if (!selectedEmployee(&employee))
        return;
    // Every rate is checked, but only a ticked box with a bad rate stops the calculation, with
    // focus on that field.
    for (auto [box, rate] : {std::pair{oChkbxPPun, oValorPPun}, std::pair{oChkbxPAsis, oValorPAsis},
                             std::pair{oChckbxDespensa, oValorDespensa}})
        if (const QString problem = payroll::BonusRateProblem(rate->text()); box->isChecked() && !problem.isEmpty()) {
            ui::MsgStop(QStringLiteral("%1: %2").arg(box->text(), problem));
            rate->setFocus(Qt::OtherFocusReason);
            return;
        }
    const TaxFigures tax = taxFiguresOn(oFchPago->value());
    // Shows the figures used, so the label matches the lines even if it showed other text before.
    oLblCifras->setText(figuresText(tax));
    payroll::Bonuses bonuses;
    bonuses.punctuality = oChkbxPPun->isChecked();
    bonuses.punctualityFraction = oValorPPun->text();
    bonuses.attendance = oChkbxPAsis->isChecked();
    bonuses.attendanceFraction = oValorPAsis->text();
    bonuses.vouchers = oChckbxDespensa->isChecked();
    bonuses.vouchersFraction = oValorDespensa->text();
    // The minimum wage depends on the employee's zone and is passed to both the lines and the IMSS
    // check.
    const double minimumWage = payroll::MinimumWageOf(tax.figures, employee.borderZone);
    // Automatic lines replace everything on screen, including any previous ISR line.
    QList<PayrollLine> computed = payroll::AutomaticLines(employee, bonuses, minimumWage, tax.figures.uma);
    // In a period, what was added to it by hand stays, as when the whole period is calculated.
    if (periodId_ > 0)
        for (const PayrollLine& l : lines())
            if (l.byHand && l.codigo == employee.codigo)
                computed << l;
    // Outside a period, lines added by hand are dropped with the rest.
    showLines(computed);
    // A positive employer-paid share adds a note under the figures explaining why the worker's
    // IMSS quota is not deducted.
    if (const double employers = payroll::EmployeeImss(employee, minimumWage, tax.figures.uma).paidByEmployer();
        employers > 0)
        oLblCifras->setText(figuresText(tax) + u'\n'
                            + QStringLiteral("Cuota obrera del IMSS %1 a cargo del patrón: gana el salario mínimo de "
                                             "su zona (art. 36 LSS), no se le descuenta.")
                                  .arg(money(employers)));
    // The new lines carry no current ISR, so saving waits for the ISR step.
    isrOutOfDate();
}

void FrmCalculo::ActualizaTotales()
{
    // Totals are always summed from the grid, so they follow any change that went through
    // showLines().
    const payroll::Totals t = payroll::SumLines(lines());
    oArrayBrowCalculo->setFooterText(kLImporte, footerText(t.importe));
    oArrayBrowCalculo->setFooterText(kLBaseGrav, footerText(t.baseGrav));
    oArrayBrowCalculo->setFooterText(kLExentos, footerText(t.exentos));
    oArrayBrowCalculo->setFooterText(kLPercepciones, footerText(t.percepciones));
    oArrayBrowCalculo->setFooterText(kLDeducciones, footerText(t.deducciones));
    // Net comes from the Totals helper, not from the footer texts.
    oNetoSdo->setValue(t.neto());
}

void FrmCalculo::AgregaNvoConcepto()
{
    payroll::EmployeePay employee;
    // With no lines and no selected employee nothing is added.
    if (!calculationEmployee(&employee))
        return;
    // The panel keeps its values: a second press adds the same line again. A line added by hand
    // stays when its period is calculated again.
    PayrollLine added = panelLine(employee);
    // Marked as added by hand, which lets GeneraImporte keep it in a period.
    added.byHand = true;
    // Appends to the current lines and rewrites the whole grid.
    showLines(lines() << added);
    isrOutOfDate();
}

PayrollLine FrmCalculo::panelLine(const payroll::EmployeePay& employee) const
{
    // For "019  Horas extra" the code is "019" and the name from position 5 is "Horas extra", cut
    // to 49 characters.
    const QString item = oCmbbxConceptos->text();
    // Days come from the employee's periodicity, not from the period.
    return payroll::Perception(employee.codigo, payroll::PeriodDays(employee.periodicity), item.left(3),
                               item.mid(5).left(49).trimmed(), oImpteConcepto->value(), oImpteGrava->value(),
                               oImpteExento->value());
}

bool FrmCalculo::panelPending(const payroll::EmployeePay& employee) const
{
    // True when the panel holds a non-zero amount that no perception line in the grid matches.
    const PayrollLine panel = panelLine(employee);
    auto cents = [](double amount) { return qRound64(amount * 100); };
    // Amounts are compared in rounded cents, so 0.004 counts as zero and 10.001 matches a line of
    // 10.00.
    if (cents(panel.importe) == 0 && cents(panel.baseGrav) == 0 && cents(panel.exentos) == 0)
        return false;
    // What the panel shows, whatever was typed or chosen since, counts as added while the lines
    // hold the line it makes.
    const QList<PayrollLine> list = lines();
    // A match needs the same perception code, importe, taxable and exempt amounts; any single
    // difference leaves the panel pending.
    return std::none_of(list.begin(), list.end(), [&](const PayrollLine& l) {
        return l.tipo == payroll::kPerception && l.concepto.trimmed() == panel.concepto.trimmed()
               && cents(l.importe) == cents(panel.importe) && cents(l.baseGrav) == cents(panel.baseGrav)
               && cents(l.exentos) == cents(panel.exentos);
    });
}

void FrmCalculo::chkConcepto()
{
    payroll::EmployeePay employee;
    if (!calculationEmployee(&employee))
        return;
    AppData& data = AppData::instance();
    // The employee and concept code are shared through AppData for the overtime dialog to read.
    data.setValue(QStringLiteral("nNumEmpleado"), employee.codigo);
    data.setValue(QStringLiteral("cConcepto"), oCmbbxConceptos->text().left(3));
    if (oCmbbxConceptos->text().startsWith(kOvertime)) {
        // In a period, its own days (16 in a fortnight ending on the 31st); else the periodicity's.
        FrmTExtra overtime(this, periodDays_ > 0 ? periodDays_ : payroll::PeriodDays(employee.periodicity));
        // Only an accepted dialog counts as stored.
        const bool stored = overtime.exec() == QDialog::Accepted;
        // The receipt details overtime from its stored row: an amount without that row would be
        // stamped without its hours and refused.
        const double total = stored ? data.value(QStringLiteral("nTotExtra")).toDouble() : 0.0;
        // A total left over by a cancelled dialog is reported, then discarded below.
        if (!stored && data.value(QStringLiteral("nTotExtra")).toDouble() != 0)
            ui::MsgInfo(QStringLiteral("El tiempo extra no se guardó, así que no pasa al cálculo. Para agregarlo "
                                       "capture las horas y pulse \"Guardar\"."));
        // Resets the shared total to what was really kept, zero when the dialog was not accepted.
        data.setValue(QStringLiteral("nTotExtra"), total);
        // Overtime enters wholly taxable.
        oImpteConcepto->setValue(total);
        // Both amounts get the same total; the exempt field is left as it was.
        oImpteGrava->setValue(total);
        return;
    }
    // Any other concept moves straight to its amount.
    oImpteConcepto->setFocus(Qt::TabFocusReason);
}

// Makes the whole amount taxable by default; the operator can change it before adding.
void FrmCalculo::saleimpte() { oImpteGrava->setValue(oImpteConcepto->value()); }

void FrmCalculo::DeleRenglon()
{
    const int current = oArrayBrowCalculo->currentRow();
    // Nothing happens when no line is current.
    if (current < 0)
        return;
    QList<PayrollLine> list = lines();
    // The grid row index matches the list index, since lines() reads rows in order.
    const PayrollLine removed = list.takeAt(current);
    showLines(list);
    // Removing an exempt-only line that is not the ISR line leaves the ISR state as it was.
    if (removed.baseGrav != 0 || payroll::IsIsrLine(removed))
        isrOutOfDate();
}

void FrmCalculo::CalculaISR()
{
    payroll::EmployeePay employee;
    // The ISR belongs to the owner of the lines, or to the selected employee when there are none.
    if (!calculationEmployee(&employee))
        return;
    // The ISR is stored beside the lines and withheld on what they pay: an amount left in the
    // panel is either added first or left out of it.
    if (panelPending(employee)) {
        // The question names the concept when one is chosen and falls back to the amounts alone.
        const QString item = oCmbbxConceptos->text().trimmed();
        const QString amounts = QStringLiteral("%1 (gravable %2, exento %3)")
                                    .arg(money(oImpteConcepto->value()), money(oImpteGrava->value()),
                                         money(oImpteExento->value()));
        const QString question =
            item.isEmpty()
                ? QStringLiteral("El importe %1 no está en las líneas.\n¿Agregarlo antes de calcular el ISR?").arg(amounts)
                : QStringLiteral("%1 por %2 no está en las líneas.\n¿Agregar %1 antes de calcular el ISR?")
                      .arg(item, amounts);
        // Yes adds the panel line first; No keeps it out of the ISR base.
        if (ui::MsgYesNo(question + QStringLiteral("\nSi contesta No, el ISR se calcula sólo sobre las líneas."),
                         QStringLiteral("Calcular ISR")))
            AgregaNvoConcepto();
    }
    const TaxFigures tax = taxFiguresOn(oFchPago->value());
    // Read after any addition above, so the added line is part of the base.
    const QList<PayrollLine> before = lines();
    // The withholding text and the new lines come from the same lines, tariff brackets and
    // figures.
    oLblCifras->setText(figuresText(tax) + u'\n'
                        + withholdingText(payroll::IsrWithholding(employee, before, tax.tariff.brackets,
                                                                  tax.figures)));
    // The returned lines replace the grid and include the ISR result.
    showLines(payroll::WithIsr(employee, before, tax.tariff.brackets, tax.figures));
    // The only place that enables saving; it also disables the ISR button until something changes
    // again.
    oButton1->setEnabled(true);
    oBtnBmp1->setEnabled(false);
}

void FrmCalculo::setPeriod(qint64 periodId, qint64 codigo)
{
    db::DataSource source;
    // An unknown period leaves the form as it was, still outside period mode.
    const std::optional<db::StoredPeriod> period = db::PeriodById(source, periodId);
    if (!period)
        return;
    periodId_ = periodId;
    // Days counted inclusively: 16 to 31 gives 15 + 1 = 16.
    periodDays_ = int(period->start.daysTo(period->end)) + 1;
    const QString shown = QStringLiteral("dd/MM/yyyy");
    setWindowTitle(QStringLiteral("Cálculo de Importes - Periodo %1 (%2 al %3)")
                       .arg(period->number)
                       .arg(period->start.toString(shown), period->end.toString(shown)));
    // The period's payment date gives the figures; it is changed in the periods window.
    oFchPago->setValue(period->payment);
    // Fixed here, so paymentDateChanged cannot change the figures in period mode.
    oFchPago->setEnabled(false);
    // Selects the employee's row when found; with no match the selection stays.
    for (int r = 0; r < oArrBrowEmp->rowCount(); ++r)
        if (oArrBrowEmp->cell(r, 0).toLongLong() == codigo) {
            oArrBrowEmp->selectRow(r);
            break;
        }
    QList<PayrollLine> stored;
    // Loads only this period's stored lines for the employee.
    for (const db::PayrollRow& row : db::PeriodLinesOf(source, periodId, codigo))
        stored << payroll::LineOf(row);
    showLines(stored);
    // Stored lines are not new work, so closing does not ask.
    unsaved_ = false;
    // The stored ISR must be recalculated before this period can be saved again.
    isrOutOfDate();
}

void FrmCalculo::grabaImptes()
{
    const QList<PayrollLine> list = lines();
    qint64 code = 0;
    // Every line must belong to one employee; a mix stops the save before anything is written.
    if (!list.isEmpty()) {
        code = list.first().codigo;
        for (const PayrollLine& l : list)
            if (l.codigo != code) {
                ui::MsgStop(QStringLiteral("Las líneas en pantalla son de varios empleados; no se grabó nada. "
                                           "Pulse \"Calcular Importe\" para empezar de nuevo."));
                return;
            }
    } else {
        // With no lines, the selected employee's code is used and an empty list is passed on for
        // him.
        payroll::EmployeePay employee;
        if (!selectedEmployee(&employee))
            return;
        code = employee.codigo;
    }
    // The lines remember the payment date whose figures they were computed with.
    const QList<db::PayrollRow> rows = payroll::StoredRows(list, oFchPago->value());
    // In a period, the period store decides and gives the reason on refusal; otherwise the
    // employee's lines are replaced.
    db::DataSource source;
    if (periodId_ > 0) {
        QString reason;
        if (!payroll::StoreEmployeePeriod(source, periodId_, code, rows, &reason)) {
            ui::MsgStop(reason);
            return;
        }
    } else if (!db::ReplacePayrollLines(source, code, rows)) {
        ui::MsgStop(QStringLiteral("No se grabaron los importes; el empleado conserva las líneas que tenía "
                                   "grabadas."));
        return;
    }
    // After success the work is saved, so accept() closes without the reject() question.
    ui::MsgInfo(QStringLiteral("Datos Registrados con Exito!!"));
    ActualizaTotales();
    unsaved_ = false;
    // Goes through done(), which empties the grid.
    accept();
}

void FrmCalculo::reject()
{
    // Esc, "Salir" and the close box all come here: a calculation is not thrown away unasked.
    if (unsaved_ && !lines().isEmpty()
        && !ui::MsgNoYes(QStringLiteral("Las líneas en pantalla del empleado %1 no se han grabado.\n"
                                        "¿Salir sin grabarlas?")
                             .arg(lines().first().codigo),
                         QStringLiteral("Cálculo sin grabar")))
        return;
    // Reached only with nothing unsaved or after the operator agrees to leave.
    QDialog::reject();
}

void FrmCalculo::CierraCalculo()
{
    // Lines not saved are dropped with the form.
    oArrayBrowCalculo->setArray({});
}

void FrmCalculo::done(int result)
{
    // Runs for every close, accepted or rejected, before the dialog finishes.
    CierraCalculo();
    QDialog::done(result);
}

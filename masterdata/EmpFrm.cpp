/*
 * Keeps the employee master list: a grid filled from the employee query with the editing fields
 * under it. Typing a code and leaving the field, or double-clicking a name in the grid, fills the
 * fields from that employee's row, or, for an unknown code the operator agrees to add, clears them
 * for a new one. Leaving RFC, CURP, NSS, fiscal postal code or bank account writes that field's
 * problem in the red hint beside it. GrabaDatos checks the bonus rates and the SAT data, builds a
 * db::Employee from the controls, then updates or inserts it depending on whether the code is
 * already stored. Each lookup opens its own db::DataSource and re-reads the whole employee query.
 */
#include "masterdata/EmpFrm.h"

#include "masterdata/Fields.h"
#include "masterdata/Resources.h"
#include "payroll/Calculo.h"

#include "cfdi/Recibo.h"
#include "db/DataSource.h"
#include "db/MasterData.h"
#include "db/Queries.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <tuple>

namespace {
// Columns of the employee query, in select-list order.
enum Col {
    kCodigo, kNombre, kRfc, kCurp, kFchAlta, kNss, kTipoEmp, kJornada, kTipoCont, kDepto,
    kPuesto, kSbc, kSdi, kBanco, kPeriodo, kCtaBco, kRegContran, kEdosern, kZonaFrontera, kCpFiscal
};

// New employees start in the 15th state of the list (Estado de México in the delivered list).
constexpr int kNewEmployeeState = 15;

// The employee query's row whose Codigo equals `code`; empty when none.
QVariantList findEmployee(qint64 code)
{
    // Reads the full employee query on every call and scans it in order, so the first row with
    // that code wins. Empty rows are skipped, which also keeps at(kCodigo) inside the row.
    db::DataSource source;
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kEmployees)))
        if (!row.isEmpty() && row.at(kCodigo).toLongLong() == code)
            return row;
    return {};
}

// The hint stays invisible while its text is empty; checkSatPattern fills or clears it.
QLabel* hintLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->setWordWrap(true);
    return label;
}
}  // namespace

// CArga_Datos must follow buildControls, because it fills the grid and the bank and state lists
// that buildControls creates.
FrmEmp::FrmEmp(QWidget* parent) : QDialog(parent)
{
    masterdata::InitResources();
    setObjectName(QStringLiteral("FrmEmp"));
    setWindowTitle(QStringLiteral("Empleados"));
    buildControls();
    CArga_Datos();
}

void FrmEmp::buildControls()
{
    oArrBrwEmp = new ui::ArrayBrowse(this);
    oArrBrwEmp->setObjectName(QStringLiteral("oArrBrwEmp"));
    oArrBrwEmp->setRecordSelector(true);
    oArrBrwEmp->setFilterBar(true);
    // Numbers are right-aligned and texts left-aligned. Hidden columns keep their place, so grid
    // column indexes stay equal to the Col enum.
    auto column = [](const QString& header, const QString& picture, bool number, bool hidden) {
        ui::BrowseColumn c;
        c.header = header;
        c.picture = picture;
        c.alignment = number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        c.hidden = hidden;
        return c;
    };
    const QString salary = QStringLiteral("99,999,999.99");
    // Twenty columns in the Col order. The unnamed hidden ones hold bank, period, account, regime
    // position, state position and border zone, which fillFromRow reads back by index.
    oArrBrwEmp->setColumns({
        column(QStringLiteral("Codigo"), {}, true, false),
        column(QStringLiteral("Nombre"), {}, false, false),
        column(QStringLiteral("RFC"), {}, false, false),
        column(QStringLiteral("CURP"), {}, false, false),
        column(QStringLiteral("FECHA ALTA"), {}, false, false),
        column(QStringLiteral("NSS"), {}, false, false),
        column(QStringLiteral("TIPOEMP"), {}, true, true),
        column(QStringLiteral("JORNADA"), {}, true, true),
        column(QStringLiteral("CONTRATO"), {}, true, true),
        column(QStringLiteral("DEPTO"), {}, false, false),
        column(QStringLiteral("PUESTO"), {}, false, false),
        column(QStringLiteral("SBC"), salary, true, false),
        column(QStringLiteral("Sueldo Diario"), salary, true, false),
        column({}, {}, true, true),
        column({}, {}, true, true),
        column({}, {}, false, true),
        column({}, {}, true, true),
        column({}, {}, true, true),
        column({}, {}, true, true),
        column(QStringLiteral("C.P. Fiscal"), {}, false, false),
    });
    // Only a double-click on the Nombre column loads the row; a double-click on any other column
    // does nothing.
    connect(oArrBrwEmp, &ui::ArrayBrowse::doubleClicked, this, [this](int column) {
        if (column == kNombre)
            MuestraDatos();
    });
    connect(oArrBrwEmp, &ui::ArrayBrowse::deletePressed, this, &FrmEmp::DeleEmp);

    oNumEmp = ui::NewTextEdit(this, "oNumEmp", false);
    // Codigo is an integer key: a code typed with letters would be a row no lookup finds.
    oNumEmp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[0-9]{0,9}")), oNumEmp));
    oNomEmp = ui::NewTextEdit(this, "oNomEmp", true);
    oRfc = ui::NewTextEdit(this, "oRfc", true);
    oCurp = ui::NewTextEdit(this, "oCurp", true);
    oDteFchAlta = new ui::DatePicker(this);
    oDteFchAlta->setObjectName(QStringLiteral("oDteFchAlta"));
    oNss = ui::NewTextEdit(this, "oNss", false);
    oCbxTipoEmpleado = ui::NewComboBox(this, "oCbxTipoEmpleado", masterdata::EmployeeTypes());
    oCbxJornada = ui::NewComboBox(this, "oCbxJornada", masterdata::WorkdayTypes());
    oCbxTipoContrato = ui::NewComboBox(this, "oCbxTipoContrato", masterdata::ContractTypes());
    oDepto = ui::NewTextEdit(this, "oDepto", true);
    oPuesto = ui::NewTextEdit(this, "oPuesto", true);
    oCmbboxPeriodo = ui::NewComboBox(this, "oCmbboxPeriodo", masterdata::Periodicities());
    oCmbboxRegimenContratado = ui::NewComboBox(this, "oCmbboxRegimenContratado", masterdata::ContractedRegimes());
    oCmbboxEstados = ui::NewComboBox(this, "oCmbboxEstados");
    oSbc = ui::NewMaskEdit(this, "oSbc", QStringLiteral("99,999,999.99"));
    oSDia = ui::NewMaskEdit(this, "oSDia", QStringLiteral("##,###,###.##"));
    oCmbboxBancos = ui::NewComboBox(this, "oCmbboxBancos");
    oCtaBanco = ui::NewTextEdit(this, "oCtaBanco", false);
    oChkFrontera = new QCheckBox(QStringLiteral("Zona fronteriza norte"), this);
    oChkFrontera->setObjectName(QStringLiteral("oChkFrontera"));
    oChkFrontera->setToolTip(QStringLiteral("Trabaja en la zona libre de la frontera norte: su salario mínimo es el "
                                            "de esa zona (vales de despensa y exención de ISR)."));
    oLblAvisoRfc = hintLabel(this, "oLblAvisoRfc");
    oLblAvisoCurp = hintLabel(this, "oLblAvisoCurp");
    oLblAvisoNss = hintLabel(this, "oLblAvisoNss");
    oCpFiscal = ui::NewTextEdit(this, "oCpFiscal");
    oCpFiscal->setMaxLength(5);
    oCpFiscal->setToolTip(QStringLiteral("El del domicilio fiscal, tal como está en la constancia de situación fiscal "
                                         "del trabajador: el CFDI 4.0 lo compara con los registros del SAT, igual que "
                                         "el nombre (escríbalo en mayúsculas y como está registrado)."));
    oLblAvisoCp = hintLabel(this, "oLblAvisoCp");
    oLblAvisoCuenta = hintLabel(this, "oLblAvisoCuenta");
    oCtaBanco->setToolTip(QStringLiteral("10 u 11 dígitos (cuenta), 16 (tarjeta) o 18 (CLABE). Con una CLABE el recibo "
                                         "no lleva el banco: la CLABE ya lo indica."));

    // Each focus-out re-runs its check and replaces the previous hint, so a corrected value clears
    // its warning at once.
    connect(oNumEmp, &ui::TextEdit::focusLeft, this, &FrmEmp::Valida_Emp);
    connect(oCmbboxBancos, &ui::ComboBox::focusLeft, this, &FrmEmp::validaBco);
    connect(oRfc, &ui::TextEdit::focusLeft, this,
            [this] { checkSatPattern(oRfc, oLblAvisoRfc, &masterdata::RfcProblem); });
    connect(oCurp, &ui::TextEdit::focusLeft, this,
            [this] { checkSatPattern(oCurp, oLblAvisoCurp, &masterdata::CurpProblem); });
    connect(oNss, &ui::TextEdit::focusLeft, this,
            [this] { checkSatPattern(oNss, oLblAvisoNss, &masterdata::NssProblem); });
    connect(oCpFiscal, &ui::TextEdit::focusLeft, this,
            [this] { checkSatPattern(oCpFiscal, oLblAvisoCp, &masterdata::PostalCodeProblem); });
    connect(oCtaBanco, &ui::TextEdit::focusLeft, this,
            [this] { checkSatPattern(oCtaBanco, oLblAvisoCuenta, &masterdata::AccountProblem); });

    // Ticking a bonus proposes the usual rate; the box is his to change.
    auto bonus = [this](const char* boxName, const QString& caption, const char* rateName, const QString& usual,
                        QCheckBox** box, ui::TextEdit** rate) {
        *box = new QCheckBox(caption, this);
        (*box)->setObjectName(QLatin1String(boxName));
        *rate = ui::NewTextEdit(this, rateName);
        (*rate)->setMaxLength(6);
        (*rate)->setMaximumWidth(70);
        (*rate)->setToolTip(QStringLiteral("Por ciento: 10 es el 10 %."));
        (*rate)->setEnabled(false);
        // The rate is enabled only while its box is ticked. The usual rate is proposed only when
        // the rate is blank, so a rate typed earlier survives unticking and ticking again.
        // Example: ticking Puntualidad with an empty rate puts 10.
        connect(*box, &QCheckBox::clicked, this, [box, rate, usual] {
            (*rate)->setEnabled((*box)->isChecked());
            if ((*box)->isChecked() && (*rate)->text().trimmed().isEmpty())
                (*rate)->setText(usual);
        });
    };
    // Usual rates: 10 for punctuality, 10 for attendance, 40 for vouchers.
    bonus("oChkbxPPun", QStringLiteral("Premio de Puntualidad"), "oValorPPun", QStringLiteral("10"), &oChkbxPPun,
          &oValorPPun);
    bonus("oChkbxPAsis", QStringLiteral("Premio de Asistencia"), "oValorPAsis", QStringLiteral("10"), &oChkbxPAsis,
          &oValorPAsis);
    bonus("oChckbxDespensa", QStringLiteral("Despensa en Efectivo/Vales"), "oValorDespensa", QStringLiteral("40"),
          &oChckbxDespensa, &oValorDespensa);

    oBtnBmp1 = ui::NewButton(this, "oBtnBmp1", QStringLiteral("Grabar"), QIcon(QStringLiteral(":/masterdata/Aceptar")));
    oBtnBmp2 = ui::NewButton(this, "oBtnBmp2", QStringLiteral("Terminar"), QIcon(QStringLiteral(":/images/Elimina2")));
    connect(oBtnBmp1, &QPushButton::clicked, this, &FrmEmp::GrabaDatos);
    connect(oBtnBmp2, &QPushButton::clicked, this, &FrmEmp::Terminar);

    // Two columns of label/control pairs under the grid, in the operator's typing order.
    auto* fields = new QGridLayout;
    // add shares this row counter by reference. Each side takes three grid columns (label,
    // control, hint): the left side uses 0 to 2 and the right side 3 to 5.
    int row = 0;
    auto add = [&](int column, const QString& caption, QWidget* control, QLabel* hint = nullptr) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        fields->addWidget(label, row, column * 3);
        fields->addWidget(control, row, column * 3 + 1);
        if (hint)
            fields->addWidget(hint, row, column * 3 + 2);
    };
    add(0, QStringLiteral("Codigo"), oNumEmp);
    add(1, QStringLiteral("Tipo Empleado"), oCbxTipoEmpleado);
    ++row;
    add(0, QStringLiteral("Nombre:"), oNomEmp);
    add(1, QStringLiteral("Tipo de Jornada:"), oCbxJornada);
    ++row;
    add(0, QStringLiteral("RFC:"), oRfc, oLblAvisoRfc);
    add(1, QStringLiteral("Tipo de Contrato:"), oCbxTipoContrato);
    ++row;
    add(0, QStringLiteral("CURP:"), oCurp, oLblAvisoCurp);
    add(1, QStringLiteral("Periodicidad de Pago :"), oCmbboxPeriodo);
    ++row;
    add(0, QStringLiteral("Fecha Alta:"), oDteFchAlta);
    add(1, QStringLiteral("Regimen Contratado:"), oCmbboxRegimenContratado);
    ++row;
    add(0, QStringLiteral("N.S.S.:"), oNss, oLblAvisoNss);
    add(1, QStringLiteral("Estado"), oCmbboxEstados);
    ++row;
    add(0, QStringLiteral("Departamento"), oDepto);
    add(1, QStringLiteral("Salario Base de Cotizacion"), oSbc);
    ++row;
    add(0, QStringLiteral("Puesto"), oPuesto);
    add(1, QStringLiteral("Salario Diario"), oSDia);
    ++row;
    add(0, QStringLiteral("Banco:"), oCmbboxBancos);
    add(1, QStringLiteral("Cuenta Bancaria:"), oCtaBanco, oLblAvisoCuenta);
    ++row;
    add(0, QStringLiteral("C.P. Fiscal:"), oCpFiscal, oLblAvisoCp);
    // Column 4 is the right side's control slot, so the checkbox lines up under the right-hand
    // controls without a label.
    fields->addWidget(oChkFrontera, row, 4);
    ++row;
    auto* granted = new QHBoxLayout;
    granted->addWidget(new QLabel(QStringLiteral("El cálculo le propone:"), this));
    for (auto [box, rate] : {std::pair{oChkbxPPun, oValorPPun}, std::pair{oChkbxPAsis, oValorPAsis},
                             std::pair{oChckbxDespensa, oValorDespensa}}) {
        granted->addSpacing(12);
        granted->addWidget(box);
        granted->addWidget(rate);
        granted->addWidget(new QLabel(QStringLiteral("%"), this));
    }
    granted->addStretch(1);
    // The bonus row spans all six grid columns, under both sides.
    fields->addLayout(granted, row, 0, 1, 6);
    // Extra width goes to the two control columns and to the left hint column.
    fields->setColumnStretch(1, 3);
    fields->setColumnStretch(2, 2);
    fields->setColumnStretch(4, 3);
    oNomEmp->setMinimumWidth(320);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(oBtnBmp1);
    buttons->addWidget(oBtnBmp2);

    // Tab and Enter read each column top to bottom, the left one first.
    const QList<QWidget*> order{oNumEmp,  oNomEmp,          oRfc,              oCurp,           oDteFchAlta,
                                oNss,     oDepto,           oPuesto,           oCmbboxBancos,   oCpFiscal,
                                oCbxTipoEmpleado, oCbxJornada, oCbxTipoContrato, oCmbboxPeriodo,
                                oCmbboxRegimenContratado, oCmbboxEstados, oSbc, oSDia, oCtaBanco, oChkFrontera,
                                oChkbxPPun, oValorPPun, oChkbxPAsis, oValorPAsis, oChckbxDespensa, oValorDespensa,
                                oBtnBmp1, oBtnBmp2};
    // Each widget is chained to the one before it: 28 widgets give 27 links, starting with code to
    // name.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    auto* layout = new QVBoxLayout(this);
    // Stretch 1 lets the grid take any extra height while the fields keep their size.
    layout->addWidget(oArrBrwEmp, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(1240, 680);
}

// One connection serves the three queries. The grid is replaced as a whole, so a reload also drops
// rows deleted elsewhere.
void FrmEmp::CArga_Datos()
{
    db::DataSource source;
    const db::Rows employees = source.QueryArray(QString::fromLatin1(db::queries::kEmployees));
    const db::Rows banks = source.QueryArray(QString::fromLatin1(db::queries::kBanks));
    const db::Rows states = source.QueryArray(QString::fromLatin1(db::queries::kStates));

    oArrBrwEmp->setArray(employees);

    QStringList bankItems;
    // value() instead of at() makes a short row give empty strings rather than reading past its
    // end.
    for (const QVariantList& b : banks)
        bankItems << masterdata::BankItem(b.value(0).toString(), b.value(1).toString());
    QStringList stateItems;
    for (const QVariantList& s : states)
        stateItems << masterdata::StateItem(s.value(0).toString(), s.value(1).toString(), s.value(2).toString());
    // Rebuilt lists keep the shown choice where it still exists.
    const int bank = oCmbboxBancos->position();
    const int state = oCmbboxEstados->position();
    oCmbboxBancos->setItems(bankItems);
    oCmbboxEstados->setItems(stateItems);
    // A position of 0 or less falls back to item 1, so a list never shows no choice after loading.
    oCmbboxBancos->setPosition(bank > 0 ? bank : 1);
    oCmbboxEstados->setPosition(state > 0 ? state : 1);
}

// Combos are set from the stored positions, so the stored numbers index the lists in their current
// order. The border box is ticked only when the column is exactly 1. All five hints are recomputed
// afterwards, so warnings from the previous employee do not remain.
void FrmEmp::fillFromRow(const QVariantList& row)
{
    oNumEmp->setText(row.value(kCodigo).toString());
    oNomEmp->setText(row.value(kNombre).toString());
    oRfc->setText(row.value(kRfc).toString());
    oCurp->setText(row.value(kCurp).toString());
    oDteFchAlta->setValue(row.value(kFchAlta).toDate());
    oNss->setText(row.value(kNss).toString());
    oCbxTipoEmpleado->setPosition(row.value(kTipoEmp).toInt());
    oCbxJornada->setPosition(row.value(kJornada).toInt());
    oCbxTipoContrato->setPosition(row.value(kTipoCont).toInt());
    oDepto->setText(row.value(kDepto).toString());
    oPuesto->setText(row.value(kPuesto).toString());
    oSbc->setValue(row.value(kSbc).toDouble());
    oSDia->setValue(row.value(kSdi).toDouble());
    oCmbboxBancos->setPosition(row.value(kBanco).toInt());
    oCmbboxPeriodo->setPosition(row.value(kPeriodo).toInt());
    oCtaBanco->setText(row.value(kCtaBco).toString());
    oCmbboxRegimenContratado->setPosition(row.value(kRegContran).toInt());
    oCmbboxEstados->setPosition(row.value(kEdosern).toInt());
    oChkFrontera->setChecked(row.value(kZonaFrontera).toInt() == 1);
    oCpFiscal->setText(row.value(kCpFiscal).toString());
    {
        db::DataSource source;
        // The block closes this connection as soon as the bonuses are read.
        showBonuses(db::BonusesOf(source, row.value(kCodigo).toLongLong()));
    }
    checkSatPattern(oCpFiscal, oLblAvisoCp, &masterdata::PostalCodeProblem);
    checkSatPattern(oRfc, oLblAvisoRfc, &masterdata::RfcProblem);
    checkSatPattern(oCurp, oLblAvisoCurp, &masterdata::CurpProblem);
    checkSatPattern(oNss, oLblAvisoNss, &masterdata::NssProblem);
    checkSatPattern(oCtaBanco, oLblAvisoCuenta, &masterdata::AccountProblem);
}

void FrmEmp::MuestraDatos()
{
    // A negative row means nothing is selected.
    const int current = oArrBrwEmp->currentRow();
    if (current < 0)
        return;
    // The fields are filled from the grid's copy of the row; the fresh lookup only confirms the
    // employee still exists.
    const QVariantList row = oArrBrwEmp->record(current);
    // The employee may have been deleted meanwhile (another copy of the program).
    if (findEmployee(row.value(kCodigo).toLongLong()).isEmpty())
        return;
    fillFromRow(row);
}

// The typed code in oNumEmp is left untouched, because it becomes the new employee's key. NSS
// starts as "0", every list except the state starts at item 1, and the state starts at
// kNewEmployeeState.
void FrmEmp::prepareNewEmployee()
{
    oNomEmp->clear();
    oRfc->clear();
    oCurp->clear();
    oDepto->clear();
    oPuesto->clear();
    oCtaBanco->clear();
    oDteFchAlta->setValue(QDate::currentDate());
    oNss->setText(QStringLiteral("0"));
    oSbc->setValue(0);
    oSDia->setValue(0);
    oChkFrontera->setChecked(false);
    oCpFiscal->clear();
    showBonuses({});
    for (ui::ComboBox* box : {oCbxTipoEmpleado, oCbxJornada, oCbxTipoContrato, oCmbboxBancos,
                              oCmbboxPeriodo, oCmbboxRegimenContratado})
        box->setPosition(1);
    oCmbboxEstados->setPosition(kNewEmployeeState);
    for (QLabel* hint : {oLblAvisoRfc, oLblAvisoCurp, oLblAvisoNss, oLblAvisoCp, oLblAvisoCuenta})
        hint->clear();
}

// Each rate field is enabled only when its box is ticked, the same rule the click handler in
// buildControls keeps.
void FrmEmp::showBonuses(const db::EmployeeBonuses& b)
{
    for (auto [box, rate, on, text] : {std::tuple{oChkbxPPun, oValorPPun, b.punctuality, b.punctualityRate},
                                       std::tuple{oChkbxPAsis, oValorPAsis, b.attendance, b.attendanceRate},
                                       std::tuple{oChckbxDespensa, oValorDespensa, b.vouchers, b.vouchersRate}}) {
        box->setChecked(on);
        rate->setText(text);
        rate->setEnabled(on);
    }
}

// Rates are trimmed. An unticked box still carries its rate text, so the stored text survives
// until it is edited.
db::EmployeeBonuses FrmEmp::bonuses() const
{
    db::EmployeeBonuses b;
    b.punctuality = oChkbxPPun->isChecked();
    b.punctualityRate = oValorPPun->text().trimmed();
    b.attendance = oChkbxPAsis->isChecked();
    b.attendanceRate = oValorPAsis->text().trimmed();
    b.vouchers = oChckbxDespensa->isChecked();
    b.vouchersRate = oValorDespensa->text().trimmed();
    return b;
}

// Boxes are judged in the order punctuality, attendance, vouchers. The first ticked box whose rate
// BonusRateProblem rejects stops the save, with its caption before the problem and the focus on
// its rate. An unticked box's rate is never judged.
bool FrmEmp::bonusRateRefused()
{
    for (auto [box, rate] : {std::pair{oChkbxPPun, oValorPPun}, std::pair{oChkbxPAsis, oValorPAsis},
                             std::pair{oChckbxDespensa, oValorDespensa}})
        if (const QString problem = payroll::BonusRateProblem(rate->text()); box->isChecked() && !problem.isEmpty()) {
            ui::MsgStop(QStringLiteral("%1: %2").arg(box->text(), problem));
            rate->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

// Runs on every focus-out of the code field. A found code fills the form; for an unknown code,
// declining the question leaves the fields as they are.
void FrmEmp::Valida_Emp()
{
    const QVariantList row = findEmployee(masterdata::CodeValue(oNumEmp->text()));
    if (!row.isEmpty()) {
        fillFromRow(row);
        return;
    }
    if (ui::MsgYesNo(oNumEmp->text(), QStringLiteral("Empleado No Existe,!Desea dar de Alta¡")))
        prepareNewEmployee();
}

void FrmEmp::validaBco()
{
    // Every item of the list is a real bank, the first one too: none goes without its account.
    // The focus stays where the operator sent it, so Enter and Tab keep the form's order.
    oCtaBanco->setEnabled(true);
}

// The problem function returns an empty text for an acceptable value, which clears the hint.
void FrmEmp::checkSatPattern(ui::TextEdit* box, QLabel* hint, QString (*problem)(const QString&))
{
    hint->setText(problem(box->text()));
}

// Every item is formatted as "- field: problem", and a colon is added only when the field name
// lacks one. Example: "RFC" gives "- RFC: …", while "RFC:" is kept as it is.
QStringList FrmEmp::dataProblems() const
{
    QStringList out;
    for (const cfdi::FieldProblem& p : cfdi::EmployeeDataProblems(oRfc->text(), oCurp->text(), oNss->text(),
                                                                   oCtaBanco->text(), oSDia->value(), false))
        out << QStringLiteral("- %1 %2").arg(p.field.endsWith(u':') ? p.field : p.field + u':', p.problem);
    // One that is not five digits is refused by every 4.0 receipt; an empty one too, so it is
    // asked about where the company issues 4.0 (a 3.3 receipt goes without it).
    if (!oCpFiscal->text().trimmed().isEmpty()) {
        // A blank postal code is reported only when the company's receipt data can be read and its
        // version is CFDI 4.0. If the read fails, nothing is reported.
        if (const QString problem = masterdata::PostalCodeProblem(oCpFiscal->text()); !problem.isEmpty())
            out << QStringLiteral("- C.P. Fiscal: %1").arg(problem);
    } else if (cfdi::ReceiptCompany company; cfdi::ReadReceiptCompany(&company) && company.version == cfdi::kCfdi40) {
        out << QStringLiteral("- C.P. Fiscal: falta; los recibos CFDI 4.0 lo piden.");
    }
    return out;
}

// Whether the employee already exists is decided from the typed code before any question is asked.
// A refused bonus rate always stops the save; SAT data problems only stop it if the operator
// answers no.
void FrmEmp::GrabaDatos()
{
    const qint64 code = masterdata::CodeValue(oNumEmp->text());
    const bool existing = !findEmployee(code).isEmpty();

    if (bonusRateRefused())
        return;
    // A record may be stored half done, but never unnoticed: no receipt can be stamped for it.
    if (const QStringList problems = dataProblems(); !problems.isEmpty()
        && !ui::MsgNoYes(QStringLiteral("Estos datos no cumplen con el SAT y no se le podrá timbrar un recibo hasta "
                                        "corregirlos:\n\n%1\n\n¿Guardar el registro de todos modos?")
                             .arg(problems.join(u'\n')),
                         QStringLiteral("Datos incompletos")))
        return;

    db::Employee e;
    e.codigo = code;
    e.nombre = oNomEmp->text();
    e.rfc = oRfc->text();
    e.curp = oCurp->text();
    e.fchAlta = oDteFchAlta->value();
    e.nss = oNss->text();
    // Lists are stored by position, and for bank, period, regime and state also by their shown
    // text, so both must come from the same list order that fillFromRow assumes.
    e.tipoemp = oCbxTipoEmpleado->position();
    e.jornada = oCbxJornada->position();
    e.tipoCont = oCbxTipoContrato->position();
    e.depto = oDepto->text();
    e.puesto = oPuesto->text();
    e.sbc = oSbc->value();
    e.sdi = oSDia->value();
    e.banco = oCmbboxBancos->position();
    e.bancotxt = oCmbboxBancos->text();
    e.periodo = oCmbboxPeriodo->position();
    e.periodotxt = oCmbboxPeriodo->text();
    e.ctaBco = oCtaBanco->text();
    e.regcontrat = oCmbboxRegimenContratado->text();
    e.regcontran = oCmbboxRegimenContratado->position();
    e.edosern = oCmbboxEstados->position();
    e.edoserTxt = oCmbboxEstados->text();
    e.paisContra = oCmbboxEstados->text();
    e.zonaFrontera = oChkFrontera->isChecked();
    e.cpFiscal = oCpFiscal->text().trimmed();
    e.bonuses = bonuses();

    db::DataSource source;
    bool written = false;
    bool failed = false;
    if (existing) {
        // An existing code is updated without a confirmation question and keeps its texts as
        // typed.
        written = db::UpdateEmployee(source, e);
        failed = !written;
    } else if (ui::MsgYesNo(oNomEmp->text(), QStringLiteral("Desea Guardar el Registro!¡"))) {
        // A new record is stored without the blanks around its free texts and list texts.
        for (QString* s : {&e.nss, &e.depto, &e.puesto, &e.ctaBco, &e.bancotxt, &e.periodotxt,
                           &e.regcontrat, &e.edoserTxt, &e.paisContra})
            *s = s->trimmed();
        // Inserted only after the operator confirms; failed is set only when the insert itself
        // returns false.
        written = db::InsertEmployee(source, e);
        failed = !written;
    }
    // The data layer has already shown why a statement failed; closing now would throw away
    // what the operator typed.
    if (failed)
        return;
    // written is false here only when the operator declined a new record; the dialog then closes
    // without the message.
    if (written)
        ui::MsgInfo(QStringLiteral("DATOS GUARDADOS EXITOSAMENTE"));
    accept();
}

// Code and name come from the grid's cells for the selected row. The reload at the end runs even
// when the operator declines or the delete fails, so the grid is re-read from the database either
// way.
void FrmEmp::DeleEmp()
{
    const int current = oArrBrwEmp->currentRow();
    if (current < 0)
        return;
    const qint64 code = oArrBrwEmp->cell(current, kCodigo).toLongLong();
    const QString name = oArrBrwEmp->cell(current, kNombre).toString();
    if (ui::MsgYesNo(QStringLiteral("Deseas Eliminar el Registro ") + name)) {
        db::DataSource source;
        if (db::DeleteEmployee(source, code))
            ui::MsgInfo(QStringLiteral("Registro Eliminado"));
    }
    CArga_Datos();
}

// Rejecting lets the caller tell closing without saving from the accept that follows a save.
void FrmEmp::Terminar() { reject(); }

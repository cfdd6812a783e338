#include "payroll/FrmTExtra.h"

#include "payroll/TiempoExtra.h"

#include "db/DataSource.h"
#include "db/Payroll.h"
#include "db/Queries.h"
#include "ui/AppData.h"
#include "ui/Controls.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace {
// Columns of the employee query used here.
enum { kCodigo = 0, kSdi = 12 };

const QString kHoursPicture = QStringLiteral("9999999999");
const QString kAmountPicture = QStringLiteral("99,999.99");
constexpr int kHoursLength = 10;
constexpr int kAmountLength = 9;

// The hours box takes ten digits but the pricing and the stored row count hours in an int, and
// the three blocks are added up: above this the total would overflow.
constexpr int kMostHours = INT_MAX / 3;

QString key(const char* name) { return QLatin1String(name); }

// The employee query's daily salary for `code`; false when there is no such employee.
bool dailySalaryOf(qint64 code, double* salary)
{
    db::DataSource source;
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(db::queries::kEmployees))) {
        bool ok = false;
        // A row without a code must not stand for employee 0.
        if (row.value(kCodigo).toLongLong(&ok) == code && ok) {
            *salary = row.value(kSdi).toDouble();
            return true;
        }
    }
    return false;
}

// The hours typed, brought within what can be priced and stored; the box is corrected so that it
// shows what was actually priced.
int hoursIn(ui::MaskEdit* box)
{
    if (box->value() > kMostHours)
        box->setValue(kMostHours);
    return int(box->value());
}
}  // namespace

FrmTExtra::FrmTExtra(QWidget* parent, int periodDays) : QDialog(parent), periodDays_(qMax(1, periodDays))
{
    setObjectName(QStringLiteral("FrmTExtra"));
    setWindowTitle(QStringLiteral("Registro de Tiempo Extra"));
    buildControls();
    // The calculation form reads the total back however this form is closed: before any pricing
    // it must not find the total left by another employee's overtime.
    AppData::instance().setValue(key("nTotExtra"), 0.0);
}

void FrmTExtra::buildControls()
{
    auto* grid = new QGridLayout;
    auto add = [&](int row, int column, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(control, row, column * 2 + 1);
    };
    // Created row by row, left to right: Tab and Enter follow the creation order.
    auto block = [&](int row, const char* day, const char* type, const char* hours, const char* amount,
                     ui::TextEdit*& dayBox, ui::TextEdit*& typeBox, ui::MaskEdit*& hoursBox,
                     ui::MaskEdit*& amountBox) {
        dayBox = ui::NewTextEdit(this, day);
        typeBox = ui::NewTextEdit(this, type);
        typeBox->setText(payroll::OvertimeType(row));
        typeBox->setEnabled(false);
        dayBox->setMinimumWidth(90);
        // The CFDI counts the days on which the hours were worked: a number, not their names.
        dayBox->setValidator(new QIntValidator(0, periodDays_, dayBox));
        dayBox->setToolTip(QStringLiteral("Cuántos días del periodo se trabajaron estas horas: un número de 1 a %1.")
                               .arg(periodDays_));
        typeBox->setMinimumWidth(typeBox->fontMetrics().horizontalAdvance(typeBox->text()) + 16);
        hoursBox = ui::NewMaskEdit(this, hours, kHoursPicture, kHoursLength);
        hoursBox->setValue(0);
        amountBox = ui::NewMaskEdit(this, amount, kAmountPicture, kAmountLength);
        amountBox->setValue(0);
        connect(hoursBox, &ui::MaskEdit::focusLeft, this, &FrmTExtra::calcTXT);
        connect(amountBox, &ui::MaskEdit::focusLeft, this, &FrmTExtra::calcTXT);
        add(row, 0, QStringLiteral("Dias:"), dayBox);
        add(row, 1, QStringLiteral("Tipo"), typeBox);
        add(row, 2, QStringLiteral("Numero de Horas"), hoursBox);
        add(row, 3, QStringLiteral("Importe Pagado"), amountBox);
    };
    block(0, "oDia1", "otipo1", "ohora1", "oimpte1", oDia1, otipo1, ohora1, oimpte1);
    block(1, "odia2", "otipo2", "ohora2", "oimpte2", odia2, otipo2, ohora2, oimpte2);
    block(2, "odia3", "otipo3", "ohora3", "oimpte3", odia3, otipo3, ohora3, oimpte3);

    // The totals follow from the rows; the operator changes the rows, not these.
    oTotHoras = ui::NewMaskEdit(this, "oTotHoras", kHoursPicture, kHoursLength);
    oTotHoras->setValue(0);
    oTotHoras->setEnabled(false);
    oTotImpteTXT = ui::NewMaskEdit(this, "oTotImpteTXT", kAmountPicture, kAmountLength);
    oTotImpteTXT->setValue(0);
    oTotImpteTXT->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Totales"), this), 3, 4, Qt::AlignRight);
    grid->addWidget(oTotHoras, 3, 5);
    grid->addWidget(oTotImpteTXT, 3, 7);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    oButton1 = ui::NewButton(this, "oButton1", QStringLiteral("Guardar"));
    oButton2 = ui::NewButton(this, "oButton2", QStringLiteral("Salir"));
    connect(oButton1, &QPushButton::clicked, this, &FrmTExtra::grabaTXT);
    connect(oButton2, &QPushButton::clicked, this, &FrmTExtra::Salir);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(oButton1);
    buttons->addWidget(oButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(760, 190);
}

void FrmTExtra::calcTXT()
{
    AppData& data = AppData::instance();
    bool ok = false;
    const qint64 code = data.value(key("nNumEmpleado")).toLongLong(&ok);
    double dailySalary = 0;
    if (!ok || !dailySalaryOf(code, &dailySalary))
        return;

    ui::MaskEdit* const hoursBoxes[3] = {ohora1, ohora2, ohora3};
    ui::MaskEdit* const amountBoxes[3] = {oimpte1, oimpte2, oimpte3};
    int hours[3];
    for (int i = 0; i < 3; ++i)
        hours[i] = hoursIn(hoursBoxes[i]);
    const payroll::OvertimePrice price = payroll::PriceOvertime(dailySalary, hours);
    for (int i = 0; i < 3; ++i) {
        amountBoxes[i]->setValue(price.amount[i]);
        // Tab from the hours lands here with the text selected, so typing replaces it; the new
        // value would otherwise leave the cursor at its end, where every digit is refused.
        if (amountBoxes[i]->hasFocus())
            amountBoxes[i]->selectAll();
    }
    oTotHoras->setValue(price.totalHours);
    oTotImpteTXT->setValue(price.totalAmount);
    data.setValue(key("nTotExtra"), price.totalAmount);
}

QString FrmTExtra::daysProblem() const
{
    ui::TextEdit* const dayBoxes[3] = {oDia1, odia2, odia3};
    ui::MaskEdit* const hoursBoxes[3] = {ohora1, ohora2, ohora3};
    for (int i = 0; i < 3; ++i) {
        const QString typed = dayBoxes[i]->text().trimmed();
        // A block without hours and without days is simply not used.
        if (typed.isEmpty() && hoursBoxes[i]->value() == 0)
            continue;
        bool number = false;
        const int days = typed.toInt(&number);
        if (!number || days < 1 || days > periodDays_)
            return QStringLiteral("Los días de las horas %1 deben ser un número entero de 1 a %2: cuántos días del "
                                  "periodo se trabajaron esas horas.")
                .arg(payroll::OvertimeType(i).mid(5).toLower())
                .arg(periodDays_);
    }
    return {};
}

void FrmTExtra::grabaTXT()
{
    if (const QString problem = daysProblem(); !problem.isEmpty()) {
        ui::MsgStop(problem + QStringLiteral(" No se guardó el tiempo extra."));
        return;
    }
    const AppData& data = AppData::instance();
    ui::TextEdit* const dayBoxes[3] = {oDia1, odia2, odia3};
    ui::TextEdit* const typeBoxes[3] = {otipo1, otipo2, otipo3};
    ui::MaskEdit* const hoursBoxes[3] = {ohora1, ohora2, ohora3};
    ui::MaskEdit* const amountBoxes[3] = {oimpte1, oimpte2, oimpte3};

    db::OvertimeRow row;
    row.codigo = data.value(key("nNumEmpleado")).toLongLong();
    row.concepto = data.value(key("cConcepto")).toString().trimmed();
    for (int i = 0; i < 3; ++i) {
        row.dia[i] = dayBoxes[i]->text();
        row.tipo[i] = typeBoxes[i]->text();
        row.hora[i] = hoursIn(hoursBoxes[i]);
        row.impte[i] = ui::RoundHalfAway(amountBoxes[i]->value(), 2);
    }

    bool stored = false;
    {
        db::DataSource source;
        stored = db::ReplaceOvertime(source, row);
    }
    if (stored) {
        accept();
        return;
    }
    // The data layer has already said what failed; this says what it means for the operator.
    ui::MsgStop(QStringLiteral("No se guardó el tiempo extra; se conservan los datos anteriores."));
}

void FrmTExtra::Salir() { reject(); }

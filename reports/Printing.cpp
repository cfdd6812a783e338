#include "reports/Printing.h"

#include "db/PayrollPrint.h"
#include "payroll/Calculo.h"
#include "ui/Format.h"
#include "ui/Report.h"
#include "ui/ReportPages.h"
#include "ui/ReportRows.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace reports {

namespace {

// Columns of db::RegisterEmployees.
enum EmployeeCol {
    eCodigo = 0, eSdi = 8, ePeriodo = 14, eConcepto = 18, eDescripcion = 19, ePagos = 20, eDescuentos = 21,
    eTipo = 22, eColumns = 25
};
// Fields of "Empleado".
enum EmpleadoField {
    fCodigo, fNombre, fRfc, fCurp, fFchAlta, fNss, fDepto, fPuesto, fSdi, fSbc, fJornada, fTipoEmp, fTipoCont, fBanco,
    fPeriodo, fCtaBco, fRegContran, fEdosern, fConcepto, fDescripcion, fPagos, fDescuentos, fTipo, fGrav, fExe,
    fTotPago, fTotDescto, fNeto
};

qint64 cents(const QVariant& value)
{
    return std::llround(ui::RoundHalfAway(value.toDouble(), 2) * 100);
}

QString amount(qint64 cents)
{
    return ui::FormatPicture(double(cents) / 100, kAmountPicture);
}

QString amount(const QVariant& value)
{
    return ui::FormatPicture(value.toDouble(), kAmountPicture);
}

// A line whose every field is empty is the row of an employee without lines.
bool withoutLines(const QVariantList& row)
{
    return row.value(fConcepto).toString().isEmpty() && row.value(fDescripcion).toString().isEmpty() &&
           row.value(fTipo).toString().isEmpty() && row.value(fDescuentos).isNull();
}

}  // namespace

QStringList EmpleadoFields()
{
    return {"codigo",  "Nombre",     "rfc",        "curp",      "fch_alta",    "nss",       "depto",
            "puesto",  "sdi",        "sbc",        "jornada",   "tipoemp",     "tipo_cont", "banco",
            "periodo", "cta_bco",    "RegContran", "Edosern",   "Concepto",    "Descripcion", "Pagos",
            "Descuentos", "tipoConce", "imptegrav", "impteexe", "TotPago",     "TotDescto", "Neto"};
}

QStringList EmpresaFields() { return {"Rfc", "Nombre", "tipocfdi", "regpatron", "FCHINI", "FCHFIN", "FCHPAG"}; }

QStringList NominaFields()
{
    return {"codigo", "Concepto", "Descripcion", "importe", "tipoConce", "imptegrav", "impteexe"};
}

QStringList ResumenPerFields(bool withCodigo)
{
    QStringList fields{"Concepto", "Descripcion", "Percepciones", "Deducciones", "Neto",
                       "Indice",   "TotalPerce",  "TotalDeduc",   "NetoPago"};
    if (withCodigo)
        fields.prepend(QStringLiteral("codigo"));
    return fields;
}

QStringList RegistroFields()
{
    return {"codigo",      "Nombre",      "rfc",      "curp",      "nss",          "depto",       "puesto",
            "periodo",     "SalarioDiario", "Concepto", "Descripcion", "Pagos",      "Descuentos",  "TotPago",
            "TotDescto",   "Neto",        "PrimeraLinea", "UltimaLinea", "SinLineas", "EsPercepcion", "Renglones"};
}

QStringList ResumenFields() { return {"Concepto", "Descripcion", "Percepciones", "Deducciones", "Neto"}; }

QStringList TotalesFields() { return {"Empleados", "TotalPerce", "TotalDeduc", "NetoPago"}; }

QVariantList EmpleadoRow(const db::Row& e, const std::pair<qint64, qint64>* totals)
{
    QVariantList row = e.mid(0, eColumns);
    row.resize(eColumns);
    row[eCodigo] = e.value(eCodigo).toString().trimmed();
    row[ePeriodo] = ui::FormatPicture(payroll::PeriodDays(e.value(ePeriodo).toInt()), kDaysPicture);
    row[ePagos] = amount(e.value(ePagos));
    if (!e.value(eDescuentos).isNull())
        row[eDescuentos] = amount(e.value(eDescuentos));
    if (!totals)
        row << 0 << 0 << 0;
    else
        row << amount(totals->first) << amount(totals->second) << amount(totals->first - totals->second);
    return row;
}

RegisterData::RegisterData()
    : empleado_(std::make_shared<ui::ReportRowSpool>()),
      nomina_(std::make_shared<ui::ReportRowSpool>()),
      registro_(std::make_shared<ui::ReportRowSpool>())
{
}

void RegisterData::addEmpleado(const QVariantList& row)
{
    if (!block_.isEmpty() && block_.first().value(fCodigo).toString() != row.value(fCodigo).toString())
        finish();
    if (block_.isEmpty())
        ++employees_;
    block_.append(row);
    empleado_->append(row);
}

void RegisterData::addNomina(const QVariantList& row)
{
    nomina_->append(row);
}

void RegisterData::finish()
{
    for (const QVariantList& row : RegistroRows(block_))
        registro_->append(row);
    block_.clear();
}

QList<QVariantList> ResumenPerRows(const db::Rows& summary, bool withCodigo)
{
    const int at = withCodigo ? 1 : 0;
    qint64 perceptions = 0;
    qint64 deductions = 0;
    QList<QVariantList> rows;
    rows.reserve(summary.size());
    for (const db::Row& s : summary) {
        const qint64 groupPerceptions = cents(s.value(at + 2));
        const qint64 groupDeductions = cents(s.value(at + 3));
        perceptions += groupPerceptions;
        deductions += groupDeductions;
        QVariantList row;
        if (withCodigo)
            row << s.value(0);
        row << s.value(at) << s.value(at + 1) << amount(groupPerceptions) << amount(groupDeductions)
            << amount(groupPerceptions - groupDeductions) << s.value(at + 4).toInt() << amount(perceptions)
            << amount(deductions) << amount(perceptions - deductions);
        rows.append(row);
    }
    return rows;
}

QVariantList EmpresaRow(const db::Row& company, const RegisterDates& dates)
{
    QVariantList row = company.mid(0, 4);
    row.resize(4);
    row << dates.inicio << dates.fin << dates.pago;
    return row;
}

QList<QVariantList> RegistroRows(const QList<QVariantList>& empleado)
{
    QList<QVariantList> rows;
    rows.reserve(empleado.size());
    for (qsizetype first = 0; first < empleado.size();) {
        const QString code = empleado[first].value(fCodigo).toString();
        qsizetype end = first + 1;
        while (end < empleado.size() && empleado[end].value(fCodigo).toString() == code)
            ++end;
        const bool none = end - first == 1 && withoutLines(empleado[first]);
        // The heading, each line (or the note that there is none) and, with lines, the totals: the
        // rows that the block's code cell spans, and so keeps together on one page.
        const qsizetype spanned = 1 + (none ? 1 : end - first + 1);
        const QString salary = ui::FormatPicture(empleado[first].value(fSdi).toDouble(), kAmountPicture).trimmed();
        for (qsizetype i = first; i < end; ++i) {
            const QVariantList& e = empleado[i];
            rows.append({e.value(fCodigo), e.value(fNombre), e.value(fRfc), e.value(fCurp), e.value(fNss),
                         e.value(fDepto), e.value(fPuesto), e.value(fPeriodo), salary, e.value(fConcepto),
                         e.value(fDescripcion), e.value(fPagos), e.value(fDescuentos), e.value(fTotPago),
                         e.value(fTotDescto), e.value(fNeto), i == first, i == end - 1, none,
                         e.value(fTipo).toString() == payroll::kPerception, spanned});
        }
        first = end;
    }
    return rows;
}

QList<QVariantList> ResumenRows(const QList<QVariantList>& resumenPer, bool withCodigo)
{
    const int at = withCodigo ? 1 : 0;
    // A concept's sum of the other kind is left blank rather than printed as 0.00.
    const auto shown = [](const QVariant& text) { return ui::ParsePicture(text.toString()) == 0 ? QVariant() : text; };
    QList<QVariantList> rows;
    rows.reserve(resumenPer.size());
    for (const QVariantList& r : resumenPer)
        rows.append({r.value(at), r.value(at + 1), shown(r.value(at + 2)), shown(r.value(at + 3)), r.value(at + 4)});
    return rows;
}

QVariantList TotalesRow(qsizetype employees, const QList<QVariantList>& resumenPer, bool withCodigo)
{
    if (resumenPer.isEmpty())
        return {employees, amount(qint64(0)), amount(qint64(0)), amount(qint64(0))};
    const int at = withCodigo ? 1 : 0;
    const QVariantList& last = resumenPer.last();
    return {employees, last.value(at + 6), last.value(at + 7), last.value(at + 8)};
}

RegisterOutcome ReadRegister(db::DataSource& source, int periodicity, const RegisterDates& dates, RegisterData* data)
{
    const db::ReadSnapshot snapshot(source);
    const db::Row company = db::RegisterCompany(source);
    if (company.isEmpty())
        return RegisterOutcome::NoCompany;
    QHash<qint64, std::pair<qint64, qint64>> totals;
    for (const db::Row& t : db::RegisterEmployeeTotals(source, payroll::kPerception))
        totals.insert(t.value(0).toLongLong(), {cents(t.value(1)), cents(t.value(2))});
    // Row by row into the spools: a payroll of many thousand lines is never held whole.
    db::RegisterEmployees(source, periodicity, payroll::kPerception, [&](db::Row&& e) {
        const auto found = totals.constFind(e.value(eCodigo).toLongLong());
        data->addEmpleado(EmpleadoRow(e, found == totals.constEnd() ? nullptr : &*found));
    });
    data->finish();
    const bool one = periodicity != db::kAllPeriodicities;
    if (one && data->empleado()->count() == 0)
        return RegisterOutcome::NoEmployees;
    data->byPeriodicity = one;
    data->empresa = {EmpresaRow(company, dates)};
    db::RegisterLines(source, [&](db::Row&& line) { data->addNomina(line); });
    data->resumenPer = ResumenPerRows(db::RegisterSummary(source, periodicity, payroll::kPerception), one);
    return RegisterOutcome::Ready;
}

void HandToReport(ui::Report& report, const RegisterData& data)
{
    report.AddRows(QStringLiteral("Empleado"), data.empleado(), EmpleadoFields());
    report.AddArray(QStringLiteral("Empresa"), data.empresa, EmpresaFields());
    report.AddRows(QStringLiteral("Nomina"), data.nomina(), NominaFields());
    report.AddArray(QStringLiteral("ResumenPer"), data.resumenPer, ResumenPerFields(data.byPeriodicity));
    report.AddRows(QStringLiteral("Registro"), data.registro(), RegistroFields());
    report.AddArray(QStringLiteral("Resumen"), ResumenRows(data.resumenPer, data.byPeriodicity), ResumenFields());
    report.AddArray(QStringLiteral("Totales"), {TotalesRow(data.employees(), data.resumenPer, data.byPeriodicity)},
                    TotalesFields());
}

QString RegisterTemplatePath()
{
    return QStringLiteral("Reportes\\Zelqor");
}

bool WriteRegisterPage(const QString& folder)
{
    db::DataSource source;
    RegisterData data;
    const QString today = ui::FormatDate(QDate::currentDate());
    if (ReadRegister(source, db::kAllPeriodicities, {today, today, today}, &data) != RegisterOutcome::Ready)
        return false;
    ui::Report report(RegisterTemplatePath());
    HandToReport(report, data);
    const QDir dir(folder);
    if (!report.prepare() || !report.exportPdf(dir.filePath(QStringLiteral("Zelqor.pdf"))))
        return false;
    constexpr double kScale = 120.0 / 96.0;
    QImage page((ui::ReportPages::paperSize() * kScale).toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(kScale, kScale);
    report.paintPage(painter, 0);
    painter.end();
    return page.save(dir.filePath(QStringLiteral("Zelqor.png")));
}

}  // namespace reports

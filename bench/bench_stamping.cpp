// Issues payroll receipts the way the receipt form's "Timbrar" does, minus the preview: the
// company and overtime read from the database, the document library through
// cfdi::IssueReceipt (build, seal with the demo CSD, offline sandbox stamp, XML, QR), the next
// folio, and the receipt's report as the form makes it (cfdi::ReceiptReport: the QR into the
// report image file, the delivered receipt template) exported to PDF.
// The time per receipt is set beside one bare QPdfWriter page painted by hand with the same
// texts and QR, so the figure reads the same on a slow and a fast computer.
//
//   bench_stamping [count=200] [--keep]   (--keep leaves the working folder and prints it)
#include "cfdi/Letras.h"
#include "cfdi/ReceiptIssuer.h"
#include "cfdi/ReceiptReport.h"
#include "cfdi/Recibo.h"
#include "cfdi/StampingAccount.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Paso.h"
#include "db/Payroll.h"
#include "db/Queries.h"
#include "db/Secret.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "ui/Report.h"
#include "ui/ReportPages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both loops run this many extra receipts first and leave them out of every mean and median; with
// the default count of 200 each loop runs 203 times and indices 0 to 2 are dropped.
constexpr int kWarmUp = 3;
// The pass mark is the median whole-path receipt over the median bare page. For example, 30 ms
// against 20 ms gives 1.50 and meets it, while 31 ms against 20 ms gives 1.55 and does not.
constexpr double kAimRatio = 1.5;

double millisecondsSince(Clock::time_point start)
{
    // Elapsed steady-clock time as fractional milliseconds, so steps well under a millisecond are
    // not rounded to zero.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double mean(const std::vector<double>& values)
{
    // Returns 0 for an empty series instead of dividing by zero; the sum is accumulated in double
    // starting from 0.0.
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Takes the values by copy because it sorts them, so the caller's series keeps its per-receipt
// order. An odd count gives the middle value; an even count averages the two middle ones, e.g. {4,
// 1, 3, 2} sorts to {1, 2, 3, 4} and gives 2.5. An empty series gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A relative folder handed to the library as the request's output folder, so where it lands
// follows the current directory, which main points at the run folder before the first receipt.
const QString kReceiptsFolder = QStringLiteral("Recibos");

// Pads on the left with spaces up to width and leaves longer text whole; e.g. folio 42 at width 10
// becomes eight spaces followed by 42.
QString rightAligned(const QString& text, int width) { return text.rightJustified(width, u' '); }

QString readFirstLine(const QString& path)
{
    QFile file(path);
    // Yields only the first line, with surrounding whitespace (including a trailing carriage
    // return) trimmed, or an empty string when the file cannot be opened, which main treats as a
    // missing password.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).trimmed() : QString();
}

// Copies only the top-level plain files; subfolders are not followed, and QFile::copy refuses to
// overwrite an existing target. An empty source folder also returns false, so a run without
// templates stops.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    const QStringList names = source.entryList(QDir::Files);
    for (const QString& name : names)
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    return !names.isEmpty();
}

// A quincena as the calculation leaves it for the form to load: salary and vouchers, social
// security and ISR, the own key defaulting to the SAT code.
QList<cfdi::ReceiptLine> quincenaLines(qint64 codigo)
{
    using cfdi::kDeductionKind;
    using cfdi::kPerceptionKind;
    // One quincena of four lines, two perceptions and two deductions; the vouchers line carries
    // 100 and 50 beside its 150, and datasetsOf later adds those two to print 150 as the
    // perception's amount.
    return {
        {codigo, QStringLiteral("001"), QStringLiteral("Sueldos, Salarios Rayas y Jornales"), 4500, 0,
         QStringLiteral("001"), kPerceptionKind, 4500},
        {codigo, QStringLiteral("029"), QStringLiteral("Vales de despensa"), 100, 50, QStringLiteral("029"),
         kPerceptionKind, 150},
        {codigo, QStringLiteral("001"), QStringLiteral("Seguridad social"), 0, 0, QStringLiteral("001"), kDeductionKind,
         117.07},
        {codigo, QStringLiteral("002"), QStringLiteral("ISR"), 0, 0, QStringLiteral("002"), kDeductionKind, 420.25},
    };
}

// Fixed for the run, as the form's fields stay put between presses of "Timbrar".
struct FormState {
    // The first employee ReadReceiptEmployees returns; its codigo also keys every line and the
    // overtime query.
    cfdi::ReceiptEmployee employee;
    QList<cfdi::ReceiptLine> lines;
    // start and end bound the period and both count as paid days, so main's end minus 14 days
    // makes 15 days paid.
    QDate start;
    QDate end;
    // The payment date, which main sets equal to the period's end.
    QDate payment;
};

// TimbraReciboCfdi up to the library call. The stamping account is the sandbox itself rather
// than the user's settings, so the run never depends on (or stamps through) this machine's
// configured provider.
bool requestOf(const FormState& form, cfdi::ReceiptRequest* request)
{
    // The employee and lines are copied in on every call, so every receipt starts from the same
    // inputs; stampOne has already reset the request to its defaults.
    request->employee = form.employee;
    request->lines = form.lines;
    request->account.service = cfdi::kSandboxService;
    // Dated as the form dates a receipt: this run once found the sandbox dating its stamp by a
    // coarser clock, a second before such a document now and then.
    request->issuedAt = QDateTime::currentDateTime();

    // The company is read again for every receipt and counted in the request step; with no company
    // row the receipt is abandoned and stampOne reports it.
    if (!cfdi::ReadReceiptCompany(&request->company))
        return false;
    request->overtime = cfdi::ReadOvertime(request->employee.codigo);
    request->start = form.start;
    request->end = form.end;
    request->payment = form.payment;
    // The day count includes both ends: a period from the 1st to the 15th is 14 days apart, plus
    // one gives 15, passed on as text.
    request->daysPaid = QString::number(form.start.daysTo(form.end) + 1);
    request->folder = kReceiptsFolder;
    return true;
}

// Built as printReceipt builds them, so the report lays out exactly what the form hands it.
struct ReceiptDatasets {
    // A single row whose values follow kEmployeeFields position by position; valueOf relies on
    // that order to find a field by name.
    QVariantList employee;
    // The 21 outcome values followed by the QR bitmap, in the order answerFields names them.
    QVariantList answer;
    QList<QVariantList> company;  // no rows when the database has no company
    QList<QVariantList> detail;
    // Perception rows carry the six kSplitFields columns. Deduction rows keep the same shape with
    // the taxed and exempt cells blank.
    QList<QVariantList> perceptions;
    QList<QVariantList> deductions;
};

// Names for the 21 employee values, in exactly the order datasetsOf builds the row; inserting or
// moving a name here without doing the same there shifts every lookup after it.
const QStringList kEmployeeFields{"NumEmp",   "NombreEmp", "DiasPago", "TotalPerce", "NetoLetras", "FchIniPer",
                                  "FchFinPer", "FchPago",  "SBC",      "SDia",       "Curp",       "NSS",
                                  "RFC",       "serie",    "folio",    "NetoPago",   "TotalDeduc", "Depto",
                                  "Puesto",    "PeriodicidadTxt", "SinValidez"};
// Looked up by position in the first companyTexts row, so this order has to follow the columns
// that query returns.
const QStringList kCompanyFields{"Rfc", "Nombre", "Regimentxt", "regpatron", "tipoCompro", "Descrip",
                                 "TipoNominatxt", "RutaLogo"};
// Names for the eight detail values, in the order datasetsOf builds each detail row.
const QStringList kDetailFields{"Codigo",      "Concepto",  "Descripcion",  "Importegrava",
                                "ImpteExento", "cvepropia", "tipoConcepto", "importe"};
const QStringList kSplitFields{"Clave", "Concepto", "Descripcion", "Gravado", "Exento", "Importe"};

QStringList answerFields()
{
    QStringList fields;
    // Produces valor1 through valor20, then Valor21 with a capital V, then CodigoBmp: 22 names,
    // where valorN labels outcome.values index N-1. A lookup of the last value must use the
    // capital spelling.
    for (int i = 0; i < 21; ++i)
        fields << (i < 20 ? QStringLiteral("valor%1").arg(i + 1) : QStringLiteral("Valor21"));
    return fields << QStringLiteral("CodigoBmp");
}

ReceiptDatasets datasetsOf(const cfdi::ReceiptRequest& request, const cfdi::ReceiptOutcome& outcome,
                           const db::Rows& companyTexts)
{
    ReceiptDatasets d;
    const cfdi::ReceiptEmployee& e = request.employee;
    // Totals are recomputed from the request's lines, the same lines given to the library, rather
    // than taken from the outcome.
    const cfdi::ReceiptTotals t = cfdi::TotalsOf(request.lines);
    // When value 20 of the outcome equals the sandbox service, the legend fills the employee row's
    // last field. The bare page prints it under the header and in the footer; otherwise the field
    // is empty.
    const QString sandbox = outcome.values.value(20) == cfdi::kSandboxService ? QStringLiteral("SIN VALIDEZ FISCAL")
                                                                               : QString();
    // This order must match kEmployeeFields item by item. Codes, folio and amounts are
    // right-aligned to widths of 9 or 10 characters.
    d.employee = {rightAligned(QString::number(e.codigo), 10), e.nombre, request.daysPaid,
                  cfdi::AmountText(t.perceptions), LETRAS(t.net() / 100.0), ui::FormatDate(request.start),
                  ui::FormatDate(request.end), ui::FormatDate(request.payment),
                  rightAligned(ui::FormatAmount(e.sbc), 9), rightAligned(ui::FormatAmount(e.sdi), 9), e.curp, e.nss,
                  e.rfc, request.company.serie, rightAligned(QString::number(request.company.folio), 10),
                  rightAligned(cfdi::AmountText(t.net()), 9), cfdi::AmountText(t.deductions), e.depto, e.puesto,
                  e.periodoTxt, sandbox};
    // QList::value gives an empty variant for any index the outcome lacks, so this row always ends
    // up with 21 values plus the QR.
    for (int i = 0; i < 21; ++i)
        d.answer << outcome.values.value(i);
    d.answer << outcome.qrBmp;
    // Only the first company row is used; with none, the list stays empty and the bare page prints
    // blanks wherever company texts go.
    if (!companyTexts.isEmpty())
        d.company << companyTexts.first();
    // Each line amount passes through cfdi::Cents before AmountText formats it.
    auto amount = [](double value) { return cfdi::AmountText(cfdi::Cents(value)); };
    // Every line goes into detail. It also goes into perceptions when its kind is kPerceptionKind,
    // and into deductions for any other kind.
    for (const cfdi::ReceiptLine& l : request.lines) {
        d.detail << QVariantList{l.codigo,       l.concepto, l.descripcion, amount(l.gravado), amount(l.exento),
                                 l.clavePropia, l.tipo,      amount(l.importe)};
        // A perception's amount is taxed plus exempt; e.g. the vouchers line gives 100 + 50 = 150.
        if (l.tipo == cfdi::kPerceptionKind)
            d.perceptions << QVariantList{l.clavePropia, l.concepto, l.descripcion, amount(l.gravado),
                                          amount(l.exento), amount(l.gravado + l.exento)};
        else
            d.deductions << QVariantList{l.concepto, l.concepto, l.descripcion, QString(), QString(), amount(l.importe)};
    }
    return d;
}

// Timed step by step so that, when the aim is missed, the figures show where the time goes.
// Wall time is what the operator waits; CPU time beside it tells computing from waiting on
// the disk.
enum Step { kRequest, kIssue, kFolio, kLayout, kExport, kStepCount };
// The labels are indexed by Step, and printRow prints them beside each step's series.
const char* const kStepNames[kStepCount] = {"company + overtime queries", "cfdi::IssueReceipt (library)",
                                            "folio reserved, outcome recorded", "report: QR, datasets, prepare",
                                            "report: DoExport (PDF)"};

struct Timing {
    // Milliseconds of wall time and of processor time for one interval.
    double wall = 0;
    double cpu = 0;
};

// One receipt's five step timings plus its whole span. The laps run back to back from the
// stopwatch's start, so total roughly equals the sum of the steps.
struct Steps {
    Timing step[kStepCount];
    Timing total;
};

// std::clock reports the processor time used by the program; dividing by CLOCKS_PER_SEC and
// scaling by 1000 gives milliseconds.
double cpuMilliseconds() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

class Stopwatch {
public:
    // Returns the time since the previous lap (or since construction) and moves both marks
    // forward, so consecutive laps never overlap or leave gaps.
    Timing lap()
    {
        const auto wall = Clock::now();
        const double cpu = cpuMilliseconds();
        const Timing t{std::chrono::duration<double, std::milli>(wall - m_lastWall).count(), cpu - m_lastCpu};
        m_lastWall = wall;
        m_lastCpu = cpu;
        return t;
    }
    // Measures from construction and leaves the lap marks untouched, so it can be read after any
    // number of laps.
    Timing sinceStart() const
    {
        return {millisecondsSince(m_startWall), cpuMilliseconds() - m_startCpu};
    }

private:
    // Members initialise in declaration order, so the last-lap marks below copy start values
    // already set; putting these fields in another order would have the marks read them before
    // they are initialised.
    Clock::time_point m_startWall = Clock::now();
    double m_startCpu = cpuMilliseconds();
    Clock::time_point m_lastWall = m_startWall;
    double m_lastCpu = m_startCpu;
};

// Wall and CPU values are always pushed in pairs, so index i of both vectors belongs to the same
// receipt; main's report-alone series relies on that.
struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Timing& t)
    {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

// Kept for every receipt so the output files can be checked afterwards and the bare pages can
// redraw exactly the same data.
struct Issued {
    cfdi::ReceiptRequest request;
    cfdi::ReceiptOutcome outcome;
};

// Fills issued and steps for one receipt; on failure it sets error and returns false, and the
// steps not yet reached keep whatever they held.
bool stampOne(const FormState& form, Issued* issued, Steps* steps, QString* error)
{
    Stopwatch watch;
    cfdi::ReceiptRequest& request = issued->request;
    // Cleared before requestOf fills it, so any field requestOf does not set starts from its
    // default.
    request = {};
    if (!requestOf(form, &request)) {
        *error = QStringLiteral("the database has no company row");
        return false;
    }
    steps->step[kRequest] = watch.lap();

    // The form's road: the folio reserved before the library, the outcome recorded after it.
    cfdi::ReceiptIssuer issuer;
    // The folio is reserved before the library call; this lap, and the record lap after it, are
    // booked to the folio step rather than to kIssue.
    const cfdi::ReceiptIssuer::Reservation reservation = issuer.Reserve(request);
    const Timing reserve = watch.lap();
    if (!reservation.ready) {
        *error = reservation.result.message;
        return false;
    }
    // Replaced by the request the reservation returns. The folio printed in the messages below and
    // in main's summary is read from it.
    request = reservation.result.request;
    issued->outcome = issuer.Stamp(reservation);
    const cfdi::ReceiptOutcome& outcome = issued->outcome;
    steps->step[kIssue] = watch.lap();
    // Complete runs even when stamping failed, so the outcome is recorded before the failure is
    // reported.
    const cfdi::IssueResult result = issuer.Complete(reservation, outcome);
    const Timing record = watch.lap();
    // The folio step adds the two laps that sit on either side of the library call; e.g. 0.4 ms to
    // reserve and 0.6 ms to record make 1.0 ms.
    steps->step[kFolio] = {reserve.wall + record.wall, reserve.cpu + record.cpu};
    if (!outcome.ok) {
        *error = QStringLiteral("folio %1 was not stamped: %2").arg(request.company.folio).arg(outcome.error);
        return false;
    }

    const std::unique_ptr<ui::Report> report = cfdi::ReceiptReport(result);
    // Preparing first, as ShowReport would, splits the template's layout from the PDF writing;
    // DoExport then finds the report prepared and only writes.
    const bool prepared = report->prepare();
    steps->step[kLayout] = watch.lap();
    // Short-circuits: if prepare fails, no export is tried and the export lap measures almost
    // nothing.
    const bool exported = prepared && report->DoExport(QStringLiteral("PDFEXPORT"));
    steps->step[kExport] = watch.lap();
    steps->total = watch.sinceStart();
    if (!exported)
        *error = QStringLiteral("the PDF of folio %1 was not written").arg(request.company.folio);
    return exported;
}

QString valueOf(const QVariantList& row, const QStringList& fields, const char* name)
{
    // Finds the value by the name's position in fields. An unknown name gives index -1, for which
    // QList::value returns an empty variant, so the text comes out empty rather than failing.
    return row.value(fields.indexOf(QLatin1String(name))).toString();
}

// No template, no layout engine: texts at fixed places are the least any receipt PDF costs,
// which makes this page the yardstick. The QR goes as the black-and-white mask the report
// draws, so both PDFs carry the same picture.
void paintBarePage(QPainter& p, const ReceiptDatasets& d, const QImage& qr)
{
    // The margins and paper size are the ones the report pages use. writeBarePage gives the writer
    // zero margins, so here they are applied by hand from the paper's corner.
    const QMarginsF margin = ui::ReportPages::margins();
    const qreal left = margin.left();
    const qreal width = ui::ReportPages::paperSize().width() - margin.left() - margin.right();
    const qreal bottom = ui::ReportPages::paperSize().height() - margin.bottom();
    qreal y = margin.top();

    QFont normal(QStringLiteral("DejaVu Sans"));
    normal.setPointSizeF(7.5);
    QFont bold = normal;
    bold.setBold(true);
    QFont large = bold;
    large.setPointSizeF(11);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSizeF(5.5);

    // Draws text into a box of the given width and 2000 units of height, and returns the height
    // the text actually took, which callers add to y.
    auto text = [&p](const QFont& font, qreal x, qreal top, qreal w, const QString& s,
                     int flags = Qt::TextWordWrap) {
        p.setFont(font);
        QRectF used;
        p.drawText(QRectF(x, top, w, 2000), flags, s, &used);
        return used.height();
    };
    // Draws a rule across the full width at y and moves y down by 3.
    auto rule = [&] { p.drawLine(QPointF(left, y), QPointF(left + width, y)); y += 3; };
    const QStringList answer = answerFields();
    auto emp = [&](const char* name) { return valueOf(d.employee, kEmployeeFields, name); };
    auto tfd = [&](const char* name) { return valueOf(d.answer, answer, name); };
    // Company texts come out empty when the database gave no company row.
    auto co = [&](const char* name) { return d.company.isEmpty() ? QString() : valueOf(d.company.first(), kCompanyFields, name); };

    // Header: the company block takes the left 60% of the width, and the receipt title with its
    // dates starts at 66%.
    const qreal h1 = text(large, left, y, width * 0.6, co("Nombre"));
    text(normal, left, y + h1, width * 0.6,
         QStringLiteral("RFC: %1\nRégimen fiscal: %2\nRegistro patronal: %3").arg(co("Rfc"), co("Regimentxt"), co("regpatron")));
    const qreal right = left + width * 0.66;
    const qreal h2 = text(bold, right, y, width * 0.34, QStringLiteral("RECIBO DE NÓMINA  %1 %2").arg(emp("serie"), emp("folio")));
    text(normal, right, y + h2, width * 0.34,
         QStringLiteral("Fecha de emisión: %1\nTipo de comprobante: %2\nTipo de nómina: %3")
             .arg(tfd("valor15"), co("tipoCompro"), co("TipoNominatxt")));
    // The header advances by a fixed 62 units, whatever the two blocks measured.
    y += 62;
    if (!emp("SinValidez").isEmpty())
        y += text(large, left, y, width, emp("SinValidez"), Qt::AlignHCenter);
    rule();

    y += text(bold, left, y, width, QStringLiteral("DATOS DEL TRABAJADOR"));
    const qreal col = width / 3;
    const QStringList employeeLines{
        QStringLiteral("No. de empleado: %1").arg(emp("NumEmp")), QStringLiteral("Nombre: %1").arg(emp("NombreEmp")),
        QStringLiteral("RFC: %1").arg(emp("RFC")),                QStringLiteral("CURP: %1").arg(emp("Curp")),
        QStringLiteral("NSS: %1").arg(emp("NSS")),                QStringLiteral("Departamento: %1").arg(emp("Depto")),
        QStringLiteral("Puesto: %1").arg(emp("Puesto")),          QStringLiteral("Periodicidad: %1").arg(emp("PeriodicidadTxt")),
        QStringLiteral("Periodo de pago: %1 al %2").arg(emp("FchIniPer"), emp("FchFinPer")),
        QStringLiteral("Fecha de pago: %1").arg(emp("FchPago")),  QStringLiteral("Días pagados: %1").arg(emp("DiasPago")),
        QStringLiteral("Salario base de cotización: $ %1").arg(emp("SBC")),
        QStringLiteral("Salario diario: $ %1").arg(emp("SDia")),  QStringLiteral("Concepto: %1").arg(co("Descrip"))};
    // Fourteen lines are laid out three to a row, and each row advances by its tallest cell; the
    // last row holds the remaining two, since 14 = 4 × 3 + 2.
    for (int i = 0; i < employeeLines.size(); i += 3) {
        qreal h = 0;
        for (int j = 0; j < 3 && i + j < employeeLines.size(); ++j)
            h = std::max(h, text(normal, left + j * col, y, col - 4, employeeLines.at(i + j)));
        y += h;
    }
    rule();

    // Perceptions fill the left 59% and deductions start at 60%. Both tables begin at the y saved
    // in top.
    const qreal split = left + width * 0.6;
    const qreal top = y;
    y += text(bold, left, y, width * 0.59, QStringLiteral("PERCEPCIONES   Clave  Tipo  Concepto  Gravado  Exento  Importe"));
    for (const QVariantList& row : d.perceptions) {
        // The shares add up to 1, so the six cells span the perceptions table; the three amount
        // columns (3 to 5) are right-aligned.
        const qreal share[] = {0.09, 0.08, 0.35, 0.16, 0.16, 0.16};
        qreal x = left;
        qreal h = 0;
        for (int c = 0; c < 6; ++c) {
            const qreal w = share[c] * width * 0.59;
            h = std::max(h, text(normal, x, y, w - 2, row.value(c).toString(),
                                 c >= 3 ? int(Qt::AlignRight) : int(Qt::TextWordWrap)));
            x += w;
        }
        y += h;
    }
    // Remembers where the perceptions ended, so the totals can go below whichever table is longer.
    const qreal leftEnd = y;
    y = top;
    y += text(bold, split, y, width * 0.4, QStringLiteral("DEDUCCIONES   Clave  Tipo  Concepto  Importe"));
    for (const QVariantList& row : d.deductions) {
        const qreal share[] = {0.13, 0.12, 0.51, 0.24};
        // The shares 0.13 + 0.12 + 0.51 + 0.24 add up to 1; column maps each drawn cell to its
        // index in the six-value row.
        const int column[] = {0, 1, 2, 5};
        qreal x = split;
        qreal h = 0;
        for (int c = 0; c < 4; ++c) {
            const qreal w = share[c] * width * 0.4;
            h = std::max(h, text(normal, x, y, w - 2, row.value(column[c]).toString(),
                                 c == 3 ? int(Qt::AlignRight) : int(Qt::TextWordWrap)));
            x += w;
        }
        y += h;
    }
    y = std::max(y, leftEnd);
    // The perceptions total leaves y alone; the deductions total sits on the same line and
    // advances it.
    text(bold, left, y, width * 0.59, QStringLiteral("Total de percepciones  %1").arg(emp("TotalPerce")), Qt::AlignRight);
    y += text(bold, split, y, width * 0.4, QStringLiteral("Total de deducciones  %1").arg(emp("TotalDeduc")), Qt::AlignRight);
    rule();

    const qreal words = text(normal, left, y, width * 0.72, QStringLiteral("Importe neto con letra:\n") + emp("NetoLetras"));
    const qreal net = text(normal, left + width * 0.72, y, width * 0.28, QStringLiteral("NETO A PAGAR"), Qt::AlignRight);
    text(large, left + width * 0.72, y + net, width * 0.28, QStringLiteral("$ %1").arg(emp("NetoPago")), Qt::AlignRight);
    // Advances by the height of the amount-in-words block plus 4.
    y += words + 4;
    rule();

    // save and restore keep the pen and hint changes to the QR; with smooth transform off, the
    // 1-bit modules scale to 125 by 125 without blurring.
    p.save();
    p.setPen(QPen(Qt::black));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(left, y, 125, 125), qr);
    p.restore();
    QString stamp = QStringLiteral("TIMBRE FISCAL DIGITAL\nFolio fiscal (UUID): %1\nNo. de serie del certificado del emisor: %2\n"
                                   "No. de serie del certificado del SAT: %3\nFecha y hora de certificación: %4\n"
                                   "RFC del proveedor de certificación: %5\nRFC emisor / RFC receptor: %6 / %7\n"
                                   "Versión del CFDI / total: %8 / $ %9")
                        .arg(tfd("valor1"), tfd("valor3"), tfd("valor4"), tfd("valor2"), tfd("valor8"), tfd("valor16"),
                             tfd("valor17"), tfd("valor12"), tfd("valor18"));
    if (!tfd("valor11").isEmpty())
        stamp += QStringLiteral("\nLeyenda: ") + tfd("valor11");
    // Advances by at least 130, so the next text clears the 125-unit QR even when the stamp block
    // beside it is shorter.
    y += std::max<qreal>(130, text(normal, left + 135, y, width - 135, stamp));

    // Seals and the TFD cadena run unbroken, so they wrap anywhere.
    for (const auto& [title, field] : {std::pair{"Sello digital del CFDI:", "valor5"},
                                       std::pair{"Sello digital del SAT:", "valor6"},
                                       std::pair{"Cadena original del complemento de certificación digital del SAT:",
                                                 "valor7"}}) {
        y += text(bold, left, y, width, QString::fromUtf8(title));
        y += text(mono, left, y, width, tfd(field), Qt::TextWrapAnywhere);
    }
    y += 6;

    // The receipt clause takes the left 55% and the signature block the rest, 24 units lower.
    // Neither moves y, since nothing is drawn after them except the footer.
    text(normal, left, y, width * 0.55,
         QStringLiteral("Recibí de %1 la cantidad neta indicada en este recibo por concepto de mi salario y demás "
                        "prestaciones del periodo señalado, con las deducciones que en él constan, sin que a la fecha se "
                        "me adeude cantidad alguna por ningún concepto.")
             .arg(co("Nombre")));
    text(normal, left + width * 0.55, y + 24, width * 0.45,
         QStringLiteral("_________________________________________\n%1\nFirma del trabajador").arg(emp("NombreEmp")),
         Qt::AlignHCenter);

    // The footer is placed from the bottom margin, independent of y.
    p.drawLine(QPointF(left, bottom - 14), QPointF(left + width, bottom - 14));
    text(normal, left, bottom - 12, width * 0.8,
         QStringLiteral("Este documento es una representación impresa de un CFDI. %1").arg(emp("SinValidez")));
    // Shares the footer line and is right-aligned across the full width.
    text(normal, left, bottom - 12, width, QStringLiteral("Página 1 de 1"), Qt::AlignRight);
}

// The texts and the QR decoding are timed here too, since the report does both per receipt;
// the file goes through QSaveFile as the export writes its own.
bool writeBarePage(const Issued& issued, const db::Rows& companyTexts, const QString& fileName)
{
    // The datasets and QR decoding happen inside the timed call, as stated above, so the bare page
    // pays the same per-receipt costs.
    const ReceiptDatasets d = datasetsOf(issued.request, issued.outcome, companyTexts);
    // The outcome's BMP is decoded and thresholded to one bit per pixel, giving the same
    // black-and-white picture the report draws.
    const QImage qr =
        QImage::fromData(issued.outcome.qrBmp, "BMP").convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed page
    // leaves no partial PDF.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // Scoped so the writer and painter are destroyed, finishing the PDF in the file, before
        // commit runs.
        QPdfWriter writer(&file);
        // At 96 dots per inch the painter's units line up with the page geometry paintBarePage
        // reads from ReportPages.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setCreator(QStringLiteral("Zelqor"));
        writer.setTitle(QFileInfo(fileName).completeBaseName());
        QPainter painter;
        // If painting cannot start, the half-written file is dropped instead of committed.
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return false;
        }
        // Lossless rendering keeps the QR from being stored with lossy compression.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        paintBarePage(painter, d, qr);
        painter.end();
    }
    return file.commit();
}

void printRow(const char* label, const Series& series)
{
    // The label is padded to 30 characters, so the wall mean, the wall median and the CPU mean
    // line up across rows.
    std::printf("  %-30s mean %8.3f ms   median %8.3f ms   (CPU mean %8.3f ms)\n", label, mean(series.wall),
                median(series.wall), mean(series.cpu));
}

void printMessages(const ui::MessageRecorder& messages)
{
    // Every message the components raised while main's recorder was alive goes to stderr, since no
    // box is shown.
    for (const ui::ShownMessage& m : messages.shown())
        std::fprintf(stderr, "  message: %s\n", qPrintable(m.text));
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the run needs no display; a platform the caller
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int count = 200;
    bool keep = false;
    // Any argument other than --keep is taken as the count, and the last one wins; a non-number
    // reads as 0 and ends in the usage line.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--keep"))
            keep = true;
        else
            count = arg.toInt();
    }
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_stamping [count] [--keep]\n");
        return 2;
    }

    // A box would wait for a click that never comes; what the components say is printed instead.
    ui::MessageRecorder messages;

    // QTemporaryDir replaces the XXXXXX with a unique suffix, so runs side by side get separate
    // folders.
    QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("zelqor-bench-stamping-XXXXXX")));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(temp.errorString()));
        return 1;
    }
    // With --keep the folder survives the QTemporaryDir's destruction and its path is printed at
    // the end.
    temp.setAutoRemove(!keep);
    const QDir run(temp.path());

    // The key that protects the demo password lives and dies with the run folder, never in the
    // user's own configuration.
    db::secret::SetKeyFolder(run.filePath(QStringLiteral("keys")));
    // A folder fixed at build time that holds the demo certificate, its key and the password file.
    const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
    const QString demoPassword = readFirstLine(csd + QStringLiteral("/demo.password.txt"));
    if (demoPassword.isEmpty()) {
        std::fprintf(stderr, "no demo CSD password in %s\n", qPrintable(csd));
        return 1;
    }
    QString error;
    // The database is built under build/ and then copied to the run folder's root.
    const QString built = run.filePath(QStringLiteral("build/FastZelqor.db"));
    QDir().mkpath(QFileInfo(built).absolutePath());
    if (!db::BuildDatabase(built, demoPassword, &error) ||
        !QFile::copy(built, run.filePath(QStringLiteral("FastZelqor.db")))) {
        std::fprintf(stderr, "database not built: %s\n", qPrintable(error));
        return 1;
    }
    QDir().mkpath(run.filePath(QStringLiteral("csd")));
    // The demo certificate and key are copied into csd/ under the run folder; a failed copy stops
    // the run.
    for (const char* name : {"demo.cer", "demo.key"})
        if (!QFile::copy(csd + u'/' + QLatin1String(name), run.filePath(QStringLiteral("csd/") + QLatin1String(name)))) {
            std::fprintf(stderr, "demo CSD file %s not copied\n", name);
            return 1;
        }
    if (!copyFolder(QStringLiteral(ZELQOR_REPORTS_DIR), run.filePath(QStringLiteral("Reportes")))) {
        std::fprintf(stderr, "report templates not copied from %s\n", ZELQOR_REPORTS_DIR);
        return 1;
    }
    // Creates what the message calls the report image file in the run folder, before any receipt's
    // report is made.
    if (!db::Paso::create(run.path(), &error)) {
        std::fprintf(stderr, "report image file not made: %s\n", qPrintable(error));
        return 1;
    }
    // From here on, every relative path this program names, such as Bare/ and the templates'
    // folder, resolves inside the run folder.
    QDir::setCurrent(run.path());

    FormState form;
    {
        // Read as the form reads them, so the request built here is the one it builds.
        const QList<cfdi::ReceiptEmployee> employees = cfdi::ReadReceiptEmployees();
        if (employees.isEmpty()) {
            std::fprintf(stderr, "the database has no employees\n");
            return 1;
        }
        form.employee = employees.first();
    }
    form.lines = quincenaLines(form.employee.codigo);
    // A 15-day period ending today and paid today, as requestOf counts days.
    form.end = QDate::currentDate();
    form.start = form.end.addDays(-14);
    form.payment = form.end;

    // Receipts: the first few load the library, fonts and template caches and are not counted.
    std::vector<Issued> issued(kWarmUp + count);
    Series steps[kStepCount];
    Series total;
    // Any failed receipt stops the run at once, after printing whatever the components reported.
    for (int i = 0; i < kWarmUp + count; ++i) {
        Steps taken;
        if (!stampOne(form, &issued[i], &taken, &error)) {
            std::fprintf(stderr, "receipt %d failed: %s\n", i + 1, qPrintable(error));
            printMessages(messages);
            return 1;
        }
        if (i < kWarmUp)
            continue;
        for (int s = 0; s < kStepCount; ++s)
            steps[s].add(taken.step[s]);
        total.add(taken.total);
    }
    // Every receipt, warm-up ones included, must have left a non-empty PDF and XML at its base
    // path; a missing file reports size 0 and stops the run.
    for (const Issued& r : issued) {
        const QFileInfo pdf(r.outcome.basePath + QStringLiteral(".PDF"));
        const QFileInfo xml(r.outcome.basePath + QStringLiteral(".XML"));
        if (pdf.size() <= 0 || xml.size() <= 0) {
            std::fprintf(stderr, "missing output for %s\n", qPrintable(r.outcome.basePath));
            return 1;
        }
    }

    // The bare pages paint the very receipts just issued, so both sides carry the same texts.
    db::Rows companyTexts;
    {
        db::DataSource source;
        // Queried once before the bare loop, so the bare pages time layout and writing but not
        // this query.
        companyTexts = source.QueryArray(QString::fromLatin1(db::queries::kCompanyTexts));
    }
    QDir().mkpath(QStringLiteral("Bare"));
    Series bare;
    // Uses the same indices as issued, so bare page i redraws receipt i, and the first kWarmUp
    // pages are written but not counted.
    for (int i = 0; i < kWarmUp + count; ++i) {
        const Stopwatch watch;
        if (!writeBarePage(issued[i], companyTexts, QStringLiteral("Bare/%1.pdf").arg(i + 1))) {
            std::fprintf(stderr, "bare page %d not written\n", i + 1);
            return 1;
        }
        if (i >= kWarmUp)
            bare.add(watch.sinceStart());
    }

    const Issued& last = issued.back();
    const double ratioMedian = median(total.wall) / median(bare.wall);
    const double ratioMean = mean(total.wall) / mean(bare.wall);
    // The report alone makes the same page as the bare one, so its ratio shows what the
    // template and layout cost apart from stamping and the disk.
    Series page;
    // Adds layout and export receipt by receipt; index i is the same receipt in both series
    // because every counted receipt adds all its steps together.
    for (std::size_t i = 0; i < total.wall.size(); ++i)
        page.add({steps[kLayout].wall[i] + steps[kExport].wall[i], steps[kLayout].cpu[i] + steps[kExport].cpu[i]});
    // The folio range runs from the first counted receipt to the last one issued.
    std::printf("Receipts stamped and printed to PDF: %d (after %d warm-up), stamped by \"%s\", folios %lld..%lld\n", count,
                kWarmUp, qPrintable(last.outcome.values.value(20)),
                static_cast<long long>(issued[kWarmUp].request.company.folio),
                static_cast<long long>(last.request.company.folio));
    // The bare page named issued.size() is the one drawn for the last receipt, so both file sizes
    // describe the same receipt.
    std::printf("Template Reportes/Recibocfdi.html, %lld lines a receipt, PDF %lld bytes (bare page %lld bytes)\n",
                static_cast<long long>(last.request.lines.size()),
                static_cast<long long>(QFileInfo(last.outcome.basePath + QStringLiteral(".PDF")).size()),
                static_cast<long long>(QFileInfo(QStringLiteral("Bare/%1.pdf").arg(issued.size())).size()));
    std::printf("\n");
    std::printf("Receipt, whole stamping path (no preview):\n");
    printRow("total", total);
    for (int s = 0; s < kStepCount; ++s)
        printRow(kStepNames[s], steps[s]);
    std::printf("Bare QPdfWriter page, same texts and QR:\n");
    printRow("total", bare);
    std::printf("\n");
    std::printf("Ratio receipt / bare page: %.2fx (medians), %.2fx (means)\n", ratioMedian, ratioMean);
    std::printf("Ratio report alone (prepare + DoExport) / bare page: %.2fx (medians), %.2fx (means)\n",
                median(page.wall) / median(bare.wall), mean(page.wall) / mean(bare.wall));
    std::printf("Ratio on CPU time, which a busy machine disturbs less: %.2fx receipt, %.2fx report alone (means)\n",
                mean(total.cpu) / mean(bare.cpu), mean(page.cpu) / mean(bare.cpu));
    // The verdict is judged on the median ratio only; the mean and CPU ratios above are printed
    // for reading alone.
    std::printf("Aim: a receipt through the whole path takes at most %.1fx the bare page (judged on medians): %s\n",
                kAimRatio, ratioMedian <= kAimRatio ? "MET" : "NOT MET");
    if (keep)
        std::printf("Working folder kept: %s\n", qPrintable(run.path()));
    return 0;
}

// The payroll register of a large payroll through the report component and the delivered
// template, against the floor of painting the same rows straight onto a QPdfWriter.
//   bench_register                      1,000 and 10,000 employees, each in a child process so
//                                       that each peak of memory is its own; then the aims
//   bench_register --one [employees=1000] [lines per employee=10] [template file] [--keep]
//                                       (--keep leaves the working folder and its PDFs)
// Prints the pages, the time of each phase, milliseconds per page of both, their ratio, and
// the resident memory (current and peak) along the way.
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/PayrollPrint.h"
#include "reports/Printing.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "ui/Report.h"
#include "ui/ReportPages.h"
#include "ui/ReportRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// VmHWM: the most resident memory the process has had.
double peakMb()
{
    // Reads the process's own status file, whose VmHWM value is in kilobytes, so dividing by 1024
    // gives megabytes: "VmHWM:   153600 kB" becomes 150 MB.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    // Used when /proc cannot be opened or has no VmHWM line; ru_maxrss is the same high-water
    // measure.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double currentMb()
{
    // The fields of statm are counts of pages and the second is the resident set, so it is
    // multiplied by the page size: 25,600 pages of 4,096 bytes make 100 MB. When the file cannot
    // be opened, current memory reads as zero.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void memory(const char* when)
{
    // Current and peak side by side, so each phase's growth can be read against the highest point
    // reached so far.
    std::printf("  memory %-22s current %7.1f MB   peak %7.1f MB\n", when, currentMb(), peakMb());
}

bool fillPayroll(int employees, int lines)
{
    // Called by runOne only after BuildDatabase has made the database. Every insert goes through
    // this one transaction, and the first failed statement returns false before the commit is
    // reached.
    db::DataSource source;
    db::Transaction transaction(source);
    // The delivered employees would share codes with the generated ones.
    if (!source.Execute(QStringLiteral("Delete from Empleados")))
        return false;
    // Codes run from 1 to employees. The periodicity cycles through 1 to 11 by 1 + i % 11:
    // employee 11 gets 1 and employee 12 gets 2.
    for (int i = 1; i <= employees; ++i) {
        if (!source.Execute(QStringLiteral("Insert into Empleados (Codigo, Nombre, rfc, curp, fch_alta, nss, depto, "
                                           "puesto, sdi, sbc, periodo) values (?, ?, 'XAXX010101000', "
                                           "'XAXX010101HDFXXX09', '2020-01-15', '12345678901', 'PRODUCCION', "
                                           "'OPERADOR DE MAQUINARIA', 412.35, 431.80, ?)"),
                            {i, QStringLiteral("EMPLEADO DE PRUEBA NUMERO %1").arg(i), 1 + i % 11}))
            return false;
        for (int j = 1; j <= lines; ++j) {
            const bool perception = j <= lines * 7 / 10;
            if (!source.Execute(QStringLiteral("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, "
                                               "dias, impte_grab, impte_exe, importe) values (?, ?, ?, ?, 15, ?, 0, ?)"),
                                {i, QString::number(j).rightJustified(3, u'0'),
                                 QStringLiteral("Concepto de nomina %1").arg(j),
                                 perception ? QStringLiteral("Percepción") : QStringLiteral("Deducción"),
                                 100.0 * j + i / 100.0, 100.0 * j + i / 100.0}))
                return false;
        }
    }
    return transaction.commit();
}

// The same rows painted with QPainter alone: heading, lines and totals of each employee in six
// bordered cells, a three-line page heading, cut where the page is full. No layout engine.
int paintBare(const reports::RegisterData& data, const QString& file)
{
    QPdfWriter writer(file);
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // Zero page margins leave the whole sheet to the painter; the margins come from
    // ui::ReportPages and are applied by hand to every position below.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(7);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &writer);
    // A row is the font's height plus 5 units of padding; the page-break test and every cell use
    // it.
    const double rowHeight = metrics.height() + 5;
    const QSizeF paper = ui::ReportPages::paperSize();
    const QMarginsF margin = ui::ReportPages::margins();
    const double width = paper.width() - margin.left() - margin.right();
    // The six fractions add up to exactly 1.0 (0.08 + 0.08 + 0.42 + 3 × 0.14), so the cells span
    // the whole width between the margins.
    const double widths[] = {0.08, 0.08, 0.42, 0.14, 0.14, 0.14};
    const double bottom = paper.height() - margin.bottom();
    // runOne reaches this only after ReadRegister returned Ready; its failure message there speaks
    // of a missing company row. Fields 0, 1 and 3–6 fill the page heading below.
    const QVariantList& company = data.empresa.first();
    int pages = 0;
    // Starting y at the bottom makes the very first row break the page and draw the first heading.
    // Since pages is still 0 then, newPage is skipped for the first sheet.
    double y = bottom;
    const auto row = [&](const QStringList& cells) {
        // Breaks when the next row would cross the bottom margin.
        if (y + rowHeight > bottom) {
            if (pages > 0)
                writer.newPage();
            ++pages;
            y = margin.top();
            painter.drawText(QPointF(margin.left(), y + metrics.ascent()), company.value(1).toString());
            painter.drawText(QPointF(margin.left(), y + rowHeight + metrics.ascent()),
                             QStringLiteral("RFC: %1   Registro patronal: %2   Página %3")
                                 .arg(company.value(0).toString(), company.value(3).toString())
                                 .arg(pages));
            painter.drawText(QPointF(margin.left(), y + 2 * rowHeight + metrics.ascent()),
                             QStringLiteral("Periodo del %1 al %2   Fecha de pago: %3")
                                 .arg(company.value(4).toString(), company.value(5).toString(),
                                      company.value(6).toString()));
            // The three heading lines plus half a row of space before the first data row.
            y += 3.5 * rowHeight;
        }
        double x = margin.left();
        for (int c = 0; c < 6; ++c) {
            const QRectF cell(x, y, width * widths[c], rowHeight);
            painter.drawRect(cell);
            // Columns 3–5 are right-aligned and columns 0–2 left-aligned, each with 2 units of
            // inset on both sides.
            painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | (c >= 3 ? Qt::AlignRight : Qt::AlignLeft),
                             cells.value(c).trimmed());
            x += cell.width();
        }
        y += rowHeight;
    };
    QString code;
    const ui::ReportRows& empleado = *data.empleado();
    // Rows are grouped by the code in column 0, and one employee's rows must be contiguous. A
    // heading row is painted when the code changes, and a total row after the last row of that
    // code.
    for (qsizetype i = 0; i < empleado.count(); ++i) {
        const QVariantList e = empleado.at(i);
        if (e.value(0).toString() != code) {
            code = e.value(0).toString();
            // The heading row fills only two cells; the other four are drawn as empty bordered
            // cells.
            row({code, e.value(1).toString() + QStringLiteral("  RFC ") + e.value(2).toString() +
                           QStringLiteral("  CURP ") + e.value(3).toString()});
        }
        row({QString(), e.value(18).toString(), e.value(19).toString(), e.value(20).toString(), e.value(21).toString()});
        if (i + 1 == empleado.count() || empleado.at(i + 1).value(0).toString() != code)
            row({QString(), QString(), QStringLiteral("Total del empleado"), e.value(25).toString(),
                 e.value(26).toString(), e.value(27).toString()});
    }
    // Returned so that main's per-page time divides by the bare document's own page count.
    return pages;
}

// One run of both sides for `employees`; the last line says "RESULT" and the figures.
int runOne(int employees, int lines, const QString& templateFile, bool keep)
{

    QTemporaryDir dir;
    // With --keep the temporary folder is not removed on exit, so the database and both PDFs stay
    // for inspection.
    dir.setAutoRemove(!keep);
    if (keep)
        std::printf("Working folder kept: %s\n", qPrintable(dir.path()));
    // The database and both PDFs are given relative names, so they all land in this folder.
    QDir::setCurrent(dir.path());
    QString error;
    if (!db::BuildDatabase(QStringLiteral("FastZelqor.db"), {}, &error) || !fillPayroll(employees, lines)) {
        std::fprintf(stderr, "bench_register: cannot build the payroll: %s\n", qPrintable(error));
        return 1;
    }
    // Collects the messages the report shows, so that a failed prepare can print them to stderr
    // instead of a dialog.
    ui::MessageRecorder messages;
    std::printf("Payroll register: %d employees, %d lines each, template %s\n", employees, lines,
                qPrintable(templateFile));
    memory("at start");

    QElapsedTimer clock;
    clock.start();
    db::DataSource source;
    reports::RegisterData data;
    const QString today = ui::FormatDate(QDate::currentDate());
    if (reports::ReadRegister(source, db::kAllPeriodicities, {today, today, today}, &data) !=
        reports::RegisterOutcome::Ready) {
        std::fprintf(stderr, "bench_register: the payroll has no company row\n");
        return 1;
    }
    // restart returns the milliseconds since the last start or restart, so each phase is timed on
    // its own.
    const qint64 readMs = clock.restart();
    memory("after the queries");

    ui::Report report(templateFile);
    reports::HandToReport(report, data);
    const qint64 handMs = clock.restart();
    // The payroll's rows are the caller's and grow with it; what the report adds is measured
    // from here.
    const double dataMb = currentMb();
    if (!report.prepare()) {
        for (const ui::ShownMessage& m : messages.shown())
            std::fprintf(stderr, "%s\n", qPrintable(m.text));
        return 1;
    }
    const qint64 prepareMs = clock.restart();
    // Read after prepare, since the page count is the layout's result.
    const int pages = report.pageCount();
    memory("after the layout");
    if (!report.exportPdf(QStringLiteral("register.pdf")))
        return 1;
    const qint64 exportMs = clock.restart();
    memory("after the PDF");

    // Painted after the component from the same data already in memory, so the bare time excludes
    // the queries just as the component's does.
    const int barePages = paintBare(data, QStringLiteral("bare.pdf"));
    const qint64 bareMs = clock.restart();
    memory("after the bare PDF");

    // The component's time covers handing over the datasets, layout and export, not the queries:
    // 300 + 1,200 + 500 ms over 400 pages gives 5 ms per page.
    const double componentPerPage = double(handMs + prepareMs + exportMs) / pages;
    const double barePerPage = double(bareMs) / barePages;
    std::printf("  queries and formatting       %6lld ms\n", static_cast<long long>(readMs));
    std::printf("  datasets to the component    %6lld ms\n", static_cast<long long>(handMs));
    std::printf("  template and layout          %6lld ms\n", static_cast<long long>(prepareMs));
    std::printf("  PDF of %4d pages             %6lld ms   (%.0f KB)\n", pages, static_cast<long long>(exportMs),
                QFileInfo(QStringLiteral("register.pdf")).size() / 1024.0);
    std::printf("  component                    %8.2f ms per page\n", componentPerPage);
    std::printf("  bare QPainter, %4d pages     %8.2f ms per page   (%lld ms)\n", barePages, barePerPage,
                static_cast<long long>(bareMs));
    std::printf("  ratio component / bare       %8.2f\n", componentPerPage / barePerPage);
    // Seven space-separated fields that main parses by position; changing this format breaks the
    // summary.
    std::printf("RESULT %d %d %.3f %.3f %.1f %.1f\n", employees, pages, componentPerPage, barePerPage, peakMb(),
                dataMb);
    return 0;
}

// One child run's figures, parsed from its RESULT line.
struct Result {
    int employees = 0;
    int pages = 0;
    double componentPerPage = 0;
    double barePerPage = 0;
    double peak = 0;
    double data = 0;  // resident before the report, with the payroll's rows in memory
};

}  // namespace

int main(int argc, char** argv)
{
    // Lets the widgets run without a display, but only when no platform has been chosen already.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    // --keep is removed wherever it appears before the positional arguments are read.
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    if (args.value(0) == QLatin1String("--one")) {
        const int employees = args.size() > 1 ? args[1].toInt() : 1000;
        const int lines = args.size() > 2 ? args[2].toInt() : 10;
        // Made absolute because runOne changes the current folder before the report opens the
        // template.
        const QString templateFile = args.size() > 3 ? QFileInfo(args[3]).absoluteFilePath()
                                                     : QStringLiteral(ZELQOR_REPORTS_DIR "/Zelqor.html");
        return runOne(employees, lines, templateFile, keep);
    }

    // Each size in a process of its own, so that the peak of one is not the other's.
    QList<Result> results;
    for (const int employees : {1000, 10000}) {
        QProcess child;
        // Only stderr passes straight through; stdout is captured so its RESULT line can be
        // parsed, then echoed.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(employees)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_register: the run of %d employees failed\n", employees);
            return 1;
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        std::fputs(qPrintable(out), stdout);
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            // An empty line after the last newline, or any other output, fails these checks and is
            // skipped.
            if (f.value(0) == QLatin1String("RESULT") && f.size() == 7)
                results.append({f[1].toInt(), f[2].toInt(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(),
                                f[6].toDouble()});
        }
    }
    // results[0] is the 1,000-employee run and results[1] the 10,000 one, in loop order.
    if (results.size() != 2)
        return 1;
    std::printf("\nSummary (aims: ratio <= 2.0 at both sizes; peak at 10,000 <= 150 MB and within 20%% of 1,000's)\n");
    for (const Result& r : results)
        std::printf("  %6d employees  %5d pages  ratio %5.2f  peak %7.1f MB  (payroll rows %6.1f MB, report %5.1f MB "
                    "over them)\n",
                    r.employees, r.pages, r.componentPerPage / r.barePerPage, r.peak, r.data, r.peak - r.data);
    const bool ratios = results[0].componentPerPage <= 2.0 * results[0].barePerPage &&
                        results[1].componentPerPage <= 2.0 * results[1].barePerPage;
    // With a peak of 110 MB at 1,000, the 10,000 run may reach at most 132 MB, and never more than
    // 150.
    const bool memoryFlat = results[1].peak <= 150 && results[1].peak <= 1.2 * results[0].peak;
    std::printf("  time aim %s; memory aim %s\n", ratios ? "MET" : "NOT MET", memoryFlat ? "MET" : "NOT MET");
    // Returns 0 even when an aim is not met; only a failed run or a missing RESULT line returns 1.
    return 0;
}

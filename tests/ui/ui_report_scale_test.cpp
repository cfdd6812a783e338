// The delivered receipt and register templates against reference texts, and reports of many
// rows: pagination, page numbers and the bounded amount of laid-out content.
//
// ZELQOR_REPORT_RECORD=<folder> rewrites the reference texts and puts a PNG of each reference
// PDF's first page in <folder>, for comparing the look by eye before and after a change.
#include "recibo_sample.h"
#include "report_support.h"
#include "payroll/Calculo.h"
#include "reports/Printing.h"
#include "ui/Messages.h"
#include "ui/Report.h"
#include "ui/ReportRows.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace report_test;

namespace {

const QString kData = QStringLiteral(ZELQOR_REPORT_TEST_DATA);

// The register is the delivered template; the receipt's reference was made with the receipt
// template kept beside it, so that it checks the layout while the delivered receipt evolves.
void layOutReferenceFolder(const QTemporaryDir& dir)
{
    writeFile(dir.filePath(QStringLiteral("Reportes/Recibocfdi.html")), readFile(kData + QStringLiteral("/Recibocfdi.html")));
    writeFile(dir.filePath(QStringLiteral("Reportes/Zelqor.html")),
              readFile(QStringLiteral(ZELQOR_REPORTS_DIR "/Zelqor.html")));
}

// A payroll register with the shapes the printing form produces: `employees` employees of
// `lines` lines each (seven in ten perceptions), every seventh one without lines.
reports::RegisterData registerData(int employees, int lines)
{
    reports::RegisterData data;
    data.empresa = {{QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE SA DE CV"), QStringLiteral("N"),
                     QStringLiteral("B5510768108"), QStringLiteral("01/01/2024"), QStringLiteral("15/01/2024"),
                     QStringLiteral("15/01/2024")}};
    const auto amount = [](qint64 cents) {
        return QStringLiteral("%1.%2").arg(cents / 100).arg(std::abs(cents % 100), 2, 10, QLatin1Char('0')).rightJustified(14);
    };
    qint64 allPerceptions = 0;
    qint64 allDeductions = 0;
    for (int e = 1; e <= employees; ++e) {
        const bool none = e % 7 == 0;
        const int count = none ? 1 : lines;
        qint64 perceptions = 0;
        qint64 deductions = 0;
        for (int j = 1; j <= count && !none; ++j)
            (j <= lines * 7 / 10 ? perceptions : deductions) += 10000 * j + e;
        allPerceptions += perceptions;
        allDeductions += deductions;
        for (int j = 1; j <= count; ++j) {
            const bool perception = j <= lines * 7 / 10;
            const qint64 cents = 10000 * j + e;
            QVariantList row{QString::number(e), QStringLiteral("EMPLEADO DE PRUEBA NÚMERO %1").arg(e),
                             QStringLiteral("XAXX010101000"), QStringLiteral("XAXX010101HDFXXX09"),
                             QStringLiteral("15/01/2020"), QStringLiteral("12345678901"), QStringLiteral("PRODUCCIÓN"),
                             QStringLiteral("OPERADOR DE MAQUINARIA"), 412.35, 431.8, 1, 1, 1, QString(),
                             QStringLiteral("  15"), QString(), QString(), QString()};
            if (none)
                row << QString() << QString() << amount(0) << QVariant() << QString() << 0 << 0;
            else
                row << QString::number(j).rightJustified(3, u'0') << QStringLiteral("Concepto de nómina %1").arg(j)
                    << amount(cents) << amount(cents)
                    << (perception ? payroll::kPerception : payroll::kDeduction) << 0 << 0;
            row << amount(perceptions) << amount(deductions) << amount(perceptions - deductions);
            data.addEmpleado(row);
        }
    }
    data.finish();
    data.resumenPer = {{QStringLiteral("001"), QStringLiteral("Sueldos"), amount(allPerceptions), amount(0),
                        amount(allPerceptions), 1, amount(allPerceptions), amount(0), amount(allPerceptions)},
                       {QStringLiteral("002"), QStringLiteral("ISR"), amount(0), amount(allDeductions),
                        amount(-allDeductions), 2, amount(allPerceptions), amount(allDeductions),
                        amount(allPerceptions - allDeductions)}};
    return data;
}

// Compares a PDF's text with the reference file `name` in the test data (or records it).
void compareWithReference(const QString& pdf, const QString& name)
{
    const QString text = pdfText(pdf);
    QVERIFY(!text.isEmpty());
    const QString reference = kData + QStringLiteral("/%1.reference.txt").arg(name);
    const QString record = qEnvironmentVariable("ZELQOR_REPORT_RECORD");
    if (!record.isEmpty()) {
        QVERIFY(writeFile(reference, text.toUtf8()));
        QVERIFY(pdfToPng(pdf, QDir(record).filePath(name + QStringLiteral(".png")), 110));
        return;
    }
    if (text != QString::fromUtf8(readFile(reference))) {
        const QString actual = QCoreApplication::applicationDirPath() + QStringLiteral("/%1.actual.txt").arg(name);
        writeFile(actual, text.toUtf8());
        QFAIL(qPrintable(QStringLiteral("text of %1 differs from the reference; see %2").arg(name, actual)));
    }
}

// Rows of three lines under a repeated heading, with the page number in the footer.
QString rowsTemplate()
{
    return QStringLiteral(
        "<html><body>\n"
        "<!--header-->\n<p>Encabezado de prueba</p>\n<!--/header-->\n"
        "<p>Antes de la tabla</p>\n"
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
        "<thead><tr><th width=\"30%\">Concepto</th><th width=\"70%\">Detalle</th></tr></thead>\n"
        "{{#Detalle}}\n<tr><td>{{Fila}}</td><td>primera {{Fila}}<br>segunda {{Fila}}<br>tercera {{Fila}}</td></tr>\n{{/Detalle}}\n"
        "</table>\n<p>Fin del reporte</p>\n"
        "<!--footer-->\n<p align=\"right\">Página {{Pagina}} de {{Paginas}}</p>\n<!--/footer-->\n"
        "</body></html>\n");
}

QList<QVariantList> numberedRows(int count)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("F%1").arg(i, 5, 10, QLatin1Char('0'))});
    return rows;
}

// Exports the report to `file` in the working folder; false when that fails or says anything
// (what it says goes to the test's log).
bool exportQuietly(ui::Report& report, const ui::MessageRecorder& messages, const QString& file)
{
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), file);
    const bool exported = report.DoExport(QStringLiteral("PDFEXPORT"));
    for (const ui::ShownMessage& shown : messages.shown())
        qWarning("%s", qPrintable(shown.text));
    return exported && messages.shown().empty();
}

}  // namespace

class ReportScaleTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::SetReportPreviewHook(nullptr); }
    void textAsTheReference_data();
    void textAsTheReference();
    void manyRowsPaginateWhole_data();
    void manyRowsPaginateWhole();
    void registerPagesNumberedExactly();
    void layoutStaysBoundedWhateverTheRows();
    void previewOpensBeforeTheLastPageIsCut();
    void spooledRowsReadBackAsWritten();
    void previewClosedWhilePagesAreCut();
};

void ReportScaleTest::textAsTheReference_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("receipt") << QStringLiteral("Recibocfdi");
    QTest::newRow("register") << QStringLiteral("Zelqor");
}

void ReportScaleTest::textAsTheReference()
{
    QFETCH(QString, name);
    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    QTemporaryDir dir;
    layOutReferenceFolder(dir);
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral(".\\Reportes\\") + name);
    if (name == QLatin1String("Recibocfdi"))
        QVERIFY(recibo_sample::fill(report, dir.path(), kData + QStringLiteral("/qr_verificacion.png"), true));
    else
        reports::HandToReport(report, registerData(40, 10));
    QVERIFY(exportQuietly(report, messages, QStringLiteral("salida.pdf")));
    compareWithReference(dir.filePath(QStringLiteral("salida.pdf")), name);
}

void ReportScaleTest::manyRowsPaginateWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("a few pages") << 70;
    QTest::newRow("many chunks") << 8000;
}

// Every page: the header, the table heading repeated, "Página n de m" with the true count, and
// only whole rows, each exactly once and in order.
void ReportScaleTest::manyRowsPaginateWhole()
{
    QFETCH(int, rows);
    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Filas.html")), rowsTemplate().toUtf8());
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Filas"));
    report.AddArray(QStringLiteral("Detalle"), numberedRows(rows), {QStringLiteral("Fila")});
    QVERIFY(exportQuietly(report, messages, QStringLiteral("filas.pdf")));
    const int pages = report.pageCount();
    QVERIFY2(pages >= rows / 25, qPrintable(QString::number(pages)));

    const QString all = pdfText(dir.filePath(QStringLiteral("filas.pdf")));
    const QStringList texts = all.split(QLatin1Char('\f'));
    QCOMPARE(texts.size() - (texts.last().trimmed().isEmpty() ? 1 : 0), pages);
    int next = 1;
    static const QRegularExpression first(QStringLiteral("primera F(\\d{5})"));
    for (int page = 1; page <= pages; ++page) {
        const QString& text = texts[page - 1];
        // (pdftotext may interleave the header's words with the close line below it.)
        QVERIFY2(text.contains(QStringLiteral("Encabezado")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Concepto")), qPrintable(QStringLiteral("no heading on page %1").arg(page)));
        for (auto it = first.globalMatch(text); it.hasNext();) {
            const QString row = it.next().captured(1);
            QCOMPARE(row.toInt(), next);
            QVERIFY2(text.contains(QStringLiteral("tercera F") + row),
                     qPrintable(QStringLiteral("row %1 cut at the end of page %2").arg(row).arg(page)));
            ++next;
        }
    }
    QCOMPARE(next, rows + 1);
    QVERIFY(texts.first().contains(QStringLiteral("Antes de la tabla")));
    QVERIFY(texts[pages - 1].contains(QStringLiteral("Fin del reporte")));
}

// The register's page count in every heading is the count of pages the PDF has, and each
// employee's block (heading, lines, totals) is on one page.
void ReportScaleTest::registerPagesNumberedExactly()
{
    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    QTemporaryDir dir;
    layOutReferenceFolder(dir);
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes\\Zelqor"));
    const int employees = 300;
    reports::HandToReport(report, registerData(employees, 10));
    QVERIFY(exportQuietly(report, messages, QStringLiteral("registro.pdf")));
    const int pages = report.pageCount();
    QVERIFY2(pages > 40, qPrintable(QString::number(pages)));
    const QStringList texts = pdfText(dir.filePath(QStringLiteral("registro.pdf"))).split(QLatin1Char('\f'));
    QVERIFY(texts.size() >= pages);
    int seen = 0;
    static const QRegularExpression heading(QStringLiteral("EMPLEADO DE PRUEBA NÚMERO (\\d+)"));
    for (int page = 1; page <= pages; ++page) {
        const QString& text = texts[page - 1];
        QVERIFY2(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Percepciones")), "table heading not repeated");
        for (auto it = heading.globalMatch(text); it.hasNext();) {
            const int e = it.next().captured(1).toInt();
            QCOMPARE(e, seen + 1);
            seen = e;
            // Every seventh employee has no lines; the others end with their totals.
            if (e % 7 != 0)
                QVERIFY2(text.contains(QStringLiteral("Concepto de nómina 10")), qPrintable(text));
        }
    }
    QCOMPARE(seen, employees);
}

// Memory that does not grow with the rows, checked by structure: however many rows, no laid-out
// document holds more than a chunk of them.
void ReportScaleTest::layoutStaysBoundedWhateverTheRows()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Filas.html")), rowsTemplate().toUtf8());
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    QList<int> largest;
    // Both well beyond one chunk; laid out and paginated without writing a PDF, which would
    // lay them out once more.
    for (const int rows : {8000, 24000}) {
        ui::Report report(QStringLiteral("Reportes/Filas"));
        report.AddArray(QStringLiteral("Detalle"), numberedRows(rows), {QStringLiteral("Fila")});
        QVERIFY(report.prepare());
        QVERIFY(report.pageCount() > rows / 25);
        largest.append(report.largestLayout());
    }
    QVERIFY(messages.shown().empty());
    QVERIFY2(largest[0] > 0 && largest[0] < 8000 / 2, qPrintable(QString::number(largest[0])));
    QCOMPARE(largest[1], largest[0]);
}

// The preview of a long report shows its first page while the rest is still being cut, and the
// count once it is known.
void ReportScaleTest::previewOpensBeforeTheLastPageIsCut()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Filas.html")), rowsTemplate().toUtf8());
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Filas"));
    report.AddArray(QStringLiteral("Detalle"), numberedRows(12000), {QStringLiteral("Fila")});

    bool paginatedAtOpen = true;
    QString labelAtOpen;
    QString labelAtEnd;
    int darkPixels = 0;
    QTimer::singleShot(0, this, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        if (!preview)
            return;
        auto* label = preview->findChild<QLabel*>(QStringLiteral("pageLabel"));
        auto* view = preview->findChild<QWidget*>(QStringLiteral("pageView"));
        paginatedAtOpen = report.isPaginated();
        labelAtOpen = label ? label->text() : QString();
        if (view) {
            const QImage shot = view->grab().toImage();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    darkPixels += qGray(shot.pixel(x, y)) < 60;
        }
        // The preview goes on cutting pages between events.
        for (int spins = 0; !report.isPaginated() && spins < 100000; ++spins)
            QCoreApplication::processEvents();
        labelAtEnd = label ? label->text() : QString();
        preview->close();
    });
    QVERIFY(report.ShowReport());
    QVERIFY(messages.shown().empty());
    QVERIFY(!paginatedAtOpen);
    QVERIFY2(labelAtOpen.startsWith(QStringLiteral("Página 1 de ")) && labelAtOpen.endsWith(QStringLiteral("…")),
             qPrintable(labelAtOpen));
    // Text is painted on the page in view. The preview fits the headless screen (800x600), so its
    // page is drawn small: a few hundred dark pixels, where a blank page has none.
    QVERIFY2(darkPixels > 200, qPrintable(QString::number(darkPixels)));
    QVERIFY(report.isPaginated());
    QCOMPARE(labelAtEnd, QStringLiteral("Página 1 de %1").arg(report.pageCount()));
    QVERIFY(report.pageCount() > 100);
}


// A spool gives back each row as written, in order, out of order and after more rows were
// added, with the value types the forms hand over.
void ReportScaleTest::spooledRowsReadBackAsWritten()
{
    const auto rowAt = [](int i) {
        return QVariantList{i, QStringLiteral("Fila ñ %1").arg(i), i / 4.0, QDate(2026, 1, 1).addDays(i),
                            i % 3 == 0 ? QVariant() : QVariant(i % 2 == 0), QString()};
    };
    ui::ReportRowSpool spool;
    const int first = 3 * ui::ReportRowSpool::kWindow + 17;
    for (int i = 0; i < first; ++i)
        spool.append(rowAt(i));
    QCOMPARE(spool.count(), qsizetype(first));
    for (int i = 0; i < first; ++i)
        QCOMPARE(spool.at(i), rowAt(i));
    for (int i = first - 1; i >= 0; i -= 37)
        QCOMPARE(spool.at(i), rowAt(i));
    // Rows added after reading land after the others.
    for (int i = first; i < first + 300; ++i)
        spool.append(rowAt(i));
    QCOMPARE(spool.count(), qsizetype(first + 300));
    for (const int i : {0, first - 1, first, first + 299, int(ui::ReportRowSpool::kWindow)})
        QCOMPARE(spool.at(i), rowAt(i));
    QVERIFY(spool.at(first + 300).isEmpty());
    QVERIFY(spool.at(-1).isEmpty());
}
// A preview closed while the pages are still being cut, and the report let go then: the pages
// being laid out off the GUI thread are finished and dropped, and a new export of the same
// report counts its pages afresh.
void ReportScaleTest::previewClosedWhilePagesAreCut()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Filas.html")), rowsTemplate().toUtf8());
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    int pagesAtClose = 0;
    {
        ui::Report report(QStringLiteral("Reportes/Filas"));
        report.AddArray(QStringLiteral("Detalle"), numberedRows(12000), {QStringLiteral("Fila")});
        QTimer::singleShot(0, this, [&] {
            QWidget* preview = QApplication::activeModalWidget();
            if (!preview)
                return;
            report.paginateMore();
            pagesAtClose = report.pageCount();
            preview->close();
        });
        QVERIFY(report.ShowReport());
        QVERIFY(!report.isPaginated());
        QVERIFY(exportQuietly(report, messages, QStringLiteral("filas.pdf")));
        QVERIFY2(report.pageCount() > pagesAtClose, qPrintable(QString::number(pagesAtClose)));
        if (!tool(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfPages(dir.filePath(QStringLiteral("filas.pdf"))), report.pageCount());
    }
    {
        ui::Report report(QStringLiteral("Reportes/Filas"));
        report.AddArray(QStringLiteral("Detalle"), numberedRows(12000), {QStringLiteral("Fila")});
        QTimer::singleShot(0, this, [&] {
            if (QWidget* preview = QApplication::activeModalWidget())
                preview->close();
        });
        QVERIFY(report.ShowReport());
    }  // let go half cut
    QVERIFY(messages.shown().empty());
}

QTEST_MAIN(ReportScaleTest)
#include "ui_report_scale_test.moc"

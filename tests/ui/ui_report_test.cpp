/*
 * Exercises ui::Report end to end. Each test writes a Reportes/<name>.html template into a
 * temporary folder, makes that folder the working folder, hands datasets through AddArray, and
 * then calls ShowReport or DoExport("PDFEXPORT"). A ui::MessageRecorder captures the messages. The
 * preview and the save dialog are replaced through hooks, and cleanup() resets them after every
 * test so that a lambda never outlives the locals it captured. The checks cover a reference
 * expansion, the message kind and text, the page count, and the bytes or pdftotext output of the
 * written PDF; the pdftotext checks are skipped when the tool is absent.
 */
#include "report_support.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace report_test;

namespace {

// Folder of the reference templates and expected outputs, fixed at compile time by a macro.
const QString kData = QStringLiteral(ZELQOR_REPORT_TEST_DATA);

// Gives the Empresa dataset a picture value for its Logo column.
QImage logo()
{
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    return picture;
}

// The data the reference expansion was made with.
void addSampleData(ui::Report& report)
{
    // One Empresa row whose name holds &, < and >. exportWritesPdf expects that name back as
    // literal text in the PDF. The Nota value is a single space.
    report.AddArray(QStringLiteral("Empresa"),
                    {{QStringLiteral("Ñandú & Hijos <S.A.>"), QStringLiteral("NHI010101AB1"), logo(), QStringLiteral(" ")}},
                    {QStringLiteral("Nombre"), QStringLiteral("Rfc"), QStringLiteral("Logo"), QStringLiteral("Nota")});
    // Detalle rows mix value kinds on purpose: a double, an integer and a string amount, a QDate
    // and a null QVariant, text with quotes, and text with a newline. Values are matched by
    // position to the three column names.
    report.AddArray(QStringLiteral("Detalle"),
                    {{QStringLiteral("Sueldo"), QDate(2024, 1, 15), 1234.5},
                     {QStringLiteral("Vales \"despensa\""), QDate(2024, 1, 31), 100},
                     {QStringLiteral("Línea uno\nLínea dos"), QVariant(), QStringLiteral("12.00")}},
                    {QStringLiteral("Concepto"), QStringLiteral("Fecha"), QStringLiteral("Importe")});
}

// A folder laid out like the run folder: Reportes/<name>.html holding `text`.
QString templateFolder(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    writeFile(dir.filePath(QStringLiteral("Reportes/%1.html").arg(name)), text.toUtf8());
    // Returns the folder root rather than the template path, because reports name their template
    // relative to the working folder, as in "Reportes/Prueba".
    return dir.path();
}

// Header and footer are fenced by comment markers. The footer uses {{Pagina}} and {{Paginas}},
// which the body may not use. Each Detalle row is a cell of three lines, so a page break falling
// inside a row would separate its "primera" and "tercera" lines.
QString rowsTemplate()
{
    return QStringLiteral(
        "<html><body>\n"
        "<!--header-->\n<p>Encabezado de prueba</p>\n<!--/header-->\n"
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
        "<thead><tr><th>Concepto</th><th>Detalle</th></tr></thead>\n"
        "{{#Detalle}}\n<tr><td>{{Fila}}</td><td>primera {{Fila}}<br>segunda {{Fila}}<br>tercera {{Fila}}</td></tr>\n{{/Detalle}}\n"
        "</table>\n"
        "<!--footer-->\n<p align=\"right\">Página {{Pagina}} de {{Paginas}}</p>\n<!--/footer-->\n"
        "</body></html>\n");
}

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after every test function and every data row. The hooks capture test locals
    // by reference, so a hook left set would point at dead stack frames in the next test.
    void cleanup()
    {
        ui::SetReportPreviewHook(nullptr);
        ui::SetReportSaveFileHook(nullptr);
    }
    void expandsTemplateAsTheReference();
    void templateErrorStopsTheReport_data();
    void templateErrorStopsTheReport();
    void missingTemplateStopsTheReport();
    void exportWritesPdf();
    void exportToMissingFolderStops();
    void codePictureIsStoredAsOneBit_data();
    void codePictureIsStoredAsOneBit();
    void rowsStayWholeAcrossPages();
    void previewShowsPagesWithSpanishCommands();
};

void ReportTest::expandsTemplateAsTheReference()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Muestra.html")), readFile(kData + QStringLiteral("/Muestra.html")));
    WorkingFolder folder(dir.path());

    ui::MessageRecorder messages;
    int previews = 0;
    ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
    // Leading ".\\", backslashes and no extension; exportWritesPdf names the same template with an
    // extension, so both spellings must resolve to Reportes/Muestra.html.
    ui::Report report(QStringLiteral(".\\Reportes\\Muestra"));
    report.SetLanguage(QStringLiteral("Spanish"));
    addSampleData(report);
    QVERIFY(report.ShowReport());
    QCOMPARE(previews, 1);
    QVERIFY(messages.shown().empty());
    // The sample data is short enough to fit on one page.
    QCOMPARE(report.pageCount(), 1);

    const QString expected = QString::fromUtf8(readFile(kData + QStringLiteral("/Muestra.expected.html")));
    // On a mismatch the actual expansion is written next to the test binary so it can be diffed
    // against the reference, instead of dumping the whole HTML into the failure text.
    if (report.html() != expected) {
        const QString actual = QCoreApplication::applicationDirPath() + QStringLiteral("/Muestra.actual.html");
        writeFile(actual, report.html().toUtf8());
        QFAIL(qPrintable(QStringLiteral("expansion differs from the reference; see %1").arg(actual)));
    }
}

// The body goes on the template's third line, so every row expects "línea 3". The name column is
// the token the message must quote in «». "field inside a section without rows" shows that an
// error is reported even when the section would expand to nothing. Empresa has only a Nombre
// column, so Empresa.Concepto is unknown. {{Pagina}} is accepted only in the footer.
void ReportTest::templateErrorStopsTheReport_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("detailRows");
    QTest::addColumn<QString>("name");
    QTest::newRow("field of the rows") << "{{#Detalle}}{{Concepto}} {{Importee}}{{/Detalle}}" << true << "Importee";
    QTest::newRow("field inside a section without rows")
        << "{{#Detalle}}{{Conceptoo}}{{/Detalle}}" << false << "Conceptoo";
    QTest::newRow("dataset never handed") << "<p>{{Empleado.NombreEmp}}</p>" << true << "Empleado.NombreEmp";
    QTest::newRow("field of another dataset") << "<p>{{Empresa.Concepto}}</p>" << true << "Empresa.Concepto";
    QTest::newRow("section on an unknown dataset") << "{{#Lineas}}x{{/Lineas}}" << true << "Lineas";
    QTest::newRow("page number in the body") << "<p>{{Pagina}}</p>" << true << "Pagina";
    QTest::newRow("section never closed") << "{{#Detalle}}{{Concepto}}" << true << "Detalle";
}

void ReportTest::templateErrorStopsTheReport()
{
    QFETCH(QString, body);
    QFETCH(bool, detailRows);
    QFETCH(QString, name);
    QTemporaryDir dir;
    WorkingFolder folder(templateFolder(dir, QStringLiteral("Prueba"),
                                        QStringLiteral("<html><body>\n<h1>{{Empresa.Nombre}}</h1>\n%1\n</body></html>\n")
                                            .arg(body)));

    ui::MessageRecorder messages;
    bool previewed = false;
    ui::SetReportPreviewHook([&](const ui::Report&) { previewed = true; });
    ui::Report report(QStringLiteral("Reportes/Prueba"));
    report.AddArray(QStringLiteral("Empresa"), {{QStringLiteral("Demo")}}, {QStringLiteral("Nombre")});
    report.AddArray(QStringLiteral("Detalle"),
                    detailRows ? QList<QVariantList>{{QStringLiteral("Sueldo")}} : QList<QVariantList>{},
                    {QStringLiteral("Concepto")});
    // The template is refused before layout: there are no pages, the preview hook is not called,
    // and exactly one Stop message names the file, the token and the line.
    QVERIFY(!report.ShowReport());
    QVERIFY(!previewed);
    QCOMPARE(report.pageCount(), 0);
    QCOMPARE(messages.shown().size(), std::size_t(1));
    const ui::ShownMessage& shown = messages.shown().front();
    QVERIFY(shown.kind == ui::MessageKind::Stop);
    QVERIFY2(shown.text.contains(QStringLiteral("Prueba.html")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("«%1»").arg(name)), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("línea 3")), qPrintable(shown.text));

    messages.clear();
    // The same report is then exported. The template error stops the export too, and no salida.pdf
    // appears in the working folder.
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), QStringLiteral("salida.pdf"));
    QVERIFY(!report.DoExport(QStringLiteral("PDFEXPORT")));
    QCOMPARE(messages.shown().size(), std::size_t(1));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("salida.pdf"))));
}

void ReportTest::missingTemplateStopsTheReport()
{
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    bool previewed = false;
    ui::SetReportPreviewHook([&](const ui::Report&) { previewed = true; });
    // A template that does not exist is reported as a Stop message naming it, and the preview is
    // never shown.
    ui::Report report(QStringLiteral(".\\Reportes\\NoExiste"));
    report.AddArray(QStringLiteral("Empresa"), {{QStringLiteral("Demo")}}, {QStringLiteral("Nombre")});
    QVERIFY(!report.ShowReport());
    QVERIFY(!previewed);
    QCOMPARE(messages.shown().size(), std::size_t(1));
    QVERIFY(messages.shown().front().kind == ui::MessageKind::Stop);
    QVERIFY2(messages.shown().front().text.contains(QStringLiteral("NoExiste")),
             qPrintable(messages.shown().front().text));
}

void ReportTest::exportWritesPdf()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Reportes/Muestra.html")), readFile(kData + QStringLiteral("/Muestra.html")));
    QDir(dir.path()).mkpath(QStringLiteral("Recibos"));
    const QString pdf = dir.filePath(QStringLiteral("Recibos/salida.PDF"));
    // A file already at the target checks that the export replaces it.
    writeFile(pdf, "an earlier receipt");
    WorkingFolder folder(dir.path());

    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes\\Muestra.html"));
    addSampleData(report);
    // With ShowDialog false, FileName is used as given. Here it holds a backslash and an
    // upper-case .PDF extension, relative to the working folder.
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("ShowDialog"), false);
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), QStringLiteral("Recibos\\salida.PDF"));
    QVERIFY(report.DoExport(QStringLiteral("PDFEXPORT")));
    QVERIFY(messages.shown().empty());

    // "%PDF" is the header every PDF file starts with.
    QVERIFY(readFile(pdf).startsWith("%PDF"));
    // Written under another name and renamed: nothing else is left in the folder.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("Recibos"))).entryList(QDir::Files), QStringList{QStringLiteral("salida.PDF")});
    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Ñandú & Hijos <S.A.>")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("1234.5")), qPrintable(text));
    // "página 1 de 1" and "Fin del reporte" are not in the data, so they come from the Muestra
    // template itself.
    QVERIFY2(text.contains(QStringLiteral("página 1 de 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Fin del reporte")), qPrintable(text));
}

void ReportTest::exportToMissingFolderStops()
{
    QTemporaryDir dir;
    WorkingFolder folder(templateFolder(dir, QStringLiteral("Prueba"), QStringLiteral("<p>{{Empresa.Nombre}}</p>")));
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Prueba"));
    report.AddArray(QStringLiteral("Empresa"), {{QStringLiteral("Demo")}}, {QStringLiteral("Nombre")});
    // The folder NoHay does not exist, so the export ends with a Stop message that names the file.
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), QStringLiteral("NoHay/salida.pdf"));
    QVERIFY(!report.DoExport(QStringLiteral("PDFEXPORT")));
    QCOMPARE(messages.shown().size(), std::size_t(1));
    QVERIFY(messages.shown().front().kind == ui::MessageKind::Stop);
    QVERIFY2(messages.shown().front().text.contains(QStringLiteral("salida.pdf")), qPrintable(messages.shown().front().text));

    // A cancelled save dialog is the operator's choice, not a failure to tell about.
    messages.clear();
    // With ShowDialog true the file name comes from the save hook. An empty name makes DoExport
    // return false with no message.
    ui::SetReportSaveFileHook([](const QString&) { return QString(); });
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("ShowDialog"), true);
    QVERIFY(!report.DoExport(QStringLiteral("PDFEXPORT")));
    QVERIFY(messages.shown().empty());
}

void ReportTest::codePictureIsStoredAsOneBit_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QRgb>("dark");
    QTest::addColumn<QRgb>("light");
    // A pure black-and-white BMP needs no marker. A grey one is stored as 1-bit only when its img
    // src ends in "#code".
    QTest::newRow("black and white BMP") << QString() << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    QTest::newRow("grey scan marked as a code") << QStringLiteral("#code") << qRgb(40, 40, 40) << qRgb(230, 230, 230);
}

void ReportTest::codePictureIsStoredAsOneBit()
{
    QFETCH(QString, marker);
    QFETCH(QRgb, dark);
    QFETCH(QRgb, light);
    QTemporaryDir dir;
    WorkingFolder folder(templateFolder(
        dir, QStringLiteral("Qr"),
        QStringLiteral("<p>QR</p><img src=\"{{Respuesta.CodigoBmp}}%1\" width=\"120\" height=\"120\">").arg(marker)));
    // The support helper builds a BMP from the reference PNG, painted with the row's dark and
    // light colours.
    const QByteArray bmp = qrBmp(kData + QStringLiteral("/qr_verificacion.png"), dark, light);
    QCOMPARE(bmp.mid(28, 2), QByteArray("\x18\x00", 2));  // 24 bits a pixel, as stamping writes it

    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Qr"));
    // The BMP bytes are the field's value, and the template puts them in the img src.
    report.AddArray(QStringLiteral("Respuesta"), {{bmp}}, {QStringLiteral("CodigoBmp")});
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), QStringLiteral("qr.pdf"));
    QVERIFY(report.DoExport(QStringLiteral("PDFEXPORT")));
    QVERIFY(messages.shown().empty());

    const QByteArray pdf = readFile(dir.filePath(QStringLiteral("qr.pdf")));
    QVERIFY(pdf.contains("/Subtype /Image"));
    // /ImageMask true and /BitsPerComponent 1 are both PDF ways to store one bit per pixel.
    // /DCTDecode would mean JPEG compression.
    QVERIFY2(pdf.contains("/ImageMask true") || pdf.contains("/BitsPerComponent 1"), "QR not stored as 1-bit");
    QVERIFY(!pdf.contains("/DCTDecode"));
}

void ReportTest::rowsStayWholeAcrossPages()
{
    QTemporaryDir dir;
    WorkingFolder folder(templateFolder(dir, QStringLiteral("Filas"), rowsTemplate()));
    QList<QVariantList> rows;
    // 70 three-line rows force at least three pages.
    const int count = 70;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'))});
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Filas"));
    report.AddArray(QStringLiteral("Detalle"), rows, {QStringLiteral("Fila")});
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), QStringLiteral("filas.pdf"));
    QVERIFY(report.DoExport(QStringLiteral("PDFEXPORT")));
    QVERIFY(messages.shown().empty());
    const int pages = report.pageCount();
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    const QString pdf = dir.filePath(QStringLiteral("filas.pdf"));
    int seen = 0;
    // pdftotext reads one page at a time, so each page must carry its own header, table head and
    // "Página n de m".
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(pdf, page);
        QVERIFY2(text.contains(QStringLiteral("Encabezado de prueba")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Concepto")), "table header not repeated");
        static const QRegularExpression first(QStringLiteral("primera (F\\d{3})"));
        // Every row whose first line is on this page must have its third line on the same page.
        // seen reaching 70 shows that no row was lost.
        for (auto it = first.globalMatch(text); it.hasNext();) {
            const QString row = it.next().captured(1);
            QVERIFY2(text.contains(QStringLiteral("tercera ") + row),
                     qPrintable(QStringLiteral("row %1 cut at the end of page %2").arg(row).arg(page)));
            ++seen;
        }
    }
    QCOMPARE(seen, count);
}

void ReportTest::previewShowsPagesWithSpanishCommands()
{
    QTemporaryDir dir;
    WorkingFolder folder(templateFolder(dir, QStringLiteral("Filas"), rowsTemplate()));
    QList<QVariantList> rows;
    // 40 rows without padding are still enough for more than one page.
    for (int i = 1; i <= 40; ++i)
        rows.append({QStringLiteral("F%1").arg(i)});
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral("Reportes/Filas"));
    report.AddArray(QStringLiteral("Detalle"), rows, {QStringLiteral("Fila")});
    const QString pdf = dir.filePath(QStringLiteral("desde_vista_previa.pdf"));
    QString proposed;
    ui::SetReportSaveFileHook([&](const QString& name) {
        proposed = name;
        return pdf;
    });

    int previewPages = -1;
    QStringList captions;
    // Queued before ShowReport. With no preview hook the real preview runs modally, and this
    // lambda runs from inside its event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        if (!preview)
            return;
        // The preview shows "Página n de m" once it has counted the pages.
        if (auto* label = preview->findChild<QLabel*>(QStringLiteral("pageLabel"))) {
            static const QRegularExpression count(QStringLiteral("^Página 1 de (\\d+)$"));
            const QRegularExpressionMatch m = count.match(label->text());
            if (m.hasMatch())
                previewPages = m.captured(1).toInt();
        }
        for (QAction* action : preview->findChildren<QAction*>()) {
            if (!action->text().isEmpty())
                captions << action->text();
        }
        // Triggering export goes through the save hook, which records the proposed name, expected
        // to be the template's name with .pdf.
        if (auto* exportPdf = preview->findChild<QAction*>(QStringLiteral("exportPdfAction")))
            exportPdf->trigger();
        // Closing the preview ends its modal loop, which lets ShowReport return.
        preview->close();
    });
    QVERIFY(report.ShowReport());
    QVERIFY(report.pageCount() > 1);
    // The page count shown in the preview label must match the report's own count.
    QCOMPARE(previewPages, report.pageCount());
    QVERIFY2(captions.contains(QStringLiteral("Imprimir…")), qPrintable(captions.join(QLatin1Char('|'))));
    QVERIFY2(captions.contains(QStringLiteral("Exportar a PDF…")), qPrintable(captions.join(QLatin1Char('|'))));
    QCOMPARE(proposed, QStringLiteral("Filas.pdf"));
    QVERIFY(readFile(pdf).startsWith("%PDF"));
    QVERIFY(messages.shown().empty());
}

QTEST_MAIN(ReportTest)
#include "ui_report_test.moc"

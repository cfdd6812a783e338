// The delivered receipt template with a full receipt, as the receipt form hands it over.
#include "recibo_sample.h"
#include "report_support.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace report_test;

namespace {

const QString kData = QStringLiteral(ZELQOR_REPORT_TEST_DATA);
const QString kReports = QStringLiteral(ZELQOR_REPORTS_DIR);
const QString kPdf = QStringLiteral("Recibos\\EKU9003173C9-N125.PDF");

// The run folder's layout: the delivered templates in Reportes/, receipts in Recibos/.
void layOutRunFolder(const QTemporaryDir& dir)
{
    for (const QFileInfo& file : QDir(kReports).entryInfoList(QDir::Files))
        writeFile(dir.filePath(QStringLiteral("Reportes/") + file.fileName()), readFile(file.filePath()));
    QDir(dir.path()).mkpath(QStringLiteral("Recibos"));
}

}  // namespace

class ReciboCfdiTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::SetReportPreviewHook(nullptr); }
    void fullReceiptFillsOnePage_data();
    void fullReceiptFillsOnePage();
    void qrReadsBackFromThePdf();
};

void ReciboCfdiTest::fullReceiptFillsOnePage_data()
{
    QTest::addColumn<bool>("sandbox");
    QTest::addColumn<int>("perceptions");
    QTest::addColumn<QString>("netoLetras");
    QTest::addColumn<QString>("neto");
    QTest::newRow("sandbox stamp") << true << 8 << recibo_sample::kNetoLetras << "9324.55";
    QTest::newRow("provider stamp") << false << 8 << recibo_sample::kNetoLetras << "9324.55";
    QTest::newRow("twelve perceptions") << true << 12 << recibo_sample::kNetoLetrasDoce << "12774.55";
}

void ReciboCfdiTest::fullReceiptFillsOnePage()
{
    QFETCH(bool, sandbox);
    QFETCH(int, perceptions);
    QFETCH(QString, netoLetras);
    QFETCH(QString, neto);
    QTemporaryDir dir;
    layOutRunFolder(dir);
    WorkingFolder folder(dir.path());

    ui::MessageRecorder messages;
    int previews = 0;
    ui::SetReportPreviewHook([&](const ui::Report&) { ++previews; });
    ui::Report report(QStringLiteral(".\\Reportes\\Recibocfdi"));
    report.SetLanguage(QStringLiteral("Spanish"));
    QVERIFY(recibo_sample::fill(report, dir.path(), kData + QStringLiteral("/qr_verificacion.png"), sandbox,
                                perceptions));
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("ShowDialog"), false);
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), kPdf);
    QVERIFY(report.ShowReport());
    QVERIFY(report.DoExport(QStringLiteral("PDFEXPORT")));
    for (const ui::ShownMessage& shown : messages.shown())
        qWarning("%s", qPrintable(shown.text));
    QVERIFY(messages.shown().empty());
    QCOMPARE(previews, 1);
    QCOMPARE(report.pageCount(), 1);
    QVERIFY(report.html().contains(recibo_sample::kUuid));
    QCOMPARE(report.html().contains(recibo_sample::kSinValidez), sandbox);

    const QString pdf = dir.filePath(QStringLiteral("Recibos/EKU9003173C9-N125.PDF"));
    QVERIFY(readFile(pdf).startsWith("%PDF"));
    if (tool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext not installed");
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(recibo_sample::kUuid), qPrintable(text));
    QVERIFY2(text.simplified().contains(netoLetras), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("$ ") + neto), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Este documento es una representación impresa de un CFDI")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Página 1 de 1")), qPrintable(text));
    QCOMPARE(text.contains(recibo_sample::kSinValidez), sandbox);
    // Every line of both sides (a long description wraps: its first words) and the start of
    // each long seal made it onto the page.
    const auto shows = [&](const recibo_sample::Line& line) {
        return text.contains(QString::fromUtf8(line.descripcion).section(QLatin1Char(' '), 0, 0)) &&
               text.contains(QString::fromUtf8(line.importe));
    };
    for (int i = 0; i < perceptions; ++i)
        QVERIFY2(shows(recibo_sample::kPercepciones[i]), recibo_sample::kPercepciones[i].descripcion);
    for (const recibo_sample::Line& line : recibo_sample::kDeducciones)
        QVERIFY2(shows(line), line.descripcion);
    QVERIFY(text.contains(recibo_sample::seal(1).left(60)));
    QVERIFY(text.contains(recibo_sample::seal(2).left(60)));
}

void ReciboCfdiTest::qrReadsBackFromThePdf()
{
    if (tool(QStringLiteral("pdftoppm")).isEmpty() || tool(QStringLiteral("zbarimg")).isEmpty())
        QSKIP("pdftoppm or zbarimg not installed");
    QTemporaryDir dir;
    layOutRunFolder(dir);
    WorkingFolder folder(dir.path());
    ui::MessageRecorder messages;
    ui::Report report(QStringLiteral(".\\Reportes\\Recibocfdi"));
    QVERIFY(recibo_sample::fill(report, dir.path(), kData + QStringLiteral("/qr_verificacion.png"), true));
    report.SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"), kPdf);
    QVERIFY(report.DoExport(QStringLiteral("PDFEXPORT")));
    QVERIFY(messages.shown().empty());

    // Printed at an ordinary printer's resolution, the QR still reads back as the SAT URL.
    const QString png = dir.filePath(QStringLiteral("recibo.png"));
    QVERIFY(pdfToPng(dir.filePath(QStringLiteral("Recibos/EKU9003173C9-N125.PDF")), png, 150));
    QProcess zbar;
    zbar.start(tool(QStringLiteral("zbarimg")), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    QVERIFY(zbar.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), recibo_sample::kQrUrl);
}

QTEST_MAIN(ReciboCfdiTest)
#include "ui_recibocfdi_test.moc"

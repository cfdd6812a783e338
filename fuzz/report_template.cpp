// The report template expander (Mustache) with a fixed dataset: a template text parsed, its
// names checked against the datasets, and when they all exist the body, header and footer
// expanded.
#include "fuzz_support.h"
#include "ui/ReportTemplate.h"

#include <QDate>
#include <QImage>

namespace {

const QList<ui::ReportDataset>& datasets() {
    static const QList<ui::ReportDataset> sets = [] {
        QImage logo(4, 2, QImage::Format_RGB32);
        logo.fill(Qt::black);
        QList<ui::ReportDataset> made;
        made << ui::MakeReportDataset(QStringLiteral("Empresa"),
                                      {QStringLiteral("Nombre"), QStringLiteral("Rfc"), QStringLiteral("Logo"),
                                       QStringLiteral("Nota")},
                                      {{QStringLiteral("Escuela <Kemper> & \"Urgate\""),
                                        QStringLiteral("EKU9003173C9"), logo, QString()}});
        made << ui::MakeReportDataset(
            QStringLiteral("Detalle"), {QStringLiteral("Concepto"), QStringLiteral("Fecha"), QStringLiteral("Importe")},
            {{QStringLiteral("Sueldo"), QDate(2024, 1, 15), 1000.0},
             {QStringLiteral("ISR\nretenido"), QDate(2024, 1, 15), -120.5},
             {QString(), QVariant(), QStringLiteral("  ")}});
        made << ui::MakeReportDataset(QStringLiteral("Vacio"), {QStringLiteral("Campo")}, {});
        return made;
    }();
    return sets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ui::ReportTemplate report;
    QString error;
    if (!report.loadText(text, QStringLiteral("Fuzz.html"), &error)) return 0;
    report.bind(datasets());
    if (!report.problems().isEmpty()) return 0;
    (void)report.body();
    (void)report.header(1, 3);
    (void)report.footer(3, 3);
    (void)ui::ReportPictureAt(datasets(), ui::ReportPictureUrl(QStringLiteral("Empresa"), QStringLiteral("Logo"), 1));
    return 0;
}

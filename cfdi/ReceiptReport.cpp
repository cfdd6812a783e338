/*
 * Builds the printed report for one stamped receipt from its stored request and the library's
 * answer. The company texts are read once and also set the logo path the report keys on, and the
 * QR is written into the Paso image file in the current folder before the report reads that
 * folder. Six arrays are then handed to the template: employee, answer, company, detail,
 * perceptions and deductions. Each array's field list must match its rows position for position.
 * The PDF export is set to the receipt's base path with ".PDF", without a dialog.
 */
#include "cfdi/ReceiptReport.h"

#include "cfdi/Letras.h"
#include "cfdi/StampingAccount.h"
#include "db/DataSource.h"
#include "db/Paso.h"
#include "db/Queries.h"
#include "ui/AppData.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QDir>

namespace cfdi {

namespace {
const QString kReceiptTemplate = QStringLiteral(".\\Reportes\\Recibocfdi");

// A number right-aligned in a fixed width, never cut: an amount is shown whole.
QString rightAligned(const QString& text, int width) { return text.rightJustified(width, u' '); }
}  // namespace

std::unique_ptr<ui::Report> ReceiptReport(const IssueResult& result, QWidget* owner)
{
    // Printed from the receipt's own request: a settled pending receipt is not what the form shows.
    const ReceiptRequest& request = result.request;
    const ReceiptOutcome& outcome = result.outcome;
    db::DataSource source;
    // The report's company row, read once: it also gives the logo path the report keys on.
    const db::Rows texts = source.QueryArray(QString::fromLatin1(db::queries::kCompanyTexts));
    // With no company row every company value read below is an empty QVariant, and the Empresa
    // array gets no row at all.
    const QVariantList companyTexts = texts.isEmpty() ? QVariantList() : texts.first();
    // Index 7 is the eighth company field, RutaLogo. It is stored under LogoEmp before the report
    // is built, so the template finds it when it loads.
    AppData::instance().setValue(QStringLiteral("LogoEmp"), companyTexts.value(7).toString());
    const QString xmlPath = outcome.basePath + QStringLiteral(".XML");
    QString error;
    // A failed QR write only warns the operator. The report is still built, and the XML stays
    // stamped whatever happens here.
    if (!db::Paso::writeField(QDir::currentPath(), QString::fromLatin1(db::Paso::kQrField), outcome.qrBmp, &error))
        ui::MsgAlert(QStringLiteral("El recibo quedó timbrado en %1, pero su código QR no se pudo guardar para la "
                                    "impresión: %2")
                         .arg(xmlPath, error));

    const ReceiptEmployee& e = request.employee;
    const ReceiptTotals t = TotalsOf(request.lines);
    // The answer's values list is zero-based, so index 20 is the library's 21st value. When it
    // names the sandbox service, the receipt carries the "SIN VALIDEZ FISCAL" mark.
    const QString sandbox = outcome.values.value(20) == kSandboxService ? QStringLiteral("SIN VALIDEZ FISCAL")
                                                                               : QString();
    // The postal code and receiver regime are filled only for CFDI 4.0. Otherwise they are empty
    // strings, so the row keeps its 23 columns either way.
    const bool v40 = outcome.values.value(11) == kCfdi40;
    auto shown = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    // Each of the 23 entries pairs with the same position in employeeFields. Amounts go through
    // TotalsOf in cents, and LETRAS gets pesos: a net of 150050 cents is passed as 1500.50.
    const QVariantList employeeRow{
        rightAligned(QString::number(e.codigo), 10), e.nombre, request.daysPaid, AmountText(t.perceptions),
        LETRAS(t.net() / 100.0), shown(request.start), shown(request.end), shown(request.payment),
        rightAligned(ui::FormatAmount(e.sbc), 9), rightAligned(ui::FormatAmount(e.sdi), 9), e.curp, e.nss, e.rfc,
        request.company.serie, rightAligned(QString::number(request.company.folio), 10),
        rightAligned(AmountText(t.net()), 9), AmountText(t.deductions), e.depto, e.puesto, e.periodoTxt,
        sandbox, v40 ? e.cpFiscal.trimmed() : QString(),
        v40 ? QStringLiteral("605 - Sueldos y Salarios e Ingresos Asimilados a Salarios") : QString()};
    const QStringList employeeFields{"NumEmp",   "NombreEmp", "DiasPago", "TotalPerce", "NetoLetras", "FchIniPer",
                                     "FchFinPer", "FchPago",  "SBC",      "SDia",       "Curp",       "NSS",
                                     "RFC",       "serie",    "folio",    "NetoPago",   "TotalDeduc", "Depto",
                                     "Puesto",    "PeriodicidadTxt", "SinValidez", "CpFiscal", "RegimenReceptor"};

    QVariantList answer;
    QStringList answerFields;
    // The library's 21 values map to valor1 through valor20 and then Valor21. A missing value
    // becomes an empty QVariant, so the array always has 21 columns ahead of CodigoBmp.
    for (int i = 0; i < 21; ++i) {
        answer << outcome.values.value(i);
        answerFields << (i < 20 ? QStringLiteral("valor%1").arg(i + 1) : QStringLiteral("Valor21"));
    }
    answer << outcome.qrBmp;
    answerFields << QStringLiteral("CodigoBmp");

    const QStringList companyFields{"Rfc", "Nombre", "Regimentxt", "regpatron", "tipoCompro", "Descrip",
                                    "TipoNominatxt", "RutaLogo"};

    QList<QVariantList> detail;
    QList<QVariantList> perceptions;
    QList<QVariantList> deductions;
    auto amount = [](double value) { return AmountText(Cents(value)); };
    // Every line goes into Detalle. Perception lines also go into Percepciones, with gravado plus
    // exento as their amount. Deduction lines go into Deducciones only when SentDeduction keeps
    // them, matching the XML.
    for (const ReceiptLine& l : request.lines) {
        detail << QVariantList{l.codigo, l.concepto, l.descripcion, amount(l.gravado), amount(l.exento), l.clavePropia,
                               l.tipo, amount(l.importe)};
        if (l.tipo == kPerceptionKind)
            perceptions << QVariantList{l.clavePropia, l.concepto, l.descripcion, amount(l.gravado), amount(l.exento),
                                        amount(l.gravado + l.exento)};
        else if (SentDeduction(l))  // the printed receipt shows the deductions its XML carries
            deductions << QVariantList{l.concepto, l.concepto, l.descripcion, QString(), QString(), amount(l.importe)};
    }
    const QStringList splitFields{"Clave", "Concepto", "Descripcion", "Gravado", "Exento", "Importe"};

    // A new component per receipt: a second "Timbrar" from the same form prints afresh.
    auto report = std::make_unique<ui::Report>(kReceiptTemplate, owner);
    report->SetLanguage(QStringLiteral("Spanish"));
    // The Paso table is read from the current folder, the same one writeField wrote the QR into
    // above.
    report->AddDbf(QStringLiteral("Paso"), QDir::currentPath(), {QStringLiteral("RutaLogo"), QStringLiteral("Rutabmp")});
    report->AddArray(QStringLiteral("Empleado"), {employeeRow}, employeeFields);
    report->AddArray(QStringLiteral("Respuesta"), {answer}, answerFields);
    report->AddArray(QStringLiteral("Empresa"),
                     companyTexts.isEmpty() ? QList<QVariantList>() : QList<QVariantList>{companyTexts}, companyFields);
    report->AddArray(QStringLiteral("Detalle"), detail,
                     {"Codigo", "Concepto", "Descripcion", "Importegrava", "ImpteExento", "cvepropia", "tipoConcepto",
                      "importe"});
    report->AddArray(QStringLiteral("Percepciones"), perceptions, splitFields);
    report->AddArray(QStringLiteral("Deducciones"), deductions, splitFields);
    report->SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("ShowDialog"), false);
    // The PDF sits beside the XML under the same name, RFC-SerieFolio.
    report->SetProperty(QStringLiteral("PDFEXPORT"), QStringLiteral("FileName"),
                        outcome.basePath + QStringLiteral(".PDF"));
    return report;
}

}  // namespace cfdi

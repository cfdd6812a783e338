/*
 * Builds one fixed payroll receipt for the receipt report and hands it over as named datasets,
 * with the money fields computed from one table of perception and deduction lines. `fill` is the
 * entry point: it sums the chosen lines in integer cents, writes the logo and QR pictures into the
 * Paso folder, and registers the datasets "Paso", "Empleado", "Respuesta", "Empresa", "Detalle",
 * "Percepciones" and "Deducciones". The totals feed the employee row, both chain strings and the
 * response row, so every copy of a total agrees. The net pay in words and the QR URL are fixed
 * text that match only the eight- and twelve-line totals.
 */
#pragma once
// A full payroll receipt as the receipt form hands it to ".\Reportes\Recibocfdi": the report
// image file with a logo and the QR, and every dataset and field the template receives, with
// the values formatted as the form formats them. Shared by the receipt test and the tool that
// writes the receipt's screenshot.
#include "db/Paso.h"
#include "report_support.h"
#include "ui/Report.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace recibo_sample {

// The same UUID appears as the id inside kQrUrl, in the TFD chain string and as the first response
// value.
inline const QString kUuid = QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF");
// Spells out the eight-perception net: 11650.00 perceived minus 2325.45 deducted gives 9324.55.
inline const QString kNetoLetras = QStringLiteral("(NUEVE MIL TRESCIENTOS VEINTICUATRO PESOS 55/100 M.N.)");
// The net pay in words with all twelve perceptions.
inline const QString kNetoLetrasDoce = QStringLiteral("(DOCE MIL SETECIENTOS SETENTA Y CUATRO PESOS 55/100 M.N.)");
// Goes into the employee row's SinValidez field only when `fill` is called with `sandbox`;
// otherwise that field is empty.
inline const QString kSinValidez = QStringLiteral("SIN VALIDEZ FISCAL");
// Its id is kUuid, its re and rr match the company and employee RFCs, and its tt is the eight-line
// net 9324.55, so the URL fits only the ordinary receipt.
inline const QString kQrUrl = QStringLiteral(
    "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=5FB2822E-396D-4725-8521-CDC4BDD20CCF"
    "&re=EKU9003173C9&rr=XOJI740919U48&tt=0000009324.550000&fe=escbgw==");

// A seal's worth of base64 (256 bytes), different for each seed.
inline QString seal(int seed)
{
    // 256 bytes give 344 base64 characters, the length of a real seal string.
    QByteArray bytes(256, '\0');
    // A xorshift generator seeded from `seed`, so the same seed yields the same text on every run
    // and seeds 1 and 2 yield two different seals.
    quint32 state = 2463534242u + quint32(seed);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state & 0xff);
    }
    return QString::fromLatin1(bytes.toBase64());
}

// A 260×120 gradient with centred white lettering, saved as BMP bytes because the Paso fields take
// a picture file's bytes.
inline QByteArray logoBmp()
{
    QImage logo(260, 120, QImage::Format_RGB32);
    QPainter painter(&logo);
    QLinearGradient gradient(0, 0, 260, 120);
    gradient.setColorAt(0, QColor(18, 70, 140));
    gradient.setColorAt(1, QColor(40, 150, 200));
    painter.fillRect(logo.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(46);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("EKU"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    return bytes;
}

// Amounts are kept as the text the report shows; `cents` turns them into integers only for the
// totals.
struct Line {
    const char* clave;
    const char* tipoSat;
    const char* descripcion;
    const char* gravado;
    const char* exento;
    const char* importe;
};

// Eight perceptions and four deductions make the ordinary receipt; twelve perceptions, one
// side a dozen lines long, the longest that must still fit on one page.
inline const Line kPercepciones[] = {
    {"P01", "001", "Sueldos, Salarios Rayas y Jornales", "7500.00", "0.00", "7500.00"},
    {"P19", "019", "Horas extra", "500.00", "500.00", "1000.00"},
    {"P10", "010", "Premios por puntualidad", "750.00", "0.00", "750.00"},
    {"P49", "049", "Premios por asistencia", "750.00", "0.00", "750.00"},
    {"P29", "029", "Vales de despensa", "0.00", "900.00", "900.00"},
    {"P05", "005", "Fondo de ahorro", "0.00", "300.00", "300.00"},
    {"P20", "020", "Prima dominical", "0.00", "250.00", "250.00"},
    {"P38", "038", "Otros ingresos por salarios", "200.00", "0.00", "200.00"},
    {"P02", "002", "Gratificación anual (aguinaldo)", "0.00", "1500.00", "1500.00"},
    {"P21", "021", "Prima vacacional", "0.00", "450.00", "450.00"},
    {"P28", "028", "Comisiones", "1200.00", "0.00", "1200.00"},
    {"P36", "036", "Ayuda para transporte", "300.00", "0.00", "300.00"},
};
// These four add up to 2325.45, the same for both receipt sizes.
inline const Line kDeducciones[] = {
    {"D02", "002", "ISR", "0.00", "0.00", "1245.30"},
    {"D01", "001", "Seguridad social", "0.00", "0.00", "280.15"},
    {"D04", "004", "Otros (fondo de ahorro)", "0.00", "0.00", "300.00"},
    {"D10", "010", "Pago por crédito de vivienda", "0.00", "0.00", "500.00"},
};

// Rounds rather than truncates: "280.15" parses to a double slightly off the exact value, and
// times 100 it may fall just under 28015, which rounding restores to 28015.
inline qint64 cents(const char* amount)
{
    return qRound64(QByteArray(amount).toDouble() * 100);
}

// Splits integer cents into whole and two-digit parts, e.g. 932455 gives "9324.55" and 1165000
// gives "11650.00".
inline QString amount(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Writes the report image file into `pasoFolder` and hands the receipt's datasets to
// `report`: the first `perceptions` perceptions (8 or 12) and the four deductions.
// `sandbox` stamps the receipt as the offline sandbox does ("SIN VALIDEZ FISCAL").
// False when the report image file cannot be written.
inline bool fill(ui::Report& report, const QString& pasoFolder, const QString& qrPng, bool sandbox,
                 int perceptions = 8)
{
    // Totals are summed in cents so they match the strings exactly: eight perceptions give
    // 1165000, twelve give 1510000, the deductions always 232545.
    qint64 totalPerce = 0;
    qint64 totalDeduc = 0;
    for (int i = 0; i < perceptions; ++i)
        totalPerce += cents(kPercepciones[i].importe);
    for (const Line& line : kDeducciones)
        totalDeduc += cents(line.importe);
    // `perceptions` must not exceed the twelve rows of kPercepciones; any count other than 8 takes
    // the twelve-line net in words.
    const QByteArray qr = report_test::qrBmp(qrPng);
    // The Paso folder is created and both pictures are written before any dataset is added, so a
    // failure leaves `report` untouched.
    if (!db::Paso::create(pasoFolder) || !db::Paso::writeField(pasoFolder, db::Paso::kLogoField, logoBmp()) ||
        !db::Paso::writeField(pasoFolder, db::Paso::kQrField, qr)) {
        return false;
    }
    report.AddDbf(QStringLiteral("Paso"), pasoFolder, {QStringLiteral("RutaLogo"), QStringLiteral("Rutabmp")});

    // The 23 values are listed in the same order as the 23 field names below. NetoPago is
    // right-justified to nine characters, so "9324.55" becomes "  9324.55".
    report.AddArray(
        QStringLiteral("Empleado"),
        {{QStringLiteral("        17"), QStringLiteral("JOSÉ ÁNGEL MUÑOZ IBARRA"), QStringLiteral("15"),
          amount(totalPerce), perceptions == 8 ? kNetoLetras : kNetoLetrasDoce, QStringLiteral("01/01/2024"), QStringLiteral("15/01/2024"),
          QStringLiteral("15/01/2024"), QStringLiteral("   533.38"), QStringLiteral("   500.00"),
          QStringLiteral("MUIA740919HDFXBN09"), QStringLiteral("12345678901"), QStringLiteral("XOJI740919U48"),
          QStringLiteral("N"), QStringLiteral("       125"), amount(totalPerce - totalDeduc).rightJustified(9),
          amount(totalDeduc),
          QStringLiteral("PRODUCCIÓN"), QStringLiteral("SUPERVISOR DE LÍNEA"), QStringLiteral("04 - Quincenal"),
          sandbox ? kSinValidez : QString(), QString(), QString()}},
        {QStringLiteral("NumEmp"), QStringLiteral("NombreEmp"), QStringLiteral("DiasPago"),
         QStringLiteral("TotalPerce"), QStringLiteral("NetoLetras"), QStringLiteral("FchIniPer"),
         QStringLiteral("FchFinPer"), QStringLiteral("FchPago"), QStringLiteral("SBC"), QStringLiteral("SDia"),
         QStringLiteral("Curp"), QStringLiteral("NSS"), QStringLiteral("RFC"), QStringLiteral("serie"),
         QStringLiteral("folio"), QStringLiteral("NetoPago"), QStringLiteral("TotalDeduc"), QStringLiteral("Depto"),
         QStringLiteral("Puesto"), QStringLiteral("PeriodicidadTxt"), QStringLiteral("SinValidez"),
         QStringLiteral("CpFiscal"), QStringLiteral("RegimenReceptor")});

    // Seeds 1 and 2 keep the company seal and the SAT seal different from each other.
    const QString sello = seal(1);
    const QString selloSat = seal(2);
    // The two-argument `arg` fills %1 with the UUID and %2 with the seal.
    const QString cadenaTfd = QStringLiteral("||1.1|%1|2024-01-16T10:15:42|SPR190613I52|%2|30001000000500003456||")
                                  .arg(kUuid, sello);
    // Every %1 becomes total perceptions, every %2 total deductions and %3 the net; for eight
    // lines: 11650.00, 2325.45 and 9324.55.
    const QString cadenaCfdi =
        QStringLiteral("||3.3|N|125|2024-01-16T10:15:00|99|30001000000500003416|%1|%2|MXN|%3|N|PUE|06300|"
                       "EKU9003173C9|ESCUELA KEMPER URGATE SA DE CV|601|XOJI740919U48|JOSÉ ÁNGEL MUÑOZ IBARRA|P01|"
                       "84111505|1|ACT|Pago de nómina|%1|%1|%2|1.2|O|2024-01-15|2024-01-01|2024-01-15|15||")
            .arg(amount(totalPerce), amount(totalDeduc), amount(totalPerce - totalDeduc));
    // Twenty-two values for the twenty-two names in respuestaFields; the last one is the QR BMP
    // bytes, the same bytes written into the Paso folder.
    QVariantList respuesta{kUuid,
                           QStringLiteral("2024-01-16T10:15:42"),
                           QStringLiteral("30001000000500003416"),
                           QStringLiteral("30001000000500003456"),
                           sello,
                           selloSat,
                           cadenaTfd,
                           QStringLiteral("SPR190613I52"),
                           kQrUrl,
                           cadenaCfdi,
                           QString(),
                           QStringLiteral("3.3"),
                           QStringLiteral("N"),
                           QStringLiteral("125"),
                           QStringLiteral("2024-01-16T10:15:00"),
                           QStringLiteral("EKU9003173C9"),
                           QStringLiteral("XOJI740919U48"),
                           amount(totalPerce - totalDeduc),
                           QStringLiteral("Recibos/EKU9003173C9-N125.XML"),
                           QStringLiteral("Recibos/EKU9003173C9-N125.XML.bmp"),
                           sandbox ? QStringLiteral("sandbox") : QStringLiteral("finkok"),
                           qr};
    // The first twenty names are lowercase "valor1".."valor20"; the twenty-first is "Valor21",
    // capitalised, followed by "CodigoBmp".
    QStringList respuestaFields;
    for (int i = 1; i <= 20; ++i)
        respuestaFields << QStringLiteral("valor%1").arg(i);
    respuestaFields << QStringLiteral("Valor21") << QStringLiteral("CodigoBmp");
    report.AddArray(QStringLiteral("Respuesta"), {respuesta}, respuestaFields);

    report.AddArray(QStringLiteral("Empresa"),
                    {{QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE SA DE CV"),
                      QStringLiteral("601 - General de Ley Personas Morales"), QStringLiteral("B5510768108"),
                      QStringLiteral("N - Nómina"), QStringLiteral("Pago de nómina"), QStringLiteral("O - Ordinaria"),
                      QStringLiteral("C:\\Zelqor\\logo.bmp")}},
                    {QStringLiteral("Rfc"), QStringLiteral("Nombre"), QStringLiteral("Regimentxt"),
                     QStringLiteral("regpatron"), QStringLiteral("tipoCompro"), QStringLiteral("Descrip"),
                     QStringLiteral("TipoNominatxt"), QStringLiteral("RutaLogo")});

    // Every line lands in Detalle as well as in its own side list, so Detalle lists the
    // perceptions first and then the deductions.
    QList<QVariantList> detalle;
    QList<QVariantList> percepciones;
    QList<QVariantList> deducciones;
    // In Detalle the fixed 17 (the employee number, unpadded) fills Codigo, the SAT type fills
    // Concepto and the line's own key goes into cvepropia.
    const auto add = [&](const Line& line, const QString& kind, QList<QVariantList>& side) {
        detalle.append({qint64(17), QString::fromUtf8(line.tipoSat), QString::fromUtf8(line.descripcion),
                        QString::fromUtf8(line.gravado), QString::fromUtf8(line.exento),
                        QString::fromUtf8(line.clave), kind, QString::fromUtf8(line.importe)});
        side.append({QString::fromUtf8(line.clave), QString::fromUtf8(line.tipoSat),
                     QString::fromUtf8(line.descripcion), QString::fromUtf8(line.gravado),
                     QString::fromUtf8(line.exento), QString::fromUtf8(line.importe)});
    };
    for (int i = 0; i < perceptions; ++i)
        add(kPercepciones[i], QStringLiteral("Percepción"), percepciones);
    for (const Line& line : kDeducciones)
        add(line, QStringLiteral("Deducción"), deducciones);
    report.AddArray(QStringLiteral("Detalle"), detalle,
                    {QStringLiteral("Codigo"), QStringLiteral("Concepto"), QStringLiteral("Descripcion"),
                     QStringLiteral("Importegrava"), QStringLiteral("ImpteExento"), QStringLiteral("cvepropia"),
                     QStringLiteral("tipoConcepto"), QStringLiteral("importe")});
    // Percepciones and Deducciones use the same six field names, so one template band layout
    // serves both sides.
    const QStringList sideFields{QStringLiteral("Clave"), QStringLiteral("Concepto"), QStringLiteral("Descripcion"),
                                 QStringLiteral("Gravado"), QStringLiteral("Exento"), QStringLiteral("Importe")};
    report.AddArray(QStringLiteral("Percepciones"), percepciones, sideFields);
    report.AddArray(QStringLiteral("Deducciones"), deducciones, sideFields);
    return true;
}

}  // namespace recibo_sample

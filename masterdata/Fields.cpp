#include "masterdata/Fields.h"

#include "ui/Format.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <limits>

namespace masterdata {

const QStringList& EmployeeTypes()
{
    static const QStringList items{QStringLiteral("Confianza"), QStringLiteral("Sindicalizado")};
    return items;
}

const QStringList& WorkdayTypes()
{
    static const QStringList items{
        QStringLiteral("Ninguna"),     QStringLiteral("01 DIURNA"),     QStringLiteral("02 NOCTURNA"),
        QStringLiteral("03 MIXTA"),    QStringLiteral("04 POR HORA"),   QStringLiteral("05 REDUCIDA"),
        QStringLiteral("06 CONTINUA"), QStringLiteral("07 PARTIDA"),    QStringLiteral("08 POR TURNOS"),
        QStringLiteral("99 OTRA JORNADA")};
    return items;
}

const QStringList& ContractTypes()
{
    static const QStringList items{
        QStringLiteral("01 Contrato de trabajo por tiempo indeterminado"),
        QStringLiteral("02 Contrato de trabajo por obra determinada"),
        QStringLiteral("03 Contrato de trabajo por tiempo determinao"),
        QStringLiteral("04 Contrato de trabajo por temporada"),
        QStringLiteral("05 Contrato de trabajo sujeto a prueba"),
        QStringLiteral("06 Contrato de trabajo con capacitacion inicial"),
        QStringLiteral("07 Modalidad de contratacion por pago de hora laborada"),
        QStringLiteral("08 Modalidad de trabajo por comision laboral"),
        QStringLiteral("09 Modalidades de contratacion donde no existe relacion de trabajo"),
        QStringLiteral("10 Jubilacion, pension, retiro."),
        QStringLiteral("99 Otro Contrato")};
    return items;
}

const QStringList& Periodicities()
{
    static const QStringList items{
        QStringLiteral("01  -  Diario"),      QStringLiteral("02  -  Semanal"),
        QStringLiteral("03  -  Catorcenal"),  QStringLiteral("04  -  Quincenal"),
        QStringLiteral("05  -  Mensual"),     QStringLiteral("06  -  Bimestral"),
        QStringLiteral("07  -  Unidad obra"), QStringLiteral("08  -  Comision"),
        QStringLiteral("09  -  Precio alzado"), QStringLiteral("10  -  Decenal"),
        QStringLiteral("99  -  Otra Periodicidad")};
    return items;
}

const QStringList& ContractedRegimes()
{
    static const QStringList items{QStringLiteral("02 - Sueldos"), QStringLiteral("03 - Jubilados"),
                                   QStringLiteral("04 - Pensionados"),
                                   QStringLiteral("09 - Asimilados Honorarios")};
    return items;
}

const QStringList& CfdiKinds()
{
    static const QStringList items{QStringLiteral("Factura CFDI"), QStringLiteral("Recibo de Nomina CFDI")};
    return items;
}

const QStringList& TaxRegimes()
{
    // Not in code order: stored positions depend on this order.
    static const QStringList items{
        QStringLiteral("601  -  General de Ley Personas Morales"),
        QStringLiteral("603  -  Personas Morales con Fines no Lucrativos"),
        QStringLiteral("605  -  Sueldos y Salarios e ingresos Asimilados a Salarios"),
        QStringLiteral("606  -  Arrendamiento"),
        QStringLiteral("608  -  Demas Ingresos"),
        QStringLiteral("609  -  Consolidación"),
        QStringLiteral("610  -  Residentes en el Extranjero sin Establecimiento Permanente en México"),
        QStringLiteral("611  -  Ingresos por Dividendos (socios y accionistas)"),
        QStringLiteral("612  -  Personas Fisicas con Actividades Empresariales y Profesionales"),
        QStringLiteral("614  -  Ingresos por Intereses"),
        QStringLiteral("616  -  Sin Obligaciones fiscales"),
        QStringLiteral("620  -  Sociedades Cooperativas de Producción que optan por diferir sus ingresos"),
        QStringLiteral("621  -  Incorporación Fiscal"),
        QStringLiteral("622  -  Actividades Agricolas, Ganaderas, Silvicolas y Pesqueras"),
        QStringLiteral("623  -  Opcional para grupos de Sociedades"),
        QStringLiteral("624  -  Coordinados"),
        QStringLiteral("628  -  Hidrocarburos"),
        QStringLiteral("607  -  Régimen de Enagenación o Adquisición de Bienes"),
        QStringLiteral("629  -  De los Regimenes Fiscales Preferentes y de las Empresas Multinacionales"),
        QStringLiteral("630  -  Enajenación de Acciones en Bolsa de Valores"),
        QStringLiteral("615  -  Régimen de los ingresos  por obtencion de premios")};
    return items;
}

const QStringList& PaymentMethods()
{
    static const QStringList items{QStringLiteral("PUE - Pago en una sola exhibición"),
                                   QStringLiteral("PPD - Pago en parcialidades o diferico")};
    return items;
}

const QStringList& ProductKeys()
{
    static const QStringList items{QStringLiteral("84111505  Servicios de Contabilidad de sueldos y salarios")};
    return items;
}

const QStringList& PayrollTypes()
{
    static const QStringList items{QStringLiteral("O - Nomina ordinaria"),
                                   QStringLiteral("E - Nomina extraordinaria")};
    return items;
}

const QStringList& RiskClasses()
{
    // The blanks are part of the stored texts.
    static const QStringList items{QStringLiteral("  <Ninguno>"),   QStringLiteral("1 - Clase I "),
                                   QStringLiteral("2 - Clase II"),  QStringLiteral("3 - Clase III"),
                                   QStringLiteral("4 - Clase IV"),  QStringLiteral("5 - Clase V"),
                                   QStringLiteral("99 - No Aplica")};
    return items;
}

const QStringList& FormulaOperators()
{
    static const QStringList items{QString(),
                                   QStringLiteral("+ Mas"),
                                   QStringLiteral("* Multiplicar"),
                                   QStringLiteral("/ Division"),
                                   QStringLiteral("- Resta"),
                                   QStringLiteral("& And"),
                                   QStringLiteral("o Or")};
    return items;
}

QString BankItem(const QString& code, const QString& name)
{
    return code + QLatin1Char('-') + name;
}

QString StateItem(const QString& state, const QString& country, const QString& name)
{
    return country + QStringLiteral(" - ") + state + QStringLiteral(" - ") + name;
}

QString FormulaItem(const QString& key, const QString& description)
{
    return key + QStringLiteral(" .-") + description;
}

qint64 CodeValue(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;  // an absurdly long code stops growing instead of wrapping
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return value;
}

int RegimeCode(const QString& regimeItem)
{
    bool ok = false;
    const int code = regimeItem.left(3).toInt(&ok);
    return ok ? code : 0;
}

QString IsrCellText(double amount)
{
    const QString text = ui::FormatAmount(amount);
    return text.size() < 9 ? text.rightJustified(9, u' ') : text;
}

QString ComposeFormula(const QString& operand1, const QString& op, const QString& operand2)
{
    return operand1.left(3) + op.left(1) + operand2;
}

QByteArray PictureAsBmp(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("No se pudo leer la imagen %1: %2")
                         .arg(QFileInfo(path).fileName(), reader.errorString());
        return {};
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // BMP has no alpha channel worth relying on in report engines: flatten onto white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    if (!flat.save(&buffer, "BMP")) {
        if (error)
            *error = QStringLiteral("No se pudo convertir la imagen %1 a BMP.").arg(QFileInfo(path).fileName());
        return {};
    }
    return data;
}

}  // namespace masterdata

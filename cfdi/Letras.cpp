#include "cfdi/Letras.h"

#include "ui/Format.h"

#include <cmath>

namespace {

const char* const kUnits[] = {"", "UN", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
const char* const kTeens[] = {"DIEZ", "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS",
                              "DIECISIETE", "DIECIOCHO", "DIECINUEVE"};
const char* const kTens[] = {"", "", "VEINTE", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA",
                             "SETENTA", "OCHENTA", "NOVENTA"};
const char* const kHundreds[] = {"", "CIENTO", "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS",
                                 "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS",
                                 "NOVECIENTOS"};

constexpr double kLargestInWords = 999999999999.0;

// Words of a group of three digits (0..999): the hundreds word with its blank, then the
// tens and units with nothing around them.
QString groupWords(int group)
{
    QString words;
    const int hundreds = group / 100;
    const int t = group % 100;
    if (hundreds > 0)
        words += QLatin1String(group == 100 ? "CIEN" : kHundreds[hundreds]) + QLatin1Char(' ');
    if (t == 0)
        return words;
    if (t < 10)
        words += QLatin1String(kUnits[t]);
    else if (t < 20)
        words += QLatin1String(kTeens[t - 10]);
    else if (t % 10 == 0)
        words += QLatin1String(kTens[t / 10]);
    else if (t < 30)
        words += QLatin1String("VEINTI") + QLatin1String(kUnits[t % 10]);
    else
        words += QLatin1String(kTens[t / 10]) + QLatin1String(" Y ") + QLatin1String(kUnits[t % 10]);
    return words;
}

// Whole pesos of at least 2, as words and currency word. The groups are taken from the
// right: units, thousands, millions, thousands of millions.
void wholeWords(long long whole, QString& words, QString& currency)
{
    const int units = static_cast<int>(whole % 1000);
    const int thousands = static_cast<int>(whole / 1000 % 1000);
    const int millions = static_cast<int>(whole / 1000000 % 1000);
    const int thousandMillions = static_cast<int>(whole / 1000000000);

    if (thousandMillions > 0) {
        // "MIL MILLONES", not "UN MIL MILLONES".
        if (thousandMillions > 1)
            words += groupWords(thousandMillions) + QLatin1String(" MIL ");
        else
            words += QLatin1String("MIL ");
    }
    if (whole >= 1000000) {
        words += groupWords(millions);
        if (whole < 2000000)
            words += QLatin1String(" MILLON ");
        else if (millions == 0)
            words += QLatin1String("MILLONES "); // "MIL " before it already ends in a blank
        else
            words += QLatin1String(" MILLONES ");
    }
    if (thousands > 0) {
        // "MIL", not "UN MIL"; what precedes always ends in a blank.
        if (thousands > 1)
            words += groupWords(thousands) + QLatin1String(" MIL ");
        else
            words += QLatin1String("MIL ");
    }
    words += groupWords(units);
    currency = (thousands == 0 && units == 0) ? QStringLiteral("DE PESOS ") : QStringLiteral(" PESOS ");
}

QString positiveInWords(double amount)
{
    const double whole = std::trunc(amount);
    const QString cents = amount == whole ? QStringLiteral("00/100 M.N.") : CENTAVITO((amount - whole) * 100.0);

    if (amount < 1.0)
        return QLatin1String("(CERO PESOS ") + cents + QLatin1Char(')');
    if (whole > kLargestInWords)
        return QLatin1Char('(') + QString::number(whole, 'f', 0) + QLatin1String(" PESOS ") + cents
            + QLatin1Char(')');

    QString words = QStringLiteral(" ");
    QString currency = QStringLiteral(" PESOS ");
    if (amount < 2.0) {
        currency = QStringLiteral("UN PESO ");
    } else if (amount == 100.0) {
        words = QStringLiteral("CIEN ");
    } else {
        wholeWords(static_cast<long long>(whole), words, currency);
    }
    return QLatin1Char('(') + words + currency + cents + QLatin1Char(')');
}

} // namespace

QString LETRAS(double amount)
{
    const QString zero = QStringLiteral("(CERO PESOS 00/100 M.N.)");
    if (amount == 0.0 || !std::isfinite(amount))
        return zero;
    const double rounded = ui::RoundHalfAway(amount, 2);
    if (rounded == 0.0)
        return zero;
    if (rounded > 0.0)
        return positiveInWords(rounded);

    const QString text = positiveInWords(-rounded);
    // "( CINCO ..." and "(CIEN  ..." both become "(MENOS CINCO ..." / "(MENOS CIEN  ...".
    const int skip = text.startsWith(QLatin1String("( ")) ? 2 : 1;
    return QLatin1String("(MENOS ") + text.mid(skip);
}

QString CENTAVITO(double cents)
{
    const double whole = ui::RoundHalfAway(cents, 0);
    return QString::number(whole, 'f', 0) + QLatin1String("/100 M.N.");
}

#include "cfdi/SatPatterns.h"

#include <QRegularExpression>

namespace cfdi {

QString RfcProblem(const QString& rfc)
{
    const QString value = rfc.trimmed();
    if (value.isEmpty())
        return {};
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Z&Ñ]{3,4}[0-9]{2}(0[1-9]|1[012])(0[1-9]|[12][0-9]|3[01])[A-Z0-9]{2}[0-9A]$"));
    if (value.size() != 12 && value.size() != 13)
        return QStringLiteral("El RFC debe tener 12 o 13 caracteres (tiene %1).").arg(value.size());
    if (!pattern.match(value).hasMatch())
        return QStringLiteral("El RFC no tiene el formato del SAT: letras, fecha AAMMDD y homoclave.");
    return {};
}

QString CurpProblem(const QString& curp)
{
    const QString value = curp.trimmed();
    if (value.isEmpty())
        return {};
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Z][AEIOUX][A-Z]{2}[0-9]{2}(0[1-9]|1[012])(0[1-9]|[12][0-9]|3[01])[MHX]"
        "([ABCMTZ]S|[BCJMOT]C|[CNPST]L|[GNQ]T|[GQS]R|C[MH]|[MY]N|[DH]G|NE|VZ|DF|SP)"
        "[BCDFGHJ-NP-TV-Z]{3}[0-9A-Z][0-9]$"));
    if (value.size() != 18)
        return QStringLiteral("La CURP debe tener 18 caracteres (tiene %1).").arg(value.size());
    if (!pattern.match(value).hasMatch())
        return QStringLiteral("La CURP no tiene el formato del SAT.");
    return {};
}

QString PostalCodeProblem(const QString& postalCode)
{
    const QString value = postalCode.trimmed();
    if (value.isEmpty())
        return QStringLiteral("Sin él no se le puede timbrar un CFDI 4.0.");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5}$"));
    if (!digits.match(value).hasMatch())
        return QStringLiteral("El C.P. fiscal debe tener 5 dígitos (tiene \"%1\").").arg(value);
    return {};
}

QString NssProblem(const QString& nss)
{
    const QString value = nss.trimmed();
    // A new employee starts with 0 in the box: not yet a number to judge.
    if (value.isEmpty() || value == QStringLiteral("0"))
        return {};
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11}$"));
    if (!digits.match(value).hasMatch())
        return QStringLiteral("El N.S.S. debe tener 11 dígitos (tiene \"%1\").").arg(value);
    return {};
}

int ClabeCheckDigit(const QString& first17)
{
    // Weights 3, 7, 1 repeated; each product counts by its last digit.
    static const int weights[3] = {3, 7, 1};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17.at(i).digitValue() * weights[i % 3]) % 10;
    return (10 - sum % 10) % 10;
}

bool IsClabe(const QString& account)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{18}$"));
    return digits.match(account.trimmed()).hasMatch();
}

QString AccountProblem(const QString& account)
{
    const QString value = account.trimmed();
    if (value.isEmpty())
        return {};
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const qsizetype n = value.size();
    if (!digits.match(value).hasMatch() || (n != 10 && n != 11 && n != 16 && n != 18))
        return QStringLiteral("La cuenta debe tener 10 u 11 dígitos (cuenta), 16 (tarjeta) o 18 (CLABE), sin "
                              "espacios ni guiones (tiene \"%1\").")
            .arg(value);
    if (n == 18) {
        const int expected = ClabeCheckDigit(value.left(17));
        if (value.at(17).digitValue() != expected)
            return QStringLiteral("La CLABE no es válida: su dígito verificador (el último) debería ser %1.")
                .arg(expected);
    }
    return {};
}

QList<FieldProblem> EmployeeDataProblems(const QString& rfc, const QString& curp, const QString& nss,
                                         const QString& account, double dailySalary, bool forReceipt)
{
    QList<FieldProblem> out;
    auto add = [&](const char* field, const QString& problem) {
        if (!problem.isEmpty())
            out.append({QLatin1String(field), problem});
    };
    add("RFC:", forReceipt && rfc.trimmed().isEmpty() ? QStringLiteral("No tiene RFC.") : RfcProblem(rfc));
    add("CURP:", forReceipt && curp.trimmed().isEmpty() ? QStringLiteral("No tiene CURP.") : CurpProblem(curp));
    add("N.S.S.:", NssProblem(nss));
    add("Cuenta Bancaria:", AccountProblem(account));
    add("Salario Diario", dailySalary <= 0 ? QStringLiteral("El salario diario es 0.") : QString());
    return out;
}

}  // namespace cfdi

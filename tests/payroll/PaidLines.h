#pragma once
// What stored payroll lines pay, as text: the same text means the same money, to the cent and
// in the same order.
#include "db/Payroll.h"

#include <QStringList>

inline QStringList paid(const QList<db::PayrollRow>& rows)
{
    QStringList out;
    for (const db::PayrollRow& r : rows)
        out << QStringLiteral("%1 %2 %3 gr%4 ex%5 sub%6 | %7 %8 %9 d%10")
                   .arg(r.concepto, r.tipoConc)
                   .arg(r.importe, 0, 'f', 4)
                   .arg(r.impteGrab, 0, 'f', 4)
                   .arg(r.impteExe, 0, 'f', 4)
                   .arg(r.subsidioCausado, 0, 'f', 2)
                   .arg(r.totalPerce, r.totalDeduc)
                   .arg(r.netoPago, 0, 'f', 2)
                   .arg(r.dias);
    return out;
}

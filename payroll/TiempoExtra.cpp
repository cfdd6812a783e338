#include "payroll/TiempoExtra.h"

#include "ui/Format.h"

namespace payroll {

QString OvertimeType(int block)
{
    switch (block) {
    case 0: return QStringLiteral("01 - Dobles");
    case 1: return QStringLiteral("02 - Triples");
    default: return QStringLiteral("03 - Simples");
    }
}

int OvertimeFactor(int block)
{
    switch (block) {
    case 0: return 2;
    case 1: return 3;
    default: return 1;
    }
}

OvertimePrice PriceOvertime(double dailySalary, const int hours[3])
{
    OvertimePrice price;
    const double hourRate = dailySalary / kHoursPerDay;
    for (int block = 0; block < 3; ++block) {
        // The amount shown is the amount paid: the total adds the rounded amounts, so 62.6375,
        // 93.95625 and 31.31875 make 187.92, not the 187.91 of the unrounded sum.
        price.amount[block] = ui::RoundHalfAway((hours[block] * hourRate) * OvertimeFactor(block), 2);
        price.totalHours += hours[block];
        price.totalAmount += price.amount[block];
    }
    price.totalAmount = ui::RoundHalfAway(price.totalAmount, 2);
    return price;
}

}  // namespace payroll

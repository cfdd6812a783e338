#pragma once
// Pricing of one employee's overtime: three blocks of hours, double, triple and simple.
#include <QString>

namespace payroll {

// Hours in a working day: the hour rate is the daily salary over this.
inline constexpr double kHoursPerDay = 8;

// The type texts of the three blocks, in block order, and the factor on the hour rate of each.
QString OvertimeType(int block);  // block 0..2: "01 - Dobles", "02 - Triples", "03 - Simples"
int OvertimeFactor(int block);    // 2, 3, 1

struct OvertimePrice {
    double amount[3] = {0, 0, 0};  // each rounded to cents, halves away from zero
    int totalHours = 0;
    double totalAmount = 0;  // the sum of the rounded amounts
};

// Prices the hours of the three blocks at `dailySalary` / 8 per hour, times each block's factor.
OvertimePrice PriceOvertime(double dailySalary, const int hours[3]);

}  // namespace payroll

#pragma once
// The net pay in Spanish words for the receipt, e.g. "( CUARENTA Y CINCO PESOS 30/100 M.N.)".
//
// The blanks are part of the established text printed on receipts: "( " opens every amount
// except 0 and exactly 100, a hundreds word is followed by a blank, and " MIL ", " MILLONES "
// and " PESOS " bring their own blanks, so some results hold two blanks in a row
// ("( CINCO MIL  PESOS 00/100 M.N.)", "(CIEN  PESOS 00/100 M.N.)").
//
// Beyond that established text:
//  - 0 < amount < 1 (after rounding to cents) reads "(CERO PESOS nn/100 M.N.)";
//  - a negative amount reads as its absolute value with "MENOS" in front:
//    "(MENOS CINCO PESOS 5/100 M.N.)"; one that rounds to zero reads as zero;
//  - a thousands group of value 1 reads "MIL" (not "UN MIL") and a lone million "UN MILLON"
//    ("( MIL  PESOS 00/100 M.N.)", "( UN MILLON DE PESOS 00/100 M.N.)");
//  - thousands of millions read "MIL MILLONES" up to 999,999,999,999.99; larger amounts
//    (no payroll reaches them) are written in digits: "(1000000000000 PESOS 00/100 M.N.)";
//  - a value that is not a number reads as zero.
#include <QString>

QString LETRAS(double amount);

// The cents part: the cents (0 to below 100) rounded to a whole number, halves away from
// zero, written without leading zeros and followed by "/100 M.N." (5 gives "5/100 M.N.").
QString CENTAVITO(double cents);

#pragma once

namespace cfdi {

// Rounds to `decimals` places with halves away from zero, judged on the shortest decimal
// form of the value (1.005 rounds to 1.01 although its binary value lies just below).
// Non-finite values are returned unchanged.
double RoundHalfAwayFromZero(double value, int decimals);

} // namespace cfdi

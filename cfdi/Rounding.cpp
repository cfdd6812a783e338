#include "cfdi/Rounding.h"

#include <charconv>
#include <cmath>
#include <string>

namespace cfdi {

double RoundHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0)
        return value;
    // The shortest text that reads back as the same double is the number the user typed or
    // saw; rounding its digits avoids the binary representation deciding a half.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (ec != std::errc())
        return value;
    std::string text(buffer, end);
    const auto point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (fraction.size() <= static_cast<std::size_t>(decimals))
        return value;

    const bool roundUp = fraction[decimals] >= '5';
    std::string digits = whole + fraction.substr(0, decimals);
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    std::string rounded = digits.substr(0, digits.size() - decimals);
    if (decimals > 0)
        rounded += '.' + digits.substr(digits.size() - decimals);
    double result = 0.0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return value < 0 ? -result : result;
}

} // namespace cfdi

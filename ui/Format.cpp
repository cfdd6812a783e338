#include "ui/Format.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <string>

namespace ui {
namespace {

bool isDigitPosition(QChar c) { return c == u'9' || c == u'#'; }

// Shortest fixed-notation text that reads back as `value` (no exponent).
std::string shortestFixed(double value)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string fixedWithDecimals(double value, int decimals)
{
    char buf[512];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

QString stripBlanksAndCommas(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u',')
            out.append(c);
    return out;
}

}  // namespace

double RoundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (decimals < 0)
        decimals = 0;
    // Decide on the decimal text, not on value * 10^decimals: 1.005 * 100 is 100.49999...
    std::string s = shortestFixed(std::fabs(value));
    const auto point = s.find('.');
    if (point == std::string::npos)
        return value == 0 ? 0.0 : value;
    const std::size_t cut = point + 1 + static_cast<std::size_t>(decimals);
    if (cut >= s.size())
        return value == 0 ? 0.0 : value;
    const bool up = s[cut] >= '5';
    std::string kept = s.substr(0, cut);
    if (!kept.empty() && kept.back() == '.')
        kept.pop_back();
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '.')
                continue;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    double r = 0;
    std::from_chars(kept.data(), kept.data() + kept.size(), r, std::chars_format::fixed);
    if (r == 0)
        return 0.0;  // no "-0.00" downstream
    return value < 0 ? -r : r;
}

PictureShape ShapeOfPicture(const QString& picture)
{
    PictureShape shape;
    shape.width = picture.size();
    for (QChar c : picture) {
        if (c == u'.' && !shape.hasPoint) {
            shape.hasPoint = true;
        } else if (isDigitPosition(c)) {
            if (shape.hasPoint)
                ++shape.decimals;
            else
                ++shape.integerDigits;
        }
    }
    return shape;
}

QString FormatNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QString::fromStdString(shortestFixed(value));
}

QString FormatAmount(double value)
{
    return QString::fromStdString(fixedWithDecimals(RoundHalfAway(value, 2), 2));
}

QString FormatPicture(double value, const QString& picture)
{
    if (picture.isEmpty())
        return FormatNumber(value);
    if (!std::isfinite(value))
        return QString(picture.size(), u'*');

    const PictureShape shape = ShapeOfPicture(picture);
    const double rounded = RoundHalfAway(value, shape.decimals);
    const std::string digits = fixedWithDecimals(std::fabs(rounded), shape.decimals);
    const auto point = digits.find('.');
    std::string integerPart = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    if (integerPart == "0" && shape.integerDigits == 0)
        integerPart.clear();  // ".99" of 0.5 shows ".50"

    QString out = picture;
    const int pointAt = shape.hasPoint ? picture.indexOf(u'.') : picture.size();

    std::size_t next = 0;
    for (int i = pointAt + 1; i < picture.size(); ++i)
        if (isDigitPosition(picture[i]))
            out[i] = next < fraction.size() ? QChar(fraction[next++]) : QChar(u'0');
    if (shape.hasPoint)
        out[pointAt] = u'.';

    int remaining = static_cast<int>(integerPart.size());
    bool signPending = rounded < 0;
    int leftmostSlot = pointAt;  // where digits that find no position in the picture go
    int leftGroup = 0;           // digit positions left of the picture's leftmost ','
    bool grouped = false;
    for (int i = pointAt - 1; i >= 0; --i) {
        const QChar c = picture[i];
        if (!isDigitPosition(c) && c != u',')
            continue;
        leftmostSlot = i;
        if (c == u',') {
            grouped = true;
            leftGroup = 0;
        } else {
            ++leftGroup;
        }
        if (remaining > 0 && isDigitPosition(c)) {
            out[i] = QChar(integerPart[--remaining]);
        } else if (remaining > 0) {
            out[i] = u',';  // a digit placed to its right and one still to come on its left
        } else if (signPending) {
            out[i] = u'-';
            signPending = false;
        } else {
            out[i] = u' ';
        }
    }
    if (remaining == 0 && !signPending)
        return out;

    // Too wide for the picture: the whole number, never cut. Grouping by thousands goes on
    // only where the picture groups by thousands; a wider leftmost group means "no more commas".
    const bool groupsGoOn = grouped && leftGroup <= 3;
    QString extra;
    for (int inGroup = leftGroup; remaining > 0; ++inGroup) {
        if (groupsGoOn && inGroup == 3) {
            extra.prepend(u',');
            inGroup = 0;
        }
        extra.prepend(QChar(integerPart[--remaining]));
    }
    if (signPending)
        extra.prepend(u'-');
    return out.insert(leftmostSlot, extra);
}

double ParsePicture(const QString& text, bool* ok)
{
    const QString plain = stripBlanksAndCommas(text);
    if (plain.isEmpty()) {
        if (ok)
            *ok = true;
        return 0.0;
    }
    bool good = false;
    const double v = plain.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

bool FitsPicture(const QString& text, const QString& picture)
{
    const QString plain = stripBlanksAndCommas(text);
    int integerDigits = 0;
    int decimals = 0;
    bool point = false;
    for (QChar c : plain) {
        if (c == u'.') {
            if (point)
                return false;
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            (point ? decimals : integerDigits)++;
        } else {
            return false;
        }
    }
    if (picture.isEmpty())
        return true;
    const PictureShape shape = ShapeOfPicture(picture);
    if (point && !shape.hasPoint)
        return false;
    return integerDigits <= shape.integerDigits && decimals <= shape.decimals;
}

QString PadLeft(const QString& text, int width)
{
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.left(width);
    return QString(width - text.size(), u' ') + text;
}

namespace {
int g_dateEpoch = 1910;
}  // namespace

void SetDateEpoch(int firstYear) { g_dateEpoch = firstYear; }
int DateEpoch() { return g_dateEpoch; }

int ExpandTwoDigitYear(int year)
{
    if (year < 0 || year > 99)
        return year;
    int full = g_dateEpoch / 100 * 100 + year;
    if (full < g_dateEpoch)
        full += 100;
    return full;
}

QDate ParseDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4}|\\d{2})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = ExpandTwoDigitYear(year);
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    return date.isValid() ? date : QDate();
}

QString FormatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

}  // namespace ui

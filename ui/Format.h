#pragma once
// Number and date texts as the forms and reports show them. Pure functions, no widgets,
// so the data layer and report code can use them too.
#include <QDate>
#include <QString>

namespace ui {

// The one rounding step for amounts: half away from zero at `decimals` places, applied to
// the shortest decimal that reads back as `value` (so 1.005 rounds to 1.01, as typed, even
// though its binary double lies just below). decimals < 0 is taken as 0.
double RoundHalfAway(double value, int decimals);

// A picture describes a fixed-width numeric text: '9' or '#' is a digit position, ',' a
// thousands separator shown only between two digits (a blank otherwise), the first '.' the
// decimal point; any other character is copied as it stands.
struct PictureShape {
    int integerDigits = 0;
    int decimals = 0;
    int width = 0;  // characters of the formatted text (the picture's length)
    bool hasPoint = false;
};
PictureShape ShapeOfPicture(const QString& picture);

// `value` written into `picture`: rounded via RoundHalfAway to the picture's decimals (never
// further), right-aligned with blanks on the left to picture.size() characters. A negative
// value takes a '-' just left of its first digit. An amount is never cut nor hidden: a value
// whose digits (and sign) do not fit the picture's integer positions is shown whole, so the
// text is then wider than the picture; the digits without a position go left of the
// picture's first one, grouped by thousands only where the picture groups by thousands (its
// leftmost group has at most three positions). An empty picture gives FormatNumber(value); a
// NaN or an infinity, which has no digits to show, gives the picture's width of '*'.
//   FormatPicture(1234.5, "999999.99")        -> "  1234.50"
//   FormatPicture(1234567.8, "99,999,999.99") -> " 1,234,567.80"
//   FormatPicture(99999999.99, "999999.99")   -> "99999999.99"
//   FormatPicture(1000000, "999,999.99")      -> "1,000,000.00"
//   FormatPicture(12345678, "9999,999")       -> "12345,678"
QString FormatPicture(double value, const QString& picture);

// Two decimals, no blanks and no thousands separators: 0 -> "0.00", 7.5 -> "7.50".
QString FormatAmount(double value);

// The shortest plain decimal that reads back as `value` (89.62 -> "89.62", 15 -> "15").
QString FormatNumber(double value);

// The number shown in a picture text or typed by the operator: blanks and commas are ignored.
// An empty text is 0. Text that is not a number gives 0 and sets *ok to false when given.
double ParsePicture(const QString& text, bool* ok = nullptr);

// Whether `text` (blanks and commas ignored) is a number the picture can hold: only digits and
// at most one point, no more integer digits and decimals than the picture has. Empty is valid.
// Used by masked editors so a value outside the picture cannot be typed.
bool FitsPicture(const QString& text, const QString& picture);

// `text` padded with blanks on the left to `width`, or cut to its first `width` characters
// when longer (reports hand fixed-width fields this way).
QString PadLeft(const QString& text, int width);

// First year of the hundred-year window that two-digit years are read into; startup sets
// 1910, so 10-99 mean 1910-1999 and 00-09 mean 2000-2009.
void SetDateEpoch(int firstYear);
int DateEpoch();

// A two-digit year placed in the window of DateEpoch(). Other values are returned unchanged.
int ExpandTwoDigitYear(int year);

// "dd/mm/yyyy" or "dd/mm/yy" (day and month may have one digit; blanks around are ignored);
// a two-digit year goes through ExpandTwoDigitYear. Anything else, or a day that does not
// exist, gives a null QDate.
QDate ParseDate(const QString& text);

// "dd/mm/yyyy"; a null or invalid date gives an empty text.
QString FormatDate(const QDate& date);

}  // namespace ui

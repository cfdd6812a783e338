#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

// Dates are stored as day numbers counted from 1899-12-30 (2021-01-15 is 44211).
inline constexpr int kEpochYear = 1899;
inline constexpr int kEpochMonth = 12;
inline constexpr int kEpochDay = 30;

// How an empty date is stored: four blanks, hyphen, two blanks, hyphen, two blanks.
inline constexpr char kEmptyDateText[] = "    -  -  ";

// Day number of a valid date; 0 for a null date.
qint64 dayNumber(const QDate& date);
// Fractional day number of a date and time (the fraction is the time of day).
double dayNumber(const QDateTime& dateTime);
// The date of a day number; any fraction (a time of day) is dropped.
QDate dateFromDayNumber(double dayNumber);

// A stored date text: characters 1-4, 6-7 and 9-10 are year, month and day,
// digits after position 11 the time of day. Returns a QDate, a QDateTime when
// a time is present, or a null QDate for the empty-date text and anything that
// is not a valid date.
QVariant dateFromStoredText(const QString& text);

// A text of exactly YYYY-MM-DD or YYYY/MM/DD naming a valid date; null otherwise.
// Such a text is stored as its day number.
QDate isoDateText(const QString& text);

} // namespace db

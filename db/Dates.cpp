#include "Dates.h"

#include <QRegularExpression>
#include <QTime>
#include <QVariant>

#include <cmath>

namespace db {
namespace {

QDate epoch()
{
    return QDate(kEpochYear, kEpochMonth, kEpochDay);
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

qint64 dayNumber(const QDate& date)
{
    return date.isValid() ? epoch().daysTo(date) : 0;
}

double dayNumber(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    return static_cast<double>(dayNumber(dateTime.date()))
        + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

QDate dateFromDayNumber(double dayNumber)
{
    if (!std::isfinite(dayNumber))
        return {};
    return epoch().addDays(static_cast<qint64>(std::floor(dayNumber)));
}

QVariant dateFromStoredText(const QString& text)
{
    if (text.size() < 10)
        return QDate();
    const QStringView v(text);
    if (!allDigits(v.mid(0, 4)) || !allDigits(v.mid(5, 2)) || !allDigits(v.mid(8, 2)))
        return QDate();
    const QDate date(v.mid(0, 4).toInt(), v.mid(5, 2).toInt(), v.mid(8, 2).toInt());
    if (!date.isValid())
        return QDate();
    if (text.size() <= 11)
        return date;
    // Time of day: the digit groups after position 11 (hh, mm, ss).
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    int parts[3] = {0, 0, 0};
    int n = 0;
    auto it = digits.globalMatch(text.mid(11));
    while (it.hasNext() && n < 3)
        parts[n++] = it.next().captured().toInt();
    if (n == 0)
        return date;
    const QTime time(parts[0], parts[1], parts[2]);
    if (!time.isValid())
        return date;
    return QDateTime(date, time);
}

QDate isoDateText(const QString& text)
{
    if (text.size() != 10)
        return {};
    const QChar sep = text.at(4);
    if ((sep != u'-' && sep != u'/') || text.at(7) != sep)
        return {};
    const QStringView v(text);
    if (!allDigits(v.mid(0, 4)) || !allDigits(v.mid(5, 2)) || !allDigits(v.mid(8, 2)))
        return {};
    return QDate(v.mid(0, 4).toInt(), v.mid(5, 2).toInt(), v.mid(8, 2).toInt());
}

} // namespace db

// SPDX-License-Identifier: MIT
#include "platform/daytime.h"

#include "platform/pictures.h"

namespace colvane {

namespace {

// Day 0 is 28 December 1800, so that 1 January 1801 is day 4.
const QDate DayZero(1800, 12, 28);

} // namespace

int dayNumberFromDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    const qint64 day = DayZero.daysTo(date);
    // 31 December 1800 would be day 3, below the first valid day, so it gives 0 just as an invalid
    // date does.
    return day >= FirstDayNumber && day <= LastDayNumber ? static_cast<int>(day) : 0;
}

QDate dateFromDayNumber(int dayNumber)
{
    if (dayNumber < FirstDayNumber || dayNumber > LastDayNumber)
        return {};
    return DayZero.addDays(dayNumber);
}

int timeValueFromTime(const QTime& time)
{
    if (!time.isValid())
        return 0;
    // Midnight gives 1, which leaves 0 free for "no time"; 09:05:07 is 32,707 seconds and gives
    // 3,270,701.
    return time.msecsSinceStartOfDay() / 10 + 1;
}

QTime timeFromTimeValue(int timeValue)
{
    if (timeValue < 1 || timeValue > LastTimeValue)
        return {};
    // Gives the start of the hundredth, so milliseconds dropped by timeValueFromTime() do not come
    // back.
    return QTime::fromMSecsSinceStartOfDay((timeValue - 1) * 10);
}

QString DATETEXT(int dayNumber)
{
    // "17 DEC 2026" with the month's second and third letters turned small.
    const QString picture = formatDatePicture(QStringLiteral("d08"), dayNumber);
    // Cuts by position: "17 D" stays, "EC" becomes "ec", and " 2026" follows.
    QString text = picture.left(4) + picture.mid(4, 2).toLower() + picture.mid(6, 5);
    // A picture of nothing but blanks ends as an empty text.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString TIMETEXT(int timeValue)
{
    QString text = formatTimePicture(QStringLiteral("t04"), timeValue);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace colvane

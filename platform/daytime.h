// SPDX-License-Identifier: MIT
#pragma once
// Day numbers (1 January 1801 is day 4; valid 4 to 109,211 = 31 December 2099) and time
// values (hundredths of a second since midnight plus one; valid 1 to 8,640,000).
#include <QDate>
#include <QString>
#include <QTime>

namespace colvane {

constexpr int FirstDayNumber = 4;      // 1 January 1801
constexpr int LastDayNumber = 109211;  // 31 December 2099
constexpr int LastTimeValue = 8640000; // 23:59:59.99

int dayNumberFromDate(const QDate& date); // 0 for dates outside the valid range
QDate dateFromDayNumber(int dayNumber);   // invalid QDate outside the valid range
int timeValueFromTime(const QTime& time); // 0 for an invalid time
QTime timeFromTimeValue(int timeValue);   // invalid QTime outside the valid range

// "17 Dec 2026" (11 characters) for a valid day number; empty text otherwise.
QString DATETEXT(int dayNumber);
// "09:05:07" for a valid time value (hundredths dropped); "00:00:00" otherwise.
QString TIMETEXT(int timeValue);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// Today's date and the time of day, as day numbers and time values (platform/daytime.h).
// colvane-run and tests can fix "now" so that output is reproducible.
#include <QDateTime>

namespace colvane {

QDateTime localNow();
int todayDayNumber(); // day number of today's local date
int timeOfDayValue(); // time value (hundredths since midnight + 1) of the local time
void setFixedNow(const QDateTime& now); // an invalid QDateTime returns to the real clock
bool clockIsFixed();                    // the run reads a date and time given to it

} // namespace colvane

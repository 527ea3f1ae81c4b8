// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include "platform/daytime.h"

namespace colvane {

namespace {
// The day number and the time value both come from localNow(), so a valid value here replaces the
// system clock for both.
QDateTime g_fixedNow;
}

QDateTime localNow()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

int todayDayNumber()
{
    return dayNumberFromDate(localNow().date());
}

int timeOfDayValue()
{
    return timeValueFromTime(localNow().time());
}

bool clockIsFixed()
{
    return g_fixedNow.isValid();
}

void setFixedNow(const QDateTime& now)
{
    g_fixedNow = now;
}

} // namespace colvane

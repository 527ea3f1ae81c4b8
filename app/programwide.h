// SPDX-License-Identifier: MIT
#pragma once
// Values and procedures of the demo program's main module, alive for the whole run:
// `IniFile` (the INI report definition file of the demo runs), the program's
// pseudo-random generator (seeded once at start-up) and REPORTNOTIFY, the notification
// procedure the builder calls at every ".Close". PreviewOutcome is the builder's, read and
// reset through capi/demoaccess.h; DATETEXT and TIMETEXT live in platform/daytime.h.
#include <QString>
#include <QtGlobal>

namespace colvane {

// Capacity of IniFile in characters.
constexpr int IniFileCapacity = 125;

// ".\Kovo.Ini" once the main code has run; empty before.
extern QString IniFile;
// Stores `name` cut to IniFileCapacity characters (never splitting a character).
void setIniFile(const QString& name);

// Main-module start-up: seeds the generator from the current local date and time, then
// sets the builder's PreviewOutcome to 0.
void initialiseMainModule();
// Seeds the generator explicitly (tests).
void seedRandomGenerator(quint64 seed);
// A uniformly drawn whole number from `low` to `high`, both included.
qint32 randomInteger(qint32 low, qint32 high);

// The notification procedure: accepts the three texts and does nothing with them.
void REPORTNOTIFY(const QString& procedureName, const QString& report, const QString& outcome);

} // namespace colvane

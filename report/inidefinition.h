// SPDX-License-Identifier: MIT
#pragma once
// Reads a report's layout from its INI file: the section named by the procedure name, column
// entries "Rep0" (column 1) to "Rep8" (column 9) and the page texts "V_L", "V_R", "V_H", "V_F",
// "V_O". A column entry is laid out by character position: 1-4 the X position in form
// millimetres, 5-36 the heading, optionally followed by the format word "FORMAT:DECIMAL"
// (any case). Nothing is ever written to the file.
#include <QString>

namespace colvane {

struct RunState;

// The section name a profile read uses for `name`: its first 63 characters without
// trailing blanks.
QString iniSectionName(const QString& name);

// ".Ini" after the file name has been stored. Column entries are read until the first empty
// one; "Rep9" and "Rep10" are not read (the form has nine columns; by the fixed offsets they
// would reach the page texts and the logo). An empty "Rep0" shows "No report properties was
// found under " + procedure name ("Print Error"); the page texts are read in any case.
// Column entries act on the target, so the dispatch calls this only while a report is open.
void readIniDefinition(RunState& state);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The nine columns of the report form. Column c (1 to 9) is heading control c + 2 in the
// page header and field control c + 12 in the detail line; the builder keeps no column
// table, the controls hold position (form millimetres), visibility, texts and alignment.
// Column numbers outside 1 to 9 are ignored: they would reach the page texts, the logo or
// the page number.
#include <QString>

namespace colvane {

struct RunState;

constexpr int FirstColumn = 1;
constexpr int LastColumn = 9;
constexpr int HeadingBase = 3; // heading control of column 1
constexpr int FieldBase = 13;  // field control of column 1

inline bool isColumn(int column)
{
    return column >= FirstColumn && column <= LastColumn;
}
inline int headingControl(int column)
{
    return HeadingBase + column - 1;
}
inline int fieldControl(int column)
{
    return FieldBase + column - 1;
}

// ".XPos": places field and heading at the X position read from `xText` and shows both.
// Idle (no target) or a column outside 1..9: nothing happens.
void placeColumn(RunState& state, const QString& xText, const QString& columnText);
// ".Head": sets the heading text, whole and as given; visibility is left alone.
void setColumnHeading(RunState& state, const QString& heading, const QString& columnText);
// ".Fld": `columnText` must be "1".."9" as text (trailing blanks ignored); otherwise, or
// while the report is not open, nothing happens.
void setColumnField(RunState& state, const QString& field, const QString& columnText);
// ".Print": prints the detail line once; ignored while no report is open.
void printDetailLine(RunState& state);

// Shows an engine failure once per run.
void reportEngineFailure(RunState& state, const QString& reason);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The columns of the report form. The built-in form has nine: column c (1 to 9) is heading
// control c + 2 in the page header and field control c + 12 in the detail line; a form of
// one's own may list up to eleven (ReportEngine::column). The builder keeps no column table,
// the controls hold position (form millimetres), visibility, texts and alignment. Column
// numbers the form does not define are ignored.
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
// Idle (no target) or a column the form does not define: nothing happens.
void placeColumn(RunState& state, const QString& xText, const QString& columnText);
// ".Head": sets the heading text, whole and as given; visibility is left alone.
void setColumnHeading(RunState& state, const QString& heading, const QString& columnText);
// ".Fld": `columnText` must be a column's number as text ("1".."11", trailing blanks
// ignored) that the form defines; otherwise, or while the report is not open, nothing happens.
void setColumnField(RunState& state, const QString& field, const QString& columnText);
// ".Print": prints the detail line once; ignored while no report is open.
void printDetailLine(RunState& state);

// Shows an engine failure once per run.
void reportEngineFailure(RunState& state, const QString& reason);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The page texts of a run by name: "V_L" left text, "V_R" right text, "V_H" head text,
// "V_F" foot text and "V_O" page header text. They live in the run state, at their
// capacities, and the report form shows them through bound variable controls.
#include "report/runstate.h"

#include <QString>

namespace colvane {

// One row a page text: its name in calls and INI files, the binding of the form's control that
// shows it (docs/report-form.md), its capacity in characters and its place in the run state.
// In the order the INI reader reads them.
struct PageTextRow
{
    const char16_t* name;
    const char16_t* binding;
    int capacity;
    QString RunState::*text;
};
// "V_O" sets the page header text (control 2): the fifth page text, which nothing else can
// set; with it the INI key of that name has a use instead of being an error.
inline constexpr PageTextRow pageTexts[] = {
    {u"V_L", u"leftText", 19, &RunState::leftText},
    {u"V_R", u"rightText", 19, &RunState::rightText},
    {u"V_H", u"headText", 199, &RunState::headText},
    {u"V_F", u"footText", 199, &RunState::footText},
    {u"V_O", u"pageHeaderText", 199, &RunState::pageHeaderText},
};

// Stores `text` in the page text named `name` (upper-cased, trailing blanks not counting),
// cut to that text's capacity. An unknown name shows "Unknow Var Value:" + name as given
// and stores nothing. Works in every state: the texts belong to the run state, not to the
// report, and the next ".Open" clears them.
void setPageText(RunState& state, const QString& name, const QString& text);

} // namespace colvane

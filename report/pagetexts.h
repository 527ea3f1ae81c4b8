// SPDX-License-Identifier: MIT
#pragma once
// The page texts of a run by name: "V_L" left text, "V_R" right text, "V_H" head text,
// "V_F" foot text and "V_O" page header text. They live in the run state, at their
// capacities, and the report form shows them through bound variable controls.
#include <QString>

namespace colvane {

struct RunState;

// Stores `text` in the page text named `name` (upper-cased, trailing blanks not counting),
// cut to that text's capacity. An unknown name shows "Unknow Var Value:" + name as given
// and stores nothing. Works in every state: the texts belong to the run state, not to the
// report, and the next ".Open" clears them.
void setPageText(RunState& state, const QString& name, const QString& text);

// The names in the order the INI reader reads them.
inline constexpr const char16_t* PageTextNames[] = {u"V_L", u"V_R", u"V_H", u"V_F", u"V_O"};

} // namespace colvane

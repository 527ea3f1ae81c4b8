// SPDX-License-Identifier: MIT
#pragma once
// The part of ".Open" that prepares a run on the report form: reset of the run-state
// texts, opening the form (page files into a fresh page store folder), the variable
// bindings, the logo from "Logo Info" and the title texts and typeface from the default
// profile. Logo positions and sizes are form millimetres relative to the page header band.
#include <QString>

namespace colvane {

struct RunState;

// The report form's control of the logo (the page texts' controls are bound by name:
// report/pagetexts.h).
constexpr int LogoControl = 12;

// Clears the texts, opens the report and makes it the target, binds the page texts and
// applies the logo settings. False (with a message shown) when the report could not be
// opened; the run then stays Idle.
bool resetAndOpen(RunState& state);
void applyLogoSettings(RunState& state);
// Report typeface from "RepFont" of the procedure name's section, head text, foot line
// (name without trailing blanks + " on " + date + " ," + time) and right text "Colvane".
void setUpTitleAndFont(RunState& state);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The page grid for assistive technology: the grid is one widget that draws its cells, so it
// gets an accessible interface whose children are its visible cells, each named
// "Page n of m" and placed where the cell is drawn.
namespace colvane {

// Installs the accessible factory for PageGrid (once per process; later calls do nothing).
void installPageGridAccessibility();

} // namespace colvane

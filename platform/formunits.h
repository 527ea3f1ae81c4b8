// SPDX-License-Identifier: MIT
#pragma once
// The form millimetre, the unit of every position and size on a report form, in a page file
// and in the preview's rules: one twenty-fifth of an inch, not a real millimetre (1/25.4
// inch). Every conversion between form millimetres and inches, points or real millimetres
// uses these, so the unit is stated once.

namespace colvane {

constexpr double FormMmPerInch = 25.0;
constexpr double RealMmPerInch = 25.4;
constexpr double RealMmPerFormMm = RealMmPerInch / FormMmPerInch;
constexpr double PointsPerInch = 72.0;
constexpr double FormMmPerPoint = FormMmPerInch / PointsPerInch;

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The natural size of a page in window units: the sheet's physical size (form millimetres,
// 1/25 inch each) shown at the screen's logical resolution and converted with the window's
// units. So the zoom factor 1.0 (100 %) shows the page at its real size on a screen whose
// logical DPI is right, and the units' aspect carries over to the display size.
#include <QSize>
#include <QSizeF>

namespace colvane {

class WindowUnits;

QSize naturalPageSizeUnits(const QSizeF& paperMm, const WindowUnits& units, double logicalDpiX,
                           double logicalDpiY);

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "preview/window/naturalsize.h"

#include "platform/formunits.h"
#include "ui/widgets/windowunits.h"

#include <cmath>

namespace colvane {

// Rounds twice, first to whole pixels and then to whole units, and gives at least 1 each way. With
// 25 form millimetres to the inch, 200 of them at 96 dpi are 768 pixels.
QSize naturalPageSizeUnits(const QSizeF& paperMm, const WindowUnits& units, double logicalDpiX,
                           double logicalDpiY)
{
    const int widthPx = int(std::lround(paperMm.width() / FormMmPerInch * logicalDpiX));
    const int heightPx = int(std::lround(paperMm.height() / FormMmPerInch * logicalDpiY));
    return QSize(std::max(1, int(std::lround(units.toUnitsX(widthPx)))),
                 std::max(1, int(std::lround(units.toUnitsY(heightPx)))));
}

} // namespace colvane

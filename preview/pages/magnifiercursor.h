// SPDX-License-Identifier: MIT
#pragma once
// The magnifier-with-plus mouse cursor shown over pages (cells and the zoomed page). Drawn
// by the program at 32 x 32 device-independent pixels, hot spot in the middle of the lens.
#include <QCursor>

namespace colvane {

QCursor magnifierCursor();

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The application icon QUILM.ICO, drawn by the program: a quill in an ink pot, in 16 x 16
// and 32 x 32 pixels, using only the 16 colours of the classic palette and no smoothing.
#include <QIcon>

namespace colvane {

QIcon quillIcon();

} // namespace colvane

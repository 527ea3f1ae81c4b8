// SPDX-License-Identifier: MIT
#pragma once
// Program-wide values shared by the builder, the preview and the demo program.
#include <QtGlobal>

namespace colvane {

// 0 after start-up, 1 when the user chose Print in the last preview, 2 when it closed otherwise.
// Set by the builder from what its preview returned (and reset at start-up); read by the
// builder and the demo runs.
extern qint32 PreviewOutcome;

} // namespace colvane

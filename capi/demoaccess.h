// SPDX-License-Identifier: MIT
#pragma once
// What the demo program and its tests reach of the library beyond the public API: the
// builder's PreviewOutcome (platform/programvalues.h), which the demo runs read after
// ".Preview" and the demo's start-up resets. Exported under the private symbol version
// COLVANE_PRIVATE_0 (capi/libcolvane.map) for the programs built with the library in this
// tree; no header of it is installed and docs/abi.md makes no promise about it.
#include <QtGlobal>
#include <colvane/colvane.h>

namespace colvane::privateabi {

// 0 after start-up, 1 when the user chose Print in the last preview, 2 when it closed
// otherwise.
COLVANE_EXPORT qint32 previewOutcome();
COLVANE_EXPORT void setPreviewOutcome(qint32 outcome);

} // namespace colvane::privateabi

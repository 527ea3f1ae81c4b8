// SPDX-License-Identifier: MIT
#include "capi/demoaccess.h"

#include "platform/programvalues.h"

namespace colvane::privateabi {

// Reads and writes the one PreviewOutcome variable directly; setting it stores the value
// unchanged.
qint32 previewOutcome()
{
    return PreviewOutcome;
}

void setPreviewOutcome(qint32 outcome)
{
    PreviewOutcome = outcome;
}

} // namespace colvane::privateabi

// SPDX-License-Identifier: MIT
#include "platform/programvalues.h"

namespace colvane {

qint32 PreviewOutcome = 0;

} // namespace colvane

#pragma once
// REPORTPREVIEW: the modal print-preview window over a queue of page files. Sets
// PreviewOutcome as its last act (1 after Print, 2 however else the window closed).
#include "platform/pagequeue.h"

namespace colvane {

void REPORTPREVIEW(const PageQueue& queue);

} // namespace colvane

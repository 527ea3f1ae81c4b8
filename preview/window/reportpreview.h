// SPDX-License-Identifier: MIT
#pragma once
// REPORTPREVIEW: the modal print-preview window over a queue of page files. Returns how the
// user left it: Print, or closed however else (the builder turns that into PreviewOutcome
// 1 or 2).
#include "platform/pagequeue.h"
#include "ui/uiport.h"

namespace colvane {

// `request` carries what a PDF saved from the window is titled after.
PreviewResult REPORTPREVIEW(const PageQueue& queue, const PreviewRequest& request = {});

} // namespace colvane

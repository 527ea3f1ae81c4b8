// SPDX-License-Identifier: MIT
#pragma once
// Report pages for preview tests and benchmarks: an invoice-list page (title, a big page
// number, column headings, 12 detail lines of four fields, foot line, frame and rules: about
// 60 texts) written as page files into a folder.
#include "engine/pagefile.h"
#include "platform/pagequeue.h"

#include <QString>

namespace colvane::testing {

// The page with the given number (its big page number makes pages easy to tell apart).
PageDescription samplePage(int pageNumber, int detailLines = 12);

// Writes pages 1..count into `folder` as page-00001.cvpg ... and returns them as a queue.
// Returns an empty queue and sets `error` on failure.
PageQueue writeSamplePages(const QString& folder, int count, QString* error = nullptr);

// The surroundings of a preview window test in `folder`: the free typefaces standing in for
// the form's, `count` sample pages in <folder>/pages, and a private configuration folder
// (<folder>/config, where the remembered view lives). An empty queue and `error` on failure.
PageQueue prepareWindowTest(const QString& folder, int count, QString* error);

} // namespace colvane::testing

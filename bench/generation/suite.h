// SPDX-License-Identifier: MIT
#pragma once
// The whole benchmark in one run: every measurement repeated in fresh child processes,
// the ReportLab peer beside it, medians and ratios printed as a Markdown table.
#include <QStringList>

namespace colvane::bench {

// Options: --reps N (default 5), --big-reps N (the 1,000,000-record run, default 1),
// --threads N (COLVANE_PDF_THREADS of the multi-thread runs; default unset: every core), --quick
// (10x fewer records, for trying the harness), --json FILE (every child's result, one a line).
int runSuite(const QStringList& arguments);

} // namespace colvane::bench

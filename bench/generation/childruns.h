// SPDX-License-Identifier: MIT
#pragma once
// The measurements, each run in a fresh child process so that its peak memory and its fonts
// and caches are its own. A child prints one line "RESULT {json}" and exits 0, or prints why
// it failed on standard error and exits 1.
#include <QStringList>

namespace colvane::bench {

// Kinds (arguments after "child"):
//   gen <records> [noflush]   .Open to end of .Preview, then .Flush (unless noflush) and
//                             .Close into a PDF
//   flush <records> <order>   .Flush + .Close into a PDF beside paintPageFiles of the same
//                             pages (order 0: direct first, 1: flush first)
//   whole <records>           first call to finished PDF through the builder
// A flush draws on PdfJobWriter::drawingThreads() threads: COLVANE_PDF_THREADS=1 in the
// child's environment makes it one.
//   direct <records>          the builder's generation, then the page files painted onto one
//                             QPdfWriter on one thread (no ".Flush")
//   cairo <records>           the same, the page files drawn onto one cairo PDF surface with
//                             the direct writer's glyphs and positions (fails, saying so,
//                             when bench_generation was built without cairo)
//   script <records> <folder> writes <folder>/run.jsonl, the colvane-run script of the same
//                             report, with the INI and configuration folder it needs there
//   listing <records>         prints the listing of the first and the last page
int runChild(const QStringList& arguments);

} // namespace colvane::bench

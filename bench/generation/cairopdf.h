// SPDX-License-Identifier: MIT
#pragma once
// The cairo peer of the PDF writer: page files read back and drawn onto one cairo PDF surface
// on one thread (a cairo surface is not to be drawn on from several threads). The texts are
// the glyphs that the renderer's layout gives the direct PDF writer, at the same positions
// (layoutTexts at the writer's layout resolution), drawn with cairo_show_glyphs from the same
// face files (found through fontconfig and checked against the face the layout used); rules
// as the thinnest lines cairo draws, pictures as image surfaces.
//
// Built only when pkg-config finds cairo (cairo-pdf, cairo-ft) and fontconfig; otherwise
// cairoAvailable() is false and drawing fails with the reason.
#include "platform/status.h"

#include <QString>
#include <QStringList>

namespace colvane::bench {

bool cairoAvailable();

// Where the drawing's time went, in seconds: reading the page files, the text layout (the
// part the direct writer's flush spends too), and the rest, cairo's own (its calls, the page
// replays and their output, the fonts at the end).
struct CairoTimes
{
    double readSeconds = 0;
    double layoutSeconds = 0;
};

// Reads each page file and draws it as one page of `pdfPath`, at the page's paper size;
// returns the pages drawn. `times`, when given, gets where the time went.
Result<int> drawPageFilesWithCairo(const QStringList& pageFiles, const QString& pdfPath,
                                   CairoTimes* times = nullptr);

} // namespace colvane::bench

#pragma once
// The one renderer: draws a page description onto any QPainter (preview cells, the zoomed
// page, PDF files, printers). Text is measured and aligned at draw time with the target's
// font metrics. Safe to call from several threads at once, each with its own painter.
#include "runtime/pagefile.h"

#include <QRectF>

class QPainter;

namespace colvane {

// Draws `page` so that its sheet fills `sheetRect` (painter coordinates). The sheet keeps its
// shape only if `sheetRect` has it; callers pass a rectangle of the page's proportions.
void renderPage(QPainter& painter, const PageDescription& page, const QRectF& sheetRect);

// The family actually used for a requested typeface ("Times New Roman" -> Liberation Serif).
QString substituteFamily(const QString& family);

} // namespace colvane

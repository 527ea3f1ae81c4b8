#pragma once
// The one renderer: draws a page description onto any QPainter (preview cells, the zoomed
// page, PDF files, printers). Text is measured and aligned at draw time with the target's
// font metrics. Safe to call from several threads at once, each with its own painter.
#include "engine/pagefile.h"

#include <QFont>
#include <QRectF>

class QPainter;
class QPaintDevice;

namespace colvane {

// Draws `page` so that its sheet fills `sheetRect` (painter coordinates). The sheet keeps its
// shape only if `sheetRect` has it; callers pass a rectangle of the page's proportions.
void renderPage(QPainter& painter, const PageDescription& page, const QRectF& sheetRect);

// Where one text goes on a target: its font (size in the target's units), the start of its
// baseline and the box of the drawn text, in painter coordinates. `pixelsPerMm` is the scale
// (painter units per form millimetre), `sheetOrigin` where the sheet's top-left corner lies,
// `device` the target whose font metrics measure the text (nullptr: the screen's).
// Advances are the face's own (design metrics, no kerning), so a page lays out alike at every
// scale; texts with characters the face lacks are shaped with font fallback instead.
struct TextPlacement
{
    QFont font;
    QPointF baseline;
    QRectF rect;          // from the top of the text line; as wide as the drawn text
    double decimalPointX; // where the text's first '.' starts; NaN when it has none
};
TextPlacement placeText(const PageText& text, const QString& fontFamily, double pixelsPerMm,
                        const QPointF& sheetOrigin, QPaintDevice* device);

// The family actually used for a requested typeface ("Times New Roman" -> Liberation Serif).
QString substituteFamily(const QString& family);

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "preview/pages/highlight.h"

#include <QPainter>

namespace colvane {

// Scales each match's box from millimetres on the paper to the sheet's rectangle and fills it,
// with a frame for the current one. An empty list or paper size returns first, so the divisions
// below never meet a zero.
void drawHighlights(QPainter& painter, const QList<PageHighlight>& highlights,
                    const QSizeF& paperMm, const QRectF& sheetRect)
{
    if (highlights.isEmpty() || paperMm.isEmpty())
        return;
    // Paper 210 mm wide on a sheet 420 wide gives 2 units per millimetre.
    const double sx = sheetRect.width() / paperMm.width();
    const double sy = sheetRect.height() / paperMm.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PageHighlight& h : highlights) {
        QRectF box(sheetRect.left() + h.boxMm.left() * sx, sheetRect.top() + h.boxMm.top() * sy,
                   h.boxMm.width() * sx, h.boxMm.height() * sy);
        // Still visible on a small cell.
        if (box.width() < 3)
            box.adjust(-(3 - box.width()) / 2, 0, (3 - box.width()) / 2, 0);
        // Grown equally both ways to keep the centre: height 1 at top 10 becomes height 3 at top
        // 9.
        if (box.height() < 3)
            box.adjust(0, -(3 - box.height()) / 2, 0, (3 - box.height()) / 2);
        if (h.current) {
            painter.fillRect(box, QColor(255, 140, 0, 120));
            painter.setPen(QPen(QColor(200, 60, 0), 0));
            painter.drawRect(box);
        } else {
            painter.fillRect(box, QColor(255, 230, 0, 110));
        }
    }
    painter.restore();
}

} // namespace colvane

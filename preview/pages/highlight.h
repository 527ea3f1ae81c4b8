// SPDX-License-Identifier: MIT
#pragma once
// Find matches marked on a drawn page: a translucent yellow box over each match, the current
// one orange with a frame, so that it stands out on a cell as well as on the zoomed page.
#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace colvane {

struct PageHighlight
{
    QRectF boxMm; // form millimetres from the sheet's top-left corner
    bool current = false;
    bool operator==(const PageHighlight&) const = default;
};

// Draws `highlights` on a sheet of `paperMm` that fills `sheetRect`.
void drawHighlights(QPainter& painter, const QList<PageHighlight>& highlights,
                    const QSizeF& paperMm, const QRectF& sheetRect);

} // namespace colvane

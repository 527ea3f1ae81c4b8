// SPDX-License-Identifier: MIT
#pragma once
// The screen's side of a comparison with a printed page: what the renderer draws of a page.
#include "engine/pagefile.h"
#include "engine/renderer.h"

#include <QImage>
#include <QPainter>
#include <QSize>

namespace colvane::testing {

// The renderer's picture of `page` for the screen, in grey, `size` pixels for the whole sheet.
inline QImage screenRaster(const PageDescription& page, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace colvane::testing

// SPDX-License-Identifier: MIT
#include "app/quillicon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace colvane {

namespace {
// Colours of the classic 16-colour palette used by the icon.
const QColor Black(0, 0, 0);
const QColor Navy(0, 0, 128);
const QColor Grey(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor White(255, 255, 255);
const QColor Olive(128, 128, 0);
const QColor Yellow(255, 255, 0);

// Drawn on a 32 x 32 grid and scaled to `sizePx`.
QPixmap drawQuill(int sizePx)
{
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(sizePx / 32.0, sizePx / 32.0);
    const QPen outline(Black, sizePx >= 32 ? 1.0 : 2.0);

    // Ink pot.
    p.setPen(outline);
    p.setBrush(Navy);
    p.drawRect(QRectF(4, 22, 14, 8));
    p.setBrush(Grey);
    p.drawRect(QRectF(7, 19, 8, 3));

    // Feather: a curved vane from the pot up to the top right corner.
    QPolygonF vane;
    vane << QPointF(11, 19) << QPointF(14, 12) << QPointF(19, 6) << QPointF(25, 2) << QPointF(30, 1)
         << QPointF(28, 7) << QPointF(23, 12) << QPointF(17, 16) << QPointF(12, 20);
    p.setBrush(White);
    p.drawPolygon(vane);
    QPolygonF shade;
    shade << QPointF(13, 18) << QPointF(20, 12) << QPointF(27, 6) << QPointF(23, 12)
          << QPointF(17, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Silver);
    p.drawPolygon(shade);

    // Shaft.
    p.setPen(QPen(Olive, sizePx >= 32 ? 1.0 : 2.0));
    p.drawLine(QPointF(11, 20), QPointF(29, 2));
    // Barbs.
    if (sizePx >= 32) {
        p.setPen(QPen(Grey, 1.0));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(16 + 3 * i, 15 - 3 * i), QPointF(20 + 3 * i, 14 - 3 * i));
    }
    // A highlight on the pot.
    p.setPen(Qt::NoPen);
    p.setBrush(Yellow);
    p.drawRect(QRectF(6, 24, 2, 2));
    return pixmap;
}
} // namespace

QIcon quillIcon()
{
    QIcon icon;
    icon.addPixmap(drawQuill(16));
    icon.addPixmap(drawQuill(32));
    return icon;
}

} // namespace colvane

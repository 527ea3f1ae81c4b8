// SPDX-License-Identifier: MIT
// The runtime's stock icons, drawn by the program at 16 and 32 pixels: a printer, a red cross
// and a magnifier with a plus. Each painter works on a 32-unit square, scaled to the size.
#include "ui/widgets/qtuiport.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace colvane {

namespace {

constexpr int IconSizesPx[] = {16, 32};

QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (const int sizePx : IconSizesPx) {
        QPixmap pixmap(sizePx, sizePx);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(sizePx / 32.0, sizePx / 32.0);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void drawPrinter(QPainter& p)
{
    const QColor outline(40, 40, 48);
    p.setPen(QPen(outline, 1.5));
    // The sheet going in at the back.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 2, 14, 12));
    // The body.
    QLinearGradient body(0, 11, 0, 25);
    body.setColorAt(0, QColor(200, 202, 210));
    body.setColorAt(1, QColor(120, 124, 136));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 11, 27, 13), 2.5, 2.5);
    // The printed sheet coming out at the front, with lines of text.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 19, 16, 11));
    p.setPen(QPen(QColor(90, 90, 110), 1.2));
    for (const double y : {22.5, 25.0, 27.5})
        p.drawLine(QPointF(10.5, y), QPointF(21.5, y));
    // The power light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 190, 60));
    p.drawEllipse(QPointF(25.5, 15), 1.6, 1.6);
}

void drawCancel(QPainter& p)
{
    p.setPen(QPen(QColor(120, 0, 0), 8.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
    p.setPen(QPen(QColor(225, 30, 30), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

void drawZoom(QPainter& p)
{
    // The handle.
    p.setPen(QPen(QColor(90, 60, 30), 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 20.5), QPointF(28, 28));
    // The lens.
    QRadialGradient glass(QPointF(10.5, 10), 12);
    glass.setColorAt(0, QColor(235, 245, 255));
    glass.setColorAt(1, QColor(170, 200, 235));
    p.setBrush(glass);
    p.setPen(QPen(QColor(50, 50, 60), 2.5));
    p.drawEllipse(QPointF(13, 13), 10, 10);
    // The plus.
    p.setPen(QPen(QColor(20, 20, 20), 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8, 13), QPointF(18, 13));
    p.drawLine(QPointF(13, 8), QPointF(13, 18));
}

} // namespace

QIcon printerIcon()
{
    return drawnIcon(drawPrinter);
}
QIcon cancelIcon()
{
    return drawnIcon(drawCancel);
}
QIcon zoomIcon()
{
    return drawnIcon(drawZoom);
}

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "preview/pages/magnifiercursor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace colvane {

QCursor magnifierCursor()
{
    constexpr int Size = 32;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(Size, Size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12, 12);
    const qreal radius = 8;
    // Handle: a thick dark bar with a light outline so it shows on dark and light pages.
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(18, 18), QPointF(28, 28));
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(18, 18), QPointF(28, 28));
    // Lens: white glass, black rim with a white halo.
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(centre, radius, radius);
    // Plus sign.
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(centre.x() - 4.5, centre.y()), QPointF(centre.x() + 4.5, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - 4.5), QPointF(centre.x(), centre.y() + 4.5));
    painter.end();
    return QCursor(pixmap, int(centre.x()), int(centre.y()));
}

} // namespace colvane

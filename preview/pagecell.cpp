/*
 * Shows one page's picture in a framed box and reports left clicks. A caller reads the wanted key,
 * has that picture rendered and offers it back, which triggers a repaint. Changing the page number
 * discards the held picture first.
 */
#include "preview/pagecell.h"

#include "preview/magnifiercursor.h"

#include <QMouseEvent>
#include <QPainter>

namespace colvane {

PageCell::PageCell(int cellIndex, QWidget* parent) : QWidget(parent), m_cellIndex(cellIndex)
{
    setCursor(magnifierCursor());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageCell::setPageNumber(int pageNumber)
{
    if (pageNumber == m_pageNumber)
        return;
    m_pageNumber = pageNumber;
    m_image = QImage();
    m_imageKey = PageImageKey{};
    update();
}

// Sizes are in device pixels: a cell 100 wide at a ratio of 1.5 wants a picture 150 wide.
PageImageKey PageCell::wantedKey() const
{
    const qreal ratio = devicePixelRatioF();
    return PageImageKey{m_pageNumber, QSize(qRound(width() * ratio), qRound(height() * ratio))};
}

// A picture of another size is taken only while the cell is empty, so it can't displace one
// already shown.
void PageCell::offerImage(const PageImageKey& key, const QImage& image)
{
    if (key.pageNumber != m_pageNumber || image.isNull())
        return;
    // A picture of the page at another size still beats a white box until the right one comes.
    if (key != wantedKey() && !m_image.isNull())
        return;
    m_image = image;
    m_imageKey = key;
    update();
}

void PageCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect box = rect();
    if (m_image.isNull()) {
        painter.fillRect(box, Qt::white);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_imageKey != wantedKey());
        painter.drawImage(QRectF(box), m_image);
    }
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // The outline falls one pixel outside the rectangle at the right and bottom, hence the -1.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
}

void PageCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT clicked(m_cellIndex);
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace colvane

/*
 * Paints one page scaled to the widget's size, with the find matches marked on top. setPageFile()
 * leaves either a page description or an error text behind, and paintEvent() draws whichever it
 * finds. boxInWidget() maps paper millimetres to the whole widget, so its result changes with the
 * widget's size. Setting the same page or highlights again causes no repaint.
 */
#include "preview/zoompagewidget.h"

#include "engine/renderer.h"
#include "preview/magnifiercursor.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace colvane {

ZoomPageWidget::ZoomPageWidget(QWidget* parent) : QWidget(parent)
{
    setCursor(magnifierCursor());
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomPageWidget::setPageFile(const QString& pageFile)
{
    // A failed read counts as done too: the same file is not read again on each call.
    if (pageFile == m_pageFile && (m_haveDescription || !m_error.isEmpty()))
        return;
    m_pageFile = pageFile;
    const Result<PageDescription> page = readPageFile(pageFile);
    m_haveDescription = page.ok();
    m_page = page ? page.value() : PageDescription{};
    m_error = page ? QString() : page.error();
    update();
}

void ZoomPageWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.fillRect(event->rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_haveDescription) {
        // The full rect() sets the scale; the clip alone limits the drawing to the exposed part.
        renderPage(painter, m_page, QRectF(rect()));
        drawHighlights(painter, m_highlights, m_page.paperMm, QRectF(rect()));
    } else if (!m_error.isEmpty()) {
        painter.setPen(Qt::darkRed);
        painter.drawText(rect().adjusted(8, 8, -8, -8),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("This page cannot be shown: %1").arg(m_error));
    }
}

void ZoomPageWidget::setHighlights(const QList<PageHighlight>& highlights)
{
    if (highlights == m_highlights)
        return;
    m_highlights = highlights;
    update();
}

QRectF ZoomPageWidget::boxInWidget(const QRectF& boxMm) const
{
    if (!m_haveDescription || m_page.paperMm.isEmpty())
        return {};
    // Paper of 210 x 297 mm in a widget of 420 x 594 gives a factor of 2 both ways, so a box at
    // (10, 20) sized 30 x 5 lands at (20, 40) sized 60 x 10.
    const double sx = width() / m_page.paperMm.width();
    const double sy = height() / m_page.paperMm.height();
    return QRectF(boxMm.left() * sx, boxMm.top() * sy, boxMm.width() * sx, boxMm.height() * sy);
}

void ZoomPageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace colvane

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
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomPageWidget::setPageFile(const QString& pageFile)
{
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
        renderPage(painter, m_page, QRectF(rect()));
    } else if (!m_error.isEmpty()) {
        painter.setPen(Qt::darkRed);
        painter.drawText(rect().adjusted(8, 8, -8, -8),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("This page cannot be shown: %1").arg(m_error));
    }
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

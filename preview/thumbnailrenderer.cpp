#include "preview/thumbnailrenderer.h"

#include "runtime/pagefile.h"
#include "runtime/renderer.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace colvane {

ThumbnailRenderer::ThumbnailRenderer(qint64 cacheBoundBytes, QObject* parent)
    : QObject(parent), m_cache(cacheBoundBytes)
{
    // Leave one core to the UI thread.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ThumbnailRenderer::~ThumbnailRenderer()
{
    m_pending.clear();
    m_pool.clear();
    m_pool.waitForDone();
}

void ThumbnailRenderer::request(const QList<ThumbnailRequest>& requests)
{
    m_pending.clear();
    QSet<PageImageKey> seen;
    for (const ThumbnailRequest& r : requests) {
        if (r.key.sizePx.isEmpty() || r.pageFile.isEmpty() || seen.contains(r.key))
            continue;
        seen.insert(r.key);
        if (m_cache.contains(r.key) || m_running.contains(r.key))
            continue;
        m_pending.append(r);
    }
    startMore();
    if (isIdle())
        Q_EMIT idle();
}

void ThumbnailRenderer::startMore()
{
    while (!m_pending.isEmpty() && m_running.size() < m_pool.maxThreadCount()) {
        const ThumbnailRequest r = m_pending.takeFirst();
        m_running.insert(r.key);
        QPointer<ThumbnailRenderer> self(this);
        m_pool.start([self, r] {
            const QImage image = renderPageFile(r.pageFile, r.key.sizePx, r.devicePixelRatio);
            // Delivered on the UI thread; dropped if the renderer is gone by then.
            QMetaObject::invokeMethod(
                self.data(),
                [self, key = r.key, image] {
                    if (self)
                        self->finished(key, image);
                },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailRenderer::finished(const PageImageKey& key, const QImage& image)
{
    m_running.remove(key);
    m_cache.insert(key, image);
    Q_EMIT pageReady(key);
    startMore();
    if (isIdle())
        Q_EMIT idle();
}

QImage ThumbnailRenderer::renderPageFile(const QString& pageFile, const QSize& sizePx, qreal devicePixelRatio)
{
    QImage image(sizePx, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    image.setDevicePixelRatio(devicePixelRatio);
    const QRectF sheet(QPointF(0, 0), QSizeF(sizePx) / devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Result<PageDescription> page = readPageFile(pageFile);
    if (page) {
        renderPage(painter, page.value(), sheet);
    } else {
        painter.setPen(Qt::darkRed);
        painter.drawText(sheet.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("This page cannot be shown: %1").arg(page.error()));
    }
    return image;
}

} // namespace colvane

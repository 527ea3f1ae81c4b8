/*
 * Draws page images on worker threads and hands them to the renderer's own thread. request() fills
 * the pending list, startMore() gives its entries to the pool, a worker draws the page and leaves
 * it with post(), and deliver() caches it, emits pageReady() and starts more. The pending list,
 * the running set and the cache have no lock, so request() must be called on the renderer's
 * thread; m_done and m_deliveryPosted are shared with the workers under m_doneMutex.
 */
#include "preview/thumbnailrenderer.h"

#include "runtime/pagefile.h"
#include "runtime/renderer.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace colvane {

namespace {

// Workers run below the UI thread (nice +5, Linux sets it per thread) so that drawing
// thumbnails never delays the event loop on a busy machine.
void lowerThisThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), 5);
}

} // namespace

ThumbnailRenderer::ThumbnailRenderer(qint64 cacheBoundBytes, QObject* parent)
    : QObject(parent), m_cache(cacheBoundBytes)
{
    // Leave one core to the UI thread.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

ThumbnailRenderer::~ThumbnailRenderer()
{
    // Pages not yet started are dropped; those being drawn still use this object's members and
    // must finish before the members are destroyed.
    m_pending.clear();
    m_pool.clear();
    m_pool.waitForDone();
}

void ThumbnailRenderer::request(const QList<ThumbnailRequest>& requests)
{
    // A new request replaces what still waits; pages already being drawn go on and are delivered.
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
    // A key stays in m_running until deliver() removes it, so with 3 threads at most 3 pages are
    // being drawn or waiting for delivery.
    while (!m_pending.isEmpty() && m_running.size() < m_pool.maxThreadCount()) {
        const ThumbnailRequest r = m_pending.takeFirst();
        m_running.insert(r.key);
        m_pool.start([this, r] {
            lowerThisThread();
            post(r.key, renderPageFile(r.pageFile, r.key.sizePx, r.devicePixelRatio));
        });
    }
}

void ThumbnailRenderer::post(const PageImageKey& key, const QImage& image)
{
    QMutexLocker lock(&m_doneMutex);
    m_done.append(Done{key, image});
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    // The destructor waits for every worker, so `this` outlives the call; a call still
    // queued when the renderer is destroyed is dropped with it.
    QMetaObject::invokeMethod(this, &ThumbnailRenderer::deliver, Qt::QueuedConnection);
}

void ThumbnailRenderer::deliver()
{
    constexpr qint64 SliceNs = 2'000'000; // leave the event loop at least every 2 ms
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        Done done;
        {
            QMutexLocker lock(&m_doneMutex);
            // The flag is cleared under the same lock that found the list empty; a page posted a
            // moment later then queues a new call instead of being left in the list.
            if (m_done.isEmpty()) {
                m_deliveryPosted = false;
                break;
            }
            // The flag stays set here, as the next call is already queued.
            if (slice.nsecsElapsed() > SliceNs) {
                QMetaObject::invokeMethod(this, &ThumbnailRenderer::deliver, Qt::QueuedConnection);
                return;
            }
            done = m_done.takeFirst();
        }
        m_running.remove(done.key);
        m_cache.insert(done.key, done.image);
        Q_EMIT pageReady(done.key, done.image);
    }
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
    // The painter works in device-independent pixels: 300 x 400 pixels at ratio 2 give a sheet of
    // 150 x 200.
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

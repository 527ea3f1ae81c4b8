// SPDX-License-Identifier: MIT
#include "preview/pages/thumbnailrenderer.h"

#include "engine/pagefile.h"
#include "engine/renderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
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

QThreadPool* s_pool = nullptr;
constexpr int PagePriority = 1; // pages go before the warm-up
constexpr int WarmUpPriority = 0;

void stopPool()
{
    // Runs as the application shuts down, while its font database still exists.
    if (!s_pool)
        return;
    s_pool->clear();
    s_pool->waitForDone();
    delete s_pool;
    s_pool = nullptr;
}

QThreadPool* renderPool()
{
    if (!s_pool) {
        s_pool = new QThreadPool;
        // A few threads suffice (a cell takes about a millisecond); each sets up fonts of its own.
        s_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        s_pool->setExpiryTimeout(-1);
        qAddPostRoutine(stopPool);
    }
    return s_pool;
}

} // namespace

struct ThumbnailRenderer::Mailbox
{
    struct Done
    {
        PageImageKey key;
        QImage image;
    };
    QMutex mutex;
    ThumbnailRenderer* owner = nullptr; // null once the renderer is gone
    QList<Done> done;                   // finished on a worker, not yet delivered
    bool deliveryPosted = false;

    void post(const PageImageKey& key, const QImage& image) // any thread
    {
        QMutexLocker lock(&mutex);
        if (!owner)
            return;
        done.append(Done{key, image});
        if (deliveryPosted)
            return;
        deliveryPosted = true;
        // Posted under the lock: the owner cannot be destroyed in between, and a call still
        // queued when it is destroyed is dropped with it.
        QMetaObject::invokeMethod(owner, &ThumbnailRenderer::deliver, Qt::QueuedConnection);
    }
};

ThumbnailRenderer::ThumbnailRenderer(qint64 cacheBoundBytes, QObject* parent)
    : QObject(parent), m_cache(cacheBoundBytes), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
    m_maxRunning = renderPool()->maxThreadCount();
}

ThumbnailRenderer::~ThumbnailRenderer()
{
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->owner = nullptr;
    m_mailbox->done.clear();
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
    while (!m_pending.isEmpty() && m_running.size() < m_maxRunning) {
        const ThumbnailRequest r = m_pending.takeFirst();
        m_running.insert(r.key);
        renderPool()->start(
            [mailbox = m_mailbox, r] {
                lowerThisThread();
                mailbox->post(r.key, renderPageFile(r.pageFile, r.key.sizePx, r.devicePixelRatio,
                                                    r.pageCount));
            },
            PagePriority);
    }
}

void ThumbnailRenderer::deliver()
{
    constexpr qint64 SliceNs = 1'000'000; // give the event loop back after about 1 ms
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        Mailbox::Done done;
        {
            QMutexLocker lock(&m_mailbox->mutex);
            if (m_mailbox->done.isEmpty()) {
                m_mailbox->deliveryPosted = false;
                break;
            }
            if (slice.nsecsElapsed() > SliceNs) {
                QMetaObject::invokeMethod(this, &ThumbnailRenderer::deliver, Qt::QueuedConnection);
                return;
            }
            done = m_mailbox->done.takeFirst();
        }
        m_running.remove(done.key);
        m_cache.insert(done.key, done.image);
        Q_EMIT pageReady(done.key, done.image);
    }
    startMore();
    if (isIdle())
        Q_EMIT idle();
}

void ThumbnailRenderer::warmUpWorkers()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Queued below every page (priority), each long enough that they spread over the threads.
    QThreadPool* pool = renderPool();
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        pool->start(
            [] {
                lowerThisThread();
                PageDescription page;
                PageText text;
                text.text = QStringLiteral("0123456789 Page");
                page.texts.append(text);
                text.weight = 700;
                page.texts.append(text);
                QImage image(32, 32, QImage::Format_RGB32);
                QPainter painter(&image);
                renderPage(painter, page, QRectF(0, 0, 32, 32));
            },
            WarmUpPriority);
    }
}

QImage ThumbnailRenderer::renderPageFile(const QString& pageFile, const QSize& sizePx,
                                         qreal devicePixelRatio, int pageCount)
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
    const Result<PageDescription> page = readPageForDrawing(pageFile, pageCount);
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

// SPDX-License-Identifier: MIT
#pragma once
// Renders page pictures for the cells off the UI thread: each request reads its page file
// and draws it with renderPage into a QImage of the cell's device-pixel size, on a private
// thread pool. Results land in the image cache on the UI thread and are announced by
// pageReady, a few milliseconds' worth per event-loop pass. A new request list replaces the pending
// one, so pages no longer shown are dropped before they are drawn. Owned by the preview window;
// waits for its workers.
#include "preview/pages/pageimagecache.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace colvane {

struct ThumbnailRequest
{
    PageImageKey key;
    QString pageFile;
    qreal devicePixelRatio = 1.0;
    int pageCount = 0; // of the report, for the page's page-count texts
};

class ThumbnailRenderer : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailRenderer(qint64 cacheBoundBytes = 64ll * 1024 * 1024,
                               QObject* parent = nullptr);
    ~ThumbnailRenderer() override;

    // Replaces the pending requests by `requests` (first = drawn first), leaving out those
    // already cached or being drawn.
    void request(const QList<ThumbnailRequest>& requests);
    QImage image(const PageImageKey& key) { return m_cache.find(key); }
    const PageImageCache& cache() const { return m_cache; }
    int pendingCount() const { return int(m_pending.size()); }
    int runningCount() const { return int(m_running.size()); }
    bool isIdle() const { return m_pending.isEmpty() && m_running.isEmpty(); }

    // Once per process: lets every worker thread set up its fonts now (a tiny drawing each),
    // so that the first grid of many cells is not held up by it. Call when the UI is idle.
    static void warmUpWorkers();

    // Draws one page file of a report of `pageCount` pages into an image of `sizePx` (white
    // sheet); an unreadable file gives a white sheet with the reason. Safe on any thread.
    static QImage renderPageFile(const QString& pageFile, const QSize& sizePx,
                                 qreal devicePixelRatio, int pageCount);

Q_SIGNALS:
    void pageReady(const colvane::PageImageKey& key, const QImage& image);
    void idle();

private:
    struct Mailbox; // finished pictures on their way from the workers

    void startMore();
    void deliver(); // UI thread: hands over finished pictures within a time slice

    PageImageCache m_cache;
    std::shared_ptr<Mailbox> m_mailbox;
    QList<ThumbnailRequest> m_pending;
    QSet<PageImageKey> m_running;
    int m_maxRunning = 1;
};

} // namespace colvane

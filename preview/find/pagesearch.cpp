// SPDX-License-Identifier: MIT
#include "preview/find/pagesearch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

namespace colvane {

namespace {

// The pool is created on first use and not deleted, and its thread does not expire between
// searches. With a single thread, a new search waits in the queue until the cancelled one before
// it has noticed its flag.
QThreadPool& searchPool()
{
    // One search at a time; a cancelled one stops after the page it is reading.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

PageSearch::PageSearch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QList<colvane::FindHit>>();
}

PageSearch::~PageSearch()
{
    // Cancelling first keeps the wait short: the worker leaves its loop at the next check instead
    // of reading the remaining pages.
    cancel();
    m_future.waitForFinished();
}

// Stops the worker through the shared flag and makes deliver() refuse what is already queued. No
// signal is sent, so finished() does not follow a cancelled search.
void PageSearch::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    if (m_running) {
        m_running = false;
        ++m_generation; // late batches of the cancelled search are dropped
    }
}

int PageSearch::start(const QStringList& pageFiles, int startPage, const FindOptions& options)
{
    cancel();
    const int generation = ++m_generation;
    m_running = true;
    m_unreadable = 0;
    // A fresh flag for each search: the old worker holds its own, which stays true, so resetting a
    // shared one could not revive it.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancelled;
    QPointer<PageSearch> self(this);
    m_future = QtConcurrent::run(
        &searchPool(), [self, generation, cancelled, pageFiles, startPage, options] {
            const int total = int(pageFiles.size());
            const int first = std::clamp(startPage, 1, std::max(1, total));
            QList<FindHit> batch;
            int unreadable = 0;
            bool sentAny = false;
            QElapsedTimer sinceSent;
            sinceSent.start();
            // Runs on the worker and hands the batch to the object's thread. The inner lambda
            // copies the batch, so clearing it afterwards is harmless.
            const auto send = [&](int upTo, bool last) {
                if (cancelled->load())
                    return;
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation, batch, upTo, unreadable, last] {
                        if (self)
                            self->deliver(generation, batch, upTo, unreadable, last);
                    },
                    Qt::QueuedConnection);
                batch.clear();
                sentAny = true;
                sinceSent.restart();
            };
            for (int i = 0; i < total && !cancelled->load(); ++i) {
                // Walks the pages as a ring. With 7 pages and first = 5, i = 0 to 6 gives 5, 6, 7,
                // 1, 2, 3, 4.
                const int page = (first - 1 + i) % total + 1;
                QFile file(pageFiles.at(page - 1));
                Result<PageDescription> decoded =
                    file.open(QIODevice::ReadOnly)
                        ? decodePage(file.readAll())
                        : Result<PageDescription>::failure(file.errorString());
                if (!decoded) {
                    ++unreadable;
                    continue;
                }
                resolvePageCounts(decoded.value(), total);
                for (const TextMatch& m : findOnPage(decoded.value(), options))
                    batch.append(FindHit{page, m.text, m.start, m.length, {}});
                // After 30 ms a batch goes out even when empty, so that the receiver learns how
                // far the search has come.
                if ((!batch.isEmpty() && !sentAny) || sinceSent.elapsed() >= 30)
                    send(page, false);
            }
            // The last batch is sent even without hits, because finished() depends on it. A search
            // from page 5 ends on page 4, one from page 1 on the last page.
            if (!cancelled->load())
                send(first > 1 ? first - 1 : total, true);
        });
    return generation;
}

void PageSearch::deliver(int generation, const QList<FindHit>& hits, int searchedUpTo,
                         int unreadable, bool last)
{
    // Queued calls can arrive after cancel() or a new start(); their number no longer matches.
    if (generation != m_generation || !m_running)
        return;
    // The worker sends its running total, so the value is assigned, not added.
    m_unreadable = unreadable;
    Q_EMIT found(hits, searchedUpTo);
    if (last) {
        m_running = false;
        Q_EMIT finished();
    }
}

} // namespace colvane

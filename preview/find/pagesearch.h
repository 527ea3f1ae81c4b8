// SPDX-License-Identifier: MIT
#pragma once
// The preview's find over the page files, on a worker thread: from a start page to the last
// page, then from page 1 up to the start page; page-count texts are searched as they are drawn,
// with the number of page files as the count. Matches come without their boxes (measuring
// needs fonts; the window measures the few it shows, see matchBoxMm). Matches arrive in batches
// (the first match at once, then at most every 30 ms) through found(); finished() ends a search.
// Starting a new search cancels the running one; batches of a cancelled search are never delivered.
// The object lives on the UI thread; destroying it cancels and waits for the worker.
#include "engine/pagesearch.h"
#include "preview/model/findresults.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>

namespace colvane {

class PageSearch : public QObject
{
    Q_OBJECT

public:
    explicit PageSearch(QObject* parent = nullptr);
    ~PageSearch() override;

    // Searches `pageFiles` (page 1 first) from `startPage`. Returns the search's number.
    int start(const QStringList& pageFiles, int startPage, const FindOptions& options);
    void cancel();
    bool isRunning() const { return m_running; }
    int generation() const { return m_generation; }
    // Unreadable pages met by the last search (they are skipped).
    int unreadablePages() const { return m_unreadable; }

Q_SIGNALS:
    // `searchedUpTo`: the last page searched when the batch was sent.
    void found(const QList<colvane::FindHit>& hits, int searchedUpTo);
    void finished();

private:
    void deliver(int generation, const QList<FindHit>& hits, int searchedUpTo, int unreadable,
                 bool last);

    int m_generation = 0;
    bool m_running = false;
    int m_unreadable = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QFuture<void> m_future;
};

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// One print job as a PDF file, written by the PDF backend (printing/pdfwriter.h) from the
// pages' descriptions, at each page's own paper size (form millimetres, one twenty-fifth of
// an inch), with no margins.
// The PDF grows in an unnamed file of the folder it is created in (O_TMPFILE), so that
// nothing appears under any name before the document is complete and a crash leaves nothing;
// where the file system has no unnamed files, in a hidden ".colvane-XXXXXX.part" that the
// writer removes unless it was moved into place.
// The first SmallJobPages pages of a job are built on the calling thread; later pages are
// read (when handed over as page files) and built by the writer's own worker threads and
// written in page order by the calling thread,
// one document with one cross-reference table, each face and picture once. At most 16 pages
// per worker are pending: beyond that, addPage builds a page no worker has started yet, or
// waits until the oldest is built, and writes what is ready. The worker count
// is QThread::idealThreadCount(), or the environment's COLVANE_PDF_THREADS (1 .. that
// count; 1 builds every page on the calling thread); workers join as the job grows. Running
// out of memory fails the job (the system's reason, "Cannot allocate memory"), never the
// process; a thread the system cannot start is done without.
#include "engine/pagefile.h"
#include "platform/placefile.h"
#include "platform/status.h"
#include "printing/pdfwriter.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace colvane {

class PdfJobWriter
{
public:
    static constexpr int SmallJobPages = 48;

    // Starts a PDF that says `info` in a new unnamed file of `folder`. The failure is the
    // system's reason ("No such file or directory").
    static Result<std::unique_ptr<PdfJobWriter>> create(const QString& folder,
                                                        const PdfDocumentInfo& info);
    ~PdfJobWriter();
    PdfJobWriter(const PdfJobWriter&) = delete;
    PdfJobWriter& operator=(const PdfJobWriter&) = delete;

    // Takes one more page (built now, or later by a worker). False once writing has failed;
    // error() says why. A failure of a worker shows here or in finishDocument().
    bool addPage(const PageDescription& page);
    // Takes the page stored in `pageFile`, read now or later by the worker that builds it (so
    // that a page is made and dropped on one thread). A page that cannot be read is not added:
    // `lost` gets the reason, on whatever thread read it, before settlePages() returns.
    // `reportPages` above 0: the page's page-count pictures are resolved for a report of that
    // many pages where it is read (PrintJob::addPageFile).
    bool addPageFile(const QString& pageFile, const std::function<void(const QString&)>& lost,
                     int reportPages = 0);
    // Waits until every page handed over is written or reported lost. False as for addPage().
    bool settlePages();
    int pageCount() const { return m_pageCount; }
    // The first failure, as the system's reason; empty while all is well.
    QString error() const { return m_error; }

    // Waits for every page, ends the PDF and makes it durable on disk (flushed and synced).
    Status finishDocument();
    // A path that reads the finished file while the writer holds it.
    QString temporaryPath() const;
    // Gives the finished file the permissions of a new file of the user (umask applied).
    void makeUserReadable();
    // Moves the finished file to `path`, replacing a file there.
    Status moveReplacing(const QString& path);
    // Moves the finished file to the first of candidate(1), candidate(2), ... that names no
    // existing file (never replacing one), trying at most `attempts` names. Returns the name.
    Result<QString> moveToFreeName(const std::function<QString(int attempt)>& candidate,
                                   int attempts);
    // Stops the workers (waiting for pages being built) and drops the file; nothing remains.
    void discard();

    // The number of threads that build a large job's pages (see above).
    static int drawingThreads();

private:
    class Sink;
    struct Pending;
    PdfJobWriter();
    void fail(const QString& reason);
    QString sinkReasonOr(const QString& reason) const;
    bool writeFinished(bool all);
    // Hands one page to a worker; `pending` holds its page or its page file.
    bool dispatch(const std::shared_ptr<Pending>& pending);
    bool checkSink();
    void stopWorkers();
    // Fails the job for want of memory and stops the workers; false.
    bool outOfMemory();
    // A worker's loop: builds the oldest page no worker has taken, until stopped.
    void work();
    // Builds one page (reading its file first); a page that runs out of memory fails the job.
    void build(Pending& pending);
    // Takes the oldest page no worker has started and builds it, the lock let go meanwhile.
    void buildOldestUnclaimed(std::unique_lock<std::mutex>& lock);
    // Places the finished file at `path` (platform/placefile.h); 0 or the errno.
    int placeAt(const QString& path, Placing how);

    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<PdfResources> m_resources;
    std::unique_ptr<PdfDocumentWriter> m_document;
    // Workers, started as the job grows; a thread that cannot be started leaves the work to
    // the others, or to the calling thread when there are none.
    std::vector<std::thread> m_workers;
    bool m_parallel = false;      // pages after the first ones go to workers
    bool m_noMoreThreads = false; // the system refused a thread: no more are asked for
    bool m_stopWorkers = false;
    std::mutex m_mutex;
    std::condition_variable m_built;                  // a page was built
    std::condition_variable m_waiting;                // a page waits for a worker, or stop
    std::deque<std::shared_ptr<Pending>> m_pending;   // dispatched, in page order, not yet written
    std::deque<std::shared_ptr<Pending>> m_unclaimed; // dispatched, no worker has it yet
    QString m_workerError; // a worker's failure (out of memory), taken by the calling thread
    QString m_folder;
    QString m_temporaryPath; // the named temporary file; empty for an unnamed one
    QString m_error;
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_placed = false; // moved into place (or dropped)
    int m_pageCount = 0;
    int m_threads = 1;
    bool m_finished = false;
};

} // namespace colvane

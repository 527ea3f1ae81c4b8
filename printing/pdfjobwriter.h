#pragma once
// One print job as a PDF: each page is drawn by the one renderer onto a QPdfWriter, at the
// page's own paper size (form millimetres, one twenty-fifth of an inch), with no margins.
// The PDF grows in a hidden temporary file of the folder it is created in, so that nothing
// appears under a final name before the document is complete; the writer owns that file
// and removes it unless it was moved into place.
// A job of up to SmallJobPages pages is drawn on the calling thread into one QPdfWriter. A
// larger one is cut into batches of 24 to 64 pages that worker threads of the writer's own
// pool draw into in-memory QPdfWriters; the batches are joined in page order (PdfJoin) into
// the temporary file on the calling thread. At most a few batches beyond one per worker are
// pending: addPage blocks until the oldest is joined. The worker count is
// QThread::idealThreadCount(), or the environment's COLVANE_PDF_THREADS (1 .. that count;
// 1 draws every job on the calling thread).
#include "engine/pagefile.h"
#include "platform/status.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;
class QThreadPool;

namespace colvane {

class PdfJoin;

class PdfJobWriter
{
public:
    static constexpr int SmallJobPages = 48;

    // Starts a PDF titled `title` in a new temporary file of `folder`. The failure is the
    // system's reason ("No such file or directory").
    static Result<std::unique_ptr<PdfJobWriter>> create(const QString& folder,
                                                        const QString& title);
    ~PdfJobWriter();
    PdfJobWriter(const PdfJobWriter&) = delete;
    PdfJobWriter& operator=(const PdfJobWriter&) = delete;

    // Takes one more page (drawn now, or later by a worker). False once writing has failed;
    // error() says why. A failure of a worker shows here or in finishDocument().
    bool addPage(const PageDescription& page);
    int pageCount() const { return m_pageCount; }
    // The first failure, as the system's reason; empty while all is well.
    QString error() const { return m_error; }

    // Waits for every batch, ends the PDF and makes it durable on disk (flushed and synced).
    Status finishDocument();
    QString temporaryPath() const { return m_temporaryPath; }
    // Gives the finished file the permissions of a new file of the user (umask applied).
    void makeUserReadable();
    // Moves the finished file to `path`, replacing a file there.
    Status moveReplacing(const QString& path);
    // Moves the finished file to the first of candidate(1), candidate(2), ... that names no
    // existing file (never replacing one), trying at most `attempts` names. Returns the name.
    Result<QString> moveToFreeName(const std::function<QString(int attempt)>& candidate,
                                   int attempts);
    // Stops the workers (waiting for a batch being drawn) and drops the temporary file;
    // nothing remains.
    void discard();

    // The number of threads that draw a large job (see above).
    static int drawingThreads();

private:
    class Sink;
    struct Batch;
    PdfJobWriter();
    void fail(const QString& reason);
    QString sinkReasonOr(const QString& reason) const;
    bool drawOnThisThread(const PageDescription& page);
    void dispatchBatch(qsizetype pageCount);
    bool joinOldestBatch();
    bool joinBatches(bool all);
    void stopBatches();

    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<PdfJoin> m_join;
    std::deque<std::shared_ptr<Batch>> m_batches; // dispatched, in page order, not yet joined
    QList<PageDescription> m_waiting;             // taken, neither drawn nor dispatched
    QString m_title;
    QString m_temporaryPath;
    QString m_error;
    int m_fd = -1;
    int m_pageCount = 0;
    int m_threads = 1;
    int m_batchesDispatched = 0;
    bool m_finished = false;
};

} // namespace colvane

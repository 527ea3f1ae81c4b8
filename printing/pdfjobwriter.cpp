// SPDX-License-Identifier: MIT
#include "printing/pdfjobwriter.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace colvane {

namespace {

constexpr qsizetype SinkBufferBytes = 256 * 1024;
// Pages dispatched but not written, per worker: bounds the memory of a job (a built page is a
// few kilobytes), and is deep enough that the other workers go on while one of them is
// descheduled in the middle of the oldest page.
constexpr int PendingPagesPerWorker = 16;
constexpr int PagesPerNewWorker = 32;

QString systemReason(int errorNumber)
{
    return qt_error_string(errorNumber);
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// The process's file creation mask, read without changing it (umask() can only set it, which
// would briefly affect files that other threads create).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    return mask;
}

// Under a limit of the address space (ulimit -v), the workers that fit in half of what is
// left: each new thread reserves its stack and a memory arena of its own (64 MiB on 64-bit
// systems) whether it uses them or not, and a library that runs out of memory while resolving
// a face (fontconfig) ends the process rather than fail. No limit: no bound.
int workersTheAddressSpaceHolds()
{
    struct rlimit space;
    if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    struct rlimit stack;
    const qint64 stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? qint64(stack.rlim_cur)
            : qint64(8) * 1024 * 1024;
    const qint64 perWorker = stackBytes + qint64(sizeof(void*)) * 8 * 1024 * 1024;
    qint64 usedPages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%lld", &usedPages) != 1)
            usedPages = 0;
        std::fclose(statm);
    }
    const qint64 left = qint64(space.rlim_cur) - usedPages * qint64(::sysconf(_SC_PAGESIZE));
    return int(std::clamp<qint64>(left / 2 / perWorker, 0, 1024));
}

// The page stored in `pageFile`, its page-count pictures resolved for a report of
// `reportPages` pages; 0: as stored.
Result<PageDescription> readJobPage(const QString& pageFile, int reportPages)
{
    return reportPages > 0 ? readPageForDrawing(pageFile, reportPages) : readPageFile(pageFile);
}

} // namespace

// One page handed to a worker; `built` and `done` are the worker's until `done` is set.
struct PdfJobWriter::Pending
{
    PageDescription page;
    QString pageFile;    // read by the worker when set
    int reportPages = 0; // the page file's page-count pictures are resolved for this count
    std::function<void(const QString&)> lost;
    PdfPage built;
    bool lostPage = false;    // nothing to write
    bool outOfMemory = false; // it could not be built: the job fails
    bool done = false;
};

// The PDF writer's output: buffered writes to the temporary file's descriptor that remember
// the first failure (a full disk, a file size limit), which QFile would let a later
// successful flush hide.
class PdfJobWriter::Sink : public QIODevice
{
public:
    explicit Sink(int fd) : m_fd(fd) {}
    int failure() const { return m_errno; }

    bool flushBuffer()
    {
        qsizetype done = 0;
        while (m_errno == 0 && done < m_buffer.size()) {
            const ssize_t n =
                ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_errno = n < 0 ? errno : EIO;
            else
                done += n;
        }
        m_buffer.resize(0); // keeps its memory for the next writes
        return m_errno == 0;
    }

    void close() override
    {
        flushBuffer();
        QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_errno != 0)
            return -1;
        m_buffer.append(data, qsizetype(length));
        if (m_buffer.size() >= SinkBufferBytes && !flushBuffer())
            return -1;
        return length;
    }

private:
    int m_fd;
    int m_errno = 0;
    QByteArray m_buffer;
};

int PdfJobWriter::drawingThreads()
{
    const int ideal = std::max(1, QThread::idealThreadCount());
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("COLVANE_PDF_THREADS", &ok);
    return ok && asked >= 1 ? std::min(asked, ideal) : ideal;
}

PdfJobWriter::PdfJobWriter() = default;

Result<std::unique_ptr<PdfJobWriter>> PdfJobWriter::create(const QString& folder,
                                                           const PdfDocumentInfo& info)
{
    using R = Result<std::unique_ptr<PdfJobWriter>>;
    std::unique_ptr<PdfJobWriter> writer(new PdfJobWriter);
    writer->m_folder = QDir(folder).absolutePath();
    const QByteArray folderName = QFile::encodeName(writer->m_folder);
    int fd = ::open(folderName.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writer->m_unnamed = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // No unnamed files here: a hidden named one, removed unless moved into place.
        QByteArray name = QFile::encodeName(
            QDir(folder).absoluteFilePath(QStringLiteral(".colvane-XXXXXX.part")));
        fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
        if (fd < 0)
            return R::failure(systemReason(errno));
        writer->m_temporaryPath = QFile::decodeName(name);
    } else {
        return R::failure(systemReason(errno));
    }
    writer->m_fd = fd;
    writer->m_threads = drawingThreads();
    writer->m_sink = std::make_unique<Sink>(fd);
    writer->m_sink->open(QIODevice::WriteOnly);
    writer->m_resources = std::make_unique<PdfResources>();
    writer->m_document =
        std::make_unique<PdfDocumentWriter>(*writer->m_sink, *writer->m_resources, info);
    return R(std::move(writer));
}

PdfJobWriter::~PdfJobWriter()
{
    discard();
}

QString PdfJobWriter::temporaryPath() const
{
    if (m_unnamed)
        return m_fd >= 0 ? QFile::decodeName(procPath(m_fd)) : QString();
    return m_temporaryPath;
}

void PdfJobWriter::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
}

QString PdfJobWriter::sinkReasonOr(const QString& reason) const
{
    return m_sink && m_sink->failure() ? systemReason(m_sink->failure()) : reason;
}

bool PdfJobWriter::addPage(const PageDescription& page)
{
    if (!m_error.isEmpty() || m_finished || !m_sink)
        return false;
    try {
        ++m_pageCount;
        if (m_threads <= 1 || (!m_parallel && m_pageCount <= SmallJobPages)) {
            m_document->addPage(buildPdfPage(page, *m_resources));
            return checkSink();
        }
        auto pending = std::make_shared<Pending>();
        pending->page = page;
        return dispatch(pending);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

bool PdfJobWriter::addPageFile(const QString& pageFile,
                               const std::function<void(const QString&)>& lost, int reportPages)
{
    if (!m_error.isEmpty() || m_finished || !m_sink)
        return false;
    try {
        if (m_threads <= 1 || (!m_parallel && m_pageCount < SmallJobPages)) {
            Result<PageDescription> page = readJobPage(pageFile, reportPages);
            if (!page) {
                lost(page.error());
                return true;
            }
            ++m_pageCount;
            m_document->addPage(buildPdfPage(page.value(), *m_resources));
            return checkSink();
        }
        ++m_pageCount; // taken back when the page is lost
        auto pending = std::make_shared<Pending>();
        pending->pageFile = pageFile;
        pending->reportPages = reportPages;
        pending->lost = lost;
        return dispatch(pending);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

bool PdfJobWriter::settlePages()
{
    if (!m_error.isEmpty() || !m_sink)
        return false;
    try {
        return writeFinished(true) && checkSink();
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

bool PdfJobWriter::outOfMemory()
{
    fail(systemReason(ENOMEM)); // "Cannot allocate memory"
    stopWorkers();
    return false;
}

void PdfJobWriter::build(Pending& pending)
{
    // Read, built and dropped on this thread: the page's memory stays with it. Nothing may
    // escape a worker: a page that does not fit in memory fails the job with the reason.
    try {
        if (!pending.pageFile.isEmpty()) {
            Result<PageDescription> page = readJobPage(pending.pageFile, pending.reportPages);
            if (page)
                pending.built = buildPdfPage(page.value(), *m_resources);
            else {
                pending.lostPage = true;
                pending.lost(page.error());
            }
        } else {
            pending.built = buildPdfPage(pending.page, *m_resources);
        }
    } catch (const std::bad_alloc&) {
        pending.built = PdfPage();
        pending.outOfMemory = true;
    }
    pending.page = PageDescription();
}

void PdfJobWriter::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_waiting.wait(lock, [this] { return m_stopWorkers || !m_unclaimed.empty(); });
        if (m_stopWorkers)
            return;
        buildOldestUnclaimed(lock);
    }
}

void PdfJobWriter::buildOldestUnclaimed(std::unique_lock<std::mutex>& lock)
{
    const std::shared_ptr<Pending> next = m_unclaimed.front();
    m_unclaimed.pop_front();
    lock.unlock();
    build(*next);
    lock.lock();
    next->done = true;
    m_built.notify_all();
}

bool PdfJobWriter::dispatch(const std::shared_ptr<Pending>& pending)
{
    m_parallel = true;
    // Workers join as the job grows, one more every PagesPerNewWorker pages: a new worker first
    // resolves its fonts, which a short job would pay more for than it gains. A thread that
    // the system cannot start (no memory or threads left) is done without.
    const int workers = std::min(m_threads, 1 + m_pageCount / PagesPerNewWorker);
    if (int(m_workers.size()) < workers && !m_noMoreThreads &&
        int(m_workers.size()) >= workersTheAddressSpaceHolds())
        m_noMoreThreads = true;
    while (int(m_workers.size()) < workers && !m_noMoreThreads) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            m_noMoreThreads = true;
        }
    }
    const bool here = m_workers.empty();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(pending);
        if (!here)
            m_unclaimed.push_back(pending);
    }
    if (here) {
        build(*pending);
        const std::lock_guard<std::mutex> lock(m_mutex);
        pending->done = true;
    } else {
        m_waiting.notify_one();
    }
    return writeFinished(false) && checkSink();
}

bool PdfJobWriter::checkSink()
{
    if (m_sink->failure()) {
        fail(systemReason(m_sink->failure()));
        stopWorkers();
        return false;
    }
    return true;
}

bool PdfJobWriter::writeFinished(bool all)
{
    const size_t mostPending = size_t(m_threads * PendingPagesPerWorker);
    for (;;) {
        std::shared_ptr<Pending> front;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_pending.empty())
                return true;
            if (!m_pending.front()->done) {
                if (!all && m_pending.size() <= mostPending)
                    return true;
                // Rather than wait, build the oldest page no worker has taken: the writing
                // thread never idles while the window holds unstarted work.
                if (!m_unclaimed.empty()) {
                    buildOldestUnclaimed(lock);
                    continue;
                }
                m_built.wait(lock, [this] { return m_pending.front()->done; });
            }
            front = m_pending.front();
            m_pending.pop_front();
        }
        if (front->outOfMemory)
            return outOfMemory();
        if (front->lostPage) {
            --m_pageCount;
            continue;
        }
        m_document->addPage(front->built);
        if (m_sink->failure()) {
            fail(systemReason(m_sink->failure()));
            stopWorkers();
            return false;
        }
    }
}

void PdfJobWriter::stopWorkers()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopWorkers = true;
        m_unclaimed.clear();
    }
    m_waiting.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
    m_stopWorkers = false;
}

Status PdfJobWriter::finishDocument()
{
    if (m_finished)
        return m_error.isEmpty() ? Status::success() : Status::failure(m_error);
    m_finished = true;
    try {
        if (m_error.isEmpty())
            writeFinished(true);
        stopWorkers();
        if (m_pageCount == 0)
            fail(QStringLiteral("The report has no pages."));
        if (m_error.isEmpty() && m_document) {
            if (const Status done = m_document->finish(); !done)
                fail(done.message);
        }
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
    if (m_sink) {
        m_sink->flushBuffer();
        if (m_sink->failure())
            fail(systemReason(m_sink->failure()));
        m_sink->close();
    }
    if (m_fd >= 0 && m_error.isEmpty() && ::fsync(m_fd) != 0)
        fail(systemReason(errno));
    if (!m_unnamed && m_fd >= 0) {
        if (::close(m_fd) != 0)
            fail(systemReason(errno));
        m_fd = -1;
    }
    return m_error.isEmpty() ? Status::success() : Status::failure(m_error);
}

void PdfJobWriter::makeUserReadable()
{
    const mode_t mask = currentUmask();
    if (m_fd >= 0)
        ::fchmod(m_fd, 0666 & ~mask);
    else if (!m_temporaryPath.isEmpty())
        ::chmod(QFile::encodeName(m_temporaryPath).constData(), 0666 & ~mask);
}

int PdfJobWriter::placeAt(const QString& path, Placing how)
{
    return m_unnamed ? placeUnnamedFile(m_fd, path, how)
                     : placeFinishedFile(m_temporaryPath, path, how);
}

Status PdfJobWriter::moveReplacing(const QString& path)
{
    if (m_placed || (!m_unnamed && m_temporaryPath.isEmpty()) || (m_unnamed && m_fd < 0))
        return Status::failure(QStringLiteral("The PDF was already moved or dropped."));
    if (const int error = placeAt(path, Placing::Replace); error != 0)
        return Status::failure(systemReason(error));
    if (m_unnamed) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_temporaryPath.clear();
    m_placed = true;
    return Status::success();
}

Result<QString> PdfJobWriter::moveToFreeName(const std::function<QString(int)>& candidate,
                                             int attempts)
{
    if (m_placed || (!m_unnamed && m_temporaryPath.isEmpty()) || (m_unnamed && m_fd < 0))
        return Result<QString>::failure(QStringLiteral("The PDF was already moved or dropped."));
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = candidate(attempt);
        const int error = placeAt(path, Placing::KeepExisting);
        if (error == 0) {
            if (m_unnamed) {
                ::close(m_fd);
                m_fd = -1;
            }
            m_temporaryPath.clear();
            m_placed = true;
            return path;
        }
        if (error != EEXIST)
            return Result<QString>::failure(systemReason(error));
    }
    return Result<QString>::failure(QStringLiteral("Every file name tried is taken."));
}

void PdfJobWriter::discard()
{
    stopWorkers();
    m_document.reset();
    m_sink.reset();
    m_resources.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
    }
    m_finished = true;
}

} // namespace colvane

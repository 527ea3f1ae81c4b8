#include "printing/pdfjobwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

// Flushes a folder's entries (a rename) to disk; best effort.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

} // namespace

// One page handed to the workers; the thread that claims it (a worker, or the writing thread
// while it waits) builds it, and `built` and `done` are that thread's until `done` is set.
struct PdfJobWriter::Pending
{
    PageDescription page;
    QString pageFile; // read by the builder when set
    std::function<void(const QString&)> lost;
    PdfPage built;
    std::atomic<bool> claimed{false};
    bool lostPage = false; // nothing to write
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
    ++m_pageCount;
    if (m_threads <= 1 || (!m_pool && m_pageCount <= SmallJobPages)) {
        m_document->addPage(buildPdfPage(page, *m_resources));
        return checkSink();
    }
    auto pending = std::make_shared<Pending>();
    pending->page = page;
    return dispatch(pending);
}

bool PdfJobWriter::addPageFile(const QString& pageFile,
                               const std::function<void(const QString&)>& lost)
{
    if (!m_error.isEmpty() || m_finished || !m_sink)
        return false;
    if (m_threads <= 1 || (!m_pool && m_pageCount < SmallJobPages)) {
        Result<PageDescription> page = readPageFile(pageFile);
        if (!page) {
            lost(page.error());
            return true;
        }
        ++m_pageCount;
        m_document->addPage(buildPdfPage(page.value(), *m_resources));
        return checkSink();
    }
    ++m_pageCount; // taken back by the writing thread when the page is lost
    auto pending = std::make_shared<Pending>();
    pending->pageFile = pageFile;
    pending->lost = lost;
    return dispatch(pending);
}

bool PdfJobWriter::settlePages()
{
    if (!m_error.isEmpty() || !m_sink)
        return false;
    return writeFinished(true) && checkSink();
}

bool PdfJobWriter::dispatch(const std::shared_ptr<Pending>& pending)
{
    if (!m_pool) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(1);
    }
    // Workers join as the job grows, one more every PagesPerNewWorker pages: a new worker first
    // resolves its fonts, which a short job would pay more for than it gains.
    if (const int workers = std::min(m_threads, 1 + m_pageCount / PagesPerNewWorker);
        workers > m_pool->maxThreadCount()) {
        m_pool->setMaxThreadCount(workers);
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(pending);
    }
    m_pool->start([this, pending] { build(*pending); });
    return writeFinished(false) && checkSink();
}

bool PdfJobWriter::build(Pending& pending)
{
    if (pending.claimed.exchange(true))
        return false;
    PdfPage built;
    bool lost = false;
    if (!pending.pageFile.isEmpty()) {
        // Read, built and dropped on this thread: the page's memory stays with it.
        Result<PageDescription> page = readPageFile(pending.pageFile);
        if (page)
            built = buildPdfPage(page.value(), *m_resources);
        else {
            lost = true;
            pending.lost(page.error());
        }
    } else {
        built = buildPdfPage(pending.page, *m_resources);
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    pending.built = std::move(built);
    pending.page = PageDescription();
    pending.lostPage = lost;
    pending.done = true;
    m_built.notify_all();
    return true;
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
                // Rather than wait, build a page no worker has started (the oldest first):
                // the writing thread never idles while the window holds unstarted work.
                std::shared_ptr<Pending> unstarted;
                for (const std::shared_ptr<Pending>& p : m_pending) {
                    if (!p->claimed.load()) {
                        unstarted = p;
                        break;
                    }
                }
                if (unstarted) {
                    lock.unlock();
                    build(*unstarted);
                    continue;
                }
                m_built.wait(lock, [this] { return m_pending.front()->done; });
            }
            front = m_pending.front();
            m_pending.pop_front();
        }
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
    if (m_pool) {
        m_pool->clear();
        m_pool->waitForDone();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

Status PdfJobWriter::finishDocument()
{
    if (m_finished)
        return m_error.isEmpty() ? Status::success() : Status::failure(m_error);
    m_finished = true;
    if (m_error.isEmpty())
        writeFinished(true);
    stopWorkers();
    if (m_pageCount == 0)
        fail(QStringLiteral("The report has no pages."));
    if (m_error.isEmpty() && m_document) {
        if (const Status done = m_document->finish(); !done)
            fail(done.message);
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

int PdfJobWriter::linkTo(const QByteArray& to)
{
    if (m_unnamed) {
        if (::linkat(AT_FDCWD, procPath(m_fd).constData(), AT_FDCWD, to.constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    }
    const QByteArray from = QFile::encodeName(m_temporaryPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing: a hard link never replaces.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

Status PdfJobWriter::moveReplacing(const QString& path)
{
    if (m_placed || (!m_unnamed && m_temporaryPath.isEmpty()) || (m_unnamed && m_fd < 0))
        return Status::failure(QStringLiteral("The PDF was already moved or dropped."));
    const QByteArray target = QFile::encodeName(path);
    if (!m_unnamed) {
        if (::rename(QFile::encodeName(m_temporaryPath).constData(), target.constData()) != 0)
            return Status::failure(systemReason(errno));
    } else {
        // A name of its own beside the target first, then renamed over it, so that the old
        // file is replaced in one step.
        QByteArray beside;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            beside = QFile::encodeName(
                QFileInfo(path).absolutePath() +
                QStringLiteral("/.colvane-%1.part")
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            error = linkTo(beside);
        }
        if (error != 0)
            return Status::failure(systemReason(error));
        if (::rename(beside.constData(), target.constData()) != 0) {
            const int why = errno;
            ::unlink(beside.constData());
            return Status::failure(systemReason(why));
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_temporaryPath.clear();
    m_placed = true;
    syncFolderOf(path);
    return Status::success();
}

Result<QString> PdfJobWriter::moveToFreeName(const std::function<QString(int)>& candidate,
                                             int attempts)
{
    if (m_placed || (!m_unnamed && m_temporaryPath.isEmpty()) || (m_unnamed && m_fd < 0))
        return Result<QString>::failure(QStringLiteral("The PDF was already moved or dropped."));
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = candidate(attempt);
        const int error = linkTo(QFile::encodeName(path));
        if (error == 0) {
            if (m_unnamed) {
                ::close(m_fd);
                m_fd = -1;
            }
            m_temporaryPath.clear();
            m_placed = true;
            syncFolderOf(path);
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
    m_pool.reset();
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

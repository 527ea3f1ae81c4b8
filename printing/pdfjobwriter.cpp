#include "printing/pdfjobwriter.h"

#include "engine/renderer.h"
#include "printing/pdfjoin.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace colvane {

namespace {

constexpr int ResolutionDpi = 1200;
constexpr double RealMmPerFormMm = 25.4 / 25.0;
constexpr double LargestPaperMm = 5000.0;
constexpr qsizetype SinkBufferBytes = 256 * 1024;
// Every batch is a document of its own that pays for its font subsets when it ends (some
// 25 ms), so batches start at 24 pages and grow to 64 as a job goes on.
constexpr int FirstBatchPages = 24;
constexpr int BatchGrowthPages = 8;
constexpr int LargestBatchPages = 64;
// Batches dispatched but not joined, beyond one per worker: bounds the memory of a job.
constexpr int QueuedBatchesPerJob = 2;

QString systemReason(int errorNumber)
{
    return qt_error_string(errorNumber);
}

QPageLayout layoutFor(const PageDescription& page)
{
    double widthMm = page.paperMm.width() * RealMmPerFormMm;
    double heightMm = page.paperMm.height() * RealMmPerFormMm;
    const auto usable = [](double mm) {
        return std::isfinite(mm) && mm > 1.0 && mm <= LargestPaperMm;
    };
    if (!usable(widthMm) || !usable(heightMm)) {
        widthMm = 210.0;
        heightMm = 297.0;
    }
    const bool landscape = widthMm > heightMm;
    const QPageSize size(QSizeF(std::min(widthMm, heightMm), std::max(widthMm, heightMm)),
                         QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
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

QPdfWriter* newPdfWriter(QIODevice* device, const QString& title)
{
    auto* writer = new QPdfWriter(device);
    writer->setResolution(ResolutionDpi);
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Colvane"));
    return writer;
}

} // namespace

// A run of consecutive pages of a large job, drawn by one worker into a PDF in memory.
// Shared by the writer and the worker; `pdf` and `error` are the worker's until `finished`.
struct PdfJobWriter::Batch
{
    QList<PageDescription> pages;
    int pageCount = 0;
    QString title;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    QByteArray pdf;
    QString error;

    void draw()
    {
        QString why;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            const std::unique_ptr<QPdfWriter> writer(newPdfWriter(&buffer, title));
            QPainter painter;
            for (qsizetype i = 0; i < pages.size() && why.isEmpty(); ++i) {
                if (cancelled.load(std::memory_order_relaxed)) {
                    why = QStringLiteral("The print job was abandoned.");
                    break;
                }
                const QPageLayout layout = layoutFor(pages.at(i));
                writer->setPageLayout(layout);
                if (i == 0 ? !painter.begin(writer.get()) : !writer->newPage()) {
                    why = i == 0 ? QStringLiteral("The PDF could not be started.")
                                 : QStringLiteral("A new PDF page could not be started.");
                    break;
                }
                renderPage(
                    painter, pages.at(i),
                    QRectF(QPointF(0, 0), QSizeF(layout.fullRectPixels(ResolutionDpi).size())));
            }
            if (painter.isActive() && !painter.end() && why.isEmpty())
                why = QStringLiteral("The PDF could not be completed.");
        }
        pages.clear();
        const std::lock_guard<std::mutex> lock(mutex);
        error = why;
        if (!error.isEmpty())
            pdf.clear();
        finished = true;
        finishedChanged.notify_all();
    }

    void waitUntilFinished()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finishedChanged.wait(lock, [this] { return finished; });
    }

    bool isFinished()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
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
        m_buffer.clear();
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
                                                           const QString& title)
{
    using R = Result<std::unique_ptr<PdfJobWriter>>;
    QByteArray name =
        QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral(".colvane-XXXXXX.part")));
    const int fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0)
        return R::failure(systemReason(errno));

    std::unique_ptr<PdfJobWriter> writer(new PdfJobWriter);
    writer->m_fd = fd;
    writer->m_temporaryPath = QFile::decodeName(name);
    writer->m_title = title;
    writer->m_threads = drawingThreads();
    writer->m_sink = std::make_unique<Sink>(fd);
    writer->m_sink->open(QIODevice::WriteOnly);
    return R(std::move(writer));
}

PdfJobWriter::~PdfJobWriter()
{
    discard();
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
    if (m_threads <= 1)
        return drawOnThisThread(page);
    m_waiting.append(page);
    if (!m_pool) {
        if (m_pageCount <= SmallJobPages)
            return true; // drawn by finishDocument() if the job stays small
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(m_threads);
        m_join = std::make_unique<PdfJoin>(*m_sink);
    }
    const auto nextBatchPages = [this] {
        return std::min(LargestBatchPages,
                        FirstBatchPages + BatchGrowthPages * m_batchesDispatched);
    };
    while (m_waiting.size() >= nextBatchPages())
        dispatchBatch(nextBatchPages());
    return joinBatches(false);
}

bool PdfJobWriter::drawOnThisThread(const PageDescription& page)
{
    if (!m_writer)
        m_writer.reset(newPdfWriter(m_sink.get(), m_title));
    const QPageLayout layout = layoutFor(page);
    m_writer->setPageLayout(layout);
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get())) {
            fail(sinkReasonOr(QStringLiteral("The PDF could not be started.")));
            return false;
        }
    } else if (!m_writer->newPage()) {
        fail(sinkReasonOr(QStringLiteral("A new PDF page could not be started.")));
        return false;
    }
    const QRectF sheet(QPointF(0, 0), QSizeF(layout.fullRectPixels(ResolutionDpi).size()));
    renderPage(*m_painter, page, sheet);
    if (m_sink->failure()) {
        fail(systemReason(m_sink->failure()));
        return false;
    }
    return true;
}

void PdfJobWriter::dispatchBatch(qsizetype pageCount)
{
    auto batch = std::make_shared<Batch>();
    batch->pages = m_waiting.first(pageCount);
    m_waiting.remove(0, pageCount);
    batch->pageCount = int(batch->pages.size());
    batch->title = m_title;
    m_batches.push_back(batch);
    ++m_batchesDispatched;
    m_pool->start([batch] { batch->draw(); });
}

bool PdfJobWriter::joinOldestBatch()
{
    const std::shared_ptr<Batch> batch = m_batches.front();
    m_batches.pop_front();
    batch->waitUntilFinished();
    if (!batch->error.isEmpty()) {
        fail(batch->error);
        return false;
    }
    const Status joined = m_join->append(batch->pdf, batch->pageCount);
    if (!joined || m_sink->failure()) {
        fail(sinkReasonOr(joined.message));
        return false;
    }
    return true;
}

bool PdfJobWriter::joinBatches(bool all)
{
    const size_t mostPending = size_t(m_threads) + size_t(QueuedBatchesPerJob);
    while (!m_batches.empty() &&
           (all || m_batches.size() > mostPending || m_batches.front()->isFinished())) {
        if (!joinOldestBatch()) {
            stopBatches();
            return false;
        }
    }
    return true;
}

void PdfJobWriter::stopBatches()
{
    for (const std::shared_ptr<Batch>& batch : m_batches)
        batch->cancelled.store(true, std::memory_order_relaxed);
    if (m_pool) {
        m_pool->clear();
        m_pool->waitForDone();
    }
    m_batches.clear();
    m_waiting.clear();
}

Status PdfJobWriter::finishDocument()
{
    if (m_finished)
        return m_error.isEmpty() ? Status::success() : Status::failure(m_error);
    m_finished = true;
    if (m_pool) {
        if (m_error.isEmpty() && !m_waiting.isEmpty())
            dispatchBatch(m_waiting.size());
        if (m_error.isEmpty() && joinBatches(true)) {
            if (const Status joined = m_join->finish(); !joined || m_sink->failure())
                fail(sinkReasonOr(joined.message));
        }
        stopBatches();
    } else {
        for (const PageDescription& page : std::as_const(m_waiting))
            if (!drawOnThisThread(page))
                break;
        m_waiting.clear();
    }
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    if (m_sink) {
        m_sink->flushBuffer();
        if (m_sink->failure())
            fail(systemReason(m_sink->failure()));
        m_sink->close();
    }
    if (m_pageCount == 0)
        fail(QStringLiteral("The report has no pages."));
    if (m_fd >= 0) {
        if (m_error.isEmpty() && ::fsync(m_fd) != 0)
            fail(systemReason(errno));
        if (::close(m_fd) != 0)
            fail(systemReason(errno));
        m_fd = -1;
    }
    return m_error.isEmpty() ? Status::success() : Status::failure(m_error);
}

void PdfJobWriter::makeUserReadable()
{
    const mode_t mask = currentUmask();
    ::chmod(QFile::encodeName(m_temporaryPath).constData(), 0666 & ~mask);
}

Status PdfJobWriter::moveReplacing(const QString& path)
{
    if (m_temporaryPath.isEmpty())
        return Status::failure(QStringLiteral("The PDF was already moved or dropped."));
    if (::rename(QFile::encodeName(m_temporaryPath).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return Status::failure(systemReason(errno));
    m_temporaryPath.clear();
    syncFolderOf(path);
    return Status::success();
}

Result<QString> PdfJobWriter::moveToFreeName(const std::function<QString(int)>& candidate,
                                             int attempts)
{
    if (m_temporaryPath.isEmpty())
        return Result<QString>::failure(QStringLiteral("The PDF was already moved or dropped."));
    const QByteArray from = QFile::encodeName(m_temporaryPath);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = candidate(attempt);
        const QByteArray to = QFile::encodeName(path);
        int result =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot rename without replacing: a hard link never replaces.
            result = ::link(from.constData(), to.constData());
            if (result == 0)
                ::unlink(from.constData());
        }
        if (result == 0) {
            m_temporaryPath.clear();
            syncFolderOf(path);
            return path;
        }
        if (errno != EEXIST)
            return Result<QString>::failure(systemReason(errno));
    }
    return Result<QString>::failure(QStringLiteral("Every file name tried is taken."));
}

void PdfJobWriter::discard()
{
    stopBatches();
    m_pool.reset();
    m_join.reset();
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_sink.reset();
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

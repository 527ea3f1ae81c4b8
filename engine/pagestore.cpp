// SPDX-License-Identifier: MIT
#include "engine/pagestore.h"

#include "engine/pagefolder.h"
#include "platform/pagequeue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace colvane {

namespace {

// "<folder>/<n>.cvp" must fit the queue's record; this leaves room for 7-digit page numbers.
constexpr int PageNameReserve = int(sizeof("/1234567.cvp")) - 1;
constexpr int MaxFolderLength = PageFileCapacity - PageNameReserve;

QString folderPrefix()
{
    return QStringLiteral("colvane-%1-").arg(::getpid());
}

// The writer thread: pages in the order handed over, at most PageStore::MaxPendingPages
// waiting; started with the first page, stopped when the store is destroyed. Pages arrive
// encoded (PageStore::writePage encodes on the caller's thread), so the writer only makes
// the files, and the page's texts never reach another thread; the encoded buffers go back to
// the caller for later pages.
//
// Both sides wake the other in batches, not page by page: an idle writer is woken once
// WakeBatch pages wait (or when someone waits for the writes, or at the end), and a caller
// blocked on a full queue once half of it is written. On one core, each wake-up is a switch
// between the threads, which would otherwise cost two switches a page.
class PageWriter
{
public:
    static constexpr size_t MaxPending = size_t(PageStore::MaxPendingPages);
    static constexpr size_t WakeBatch = 8;
    static constexpr qsizetype KeptBufferBytes = 1024 * 1024; // larger buffers are given back

    struct Pending
    {
        QString path;
        int pageNumber = 0;
        QByteArray bytes; // the page file's bytes are its first `size`
        qsizetype size = 0;
        QString refused; // why the page cannot be stored; then nothing is written
        int dirFd = -1;  // the store's folder, which outlives the write
    };

    ~PageWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // A buffer to encode the next page into: one of a written page, when there is one.
    QByteArray takeBuffer()
    {
        std::lock_guard lock(m_mutex);
        if (m_buffers.isEmpty())
            return {};
        return m_buffers.takeLast();
    }

    void add(Pending page)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable() && !m_noThread) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                m_noThread = true; // no thread to be had: the pages are written here
            }
        }
        if (m_noThread) {
            const Status written = write(page);
            if (!written)
                m_failures.append(
                    PageStore::WriteFailure{page.pageNumber, page.path, written.message});
            return;
        }
        if (m_pending.size() >= MaxPending) {
            m_callerWaits = true;
            m_room.wait(lock, [this] { return m_pending.size() < MaxPending; });
            m_callerWaits = false;
        }
        m_pending.push_back(std::move(page));
        ++m_unfinished;
        const bool wake = m_writerIdle && m_pending.size() >= WakeBatch;
        lock.unlock();
        if (wake)
            m_wake.notify_one();
    }

    QList<PageStore::WriteFailure> takeFailures(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait && m_unfinished > 0) {
            ++m_waiters;
            if (m_writerIdle)
                m_wake.notify_one();
            m_idle.wait(lock, [this] { return m_unfinished == 0; });
            --m_waiters;
        }
        QList<PageStore::WriteFailure> out;
        out.swap(m_failures);
        return out;
    }

private:
    static Status write(const Pending& page)
    {
        return page.refused.isEmpty()
                   ? writePageFileBytesAt(page.dirFd, page.path,
                                          QByteArrayView(page.bytes.constData(), page.size))
                   : pageFileWriteFailure(page.path, page.refused);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_pending.empty() || !(m_stop || m_waiters > 0 || m_pending.size() >= WakeBatch)) {
                // Idle until a batch waits; pages already queued are written once woken.
                m_writerIdle = true;
                m_wake.wait(lock, [this] {
                    return m_stop ||
                           (!m_pending.empty() && (m_waiters > 0 || m_pending.size() >= WakeBatch));
                });
                m_writerIdle = false;
            }
            while (!m_pending.empty()) {
                Pending next = std::move(m_pending.front());
                m_pending.pop_front();
                const bool room = m_callerWaits && m_pending.size() <= MaxPending / 2;
                lock.unlock();
                if (room)
                    m_room.notify_one();
                const Status written = write(next);
                lock.lock();
                if (!written)
                    m_failures.append(
                        PageStore::WriteFailure{next.pageNumber, next.path, written.message});
                if (m_buffers.size() <= qsizetype(MaxPending) &&
                    next.bytes.size() <= KeptBufferBytes)
                    m_buffers.append(std::move(next.bytes));
                if (--m_unfinished == 0 && m_waiters > 0)
                    m_idle.notify_all();
            }
            if (m_stop)
                return; // stopping, nothing left
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a batch of pages waits, someone waits for them, or stop
    std::condition_variable m_room; // the queue has room
    std::condition_variable m_idle; // every page handed over is written
    std::deque<Pending> m_pending;
    int m_unfinished = 0; // queued or being written
    int m_waiters = 0;    // threads in takeFailures(true)
    bool m_writerIdle = false;
    bool m_callerWaits = false; // add() waits for room
    bool m_stop = false;
    bool m_noThread = false; // the system refused the writer thread
    QList<PageStore::WriteFailure> m_failures;
    QList<QByteArray> m_buffers; // written pages' buffers, for takeBuffer()
    std::thread m_thread;
};

} // namespace

struct PageStore::Impl
{
    std::unique_ptr<QTemporaryDir> privateDir;
    QString keptDir;
    int dirFd = -1;  // the run's folder, opened once; page files are made in it
    quint64 run = 0; // this run's identity, carried by each of its page files
    int nextPageNumber = 1;
    PageWriter writer;
};

PageStore::PageStore() : d(std::make_unique<Impl>()) {}

PageStore::~PageStore()
{
    removeAll();
}

void PageStore::writePage(const QString& path, const PageDescription& page)
{
    PageWriter::Pending pending{path, page.pageNumber, d->writer.takeBuffer()};
    pending.dirFd = d->dirFd;
    pending.refused = encodePageFile(page, pending.bytes, &pending.size, d->run);
    d->writer.add(std::move(pending));
}

QList<PageStore::WriteFailure> PageStore::takeWriteFailures(bool wait)
{
    return d->writer.takeFailures(wait);
}

namespace {

QString modeText(mode_t mode)
{
    return QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
}

bool ownedByUsOrRoot(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// Links followed at most on the way to a kept folder, as the system does.
constexpr int MaxLinkHops = 40;

// Opens the kept folder `dir` (absolute) component by component from the root, each folder
// through the one before (O_DIRECTORY | O_NOFOLLOW): every folder on the way must be the
// user's or the system's and writable by nobody else unless sticky (so that no one else can
// rename or replace what follows it), a symbolic link on the way must be the user's or the
// system's and is followed from the folder that holds it, and the folder itself must be the
// user's, neither sticky nor writable by others. With `create`, missing folders are made
// (mode 0700). The open folder, or -1 with `problem` set.
int openKeptFolder(const QString& dir, bool create, QString* problem)
{
    const auto fail = [&](const QString& why) {
        *problem = why;
        return -1;
    };
    const auto unusable = [&](int code) {
        return fail(QStringLiteral("The page folder %1 cannot be used: %2")
                        .arg(dir, QString::fromLocal8Bit(std::strerror(code))));
    };
    QStringList todo = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    struct Step
    {
        int fd;
        QString path;
    };
    QList<Step> walked; // the folders reached, from the root
    const auto closeAll = [&] {
        for (const Step& step : walked)
            ::close(step.fd);
        walked.clear();
    };
    const auto startAtRoot = [&]() -> bool {
        closeAll();
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return false;
        walked.append(Step{root, QString()});
        return true;
    };
    if (!startAtRoot())
        return unusable(errno);
    int hops = 0;
    while (!todo.isEmpty()) {
        const QString name = todo.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (walked.size() > 1)
                ::close(walked.takeLast().fd);
            continue;
        }
        const int parent = walked.last().fd;
        const QString path = walked.last().path + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        if (::fstatat(parent, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int code = errno;
            if (code == ENOENT && create) { // made here, private; then checked as any other
                if (::mkdirat(parent, native.constData(), S_IRWXU) == 0 || errno == EEXIST)
                    code = ::fstatat(parent, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                               ? 0
                               : errno;
                else
                    code = errno;
            }
            if (code != 0) {
                closeAll();
                return unusable(code);
            }
        }
        if (S_ISLNK(st.st_mode)) {
            if (!ownedByUsOrRoot(st)) {
                closeAll();
                return fail(QStringLiteral("The page folder %1 is reached through the symbolic "
                                           "link %2, which belongs to another user; page files "
                                           "are kept only in a folder that nobody else can "
                                           "replace.")
                                .arg(dir, path));
            }
            QByteArray target(4097, '\0');
            const ssize_t n =
                ::readlinkat(parent, native.constData(), target.data(), size_t(target.size()));
            if (n < 0 || n >= target.size() || ++hops > MaxLinkHops) {
                const int code = n < 0 ? errno : ELOOP;
                closeAll();
                return unusable(code);
            }
            target.truncate(n);
            const QString to = QFile::decodeName(target);
            todo = to.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
            if (to.startsWith(QLatin1Char('/')) && !startAtRoot())
                return unusable(errno);
            continue;
        }
        const bool last = todo.isEmpty();
        if (!S_ISDIR(st.st_mode)) {
            closeAll();
            return last ? fail(QStringLiteral("The page folder %1 is not a folder.").arg(dir))
                        : unusable(ENOTDIR);
        }
        const int fd =
            ::openat(parent, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            closeAll();
            return unusable(code);
        }
        walked.append(Step{fd, path});
        if (last)
            break;
        if (!ownedByUsOrRoot(st)) {
            closeAll();
            return fail(QStringLiteral("The page folder %1 is reached through %2, which belongs "
                                       "to another user; page files are kept only in a folder "
                                       "that nobody else can replace.")
                            .arg(dir, path));
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
            closeAll();
            return fail(QStringLiteral("The page folder %1 is reached through %2, which others "
                                       "can write (mode %3); page files are kept only in a "
                                       "folder that nobody else can replace.")
                            .arg(dir, path, modeText(st.st_mode)));
        }
    }
    // The folder itself (the root, when `dir` names it).
    const Step folder = walked.takeLast();
    closeAll();
    struct stat st;
    if (::fstat(folder.fd, &st) != 0) {
        const int code = errno;
        ::close(folder.fd);
        return unusable(code);
    }
    const QString mode = modeText(st.st_mode);
    QString refused;
    if (st.st_uid != ::geteuid())
        refused = QStringLiteral("The page folder %1 belongs to another user; page files are kept "
                                 "only in a folder of your own.")
                      .arg(dir);
    else if (st.st_mode & S_ISVTX)
        refused = QStringLiteral("The page folder %1 is a shared folder (mode %2, sticky); page "
                                 "files are kept only in a folder that nobody else can write.")
                      .arg(dir, mode);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        refused = QStringLiteral("The page folder %1 can be written by others (mode %2); page "
                                 "files are kept only in a folder that nobody else can write.")
                      .arg(dir, mode);
    else if (::faccessat(folder.fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        refused = QStringLiteral("The page folder %1 cannot be written.").arg(dir);
    if (!refused.isEmpty()) {
        ::close(folder.fd);
        return fail(refused);
    }
    return folder.fd;
}

} // namespace

Status PageStore::begin(const QString& keepDir)
{
    removeAll();
    d->nextPageNumber = 1;
    d->run = QRandomGenerator::system()->generate64() | 1; // never 0, which means "no run"
    if (!keepDir.isEmpty()) {
        const QString dir = QDir(keepDir).absolutePath();
        if (dir.size() > MaxFolderLength)
            return Status::failure(
                QStringLiteral("The page folder %1 has too long a path: page file "
                               "names must fit in %2 characters.")
                    .arg(dir)
                    .arg(PageFileCapacity));
        QString problem;
        const int fd = openKeptFolder(dir, true, &problem);
        if (fd < 0)
            return Status::failure(problem);
        // One run at a time in a kept folder: the page names are the same for every run. The
        // lock goes with the descriptor (when the run ends, or its process dies); a file
        // system without such locks still has the run identity checked on every read.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return Status::failure(
                QStringLiteral("The page folder %1 is in use by another run; runs at the same "
                               "time keep their page files in a folder each.")
                    .arg(dir));
        }
        d->dirFd = fd;
        d->keptDir = dir;
        holdPageFolder(dir, d->dirFd, d->run);
        return Status::success();
    }

    // "<parent>/<prefix>XXXXXX" must fit MaxFolderLength.
    const QString parent = pageFolderParent(MaxFolderLength - int(folderPrefix().size()) - 7);
    auto dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + folderPrefix() +
                                               QStringLiteral("XXXXXX"));
    if (!dir->isValid())
        return Status::failure(
            QStringLiteral("No folder for the report pages can be made in %1: %2")
                .arg(parent, dir->errorString()));
    // mkdtemp already makes the folder owner-only; say so explicitly all the same.
    const QByteArray native = QFile::encodeName(dir->path());
    if (::chmod(native.constData(), S_IRWXU) != 0)
        return Status::failure(
            QStringLiteral("The page folder %1 cannot be made private.").arg(dir->path()));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Status::failure(QStringLiteral("The page folder %1 cannot be used: %2")
                                   .arg(dir->path(), QString::fromLocal8Bit(std::strerror(errno))));
    d->dirFd = fd;
    d->privateDir = std::move(dir);
    holdPageFolder(d->privateDir->path(), d->dirFd, d->run);
    return Status::success();
}

Status PageStore::checkKeptFolder(const QString& dir)
{
    QString problem;
    const int fd = openKeptFolder(QDir(dir).absolutePath(), false, &problem);
    if (fd < 0)
        return Status::failure(problem);
    ::close(fd);
    return Status::success();
}

bool PageStore::isActive() const
{
    return d->privateDir || !d->keptDir.isEmpty();
}

QString PageStore::folder() const
{
    if (d->privateDir)
        return d->privateDir->path();
    return d->keptDir;
}

QString PageStore::nextPagePath()
{
    if (!isActive())
        return {};
    return folder() + QLatin1Char('/') + QString::number(d->nextPageNumber++) +
           QStringLiteral(".cvp");
}

QString PageStore::sideFilePath(const QString& name) const
{
    if (!isActive())
        return {};
    return folder() + QLatin1Char('/') + name;
}

void PageStore::removeAll()
{
    d->writer.takeFailures(true); // no file is written into a removed folder
    if (d->dirFd >= 0)
        releasePageFolder(folder());
    if (d->privateDir && d->dirFd >= 0) {
        // The page files first, in the order they were made: their inodes lie in that order,
        // which the file system removes faster than in the folder's own (hashed) order.
        char name[24];
        for (int n = 1; n < d->nextPageNumber; ++n) {
            std::snprintf(name, sizeof name, "%d.cvp", n);
            ::unlinkat(d->dirFd, name, 0);
        }
    }
    if (d->dirFd >= 0)
        ::close(d->dirFd); // and with it the kept folder's lock
    d->dirFd = -1;
    if (d->privateDir) {
        d->privateDir->remove(); // side files, anything else, and the folder
        d->privateDir.reset();
    }
    d->keptDir.clear();
}

int PageStore::sweepStaleIn(const QString& parentDir)
{
    int removed = 0;
    const QDir parent(parentDir);
    const QStringList names = parent.entryList({QStringLiteral("colvane-*-*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        const QStringList parts = name.split(QLatin1Char('-'));
        bool isNumber = false;
        const qint64 pid = parts.size() == 3 ? parts.at(1).toLongLong(&isNumber) : 0;
        if (!isNumber || pid <= 0 || pid > 0x7fffffff || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // still running, or not ours to ask about
        const QString path = parent.filePath(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue; // symbolic links and other users' folders are left alone
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

void PageStore::sweepStale()
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    sweepStaleIn(QDir::tempPath());
    if (temp != QLatin1String("/tmp"))
        sweepStaleIn(QStringLiteral("/tmp"));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (isRamPageFolder(runtime, 0) && QDir(QFile::decodeName(runtime)).canonicalPath() != temp)
        sweepStaleIn(QFile::decodeName(runtime));
}

} // namespace colvane

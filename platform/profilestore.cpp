// SPDX-License-Identifier: MIT
#include "platform/profilestore.h"

#include "platform/boundedread.h"
#include "platform/placefile.h"
#include "platform/profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvane::profile::detail {

namespace {

// Links followed at most, as the system does.
constexpr int MaxLinkHops = 40;

Status failure(const QString& what, const QString& path, int code)
{
    return Status::failure(QStringLiteral("%1 \"%2\": %3.").arg(what, path, systemReason(code)));
}

Status cannotWrite(const QString& path, const QString& reason)
{
    return Status::failure(
        QStringLiteral("Cannot write the profile file \"%1\": %2.").arg(path, reason));
}

// write() may take fewer bytes than it was given: of 10000 bytes with 4096 taken, 5904 are left
// for the next call. Empty input succeeds without a call. On false, errno still holds the reason.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Takes an open file description lock over the whole file without waiting: false (errno
// EAGAIN) when another open description holds a conflicting one.
bool lockWhole(int fd, short type)
{
    // Zeroed, so l_start and l_len are 0, which covers the file to its end however far it grows;
    // F_OFD_SETLK also needs l_pid to be 0.
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool isTemporaryName(const QString& entry, const QString& fileName)
{
    // ".<name>." + 16 hex digits + ".tmp"
    const qsizetype prefix = fileName.size() + 2;
    // For "a.ini" prefix is 7 and the entry must have 27 characters, as
    // ".a.ini.0123456789abcdef.tmp" has. The length is tested first, which keeps entry[prefix - 1]
    // in range.
    if (entry.size() != prefix + 16 + 4 || !entry.startsWith(QLatin1Char('.')) ||
        !entry.endsWith(QLatin1String(".tmp")) ||
        QStringView(entry).mid(1, fileName.size()) != fileName ||
        entry[prefix - 1] != QLatin1Char('.'))
        return false;
    for (const QChar c : QStringView(entry).mid(prefix, 16))
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace

Result<QString> writeTarget(const QString& path)
{
    QString current = path;
    // Hop 0 looks at `path` itself, so a chain of 40 links still reaches its file at hop 40, while
    // a 41st link ends the loop with ELOOP.
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0) {
            const int code = errno;
            if (code == ENOENT && hop == 0)
                return current; // a new file
            // From hop 1 on, `current` came out of a link, so a missing file means a dangling
            // link, not a new file.
            if (code == ENOENT)
                return Result<QString>::failure(
                    QStringLiteral("Cannot write the profile file \"%1\": it is a symbolic link to "
                                   "\"%2\", which does not exist.")
                        .arg(path, current));
            if (code == ENOTDIR && hop == 0)
                return current; // reported with the folder check of the lock
            return Result<QString>::failure(cannotWrite(path, systemReason(code)).message);
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        const QString folder = QFileInfo(current).absolutePath();
        struct stat dir
        {
        };
        // Whoever can write the folder can repoint the link. For an ordinary user, /tmp with mode
        // 1777 fails on both the owner and the mode bits. A path that is no link has returned
        // above without this test.
        if (::stat(QFile::encodeName(folder).constData(), &dir) != 0 || dir.st_uid != ::geteuid() ||
            (dir.st_mode & (S_IWOTH | S_ISVTX)) != 0)
            return Result<QString>::failure(
                QStringLiteral("Cannot write the profile file \"%1\": it is a symbolic link in the "
                               "folder \"%2\", which other users can write or own.")
                    .arg(path, folder));
        // st_size is the length of the link's target, or 0 on some file systems. readlink cuts a
        // long target silently, which the spare byte reveals: a 12-byte target gets 13 bytes, and
        // n of 13 means the link has changed since lstat.
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(current).constData(), target.data(),
                                     size_t(target.size()));
        if (n < 0 || n >= target.size())
            return Result<QString>::failure(
                cannotWrite(path, systemReason(n < 0 ? errno : ENAMETOOLONG)).message);
        target.truncate(n);
        // A relative target counts from the link's folder: "../a.ini" in /home/u/cfg becomes
        // /home/u/a.ini. An absolute one stays absolute.
        current = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(target)));
    }
    return Result<QString>::failure(cannotWrite(path, systemReason(ELOOP)).message);
}

ProfileLock::ProfileLock(const QString& path)
    : m_path(path), m_lockPath(QFile::encodeName(path + QStringLiteral(".lock")))
{
}

ProfileLock::~ProfileLock()
{
    // Without a successful acquire() the lock file may be another writer's, so it stays.
    if (m_fd < 0)
        return;
    // Removed while still held: a writer that opened it meanwhile finds it gone and retries.
    ::unlink(m_lockPath.constData());
    ::close(m_fd);
}

Status ProfileLock::acquire()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir())
        return Status::failure(
            QStringLiteral("Cannot write the profile file \"%1\": \"%2\" is not a folder.")
                .arg(m_path, folder));
    if (!folderInfo.isDir())
        return Status::failure(
            QStringLiteral(
                "Cannot write the profile file \"%1\": the folder \"%2\" does not exist.")
                .arg(m_path, folder));
    QElapsedTimer waited;
    waited.start();
    int pauseMs = 1;
    for (;;) {
        // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would
        // share the open description and could keep it locked after this object is gone.
        const int fd =
            ::open(m_lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int code = errno;
            if (code == EACCES || code == EPERM || code == EROFS)
                return Status::failure(
                    QStringLiteral("Cannot write the profile file \"%1\": no permission to create "
                                   "its lock file.")
                        .arg(m_path));
            return Status::failure(
                QStringLiteral("Cannot write the profile file \"%1\": its lock file cannot be "
                               "created: %2.")
                    .arg(m_path, systemReason(code)));
        }
        if (lockWhole(fd, F_WRLCK)) {
            // The lock counts only while the file at the name is the one locked.
            struct stat held
            {
            };
            struct stat named
            {
            };
            // Case: B opens the file that A has locked, A unlinks and closes it, and C creates and
            // locks a new one. B then gets the lock on the nameless old file, and B and C would
            // both write. Comparing device and inode sends B back to open the new file.
            if (::fstat(fd, &held) == 0 && ::stat(m_lockPath.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_fd = fd;
                return Status::success();
            }
            ::close(fd);
            continue;
        }
        const int code = errno;
        ::close(fd);
        if (code != EAGAIN && code != EACCES)
            return Status::failure(
                QStringLiteral("Cannot write the profile file \"%1\": its lock file cannot be "
                               "locked: %2.")
                    .arg(m_path, systemReason(code)));
        if (waited.elapsed() >= LockWaitMs)
            return Status::failure(
                QStringLiteral(
                    "Cannot write the profile file \"%1\": another program keeps it locked.")
                    .arg(m_path));
        // Pauses run 1, 2, 4, 8, 16 and then 20 ms: the end of a short write is noticed soon, and
        // a long one costs few wake-ups.
        QThread::msleep(pauseMs);
        pauseMs = std::min(pauseMs * 2, 20);
    }
}

// A missing file gives empty bytes, the start of a new file. Other failures stay errors, since
// taking them for empty would let the following replace drop the old content.
Result<QByteArray> readForWrite(const QString& path)
{
    RegularFile file;
    if (!file.open(path, MaxFileBytes)) {
        if (file.missing())
            return QByteArray();
        return Result<QByteArray>::failure(cannotWrite(path, file.reason()).message);
    }
    std::optional<QByteArray> bytes = file.readAll();
    if (!bytes)
        return Result<QByteArray>::failure(cannotWrite(path, file.reason()).message);
    return *bytes;
}

void sweepTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(QFile::decodeName(entry->d_name), fileName))
            continue;
        // O_NONBLOCK keeps a FIFO with a matching name from blocking the open. The descriptor is
        // read-only, so the probe takes a read lock, which conflicts with replaceFile's write lock
        // just as well.
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        // A live writer holds a write lock on its temporary file until it is renamed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockWhole(fd, F_RDLCK))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The order matters: content and permissions are finished and flushed under the temporary name
// before that file takes the old one's place. Pass the path from writeTarget, since a rename onto
// a symbolic link replaces the link, not its target.
Status replaceFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(path);

    struct stat old
    {
    };
    const bool existed = ::stat(target.constData(), &old) == 0;

    // O_EXCL on a random name instead of mkstemp, so that a new file gets the umask's mode.
    QByteArray temporary;
    int fd = -1;
    // A taken name (EEXIST) leads to a new random one; another error stops the loop with errno as
    // open left it.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // In the target's folder, because rename cannot cross file systems. The number is padded
        // to 16 hex digits (255 gives 00000000000000ff), the form that isTemporaryName expects.
        temporary = QFile::encodeName(
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(folder, info.fileName())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(QStringLiteral("Cannot create a temporary file in the folder"), folder,
                       errno);
    lockWhole(fd, F_WRLCK); // marks it live for sweepTemporaries; dropped when fd closes

    const auto abandon = [&](const QString& what) {
        // Taken first, as unlink and close may change errno.
        const int code = errno;
        ::unlink(temporary.constData());
        ::close(fd);
        return failure(what, path, code);
    };
    if (!writeAll(fd, bytes))
        return abandon(QStringLiteral("Cannot write the profile file"));
    // The mask drops the file type: 0100640 becomes 0640. Unlike the mode given to open, this one
    // is not cut by the umask.
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(QStringLiteral("Cannot keep the permissions of the profile file"));
    // Before the rename, or a crash could leave the profile's name on a file whose data never
    // reached the disk.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot flush the profile file"));
    if (const int error = placeFinishedFile(QFile::decodeName(temporary), path, Placing::Replace);
        error != 0) {
        // The error comes as a return value, while abandon reads errno.
        errno = error;
        return abandon(QStringLiteral("Cannot replace the profile file"));
    }
    if (::close(fd) != 0) {
        // The data was flushed before the rename; a late close error loses nothing.
    }
    return Status::success();
}

} // namespace colvane::profile::detail

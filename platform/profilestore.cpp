#include "platform/profilestore.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvane::profile::detail {

namespace {

// A lock that is older than this and whose owner is gone is taken over.
constexpr int StaleLockMs = 30000;
constexpr int LockWaitMs = 60000;

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

Status failure(const QString& what, const QString& path, int code)
{
    return Status::failure(QStringLiteral("%1 \"%2\": %3.").arg(what, path, systemReason(code)));
}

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

} // namespace

ProfileLock::ProfileLock(const QString& path) : m_path(path), m_lock(path + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(StaleLockMs);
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
    if (m_lock.tryLock(LockWaitMs))
        return Status::success();
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return Status::failure(
            QStringLiteral("Cannot write the profile file \"%1\": another program keeps it locked.")
                .arg(m_path));
    case QLockFile::PermissionError:
        return Status::failure(
            QStringLiteral(
                "Cannot write the profile file \"%1\": no permission to create its lock file.")
                .arg(m_path));
    default:
        return Status::failure(
            QStringLiteral("Cannot write the profile file \"%1\": its lock file cannot be created.")
                .arg(m_path));
    }
}

Result<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("Cannot read the profile file \"%1\": %2.")
                .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(
            QStringLiteral("Cannot read the profile file \"%1\": %2.")
                .arg(path, file.errorString()));
    return bytes;
}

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
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(folder, info.fileName())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(QStringLiteral("Cannot create a temporary file in the folder"), folder,
                       errno);

    const auto abandon = [&](const QString& what) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(what, path, code);
    };
    if (!writeAll(fd, bytes))
        return abandon(QStringLiteral("Cannot write the profile file"));
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(QStringLiteral("Cannot keep the permissions of the profile file"));
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot flush the profile file"));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure(QStringLiteral("Cannot write the profile file"), path, code);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure(QStringLiteral("Cannot replace the profile file"), path, code);
    }
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the new file is in place; a folder that cannot be flushed is no failure
        ::close(dir);
    }
    return Status::success();
}

} // namespace colvane::profile::detail

// SPDX-License-Identifier: MIT
#include "platform/boundedread.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvane {

// Opens a file by path, checks what was opened, and reads it under a byte bound. open() has to
// succeed before readAll(), which relies on the descriptor, the bound and the size that open()
// stored. A failed system call or check leaves its text in m_reason. The object owns the
// descriptor until its destructor, the next open() or release().
QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString byteCountText(qint64 bytes)
{
    constexpr qint64 Mebibyte = 1024 * 1024;
    // 16777216 becomes "16 MB", while 1500000 stays "1500000 bytes", so no bound is ever shown
    // rounded.
    if (bytes >= Mebibyte && bytes % Mebibyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / Mebibyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RegularFile::release()
{
    const int fd = m_fd;
    // With -1 stored, the destructor closes nothing and readAll() returns nothing; closing is now
    // up to the caller.
    m_fd = -1;
    return fd;
}

bool RegularFile::open(const QString& path, qint64 maxBytes)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_missing = false;
    m_reason.clear();
    m_maxBytes = maxBytes;
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is read here before any other call can overwrite it.
        m_missing = errno == ENOENT;
        m_reason = systemReason(errno);
        return false;
    }
    struct stat st
    {
    };
    // The checks ask the descriptor, not the path, so they hold for the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        m_reason = systemReason(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_reason = QStringLiteral("it is not a regular file");
        ::close(fd);
        return false;
    }
    if (st.st_size > maxBytes) {
        m_reason = QStringLiteral("it is larger than %1").arg(byteCountText(maxBytes));
        ::close(fd);
        return false;
    }
    // Reads of a regular file do not block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_stamp.device = st.st_dev;
    m_stamp.inode = st.st_ino;
    m_stamp.size = st.st_size;
    m_stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    m_fd = fd;
    return true;
}

std::optional<QByteArray> RegularFile::readAll()
{
    if (m_fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // One byte beyond the bound tells a file that grew since it was opened.
    const qint64 limit = m_maxBytes + 1;
    // A file of 100 bytes under a bound of 1000 gets 101 bytes: the first read can fill 100 and
    // the next returns 0, with no regrowth.
    bytes.resize(qsizetype(std::min<qint64>(m_stamp.size + 1, limit)));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit)));
        }
        // pread takes its offset from `filled` and leaves the descriptor's own position alone, so
        // a second readAll() starts at the beginning again.
        const ssize_t n =
            ::pread(m_fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_reason = systemReason(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > m_maxBytes) {
        m_reason = QStringLiteral("it is larger than %1").arg(byteCountText(m_maxBytes));
        return std::nullopt;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace colvane

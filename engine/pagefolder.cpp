// SPDX-License-Identifier: MIT
#include "engine/pagefolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace colvane {

// Every failed check or system call gives false, so a caller moves on to another folder and
// reports no error. With `minFreeBytes` 0, as sweepStale() calls it, the space test always holds.
bool isRamPageFolder(const QByteArray& dir, quint64 minFreeBytes)
{
    if (dir.isEmpty() || !dir.startsWith('/'))
        return false;
    // Opened without following a link, then checked on the descriptor: what is checked is
    // what the name named.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    struct statfs fs;
    // The mask 07777 takes in the setuid, setgid and sticky bits, so mode 1700 fails just as 0750
    // does. `fs` is filled by fstatfs(), which must therefore stand before the tests that read it.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & 07777) == S_IRWXU && ::fstatfs(fd, &fs) == 0 &&
                    fs.f_type == TMPFS_MAGIC &&
                    quint64(fs.f_bavail) * quint64(fs.f_bsize) >= minFreeBytes;
    ::close(fd);
    return ok;
}

QString pageFolderParentOf(const QByteArray& runtimeDir, const QString& tempDir,
                           quint64 minFreeBytes, int maxLength)
{
    // The cleaned path is what is measured, checked and returned: "/run/user/1000/" becomes
    // "/run/user/1000".
    const QString runtime = QDir::cleanPath(QFile::decodeName(runtimeDir));
    if (!runtimeDir.isEmpty() && runtime.size() <= maxLength &&
        isRamPageFolder(QFile::encodeName(runtime), minFreeBytes))
        return runtime;
    if (tempDir.size() <= maxLength)
        return tempDir;
    // The last resort, returned without being measured against `maxLength`.
    return QStringLiteral("/tmp");
}

QString pageFolderParent(int maxLength)
{
    return pageFolderParentOf(qgetenv("XDG_RUNTIME_DIR"), QDir::tempPath(), PageFolderMinFreeBytes,
                              maxLength);
}

} // namespace colvane

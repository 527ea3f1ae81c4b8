// SPDX-License-Identifier: MIT
#pragma once
// File-system side of profile writes: which file a write replaces (symbolic links followed
// only as far as that is safe), an exclusive lock on "<file>.lock" held across a
// read-modify-write, and replacing a file atomically (temporary file ".<name>.<hex>.tmp" in
// the same folder, fsync, rename over the old file, fsync of the folder). Locks are open
// file description locks: the kernel drops them when their holder dies, so a dead writer
// never delays the next one, and a temporary file that no live writer holds is removed at
// the next write of its file. Private to platform/profile*.cpp and their tests.
#include "platform/status.h"

#include <QByteArray>
#include <QString>

namespace colvane::profile::detail {

// The file that a write of `path` replaces: `path` itself unless it is a symbolic link; the
// end of its chain of links when every link is in a folder of the user's that no one else
// may write (neither world-writable nor sticky) and the chain ends at an existing file.
// An error naming the reason otherwise; nothing is created.
Result<QString> writeTarget(const QString& path);

// Exclusive lock of one profile file against other processes and threads; released (and
// its lock file removed) when the object goes.
class ProfileLock
{
public:
    explicit ProfileLock(const QString& path);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    // Waits up to LockWaitMs for a live holder to finish.
    Status acquire();

private:
    QString m_path;
    QByteArray m_lockPath;
    int m_fd = -1;
};

// How long a write waits for another live writer of the same file.
constexpr int LockWaitMs = 30000;

// The bytes of the file for a write (empty when it does not exist); an error when it is
// not a regular file, larger than the bound, or unreadable.
Result<QByteArray> readForWrite(const QString& path);
// Removes the temporary files of `path` that no live writer holds. Call with the lock held.
void sweepTemporaries(const QString& path);
// Replaces (or creates) the file with `bytes`; on failure the old file is untouched.
Status replaceFile(const QString& path, const QByteArray& bytes);

} // namespace colvane::profile::detail

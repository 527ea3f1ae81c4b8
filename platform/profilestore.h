#pragma once
// File-system side of profile writes: an exclusive lock on "<file>.lock" held across a
// read-modify-write, and replacing a file atomically (temporary file in the same folder,
// fsync, rename over the old file, fsync of the folder). Private to platform/profile.cpp.
#include "platform/status.h"

#include <QByteArray>
#include <QLockFile>
#include <QString>

namespace colvane::profile::detail {

// Exclusive lock of one profile file against other processes and threads; released when
// the object goes.
class ProfileLock
{
public:
    explicit ProfileLock(const QString& path);
    Status acquire();

private:
    QString m_path;
    QLockFile m_lock;
};

// The bytes of the file; empty when it does not exist; an error when it cannot be read.
Result<QByteArray> readWholeFile(const QString& path);
// Replaces (or creates) the file with `bytes`; on failure the old file is untouched.
Status replaceFile(const QString& path, const QByteArray& bytes);

} // namespace colvane::profile::detail

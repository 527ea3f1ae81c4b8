// SPDX-License-Identifier: MIT
#include "platform/placefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace colvane {

namespace {

// Puts a finished file under its target name, starting from a temporary name or from an open
// descriptor that has no name. Outcomes travel as errno numbers, 0 meaning success, and each
// success passes through placed(), which flushes the folder's entries. Replacing relies on
// rename(), keeping on calls that fail when the name is taken. Because linkat() cannot replace, an
// unnamed file that is to replace first gets a random name beside the target.
constexpr int MaxBesideAttempts = 100;

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Moves `from` to `to` unless `to` exists. A file system that cannot rename without replacing
// gets a hard link, which never replaces, and the old name is removed.
int moveKeeping(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the no-replace rename is not supported; EEXIST, for one, is
    // returned at once.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// Gives the unnamed file `fd` the name `to` unless it exists (linkat never replaces).
int linkUnnamed(int fd, const QByteArray& to)
{
    // AT_SYMLINK_FOLLOW makes the call link the open file itself and not the symbolic link in
    // /proc.
    if (::linkat(AT_FDCWD, procPath(fd).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) ==
        0)
        return 0;
    return errno;
}

int placed(int error, const QString& target)
{
    if (error == 0)
        syncFolderOf(target);
    return error;
}

} // namespace

int placeFinishedFile(const QString& temporary, const QString& target, Placing how)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    if (how == Placing::KeepExisting)
        return placed(moveKeeping(from, to), target);
    return placed(::rename(from.constData(), to.constData()) == 0 ? 0 : errno, target);
}

int placeUnnamedFile(int fd, const QString& target, Placing how)
{
    const QByteArray to = QFile::encodeName(target);
    if (how == Placing::KeepExisting)
        return placed(linkUnnamed(fd, to), target);
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray beside;
    // Starting at EEXIST lets the loop run once; after that only a taken name draws another
    // number.
    int error = EEXIST;
    for (int attempt = 0; attempt < MaxBesideAttempts && error == EEXIST; ++attempt) {
        beside = QFile::encodeName(
            folder + QStringLiteral("/.colvane-%1.part")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        error = linkUnnamed(fd, beside);
    }
    if (error != 0)
        return error;
    if (::rename(beside.constData(), to.constData()) != 0) {
        // Kept before unlink(), which may overwrite errno.
        const int why = errno;
        ::unlink(beside.constData());
        return why;
    }
    return placed(0, target);
}

void syncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace colvane

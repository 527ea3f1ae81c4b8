// SPDX-License-Identifier: MIT
#pragma once
// A file appears complete or not at all: it is written under a temporary name in the folder of
// its target (or as an unnamed file of that folder), flushed, and only then given its name in
// one step. These place such a finished file. Every writer of a file that a person or another
// program may read while it is written (profile files, PDF files, saved pages) goes through
// them.
#include <QString>

namespace colvane {

enum class Placing {
    Replace,      // over whatever has the name, in one step: a reader sees the old or the new
    KeepExisting, // only where nothing has the name yet; EEXIST otherwise
};

// Gives the finished temporary file `temporary` the name `target`. Both are in one folder (one
// file system), and the caller has flushed the file's data (fsync). Neither name's last part
// is followed as a symbolic link: Replace replaces a link itself, KeepExisting counts it as a
// taken name. After the move the folder's entries are flushed (best effort: the file is in
// place either way). Returns 0, or the errno of the failure; on failure the target is as it
// was and `temporary` is still there (the caller removes it).
int placeFinishedFile(const QString& temporary, const QString& target, Placing how);

// The same for an unnamed file (open with O_TMPFILE in the folder of `target`) given by its
// descriptor, which stays open. Replace first links it at a free hidden name beside `target`
// (".colvane-<hex>.part"), then renames that over `target`.
int placeUnnamedFile(int fd, const QString& target, Placing how);

// Flushes the entries of the folder that holds `path` to disk; best effort.
void syncFolderOf(const QString& path);

} // namespace colvane

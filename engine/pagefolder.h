// SPDX-License-Identifier: MIT
#pragma once
// The folder in which a run's private page folder is made. Page files are written once, read
// back by the preview and the flush, and removed at the end of the run, so a RAM-backed
// folder saves most of their cost: the user's runtime folder (XDG_RUNTIME_DIR) is used when
// it is a tmpfs with room (PageFolderMinFreeBytes free), a folder and not a link, the user's
// own, and open to nobody else (mode 0700, as a login session makes it). Otherwise the
// temporary folder (TMPDIR, else /tmp). Either way the run's own folder inside is private
// (mkdtemp, 0700), and a parent whose path leaves no room for page file names is not used.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace colvane {

// Free space the runtime folder must have to be used for page files.
constexpr quint64 PageFolderMinFreeBytes = quint64(256) * 1024 * 1024;

// The parent of the next page folder, from XDG_RUNTIME_DIR and QDir::tempPath(), at most
// `maxLength` characters long (else /tmp).
QString pageFolderParent(int maxLength);
// The same rule on given inputs: `runtimeDir` when it passes, else `tempDir`; a parent longer
// than `maxLength` characters is not used.
QString pageFolderParentOf(const QByteArray& runtimeDir, const QString& tempDir,
                           quint64 minFreeBytes, int maxLength);
// True when `dir` passes the runtime folder's checks above.
bool isRamPageFolder(const QByteArray& dir, quint64 minFreeBytes);

} // namespace colvane

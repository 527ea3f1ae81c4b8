// SPDX-License-Identifier: MIT
#pragma once
// Writing chosen pages of the preview to files: a PDF through the PDF-file printer (the same
// job path and renderer as a flush) and PNG pictures of pages through the one renderer.
// Both are complete or absent: a file appears only when it is fully written, a cancelled or
// failed write leaves nothing behind, and an existing file is replaced only when `replace`
// says that the user confirmed it. Both run on any thread; `progress` (may be empty) is
// called after each page and returns false to cancel.
#include "engine/printerport.h"
#include "platform/status.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace colvane {

using PageProgress = std::function<bool(int done, int total)>;

struct PageOutputResult
{
    enum class Outcome { Written, Cancelled, Failed };
    Outcome outcome = Outcome::Written;
    int pages = 0;
    QString reason;      // Failed: why, readable
    QStringList written; // the files made
};

// `pageFiles` are the report's pages (page 1 first; their count is what page-count texts
// show); `pages` the page numbers to write. The file is made by the same print job as a flush
// to a PDF file, with `request`'s title and date.
PageOutputResult savePagesAsPdf(const QStringList& pageFiles, const QList<int>& pages,
                                const QString& path, bool replace, const PageProgress& progress,
                                const PrintJobRequest& request = {});
// One PNG per page; `paths` as many as `pages` (see numberedImagePath).
PageOutputResult exportPagesAsImages(const QStringList& pageFiles, const QList<int>& pages,
                                     const QStringList& paths, int dpi, bool replace,
                                     const PageProgress& progress);

} // namespace colvane

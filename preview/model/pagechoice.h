// SPDX-License-Identifier: MIT
#pragma once
// Which pages an action of the preview takes (save, export, print): every page, the current
// page, the current block (the cells shown in the multi-page view, the page in the zoomed
// view) or pages written as "1-3, 7"; and the file names and picture sizes of exported pages.
#include "platform/pagerange.h"
#include "platform/status.h"
#include "preview/model/previewmodel.h"

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace colvane {

enum class PageScope { All, CurrentPage, CurrentBlock, Pages };

// The chosen pages in order. An error names what is wrong: an unreadable range, or a page
// that the report does not have ("The report has no page 15: it has 12 pages.").
Result<QList<int>> choosePages(PageScope scope, const QString& pagesText,
                               const PreviewState& state);
// The same pages as a range (every page: the default range).
PageRange rangeOf(const QList<int>& pages, int totalPages);

// The file of one exported page: `path` itself when one page is exported, otherwise the name
// with "-<page>" before its suffix, the page number padded to the digits of the last page
// ("invoice.png", page 7 of 120: "invoice-007.png"). A path without a suffix gets ".png".
QString numberedImagePath(const QString& path, int page, int lastPage, bool onePage);
// The picture size of a sheet of `paperMm` form millimetres (25 to the inch) at `dpi`.
QSize imagePixelSize(const QSizeF& paperMm, int dpi);

} // namespace colvane

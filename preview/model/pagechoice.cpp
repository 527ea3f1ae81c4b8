// SPDX-License-Identifier: MIT
#include "preview/model/pagechoice.h"

#include "platform/formunits.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace colvane {

namespace {

// Both ends are included; a last page below the first gives an empty list.
Result<QList<int>> oneRun(int first, int last)
{
    QList<int> pages;
    for (int p = first; p <= last; ++p)
        pages.append(p);
    return pages;
}

} // namespace

// The three fixed scopes return directly from the switch. Only written pages go on to the parsing
// below, where each way to fail has its own message for the user.
Result<QList<int>> choosePages(PageScope scope, const QString& pagesText, const PreviewState& state)
{
    const int total = state.TotalPages;
    if (total < 1)
        return Result<QList<int>>::failure(QStringLiteral("The report has no pages."));
    // The clamp keeps the fixed scopes inside the report even if the state's current page is out
    // of range.
    const int current = std::clamp(state.CurrentPage, 1, total);
    switch (scope) {
    case PageScope::All:
        return oneRun(1, total);
    case PageScope::CurrentPage:
        return oneRun(current, current);
    case PageScope::CurrentBlock: {
        const bool multiPage = state.ZoomMode[int(Zoom::NoZoom)];
        // The block starts at the current page and is cut at the end of the report. With 3 across,
        // 2 down and page 11 of 12 there are 6 cells, but the result is 11 to 12.
        const int cells = multiPage ? std::max(1, state.PagesAcross * state.PagesDown) : 1;
        return oneRun(current, std::min(total, current + cells - 1));
    }
    case PageScope::Pages:
        break;
    }
    // Blank input is caught before parsing so that the user gets a hint with an example.
    if (pagesText.trimmed().isEmpty())
        return Result<QList<int>>::failure(
            QStringLiteral("Enter the pages to use, for example 1-3, 7."));
    const Result<PageRange> range = PageRange::parse(pagesText);
    if (!range)
        return Result<QList<int>>::failure(range.error());
    // A page the report lacks is named, however the range reaches it.
    for (const QString& part : range->toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The text before the dash is the first page of the part. In a report of 12 pages,
        // "1-3,15-20" gives 1 and then 15, and the message names 15.
        const int first = part.section(QLatin1Char('-'), 0, 0).toInt();
        if (first > total)
            return Result<QList<int>>::failure(
                QStringLiteral("The report has no page %1: it has %2 %3.")
                    .arg(first)
                    .arg(total)
                    .arg(total == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
    }
    const QList<int> pages = range->select(total);
    if (pages.isEmpty())
        return Result<QList<int>>::failure(QStringLiteral("No page of the report is chosen."));
    return pages;
}

PageRange rangeOf(const QList<int>& pages, int totalPages)
{
    // The size alone decides, so the list must hold distinct pages of this report.
    if (pages.size() == totalPages)
        return PageRange();
    QStringList parts;
    for (int i = 0; i < pages.size();) {
        // Extends j to the end of a run of consecutive pages, which needs ascending order. For 1,
        // 2, 3, 7 the first pass writes "1-3" and the second "7".
        int j = i;
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        parts << (i == j ? QString::number(pages.at(i))
                         : QStringLiteral("%1-%2").arg(pages.at(i)).arg(pages.at(j)));
        i = j + 1;
    }
    const Result<PageRange> range = PageRange::parse(parts.join(QLatin1Char(',')));
    return range ? range.value() : PageRange();
}

QString numberedImagePath(const QString& path, int page, int lastPage, bool onePage)
{
    // Only the last dot separates the suffix: "report.v2.png" splits into "report.v2" and "png".
    const QFileInfo info(path);
    QString folder = info.path();
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    if (suffix.isEmpty()) {
        base = info.fileName();
        suffix = QStringLiteral("png");
    }
    // Qt gives "." as the folder of a bare file name. Leaving it out keeps "invoice.png" from
    // turning into "./invoice.png", while a "./" the caller wrote is kept.
    const QString prefix = folder == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
                               ? QString()
                               : folder + QLatin1Char('/');
    if (onePage)
        return prefix + base + QLatin1Char('.') + suffix;
    // Equal widths make the files sort by name in page order. Page 2 of 9 needs one digit, page 2
    // of 10 becomes "02".
    const int digits = int(QString::number(std::max(1, lastPage)).size());
    return prefix + base + QLatin1Char('-') +
           QStringLiteral("%1").arg(page, digits, 10, QLatin1Char('0')) + QLatin1Char('.') + suffix;
}

QSize imagePixelSize(const QSizeF& paperMm, int dpi)
{
    // Rounding to the nearest pixel avoids losing one when the floating-point product falls just
    // below a whole number. A sheet of 210 by 297 form millimetres at 100 dpi gives 840 by 1188
    // pixels.
    return QSize(int(std::lround(paperMm.width() / FormMmPerInch * dpi)),
                 int(std::lround(paperMm.height() / FormMmPerInch * dpi)));
}

} // namespace colvane

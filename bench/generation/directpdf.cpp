// SPDX-License-Identifier: MIT
#include "bench/generation/directpdf.h"

#include "engine/pagefile.h"
#include "engine/renderer.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

namespace colvane::bench {

namespace {

// Paints pageFiles[first, last) as the pages of one PDF written to `device`. Returns the pages
// painted or why it failed.
Result<int> paintRange(const QStringList& pageFiles, qsizetype first, qsizetype last,
                       QIODevice* device)
{
    using R = Result<int>;
    QPdfWriter writer(device);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer, so an early return destroys the painter first and ends it while
    // its device still exists.
    QPainter painter;
    int pages = 0;
    for (qsizetype i = first; i < last; ++i) {
        const Result<PageDescription> page = readPageFile(pageFiles.at(i));
        if (!page)
            return R::failure(page.error());
        // The writer's first page exists once painting begins, so newPage runs only before the
        // later ones: three files give one begin and two newPage calls.
        if (pages == 0) {
            if (!painter.begin(&writer))
                return R::failure(QStringLiteral("the PDF cannot be started"));
        } else if (!writer.newPage()) {
            return R::failure(QStringLiteral("no new PDF page"));
        }
        renderPage(painter, page.value(), QRectF(0, 0, writer.width(), writer.height()));
        ++pages;
    }
    // With an empty range the painter was never begun, so this is skipped and the result is 0
    // pages.
    if (painter.isActive() && !painter.end())
        return R::failure(QStringLiteral("the PDF cannot be completed"));
    return pages;
}

} // namespace

Result<int> paintPageFiles(const QStringList& pageFiles, const QString& pdfPath)
{
    QFile file(pdfPath);
    // An existing file is emptied here, before the first page file is read, so a later failure
    // does not bring the old PDF back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Result<int>::failure(QStringLiteral("%1 cannot be written").arg(pdfPath));
    return paintRange(pageFiles, 0, pageFiles.size(), &file);
}

int pdfPageCount(const QString& pdfPath)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdfPath});
    // Waits without a time limit. A pdfinfo that cannot be started makes the wait return false,
    // which also gives 0.
    if (!info.waitForFinished(-1) || info.exitCode() != 0)
        return 0;
    // MultilineOption lets ^ match at the start of each output line, not just of the whole text; a
    // line "Pages:   12" gives 12.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m =
        pages.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace colvane::bench

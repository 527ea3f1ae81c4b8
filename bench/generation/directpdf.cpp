#include "bench/generation/directpdf.h"

#include "bench/generation/pdfjoin.h"

#include "runtime/pagefile.h"
#include "runtime/renderer.h"

#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <thread>
#include <vector>

namespace colvane::bench {

namespace {

constexpr qsizetype MinPagesPerChunk = 24;

// Paints pageFiles[first, last) as the pages of one PDF written to `device`. Returns the pages
// painted or why it failed.
Result<int> paintRange(const QStringList& pageFiles, qsizetype first, qsizetype last, QIODevice* device)
{
    using R = Result<int>;
    QPdfWriter writer(device);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    int pages = 0;
    for (qsizetype i = first; i < last; ++i) {
        const Result<PageDescription> page = readPageFile(pageFiles.at(i));
        if (!page)
            return R::failure(page.error());
        if (pages == 0) {
            if (!painter.begin(&writer))
                return R::failure(QStringLiteral("the PDF cannot be started"));
        } else if (!writer.newPage()) {
            return R::failure(QStringLiteral("no new PDF page"));
        }
        renderPage(painter, page.value(), QRectF(0, 0, writer.width(), writer.height()));
        ++pages;
    }
    if (painter.isActive() && !painter.end())
        return R::failure(QStringLiteral("the PDF cannot be completed"));
    return pages;
}

} // namespace

Result<int> paintPageFiles(const QStringList& pageFiles, const QString& pdfPath)
{
    QFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Result<int>::failure(QStringLiteral("%1 cannot be written").arg(pdfPath));
    return paintRange(pageFiles, 0, pageFiles.size(), &file);
}

Result<ParallelPaint> paintPageFilesInParallel(const QStringList& pageFiles, const QString& pdfPath,
                                               int threads)
{
    using R = Result<ParallelPaint>;
    const qsizetype total = pageFiles.size();
    // Every chunk is a document of its own that pays for its font subsets when it ends (some
    // 25 ms), so a chunk gets at least MinPagesPerChunk pages.
    const int chunks = int(std::clamp<qsizetype>(total / MinPagesPerChunk, 1, std::max(1, threads)));
    std::vector<Result<int>> results(size_t(chunks), Result<int>(0));
    QList<QByteArray> documents(chunks);

    ParallelPaint out;
    out.chunks = chunks;
    QElapsedTimer timer;
    timer.start();
    {
        std::vector<std::thread> workers;
        for (int c = 0; c < chunks; ++c) {
            const qsizetype first = total * c / chunks;
            const qsizetype last = total * (c + 1) / chunks;
            workers.emplace_back([&, c, first, last] {
                QBuffer buffer(&documents[c]);
                buffer.open(QIODevice::WriteOnly);
                results[size_t(c)] = paintRange(pageFiles, first, last, &buffer);
            });
        }
        for (std::thread& w : workers)
            w.join();
    }
    out.drawSeconds = double(timer.nsecsElapsed()) / 1e9;
    for (const Result<int>& r : results) {
        if (!r)
            return R::failure(r.error());
        out.pages += r.value();
    }

    timer.restart();
    QFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return R::failure(QStringLiteral("%1 cannot be written").arg(pdfPath));
    const Result<int> joined = joinQtPdfs(documents, file);
    if (!joined)
        return R::failure(QStringLiteral("the join failed: ") + joined.error());
    if (!file.flush())
        return R::failure(QStringLiteral("%1 cannot be written").arg(pdfPath));
    file.close();
    out.joinSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (joined.value() != out.pages)
        return R::failure(QStringLiteral("the joined PDF has %1 pages, not %2").arg(joined.value()).arg(out.pages));
    return out;
}

int pdfPageCount(const QString& pdfPath)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdfPath});
    if (!info.waitForFinished(-1) || info.exitCode() != 0)
        return 0;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace colvane::bench

// SPDX-License-Identifier: MIT
#include "preview/output/pageoutput.h"

#include "engine/pagefile.h"
#include "engine/renderer.h"
#include "platform/placefile.h"
#include "preview/model/pagechoice.h"
#include "printing/pdffileprinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace colvane {

namespace {

// Writes chosen pages either into one PDF or into one PNG each. Both ways check the target, write
// under a temporary name in the target's folder and move the finished file into place with
// placeFile. The PDF is moved once, after its print job has finished; pictures are moved one by
// one, so a later failure or a cancel deletes those already placed. Each outcome comes back as a
// PageOutputResult, built by the small helpers here when nothing was written.
PageOutputResult failed(const QString& reason)
{
    PageOutputResult result;
    result.outcome = PageOutputResult::Outcome::Failed;
    result.reason = reason;
    return result;
}

PageOutputResult cancelled()
{
    PageOutputResult result;
    result.outcome = PageOutputResult::Outcome::Cancelled;
    return result;
}

// Moves the finished temporary file into place: over the old file only when replacing is
// confirmed, otherwise only if no file of that name has appeared meanwhile.
Status placeFile(const QString& temporary, const QString& path, bool replace)
{
    const int error =
        placeFinishedFile(temporary, path, replace ? Placing::Replace : Placing::KeepExisting);
    if (error == 0)
        return Status::success();
    // The temporary file is of no use once the move has failed. EEXIST without replacing means the
    // name was taken after checkTarget had found it free, so it gets the same message as there.
    QFile::remove(temporary);
    if (error == EEXIST && !replace)
        return Status::failure(QStringLiteral("%1 already exists and was not replaced.").arg(path));
    return Status::failure(QStringLiteral("%1 could not be written: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// A free name for the temporary file beside `path` (same file system, so the move is a rename).
QString temporaryBeside(const QString& path, QString* error)
{
    // Opening the probe proves that the folder can be written to and settles a unique name; Qt
    // fills in the XXXXXX.
    QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.colvane-XXXXXX.part"));
    if (!probe.open()) {
        *error = QStringLiteral("%1 could not be written: %2").arg(path, probe.errorString());
        // The empty name is the sign of failure, and `error` then holds the reason.
        return {};
    }
    probe.setAutoRemove(false);
    const QString name = probe.fileName();
    probe.close();
    // Only the name is wanted: the writer makes the file itself.
    QFile::remove(name);
    return name;
}

// Finds a hopeless target before any page is rendered. The folder test comes first, because a
// folder also exists and would otherwise pass when `replace` is true.
Status checkTarget(const QString& path, bool replace)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Status::failure(QStringLiteral("%1 is a folder.").arg(path));
    if (info.exists() && !replace)
        return Status::failure(QStringLiteral("%1 already exists and was not replaced.").arg(path));
    if (!QFileInfo(info.absolutePath()).isDir())
        return Status::failure(
            QStringLiteral("The folder %1 does not exist.").arg(info.absolutePath()));
    return Status::success();
}

} // namespace

// The steps must keep their order: check the target, write all pages to the temporary file, finish
// the job, and only then move the file to `path`. Until that move an existing file at `path` is
// untouched.
PageOutputResult savePagesAsPdf(const QStringList& pageFiles, const QList<int>& pages,
                                const QString& path, bool replace, const PageProgress& progress,
                                const PrintJobRequest& request)
{
    if (const Status target = checkTarget(path, replace); !target)
        return failed(target.message);
    QString error;
    const QString temporary = temporaryBeside(path, &error);
    if (temporary.isEmpty())
        return failed(error);

    PdfFilePrinter printer(temporary);
    Result<std::unique_ptr<PrintJob>> started = printer.startJob(request);
    if (!started)
        return failed(started.error());
    std::unique_ptr<PrintJob> job = std::move(started.value());
    int done = 0;
    for (int page : pages) {
        // Page numbers count from 1, list positions from 0. value() gives an empty name for a
        // number outside the list instead of failing on the index.
        const Result<PageDescription> description =
            readPageForDrawing(pageFiles.value(page - 1), int(pageFiles.size()));
        if (!description) {
            job->abandon();
            return failed(
                QStringLiteral("Page %1 cannot be read: %2").arg(page).arg(description.error()));
        }
        if (!job->addPage(description.value()))
            break; // finish() says why
        ++done;
        // Asked after each page, the last one included, so even a complete set can still be
        // cancelled. An empty function never cancels.
        if (progress && !progress(done, int(pages.size()))) {
            job->abandon();
            QFile::remove(temporary);
            return cancelled();
        }
    }
    const PrintJobResult finished = job->finish();
    // The job has to be finished and reported as printed before the file counts as complete.
    if (finished.outcome != PrintJobResult::Outcome::Printed) {
        QFile::remove(temporary);
        return failed(finished.reason.isEmpty()
                          ? QStringLiteral("%1 could not be written.").arg(path)
                          : finished.reason);
    }
    if (const Status placed = placeFile(temporary, path, replace); !placed)
        return failed(placed.message);
    PageOutputResult result;
    result.pages = done;
    result.written = {path};
    return result;
}

PageOutputResult exportPagesAsImages(const QStringList& pageFiles, const QList<int>& pages,
                                     const QStringList& paths, int dpi, bool replace,
                                     const PageProgress& progress)
{
    // Page i goes to path i, so the two lists must be equally long.
    if (paths.size() != pages.size() || dpi <= 0)
        return failed(QStringLiteral("No picture files were named."));
    // All targets are checked before the first page is drawn, so a refusal for the third file does
    // not leave two behind.
    for (const QString& path : paths)
        if (const Status target = checkTarget(path, replace); !target)
            return failed(target.message);
    PageOutputResult result;
    // Holds `result` by reference and so sees each file added later. It also empties the list.
    const auto undo = [&result] {
        for (const QString& written : std::as_const(result.written))
            QFile::remove(written);
        result.written.clear();
    };
    for (int i = 0; i < pages.size(); ++i) {
        const int page = pages.at(i);
        const Result<PageDescription> description =
            readPageForDrawing(pageFiles.value(page - 1), int(pageFiles.size()));
        if (!description) {
            undo();
            return failed(
                QStringLiteral("Page %1 cannot be read: %2").arg(page).arg(description.error()));
        }
        QImage image(imagePixelSize(description->paperMm, dpi), QImage::Format_RGB32);
        // The PNG stores dots per metre, and an inch is 0.0254 m: 300 dpi becomes 11811, 96 dpi
        // becomes 3780.
        image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        // A new QImage holds undefined pixels, so the paper has to be painted first.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            renderPage(painter, description.value(), QRectF(QPointF(0, 0), QSizeF(image.size())));
        }
        QString error;
        const QString temporary = temporaryBeside(paths.at(i), &error);
        // The format is named because the temporary name ends in .part, from which Qt cannot tell
        // it.
        if (temporary.isEmpty() || !image.save(temporary, "PNG")) {
            QFile::remove(temporary);
            undo();
            return failed(error.isEmpty()
                              ? QStringLiteral("%1 could not be written.").arg(paths.at(i))
                              : error);
        }
        if (const Status placed = placeFile(temporary, paths.at(i), replace); !placed) {
            undo();
            return failed(placed.message);
        }
        // Added only after the move succeeded, so undo does not delete a file that placeFile
        // refused to replace.
        result.written.append(paths.at(i));
        ++result.pages;
        if (progress && !progress(i + 1, int(pages.size()))) {
            undo();
            return cancelled();
        }
    }
    return result;
}

} // namespace colvane

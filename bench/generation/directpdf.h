#pragma once
// The reference drawing paths of the benchmark: page files read back and painted by the one
// renderer straight onto a QPdfWriter (what a flush into a PDF cannot beat on one core), and
// the parallel prototype that paints contiguous chunks of pages into separate PDFs in memory
// on worker threads and joins them into one file. Times are wall-clock seconds.
#include "runtime/status.h"

#include <QString>
#include <QStringList>

namespace colvane::bench {

// Reads each page file and paints it as one A4 page of `pdfPath`; returns the pages drawn.
Result<int> paintPageFiles(const QStringList& pageFiles, const QString& pdfPath);

struct ParallelPaint
{
    int pages = 0;
    int chunks = 0;
    double drawSeconds = 0; // all chunks painted and their files closed
    double joinSeconds = 0; // the chunks joined and written as one PDF file
};

// Splits `pageFiles` into at most `threads` contiguous chunks of at least 24 pages, paints each
// on its own thread into a PDF in memory, then joins them in page order into `pdfPath`.
Result<ParallelPaint> paintPageFilesInParallel(const QStringList& pageFiles, const QString& pdfPath,
                                               int threads);

// The number of pages of a PDF file, read from its page tree by pdfinfo; 0 when unknown.
int pdfPageCount(const QString& pdfPath);

} // namespace colvane::bench

// SPDX-License-Identifier: MIT
#pragma once
// The reference drawing path of the benchmark: page files read back and painted by the one
// renderer straight onto a QPdfWriter on one thread (what a flush into a PDF cannot beat on
// one core).
#include "platform/status.h"

#include <QString>
#include <QStringList>

namespace colvane::bench {

// Reads each page file and paints it as one A4 page of `pdfPath`; returns the pages drawn.
Result<int> paintPageFiles(const QStringList& pageFiles, const QString& pdfPath);

// The number of pages of a PDF file, read from its page tree by pdfinfo; 0 when unknown.
int pdfPageCount(const QString& pdfPath);

} // namespace colvane::bench

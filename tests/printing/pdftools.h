#pragma once
// Reading PDF files back in tests, with poppler's pdfinfo and pdftotext.
#include <QString>

namespace colvane::testing {

// Empty when pdfinfo and pdftotext are installed; otherwise why a test must skip.
QString missingPdfTools();
// The number of pages, or -1 when the file is no readable PDF.
int pdfPageCount(const QString& path);
// The "Page size:" line's value of the first page, e.g. "595.276 x 841.89 pts (A4)".
QString pdfPageSize(const QString& path);
// The text of one page (pageNumber from 1), whitespace runs turned into single blanks.
QString pdfPageText(const QString& path, int pageNumber);

} // namespace colvane::testing

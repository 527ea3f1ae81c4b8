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
// The size of one page (pageNumber from 1), in the form of pdfPageSize.
QString pdfPageSizeOf(const QString& path, int pageNumber);
// The document's title as pdfinfo shows it.
QString pdfTitle(const QString& path);
// How many fonts pdffonts lists as embedded; -1 when pdffonts fails.
int pdfEmbeddedFontCount(const QString& path);
// What poppler complains about while extracting every page's text ("Syntax Error: ..."),
// or why it failed; empty for a sound file.
QString pdfProblems(const QString& path);
// The text of one page (pageNumber from 1), whitespace runs turned into single blanks.
QString pdfPageText(const QString& path, int pageNumber);

} // namespace colvane::testing

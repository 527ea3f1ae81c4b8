// SPDX-License-Identifier: MIT
#pragma once
// Reading PDF files back in tests, with poppler's pdfinfo and pdftotext.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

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
// The document's creation date as pdfinfo shows it.
QString pdfCreationDate(const QString& path);
// How many fonts pdffonts lists as embedded; -1 when pdffonts fails.
int pdfEmbeddedFontCount(const QString& path);
// What poppler complains about while extracting every page's text ("Syntax Error: ..."),
// or why it failed; empty for a sound file.
QString pdfProblems(const QString& path);
// The text of one page (pageNumber from 1), whitespace runs turned into single blanks.
QString pdfPageText(const QString& path, int pageNumber);
// The same in the order the page draws its texts (pdftotext -raw): the words of one text stay
// together however far apart its blanks set them.
QString pdfPageRawText(const QString& path, int pageNumber);
// The text of every page laid out as it stands on the page (pdftotext -layout), one entry a
// page; empty when pdftotext fails.
QStringList pdfLayoutPages(const QString& path);
// Empty when mutool (mupdf-tools) is installed; otherwise why a test must skip.
QString missingMutool();
// The text of one page as a second extractor reads it (mutool draw -F txt), one line a line.
QStringList mutoolPageLines(const QString& path, int pageNumber);

} // namespace colvane::testing

namespace colvane::testing {

// One word as pdftotext -bbox gives it, in points from the page's top-left corner.
struct PdfWord
{
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
// The words of one page (pageNumber from 1); empty when pdftotext fails, which `ok` (when
// given) tells apart from a page without words.
QList<PdfWord> pdfWords(const QString& path, int pageNumber, bool* ok = nullptr);
// Empty when qpdf is installed; otherwise why a test must skip.
QString missingQpdf();
// What `qpdf --check` reports beyond a clean result; empty for a sound file.
QString qpdfProblems(const QString& path);
// pdffonts' rows: the font's name and whether it is embedded ("Name yes" / "Name no").
QStringList pdfFontRows(const QString& path);
// The page (from 1) rastered by pdftoppm at `dpi` in grey; a null image when it fails.
QImage pdfPageRaster(const QString& path, int pageNumber, int dpi);

} // namespace colvane::testing

// SPDX-License-Identifier: MIT
#pragma once
// A finished report page as a device-independent description, and its file format.
// Coordinates are form millimetres from the top-left corner of the sheet; one form
// millimetre is drawn as 1/25 inch (see docs/page-file-format.md). Font sizes are points.
#include "platform/formunits.h"
#include "platform/status.h"

#include <QByteArrayView>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace colvane {

enum class TextAlign : quint8 { Left = 0, Right = 1, Center = 2, Decimal = 3 };
// What a text is to the report, for readers that are not eyes (the tagged PDF's structure):
// the report is one table, its column headings the header row, each detail line a row, each
// totals line a row headed by its label; page texts and page numbers repeat on every page.
enum class TextRole : quint8 {
    Content = 0,       // a text of its own (a paragraph); texts of files without roles
    ColumnHeading = 1, // the heading of column `column`
    Detail = 2,        // the field of column `column` in detail line `row` of the page
    PageText = 3,      // head, page header, left, right or foot text: repeats on every page
    PageNumber = 4,    // the page number (or page count) text
    TotalsLabel = 5,   // the label ("Total") that heads totals line `row` of the page
    Totals = 6,        // the total of column `column` in totals line `row` of the page
};
constexpr quint8 LastTextRole = quint8(TextRole::Totals);

struct PageText
{
    double xMm = 0;      // left edge of the control's box
    double yMm = 0;      // top edge of the control's box
    double widthMm = 0;  // 0 = natural width (the text's own width)
    double heightMm = 0; // 0 = natural height (the font's line height)
    double pointSize = 9;
    int weight = 400; // CSS-like weights: 400 normal, 700 bold
    TextAlign align = TextAlign::Left;
    double decimalStopMm = 0; // Decimal only: the decimal point stands here, from the box's left
    QString text;
    // The text is a page picture that shows the report's page count ("pPage <<<#p of <<<#n"),
    // which is known only once the report is complete: resolvePageCounts() turns it into the
    // text to draw. Pages are stored with the picture, so they stream before the count is known.
    bool pageCount = false;
    TextRole role = TextRole::Content;
    int column = -1; // ColumnHeading, Detail, Totals: the report's column, from 0; else -1
    int row = 0;     // Detail, TotalsLabel, Totals: the line's place among the page's lines, from 0

    bool operator==(const PageText&) const = default;
};

// How a rule's line is drawn: its row of ruleStyles, whose place there is its code in page
// files. Solid, the first row, is the only style code names; the others are known by their row.
enum class RuleStyle : quint8 { Solid = 0 };

// One row a style of rule, the one place a style is added: the form reader takes its name
// (docs/report-form.md), the page file its code (its place in the table), describePage its
// name, and both sinks the same dash pattern: lengths on and off in turn, in widths of the
// thinnest pen, which is one pixel on the screen (QPen::setDashPattern) and one point in PDF
// (the d operator); no lengths is a solid line. docs/report-form.md and
// docs/page-file-format.md list the rows (tests/engine/tst_pagefile.cpp checks them).
struct RuleStyleRow
{
    const char* name;           // "dotted": the "style" of a rule in form files
    std::array<quint8, 4> dash; // on, off, ... lengths; the first 0 ends the pattern
    const char* description;    // what the documents say it draws
};
inline constexpr RuleStyleRow ruleStyles[] = {
    {"solid", {}, "a solid line"},
    {"dotted", {1, 2}, "a line of dots"},
    {"dashed", {4, 2}, "a line of dashes"},
};
constexpr quint8 RuleStyleCount = quint8(std::size(ruleStyles));

inline const RuleStyleRow& ruleStyleRow(RuleStyle style)
{
    return ruleStyles[quint8(style) < RuleStyleCount ? quint8(style) : 0];
}
// The dash lengths of the style's pattern (none: solid).
inline std::span<const quint8> dashPattern(RuleStyle style)
{
    const std::array<quint8, 4>& dash = ruleStyleRow(style).dash;
    return {dash.data(), size_t(std::find(dash.begin(), dash.end(), 0) - dash.begin())};
}
// The style named `name` in form files, or none.
std::optional<RuleStyle> ruleStyleNamed(QStringView name);

struct PageRule
{
    double x1Mm = 0, y1Mm = 0, x2Mm = 0,
           y2Mm = 0; // drawn with the thinnest pen (cosmetic, width 0)
    RuleStyle style = RuleStyle::Solid;

    bool operator==(const PageRule&) const = default;
};

struct PageImage
{
    double xMm = 0, yMm = 0;
    double widthMm = 0, heightMm = 0; // 0 = natural size of the picture in that direction
    QString path;                     // a picture prepared by the engine (absolute path)
    // The picture's alternative text: a figure that says this to readers that are not eyes;
    // empty: decorative (an artifact of the page).
    QString alt;

    bool operator==(const PageImage&) const = default;
};

// A run of dark modules of a code (QR code, barcode), in modules from its first module.
struct CodeBar
{
    quint16 x = 0, y = 0, width = 1, height = 1;
    bool operator==(const CodeBar&) const = default;
};

// A QR code or barcode, drawn as filled rectangles: each bar covers modules x to x + width - 1
// of rows y to y + height - 1. The quiet zone is the empty room around the modules.
struct PageCode
{
    double xMm = 0, yMm = 0;                      // top-left corner of module 0 of row 0
    double moduleWidthMm = 1, moduleHeightMm = 1; // a module's size (a linear code's bar height)
    QList<CodeBar> bars;
    // The encoded text: a reader of tagged output takes the code as a figure with this text
    // as its alternative text.
    QString alt;
    bool operator==(const PageCode&) const = default;
};

struct PageDescription
{
    QSizeF paperMm{210.0 / RealMmPerFormMm, 297.0 / RealMmPerFormMm}; // A4 in form millimetres
    QString fontFamily = QStringLiteral("Times New Roman"); // governs every text of the page
    int pageNumber = 1;
    QList<PageText> texts;
    QList<PageRule> rules;
    QList<PageImage> images;
    QList<PageCode> codes;

    bool operator==(const PageDescription&) const = default;
};

// The limits of a page, shared by the writer and the reader: what the engine stores, it reads
// back. fitToPageLimits() brings a page within them the same way whether the page goes to a
// page file or straight to a print job; the reader refuses anything beyond them.
namespace pagelimits {
constexpr double MaxCoordinateMm = 100000.0; // positions within +-this; sizes from 0 to this
constexpr double MinPaperMm = 1.0;
constexpr double MinPointSize = 0.1;
constexpr double MaxPointSize = 1000.0;
constexpr int MinWeight = 1;
constexpr int MaxWeight = 1000;
// Characters (UTF-16 units) of one text, font family or picture path. No sheet shows this
// much of one line, so a longer text loses only what is never seen.
constexpr int MaxTextUnits = 4096;
constexpr quint32 MaxStringBytes = 3 * MaxTextUnits; // UTF-8 takes at most 3 bytes a unit
constexpr quint32 MaxTexts = 100000;
constexpr quint32 MaxRules = 100000;
constexpr quint32 MaxImages = 10000;
constexpr quint32 MaxCodes = 1000;
constexpr quint32 MaxCodeBars = 65535; // of one code
constexpr double MinModuleMm = 0.01;
constexpr int MaxColumn = 4095; // a text's column, from 0
constexpr int MaxRow = 1000000; // a text's line on the page, from 0
constexpr quint32 MaxPayloadBytes = 64u * 1024u * 1024u;
} // namespace pagelimits

// Clamps every number into its range (positions to +-MaxCoordinateMm, sizes to 0..Max, point
// sizes and weights to theirs; a number that is not finite becomes the range's nearest value
// to 0), cuts texts longer than MaxTextUnits keeping the part that their alignment shows
// (left: the start, right: the end, centred: the middle, decimal: around the decimal point),
// and leaves out pictures whose path is too long. A page within the limits is not changed.
void fitToPageLimits(PageDescription& page);
// Why a fitted page still cannot be stored (too many items, or a payload over the limit);
// empty when it can.
QString pageLimitProblem(const PageDescription& page);

// Writes the page to `path` as a new file (mode 0600), never through a symbolic link: a
// regular file of ours at that name is replaced, anything else there (a link, a folder, another
// user's file) makes the write fail. The page is fitted to the limits first; a page that is
// still too large is refused. Fails with a readable reason that names the system's cause.
Status writePageFile(const QString& path, const PageDescription& page);
// Same, encoding into `buffer`, which keeps its memory for the next page of a writer that
// writes many.
Status writePageFile(const QString& path, const PageDescription& page, QByteArray& buffer);
// writePageFile() in two steps, so that a page can be encoded on one thread and written on
// another. encodePageFile: the page's file bytes into `buffer` (grown when too small, never
// shrunk; the first `*size` bytes are the page), or why the page cannot be stored (the same
// refusals, without the file's name). writePageFileBytes: those bytes as a new file at `path`,
// as writePageFile() writes it. pageFileWriteFailure: the failure as writePageFile() words it.
// `run` is the identity of the run that writes the page (0: none), which the file carries.
QString encodePageFile(const PageDescription& page, QByteArray& buffer, qsizetype* size,
                       quint64 run = 0);
Status writePageFileBytes(const QString& path, QByteArrayView bytes);
// Same, the file made in the open folder `dirFd` under the last component of `path` (the
// path names it in messages).
Status writePageFileBytesAt(int dirFd, const QString& path, QByteArrayView bytes);
// While a page store holds `folder` (its path exactly as the store names its pages) for the
// run `run`, readPageFile() opens the files in it through `dirFd`, never through a link, and
// accepts only pages that carry that run's identity: a page another run wrote at the name is
// refused as foreign. The descriptor stays the store's; it is not used after the release.
void holdPageFolder(const QString& folder, int dirFd, quint64 run);
void releasePageFolder(const QString& folder);
Status pageFileWriteFailure(const QString& path, const QString& reason);
// Reads and fully validates a page file; a damaged or foreign file is an error value.
Result<PageDescription> readPageFile(const QString& path);
// Same, from bytes already in memory; `run`, when given, receives the identity of the run
// that wrote the page (0 for none, and for files of version 1).
Result<PageDescription> decodePage(const QByteArray& bytes, quint64* run = nullptr);
// The page's bytes, every number clamped and every text cut as fitToPageLimits() does.
QByteArray encodePage(const PageDescription& page, quint64 run = 0);
// A readable listing of the page, one item a line ("text 20.0,30.0 w0 9pt bold left 'No'"),
// images by file name only; used for golden listings and diagnostics.
QString describePage(const PageDescription& page);
// Turns every page-count picture of the page into its text for a report of `pageCount`
// pages (see PageText::pageCount). Every consumer that draws or searches a page calls it
// after reading the page; a page without such texts is left as it is.
void resolvePageCounts(PageDescription& page, int pageCount);
bool hasPageCounts(const PageDescription& page);
// readPageFile() with the page-count texts filled in, for a report of `pageCount` pages.
Result<PageDescription> readPageForDrawing(const QString& path, int pageCount);

// CRC-32 (IEEE) of bytes, as the file header carries it for the payload.
quint32 pageFileChecksum(QByteArrayView bytes);

} // namespace colvane

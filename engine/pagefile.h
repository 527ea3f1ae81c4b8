#pragma once
// A finished report page as a device-independent description, and its file format.
// Coordinates are form millimetres from the top-left corner of the sheet; one form
// millimetre is drawn as 1/25 inch (see docs/page-file-format.md). Font sizes are points.
#include "platform/status.h"

#include <QByteArrayView>
#include <QList>
#include <QSizeF>
#include <QString>

namespace colvane {

enum class TextAlign : quint8 { Left = 0, Right = 1, Center = 2, Decimal = 3 };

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

    bool operator==(const PageText&) const = default;
};

struct PageRule
{
    double x1Mm = 0, y1Mm = 0, x2Mm = 0,
           y2Mm = 0; // drawn with the thinnest pen (cosmetic, width 0)

    bool operator==(const PageRule&) const = default;
};

struct PageImage
{
    double xMm = 0, yMm = 0;
    double widthMm = 0, heightMm = 0; // 0 = natural size of the picture in that direction
    QString path;                     // a picture prepared by the engine (absolute path)

    bool operator==(const PageImage&) const = default;
};

struct PageDescription
{
    QSizeF paperMm{210.0 * 25.0 / 25.4, 297.0 * 25.0 / 25.4}; // A4 in form millimetres
    QString fontFamily = QStringLiteral("Times New Roman");   // governs every text of the page
    int pageNumber = 1;
    QList<PageText> texts;
    QList<PageRule> rules;
    QList<PageImage> images;

    bool operator==(const PageDescription&) const = default;
};

// Writes the page to `path` (whole file, replaced). Fails with a readable reason.
Status writePageFile(const QString& path, const PageDescription& page);
// Reads and fully validates a page file; a damaged or foreign file is an error value.
Result<PageDescription> readPageFile(const QString& path);
// Same, from bytes already in memory.
Result<PageDescription> decodePage(const QByteArray& bytes);
QByteArray encodePage(const PageDescription& page);
// A readable listing of the page, one item a line ("text 20.0,30.0 w0 9pt bold left 'No'"),
// images by file name only; used for golden listings and diagnostics.
QString describePage(const PageDescription& page);
// CRC-32 (IEEE) of bytes, as the file header carries it for the payload.
quint32 pageFileChecksum(QByteArrayView bytes);

} // namespace colvane

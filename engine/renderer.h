// SPDX-License-Identifier: MIT
#pragma once
// The text layout of the one drawing walk (engine/drawsink.h), and renderPage, the walk onto a
// QPainter (preview cells, the zoomed page, exported pictures, printers). Text is measured and
// aligned at draw time with the target's font metrics. Safe to call from several threads at
// once, each with its own painter.
#include "engine/pagefile.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QStringList>

class QPainter;
class QPaintDevice;

namespace colvane {

// Draws `page` so that its sheet fills `sheetRect` (painter coordinates): drawPage into a
// PainterSink. The sheet keeps its shape only if `sheetRect` has it; callers pass a rectangle
// of the page's proportions.
void renderPage(QPainter& painter, const PageDescription& page, const QRectF& sheetRect);

// Where one text goes on a target: its font (size in the target's units), the start of its
// baseline and the box of the drawn text, in painter coordinates. `pixelsPerMm` is the scale
// (painter units per form millimetre), `sheetOrigin` where the sheet's top-left corner lies,
// `device` the target whose font metrics measure the text (nullptr: the screen's).
// Advances are the face's own (design metrics, no kerning), so a page lays out alike at every
// scale; texts with characters the face lacks are shaped with font fallback instead.
struct TextPlacement
{
    QFont font;
    QPointF baseline;
    QRectF rect;          // from the top of the text line; as wide as the drawn text
    double decimalPointX; // where the text's first '.' starts; NaN when it has none
};
TextPlacement placeText(const PageText& text, const QString& fontFamily, double pixelsPerMm,
                        const QPointF& sheetOrigin, QPaintDevice* device);

// Glyphs of one face as the layout places them on a target, the same for every target: the
// screen draws them with QPainter::drawGlyphRun, the PDF writer writes them as they are.
// Simple texts (every character in the page's face, no script that needs shaping) are laid
// out one glyph per character with the face's own advances and gathered into one run per
// face; every other text is shaped (bidi, joining, marks, font fallback) by Qt's text layout
// and gets runs of its own, its glyphs in the order the text reads (by grapheme cluster; a
// text's runs follow each other in that order, a new run where the face changes). The glyphs
// of other faces and the replacement marks that draw what the text's faces lack stand in the
// places of their clusters, a replacement mark in a run of its own.
struct PlacedRun
{
    QRawFont font;            // the face at the target's pixel size
    QList<quint32> glyphs;    // glyph indexes of `font`
    QList<QPointF> positions; // each glyph's pen position on the baseline, painter coordinates
    // Simple runs: each glyph's advance (the face's design metrics); empty for shaped runs.
    QList<double> advances;
    // Simple runs: glyph i shows text[i]. Shaped runs: the text in its logical order.
    QString text;
    // Shaped runs only: what each glyph shows (its cluster's characters on the cluster's first
    // glyph, empty on the others).
    QStringList glyphTexts;
    bool shaped = false;
    // Shaped runs only: the glyphs are the replacement mark of characters that no installed
    // face has, one glyph for many characters; each stands for its glyphTexts entry.
    bool standsIn = false;
    // The page texts (indexes into PageDescription::texts) the glyphs show: each span's
    // glyphs run from its first glyph to the next span's; a shaped run has one span.
    struct TextSpan
    {
        qsizetype firstGlyph;
        int text;
    };
    QList<TextSpan> textSpans;
};

// The texts of `page` laid out on a sheet at `sheetRect` of a target with `device`'s font
// resolution (nullptr: the screen's). Simple runs come first, in the order their faces first
// appear, then the shaped texts in page order.
QList<PlacedRun> layoutTexts(const PageDescription& page, const QRectF& sheetRect,
                             QPaintDevice* device);

// The characters that layouts met since the last call and that no installed face has (each
// drawn as a replacement mark), in code point order; taking them empties the list. Controls,
// format characters and separators are never among them: they have no picture of their own.
// Process-wide and thread-safe: one report run exists at a time.
QList<char32_t> takeCharactersWithoutFace();

// Whether `text` goes through shaping whatever the face: characters of scripts that join,
// reorder or combine (right-to-left, Indic, combining marks, direction controls...).
bool needsShaping(const QString& text);
// Characters that have no picture of their own (controls, format characters, separators,
// variation selectors): a layout that has no glyph for them shows nothing and misses nothing.
bool hasNoPicture(char32_t c);

// The picture of an image control, decoded once and shared by every page and thread; a null
// image when it cannot be read.
QImage pagePicture(const QString& path);
// Where an image control draws its picture, in form millimetres: its box, or the picture's
// natural size at 96 dots per inch in a direction the box leaves at 0.
QRectF pictureRectMm(const PageImage& image, const QSize& picturePixels);

// The family actually used for a requested typeface ("Times New Roman" -> Liberation Serif).
// In familysubstitutes.cpp, on its own, so that a window that only names typefaces (the demo's
// browse window) takes nothing else of the renderer from the static library.
QString substituteFamily(const QString& family);

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// The one drawing walk: a page description is walked once, in one order, into a DrawSink.
// The screen's sink (QPainter: preview cells, the zoomed page, exported pictures, printers)
// is here; the PDF writer's is in printing/. A new kind of mark on a page is one step of the
// walk and one method of each sink.
//
// The walk draws, in this order: the pictures (each with alternative text inside
// beginFigure/endFigure), the rules, the codes (filled rectangles, fillRect, each code inside
// beginFigure/endFigure with its encoded text as the alternative text), the texts (laid out
// by layoutTexts at the sink's font resolution). Coordinates are the sink's own: the sheet's
// rectangle as
// the caller gives it, y down.
#include "engine/pagefile.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace colvane {

struct PlacedRun;

class DrawSink
{
public:
    // `layoutDevice`: the device whose font resolution the page's texts are laid out with
    // (nullptr: the screen's), the same for every page the sink draws.
    explicit DrawSink(QPaintDevice* layoutDevice) : m_layoutDevice(layoutDevice) {}
    virtual ~DrawSink() = default;
    QPaintDevice* layoutDevice() const { return m_layoutDevice; }
    // Before and after everything of one page that has paper; a sink that keeps no state
    // across the page needs no beginPage.
    virtual void beginPage(const QRectF& sheet) { (void)sheet; }
    virtual void endPage() = 0;
    // The picture of the file `path` (decoded once per process), filling `rect`.
    virtual void picture(const QString& path, const QImage& picture, const QRectF& rect) = 0;
    // A rule: the thinnest line the target draws, from `from` to `to`, in the dash pattern of
    // its style's row (dashPattern()).
    virtual void rule(const QPointF& from, const QPointF& to, RuleStyle style) = 0;
    // A filled black rectangle.
    virtual void fillRect(const QRectF& rect) = 0;
    // The page's texts as layoutTexts placed them at layoutDevice()'s resolution.
    virtual void glyphRuns(const QList<PlacedRun>& runs) = 0;
    // Around the marks of one figure (a picture, a code) that says `alt` to readers that are
    // not eyes; marks outside a figure are decoration. Sinks that only draw ignore them.
    virtual void beginFigure(const QString& alt) { (void)alt; }
    virtual void endFigure() {}

private:
    QPaintDevice* m_layoutDevice;
};

// Walks `page` into `sink` so that its sheet fills `sheetRect` (the sink's coordinates).
// A page without paper, or an empty `sheetRect`, draws nothing.
void drawPage(DrawSink& sink, const PageDescription& page, const QRectF& sheetRect);

// The screen's sink: draws onto `painter` (its state is saved and restored around the page).
class PainterSink : public DrawSink
{
public:
    explicit PainterSink(QPainter& painter);
    void beginPage(const QRectF& sheet) override;
    void endPage() override;
    void picture(const QString& path, const QImage& picture, const QRectF& rect) override;
    void rule(const QPointF& from, const QPointF& to, RuleStyle style) override;
    void fillRect(const QRectF& rect) override;
    void glyphRuns(const QList<PlacedRun>& runs) override;

private:
    QPainter& m_painter;
};

} // namespace colvane

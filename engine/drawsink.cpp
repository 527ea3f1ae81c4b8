// SPDX-License-Identifier: MIT
#include "engine/drawsink.h"

#include "engine/renderer.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPen>

namespace colvane {

// Maps form millimetres to the sink's coordinates with a scale for each axis, then hands the marks
// over kind by kind; later kinds cover earlier ones. With paper 210 mm wide on a sheet 2100 wide
// whose left edge is 100, the scale is 10 and 20 mm lands at 300.
void drawPage(DrawSink& sink, const PageDescription& page, const QRectF& sheetRect)
{
    // Leaves before beginPage(), so the sink gets no unpaired call, and keeps the divisions below
    // from a zero paper side.
    if (page.paperMm.isEmpty() || sheetRect.isEmpty())
        return;
    const double sx = sheetRect.width() / page.paperMm.width();
    const double sy = sheetRect.height() / page.paperMm.height();
    const QPointF origin = sheetRect.topLeft();
    const auto at = [&](double xMm, double yMm) {
        return QPointF(origin.x() + xMm * sx, origin.y() + yMm * sy);
    };
    sink.beginPage(sheetRect);
    for (const PageImage& im : page.images) {
        const QImage picture = pagePicture(im.path);
        // Skipped before beginFigure(), so that a picture that did not load leaves no empty figure
        // behind.
        if (picture.isNull())
            continue;
        const QRectF mm = pictureRectMm(im, picture.size());
        if (!im.alt.isEmpty())
            sink.beginFigure(im.alt);
        sink.picture(im.path, picture,
                     QRectF(at(mm.x(), mm.y()), QSizeF(mm.width() * sx, mm.height() * sy)));
        if (!im.alt.isEmpty())
            sink.endFigure();
    }
    for (const PageRule& r : page.rules)
        sink.rule(at(r.x1Mm, r.y1Mm), at(r.x2Mm, r.y2Mm), r.style);
    for (const PageCode& c : page.codes) {
        if (!c.alt.isEmpty())
            sink.beginFigure(c.alt);
        // Bars are in modules: at 0.5 mm a module, x = 3 and width 2 give a rectangle 1 mm wide,
        // 1.5 mm right of the code's corner.
        for (const CodeBar& b : c.bars)
            sink.fillRect(
                QRectF(at(c.xMm + b.x * c.moduleWidthMm, c.yMm + b.y * c.moduleHeightMm),
                       QSizeF(b.width * c.moduleWidthMm * sx, b.height * c.moduleHeightMm * sy)));
        if (!c.alt.isEmpty())
            sink.endFigure();
    }
    const QList<PlacedRun> runs = layoutTexts(page, sheetRect, sink.layoutDevice());
    if (!runs.isEmpty())
        sink.glyphRuns(runs);
    sink.endPage();
}

// Texts are laid out for the painter's own device. The painter is held by reference and must
// outlive the sink.
PainterSink::PainterSink(QPainter& painter) : DrawSink(painter.device()), m_painter(painter) {}

void PainterSink::beginPage(const QRectF&)
{
    // Paired with the restore() in endPage(); the hints and the pen set here last for one page.
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPen pen(Qt::black);
    pen.setWidth(0);
    pen.setCosmetic(true);
    m_painter.setPen(pen);
}

void PainterSink::endPage()
{
    m_painter.restore();
}

void PainterSink::picture(const QString&, const QImage& picture, const QRectF& rect)
{
    m_painter.drawImage(rect, picture);
}

void PainterSink::rule(const QPointF& from, const QPointF& to, RuleStyle style)
{
    const std::span<const quint8> dash = dashPattern(style);
    if (dash.empty()) {
        m_painter.drawLine(from, to);
        return;
    }
    // The pattern in pixels whatever the scale: the pen is cosmetic, one pixel wide.
    QPen pen = m_painter.pen();
    // Setting a pattern also turns the pen's style into a custom dash, so the solid style is put
    // back after the line; otherwise the next solid rule would be dashed too.
    pen.setDashPattern(QList<qreal>(dash.begin(), dash.end()));
    m_painter.setPen(pen);
    m_painter.drawLine(from, to);
    pen.setStyle(Qt::SolidLine);
    m_painter.setPen(pen);
}

void PainterSink::fillRect(const QRectF& rect)
{
    // Fills without the pen, so a bar gets no outline that would widen it.
    m_painter.fillRect(rect, Qt::black);
}

void PainterSink::glyphRuns(const QList<PlacedRun>& runs)
{
    for (const PlacedRun& placed : runs) {
        QGlyphRun run;
        run.setRawFont(placed.font);
        run.setGlyphIndexes(placed.glyphs);
        run.setPositions(placed.positions);
        // The positions already are sheet coordinates, hence the zero origin. Glyph indexes mean
        // something only in the font they were laid out with, so each run brings its own.
        m_painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

} // namespace colvane

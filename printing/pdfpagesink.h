// SPDX-License-Identifier: MIT
#pragma once
// The PDF writer's DrawSink: the drawing walk of a page writes its content stream (not yet
// compressed) and notes the glyphs and pictures it uses. Layout coordinates are pixels of
// PdfDocumentWriter::LayoutDpi from the sheet's top-left corner; the stream's are points
// from its bottom-left corner, to two decimals.
#include "engine/drawsink.h"
#include "printing/pdfsyntax.h"
#include "printing/pdfwriter.h"

namespace colvane {

class PdfPageSink : public DrawSink
{
public:
    // `uses` receives the glyphs and pictures the page uses (and, when the resources say the
    // document is tagged, what each marked-content sequence is); `heightPt` is the page's
    // height; `page` is the page the walk draws, whose texts say their roles.
    PdfPageSink(PdfResources& resources, PdfPage& uses, double heightPt,
                const PageDescription& page);
    // The content stream so far.
    QByteArrayView content() const { return m_buffer.view(); }

    void endPage() override;
    void picture(const QString& path, const QImage& picture, const QRectF& rect) override;
    void rule(const QPointF& from, const QPointF& to, RuleStyle style) override;
    void fillRect(const QRectF& rect) override;
    void glyphRuns(const QList<PlacedRun>& runs) override;
    void beginFigure(const QString& alt) override;
    void endFigure() override;

private:
    // Tagged pages: opens the marked content of page text `text` (a structure element's
    // content or a pagination artifact); closeText() ends it.
    void openText(int text);
    void closeText();
    // Tagged pages: marks outside a figure are layout artifacts.
    void beginDecoration();
    void endDecoration();
    pdf::Fixed x(double px) const;
    pdf::Fixed y(double px) const;
    // Ends a path of rules that is open.
    void endRules();

    PdfResources& m_resources;
    PdfPage& m_uses;
    double m_heightPt;
    pdf::Buffer& m_buffer; // one per thread, reused page after page
    pdf::Content m_content;
    bool m_lineWidthSet = false;
    bool m_rulesOpen = false;
    const PageDescription& m_page;
    const bool m_tagged;
    const bool m_headingsAreHeader; // this page's column headings are the table's header row
    bool m_inFigure = false;
    RuleStyle m_ruleStyle = RuleStyle::Solid; // the dash pattern in the graphics state
};

} // namespace colvane

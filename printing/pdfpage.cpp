// SPDX-License-Identifier: MIT
// One page of a PDF document: the drawing walk into the PDF sink, the content stream
// compressed.
#include "engine/renderer.h"
#include "printing/pdfinternal.h"
#include "printing/pdfpagesink.h"
#include "printing/pdfwriter.h"

#include <QPageLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <vector>

namespace colvane {

using pdfinternal::PointsPerPixel;

namespace {

pdf::Buffer& pageBuffer()
{
    thread_local pdf::Buffer buffer(16 * 1024);
    return buffer;
}

// Pen positions closer than this (layout pixels) to where the glyph before ends continue it.
constexpr double Continues = 0.05;

// Each glyph's advance: the run's own, or for shaped runs the face's design metrics, measured
// into `measured`.
const double* advancesOf(const PlacedRun& run, std::vector<double>& measured)
{
    const qsizetype n = run.glyphs.size();
    if (run.advances.size() == n)
        return run.advances.constData();
    QVarLengthArray<QPointF, 256> metrics(n);
    run.font.advancesForGlyphIndexes(run.glyphs.constData(), metrics.data(), int(n),
                                     QRawFont::UseDesignMetrics);
    measured.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        measured[size_t(i)] = metrics[i].x();
    return measured.data();
}

// Whether glyph i of a run starts where glyph i - 1 ends.
bool continues(const PlacedRun& run, const double* advances, qsizetype i)
{
    const QPointF expected = run.positions.at(i - 1) + QPointF(advances[i - 1], 0);
    const QPointF at = run.positions.at(i);
    return !(std::abs(at.x() - expected.x()) > Continues ||
             std::abs(at.y() - expected.y()) > Continues);
}

// Where the cluster that starts at glyph `i` of a shaped run ends: its glyphs are `i` and
// those after it that show nothing of their own (see PlacedRun::glyphTexts).
qsizetype clusterEnd(const PlacedRun& run, qsizetype i, qsizetype end)
{
    qsizetype j = i + 1;
    while (j < end && run.glyphTexts.value(j).isEmpty())
        ++j;
    return j;
}

// What a glyph of a cluster of several glyphs shows alone, for extractors that read no
// ActualText: the character of the run's text whose own glyph it is; empty when none is.
QString nominalText(const PlacedRun& run, quint32 glyph)
{
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        const int length = run.text.at(i).isHighSurrogate() && i + 1 < run.text.size() ? 2 : 1;
        quint32 glyphs[2] = {0, 0};
        int count = 2;
        if (run.font.glyphIndexesForChars(run.text.constData() + i, length, glyphs, &count) &&
            count >= 1 && glyphs[0] == glyph)
            return run.text.mid(i, length);
        i += length - 1;
    }
    return {};
}

// The glyphs of one page and face that the page lists in PdfPage::glyphs, each once with what
// it shows. `seen` is kept per thread and cleared through the glyphs the page used.
class GlyphUses
{
public:
    GlyphUses(PdfResources& resources, PdfPage& uses) : m_resources(resources), m_uses(uses)
    {
        touched().clear();
    }
    ~GlyphUses()
    {
        auto& s = seen();
        for (qsizetype u = 0; u < m_uses.glyphs.size(); ++u)
            for (const quint32 glyph : std::as_const(m_uses.glyphs[u].glyphs))
                s[size_t(u)][glyph] = 0;
        for (const auto& [u, glyph] : touched())
            s[size_t(u)][glyph] = 0;
    }

    void add(const PlacedRun& run, const QByteArray& font)
    {
        qsizetype useIndex = 0;
        while (useIndex < m_uses.glyphs.size() && m_uses.glyphs.at(useIndex).font != font)
            ++useIndex;
        if (useIndex == m_uses.glyphs.size()) {
            m_uses.glyphs.append({font, {}, {}});
            if (seen().size() < size_t(m_uses.glyphs.size()))
                seen().emplace_back(65536, 0);
        }
        PdfPage::GlyphUse& use = m_uses.glyphs[useIndex];
        // By glyph: whether it is known yet (1 with its text, 2 without).
        std::vector<quint8>& known = seen()[size_t(useIndex)];
        const PdfResources::KnownGlyphs& inDocument = m_resources.knownGlyphs(font);
        const qsizetype n = run.glyphs.size();
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 glyph = run.glyphs.at(i);
            if (glyph > 0xFFFF || known[glyph] == 1)
                continue;
            if (inDocument.has(glyph)) { // the document shows it with a text already
                known[glyph] = 1;
                touched().push_back({useIndex, glyph});
                continue;
            }
            // A glyph of a shaped cluster of several glyphs says alone only the character it
            // is the face's own glyph of: the cluster's text goes with the cluster (ActualText).
            QString shows;
            if (!run.shaped)
                shows = i < run.text.size() ? QString(run.text.at(i)) : QString();
            else if (glyph == 0 || run.standsIn) // it stands for many texts, or none
                shows = QString();
            else if (clusterEnd(run, i, n) == i + 1 && !run.glyphTexts.at(i).isEmpty())
                shows = run.glyphTexts.at(i);
            else
                shows = nominalText(run, glyph);
            if (shows.isEmpty())
                continue; // a later occurrence may say what it shows
            known[glyph] = 1;
            use.glyphs.append(glyph);
            use.texts.append(shows);
        }
        // Glyphs that show nothing known are still embedded.
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 glyph = run.glyphs.at(i);
            if (glyph <= 0xFFFF && !known[glyph]) {
                known[glyph] = 2;
                use.glyphs.append(glyph);
                use.texts.append(QString());
            }
        }
    }

private:
    static std::vector<std::vector<quint8>>& seen()
    {
        thread_local std::vector<std::vector<quint8>> s;
        return s;
    }
    // Glyphs marked in `seen` but not listed in the page's uses (known to the document).
    static std::vector<std::pair<qsizetype, quint32>>& touched()
    {
        thread_local std::vector<std::pair<qsizetype, quint32>> t;
        return t;
    }
    PdfResources& m_resources;
    PdfPage& m_uses;
};

// A stretch of one run's glyphs that starts at a position of its own: the glyphs go out in
// reading order (top to bottom, then left to right) piece by piece, so that text extraction
// reads each line as the page shows it whatever run its glyphs came in. A shaped run is one
// piece, its glyphs in the order its text reads; each cluster of several glyphs in it, and
// each shown by the face's missing glyph or a replacement mark, is marked with the cluster's
// text (ActualText),
// every other glyph says what it shows through the face's ToUnicode map.
struct Piece
{
    qsizetype run, runEnd; // runs [run, runEnd): one, or the runs of one shaped text
    qsizetype begin, end;  // glyphs of a simple run
    qint64 x, y;           // where it starts, hundredths of a point
    int text;              // the page text it shows (PlacedRun::textSpans)
};

} // namespace

PdfPageSink::PdfPageSink(PdfResources& resources, PdfPage& uses, double heightPt,
                         const PageDescription& page)
    : DrawSink(pdfLayoutDevice()), m_resources(resources), m_uses(uses), m_heightPt(heightPt),
      m_buffer(pageBuffer()), m_content(m_buffer), m_page(page), m_tagged(resources.tagged()),
      m_headingsAreHeader(page.pageNumber == resources.headingPage())
{
    m_buffer.clear();
    if (m_tagged)
        m_uses.marks.reserve(page.texts.size()); // at most a mark a text, and the figures
}

void PdfPageSink::beginDecoration()
{
    if (m_tagged && !m_inFigure)
        m_content.beginMarked("Artifact").endLine();
}

void PdfPageSink::endDecoration()
{
    if (m_tagged && !m_inFigure)
        m_content.endMarked().endLine();
}

void PdfPageSink::beginFigure(const QString& alt)
{
    endRules();
    if (!m_tagged)
        return;
    m_content.beginMarked("Figure", int(m_uses.marks.size())).endLine();
    m_uses.marks.append({PdfPage::MarkKind::Figure, -1, 0, alt});
    m_inFigure = true;
}

void PdfPageSink::endFigure()
{
    endRules();
    if (!m_inFigure)
        return;
    m_content.endMarked().endLine();
    m_inFigure = false;
}

void PdfPageSink::openText(int text)
{
    const PageText& t = m_page.texts.at(text);
    using Kind = PdfPage::MarkKind;
    const auto mark = [&](const char* tag, Kind kind) {
        m_content.beginMarked(tag, int(m_uses.marks.size())).endLine();
        m_uses.marks.append({kind, t.column, t.row, {}});
    };
    switch (t.role) {
    case TextRole::ColumnHeading:
        if (m_headingsAreHeader && t.column >= 0)
            return mark("TH", Kind::Heading);
        break; // the header row of a later page repeats the first's
    case TextRole::Detail:
    case TextRole::Totals:
        if (t.column >= 0)
            return mark("TD", Kind::Cell);
        return mark("P", Kind::Paragraph);
    case TextRole::TotalsLabel:
        return mark("TH", Kind::RowHeading);
    case TextRole::Content:
        return mark("P", Kind::Paragraph);
    case TextRole::PageText:
    case TextRole::PageNumber:
        break;
    }
    m_content.beginArtifact("Pagination").endLine();
}

void PdfPageSink::closeText()
{
    m_content.endMarked().endLine();
}

pdf::Fixed PdfPageSink::x(double px) const
{
    return pdf::Fixed::of(px * PointsPerPixel);
}

pdf::Fixed PdfPageSink::y(double px) const
{
    return pdf::Fixed::of(m_heightPt - px * PointsPerPixel);
}

void PdfPageSink::endPage()
{
    endRules();
}

void PdfPageSink::endRules()
{
    if (m_rulesOpen) {
        m_content.stroke().endLine();
        endDecoration();
    }
    m_rulesOpen = false;
}

void PdfPageSink::picture(const QString& path, const QImage&, const QRectF& px)
{
    endRules();
    const PdfResources::Picture picture = m_resources.picture(path);
    if (picture.name.isEmpty())
        return;
    const QSizeF drawn(px.width() * PointsPerPixel, px.height() * PointsPerPixel);
    if (drawn.width() <= 0 || drawn.height() <= 0)
        return;
    const pdf::Fixed zero;
    beginDecoration();
    m_content.save()
        .transform(pdf::Fixed::of(drawn.width()), zero, zero, pdf::Fixed::of(drawn.height()),
                   x(px.left()), y(px.bottom()))
        .paint(picture.name)
        .restore()
        .endLine();
    endDecoration();
    m_uses.pictures.append({picture.name, drawn});
}

void PdfPageSink::rule(const QPointF& from, const QPointF& to, RuleStyle style)
{
    if (!m_lineWidthSet) {
        m_content.lineWidth({}).endLine();
        m_lineWidthSet = true;
    }
    if (style != m_ruleStyle) {
        // A path is stroked with one dash pattern: rules of the other style start a new one.
        endRules();
        // The pattern's lengths are widths of the thinnest pen: points here.
        std::array<pdf::Fixed, std::tuple_size_v<decltype(RuleStyleRow::dash)>> lengths;
        const std::span<const quint8> dash = dashPattern(style);
        std::transform(dash.begin(), dash.end(), lengths.begin(),
                       [](quint8 length) { return pdf::Fixed::of(length); });
        m_content.dash(std::span<const pdf::Fixed>(lengths.data(), dash.size()), {}).endLine();
        m_ruleStyle = style;
    }
    if (!m_rulesOpen) // each path of rules one artifact
        beginDecoration();
    m_rulesOpen = true;
    m_content.moveTo(x(from.x()), y(from.y())).lineTo(x(to.x()), y(to.y())).endLine();
}

void PdfPageSink::fillRect(const QRectF& px)
{
    endRules();
    const pdf::Fixed left = x(px.left()), bottom = y(px.bottom());
    beginDecoration();
    m_content.rect(left, bottom, x(px.right()) - left, y(px.top()) - bottom).fill().endLine();
    endDecoration();
}

namespace {

// The runs of a page's texts as the text object writes them: each run's face and advances,
// and the pieces in reading order. One per thread, kept from page to page with its room.
struct PreparedRuns
{
    std::vector<QByteArray> fonts;             // resource names, by run
    std::vector<const double*> advances;       // by run: its own advances, or `measured`
    std::vector<std::vector<double>> measured; // by run: a shaped run's advances
    std::vector<Piece> pieces;
    // Room for putting the pieces in order.
    struct Order
    {
        qint64 y, x;
        qsizetype index; // in the order cut: equal places keep it
    };
    std::vector<Order> order;
    std::vector<Piece> sorted;
    std::vector<qsizetype> rankOf; // by page text + 1
    std::vector<qsizetype> ranked; // pieces before each rank
};

PreparedRuns& preparedRunsOfThisThread()
{
    thread_local PreparedRuns prepared;
    return prepared;
}

// Puts the pieces in reading order: top to bottom, then left to right, pieces at one place in
// the order they were cut; tagged, each text's pieces together where its first piece reads.
void sortPieces(PreparedRuns& p, bool tagged)
{
    std::vector<Piece>& pieces = p.pieces;
    const auto before = [](const Piece& a, const Piece& b) {
        return a.y != b.y ? a.y > b.y : a.x < b.x;
    };
    if (!std::is_sorted(pieces.begin(), pieces.end(), before)) {
        // Sorting small keys and moving each piece once costs less than a stable sort of the
        // pieces themselves, which moves them at every merge.
        p.order.clear();
        for (size_t i = 0; i < pieces.size(); ++i)
            p.order.push_back({pieces[i].y, pieces[i].x, qsizetype(i)});
        std::sort(p.order.begin(), p.order.end(),
                  [](const PreparedRuns::Order& a, const PreparedRuns::Order& b) {
                      if (a.y != b.y)
                          return a.y > b.y;
                      return a.x != b.x ? a.x < b.x : a.index < b.index;
                  });
        p.sorted.clear();
        for (const PreparedRuns::Order& o : p.order)
            p.sorted.push_back(pieces[size_t(o.index)]);
        pieces.swap(p.sorted);
    }
    if (!tagged)
        return;
    // Ranks in the order each text first reads (the text -1, glyphs of no text, too); then the
    // pieces by rank, each rank's in reading order (a counting sort, stable).
    p.rankOf.clear();
    qsizetype ranks = 0;
    for (const Piece& piece : pieces) {
        const size_t slot = size_t(piece.text + 1);
        if (slot >= p.rankOf.size())
            p.rankOf.resize(slot + 1, -1);
        if (p.rankOf[slot] < 0)
            p.rankOf[slot] = ranks++;
    }
    p.ranked.assign(size_t(ranks) + 1, 0);
    bool inOrder = true;
    qsizetype last = 0;
    for (const Piece& piece : pieces) {
        const qsizetype rank = p.rankOf[size_t(piece.text + 1)];
        inOrder = inOrder && rank >= last;
        last = rank;
        ++p.ranked[size_t(rank) + 1];
    }
    if (inOrder)
        return;
    for (size_t r = 1; r < p.ranked.size(); ++r)
        p.ranked[r] += p.ranked[r - 1];
    p.sorted.resize(pieces.size());
    for (const Piece& piece : pieces)
        p.sorted[size_t(p.ranked[size_t(p.rankOf[size_t(piece.text + 1)])]++)] = piece;
    pieces.swap(p.sorted);
}

// Names each run's face, notes the glyphs it uses, and cuts the runs into pieces in reading
// order into `p`. `x`, `y` give a layout position in hundredths of a point.
template <typename X, typename Y>
void prepare(PreparedRuns& p, const QList<PlacedRun>& runs, PdfResources& resources,
             GlyphUses& uses, bool tagged, X x, Y y)
{
    const size_t count = size_t(runs.size());
    p.fonts.resize(count);
    p.advances.assign(count, nullptr);
    if (p.measured.size() < count)
        p.measured.resize(count);
    p.pieces.clear();
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const PlacedRun& run = runs.at(r);
        p.fonts[size_t(r)].clear();
        if (run.glyphs.isEmpty())
            continue;
        p.fonts[size_t(r)] = resources.fontName(run.font);
        const double* advances = advancesOf(run, p.measured[size_t(r)]);
        p.advances[size_t(r)] = advances;
        uses.add(run, p.fonts[size_t(r)]);
        qsizetype span = 0; // the text span of the piece being cut
        const auto piece = [&](qsizetype begin, qsizetype end) {
            const QPointF at = run.positions.at(begin);
            const int text = span < run.textSpans.size() ? run.textSpans.at(span).text : -1;
            p.pieces.push_back({r, r + 1, begin, end, x(at.x()), y(at.y()), text});
        };
        if (run.shaped) { // the runs of one text share its characters
            if (!p.pieces.empty() && p.pieces.back().runEnd == r && runs.at(r - 1).shaped &&
                runs.at(r - 1).text.constData() == run.text.constData())
                p.pieces.back().runEnd = r + 1;
            else
                piece(0, run.glyphs.size());
            continue;
        }
        qsizetype segment = 0;
        // Where the next text starts: a tagged page marks each text apart.
        const auto nextText = [&]() {
            return tagged && span + 1 < run.textSpans.size() ? run.textSpans.at(span + 1).firstGlyph
                                                             : run.glyphs.size();
        };
        qsizetype textEnd = nextText();
        for (qsizetype i = 1; i < run.glyphs.size(); ++i) {
            if (i == textEnd) {
                piece(segment, i);
                segment = i;
                ++span;
                textEnd = nextText();
            } else if (!continues(run, advances, i)) {
                piece(segment, i);
                segment = i;
            }
        }
        piece(segment, run.glyphs.size());
    }
    sortPieces(p, tagged);
}

// Writes the pieces of a text object: fonts where they change, each stretch of glyphs at its
// position (Td from the one before), shaped texts cluster by cluster.
class TextWriter
{
public:
    TextWriter(pdf::Content& content, const QList<PlacedRun>& runs, const PreparedRuns& prepared,
               double heightPt)
        : m_content(content), m_runs(runs), m_prepared(prepared), m_heightPt(heightPt)
    {
    }

    // Glyphs [begin, end) of run r, which start at a position of their own and go on without
    // a gap.
    void show(qsizetype r, qsizetype begin, qsizetype end)
    {
        const PlacedRun& run = m_runs.at(r);
        const QByteArray& name = m_prepared.fonts[size_t(r)];
        const double size = run.font.pixelSize() * PointsPerPixel;
        if (!m_font || *m_font != name || m_size != size) {
            m_content.font(name, size).endLine();
            m_font = &name;
            m_size = size;
        }
        const QPointF at = run.positions.at(begin);
        const pdf::Fixed gx = pdf::Fixed::of(at.x() * PointsPerPixel);
        const pdf::Fixed gy = pdf::Fixed::of(m_heightPt - at.y() * PointsPerPixel);
        m_content.moveText(gx - m_lineX, gy - m_lineY)
            .showGlyphs(run.glyphs.constData() + begin, end - begin)
            .endLine();
        m_lineX = gx;
        m_lineY = gy;
    }

    // The runs of one shaped text, in the order it reads: in stretches that continue each
    // other (the text's direction may be the other one, marks and kashidas leave gaps), each
    // cluster of several glyphs or of the missing glyph marked with its text.
    void shapedText(const Piece& piece)
    {
        m_glyphs.clear();
        for (qsizetype r = piece.run; r < piece.runEnd; ++r)
            for (qsizetype i = 0; i < m_runs.at(r).glyphs.size(); ++i)
                m_glyphs.emplace_back(r, i);
        const auto textOf = [&](size_t k) {
            return m_runs.at(m_glyphs[k].first).glyphTexts.value(m_glyphs[k].second);
        };
        for (size_t k = 0; k < m_glyphs.size();) {
            size_t m = k + 1; // the cluster: k and the glyphs after it that show nothing alone
            while (m < m_glyphs.size() && textOf(m).isEmpty())
                ++m;
            const QString text = textOf(k);
            const PlacedRun& run = m_runs.at(m_glyphs[k].first);
            const bool marked = !text.isEmpty() && (m - k > 1 || run.standsIn ||
                                                    run.glyphs.at(m_glyphs[k].second) == 0);
            if (marked) {
                flush();
                m_content.beginActualText("Span", text).endLine();
            }
            for (size_t q = k; q < m; ++q)
                add(m_glyphs[q].first, m_glyphs[q].second);
            if (marked) {
                flush();
                m_content.endMarked().endLine();
            }
            k = m;
        }
        flush();
    }

private:
    // Glyph i of run r, after the stretch pending when it continues it.
    void add(qsizetype r, qsizetype i)
    {
        if (m_pendingRun == r && m_pendingEnd == i &&
            continues(m_runs.at(r), m_prepared.advances[size_t(r)], i)) {
            ++m_pendingEnd;
            return;
        }
        flush();
        m_pendingRun = r;
        m_pendingBegin = i;
        m_pendingEnd = i + 1;
    }
    void flush()
    {
        if (m_pendingRun >= 0)
            show(m_pendingRun, m_pendingBegin, m_pendingEnd);
        m_pendingRun = -1;
    }

    pdf::Content& m_content;
    const QList<PlacedRun>& m_runs;
    const PreparedRuns& m_prepared;
    double m_heightPt;
    pdf::Fixed m_lineX, m_lineY; // where the last stretch started
    const QByteArray* m_font = nullptr;
    double m_size = -1;
    std::vector<std::pair<qsizetype, qsizetype>> m_glyphs; // (run, glyph) of a shaped text
    qsizetype m_pendingRun = -1, m_pendingBegin = 0, m_pendingEnd = 0;
};

} // namespace

void PdfPageSink::glyphRuns(const QList<PlacedRun>& runs)
{
    endRules();
    m_content.beginText().endLine();
    GlyphUses uses(m_resources, m_uses);
    PreparedRuns& prepared = preparedRunsOfThisThread();
    prepare(
        prepared, runs, m_resources, uses, m_tagged, [this](double px) { return x(px).hundredths; },
        [this](double px) { return y(px).hundredths; });
    TextWriter writer(m_content, runs, prepared, m_heightPt);
    constexpr int NoneOpen = -2;
    int open = NoneOpen; // the text whose marked content is open
    for (const Piece& piece : prepared.pieces) {
        if (m_tagged && piece.text != open) {
            if (open != NoneOpen)
                closeText();
            open = piece.text;
            if (open >= 0 && open < m_page.texts.size())
                openText(open);
            else // glyphs of no text of the page: nothing to say
                m_content.beginMarked("Artifact").endLine();
        }
        if (runs.at(piece.run).shaped)
            writer.shapedText(piece);
        else // no gaps by its making
            writer.show(piece.run, piece.begin, piece.end);
    }
    if (m_tagged && !prepared.pieces.empty())
        closeText();
    m_content.endText().endLine();
}

PdfPage buildPdfPage(const PageDescription& page, PdfResources& resources)
{
    PdfPage result;
    const QPageLayout layout = pdfPageLayout(page);
    const QSize sheetPx = layout.fullRectPixels(PdfDocumentWriter::LayoutDpi).size();
    result.mediaBoxPt = layout.fullRectPoints().size();
    PdfPageSink sink(resources, result, result.mediaBoxPt.height(), page);
    drawPage(sink, page, QRectF(QPointF(0, 0), QSizeF(sheetPx)));
    result.content = pdfinternal::deflateBytes(sink.content(), pdfinternal::PageDeflateLevel);
    return result;
}

} // namespace colvane

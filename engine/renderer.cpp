#include "engine/renderer.h"

#include "engine/logo.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>

namespace colvane {

namespace {

constexpr double FormMmPerInch = 25.0;
constexpr double PointsPerInch = 72.0;
constexpr int ImageCacheCostKb = 128 * 1024; // decoded pictures kept, in KiB
constexpr int ImageAllocationLimitMb = 512;

// Decoded pictures by path, shared by all threads; QImage copies are safe to draw concurrently.
class ImageCache
{
public:
    QImage image(const QString& path)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (const QImage* cached = m_cache.object(path))
                return *cached;
        }
        QImage decoded = decode(path);
        QMutexLocker lock(&m_mutex);
        const int costKb = int(qMax<qsizetype>(1, decoded.sizeInBytes() / 1024));
        m_cache.insert(path, new QImage(decoded), costKb);
        return decoded;
    }

private:
    static QImage decode(const QString& path)
    {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(ImageAllocationLimitMb);
        QString format = QString::fromLatin1(reader.format()).toLower();
        if (format == QLatin1String("jpg"))
            format = QStringLiteral("jpeg");
        if (!pictureFormats().contains(format))
            return {};
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > MaxPicturePixels || size.height() > MaxPicturePixels))
            return {};
        QImage image = reader.read();
        if (image.width() > MaxPicturePixels || image.height() > MaxPicturePixels)
            return {};
        return image;
    }

    QMutex m_mutex;
    QCache<QString, QImage> m_cache{ImageCacheCostKb};
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

QFont makeFont(const QString& family, int weight, double pixelSize, QPaintDevice* device)
{
    QFont font(substituteFamily(family));
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    // Fractional sizes: point size in the device's own resolution gives the wanted pixels.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    font.setPointSizeF(qMax(0.01, pixelSize * PointsPerInch / (dpi > 0 ? dpi : 96.0)));
    font.setKerning(false); // advances add up exactly, so decimal points line up
    return font;
}

// The fonts of one page, resolved once per distinct size and weight.
class PageFonts
{
public:
    PageFonts(const QString& family, QPaintDevice* device) : m_family(family), m_device(device) {}

    struct Entry
    {
        QFont font;            // resolved for the device
        QFontMetricsF metrics; // for texts the raw font cannot show alone
        QRawFont raw;          // the primary face: exact, unshaped advances
    };

    const Entry& get(int weight, double pixelSize)
    {
        const Key key{weight, pixelSize};
        auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd()) {
            QFont font = makeFont(m_family, weight, pixelSize, m_device);
            if (m_device)
                font = QFont(font, m_device);
            QFontMetricsF metrics = m_device ? QFontMetricsF(font, m_device) : QFontMetricsF(font);
            it = m_entries.insert(key, Entry{font, metrics, QRawFont::fromFont(font)});
        }
        return *it;
    }

private:
    struct Key
    {
        int weight;
        double pixelSize;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHashMulti(seed, k.weight, k.pixelSize);
    }

    QString m_family;
    QPaintDevice* m_device;
    QHash<Key, Entry> m_entries;
};

// Glyphs of a simple text in the primary face, with their pen positions from the text's start.
// Empty when the text needs shaping or the face lacks a glyph.
struct Glyphs
{
    QList<quint32> indexes;
    QList<QPointF> positions;
    double advance = 0;
};

Glyphs glyphsFor(const QRawFont& raw, const QString& text)
{
    Glyphs g;
    if (!raw.isValid() || text.isEmpty() || needsShaping(text))
        return g;
    const int n = int(text.size());
    g.indexes.resize(n);
    int count = n;
    if (!raw.glyphIndexesForChars(text.constData(), n, g.indexes.data(), &count) || count != n ||
        std::find(g.indexes.cbegin(), g.indexes.cend(), 0u) != g.indexes.cend())
        return Glyphs{}; // missing glyph, or surrogates
    QVarLengthArray<QPointF, 64> advances(n);
    if (!raw.advancesForGlyphIndexes(g.indexes.constData(), advances.data(), n,
                                     QRawFont::UseDesignMetrics))
        return Glyphs{};
    g.positions.resize(n);
    for (int i = 0; i < n; ++i) {
        g.positions[i] = QPointF(g.advance, 0);
        g.advance += advances[i].x();
    }
    return g;
}

// What each glyph of `runs` shows: the characters of the grapheme cluster it first appears in.
QList<QStringList> glyphTextsOf(const QString& text, const QList<QGlyphRun>& runs,
                                QTextLayout& layout)
{
    QHash<QPair<QString, quint32>, QString> shown; // (face, glyph) -> characters
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = graphemes.toNextBoundary();
        if (to <= from)
            to = text.size();
        const QString cluster = text.mid(from, to - from);
        for (const QGlyphRun& run : layout.glyphRuns(int(from), int(to - from))) {
            const QString face = run.rawFont().familyName() + run.rawFont().styleName();
            for (const quint32 glyph : run.glyphIndexes())
                if (!shown.contains({face, glyph})) {
                    shown.insert({face, glyph}, cluster);
                    break; // the cluster's characters go on its first new glyph
                }
        }
        from = to;
    }
    QList<QStringList> texts;
    for (const QGlyphRun& run : runs) {
        const QString face = run.rawFont().familyName() + run.rawFont().styleName();
        QStringList perGlyph;
        for (const quint32 glyph : run.glyphIndexes())
            perGlyph.append(shown.take({face, glyph}));
        texts.append(perGlyph);
    }
    return texts;
}

// A text that needs shaping, laid out by Qt's text layout in the entry's font with design
// metrics, from x 0 on a baseline at y 0 whatever its direction.
struct Shaped
{
    QList<QGlyphRun> runs;
    double advance = 0;
    double pointOffset = 0;        // where the first '.' starts; the advance when there is none
    QList<QStringList> glyphTexts; // what each glyph of each run shows
};

Shaped shape(const QString& text, const PageFonts::Entry& entry, QPaintDevice* device)
{
    Shaped s;
    QTextLayout layout(text, entry.font, device);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return s;
    }
    line.setLineWidth(std::numeric_limits<float>::max() / 4);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    s.advance = line.naturalTextWidth();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    s.pointOffset = point < 0 ? s.advance : line.cursorToX(int(point));
    const double baseline = line.ascent();
    for (QGlyphRun run : layout.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= baseline;
        run.setPositions(positions);
        s.runs.append(run);
    }
    s.glyphTexts = glyphTextsOf(text, s.runs, layout);
    return s;
}

// Where a text goes: its box's left edge moved by the alignment of `advance`.
double alignedLeft(const PageText& text, double boxLeft, double boxWidth, double advance,
                   double pointOffset, double sx)
{
    switch (text.align) {
    case TextAlign::Left:
        break;
    case TextAlign::Right:
        if (boxWidth > 0)
            return boxLeft + boxWidth - advance;
        break;
    case TextAlign::Center:
        if (boxWidth > 0)
            return boxLeft + (boxWidth - advance) / 2;
        break;
    case TextAlign::Decimal:
        return boxLeft + text.decimalStopMm * sx - pointOffset;
    }
    return boxLeft;
}

// sx, sy: painter units per form millimetre across and down. `glyphsOut` receives the simple
// text's glyphs, `shapedOut` (when given) the shaped layout of any other text.
TextPlacement place(const PageText& text, const PageFonts::Entry& entry, double sx, double sy,
                    const QPointF& sheetOrigin, QPaintDevice* device, Glyphs* glyphsOut = nullptr,
                    Shaped* shapedOut = nullptr)
{
    const double boxLeft = sheetOrigin.x() + text.xMm * sx;
    const double boxTop = sheetOrigin.y() + text.yMm * sy;
    const double boxWidth = text.widthMm * sx;
    Glyphs glyphs = glyphsFor(entry.raw, text.text);
    const bool raw = !glyphs.indexes.isEmpty() || text.text.isEmpty();
    Shaped shaped;
    if (!raw)
        shaped = shape(text.text, entry, device);
    const double advance = raw ? glyphs.advance : shaped.advance;
    const qsizetype point = text.text.indexOf(QLatin1Char('.'));
    const double pointOffset = point < 0 ? advance
                               : raw     ? glyphs.positions.value(point).x()
                                         : shaped.pointOffset;
    const double left = alignedLeft(text, boxLeft, boxWidth, advance, pointOffset, sx);
    const double ascent = raw ? entry.raw.ascent() : entry.metrics.ascent();
    const double height = raw ? entry.raw.ascent() + entry.raw.descent() : entry.metrics.height();
    TextPlacement p;
    p.font = entry.font;
    p.baseline = QPointF(left, boxTop + ascent);
    p.rect = QRectF(left, boxTop, advance, height);
    p.decimalPointX = point < 0 ? qQNaN() : left + pointOffset;
    if (glyphsOut)
        *glyphsOut = std::move(glyphs);
    if (shapedOut)
        *shapedOut = std::move(shaped);
    return p;
}

double pixelSizeFor(const PageText& text, double pixelsPerMm)
{
    return text.pointSize / PointsPerInch * FormMmPerInch * pixelsPerMm;
}

} // namespace

QString substituteFamily(const QString& family)
{
    static const QHash<QString, QString> substitutes{
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")}};
    return substitutes.value(family.trimmed().toLower(), family);
}

bool needsShaping(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x0300)
            continue; // Latin, Latin-1, Latin Extended A and B, IPA
        if (u >= 0x0370 && u <= 0x052F && (u < 0x0483 || u > 0x0489))
            continue; // Greek and Cyrillic without their combining marks
        if (u >= 0x2000 && u <= 0x2BFF && (u < 0x200B || u > 0x200F) &&
            (u < 0x2028 || u > 0x202E) && (u < 0x2060 || u > 0x206F) && (u < 0x20D0 || u > 0x20FF))
            continue; // punctuation, currency, letterlike, arrows, maths, shapes: no marks or
                      // direction controls
        return true;
    }
    return false;
}

QImage pagePicture(const QString& path)
{
    return imageCache().image(path);
}

QRectF pictureRectMm(const PageImage& image, const QSize& picturePixels)
{
    const double wMm =
        image.widthMm > 0 ? image.widthMm : picturePixels.width() / 96.0 * FormMmPerInch;
    const double hMm =
        image.heightMm > 0 ? image.heightMm : picturePixels.height() / 96.0 * FormMmPerInch;
    return QRectF(image.xMm, image.yMm, wMm, hMm);
}

TextPlacement placeText(const PageText& text, const QString& fontFamily, double pixelsPerMm,
                        const QPointF& sheetOrigin, QPaintDevice* device)
{
    PageFonts fonts(fontFamily, device);
    return place(text, fonts.get(text.weight, pixelSizeFor(text, pixelsPerMm)), pixelsPerMm,
                 pixelsPerMm, sheetOrigin, device);
}

QList<PlacedRun> layoutTexts(const PageDescription& page, const QRectF& sheetRect,
                             QPaintDevice* device)
{
    QList<PlacedRun> runs;
    if (page.paperMm.isEmpty() || sheetRect.isEmpty())
        return runs;
    const double sx = sheetRect.width() / page.paperMm.width();
    const double sy = sheetRect.height() / page.paperMm.height();
    const QPointF origin = sheetRect.topLeft();
    // Text sizes follow the vertical scale; a sheet of the page's shape has sx == sy.
    // Simple texts are gathered into one run per face: a target such as a PDF pays its
    // per-call cost once per face instead of once per text.
    PageFonts fonts(page.fontFamily, device);
    QHash<const PageFonts::Entry*, qsizetype> simpleRun; // entry -> index in runs
    QList<PlacedRun> shapedRuns;
    for (const PageText& t : page.texts) {
        if (t.text.isEmpty())
            continue;
        const PageFonts::Entry& entry = fonts.get(t.weight, pixelSizeFor(t, sy));
        Glyphs glyphs;
        Shaped shaped;
        const TextPlacement p = place(t, entry, sx, sy, origin, device, &glyphs, &shaped);
        if (!glyphs.indexes.isEmpty()) {
            auto it = simpleRun.constFind(&entry);
            if (it == simpleRun.constEnd()) {
                it = simpleRun.insert(&entry, runs.size());
                PlacedRun run;
                run.font = entry.raw;
                runs.append(run);
            }
            PlacedRun& run = runs[*it];
            run.glyphs.append(glyphs.indexes);
            run.positions.reserve(run.positions.size() + glyphs.positions.size());
            for (const QPointF& pos : std::as_const(glyphs.positions))
                run.positions.append(p.baseline + pos);
            run.text.append(t.text);
            continue;
        }
        for (qsizetype i = 0; i < shaped.runs.size(); ++i) {
            const QGlyphRun& g = shaped.runs.at(i);
            PlacedRun run;
            run.font = g.rawFont();
            run.glyphs = g.glyphIndexes();
            run.positions = g.positions();
            for (QPointF& pos : run.positions)
                pos += p.baseline;
            run.text = t.text;
            run.glyphTexts = shaped.glyphTexts.value(i);
            run.shaped = true;
            shapedRuns.append(run);
        }
    }
    runs.append(shapedRuns);
    return runs;
}

void renderPage(QPainter& painter, const PageDescription& page, const QRectF& sheetRect)
{
    if (page.paperMm.isEmpty() || sheetRect.isEmpty())
        return;
    const double sx = sheetRect.width() / page.paperMm.width();
    const double sy = sheetRect.height() / page.paperMm.height();
    const QPointF origin = sheetRect.topLeft();
    auto at = [&](double xMm, double yMm) {
        return QPointF(origin.x() + xMm * sx, origin.y() + yMm * sy);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (const PageImage& im : page.images) {
        const QImage image = imageCache().image(im.path);
        if (image.isNull())
            continue;
        const QRectF mm = pictureRectMm(im, image.size());
        painter.drawImage(QRectF(at(mm.x(), mm.y()), QSizeF(mm.width() * sx, mm.height() * sy)),
                          image);
    }

    QPen pen(Qt::black);
    pen.setWidth(0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const PageRule& r : page.rules)
        painter.drawLine(at(r.x1Mm, r.y1Mm), at(r.x2Mm, r.y2Mm));

    for (const PlacedRun& placed : layoutTexts(page, sheetRect, painter.device())) {
        QGlyphRun run;
        run.setRawFont(placed.font);
        run.setGlyphIndexes(placed.glyphs);
        run.setPositions(placed.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    painter.restore();
}

} // namespace colvane

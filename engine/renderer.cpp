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
#include <cmath>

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

// Glyphs of a text in the primary face, with their pen positions from the text's start.
// Empty when the face lacks a glyph (the text then goes through full shaping and fallback).
struct Glyphs
{
    QList<quint32> indexes;
    QList<QPointF> positions;
    double advance = 0;
};

Glyphs glyphsFor(const QRawFont& raw, const QString& text)
{
    Glyphs g;
    if (!raw.isValid())
        return g;
    g.indexes = raw.glyphIndexesForString(text);
    if (g.indexes.contains(0u) || g.indexes.size() != text.size()) // missing glyph, or surrogates
        return Glyphs{};
    const QList<QPointF> advances =
        raw.advancesForGlyphIndexes(g.indexes, QRawFont::UseDesignMetrics);
    g.positions.reserve(advances.size());
    for (const QPointF& a : advances) {
        g.positions.append(QPointF(g.advance, 0));
        g.advance += a.x();
    }
    return g;
}

// sx, sy: painter units per form millimetre across and down.
TextPlacement place(const PageText& text, const PageFonts::Entry& entry, double sx, double sy,
                    const QPointF& sheetOrigin, Glyphs* glyphsOut = nullptr)
{
    const double boxLeft = sheetOrigin.x() + text.xMm * sx;
    const double boxTop = sheetOrigin.y() + text.yMm * sy;
    const double boxWidth = text.widthMm * sx;
    Glyphs glyphs = glyphsFor(entry.raw, text.text);
    const bool raw = !glyphs.indexes.isEmpty() || text.text.isEmpty();
    const double advance = raw ? glyphs.advance : entry.metrics.horizontalAdvance(text.text);
    const qsizetype point = text.text.indexOf(QLatin1Char('.'));
    const double pointOffset = point < 0 ? advance
                               : raw     ? glyphs.positions.value(point).x()
                                         : entry.metrics.horizontalAdvance(text.text.left(point));
    double left = boxLeft;
    switch (text.align) {
    case TextAlign::Left:
        break;
    case TextAlign::Right:
        if (boxWidth > 0)
            left = boxLeft + boxWidth - advance;
        break;
    case TextAlign::Center:
        if (boxWidth > 0)
            left = boxLeft + (boxWidth - advance) / 2;
        break;
    case TextAlign::Decimal:
        left = boxLeft + text.decimalStopMm * sx - pointOffset;
        break;
    }
    const double ascent = raw ? entry.raw.ascent() : entry.metrics.ascent();
    const double height = raw ? entry.raw.ascent() + entry.raw.descent() : entry.metrics.height();
    TextPlacement p;
    p.font = entry.font;
    p.baseline = QPointF(left, boxTop + ascent);
    p.rect = QRectF(left, boxTop, advance, height);
    p.decimalPointX = point < 0 ? qQNaN() : left + pointOffset;
    if (glyphsOut)
        *glyphsOut = std::move(glyphs);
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

TextPlacement placeText(const PageText& text, const QString& fontFamily, double pixelsPerMm,
                        const QPointF& sheetOrigin, QPaintDevice* device)
{
    PageFonts fonts(fontFamily, device);
    return place(text, fonts.get(text.weight, pixelSizeFor(text, pixelsPerMm)), pixelsPerMm,
                 pixelsPerMm, sheetOrigin);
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
        const double wMm = im.widthMm > 0 ? im.widthMm : image.width() / 96.0 * FormMmPerInch;
        const double hMm = im.heightMm > 0 ? im.heightMm : image.height() / 96.0 * FormMmPerInch;
        painter.drawImage(QRectF(at(im.xMm, im.yMm), QSizeF(wMm * sx, hMm * sy)), image);
    }

    QPen pen(Qt::black);
    pen.setWidth(0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const PageRule& r : page.rules)
        painter.drawLine(at(r.x1Mm, r.y1Mm), at(r.x2Mm, r.y2Mm));

    // Text sizes follow the vertical scale; a sheet of the page's shape has sx == sy.
    // Texts in the primary face are gathered into one glyph run per font, drawn at the end:
    // a target such as a PDF pays its per-call cost once per font instead of once per text.
    PageFonts fonts(page.fontFamily, painter.device());
    struct Batch
    {
        QList<quint32> indexes;
        QList<QPointF> positions; // painter coordinates of each glyph's pen position
    };
    QHash<const PageFonts::Entry*, Batch> batches;
    QList<const PageFonts::Entry*> batchOrder;
    for (const PageText& t : page.texts) {
        if (t.text.isEmpty())
            continue;
        const PageFonts::Entry& entry = fonts.get(t.weight, pixelSizeFor(t, sy));
        Glyphs glyphs;
        const TextPlacement p = place(t, entry, sx, sy, origin, &glyphs);
        if (!glyphs.indexes.isEmpty()) {
            auto it = batches.find(&entry);
            if (it == batches.end()) {
                it = batches.insert(&entry, Batch{});
                batchOrder.append(&entry);
            }
            it->indexes.append(glyphs.indexes);
            for (const QPointF& pos : glyphs.positions)
                it->positions.append(p.baseline + pos);
        } else {
            painter.setFont(p.font);
            painter.drawText(p.baseline, t.text);
        }
    }
    for (const PageFonts::Entry* entry : batchOrder) {
        const Batch& b = batches.value(entry);
        QGlyphRun run;
        run.setRawFont(entry->raw);
        run.setGlyphIndexes(b.indexes);
        run.setPositions(b.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    painter.restore();
}

} // namespace colvane

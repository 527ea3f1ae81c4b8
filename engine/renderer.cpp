#include "engine/renderer.h"

#include "engine/logo.h"
#include "platform/formunits.h"

#include <QCache>
#include <QCoreApplication>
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
#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace colvane {

namespace {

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

// Characters below this code have their glyph and advance kept per face (Latin, Latin-1,
// Latin Extended A and B): the texts of most reports never ask the face for them again.
constexpr char16_t CachedChars = 0x250;

// Faces as a layout uses them: resolved for a device's resolution at one size and weight.
struct FaceEntry
{
    QFont font;            // resolved for the device
    QFontMetricsF metrics; // for texts the raw font cannot show alone
    QRawFont raw;          // the primary face: exact, unshaped advances
    // Per cached character: 0 unknown yet, 1 the face lacks it, 2 known (glyph, advance).
    std::array<quint8, CachedChars> state{};
    std::array<quint32, CachedChars> glyph{};
    std::array<double, CachedChars> advance{};

    double rawAscent = 0; // raw.ascent()

    FaceEntry(const QFont& f, const QFontMetricsF& m, const QRawFont& r)
        : font(f), metrics(m), raw(r), rawAscent(r.isValid() ? r.ascent() : 0)
    {
    }
    // Fills the characters of `text` that are not known yet; false when one is not cached.
    bool learn(const QChar* text, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c >= CachedChars)
                return false;
            if (state[c] != 0)
                continue;
            const QChar ch(c);
            quint32 g = 0;
            int count = 1;
            QPointF a;
            if (raw.glyphIndexesForChars(&ch, 1, &g, &count) && count == 1 && g != 0 &&
                raw.advancesForGlyphIndexes(&g, &a, 1, QRawFont::UseDesignMetrics)) {
                glyph[c] = g;
                advance[c] = a.x();
                state[c] = 2;
            } else {
                state[c] = 1;
            }
        }
        return true;
    }
    // Whether the face shows every character of `text` from its cache (learning those not
    // seen yet): a simple text laid out glyph by glyph without asking the face.
    bool covers(const QString& text)
    {
        if (!raw.isValid() || text.isEmpty() || !learn(text.constData(), text.size()))
            return false;
        return std::all_of(text.cbegin(), text.cend(),
                           [this](QChar c) { return state[c.unicode()] == 2; });
    }
    // A covered text's advance, and where its first '.' starts (the advance when it has none).
    double measure(const QString& text, double* pointOffset) const
    {
        double pen = 0;
        *pointOffset = -1;
        for (const QChar c : text) {
            if (c == u'.' && *pointOffset < 0)
                *pointOffset = pen;
            pen += advance[c.unicode()];
        }
        if (*pointOffset < 0)
            *pointOffset = pen;
        return pen;
    }
    // A covered text's glyphs, their pen positions on the baseline from `start` and their
    // advances, into arrays of its length.
    void put(const QString& text, QPointF start, quint32* glyphs, QPointF* positions,
             double* advances) const
    {
        double pen = 0; // from the text's start
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            glyphs[i] = glyph[c];
            positions[i] = QPointF(start.x() + pen, start.y());
            advances[i] = advance[c];
            pen += advance[c];
        }
    }
};

// The faces that layouts of one thread have resolved, kept across pages: resolving a font and
// making its raw font goes through the font database (one lock for every thread) and costs
// more than laying out a page. A QRawFont belongs to the thread that made it, hence one cache
// per thread. Bounded: past MaxFaces it starts again (between layouts, never during one).
class FaceCache
{
public:
    static constexpr size_t MaxFaces = 64;

    static FaceCache& ofThisThread()
    {
        thread_local FaceCache cache;
        // The application thread's faces must go before the application's font database does
        // (once for each application object a program makes).
        thread_local QCoreApplication* cleanedWith = nullptr;
        if (QCoreApplication* app = QCoreApplication::instance();
            app && app != cleanedWith && app->thread() == QThread::currentThread()) {
            cleanedWith = app;
            qAddPostRoutine([] {
                FaceCache& self = FaceCache::ofThisThread();
                self.m_entries.clear();
                cleanedWith = nullptr;
            });
        }
        return cache;
    }

    // Called before a layout starts: entries stay put while it runs.
    void trim()
    {
        if (m_entries.size() > MaxFaces)
            m_entries.clear();
    }

    FaceEntry& get(const QString& family, QPaintDevice* device, int weight, double pixelSize)
    {
        Key key{family, weight, pixelSize, device ? device->logicalDpiX() : 0,
                device ? device->logicalDpiY() : 0};
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            QFont font = makeFont(family, weight, pixelSize, device);
            if (device)
                font = QFont(font, device);
            QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
            it = m_entries
                     .emplace(std::move(key),
                              std::make_unique<FaceEntry>(font, metrics, QRawFont::fromFont(font)))
                     .first;
        }
        return *it->second;
    }

private:
    struct Key
    {
        QString family;
        int weight;
        double pixelSize;
        int dpiX, dpiY;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const
        {
            return qHashMulti(0, k.family, k.weight, k.pixelSize, k.dpiX, k.dpiY);
        }
    };
    std::unordered_map<Key, std::unique_ptr<FaceEntry>, KeyHash> m_entries;
};

// The fonts of one page, by size and weight, from the thread's face cache.
class PageFonts
{
public:
    using Entry = FaceEntry;
    PageFonts(const QString& family, QPaintDevice* device)
        : m_family(family), m_device(device), m_cache(FaceCache::ofThisThread())
    {
        m_cache.trim();
    }

    Entry& get(int weight, double pixelSize)
    {
        for (const Recent& r : m_recent) // a page has a few sizes and weights
            if (r.weight == weight && r.pixelSize == pixelSize)
                return *r.entry;
        Entry& entry = m_cache.get(m_family, m_device, weight, pixelSize);
        m_recent.append({weight, pixelSize, &entry});
        return entry;
    }

private:
    struct Recent
    {
        int weight;
        double pixelSize;
        Entry* entry;
    };
    QVarLengthArray<Recent, 8> m_recent;
    QString m_family;
    QPaintDevice* m_device;
    FaceCache& m_cache;
};

// Glyphs of a simple text in the primary face, with their pen positions from the text's start.
// Empty when the text needs shaping or the face lacks a glyph.
struct Glyphs
{
    QList<quint32> indexes;
    QList<QPointF> positions;
    QList<double> advances;
    double advance = 0;
};

Glyphs glyphsFor(FaceEntry& face, const QString& text)
{
    Glyphs g;
    const QRawFont& raw = face.raw;
    if (!raw.isValid() || text.isEmpty())
        return g;
    const int n = int(text.size());
    if (face.covers(text)) {
        g.indexes.resize(n);
        g.positions.resize(n);
        g.advances.resize(n);
        face.put(text, QPointF(0, 0), g.indexes.data(), g.positions.data(), g.advances.data());
        double pointOffset;
        g.advance = face.measure(text, &pointOffset);
        return g;
    }
    if (needsShaping(text))
        return g;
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
    g.advances.resize(n);
    for (int i = 0; i < n; ++i) {
        g.positions[i] = QPointF(g.advance, 0);
        g.advances[i] = advances[i].x();
        g.advance += advances[i].x();
    }
    return g;
}

// What each glyph of `runs` shows: each grapheme cluster's characters go on the cluster's
// first glyph, nothing on its others. Occurrences of one glyph take the clusters that show it
// in the order the text reads.
QList<QStringList> glyphTextsOf(const QString& text, const QList<QGlyphRun>& runs,
                                QTextLayout& layout)
{
    QHash<QPair<QString, quint32>, QStringList> shown; // (face, glyph) -> texts, in turn
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    QList<QPair<QString, quint32>> previousKeys;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = graphemes.toNextBoundary();
        if (to <= from)
            to = text.size();
        const QString cluster = text.mid(from, to - from);
        QList<QPair<QString, quint32>> keys;
        for (const QGlyphRun& run : layout.glyphRuns(int(from), int(to - from))) {
            const QString face = run.rawFont().familyName() + run.rawFont().styleName();
            for (const quint32 glyph : run.glyphIndexes())
                keys.append({face, glyph});
        }
        if (!keys.isEmpty() && keys == previousKeys) {
            // A ligature over several clusters: its glyph shows all of them.
            shown[keys.first()].last() += cluster;
        } else {
            for (qsizetype i = 0; i < keys.size(); ++i)
                shown[keys.at(i)].append(i == 0 ? cluster : QString());
        }
        previousKeys = keys;
        from = to;
    }
    QList<QStringList> texts;
    for (const QGlyphRun& run : runs) {
        const QString face = run.rawFont().familyName() + run.rawFont().styleName();
        QStringList perGlyph;
        for (const quint32 glyph : run.glyphIndexes()) {
            QStringList& queue = shown[{face, glyph}];
            perGlyph.append(queue.isEmpty() ? QString() : queue.takeFirst());
        }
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
TextPlacement place(const PageText& text, PageFonts::Entry& entry, double sx, double sy,
                    const QPointF& sheetOrigin, QPaintDevice* device, Glyphs* glyphsOut = nullptr,
                    Shaped* shapedOut = nullptr)
{
    const double boxLeft = sheetOrigin.x() + text.xMm * sx;
    const double boxTop = sheetOrigin.y() + text.yMm * sy;
    const double boxWidth = text.widthMm * sx;
    Glyphs glyphs = glyphsFor(entry, text.text);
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
    qsizetype pageChars = 0;
    for (const PageText& t : page.texts)
        pageChars += t.text.size();
    QList<PlacedRun> shapedRuns;
    for (const PageText& t : page.texts) {
        if (t.text.isEmpty())
            continue;
        PageFonts::Entry& entry = fonts.get(t.weight, pixelSizeFor(t, sy));
        const auto simpleRunOf = [&]() -> PlacedRun& {
            auto it = simpleRun.constFind(&entry);
            if (it == simpleRun.constEnd()) {
                it = simpleRun.insert(&entry, runs.size());
                PlacedRun run;
                run.font = entry.raw;
                // Room for every text of the page at once: runs grow without copying.
                run.glyphs.reserve(pageChars);
                run.positions.reserve(pageChars);
                run.advances.reserve(pageChars);
                run.text.reserve(pageChars);
                runs.append(std::move(run));
            }
            return runs[*it];
        };
        // The common case: every character cached for the face. The same placement as
        // place() below, without building the text's glyphs apart first.
        if (entry.covers(t.text)) {
            double pointOffset;
            const double advance = entry.measure(t.text, &pointOffset);
            const double left =
                alignedLeft(t, origin.x() + t.xMm * sx, t.widthMm * sx, advance, pointOffset, sx);
            PlacedRun& run = simpleRunOf();
            const qsizetype at = run.glyphs.size();
            run.glyphs.resize(at + t.text.size());
            run.positions.resize(at + t.text.size());
            run.advances.resize(at + t.text.size());
            entry.put(t.text, QPointF(left, origin.y() + t.yMm * sy + entry.rawAscent),
                      run.glyphs.data() + at, run.positions.data() + at, run.advances.data() + at);
            run.text.append(t.text);
            continue;
        }
        Glyphs glyphs;
        Shaped shaped;
        const TextPlacement p = place(t, entry, sx, sy, origin, device, &glyphs, &shaped);
        if (!glyphs.indexes.isEmpty()) {
            PlacedRun& run = simpleRunOf();
            run.glyphs.append(glyphs.indexes);
            run.advances.append(glyphs.advances);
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

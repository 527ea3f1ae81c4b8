// SPDX-License-Identifier: MIT
#include "engine/renderer.h"

#include "engine/drawsink.h"
#include "engine/logo.h"
#include "platform/formunits.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <tuple>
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

// Whether `face` is a font file that a PDF can embed (an OpenType or TrueType face), not a
// stand-in that Qt draws boxes with when no face has a script, nor a Type 1 file.
bool isEmbeddableFace(const QRawFont& face)
{
    return face.isValid() && !face.fontTable("head").isEmpty() && !face.fontTable("maxp").isEmpty();
}

} // namespace

bool hasNoPicture(char32_t c)
{
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x180B && c <= 0x180F))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

namespace {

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
    bool usable = false;  // whether `raw` can be drawn and embedded (isEmbeddableFace)
    int weight = 0;       // as asked of the cache
    double pixelSize = 0;
    // What stands in for a character no face has, found on first use (replacementFace()).
    bool replacementKnown = false;
    QRawFont replacement; // invalid when no face has a mark to show
    quint32 replacementGlyph = 0;

    FaceEntry(const QFont& f, const QFontMetricsF& m, const QRawFont& r)
        : font(f), metrics(m), raw(r), rawAscent(r.isValid() ? r.ascent() : 0),
          usable(isEmbeddableFace(r))
    {
    }
    // Fills the characters of `text` that are not known yet; false when one is not cached.
    bool learn(const QChar* text, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c >= CachedChars)
                return false;
            if (state[c] == 0)
                learnChar(c);
        }
        return true;
    }
    void learnChar(char16_t c)
    {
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
    // covers() and measure() in one pass over the text: false when the face does not show
    // every character from its cache.
    bool measureCovered(const QString& text, double* advanceOut, double* pointOffset)
    {
        if (!usable || text.isEmpty())
            return false;
        double pen = 0;
        double point = -1;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c >= CachedChars)
                return false;
            if (state[c] == 0)
                learnChar(c);
            if (state[c] != 2)
                return false;
            if (c == u'.' && point < 0)
                point = pen;
            pen += advance[c];
        }
        *pointOffset = point < 0 ? pen : point;
        *advanceOut = pen;
        return true;
    }
    // Whether the face shows every character of `text` from its cache (learning those not
    // seen yet): a simple text laid out glyph by glyph without asking the face.
    bool covers(const QString& text)
    {
        if (!usable || text.isEmpty() || !learn(text.constData(), text.size()))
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
             double* advances, char16_t* chars = nullptr) const
    {
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        double pen = 0; // from the text's start
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = in[i];
            glyphs[i] = glyph[c];
            positions[i] = QPointF(start.x() + pen, start.y());
            advances[i] = advance[c];
            if (chars)
                chars[i] = c;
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
                self.m_probes.clear();
                self.m_probesMade = false;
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
            const auto resolve = [&](const QString& name) {
                QFont font = makeFont(name, weight, pixelSize, device);
                return device ? QFont(font, device) : font;
            };
            QFont font = resolve(family);
            QRawFont raw = QRawFont::fromFont(font);
            if (!isEmbeddableFace(raw)) {
                // A face a PDF cannot embed (a Type 1 file) gives way to one that draws alike.
                if (const QString other = embeddableFamilyFor(family, weight); !other.isEmpty()) {
                    font = resolve(other);
                    raw = QRawFont::fromFont(font);
                }
            }
            QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
            it = m_entries.emplace(std::move(key), std::make_unique<FaceEntry>(font, metrics, raw))
                     .first;
            it->second->weight = weight;
            it->second->pixelSize = pixelSize;
        }
        return *it->second;
    }

    // One face of every installed family that can be embedded, in family order, for asking
    // which of them has a character (made once per thread).
    // The family to draw `family` with when its face cannot be embedded at a size that every
    // face can be drawn at (below a pixel or so, Qt draws with boxes whatever the family):
    // another foundry's file of the same family (Type 1 families often come as OpenType
    // too), else the general font, else the first embeddable family. Empty when the family's
    // own face can be embedded, or none can.
    QString embeddableFamilyFor(const QString& family, int weight)
    {
        constexpr double ProbePixels = 48;
        const auto embeddable = [weight](const QString& name) {
            return isEmbeddableFace(
                QRawFont::fromFont(makeFont(name, weight, ProbePixels, nullptr)));
        };
        if (embeddable(family))
            return {};
        const QString resolved = QFontInfo(makeFont(family, weight, ProbePixels, nullptr)).family();
        QStringList names;
        const QString foundryOf = resolved + QStringLiteral(" [");
        for (const QString& name : QFontDatabase::families())
            if (name == resolved || name.startsWith(foundryOf))
                names.append(name);
        names.append(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        for (const QString& name : std::as_const(names))
            if (embeddable(name))
                return name;
        return probes().empty() ? QString() : probes().front().family;
    }

    struct Probe
    {
        QString family; // as the font database names it
        QRawFont face;
    };
    const std::vector<Probe>& probes()
    {
        if (!m_probesMade) {
            m_probesMade = true;
            QStringList families = QFontDatabase::families();
            families.sort(Qt::CaseInsensitive);
            for (const QString& family : std::as_const(families)) {
                QRawFont raw = QRawFont::fromFont(QFont(family));
                if (isEmbeddableFace(raw))
                    m_probes.push_back({family, std::move(raw)});
            }
        }
        return m_probes;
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
    std::vector<Probe> m_probes;
    bool m_probesMade = false;
};

// Which installed face has a character, and the characters no face has: for the process
// (faces are found by family name, which every thread can use). Thread-safe.
class CharacterFaces
{
public:
    static CharacterFaces& instance()
    {
        static CharacterFaces faces;
        return faces;
    }

    // The family of an embeddable face that has `c`, asking the thread's probes the first
    // time; empty when none has it.
    QString familyWith(char32_t c, FaceCache& cache)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (const auto it = m_families.constFind(c); it != m_families.constEnd())
                return *it;
        }
        QString family;
        for (const FaceCache::Probe& probe : cache.probes()) {
            if (probe.face.supportsCharacter(uint(c))) {
                family = probe.family;
                break;
            }
        }
        QMutexLocker lock(&m_mutex);
        if (m_families.size() >= MaxKept)
            m_families.clear();
        m_families.insert(c, family);
        return family;
    }

    void noteMissing(char32_t c)
    {
        QMutexLocker lock(&m_mutex);
        if (m_missing.size() < MaxKept)
            m_missing.insert(c);
    }
    QList<char32_t> takeMissing()
    {
        QMutexLocker lock(&m_mutex);
        QList<char32_t> missing(m_missing.cbegin(), m_missing.cend());
        m_missing.clear();
        std::sort(missing.begin(), missing.end());
        return missing;
    }

private:
    static constexpr qsizetype MaxKept = 65536; // characters remembered, each set
    QMutex m_mutex;
    QHash<char32_t, QString> m_families;
    QSet<char32_t> m_missing;
};

// The glyph of `face` for `c`; 0 when the face has none.
quint32 glyphOf(const QRawFont& face, char32_t c)
{
    const QList<quint32> glyphs = face.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 ? glyphs.first() : 0;
}

// What `entry` draws for a character that no face has: U+FFFD from the face itself or the
// first face that has it, else the face's '?'; no glyph when none of them exists.
void findReplacement(FaceEntry& entry, FaceCache& cache, QPaintDevice* device)
{
    if (entry.replacementKnown)
        return;
    entry.replacementKnown = true;
    const auto use = [&entry](const QRawFont& face, char32_t c) {
        const quint32 glyph = isEmbeddableFace(face) ? glyphOf(face, c) : 0;
        if (glyph != 0) {
            entry.replacement = face;
            entry.replacementGlyph = glyph;
        }
        return glyph != 0;
    };
    if (use(entry.raw, QChar::ReplacementCharacter))
        return;
    const QString family =
        CharacterFaces::instance().familyWith(QChar::ReplacementCharacter, cache);
    if (!family.isEmpty() && use(cache.get(family, device, entry.weight, entry.pixelSize).raw,
                                 QChar::ReplacementCharacter))
        return;
    use(entry.raw, U'?');
}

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
    if (!face.usable || text.isEmpty())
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

// The faces of one shaped text's runs, each asked once whether it can be drawn and embedded.
class RunFaces
{
public:
    struct Face
    {
        QRawFont font;
        bool usable = false; // an embeddable face (not Qt's stand-in for a missing script)
        QString key;         // family and style; empty for a face that is not usable
    };
    const Face& of(const QRawFont& font)
    {
        for (const Face& face : m_faces)
            if (face.font == font)
                return face;
        Face face{font, isEmbeddableFace(font), QString()};
        if (face.usable)
            face.key = font.familyName() + QLatin1Char('|') + font.styleName();
        m_faces.push_back(std::move(face));
        return m_faces.back();
    }

private:
    std::deque<Face> m_faces; // references stay valid as faces are added
};

// A grapheme cluster that the layout could not show in full: a glyph of it is .notdef or
// comes from a face that cannot be drawn.
struct MissingCluster
{
    QString text;
    qsizetype offset = 0;  // where the cluster starts in the text
    QPointF position;      // the first missing glyph's pen position, layout coordinates
    QList<QRawFont> faces; // the usable faces that show the rest of it
};

// Whether glyph `glyph` of `face` shows nothing of its own: .notdef or a face not usable.
bool isMissing(const RunFaces::Face& face, quint32 glyph)
{
    return !face.usable || glyph == 0;
}

// The grapheme clusters of `text` that `layout` could not show in full (a glyph of them is
// .notdef or comes from a face that cannot be drawn), in the order the text reads.
QList<MissingCluster> missingClustersOf(const QString& text, QTextLayout& layout, RunFaces& faces)
{
    QList<MissingCluster> missing;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = graphemes.toNextBoundary();
        if (to <= from)
            to = text.size();
        std::optional<MissingCluster> lacking;
        QList<QRawFont> clusterFaces;
        for (const QGlyphRun& run : layout.glyphRuns(int(from), int(to - from))) {
            const RunFaces::Face& face = faces.of(run.rawFont());
            const QList<quint32> glyphs = run.glyphIndexes();
            for (qsizetype i = 0; i < glyphs.size() && !lacking; ++i)
                if (isMissing(face, glyphs.at(i)))
                    lacking = MissingCluster{
                        text.mid(from, to - from), from, run.positions().value(i), {}};
            if (face.usable && !clusterFaces.contains(face.font))
                clusterFaces.append(face.font);
        }
        if (lacking) {
            lacking->faces = clusterFaces;
            missing.append(*lacking);
        }
        from = to;
    }
    return missing;
}

// Glyphs that draw what the layout could not (showMissing), in layout coordinates, each with
// the missing cluster it belongs to.
struct ExtraRun
{
    QGlyphRun run;
    QList<qsizetype> offsets; // by glyph: where its cluster starts in the text
    bool standsIn = false;    // replacement marks of characters that no installed face has
};

// Puts the glyphs of `runs` and `extras` in the order the text reads, by the grapheme cluster
// each shows (a cluster's glyphs go from left to right), as runs of consecutive glyphs of one
// face, and says what each glyph shows: a cluster's characters on its first glyph, nothing on
// its others; a ligature over several clusters shows all of them. Pen positions travel with
// their glyphs, so the glyphs draw as before. The runs are those of `layout` as it laid out
// `text`, less the glyphs that no face can draw; the extras' glyphs take the place of the
// missing clusters they draw. `standsIn` receives, by run, whether its glyphs are replacement
// marks (a run never mixes them with other glyphs).
QList<QStringList> putInReadingOrder(const QString& text, QList<QGlyphRun>& runs,
                                     const std::vector<ExtraRun>& extras, QTextLayout& layout,
                                     RunFaces& faces, QList<bool>& standsIn)
{
    // A face by its key: empty for one that cannot be drawn, whose glyphs `runs` never hold.
    const auto faceOf = [&faces](const QGlyphRun& run) { return faces.of(run.rawFont()).key; };
    // Each glyph of `runs` by face and glyph index: where it stands, and which it is.
    struct Slot
    {
        QPointF at;
        qsizetype run, index;
    };
    QHash<QPair<QString, quint32>, QList<Slot>> slots;
    QList<QList<qsizetype>> clusterOf; // by run and glyph; -1: not found in any cluster
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const QString face = faceOf(runs.at(r));
        const QList<quint32> glyphs = runs.at(r).glyphIndexes();
        const QList<QPointF> positions = runs.at(r).positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            slots[{face, glyphs.at(i)}].append({positions.value(i), r, i});
        clusterOf.append(QList<qsizetype>(glyphs.size(), -1));
    }
    QStringList clusterTexts;
    QHash<qsizetype, qsizetype> clusterAt; // by where a grapheme cluster starts in the text
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    QList<std::tuple<QString, quint32, QPointF>> previous;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = graphemes.toNextBoundary();
        if (to <= from)
            to = text.size();
        const QString cluster = text.mid(from, to - from);
        QList<std::tuple<QString, quint32, QPointF>> shown;
        for (const QGlyphRun& run : layout.glyphRuns(int(from), int(to - from))) {
            const QString face = faceOf(run);
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                shown.append({face, glyphs.at(i), positions.value(i)});
        }
        const qsizetype start = from;
        from = to;
        if (!shown.isEmpty() && shown == previous && !clusterTexts.isEmpty()) {
            clusterTexts.last() += cluster; // a ligature over several clusters
            clusterAt.insert(start, clusterTexts.size() - 1);
            continue;
        }
        previous = shown;
        const qsizetype k = clusterTexts.size();
        clusterTexts.append(cluster);
        clusterAt.insert(start, k);
        for (const auto& [face, glyph, at] : std::as_const(shown)) {
            for (const Slot& slot : std::as_const(slots[{face, glyph}])) {
                qsizetype& c = clusterOf[slot.run][slot.index];
                if (c < 0 && std::abs(slot.at.x() - at.x()) < 0.01 &&
                    std::abs(slot.at.y() - at.y()) < 0.01) {
                    c = k;
                    break;
                }
            }
        }
    }
    // The extras after the laid out runs, in the clusters they draw.
    QList<bool> sourceStandsIn(runs.size(), false);
    for (const ExtraRun& extra : extras) {
        runs.append(extra.run);
        sourceStandsIn.append(extra.standsIn);
        QList<qsizetype> clusters;
        for (const qsizetype offset : extra.offsets)
            clusters.append(clusterAt.value(offset, -1));
        clusterOf.append(clusters);
    }
    // Every glyph in the order the text reads, then runs again of consecutive glyphs of one
    // face.
    struct Item
    {
        qsizetype run, index, cluster;
    };
    QList<Item> items;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QList<qsizetype>& clusters = clusterOf[r];
        for (qsizetype i = 0; i < clusters.size(); ++i) {
            if (clusters.at(i) < 0) // found in no cluster: stays with the glyph before it
                clusters[i] = i > 0 ? clusters.at(i - 1) : 0;
            items.append({r, i, clusters.at(i)});
        }
    }
    // A cluster's glyphs from left to right: where the cluster starts on the line.
    const auto xOf = [&](const Item& item) {
        return runs.at(item.run).positions().value(item.index).x();
    };
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return a.cluster != b.cluster ? a.cluster < b.cluster : xOf(a) < xOf(b);
    });
    QList<QGlyphRun> ordered;
    QList<QStringList> texts;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QList<bool> given(clusterTexts.size(), false);
    qsizetype source = -1;
    const auto close = [&] {
        if (source < 0)
            return;
        QGlyphRun run = runs.at(source);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        ordered.append(run);
        standsIn.append(sourceStandsIn.at(source));
        glyphs.clear();
        positions.clear();
    };
    for (const Item& item : std::as_const(items)) {
        const QGlyphRun& from = runs.at(item.run);
        if (source < 0 || !(runs.at(source).rawFont() == from.rawFont()) ||
            sourceStandsIn.at(source) != sourceStandsIn.at(item.run)) {
            close();
            source = item.run;
            texts.append(QStringList());
        }
        glyphs.append(from.glyphIndexes().at(item.index));
        positions.append(from.positions().value(item.index));
        const bool first = item.cluster < clusterTexts.size() && !given.at(item.cluster);
        if (first)
            given[item.cluster] = true;
        texts.last().append(first ? clusterTexts.at(item.cluster) : QString());
    }
    close();
    runs = ordered;
    return texts;
}

// A text that needs shaping, laid out by Qt's text layout in the entry's font with design
// metrics, from x 0 on a baseline at y 0 whatever its direction. Every glyph is one that its
// face has (never .notdef) in a face that can be embedded.
struct Shaped
{
    QList<QGlyphRun> runs;
    double advance = 0;
    double pointOffset = 0;        // where the first '.' starts; the advance when there is none
    QList<QStringList> glyphTexts; // what each glyph of each run shows
    QList<bool> standsIn;          // by run: its glyphs are replacement marks (PlacedRun)
};

// Draws what the layout could not: each character of a missing cluster that no face of its
// runs has comes from another installed face that has it, else is the entry's replacement
// mark (and is noted as having no face), from where the cluster's missing glyph stood, in
// layout coordinates.
std::vector<ExtraRun> showMissing(const QList<MissingCluster>& clusters, FaceEntry& entry,
                                  QPaintDevice* device)
{
    FaceCache& cache = FaceCache::ofThisThread();
    CharacterFaces& characterFaces = CharacterFaces::instance();
    struct Extra
    {
        QRawFont font;
        bool standsIn;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QList<qsizetype> offsets;
    };
    std::vector<Extra> extras;
    for (const MissingCluster& cluster : clusters) {
        QPointF pen = cluster.position;
        for (const char32_t c : cluster.text.toUcs4()) {
            if (hasNoPicture(c) ||
                std::any_of(cluster.faces.cbegin(), cluster.faces.cend(),
                            [c](const QRawFont& face) { return face.supportsCharacter(uint(c)); }))
                continue;
            QRawFont font;
            quint32 glyph = 0;
            const QString family = characterFaces.familyWith(c, cache);
            if (!family.isEmpty()) {
                font = cache.get(family, device, entry.weight, entry.pixelSize).raw;
                glyph = isEmbeddableFace(font) ? glyphOf(font, c) : 0;
            }
            const bool standsIn = glyph == 0;
            if (standsIn) {
                if (family.isEmpty())
                    characterFaces.noteMissing(c);
                findReplacement(entry, cache, device);
                font = entry.replacement;
                glyph = entry.replacementGlyph;
            }
            if (glyph == 0)
                continue;
            auto extra = std::find_if(extras.begin(), extras.end(), [&](const Extra& e) {
                return e.font == font && e.standsIn == standsIn;
            });
            if (extra == extras.end()) {
                extras.push_back({font, standsIn, {}, {}, {}});
                extra = extras.end() - 1;
            }
            extra->glyphs.append(glyph);
            extra->positions.append(pen);
            extra->offsets.append(cluster.offset);
            pen.rx() +=
                font.advancesForGlyphIndexes({glyph}, QRawFont::UseDesignMetrics).value(0).x();
        }
    }
    std::vector<ExtraRun> runs;
    for (const Extra& extra : extras) {
        ExtraRun run;
        run.run.setRawFont(extra.font);
        run.run.setGlyphIndexes(extra.glyphs);
        run.run.setPositions(extra.positions);
        run.offsets = extra.offsets;
        run.standsIn = extra.standsIn;
        runs.push_back(std::move(run));
    }
    return runs;
}

Shaped shape(const QString& text, PageFonts::Entry& entry, QPaintDevice* device)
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
    const QPointF shift(0, -line.ascent());
    const QList<QGlyphRun> laidOut = layout.glyphRuns();
    RunFaces faces;
    const QList<MissingCluster> missing = missingClustersOf(text, layout, faces);
    // The glyphs that can be drawn.
    for (QGlyphRun run : laidOut) {
        const RunFaces::Face& face = faces.of(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QList<quint32> keptGlyphs;
        QList<QPointF> keptPositions;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (isMissing(face, glyphs.at(i)))
                continue;
            keptGlyphs.append(glyphs.at(i));
            keptPositions.append(positions.value(i));
        }
        if (keptGlyphs.isEmpty())
            continue;
        run.setGlyphIndexes(keptGlyphs);
        run.setPositions(keptPositions);
        s.runs.append(run);
    }
    // What the faces could not draw takes the place of its clusters.
    const std::vector<ExtraRun> extras =
        missing.isEmpty() ? std::vector<ExtraRun>() : showMissing(missing, entry, device);
    s.glyphTexts = putInReadingOrder(text, s.runs, extras, layout, faces, s.standsIn);
    for (QGlyphRun& run : s.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p += shift;
        run.setPositions(positions);
    }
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

QList<char32_t> takeCharactersWithoutFace()
{
    return CharacterFaces::instance().takeMissing();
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
    // Each text's face, and how many characters each face's texts have: a simple run is sized
    // once for every text it may receive and cut to what it got at the end.
    thread_local std::vector<PageFonts::Entry*> entriesOfThread;
    std::vector<PageFonts::Entry*>& entryOf = entriesOfThread;
    entryOf.assign(size_t(page.texts.size()), nullptr);
    struct Room
    {
        const PageFonts::Entry* entry;
        qsizetype chars;
    };
    QVarLengthArray<Room, 8> rooms;
    for (qsizetype textIndex = 0; textIndex < page.texts.size(); ++textIndex) {
        const PageText& t = page.texts.at(textIndex);
        if (t.text.isEmpty())
            continue;
        PageFonts::Entry& entry = fonts.get(t.weight, pixelSizeFor(t, sy));
        if (!entry.usable)
            continue; // too small for any face to be drawn (or no face can be embedded)
        entryOf[size_t(textIndex)] = &entry;
        auto room = std::find_if(rooms.begin(), rooms.end(),
                                 [&](const Room& r) { return r.entry == &entry; });
        if (room == rooms.end())
            rooms.append({&entry, t.text.size()});
        else
            room->chars += t.text.size();
    }
    // The simple runs (the first entries of `runs`) as they are filled.
    struct Fill
    {
        const PageFonts::Entry* entry;
        quint32* glyphs;
        QPointF* positions;
        double* advances;
        char16_t* chars;
        qsizetype used;
    };
    QVarLengthArray<Fill, 8> fills;
    qsizetype last = -1; // the fill used last: a page's texts mostly share one face in a row
    QList<PlacedRun> shapedRuns;
    for (qsizetype textIndex = 0; textIndex < page.texts.size(); ++textIndex) {
        PageFonts::Entry* const found = entryOf[size_t(textIndex)];
        if (!found)
            continue;
        PageFonts::Entry& entry = *found;
        const PageText& t = page.texts.at(textIndex);
        const auto simpleRunOf = [&]() -> Fill& {
            if (last >= 0 && fills[last].entry == &entry)
                return fills[last];
            last = std::find_if(fills.begin(), fills.end(),
                                [&](const Fill& f) { return f.entry == &entry; }) -
                   fills.begin();
            if (last == fills.size()) {
                const qsizetype chars =
                    std::find_if(rooms.begin(), rooms.end(), [&](const Room& r) {
                        return r.entry == &entry;
                    })->chars;
                PlacedRun run;
                run.font = entry.raw;
                run.glyphs.resize(chars);
                run.positions.resize(chars);
                run.advances.resize(chars);
                run.text.resize(chars);
                run.textSpans.reserve(page.texts.size());
                runs.append(std::move(run));
                PlacedRun& added = runs.last();
                fills.append({&entry, added.glyphs.data(), added.positions.data(),
                              added.advances.data(), reinterpret_cast<char16_t*>(added.text.data()),
                              0});
            }
            return fills[last];
        };
        // The common case: every character cached for the face. The same placement as
        // place() below, without building the text's glyphs apart first.
        double advance, pointOffset;
        if (entry.measureCovered(t.text, &advance, &pointOffset)) {
            const double left =
                alignedLeft(t, origin.x() + t.xMm * sx, t.widthMm * sx, advance, pointOffset, sx);
            Fill& fill = simpleRunOf();
            const qsizetype at = fill.used;
            runs[last].textSpans.append({at, int(textIndex)});
            entry.put(t.text, QPointF(left, origin.y() + t.yMm * sy + entry.rawAscent),
                      fill.glyphs + at, fill.positions + at, fill.advances + at, fill.chars + at);
            fill.used = at + t.text.size();
            continue;
        }
        Glyphs glyphs;
        Shaped shaped;
        const TextPlacement p = place(t, entry, sx, sy, origin, device, &glyphs, &shaped);
        if (!glyphs.indexes.isEmpty()) { // one glyph per character
            Fill& fill = simpleRunOf();
            const qsizetype at = fill.used;
            runs[last].textSpans.append({at, int(textIndex)});
            std::copy(glyphs.indexes.cbegin(), glyphs.indexes.cend(), fill.glyphs + at);
            std::copy(glyphs.advances.cbegin(), glyphs.advances.cend(), fill.advances + at);
            std::transform(glyphs.positions.cbegin(), glyphs.positions.cend(), fill.positions + at,
                           [&](const QPointF& pos) { return p.baseline + pos; });
            std::copy_n(reinterpret_cast<const char16_t*>(t.text.constData()), t.text.size(),
                        fill.chars + at);
            fill.used = at + glyphs.indexes.size();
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
            run.standsIn = shaped.standsIn.value(i);
            run.textSpans.append({0, int(textIndex)});
            shapedRuns.append(run);
        }
    }
    for (qsizetype r = 0; r < fills.size(); ++r) {
        PlacedRun& run = runs[r];
        run.glyphs.resize(fills[r].used);
        run.positions.resize(fills[r].used);
        run.advances.resize(fills[r].used);
        run.text.resize(fills[r].used);
    }
    runs.append(shapedRuns);
    return runs;
}

void renderPage(QPainter& painter, const PageDescription& page, const QRectF& sheetRect)
{
    PainterSink sink(painter);
    drawPage(sink, page, sheetRect);
}

} // namespace colvane

#include "printing/pdfwriter.h"

#include "engine/renderer.h"
#include "platform/formunits.h"

#include <QIODevice>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>
#include <vector>

namespace colvane {

namespace {

constexpr double LargestPaperMm = 5000.0;
constexpr double PointsPerPixel = 72.0 / PdfDocumentWriter::LayoutDpi;
// Compression levels (libdeflate): page streams are many and alike, so the fastest level,
// which keeps a page well under the size of other writers' pages; fonts, maps and pictures
// are written once per job and get the thorough level.
constexpr int PageDeflateLevel = 1;
constexpr int DeflateLevel = 9;
constexpr int PictureDeflateLevel = 6; // pictures can be large: thorough enough, quick enough
// The page tree and the cross-reference table are written this many entries at a time.
constexpr qsizetype WrittenInPieces = 4096;

// A device that only answers font resolution questions: the layout resolution.
class LayoutDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return PdfDocumentWriter::LayoutDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 10000;
        }
    }
};

} // namespace

QPaintDevice* pdfLayoutDevice()
{
    static LayoutDevice device;
    return &device;
}

QPageLayout pdfPageLayout(const PageDescription& page)
{
    double widthMm = page.paperMm.width() * RealMmPerFormMm;
    double heightMm = page.paperMm.height() * RealMmPerFormMm;
    const auto usable = [](double mm) {
        return std::isfinite(mm) && mm > 1.0 && mm <= LargestPaperMm;
    };
    if (!usable(widthMm) || !usable(heightMm)) {
        widthMm = 210.0;
        heightMm = 297.0;
    }
    const bool landscape = widthMm > heightMm;
    const QPageSize size(QSizeF(std::min(widthMm, heightMm), std::max(widthMm, heightMm)),
                         QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

// Appends PDF syntax quickly: writes go straight into the array's memory, which grows ahead
// of them. While an Out lives, its array is only read through take(); the array has its true
// size again when the Out ends.
class Out
{
public:
    explicit Out(QByteArray& bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    ~Out() { settle(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    // What was written, moved out; the Out goes on with an empty array.
    QByteArray take()
    {
        settle();
        QByteArray bytes = std::move(m_bytes);
        m_bytes = QByteArray();
        m_size = 0;
        return bytes;
    }
    Out& raw(const char* s) { return raw(s, qsizetype(std::strlen(s))); }
    Out& raw(const QByteArray& s) { return raw(s.constData(), s.size()); }
    Out& raw(const char* s, qsizetype n)
    {
        std::memcpy(room(n), s, size_t(n));
        return *this;
    }
    Out& ch(char c)
    {
        *room(1) = c;
        return *this;
    }
    Out& integer(qint64 v)
    {
        char* p = room(24);
        const auto r = std::to_chars(p, p + 24, v);
        m_size -= 24 - (r.ptr - p);
        return *this;
    }
    // A number in hundredths, as the shortest decimal.
    Out& hundredths(qint64 v)
    {
        if (v < 0) {
            ch('-');
            v = -v;
        }
        integer(v / 100);
        const int fraction = int(v % 100);
        if (fraction != 0) {
            char* p = room(3);
            p[0] = '.';
            p[1] = char('0' + fraction / 10);
            if (fraction % 10)
                p[2] = char('0' + fraction % 10);
            else
                --m_size;
        }
        return *this;
    }
    Out& number(double v) { return hundredths(std::llround(v * 100)); }
    // A number with up to four decimals.
    Out& fine(double v)
    {
        qint64 n = std::llround(v * 10000);
        if (n < 0) {
            ch('-');
            n = -n;
        }
        integer(n / 10000);
        int fraction = int(n % 10000);
        if (fraction != 0) {
            char digits[5] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                              char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
            int length = 5;
            while (digits[length - 1] == '0')
                --length;
            raw(digits, length);
        }
        return *this;
    }
    Out& sp() { return ch(' '); }
    // The glyphs as a PDF literal string of two-byte codes.
    Out& glyphString(const quint32* glyphs, qsizetype count)
    {
        char* const start = room(count * 4 + 2); // each byte escaped at worst
        char* p = start;
        *p++ = '(';
        for (qsizetype i = 0; i < count; ++i) {
            const char pair[2] = {char((glyphs[i] >> 8) & 0xFF), char(glyphs[i] & 0xFF)};
            for (const char b : pair) {
                switch (b) {
                case '(':
                case ')':
                case '\\':
                    *p++ = '\\';
                    *p++ = b;
                    break;
                case '\r':
                    *p++ = '\\';
                    *p++ = 'r';
                    break;
                case '\n':
                    *p++ = '\\';
                    *p++ = 'n';
                    break;
                default:
                    *p++ = b;
                }
            }
        }
        *p++ = ')';
        m_size -= (count * 4 + 2) - (p - start);
        return *this;
    }

private:
    char* room(qsizetype n)
    {
        if (m_size + n > m_capacity) {
            const qsizetype capacity = std::max(m_size + n, 2 * m_size + 256);
            m_bytes.resize(capacity);
            m_data = m_bytes.data();
            m_capacity = capacity;
        }
        char* p = m_data + m_size;
        m_size += n;
        return p;
    }
    void settle()
    {
        if (m_capacity != 0) {
            m_bytes.truncate(m_size);
            m_capacity = 0;
            m_data = nullptr;
        }
    }

    QByteArray& m_bytes;
    qsizetype m_size;
    qsizetype m_capacity = 0; // 0: the array has its true size
    char* m_data = nullptr;
};

QByteArray hex4(quint32 v)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[i] = digits[v & 0xF];
        v >>= 4;
    }
    return s;
}

QByteArray utf16Hex(const QString& text)
{
    QByteArray s;
    for (const QChar c : text)
        s += hex4(c.unicode());
    return s;
}

// zlib-format (FlateDecode) compression with libdeflate, one compressor per level and thread.
QByteArray deflateBytes(const QByteArray& data, int level = DeflateLevel)
{
    struct Compressors
    {
        std::array<libdeflate_compressor*, 13> byLevel{};
        ~Compressors()
        {
            for (libdeflate_compressor* c : byLevel)
                if (c)
                    libdeflate_free_compressor(c);
        }
    };
    thread_local Compressors compressors;
    level = std::clamp(level, 0, 12);
    libdeflate_compressor*& c = compressors.byLevel[size_t(level)];
    if (!c)
        c = libdeflate_alloc_compressor(level);
    if (!c)
        return {};
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c, size_t(data.size()))),
                   Qt::Uninitialized);
    const size_t n =
        libdeflate_zlib_compress(c, data.constData(), size_t(data.size()), out.data(), out.size());
    if (n == 0)
        return {};
    out.truncate(qsizetype(n));
    return out;
}

// A deterministic short name for a key: 8 hex digits of its CRC-32.
QByteArray shortName(char prefix, const QByteArray& key)
{
    QByteArray name(1, prefix);
    name += QByteArray::number(pageFileChecksum(key), 16).rightJustified(8, '0');
    return name;
}

QByteArray fontKey(const QRawFont& font)
{
    return (font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
            QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(font.style())))
        .toUtf8();
}

} // namespace

QByteArray pdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    QByteArray s = "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (offset == 0)
        return s + "Z";
    const int minutes = std::abs(offset) / 60;
    s += offset < 0 ? '-' : '+';
    s += QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
         QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
    return s;
}

QByteArray pdfTextString(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (!ascii)
        return "<FEFF" + utf16Hex(text) + '>';
    QByteArray s = "(";
    for (const QChar c : text) {
        const char b = char(c.unicode());
        if (b == '(' || b == ')' || b == '\\')
            s += '\\';
        s += b;
    }
    return s + ')';
}

namespace {
QByteArray fontFileOf(const QRawFont& face);
} // namespace

QByteArray PdfResources::fontName(const QRawFont& font)
{
    const QByteArray key = fontKey(font);
    QMutexLocker lock(&m_mutex);
    QByteArray name = shortName('F', key);
    for (int n = 2;; ++n) { // two faces whose keys share a checksum get distinct names
        const auto known = m_fontKeys.constFind(name);
        if (known == m_fontKeys.constEnd()) {
            m_fontKeys.insert(name, QString::fromUtf8(key));
            Font& face = m_fonts[name];
            face.file = fontFileOf(font);
            face.familyName = font.familyName();
            face.styleName = font.styleName();
            face.bold = font.weight() >= QFont::Bold;
            face.unitsPerEm = font.unitsPerEm() > 0 ? font.unitsPerEm() : 1000;
            QRawFont design = font;
            design.setPixelSize(face.unitsPerEm);
            face.ascent = design.ascent();
            face.descent = design.descent();
            face.capHeight = design.capHeight() > 0 ? design.capHeight() : design.ascent();
            return name;
        }
        if (known->toUtf8() == key)
            return name;
        name = shortName('F', key + QByteArray::number(n));
    }
}

PdfResources::KnownGlyphs& PdfResources::knownGlyphs(const QByteArray& fontName)
{
    QMutexLocker lock(&m_mutex);
    return *m_fonts[fontName].known;
}

PdfResources::Picture PdfResources::picture(const QString& path)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto known = m_pictures.constFind(path);
        if (known != m_pictures.constEnd())
            return *known;
    }
    const QImage image = pagePicture(path);
    Picture picture;
    if (!image.isNull()) {
        picture.pixels = image.size();
        // Named after the file's name, not its folder: a run's page folder differs each run.
        const QByteArray key = path.section(QLatin1Char('/'), -1).toUtf8();
        picture.name = shortName('I', key);
    }
    QMutexLocker lock(&m_mutex);
    if (const auto known = m_pictures.constFind(path); known != m_pictures.constEnd())
        return *known;
    if (!picture.name.isEmpty()) {
        const QByteArray key = picture.name;
        for (int n = 2; m_picturePaths.count(picture.name); ++n)
            picture.name = shortName('I', key + QByteArray::number(n));
        m_picturePaths[picture.name] = path;
    }
    m_pictures.insert(path, picture);
    return picture;
}

PdfPage buildPdfPage(const PageDescription& page, PdfResources& resources)
{
    PdfPage result;
    const QPageLayout layout = pdfPageLayout(page);
    const QSize sheetPx = layout.fullRectPixels(PdfDocumentWriter::LayoutDpi).size();
    result.mediaBoxPt = layout.fullRectPoints().size();
    const double heightPt = result.mediaBoxPt.height();
    const double sx = page.paperMm.isEmpty() ? 0 : sheetPx.width() / page.paperMm.width();
    const double sy = page.paperMm.isEmpty() ? 0 : sheetPx.height() / page.paperMm.height();
    const auto xPt = [&](double px) { return std::llround(px * PointsPerPixel * 100); };
    const auto yPt = [&](double px) {
        return std::llround((heightPt - px * PointsPerPixel) * 100);
    };

    QByteArray content;
    content.reserve(16 * 1024);
    Out out(content);

    if (!page.paperMm.isEmpty()) {
        for (const PageImage& im : page.images) {
            const PdfResources::Picture picture = resources.picture(im.path);
            if (picture.name.isEmpty())
                continue;
            const QRectF mm = pictureRectMm(im, picture.pixels);
            const QRectF px(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
            const QSizeF drawn(px.width() * PointsPerPixel, px.height() * PointsPerPixel);
            if (drawn.width() <= 0 || drawn.height() <= 0)
                continue;
            out.raw("q ")
                .number(drawn.width())
                .raw(" 0 0 ")
                .number(drawn.height())
                .sp()
                .hundredths(xPt(px.left()))
                .sp()
                .hundredths(yPt(px.bottom()))
                .raw(" cm /")
                .raw(picture.name)
                .raw(" Do Q\n");
            result.pictures.append({picture.name, drawn});
        }

        if (!page.rules.isEmpty()) {
            out.raw("0 w\n");
            for (const PageRule& r : page.rules)
                out.hundredths(xPt(r.x1Mm * sx))
                    .sp()
                    .hundredths(yPt(r.y1Mm * sy))
                    .raw(" m ")
                    .hundredths(xPt(r.x2Mm * sx))
                    .sp()
                    .hundredths(yPt(r.y2Mm * sy))
                    .raw(" l\n");
            out.raw("S\n");
        }
    }

    const QList<PlacedRun> runs =
        layoutTexts(page, QRectF(QPointF(0, 0), QSizeF(sheetPx)), pdfLayoutDevice());
    if (!runs.isEmpty()) {
        out.raw("BT\n");
        qint64 lineX = 0, lineY = 0; // the text line's start, in hundredths of a point
        // By face of result.glyphs: whether a glyph is known yet (1 with its text, 2 without).
        // Kept per thread and cleared through the glyphs the page used.
        thread_local std::vector<std::vector<quint8>> seen;
        // Glyphs marked in `seen` but not listed in result.glyphs (known to the document).
        thread_local std::vector<std::pair<qsizetype, quint32>> touched;
        touched.clear();
        // The glyphs go out in reading order (top to bottom, then left to right) in pieces
        // that each start at a position of their own, so that text extraction reads each
        // line as the page shows it whatever run its glyphs came in. A shaped run is one
        // piece, marked with its text in logical order.
        struct Piece
        {
            qsizetype run;
            qsizetype begin, end; // glyphs of the run; a shaped piece holds the whole run
            qint64 x, y;          // where it starts, hundredths of a point
        };
        std::vector<Piece> pieces;
        std::vector<QByteArray> runFont(size_t(runs.size()));
        std::vector<QVarLengthArray<double, 256>> runAdvances(size_t(runs.size()));
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const PlacedRun& run = runs.at(r);
            if (run.glyphs.isEmpty())
                continue;
            const QByteArray name = resources.fontName(run.font);
            runFont[size_t(r)] = name;
            const qsizetype n = run.glyphs.size();
            QVarLengthArray<double, 256>& advances = runAdvances[size_t(r)];
            if (run.advances.size() == n) {
                advances.resize(n);
                std::copy(run.advances.cbegin(), run.advances.cend(), advances.begin());
            } else {
                QVarLengthArray<QPointF, 256> measured(n);
                run.font.advancesForGlyphIndexes(run.glyphs.constData(), measured.data(), int(n),
                                                 QRawFont::UseDesignMetrics);
                advances.resize(n);
                for (qsizetype i = 0; i < n; ++i)
                    advances[i] = measured[i].x();
            }
            const auto piece = [&](qsizetype begin, qsizetype end) {
                const QPointF at = run.positions.at(begin);
                pieces.push_back({r, begin, end, xPt(at.x()), yPt(at.y())});
            };
            qsizetype segment = 0;
            if (!run.shaped) {
                for (qsizetype i = 1; i < n; ++i) {
                    const QPointF expected = run.positions.at(i - 1) + QPointF(advances[i - 1], 0);
                    const QPointF at = run.positions.at(i);
                    if (std::abs(at.x() - expected.x()) > 0.05 ||
                        std::abs(at.y() - expected.y()) > 0.05) {
                        piece(segment, i);
                        segment = i;
                    }
                }
            }
            piece(segment, n);
            // Each glyph once per page and face, with what it shows.
            qsizetype useIndex = 0;
            while (useIndex < result.glyphs.size() && result.glyphs.at(useIndex).font != name)
                ++useIndex;
            if (useIndex == result.glyphs.size()) {
                result.glyphs.append({name, {}, {}});
                if (seen.size() < size_t(result.glyphs.size()))
                    seen.emplace_back(65536, 0);
            }
            PdfPage::GlyphUse& use = result.glyphs[useIndex];
            std::vector<quint8>& known = seen[size_t(useIndex)];
            const PdfResources::KnownGlyphs& inDocument = resources.knownGlyphs(name);
            for (qsizetype i = 0; i < n; ++i) {
                const quint32 glyph = run.glyphs.at(i);
                if (glyph > 0xFFFF || known[glyph] == 1)
                    continue;
                if (inDocument.has(glyph)) { // the document shows it with a text already
                    known[glyph] = 1;
                    touched.push_back({useIndex, glyph});
                    continue;
                }
                QString shows = run.shaped
                                    ? run.glyphTexts.value(i)
                                    : (i < run.text.size() ? QString(run.text.at(i)) : QString());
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
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            return a.y != b.y ? a.y > b.y : a.x < b.x;
        });
        const QChar* spanText = nullptr;
        const QByteArray* currentFont = nullptr;
        double currentSize = -1;
        for (const Piece& piece : pieces) {
            const PlacedRun& run = runs.at(piece.run);
            const QChar* text = run.shaped ? run.text.constData() : nullptr;
            if (spanText && text != spanText)
                out.raw("EMC\n");
            if (text && text != spanText)
                out.raw("/Span<</ActualText<FEFF").raw(utf16Hex(run.text)).raw(">>>BDC\n");
            spanText = text;
            const QByteArray& name = runFont[size_t(piece.run)];
            const double size = run.font.pixelSize() * PointsPerPixel;
            if (!currentFont || *currentFont != name || currentSize != size) {
                out.ch('/').raw(name).sp().fine(size).raw(" Tf\n");
                currentFont = &name;
                currentSize = size;
            }
            const QVarLengthArray<double, 256>& advances = runAdvances[size_t(piece.run)];
            qsizetype segment = piece.begin;
            const auto flush = [&](qsizetype end) {
                const QPointF at = run.positions.at(segment);
                const qint64 x = xPt(at.x());
                const qint64 y = yPt(at.y());
                out.hundredths(x - lineX).sp().hundredths(y - lineY).raw(" Td ");
                lineX = x;
                lineY = y;
                out.glyphString(run.glyphs.constData() + segment, end - segment).raw(" Tj\n");
                segment = end;
            };
            // A simple piece has no gaps by its making; a shaped one may (marks, kashidas).
            for (qsizetype i = piece.begin + 1; run.shaped && i < piece.end; ++i) {
                const QPointF expected = run.positions.at(i - 1) + QPointF(advances[i - 1], 0);
                const QPointF at = run.positions.at(i);
                if (std::abs(at.x() - expected.x()) > 0.05 ||
                    std::abs(at.y() - expected.y()) > 0.05)
                    flush(i);
            }
            if (segment < piece.end)
                flush(piece.end);
        }
        if (spanText)
            out.raw("EMC\n");
        out.raw("ET\n");
        for (qsizetype u = 0; u < result.glyphs.size(); ++u)
            for (const quint32 glyph : std::as_const(result.glyphs[u].glyphs))
                seen[size_t(u)][glyph] = 0;
        for (const auto& [u, glyph] : touched)
            seen[size_t(u)][glyph] = 0;
    }
    result.content = deflateBytes(out.take(), PageDeflateLevel);
    return result;
}

PdfDocumentWriter::PdfDocumentWriter(QIODevice& out, PdfResources& resources, PdfDocumentInfo info)
    : m_out(out), m_resources(resources), m_info(std::move(info))
{
    // 1 catalog, 2 page tree, 3 document information, 4 the resources every page shares.
    m_objectOffsets = QList<qint64>(4, -1);
    write("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocumentWriter::~PdfDocumentWriter() = default;

int PdfDocumentWriter::newObject()
{
    m_objectOffsets.append(-1);
    return int(m_objectOffsets.size());
}

void PdfDocumentWriter::beginObject(int number)
{
    m_objectOffsets[number - 1] = m_offset;
    QByteArray head;
    Out(head).integer(number).raw(" 0 obj\n");
    write(head);
}

void PdfDocumentWriter::write(const QByteArray& bytes)
{
    m_out.write(bytes);
    m_offset += bytes.size();
}

void PdfDocumentWriter::writeStream(int number, const QByteArray& dictionaryEntries,
                                    const QByteArray& data)
{
    beginObject(number);
    QByteArray head;
    Out(head)
        .raw("<<")
        .raw(dictionaryEntries)
        .raw("/Length ")
        .integer(data.size())
        .raw(">>\nstream\n");
    write(head);
    write(data);
    write("\nendstream\nendobj\n");
}

void PdfDocumentWriter::addPage(const PdfPage& page)
{
    const int contents = newObject();
    writeStream(contents, "/Filter/FlateDecode", page.content);
    const int pageObject = newObject();
    beginObject(pageObject);
    QByteArray dict;
    Out(dict)
        .raw("<</Type/Page/Parent 2 0 R/Resources 4 0 R/MediaBox[0 0 ")
        .integer(page.mediaBoxPt.width())
        .sp()
        .integer(page.mediaBoxPt.height())
        .raw("]/Contents ")
        .integer(contents)
        .raw(" 0 R>>\nendobj\n");
    write(dict);
    m_pageObjects.append(pageObject);

    for (const PdfPage::GlyphUse& use : page.glyphs) {
        FontUse& font = m_fontUse[use.font];
        PdfResources::KnownGlyphs& known = m_resources.knownGlyphs(use.font);
        for (qsizetype i = 0; i < use.glyphs.size(); ++i) {
            auto it = font.texts.find(use.glyphs.at(i));
            if (it == font.texts.end())
                it = font.texts.insert(use.glyphs.at(i), use.texts.value(i));
            else if (it->isEmpty())
                *it = use.texts.value(i);
            if (!it->isEmpty())
                known.add(use.glyphs.at(i));
        }
    }
    for (const PdfPage::PictureUse& use : page.pictures) {
        QSizeF& largest = m_pictureUse[use.name].largestPt;
        largest = largest.expandedTo(use.drawnPt);
    }
}

namespace {

// The tables a PDF viewer needs of a TrueType or CFF face, gathered into one font file.
QByteArray fontFileOf(const QRawFont& face)
{
    static const char* const tags[] = {"CFF ", "OS/2", "cmap", "cvt ", "fpgm", "glyf", "head",
                                       "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};
    QList<QPair<QByteArray, QByteArray>> tables;
    for (const char* tag : tags) {
        const QByteArray data = face.fontTable(tag);
        if (!data.isEmpty())
            tables.append({QByteArray(tag, 4), data});
    }
    if (tables.isEmpty())
        return {};
    const bool cff = tables.first().first == "CFF ";
    const auto u16 = [](QByteArray& b, quint32 v) {
        b.append(char(v >> 8));
        b.append(char(v));
    };
    const auto u32 = [](QByteArray& b, quint32 v) {
        b.append(char(v >> 24));
        b.append(char(v >> 16));
        b.append(char(v >> 8));
        b.append(char(v));
    };
    const quint32 count = quint32(tables.size());
    quint32 power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    u32(file, cff ? 0x4F54544F : 0x00010000);
    u16(file, count);
    u16(file, power * 16);
    u16(file, log2);
    u16(file, count * 16 - power * 16);
    quint32 offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        file.append(tag);
        u32(file, 0); // checksum: not checked by the readers
        u32(file, offset);
        u32(file, quint32(data.size()));
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    for (const auto& table : tables) {
        file.append(table.second);
        while (file.size() % 4)
            file.append('\0');
    }
    return file;
}

qint16 s16At(const QByteArray& table, int at)
{
    if (table.size() < at + 2)
        return 0;
    return qint16((quint8(table.at(at)) << 8) | quint8(table.at(at + 1)));
}

// The table `tag` of a font file made by fontFileOf, or empty.
QByteArray tableOf(const QByteArray& file, const char* tag)
{
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= file.size() ? (quint32(quint8(file[at])) << 8) | quint8(file[at + 1]) : 0u;
    };
    const auto u32 = [&](qsizetype at) { return (u16(at) << 16) | u16(at + 2); };
    const quint32 count = u16(4);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        if (entry + 16 > file.size())
            break;
        if (file.mid(entry, 4) == QByteArray(tag, 4)) {
            const quint32 offset = u32(entry + 8);
            const quint32 length = u32(entry + 12);
            if (qsizetype(offset) + qsizetype(length) <= file.size())
                return file.mid(offset, length);
            break;
        }
    }
    return {};
}

QByteArray safeFontName(const QString& name)
{
    QByteArray s;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u < 0x7f && !QByteArray("()<>[]{}/%#").contains(char(u)))
            s += char(u);
    }
    return s.isEmpty() ? QByteArray("Font") : s;
}

} // namespace

Status PdfDocumentWriter::writeFont(const QByteArray& name, const PdfResources::Font& face,
                                    const FontUse& use, int fontObject)
{
    QList<quint32> glyphs = use.texts.keys();
    std::sort(glyphs.begin(), glyphs.end());
    const QByteArray& whole = face.file;
    if (whole.isEmpty())
        return Status::failure(
            QStringLiteral("The font %1 cannot be embedded.").arg(face.familyName));
    const bool cff = whole.startsWith("OTTO");

    hb_blob_t* blob = hb_blob_create(whole.constData(), unsigned(whole.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    QByteArray fontName;
    {
        char buffer[128];
        unsigned size = sizeof buffer;
        if (hb_ot_name_get_utf8(hbFace, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                                buffer) > 0)
            fontName = safeFontName(QString::fromUtf8(buffer, int(size)));
        else
            fontName = safeFontName(face.familyName + face.styleName);
    }
    QList<double> advances; // font units, from the face's own metrics
    advances.reserve(glyphs.size());
    if (hb_font_t* metrics = hb_font_create(hbFace)) {
        for (const quint32 g : std::as_const(glyphs))
            advances.append(double(hb_font_get_glyph_h_advance(metrics, g)));
        hb_font_destroy(metrics);
    }
    QByteArray file = whole;
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
        hb_set_t* set = hb_subset_input_glyph_set(input);
        hb_set_add(set, 0);
        for (const quint32 g : std::as_const(glyphs))
            hb_set_add(set, g);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                             HB_SUBSET_FLAGS_DESUBROUTINIZE);
        if (hb_face_t* subset = hb_subset_or_fail(hbFace, input)) {
            hb_blob_t* out = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* data = hb_blob_get_data(out, &length);
            if (data && length > 0)
                file = QByteArray(data, qsizetype(length));
            hb_blob_destroy(out);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(hbFace);

    // The subset's tag: six capitals from the glyphs it holds.
    QByteArray glyphBytes;
    for (const quint32 g : std::as_const(glyphs))
        glyphBytes += hex4(g);
    quint32 crc = pageFileChecksum(name + glyphBytes);
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + crc % 26);
        crc /= 26;
    }
    const QByteArray baseName = tag + '+' + fontName;

    const double scale = 1000.0 / face.unitsPerEm;

    const int cidFont = newObject();
    const int descriptor = newObject();
    const int fontFile = newObject();
    const int toUnicode = newObject();

    QByteArray d;
    Out o(d);
    beginObject(fontObject);
    o.raw("<</Type/Font/Subtype/Type0/BaseFont/")
        .raw(baseName)
        .raw("/Encoding/Identity-H/DescendantFonts[")
        .integer(cidFont)
        .raw(" 0 R]/ToUnicode ")
        .integer(toUnicode)
        .raw(" 0 R>>\nendobj\n");
    write(o.take());

    beginObject(cidFont);
    o.raw("<</Type/Font/Subtype/")
        .raw(cff ? "CIDFontType0" : "CIDFontType2")
        .raw("/BaseFont/")
        .raw(baseName)
        .raw("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ")
        .integer(descriptor)
        .raw(" 0 R");
    if (!cff)
        o.raw("/CIDToGIDMap/Identity");
    o.raw("/W[");
    for (qsizetype i = 0; i < glyphs.size();) {
        qsizetype j = i;
        o.integer(glyphs.at(i)).ch('[');
        while (j < glyphs.size() && (j == i || glyphs.at(j) == glyphs.at(j - 1) + 1)) {
            if (j > i)
                o.sp();
            o.fine(advances.value(j) * scale);
            ++j;
        }
        o.ch(']');
        i = j;
    }
    o.raw("]>>\nendobj\n");
    write(o.take());

    const QByteArray head = tableOf(whole, "head");
    const QByteArray post = tableOf(whole, "post");
    const double italic = post.size() >= 8 ? s16At(post, 4) + quint16(s16At(post, 6)) / 65536.0 : 0;
    beginObject(descriptor);
    o.raw("<</Type/FontDescriptor/FontName/")
        .raw(baseName)
        .raw("/Flags 4/FontBBox[")
        .fine(s16At(head, 36) * scale)
        .sp()
        .fine(s16At(head, 38) * scale)
        .sp()
        .fine(s16At(head, 40) * scale)
        .sp()
        .fine(s16At(head, 42) * scale)
        .raw("]/ItalicAngle ")
        .fine(italic)
        .raw("/Ascent ")
        .fine(face.ascent * scale)
        .raw("/Descent ")
        .fine(-face.descent * scale)
        .raw("/CapHeight ")
        .fine(face.capHeight * scale)
        .raw("/StemV ")
        .integer(face.bold ? 120 : 80)
        .raw(cff ? "/FontFile3 " : "/FontFile2 ")
        .integer(fontFile)
        .raw(" 0 R>>\nendobj\n");
    write(o.take());

    QByteArray fileEntries = "/Filter/FlateDecode";
    if (cff)
        fileEntries += "/Subtype/OpenType";
    else
        fileEntries += "/Length1 " + QByteArray::number(file.size());
    writeStream(fontFile, fileEntries, deflateBytes(file));

    QByteArray cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    QList<quint32> mapped;
    for (const quint32 g : std::as_const(glyphs))
        if (!use.texts.value(g).isEmpty())
            mapped.append(g);
    for (qsizetype i = 0; i < mapped.size(); i += 100) {
        const qsizetype end = std::min(mapped.size(), i + 100);
        cmap += QByteArray::number(end - i) + " beginbfchar\n";
        for (qsizetype j = i; j < end; ++j)
            cmap +=
                '<' + hex4(mapped.at(j)) + "><" + utf16Hex(use.texts.value(mapped.at(j))) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    writeStream(toUnicode, "/Filter/FlateDecode", deflateBytes(cmap));
    return Status::success();
}

void PdfDocumentWriter::writePicture(const QString& path, const PictureUse& use, int imageObject)
{
    QImage image = pagePicture(path);
    // At most PictureDpi pixels per inch of the largest drawn size, never more than it has.
    // (A tenth of a pixel of rounding in the drawn size does not make a pixel more.)
    const int wantedWidth = int(std::ceil(use.largestPt.width() / 72.0 * PictureDpi - 0.1));
    const int wantedHeight = int(std::ceil(use.largestPt.height() / 72.0 * PictureDpi - 0.1));
    if (!image.isNull() && (image.width() > wantedWidth || image.height() > wantedHeight))
        image = image.scaled(std::max(1, std::min(image.width(), wantedWidth)),
                             std::max(1, std::min(image.height(), wantedHeight)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_RGB888);
        image.fill(Qt::white);
    }
    const bool alpha =
        image.hasAlphaChannel() && !image.convertToFormat(QImage::Format_Alpha8).allGray() && [&] {
            const QImage a = image.convertToFormat(QImage::Format_Alpha8);
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.constScanLine(y)[x] != 255)
                        return true;
            return false;
        }();
    const bool gray = image.allGray();
    QByteArray pixels;
    const QImage colour =
        image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888,
                              Qt::AutoColor | Qt::ThresholdDither);
    const int rowBytes = colour.width() * (gray ? 1 : 3);
    pixels.reserve(qsizetype(rowBytes) * colour.height());
    for (int y = 0; y < colour.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(colour.constScanLine(y)), rowBytes);

    int mask = 0;
    if (alpha) {
        mask = newObject();
        const QImage a = image.convertToFormat(QImage::Format_Alpha8);
        QByteArray alphaBytes;
        for (int y = 0; y < a.height(); ++y)
            alphaBytes.append(reinterpret_cast<const char*>(a.constScanLine(y)), a.width());
        QByteArray entries;
        Out(entries)
            .raw("/Type/XObject/Subtype/Image/Width ")
            .integer(a.width())
            .raw("/Height ")
            .integer(a.height())
            .raw("/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode");
        writeStream(mask, entries, deflateBytes(alphaBytes, PictureDeflateLevel));
    }
    QByteArray entries;
    Out o(entries);
    o.raw("/Type/XObject/Subtype/Image/Width ")
        .integer(colour.width())
        .raw("/Height ")
        .integer(colour.height())
        .raw(gray ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB")
        .raw("/BitsPerComponent 8/Filter/FlateDecode");
    if (mask)
        o.raw("/SMask ").integer(mask).raw(" 0 R");
    writeStream(imageObject, o.take(), deflateBytes(pixels, PictureDeflateLevel));
}

Status PdfDocumentWriter::finish()
{
    Status status = Status::success();
    QByteArray fonts, pictures;
    std::map<QByteArray, PdfResources::Font> faces;
    std::map<QByteArray, QString> picturePaths;
    {
        QMutexLocker lock(&m_resources.m_mutex);
        faces = m_resources.m_fonts;
        picturePaths = m_resources.m_picturePaths;
    }
    for (const auto& [name, use] : m_fontUse) {
        const auto face = faces.find(name);
        if (face == faces.end())
            continue;
        const int object = newObject();
        if (const Status written = writeFont(name, face->second, use, object); !written) {
            if (status)
                status = written;
            continue;
        }
        Out(fonts).ch('/').raw(name).sp().integer(object).raw(" 0 R");
    }
    for (const auto& [name, use] : m_pictureUse) {
        const auto path = picturePaths.find(name);
        if (path == picturePaths.end())
            continue;
        const int object = newObject();
        writePicture(path->second, use, object);
        Out(pictures).ch('/').raw(name).sp().integer(object).raw(" 0 R");
    }

    QByteArray d;
    Out o(d);
    beginObject(4);
    o.raw("<</ProcSet[/PDF/Text/ImageB/ImageC]");
    if (!fonts.isEmpty())
        o.raw("/Font<<").raw(fonts).raw(">>");
    if (!pictures.isEmpty())
        o.raw("/XObject<<").raw(pictures).raw(">>");
    o.raw(">>\nendobj\n");
    write(o.take());

    beginObject(2);
    o.raw("<</Type/Pages/Count ").integer(m_pageObjects.size()).raw("/Kids[");
    for (qsizetype i = 0; i < m_pageObjects.size(); ++i) {
        if (i)
            o.ch(i % 16 ? ' ' : '\n');
        o.integer(m_pageObjects.at(i)).raw(" 0 R");
        if (i % WrittenInPieces == WrittenInPieces - 1) // memory stays the same at any length
            write(o.take());
    }
    o.raw("]>>\nendobj\n");
    write(o.take());

    beginObject(3);
    o.raw("<</Title").raw(pdfTextString(m_info.title));
    o.raw("/Creator").raw(pdfTextString(m_info.creator));
    o.raw("/Producer").raw(pdfTextString(m_info.creator));
    if (m_info.creationTime.isValid()) {
        const QByteArray date = pdfTextString(QString::fromLatin1(pdfDate(m_info.creationTime)));
        o.raw("/CreationDate").raw(date).raw("/ModDate").raw(date);
    }
    o.raw(">>\nendobj\n");
    write(o.take());

    beginObject(1);
    o.raw("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    write(o.take());

    const qint64 xref = m_offset;
    o.raw("xref\n0 ").integer(m_objectOffsets.size() + 1).raw("\n0000000000 65535 f \n");
    for (qsizetype i = 0; i < m_objectOffsets.size(); ++i) {
        const qint64 offset = m_objectOffsets.at(i);
        // "nnnnnnnnnn 00000 n \n": ten digits of the offset, as the table's entries have
        char entry[20];
        qint64 digits = std::max<qint64>(0, offset);
        for (int d = 9; d >= 0; --d, digits /= 10)
            entry[d] = char('0' + digits % 10);
        std::memcpy(entry + 10, offset < 0 ? " 00000 f \n" : " 00000 n \n", 10);
        o.raw(entry, 20);
        if (i % WrittenInPieces == WrittenInPieces - 1)
            write(o.take());
    }
    o.raw("trailer\n<</Size ")
        .integer(m_objectOffsets.size() + 1)
        .raw("/Root 1 0 R/Info 3 0 R>>\nstartxref\n")
        .integer(xref)
        .raw("\n%%EOF\n");
    write(o.take());
    return status;
}

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "printing/pdfwriter.h"

#include "engine/renderer.h"
#include "platform/formunits.h"
#include "printing/pdfinternal.h"
#include "printing/pdfsyntax.h"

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

// Writes pages that are already laid out into a PDF file, and gives the layout the paper size and
// resolution to work with. PdfResources hands out the names under which page contents refer to
// fonts and pictures, guarded by a mutex. The PdfDocumentWriter constructor claims the fixed
// object numbers, addPage() writes each page at once and records the glyphs and picture sizes it
// uses, and finish() writes what depends on the whole document: font subsets, scaled pictures,
// shared resources, page tree, catalog and trailer. So finish() comes once, after the last page.
constexpr double LargestPaperMm = 5000.0;
using pdfinternal::deflateBytes;
using pdfinternal::DeflateLevel;
using pdfinternal::PictureDeflateLevel;

// A device that only answers font resolution questions: the layout resolution.
class LayoutDevice : public QPaintDevice
{
public:
    // With no paint engine, a QPainter cannot begin on this device; it exists to be asked for its
    // metrics.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // Logical and physical resolution are the same in both directions, so fonts resolved against
    // this device get one scale whatever screen the program runs on.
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
            // Qt reads this metric as a fixed-point ratio, so the scale factor itself stands for a
            // ratio of 1.0, in agreement with PdmDevicePixelRatio above.
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            // Every metric not listed, such as width and height, gets this same number.
            return 10000;
        }
    }
};

} // namespace

QPaintDevice* pdfLayoutDevice()
{
    // Built on the first call and kept until the program ends, so callers share one device and
    // must not delete it.
    static LayoutDevice device;
    return &device;
}

// Converts the form's millimetres to real ones before any check, so the limits below apply to the
// size of the real paper.
QPageLayout pdfPageLayout(const PageDescription& page)
{
    double widthMm = page.paperMm.width() * RealMmPerFormMm;
    double heightMm = page.paperMm.height() * RealMmPerFormMm;
    // The finiteness test turns away infinity and NaN; the range is above 1 mm up to and including
    // LargestPaperMm.
    const auto usable = [](double mm) {
        return std::isfinite(mm) && mm > 1.0 && mm <= LargestPaperMm;
    };
    // One bad side discards both, so a page of 0 x 150 mm becomes A4 rather than a mix of a given
    // and a default side.
    if (!usable(widthMm) || !usable(heightMm)) {
        widthMm = 210.0;
        heightMm = 297.0;
    }
    // QPageLayout expects the size in portrait and swaps the sides itself for Landscape. Paper of
    // 297 x 210 mm is therefore passed as 210 x 297 with Landscape; passing it unsorted would turn
    // it twice. A square page counts as portrait.
    const bool landscape = widthMm > heightMm;
    const QPageSize size(QSizeF(std::min(widthMm, heightMm), std::max(widthMm, heightMm)),
                         QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

} // namespace

// Returns zlib-format data, which is what the FlateDecode filter reads, or an empty array when no
// compressor can be had or the compression fails.
QByteArray pdfinternal::deflateBytes(QByteArrayView data, int level)
{
    // One slot for each level from 0 to 12, filled on first use. Allocating a compressor costs far
    // more than reusing it, and a document compresses many small streams.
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
    // A libdeflate compressor must not be used by two threads at once, so each thread has its own
    // set, freed by the destructor when the thread ends.
    thread_local Compressors compressors;
    level = std::clamp(level, 0, 12);
    // A reference to the slot, so the compressor allocated next stays there for later calls. A
    // failed allocation leaves it null, and the next call tries again.
    libdeflate_compressor*& c = compressors.byLevel[size_t(level)];
    if (!c)
        c = libdeflate_alloc_compressor(level);
    if (!c)
        return {};
    // The bound is the worst case for this input size, so incompressible data fits too; the array
    // is cut to the real length afterwards.
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c, size_t(data.size()))),
                   Qt::Uninitialized);
    const size_t n =
        libdeflate_zlib_compress(c, data.constData(), size_t(data.size()), out.data(), out.size());
    if (n == 0)
        return {};
    out.truncate(qsizetype(n));
    return out;
}

namespace {

// A deterministic short name for a key: 8 hex digits of its CRC-32.
QByteArray shortName(char prefix, const QByteArray& key)
{
    QByteArray name(1, prefix);
    name += QByteArray::number(pageFileChecksum(key), 16).rightJustified(8, '0');
    return name;
}

// Joins what tells faces apart: family, style name, weight and slant. Two QRawFont objects that
// agree in all four share one resource and one embedded file, whatever their pixel sizes.
QByteArray fontKey(const QRawFont& font)
{
    return (font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
            QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(font.style())))
        .toUtf8();
}

} // namespace

// A PDF date is local time followed by its distance from UTC. An offset of -12600 seconds is 210
// minutes and gives "-03'30'"; an offset of zero gives "Z".
QByteArray pdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    QByteArray s = "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (offset == 0)
        return s + "Z";
    // The sign is written separately, so the division works on the absolute value; otherwise both
    // the hours and the minutes would carry a minus.
    const int minutes = std::abs(offset) / 60;
    s += offset < 0 ? '-' : '+';
    s += QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
         QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
    return s;
}

QByteArray pdfTextString(const QString& text)
{
    pdf::Buffer b;
    pdf::Syntax(b).textString(text);
    return b.take();
}

namespace {
QByteArray fontFileOf(const QRawFont& face);
} // namespace

// Registers a face on first sight and returns its resource name, the same one for later calls with
// the same key. The lock is held throughout, so two threads asking for a new face cannot both
// enter it.
QByteArray PdfResources::fontName(const QRawFont& font)
{
    const QByteArray key = fontKey(font);
    QMutexLocker lock(&m_mutex);
    QByteArray name = shortName('F', key);
    for (int n = 2;; ++n) { // two faces whose keys share a checksum get distinct names
        // A taken name is accepted only if its stored key matches. Otherwise the key is hashed
        // again with "2", "3" and so on appended; a later call for the same face walks the same
        // steps and stops at the same name.
        const auto known = m_fontKeys.constFind(name);
        if (known == m_fontKeys.constEnd()) {
            m_fontKeys.insert(name, QString::fromUtf8(key));
            Font& face = m_fonts[name];
            face.file = fontFileOf(font);
            face.familyName = font.familyName();
            face.styleName = font.styleName();
            face.bold = font.weight() >= QFont::Bold;
            // A face that reports no units per em is treated as having 1000, which also keeps the
            // division in writeFont() away from zero.
            face.unitsPerEm = font.unitsPerEm() > 0 ? font.unitsPerEm() : 1000;
            QRawFont design = font;
            // At a pixel size equal to the units per em, one pixel is one font unit, so the
            // metrics read below come out in font units whatever size the caller's font had.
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

// The lock covers the lookup in the map. The reference handed back is to the object behind
// `known`, not to the map's entry, and is used after the lock is released.
PdfResources::KnownGlyphs& PdfResources::knownGlyphs(const QByteArray& fontName)
{
    QMutexLocker lock(&m_mutex);
    return *m_fonts[fontName].known;
}

// Looks up, loads without the lock, then looks up again, so that reading one large picture does
// not hold up other threads that need a name.
PdfResources::Picture PdfResources::picture(const QString& path)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto known = m_pictures.constFind(path);
        if (known != m_pictures.constEnd())
            return *known;
    }
    // A picture that cannot be read is also remembered, with an empty name and no size, so later
    // pages do not try the file again.
    const QImage image = pagePicture(path);
    Picture picture;
    if (!image.isNull()) {
        picture.pixels = image.size();
        // Named after the file's name, not its folder: a run's page folder differs each run.
        const QByteArray key = path.section(QLatin1Char('/'), -1).toUtf8();
        picture.name = shortName('I', key);
    }
    QMutexLocker lock(&m_mutex);
    // Another thread may have loaded the same path in the meantime. Its entry wins and this copy
    // is dropped, so a path keeps a single name.
    if (const auto known = m_pictures.constFind(path); known != m_pictures.constEnd())
        return *known;
    if (!picture.name.isEmpty()) {
        const QByteArray key = picture.name;
        // Two folders can hold files of the same name, and checksums can meet. The later picture
        // gets a name hashed from the first one plus a number, until one is free.
        for (int n = 2; m_picturePaths.count(picture.name); ++n)
            picture.name = shortName('I', key + QByteArray::number(n));
        m_picturePaths[picture.name] = path;
    }
    m_pictures.insert(path, picture);
    return picture;
}

PdfDocumentWriter::PdfDocumentWriter(QIODevice& out, PdfResources& resources, PdfDocumentInfo info)
    : m_file(std::make_unique<pdf::File>(
          out,
          [](QByteArrayView data) { return deflateBytes(data, pdfinternal::PackedDeflateLevel); })),
      m_resources(resources), m_info(std::move(info))
{
    // Tagged and archival documents use what PDF 1.7 defines (associated files need no more:
    // PDF/A-3 states them for 1.7 files).
    m_file->header(m_info.tagged || m_info.archival ? "1.7" : "1.5");
    // 1 catalog, 2 page tree, 3 document information, 4 the resources every page shares.
    for (int i = 0; i < 4; ++i)
        m_file->reserve();
    // Reserved here because the structure tree's root is written in finish(), while its number is
    // needed before that.
    if (m_info.tagged)
        m_structRoot = m_file->reserve();
    m_resources.setTagging(m_info.tagged, m_info.headingPage);
    // The document's identifier: a digest of what it says and shows, so the same run gives
    // the same file.
    m_identity.addData(m_info.title.toUtf8());
    // The creation time is part of the digest, so two runs give the same identifier only when they
    // are given the same time.
    m_identity.addData(pdfDate(m_info.creationTime));
}

PdfDocumentWriter::~PdfDocumentWriter() = default;

// The content goes to the device here and is not kept; what stays in memory is the object numbers
// and the use of fonts and pictures, which finish() needs.
void PdfDocumentWriter::addPage(const PdfPage& page)
{
    pdf::File& f = *m_file;
    const int contents = f.reserve();
    // The page's content is already compressed: endStream() writes the bytes as they are, and the
    // filter entry tells the reader to inflate them.
    f.beginStream(contents).key("Filter").name("FlateDecode");
    f.endStream(page.content);
    const int pageObject = f.reserve();
    const bool structured = m_info.tagged && !page.marks.isEmpty();
    // The page refers to its parent and its resources by their fixed numbers, although both are
    // written only in finish(). The content stream has an object of its own, since PDF allows no
    // streams inside object streams.
    pdf::Syntax& o = f.beginPacked(pageObject)
                         .beginDict()
                         .key("Type")
                         .name("Page")
                         .key("Parent")
                         .ref(PageTreeObject)
                         .key("Resources")
                         .ref(ResourcesObject)
                         .key("MediaBox")
                         .beginArray()
                         .integer(0)
                         .integer(0)
                         .integer(page.mediaBoxPt.width())
                         .integer(page.mediaBoxPt.height())
                         .endArray()
                         .key("Contents")
                         .ref(contents);
    // The key is the index that this page's entry is about to take in m_parentTree. With two
    // structured pages before it, the page gets 2 and the append below puts its entry at index 2;
    // pages without marks use up no index.
    if (structured)
        o.key("StructParents").integer(m_parentTree.size());
    o.endDict();
    f.endPacked();
    if (structured) {
        const int entry = f.reserve();
        writePageStructure(page, pageObject, entry);
        m_parentTree.append(entry);
    }
    // Only an archival document gets an /ID in finish(), so other documents are spared hashing
    // their contents.
    if (m_info.archival)
        m_identity.addData(page.content);
    m_pageObjects.append(pageObject);

    for (const PdfPage::GlyphUse& use : page.glyphs) {
        FontUse& font = m_fontUse[use.font];
        PdfResources::KnownGlyphs& known = m_resources.knownGlyphs(use.font);
        // Collects one text for each glyph of the font over all pages. The first text that is not
        // empty stays; an empty one is replaced when a later use knows better. value() gives an
        // empty text where the list of texts is shorter than that of glyphs.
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
        // Width and height grow separately: drawn once at 100 x 50 pt and once at 60 x 80, the
        // picture counts as 100 x 80. writePicture() takes its pixel size from this.
        largest = largest.expandedTo(use.drawnPt);
    }
}

namespace {

// The tables a PDF viewer needs of a TrueType or CFF face, gathered into one font file.
QByteArray fontFileOf(const QRawFont& face)
{
    // The order matters twice: an OpenType table directory is sorted by tag, and "CFF " coming
    // first lets the test on tables.first() below tell the two kinds of outlines apart.
    static const char* const tags[] = {"CFF ", "OS/2", "cmap", "cvt ", "fpgm", "glyf", "head",
                                       "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};
    QList<QPair<QByteArray, QByteArray>> tables;
    for (const char* tag : tags) {
        const QByteArray data = face.fontTable(tag);
        if (!data.isEmpty())
            tables.append({QByteArray(tag, 4), data});
    }
    // An empty result makes writeFont() report that the face cannot be embedded.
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
    // The header's search fields come from the largest power of two not above the table count. For
    // 10 tables that is 8 with log2 3, so the fields are 128, 3 and 160 - 128 = 32.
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
    // Data starts right after the 12-byte header and one 16-byte entry per table; 10 tables put
    // the first at byte 172.
    quint32 offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        file.append(tag);
        u32(file, 0); // checksum: not checked by the readers
        u32(file, offset);
        u32(file, quint32(data.size()));
        // The entry holds the table's true length, while the next offset is rounded up to four
        // bytes: 5 bytes of data take up 8. The padding loop below must round the same way, or the
        // later offsets would point at the wrong data.
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    for (const auto& table : tables) {
        file.append(table.second);
        while (file.size() % 4)
            file.append('\0');
    }
    return file;
}

// Reads a signed big-endian number, the byte order of font tables: FF F6 is -10. A table that is
// missing or too short reads as 0, so callers need no check of their own.
qint16 s16At(const QByteArray& table, int at)
{
    if (table.size() < at + 2)
        return 0;
    return qint16((quint8(table.at(at)) << 8) | quint8(table.at(at + 1)));
}

// The table `tag` of a font file made by fontFileOf, or empty.
QByteArray tableOf(const QByteArray& file, const char* tag)
{
    // Reads past the end give 0, so an empty file has a table count of 0 and the search ends at
    // once.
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
            // A table that would reach beyond the file is treated as absent rather than returned
            // cut short.
            if (qsizetype(offset) + qsizetype(length) <= file.size())
                return file.mid(offset, length);
            break;
        }
    }
    return {};
}

// Keeps printable ASCII without spaces and PDF delimiters, so "Noto Sans" becomes "NotoSans". A
// name with nothing left, such as one wholly in another script, becomes "Font", since a font name
// must not be empty.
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

namespace {

// What a document embeds of a face: the subset of the glyphs it shows, with their advances.
struct FontSubset
{
    QByteArray file;           // the subset font file; the whole face when subsetting fails
    QByteArray postScriptName; // safe in a PDF name
    QList<double> advances;    // font units, from the face's own metrics, by glyph of `glyphs`
};

// `file` is the whole face; `fallbackName` names it when it has no PostScript name.
FontSubset subsetFont(const QByteArray& file, const QString& fallbackName,
                      const QList<quint32>& glyphs)
{
    FontSubset subset;
    // Set first as the fallback: each failure further down simply leaves the whole face in place.
    subset.file = file;
    // The blob refers to the bytes of `file` without copying them, so `file` has to outlive
    // hbFace, which is destroyed before the function returns.
    hb_blob_t* blob = hb_blob_create(file.constData(), unsigned(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    // The face holds its own reference to the blob, so this gives up only the one made here.
    hb_blob_destroy(blob);
    char buffer[128];
    unsigned size = sizeof buffer;
    // `size` goes in as the room in the buffer and comes back as the length written, so a very
    // long name is cut to fit.
    if (hb_ot_name_get_utf8(hbFace, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                            buffer) > 0)
        subset.postScriptName = safeFontName(QString::fromUtf8(buffer, int(size)));
    else
        subset.postScriptName = safeFontName(fallbackName);
    subset.advances.reserve(glyphs.size());
    // A new HarfBuzz font is scaled to the face's units per em, so the advances come in font
    // units. They are appended in the order of `glyphs`, which lets writeCidFont() read both lists
    // by one index.
    if (hb_font_t* metrics = hb_font_create(hbFace)) {
        for (const quint32 g : glyphs)
            subset.advances.append(double(hb_font_get_glyph_h_advance(metrics, g)));
        hb_font_destroy(metrics);
    }
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
        hb_set_t* set = hb_subset_input_glyph_set(input);
        // Glyph 0 is the one shown for missing characters, and a font file has to contain it even
        // when no page uses it.
        hb_set_add(set, 0);
        for (const quint32 g : glyphs)
            hb_set_add(set, g);
        // Keeping the glyph numbers is essential: the page contents are already written with the
        // numbers of the whole face, and the widths and the ToUnicode map use them too.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                             HB_SUBSET_FLAGS_DESUBROUTINIZE);
        if (hb_face_t* made = hb_subset_or_fail(hbFace, input)) {
            hb_blob_t* out = hb_face_reference_blob(made);
            unsigned length = 0;
            const char* data = hb_blob_get_data(out, &length);
            // Copies the data, because it belongs to the blob released on the next line.
            if (data && length > 0)
                subset.file = QByteArray(data, qsizetype(length));
            hb_blob_destroy(out);
            hb_face_destroy(made);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(hbFace);
    return subset;
}

// The subset's tag: six capitals from the face's resource name and the glyphs it holds.
QByteArray subsetTag(const QByteArray& name, const QList<quint32>& glyphs)
{
    pdf::Buffer glyphBytes;
    glyphBytes.raw(name);
    for (const quint32 g : glyphs)
        glyphBytes.hex4(g);
    // fromRawData() does not copy, so glyphBytes must stay alive and unchanged during the call.
    quint32 crc = pageFileChecksum(QByteArray::fromRawData(glyphBytes.data(), glyphBytes.size()));
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        // Base 26 digits, lowest first: a checksum of 27 gives B, B and then four times A. Six
        // letters do not hold all 32 bits; the rest is dropped.
        tag += char('A' + crc % 26);
        crc /= 26;
    }
    return tag;
}

// The ToUnicode map of a face: each glyph of `glyphs` that shows a known text.
QByteArray toUnicodeCMap(const QList<quint32>& glyphs, const QHash<quint32, QString>& texts)
{
    pdf::Buffer b;
    b.raw("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
          "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
          "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n");
    // Filtered beforehand because each section states its number of entries before listing them.
    QList<quint32> mapped;
    for (const quint32 g : glyphs)
        if (!texts.value(g).isEmpty())
            mapped.append(g);
    // 250 mapped glyphs give sections of 100, 100 and 50; none at all gives no section.
    for (qsizetype i = 0; i < mapped.size(); i += 100) { // a CMap's sections hold 100 at most
        const qsizetype end = std::min(mapped.size(), i + 100);
        b.integer(end - i).raw(" beginbfchar\n");
        for (qsizetype j = i; j < end; ++j)
            b.ch('<').hex4(mapped.at(j)).raw("><").utf16Hex(texts.value(mapped.at(j))).raw(">\n");
        b.raw("endbfchar\n");
    }
    b.raw("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
    return b.take();
}

} // namespace

Status PdfDocumentWriter::writeFont(const QByteArray& name, const PdfResources::Font& face,
                                    const FontUse& use, int fontObject)
{
    if (face.file.isEmpty())
        return Status::failure(
            QStringLiteral("The font %1 cannot be embedded.").arg(face.familyName));
    // A hash returns its keys in no fixed order. Sorting makes the output repeatable and brings
    // consecutive glyphs together, on which the runs of widths in writeCidFont() depend.
    QList<quint32> glyphs = use.texts.keys();
    std::sort(glyphs.begin(), glyphs.end());
    const FontSubset subset = subsetFont(face.file, face.familyName + face.styleName, glyphs);
    // The scale turns font units into the thousandths of an em that PDF uses: at 2048 units per
    // em, an advance of 1024 becomes 500.
    const EmbeddedFont font{subsetTag(name, glyphs) + '+' + subset.postScriptName,
                            face.file.startsWith("OTTO"), 1000.0 / face.unitsPerEm};
    // Numbers are taken before anything is written, because the font's objects refer to each other
    // ahead of their own turn.
    const int cidFont = m_file->reserve();
    const int descriptor = m_file->reserve();
    const int fontFile = m_file->reserve();
    const int toUnicode = m_file->reserve();
    writeType0Font(fontObject, font, cidFont, toUnicode);
    writeCidFont(cidFont, font, descriptor, glyphs, subset.advances);
    writeFontDescriptor(descriptor, font, face, fontFile);
    pdf::Syntax& o = m_file->beginStream(fontFile).key("Filter").name("FlateDecode");
    // The entry depends on the key under which writeFontDescriptor() refers to this stream:
    // FontFile3 needs a subtype, FontFile2 the length of the font before compression.
    if (font.cff)
        o.key("Subtype").name("OpenType");
    else
        o.key("Length1").integer(subset.file.size());
    m_file->endStream(deflateBytes(subset.file));
    m_file->beginStream(toUnicode).key("Filter").name("FlateDecode");
    m_file->endStream(deflateBytes(toUnicodeCMap(glyphs, use.texts)));
    return Status::success();
}

// With Identity-H, each two-byte code in a page is used directly as the glyph's CID, so the codes
// need no further table. The descendant font brings the widths and the outlines.
void PdfDocumentWriter::writeType0Font(int object, const EmbeddedFont& font, int cidFont,
                                       int toUnicode)
{
    m_file->beginPacked(object)
        .beginDict()
        .key("Type")
        .name("Font")
        .key("Subtype")
        .name("Type0")
        .key("BaseFont")
        .name(font.baseName)
        .key("Encoding")
        .name("Identity-H")
        .key("DescendantFonts")
        .beginArray()
        .ref(cidFont)
        .endArray()
        .key("ToUnicode")
        .ref(toUnicode)
        .endDict();
    m_file->endPacked();
}

void PdfDocumentWriter::writeCidFont(int object, const EmbeddedFont& font, int descriptor,
                                     const QList<quint32>& glyphs, const QList<double>& advances)
{
    pdf::Syntax& o = m_file->beginPacked(object)
                         .beginDict()
                         .key("Type")
                         .name("Font")
                         .key("Subtype")
                         .name(font.cff ? "CIDFontType0" : "CIDFontType2")
                         .key("BaseFont")
                         .name(font.baseName)
                         .key("CIDSystemInfo")
                         .beginDict()
                         .key("Registry")
                         .string("Adobe")
                         .key("Ordering")
                         .string("Identity")
                         .key("Supplement")
                         .integer(0)
                         .endDict()
                         .key("FontDescriptor")
                         .ref(descriptor);
    // Says that CIDs are the glyph numbers of the TrueType file. The entry belongs to CIDFontType2
    // alone, hence the test.
    if (!font.cff)
        o.key("CIDToGIDMap").name("Identity");
    // The widths, one array per stretch of consecutive glyphs.
    o.key("W").beginArray();
    // Each run is its first glyph followed by an array of widths: glyphs 3, 4, 5 and 9 give
    // 3[..]9[..]. The condition j == i takes the first glyph of a run without comparing it to its
    // predecessor, so each round moves on by at least one.
    for (qsizetype i = 0; i < glyphs.size();) {
        o.integer(glyphs.at(i)).beginArray();
        qsizetype j = i;
        for (; j < glyphs.size() && (j == i || glyphs.at(j) == glyphs.at(j - 1) + 1); ++j)
            o.real(advances.value(j) * font.scale);
        o.endArray();
        i = j;
    }
    o.endArray().endDict();
    m_file->endPacked();
}

void PdfDocumentWriter::writeFontDescriptor(int object, const EmbeddedFont& font,
                                            const PdfResources::Font& face, int fontFile)
{
    // Read from the whole face, not the subset, so the values do not depend on which glyphs the
    // document shows.
    const QByteArray head = tableOf(face.file, "head");
    const QByteArray post = tableOf(face.file, "post");
    // The angle is a 16.16 fixed-point number: a signed whole part and an unsigned fraction.
    // Halves of -12 and 0x8000 give -12 + 0.5 = -11.5, which is why the low half is cast to
    // unsigned.
    const double italic = post.size() >= 8 ? s16At(post, 4) + quint16(s16At(post, 6)) / 65536.0 : 0;
    const double scale = font.scale;
    m_file->beginPacked(object)
        .beginDict()
        .key("Type")
        .name("FontDescriptor")
        .key("FontName")
        .name(font.baseName)
        .key("Flags")
        .integer(4)
        .key("FontBBox")
        .beginArray()
        .real(s16At(head, 36) * scale)
        .real(s16At(head, 38) * scale)
        .real(s16At(head, 40) * scale)
        .real(s16At(head, 42) * scale)
        .endArray()
        .key("ItalicAngle")
        .real(italic)
        .key("Ascent")
        .real(face.ascent * scale)
        .key("Descent")
        .real(-face.descent * scale)
        .key("CapHeight")
        .real(face.capHeight * scale)
        .key("StemV")
        .integer(face.bold ? 120 : 80)
        .key(font.cff ? "FontFile3" : "FontFile2")
        .ref(fontFile)
        .endDict();
    m_file->endPacked();
}

void PdfDocumentWriter::writePicture(const QString& path, const PictureUse& use, int imageObject)
{
    QImage image = pagePicture(path);
    // At most PictureDpi pixels per inch of the largest drawn size, never more than it has.
    // (A tenth of a pixel of rounding in the drawn size does not make a pixel more.)
    const int wantedWidth = int(std::ceil(use.largestPt.width() / 72.0 * PictureDpi - 0.1));
    const int wantedHeight = int(std::ceil(use.largestPt.height() / 72.0 * PictureDpi - 0.1));
    // Each side is limited on its own to the smaller of what it has and what is wanted, so nothing
    // is enlarged, and at least one pixel remains however small the drawing is.
    if (!image.isNull() && (image.width() > wantedWidth || image.height() > wantedHeight))
        image = image.scaled(std::max(1, std::min(image.width(), wantedWidth)),
                             std::max(1, std::min(image.height(), wantedHeight)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The page contents already refer to this picture by name, so an unreadable file is replaced
    // by a single white pixel and the object is still written.
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_RGB888);
        image.fill(Qt::white);
    }
    // Having an alpha channel is not enough: the pixels are searched for one that is not fully
    // opaque, so an opaque picture gets no needless mask.
    const bool alpha =
        image.hasAlphaChannel() && !image.convertToFormat(QImage::Format_Alpha8).allGray() && [&] {
            const QImage a = image.convertToFormat(QImage::Format_Alpha8);
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.constScanLine(y)[x] != 255)
                        return true;
            return false;
        }();
    // A picture without colour is stored with one byte a pixel instead of three.
    const bool gray = image.allGray();
    QByteArray pixels;
    const QImage colour =
        image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888,
                              Qt::AutoColor | Qt::ThresholdDither);
    const int rowBytes = colour.width() * (gray ? 1 : 3);
    pixels.reserve(qsizetype(rowBytes) * colour.height());
    // Rows are copied one by one because QImage pads its scan lines to four bytes, while PDF
    // expects them without gaps. An RGB row of 5 pixels gives 15 bytes here but takes up 16 in the
    // image.
    for (int y = 0; y < colour.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(colour.constScanLine(y)), rowBytes);

    // Shared by the picture and its mask, which is itself a gray image of the same size.
    const auto imageEntries = [](pdf::Syntax& o, int width, int height, bool grayPixels) {
        o.key("Type")
            .name("XObject")
            .key("Subtype")
            .name("Image")
            .key("Width")
            .integer(width)
            .key("Height")
            .integer(height)
            .key("ColorSpace")
            .name(grayPixels ? "DeviceGray" : "DeviceRGB")
            .key("BitsPerComponent")
            .integer(8)
            .key("Filter")
            .name("FlateDecode");
    };
    // Object numbers start at 1, so 0 can mean that there is no mask.
    int mask = 0;
    if (alpha) {
        mask = m_file->reserve();
        const QImage a = image.convertToFormat(QImage::Format_Alpha8);
        QByteArray alphaBytes;
        for (int y = 0; y < a.height(); ++y)
            alphaBytes.append(reinterpret_cast<const char*>(a.constScanLine(y)), a.width());
        // The mask is written completely before the picture's stream begins, since the file has
        // one buffer for such objects and they cannot be nested.
        imageEntries(m_file->beginStream(mask), a.width(), a.height(), true);
        m_file->endStream(deflateBytes(alphaBytes, PictureDeflateLevel));
    }
    pdf::Syntax& o = m_file->beginStream(imageObject);
    imageEntries(o, colour.width(), colour.height(), gray);
    if (mask)
        o.key("SMask").ref(mask);
    m_file->endStream(deflateBytes(pixels, PictureDeflateLevel));
}

// Font and picture objects come first because the resource dictionary lists their numbers, and the
// trailer last because the cross-reference table needs the place of every object. A font that
// fails does not stop the document: the file is still completed and the failure is returned.
Status PdfDocumentWriter::finish()
{
    Status status = Status::success();
    std::map<QByteArray, PdfResources::Font> faces;
    std::map<QByteArray, QString> picturePaths;
    {
        // Copies the shared tables and releases the lock, so the slow subsetting and compression
        // below do not block others using the resources.
        QMutexLocker lock(&m_resources.m_mutex);
        faces = m_resources.m_fonts;
        picturePaths = m_resources.m_picturePaths;
    }
    QList<QPair<QByteArray, int>> fonts, pictures; // resource name, object
    for (const auto& [name, use] : m_fontUse) {
        const auto face = faces.find(name);
        if (face == faces.end())
            continue;
        const int object = m_file->reserve();
        if (const Status written = writeFont(name, face->second, use, object); !written) {
            // Keeps the first failure; later ones do not replace it. The failed font is left out
            // of the resource dictionary, so nothing there refers to its unwritten object.
            if (status)
                status = written;
            continue;
        }
        fonts.append({name, object});
    }
    for (const auto& [name, use] : m_pictureUse) {
        const auto path = picturePaths.find(name);
        if (path == picturePaths.end())
            continue;
        const int object = m_file->reserve();
        writePicture(path->second, use, object);
        pictures.append({name, object});
    }
    writeResources(fonts, pictures);
    writePageTree();
    writeInformation();
    if (m_info.tagged)
        writeStructureTree();
    // Zero stands for absent, as it is no valid object number; the catalog gets an entry only for
    // what was written.
    int metadata = 0, intent = 0, names = 0;
    QList<int> attached;
    if (m_info.archival) {
        metadata = writeMetadata();
        intent = writeOutputIntent();
        if (!m_info.attachments.isEmpty())
            attached = writeAttachments(&names);
    }
    pdf::Syntax& catalog = m_file->beginPacked(CatalogObject)
                               .beginDict()
                               .key("Type")
                               .name("Catalog")
                               .key("Pages")
                               .ref(PageTreeObject);
    if (m_info.tagged || m_info.archival)
        catalog.key("Lang").textString(m_info.language);
    if (m_info.tagged)
        catalog.key("StructTreeRoot")
            .ref(m_structRoot)
            .key("MarkInfo")
            .beginDict()
            .key("Marked")
            .boolean(true)
            .endDict()
            .key("ViewerPreferences")
            .beginDict()
            .key("DisplayDocTitle")
            .boolean(true)
            .endDict();
    if (metadata)
        catalog.key("Metadata").ref(metadata);
    if (intent)
        catalog.key("OutputIntents").beginArray().ref(intent).endArray();
    // The attachments are entered twice: by name in the tree of embedded files, and in /AF as
    // files associated with the document.
    if (!attached.isEmpty()) {
        catalog.key("Names").beginDict().key("EmbeddedFiles").ref(names).endDict();
        catalog.key("AF").beginArray();
        for (const int spec : std::as_const(attached))
            catalog.ref(spec);
        catalog.endArray();
    }
    catalog.endDict();
    m_file->endPacked();
    pdf::Syntax& trailer =
        m_file->beginTrailer().key("Root").ref(CatalogObject).key("Info").ref(InformationObject);
    if (m_info.archival) {
        // Taken after all pages have been added to the digest. Both halves of /ID are equal in a
        // newly made file; the second is meant to change when a file is updated later.
        const QByteArray id = m_identity.result();
        trailer.key("ID").beginArray().hexString(id).hexString(id).endArray();
    }
    m_file->endTrailer();
    return status;
}

// All pages share this one dictionary, so a font or picture used on many pages is listed once,
// under the name the page contents use.
void PdfDocumentWriter::writeResources(const QList<QPair<QByteArray, int>>& fonts,
                                       const QList<QPair<QByteArray, int>>& pictures)
{
    pdf::Syntax& o = m_file->beginPacked(ResourcesObject)
                         .beginDict()
                         .key("ProcSet")
                         .beginArray()
                         .name("PDF")
                         .name("Text")
                         .name("ImageB")
                         .name("ImageC")
                         .endArray();
    const auto named = [&](const char* key, const QList<QPair<QByteArray, int>>& objects) {
        // A kind with no objects gets no entry at all instead of an empty dictionary.
        if (objects.isEmpty())
            return;
        o.key(key).beginDict();
        for (const auto& [name, object] : objects)
            o.key(name).ref(object);
        o.endDict();
    };
    named("Font", fonts);
    named("XObject", pictures);
    o.endDict();
    m_file->endPacked();
}

void PdfDocumentWriter::writePageTree()
{
    // A plain object rather than a packed one: sendIfLarge() empties the file's own buffer,
    // whereas a packed object would gather in the object stream's buffer until it ends.
    pdf::Syntax& o = m_file->beginObject(PageTreeObject)
                         .beginDict()
                         .key("Type")
                         .name("Pages")
                         .key("Count")
                         .integer(m_pageObjects.size())
                         .key("Kids")
                         .beginArray();
    // Pages appear in the order of the addPage() calls, all directly under one node. The line
    // breaks after every 16 references keep the lines short.
    for (qsizetype i = 0; i < m_pageObjects.size(); ++i) {
        if (i && i % 16 == 0)
            o.newline();
        o.ref(m_pageObjects.at(i));
        m_file->sendIfLarge(); // memory stays the same at any length
    }
    o.endArray().endDict();
    m_file->endObject();
}

// Optional entries are left out when empty, so a reader sees no blank author, subject or keywords.
void PdfDocumentWriter::writeInformation()
{
    pdf::Syntax& o = m_file->beginObject(InformationObject)
                         .beginDict()
                         .key("Title")
                         .textString(m_info.title)
                         .key("Creator")
                         .textString(m_info.creator)
                         .key("Producer")
                         .textString(m_info.creator);
    // The same statements as the XMP metadata (writeMetadata).
    if (!m_info.author.isEmpty())
        o.key("Author").textString(m_info.author);
    if (!m_info.subject.isEmpty())
        o.key("Subject").textString(m_info.subject);
    if (!m_info.keywords.isEmpty())
        o.key("Keywords").textString(m_info.keywords);
    // An invalid time would give a malformed date, so both entries are omitted then. Otherwise the
    // modification date equals the creation date.
    if (m_info.creationTime.isValid()) {
        const QString date = QString::fromLatin1(pdfDate(m_info.creationTime));
        o.key("CreationDate").textString(date).key("ModDate").textString(date);
    }
    o.endDict();
    m_file->endObject();
}

} // namespace colvane

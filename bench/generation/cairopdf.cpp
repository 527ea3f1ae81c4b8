// SPDX-License-Identifier: MIT
#include "bench/generation/cairopdf.h"

#ifdef COLVANE_BENCH_CAIRO

#include "engine/pagefile.h"
#include "engine/renderer.h"
#include "printing/pdfwriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QRawFont>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace colvane::bench {

namespace {

// The direct PDF writer's layout resolution: the texts are laid out at it (on its layout
// device, on its sheet) so that both files get the same glyphs at the same positions.
constexpr int LayoutDpi = PdfDocumentWriter::LayoutDpi;
// Points are the unit of a cairo PDF surface. At 1200 layout pixels to the inch this is 0.06, so
// 200 layout pixels make 12 points.
constexpr double PointsPerPixel = 72.0 / LayoutDpi;

// cairo font faces for the faces the layout uses, each made from the face's own file, found
// through fontconfig by family and style and checked against the face: the 'head' table
// (with its checksum and dates) and the glyph count must be the same, or the glyph indexes
// would not be those of the layout.
class Faces
{
public:
    // The result is not looked at here: a failed start leaves m_library null, which face() reports
    // as an error and the destructor skips.
    Faces() { FT_Init_FreeType(&m_library); }
    ~Faces()
    {
        for (cairo_font_face_t* face : std::as_const(m_faces))
            cairo_font_face_destroy(face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

    // Returns the cached cairo face for the font, or finds, checks and caches one. The cache keeps
    // ownership: callers must not destroy the pointer, and it is valid only as long as this
    // object. Failures are not cached.
    Result<cairo_font_face_t*> face(const QRawFont& font)
    {
        using R = Result<cairo_font_face_t*>;
        // The line breaks keep family and style apart, so that two different pairs cannot run
        // together into one key. The size is left out on purpose: one cairo face serves every
        // size, and drawPage sets the size on the context.
        const QString key = font.familyName() + QLatin1Char('\n') + font.styleName() +
                            QLatin1Char('\n') + QString::number(font.weight()) + QLatin1Char('\n') +
                            QString::number(int(font.style()));
        if (const auto known = m_faces.constFind(key); known != m_faces.constEnd())
            return *known;
        if (!m_library)
            return R::failure(QStringLiteral("FreeType cannot be started"));
        const QByteArray head = font.fontTable("head");
        const QByteArray maxp = font.fontTable("maxp");
        // Candidates are tried in order, fontconfig's best match first and then the whole family.
        // A file may appear twice, which costs only a second check.
        QList<std::pair<QByteArray, int>> candidates;
        if (const auto matched = match(font))
            candidates.append(*matched);
        candidates.append(listed(font.familyName()));
        for (const auto& [file, index] : std::as_const(candidates)) {
            if (!sameFace(file, index, head, maxp))
                continue;
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FILE,
                               reinterpret_cast<const FcChar8*>(file.constData()));
            FcPatternAddInteger(pattern, FC_INDEX, index);
            cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
            FcPatternDestroy(pattern);
            // cairo reports a failure through the status of the object it returns, not through a
            // null pointer, so the status is what has to be tested. The failed object is still
            // released.
            if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
                cairo_font_face_destroy(face);
                return R::failure(
                    QStringLiteral("cairo cannot use %1").arg(QString::fromLocal8Bit(file)));
            }
            m_faces.insert(key, face);
            return face;
        }
        return R::failure(QStringLiteral("fontconfig finds no file of the face %1 %2 that the "
                                         "layout used")
                              .arg(font.familyName(), font.styleName()));
    }

private:
    // The file fontconfig gives for the face's family, style and weight.
    static std::optional<std::pair<QByteArray, int>> match(const QRawFont& font)
    {
        FcPattern* pattern = FcPatternCreate();
        const QByteArray family = font.familyName().toUtf8();
        const QByteArray style = font.styleName().toUtf8();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.constData()));
        if (!style.isEmpty())
            FcPatternAddString(pattern, FC_STYLE,
                               reinterpret_cast<const FcChar8*>(style.constData()));
        // fontconfig has its own weight scale, so the font's weight is converted first: 400
        // becomes 80 (regular) and 700 becomes 200 (bold).
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight()));
        FcPatternAddInteger(pattern, FC_SLANT,
                            font.style() == QFont::StyleNormal ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // fontconfig answers with its nearest font even when the family is not installed, so a
        // result here is only a proposal that face() must still check with sameFace().
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        std::optional<std::pair<QByteArray, int>> out;
        if (found) {
            FcChar8* file = nullptr;
            int index = 0;
            // The file name belongs to the found pattern, so it is copied into a QByteArray before
            // that pattern is destroyed. The index stays 0 when the pattern has none.
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(found, FC_INDEX, 0, &index);
                out.emplace(QByteArray(reinterpret_cast<const char*>(file)), index);
            }
            FcPatternDestroy(found);
        }
        return out;
    }

    // Every file fontconfig lists for the family: where the best match is another face.
    static QList<std::pair<QByteArray, int>> listed(const QString& familyName)
    {
        QList<std::pair<QByteArray, int>> out;
        const QByteArray family = familyName.toUtf8();
        // The pattern holds the family alone, so the list covers all its styles and weights;
        // sameFace() picks out the right one.
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.constData()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!set)
            return out;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            out.append({QByteArray(reinterpret_cast<const char*>(file)), index});
        }
        FcFontSetDestroy(set);
        return out;
    }

    // Opens the file's face at this index and compares its 'head' and 'maxp' tables byte for byte
    // with those of the layout's font. A file that FreeType cannot open counts as a different
    // face, so the search goes on with the next candidate.
    bool sameFace(const QByteArray& file, int index, const QByteArray& head,
                  const QByteArray& maxp) const
    {
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, file.constData(), index, &face) != 0)
            return false;
        const auto table = [&](FT_ULong tag) {
            // Called with no buffer, FreeType only reports the table's length; the second call
            // fills a buffer of that size. A table that cannot be loaded gives an empty array.
            FT_ULong length = 0;
            if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0)
                return QByteArray();
            QByteArray bytes(qsizetype(length), Qt::Uninitialized);
            if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()),
                                   &length) != 0)
                return QByteArray();
            return bytes;
        };
        // An empty 'head' is refused first, because a table missing on both sides would otherwise
        // compare as equal.
        const bool same = !head.isEmpty() && table(TTAG_head) == head && table(TTAG_maxp) == maxp;
        FT_Done_Face(face);
        return same;
    }

    FT_Library m_library = nullptr;
    QHash<QString, cairo_font_face_t*> m_faces;
};

// Pictures as cairo image surfaces, each made once, so that cairo embeds each once.
class Pictures
{
public:
    // The surfaces draw from the pixels of the images beside them, so they are destroyed here,
    // before the hash member and its images go.
    ~Pictures()
    {
        for (const Picture& p : std::as_const(m_pictures))
            if (p.surface)
                cairo_surface_destroy(p.surface);
    }
    struct Picture
    {
        QImage image; // the pixels the surface draws from
        cairo_surface_t* surface = nullptr;
    };
    // Returns the entry for a path, loading it on first use. A picture that cannot be loaded is
    // stored too, with a null surface, so it is tried only once. The reference points into the
    // hash, where a later insertion may move entries: use it before asking for another picture.
    const Picture& picture(const QString& path)
    {
        auto known = m_pictures.find(path);
        if (known != m_pictures.end())
            return *known;
        Picture p;
        const QImage image = pagePicture(path);
        if (!image.isNull()) {
            // cairo's ARGB32 expects colours already multiplied by alpha in 32-bit pixels, which
            // is this Qt format.
            p.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The surface keeps this pointer without copying the pixels. Copies of a QImage share
            // one pixel block, so the pointer stays good when p is copied into the hash and then
            // goes out of scope.
            p.surface = cairo_image_surface_create_for_data(p.image.bits(), CAIRO_FORMAT_ARGB32,
                                                            p.image.width(), p.image.height(),
                                                            int(p.image.bytesPerLine()));
        }
        return *m_pictures.insert(path, p);
    }

private:
    QHash<QString, Picture> m_pictures;
};

// Deleters for unique_ptr, so that the early returns of drawPageFilesWithCairo release the context
// and the surface.
struct SurfaceDeleter
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Draws one page in the order pictures, rules, texts, so that later items lie over earlier ones.
// On a missing face it returns before the page is shown. Time spent in the layout is added to
// times.
Status drawPage(cairo_t* cr, cairo_surface_t* surface, const PageDescription& page, Faces& faces,
                Pictures& pictures, CairoTimes& times)
{
    const QPageLayout layout = pdfPageLayout(page);
    const QSize sheetPx = layout.fullRectPixels(LayoutDpi).size();
    const QSize pagePt = layout.fullRectPoints().size();
    // The size has to be set before anything is drawn on the page; it holds from this page on, so
    // each page sets its own.
    cairo_pdf_surface_set_size(surface, pagePt.width(), pagePt.height());
    cairo_save(cr);
    cairo_scale(cr, PointsPerPixel, PointsPerPixel); // user units: layout pixels
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Layout pixels per millimetre: a sheet 210 mm and 9921 pixels wide gives about 47.24, so 10
    // mm lies at pixel 472. Empty paper would divide by zero; it gives 0 here and skips pictures
    // and rules below, while texts are still laid out.
    const double sx = page.paperMm.isEmpty() ? 0 : sheetPx.width() / page.paperMm.width();
    const double sy = page.paperMm.isEmpty() ? 0 : sheetPx.height() / page.paperMm.height();

    if (!page.paperMm.isEmpty()) {
        for (const PageImage& im : page.images) {
            const Pictures::Picture& picture = pictures.picture(im.path);
            if (!picture.surface)
                continue;
            const QRectF mm = pictureRectMm(im, picture.image.size());
            const QRectF px(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
            // Scaling by zero would put the cairo context into an error state that it never
            // leaves, and the whole page would fail.
            if (px.width() <= 0 || px.height() <= 0)
                continue;
            // The matching restore undoes this picture's translation and scale, and also brings
            // back the black source that the rules and texts need.
            cairo_save(cr);
            cairo_translate(cr, px.x(), px.y());
            // From here one unit is one picture pixel: a picture 200 pixels wide in a rectangle of
            // 1000 layout pixels is scaled by 5.
            cairo_scale(cr, px.width() / picture.image.width(),
                        px.height() / picture.image.height());
            cairo_set_source_surface(cr, picture.surface, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        if (!page.rules.isEmpty()) {
            // cairo draws nothing at width 0; one layout pixel (1/1200 inch) is the thinnest
            // line of the target the layout is made for.
            cairo_set_line_width(cr, 1.0);
            for (const PageRule& r : page.rules) {
                // Each move starts a separate piece of one path, so a single stroke after the loop
                // draws all the rules.
                cairo_move_to(cr, r.x1Mm * sx, r.y1Mm * sy);
                cairo_line_to(cr, r.x2Mm * sx, r.y2Mm * sy);
            }
            cairo_stroke(cr);
        }
    }

    QElapsedTimer timer;
    timer.start();
    const QList<PlacedRun> runs =
        layoutTexts(page, QRectF(QPointF(0, 0), QSizeF(sheetPx)), pdfLayoutDevice());
    times.layoutSeconds += seconds(timer);
    std::vector<cairo_glyph_t> glyphs;
    // Tracking starts afresh on each page, because the restore at the end of the page drops the
    // font set on the context. No font has size -1, so the first run sets its size.
    cairo_font_face_t* currentFace = nullptr;
    double currentSize = -1;
    for (const PlacedRun& run : runs) {
        if (run.glyphs.isEmpty())
            continue;
        const Result<cairo_font_face_t*> face = faces.face(run.font);
        if (!face) {
            cairo_restore(cr);
            return Status::failure(face.error());
        }
        if (face.value() != currentFace) {
            cairo_set_font_face(cr, face.value());
            currentFace = face.value();
        }
        if (run.font.pixelSize() != currentSize) {
            // The size is in user units, which the page's scale made layout pixels, so the font's
            // pixel size goes in unconverted.
            cairo_set_font_size(cr, run.font.pixelSize());
            currentSize = run.font.pixelSize();
        }
        const qsizetype n = run.glyphs.size();
        glyphs.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF at = run.positions.at(i);
            glyphs[size_t(i)] = {run.glyphs.at(i), at.x(), at.y()};
        }
        if (run.shaped) {
            // The run's text in reading order, as one cluster of all its glyphs.
            const QByteArray text = run.text.toUtf8();
            // The cluster counts UTF-8 bytes, not characters, and must cover the whole text and
            // all the glyphs; cairo treats any other totals as an error.
            const cairo_text_cluster_t cluster{int(text.size()), int(n)};
            cairo_show_text_glyphs(cr, text.constData(), int(text.size()), glyphs.data(), int(n),
                                   &cluster, 1, cairo_text_cluster_flags_t(0));
        } else {
            cairo_show_glyphs(cr, glyphs.data(), int(n));
        }
    }
    cairo_restore(cr);
    cairo_show_page(cr);
    // Errors stick to a cairo context, and later calls then do nothing, so this one check covers
    // the drawing calls above.
    if (const cairo_status_t status = cairo_status(cr); status != CAIRO_STATUS_SUCCESS)
        return Status::failure(QString::fromUtf8(cairo_status_to_string(status)));
    return Status::success();
}

} // namespace

bool cairoAvailable()
{
    return true;
}

Result<int> drawPageFilesWithCairo(const QStringList& pageFiles, const QString& pdfPath,
                                   CairoTimes* times)
{
    using R = Result<int>;
    CairoTimes spent;
    const QByteArray path = QFile::encodeName(pdfPath);
    // Faces and pictures outlive the surface: it refers to them until it is finished.
    Faces faces;
    Pictures pictures;
    // The size given here is only a start, as drawPage sets the size of every page before drawing
    // on it.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create(path.constData(), 595, 842));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return R::failure(QStringLiteral("%1 cannot be written: %2")
                              .arg(pdfPath, QString::fromUtf8(cairo_status_to_string(
                                                cairo_surface_status(surface.get())))));
    int pages = 0;
    {
        // The block ends the context, and with it the context's hold on the surface, before the
        // surface is finished below.
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        QElapsedTimer timer;
        for (const QString& file : pageFiles) {
            timer.start();
            const Result<PageDescription> page = readPageFile(file);
            spent.readSeconds += seconds(timer);
            if (!page)
                return R::failure(page.error());
            const Status drawn =
                drawPage(cr.get(), surface.get(), page.value(), faces, pictures, spent);
            if (!drawn)
                return R::failure(drawn.message);
            ++pages;
        }
    }
    // Finishing writes what cairo held back until the end, such as the fonts, so an output error
    // may show only now. Leaving this to the deleter would lose the status.
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS)
        return R::failure(QStringLiteral("the PDF cannot be completed: %1")
                              .arg(QString::fromUtf8(cairo_status_to_string(status))));
    // Handed over only on success; after a failure the caller's values are unchanged.
    if (times)
        *times = spent;
    return pages;
}

} // namespace colvane::bench

#else // no cairo

namespace colvane::bench {

bool cairoAvailable()
{
    return false;
}

// Ignores its arguments and always fails, so a caller can pass empty ones just to obtain the
// reason, as cairoWay in childruns.cpp does.
Result<int> drawPageFilesWithCairo(const QStringList&, const QString&, CairoTimes*)
{
    return Result<int>::failure(
        QStringLiteral("bench_generation was built without cairo (pkg-config found no cairo, "
                       "cairo-pdf, cairo-ft and fontconfig; bench/setup.sh installs them)"));
}

} // namespace colvane::bench

#endif

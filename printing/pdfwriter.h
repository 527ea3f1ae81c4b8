// SPDX-License-Identifier: MIT
#pragma once
// The PDF backend of the one drawing walk: a page description becomes a page of a PDF document
// with the glyphs that engine/renderer.h lays out for the screen, at 1200 dots per inch of
// layout resolution, written (printing/pdfpagesink.h, printing/pdfsyntax.h) as PDF text with
// the faces' own advances (CID fonts, Identity-H, a ToUnicode map per face; shaped texts in
// their reading order, a cluster of several glyphs also as /ActualText), rules as thinnest
// lines, pictures as image objects.
//
// A document is built in two parts that may run on different threads:
//  - buildPdfPage() (printing/pdfpage.cpp) walks one page description into the PDF sink and
//    gives its compressed content stream and the list of glyphs and pictures it uses; it is
//    safe to call from several threads at once with the same PdfResources.
//  - PdfDocumentWriter writes the built pages in order to one output and, at the end, each
//    face once (a subset of the glyphs the document uses, made with HarfBuzz), each picture
//    once (scaled to the largest size any page draws it at, at most PictureDpi), the shared
//    resources, the page tree, the document information and one cross-reference table.
// Resource names and the order of objects depend only on the pages, so the same pages with
// the same information give the same bytes.
#include "engine/pagefile.h"
#include "platform/status.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPageLayout>
#include <QRawFont>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <map>
#include <memory>

class QIODevice;
class QPaintDevice;

namespace colvane {

namespace pdf {
class File;
}

// A file the document carries (PDF/A-3 associated file).
struct PdfAttachment
{
    QString name;             // the file's name as readers show it
    QByteArray data;          // its bytes
    QDateTime modified;       // its modification time; invalid: not stated
    QByteArray mimeType;      // "text/xml"
    bool alternative = false; // another form of the document itself (an invoice's XML twin)
};

// What the document says it is, and the standards it keeps.
struct PdfDocumentInfo
{
    QString title;
    QString creator = QStringLiteral("Colvane");
    QDateTime creationTime; // invalid: no dates are written
    QString author, subject, keywords;
    QString language = QStringLiteral("en"); // BCP 47 ("de-DE")
    // Tagged (PDF/UA-1): a structure tree of the report's table, texts and figures, the rest
    // marked as artifacts.
    bool tagged = false;
    // Archival (PDF/A-2b, PDF/A-3b with attachments): XMP metadata, an sRGB output intent,
    // a document identifier.
    bool archival = false;
    // The page whose column headings are the table's header row (later pages repeat them as
    // artifacts): the first page the document holds.
    int headingPage = 1;
    QList<PdfAttachment> attachments;
};

// Fonts and pictures that the pages of one document use, by their resource names.
// Thread-safe.
class PdfResources
{
public:
    // The glyphs of a face that the document already shows with a text: set by the document
    // writer as it takes pages in order, read by any thread building a page, which may then
    // leave them out of its glyph list (whatever a later page says of them is not used).
    class KnownGlyphs
    {
    public:
        bool has(quint32 glyph) const
        {
            return glyph <= 0xFFFF &&
                   ((m_bits[glyph >> 6].load(std::memory_order_relaxed) >> (glyph & 63)) & 1);
        }
        void add(quint32 glyph)
        {
            if (glyph <= 0xFFFF)
                m_bits[glyph >> 6].fetch_or(quint64(1) << (glyph & 63), std::memory_order_relaxed);
        }

    private:
        std::array<std::atomic<quint64>, 1024> m_bits{};
    };
    // The known glyphs of the face named `fontName` (a name from fontName()); lives as long as
    // the resources.
    KnownGlyphs& knownGlyphs(const QByteArray& fontName);

    // The resource name ("F3a9c01d2") of a face; the face is kept for writing it later.
    QByteArray fontName(const QRawFont& font);
    struct Picture
    {
        QByteArray name; // empty when the picture cannot be read
        QSize pixels;
    };
    // The resource name and size of the picture at `path`, decoded once per document.
    Picture picture(const QString& path);

    // Whether pages are built tagged, and the page whose headings are the header row (see
    // PdfDocumentInfo); set by the document writer before any page is built.
    void setTagging(bool tagged, int headingPage)
    {
        m_tagged.store(tagged, std::memory_order_relaxed);
        m_headingPage.store(headingPage, std::memory_order_relaxed);
    }
    bool tagged() const { return m_tagged.load(std::memory_order_relaxed); }
    int headingPage() const { return m_headingPage.load(std::memory_order_relaxed); }

private:
    friend class PdfDocumentWriter;
    std::atomic<bool> m_tagged{false};
    std::atomic<int> m_headingPage{1};
    // What writing a face needs, taken from it when it is first seen: a QRawFont is only
    // good in the thread that made it (its engine dies with that thread), and the document is
    // finished on whatever thread ends the job.
    struct Font
    {
        QByteArray file; // the face's tables as one font file; empty when it cannot be read
        QString familyName;
        QString styleName;
        bool bold = false;
        double unitsPerEm = 1000;
        double ascent = 0; // font units
        double descent = 0;
        double capHeight = 0;
        std::shared_ptr<KnownGlyphs> known = std::make_shared<KnownGlyphs>();
    };
    QMutex m_mutex;
    std::map<QByteArray, Font> m_fonts; // by resource name
    QHash<QByteArray, QString> m_fontKeys;
    std::map<QByteArray, QString> m_picturePaths; // resource name -> path
    QHash<QString, Picture> m_pictures;           // path -> name and size
};

// One page, built and compressed, with what it uses.
struct PdfPage
{
    QByteArray content; // the zlib-compressed content stream
    QSize mediaBoxPt;
    struct GlyphUse
    {
        QByteArray font;
        QList<quint32> glyphs;
        QStringList texts; // what each glyph shows; empty strings where unknown
    };
    QList<GlyphUse> glyphs; // those the document did not know yet when the page was built
    struct PictureUse
    {
        QByteArray name;
        QSizeF drawnPt; // the size the page draws it at
    };
    QList<PictureUse> pictures;
    // Tagged pages: what each marked-content sequence of the page is, by its MCID.
    enum class MarkKind : quint8 {
        Heading,    // a column heading: TH of the header row
        Cell,       // a field of a line: TD
        RowHeading, // the label that heads a line (a totals line's "Total"): TH, scope row
        Paragraph,  // a text of its own: P
        Figure,     // a picture with alternative text
    };
    struct Mark
    {
        MarkKind kind;
        int column = -1; // Heading, Cell: the report's column
        int row = 0;     // Cell, RowHeading: the line of the page
        QString alt;     // Figure
    };
    QList<Mark> marks;
};

PdfPage buildPdfPage(const PageDescription& page, PdfResources& resources);

// The sheet of a page as the writer sizes it: the paper in real millimetres (one form
// millimetre is 1/25 inch), matched to a standard size where one is close, A4 when the paper
// is unusable; no margins.
QPageLayout pdfPageLayout(const PageDescription& page);
// The device whose font resolution the writer lays texts out with (PdfDocumentWriter::LayoutDpi).
QPaintDevice* pdfLayoutDevice();

// Writes a document to `out` (which must stay open while the writer lives). A failed write
// of `out` is the caller's to notice; the writer stops at none.
class PdfDocumentWriter
{
public:
    // The layout resolution: pages are laid out at this many dots per inch.
    static constexpr int LayoutDpi = 1200;
    // Pictures are embedded with at most this many pixels per inch of their drawn size.
    static constexpr int PictureDpi = 300;

    PdfDocumentWriter(QIODevice& out, PdfResources& resources, PdfDocumentInfo info);
    ~PdfDocumentWriter();
    PdfDocumentWriter(const PdfDocumentWriter&) = delete;
    PdfDocumentWriter& operator=(const PdfDocumentWriter&) = delete;

    void addPage(const PdfPage& page);
    int pageCount() const { return int(m_pageObjects.size()); }
    // Writes everything after the pages. Fails when a face cannot be embedded.
    Status finish();

private:
    struct FontUse
    {
        QHash<quint32, QString> texts; // glyph -> what it shows
    };
    struct PictureUse
    {
        QSizeF largestPt;
    };
    // The objects every document has, by number.
    static constexpr int CatalogObject = 1;
    static constexpr int PageTreeObject = 2;
    static constexpr int InformationObject = 3;
    static constexpr int ResourcesObject = 4; // the resources every page shares
    // A face as the document names it.
    struct EmbeddedFont
    {
        QByteArray baseName; // subset tag + PostScript name
        bool cff = false;    // CFF outlines (else TrueType)
        double scale = 1;    // PDF glyph space units per font unit
    };
    Status writeFont(const QByteArray& name, const PdfResources::Font& face, const FontUse& use,
                     int fontObject);
    void writeType0Font(int object, const EmbeddedFont& font, int cidFont, int toUnicode);
    void writeCidFont(int object, const EmbeddedFont& font, int descriptor,
                      const QList<quint32>& glyphs, const QList<double>& advances);
    void writeFontDescriptor(int object, const EmbeddedFont& font, const PdfResources::Font& face,
                             int fontFile);
    void writePicture(const QString& path, const PictureUse& use, int imageObject);
    void writeResources(const QList<QPair<QByteArray, int>>& fonts,
                        const QList<QPair<QByteArray, int>>& pictures);
    void writePageTree();
    // A plain object, not packed: its texts stay readable in the bytes of the file.
    void writeInformation();
    // Tagged documents: the structure elements of a page's marks (written with the page, so
    // memory stays the same at any length), and the tree's root and its parent tree at the end.
    void writePageStructure(const PdfPage& page, int pageObject, int parentTreeEntry);
    void writeStructureTree();
    // Archival documents: the XMP metadata, the output intent with its profile, the attached
    // files; each returns its object.
    int writeMetadata();
    int writeOutputIntent();
    QList<int> writeAttachments(int* namesObject);

    std::unique_ptr<pdf::File> m_file;
    PdfResources& m_resources;
    PdfDocumentInfo m_info;
    QList<int> m_pageObjects;
    std::map<QByteArray, FontUse> m_fontUse;
    std::map<QByteArray, PictureUse> m_pictureUse;
    // The structure tree as it grows page by page: object numbers only.
    int m_structRoot = 0, m_documentElement = 0, m_tableElement = 0;
    QList<int> m_documentKids;   // the table where it begins, paragraphs and figures
    QList<int> m_tableKids;      // header rows and each page's body
    QList<int> m_headingColumns; // the columns the header row heads, in order
    QList<int> m_parentTree;     // by page (StructParents): the array of its marks' elements
    QCryptographicHash m_identity{QCryptographicHash::Md5}; // the document identifier's digest
};

// The PDF date form of a time ("D:20261217090507+01'00'").
QByteArray pdfDate(const QDateTime& time);
// A PDF text string: "(...)" with escapes for ASCII, else UTF-16BE in hex with a byte-order mark.
QByteArray pdfTextString(const QString& text);

} // namespace colvane

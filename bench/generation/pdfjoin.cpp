/*
 * Merges finished PDF files by copying their objects under new numbers instead of redrawing
 * anything. Each input is first parsed into a Chunk, which records where its objects lie and which
 * of them are the catalog, the information, the page tree and the pages. joinQtPdfs() then gives
 * each chunk its own number range, copies the objects through one buffer while noting their
 * offsets, and ends with a new page tree, catalog, cross-reference table and trailer. The offsets
 * count from the first byte written, so the output device must be positioned at its start.
 */
#include "bench/generation/pdfjoin.h"

#include <QIODevice>

#include <algorithm>
#include <map>
#include <vector>

namespace colvane::bench {

namespace {

// One QPdfWriter document as the joiner needs it.
struct Chunk
{
    // A view into the caller's document, which must outlive the chunk; nothing is copied until the
    // join.
    QByteArrayView bytes;
    int size = 0;       // /Size of the trailer: objects 0 .. size - 1
    int root = 0;       // the catalog
    int info = 0;       // the document information, 0 when none
    int pages = 0;      // the page tree's root
    std::vector<int> kids;                     // page objects, in order
    // Objects that are free in the cross-reference table keep {-1, -1}.
    std::vector<std::pair<qsizetype, qsizetype>> span; // by object number: [begin, end)
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number behind `key` ("/Root 12 0 R" -> 12) in text, searching from `from`; 0 if none.
int refAfter(QByteArrayView text, QByteArrayView key, qsizetype from = 0)
{
    const qsizetype at = text.indexOf(key, from);
    if (at < 0)
        return 0;
    qsizetype i = at + key.size();
    while (i < text.size() && text.at(i) == ' ')
        ++i;
    int n = 0;
    while (i < text.size() && isDigit(text.at(i)))
        n = n * 10 + (text.at(i++) - '0');
    return n;
}

// Fills `c` and returns an empty string, or returns the reason why the document does not have the
// expected shape.
QString parse(QByteArrayView pdf, Chunk& c)
{
    c.bytes = pdf;
    const qsizetype sx = pdf.lastIndexOf(QByteArrayView("startxref"));
    if (sx < 0)
        return QStringLiteral("no startxref");
    qsizetype xref = 0;
    // Starts behind the nine letters of "startxref", passes over blanks and line ends, and stops
    // at the first other character after the number.
    for (qsizetype i = sx + 9; i < pdf.size(); ++i) {
        if (isDigit(pdf.at(i)))
            xref = xref * 10 + (pdf.at(i) - '0');
        else if (xref > 0 || (pdf.at(i) != ' ' && pdf.at(i) != '\n' && pdf.at(i) != '\r'))
            break;
    }
    // A file with a cross-reference stream is refused here, since an object header stands at that
    // offset instead of "xref".
    if (xref <= 0 || xref >= pdf.size() || !pdf.sliced(xref).startsWith("xref"))
        return QStringLiteral("no cross-reference table");
    // The view starts at the table, not at the word "trailer"; table rows hold no names, so the
    // first "/Size" or "/Root" found is the trailer's.
    const QByteArrayView trailer = pdf.sliced(xref);
    c.size = refAfter(trailer, "/Size");
    c.root = refAfter(trailer, "/Root");
    c.info = refAfter(trailer, "/Info");
    if (c.size <= 0 || c.root <= 0)
        return QStringLiteral("no trailer");

    // "xref\n0 <size>\n" then one 20-byte entry per object.
    qsizetype i = xref + 4;
    const auto skipSpace = [&] {
        while (i < pdf.size() && (pdf.at(i) == ' ' || pdf.at(i) == '\n' || pdf.at(i) == '\r'))
            ++i;
    };
    const auto number = [&]() -> qint64 {
        skipSpace();
        qint64 n = 0;
        while (i < pdf.size() && isDigit(pdf.at(i)))
            n = n * 10 + (pdf.at(i++) - '0');
        return n;
    };
    number(); // first object number, 0
    const qint64 count = number();
    // A table split into several sections would announce fewer entries than /Size, and the loop
    // below could not number its objects.
    if (count != c.size)
        return QStringLiteral("unexpected cross-reference section");
    std::vector<qsizetype> offsets(size_t(c.size), -1);
    for (int n = 0; n < c.size; ++n) {
        const qint64 offset = number();
        number(); // generation
        skipSpace();
        // When the data ends early the entry counts as free, which leaves its offset at -1.
        const char kind = i < pdf.size() ? pdf.at(i++) : 'f';
        if (kind == 'n')
            offsets[size_t(n)] = qsizetype(offset);
    }
    std::vector<qsizetype> sorted;
    for (qsizetype o : offsets)
        if (o >= 0)
            sorted.push_back(o);
    // The table has no object lengths, so an object is taken to end where the next one in the file
    // begins. The table's own offset closes the last one: with objects at 15, 120 and 300 and the
    // table at 450, the object at 120 spans [120, 300) and the last [300, 450).
    sorted.push_back(xref);
    std::sort(sorted.begin(), sorted.end());
    c.span.assign(size_t(c.size), {-1, -1});
    for (int n = 0; n < c.size; ++n) {
        if (offsets[size_t(n)] < 0)
            continue;
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), offsets[size_t(n)]);
        c.span[size_t(n)] = {offsets[size_t(n)], *next};
    }
    const auto object = [&](int n) -> QByteArrayView {
        // An unknown number gives an empty view, in which refAfter() finds nothing, so a broken
        // reference ends as "no page tree" below.
        if (n <= 0 || n >= c.size || c.span[size_t(n)].first < 0)
            return {};
        return pdf.sliced(c.span[size_t(n)].first, c.span[size_t(n)].second - c.span[size_t(n)].first);
    };
    c.pages = refAfter(object(c.root), "/Pages");
    const QByteArrayView tree = object(c.pages);
    const qsizetype kidsAt = tree.indexOf(QByteArrayView("/Kids"));
    if (c.pages <= 0 || kidsAt < 0)
        return QStringLiteral("no page tree");
    const qsizetype end = tree.indexOf(']', kidsAt);
    QByteArrayView kids = tree.sliced(kidsAt + 5, end - kidsAt - 5);
    qsizetype k = kids.indexOf('[') + 1;
    while (k < kids.size()) {
        while (k < kids.size() && !isDigit(kids.at(k)))
            ++k;
        int n = 0;
        bool any = false;
        while (k < kids.size() && isDigit(kids.at(k))) {
            n = n * 10 + (kids.at(k++) - '0');
            any = true;
        }
        if (any)
            c.kids.push_back(n);
        // In "5 0 R 9 0 R" the 5 is taken, then everything up to its R is passed over, so the
        // generation 0 is not mistaken for a page object.
        const qsizetype r = kids.indexOf('R', k); // skip " 0 R"
        if (r < 0)
            break;
        k = r + 1;
    }
    return {};
}

// Appends `text` with every "N 0 obj" and "N 0 R" renumbered by `map`.
template <typename Map>
void appendRenumbered(QByteArray& out, QByteArrayView text, const Map& map)
{
    qsizetype i = 0;
    qsizetype copied = 0;
    while (i < text.size()) {
        // Digits after a point belong to a fraction such as 0.5 and can't start a reference.
        if (!isDigit(text.at(i)) || (i > 0 && (isDigit(text.at(i - 1)) || text.at(i - 1) == '.'))) {
            ++i;
            continue;
        }
        qsizetype j = i;
        int n = 0;
        while (j < text.size() && isDigit(text.at(j)))
            n = n * 10 + (text.at(j++) - '0');
        const QByteArrayView rest = text.sliced(j);
        // Other numbers stay in the pending run and are copied unchanged. With a map that adds 20,
        // "/Parent 3 0 R /Count 3" becomes "/Parent 23 0 R /Count 3".
        if (rest.startsWith(" 0 R") || rest.startsWith(" 0 obj")) {
            out.append(text.sliced(copied, i - copied));
            out.append(QByteArray::number(map(n)));
            copied = j;
        }
        i = j;
    }
    out.append(text.sliced(copied));
}

} // namespace

Result<int> joinQtPdfs(const QList<QByteArray>& documents, QIODevice& out)
{
    using R = Result<int>;
    // All documents are parsed before the first byte goes out, so an unsuitable one leaves `out`
    // untouched.
    std::vector<Chunk> chunks(size_t(documents.size()));
    for (qsizetype d = 0; d < documents.size(); ++d) {
        const QString why = parse(QByteArrayView(documents.at(d)), chunks[size_t(d)]);
        if (!why.isEmpty())
            return R::failure(QStringLiteral("document %1: %2").arg(d + 1).arg(why));
    }
    // Chunk c's object n becomes base[c] + n; then the joined page tree and catalog.
    std::vector<int> base(chunks.size(), 0);
    int total = 0;
    for (size_t c = 0; c < chunks.size(); ++c) {
        base[c] = total;
        // Object 0 is not carried over, hence the minus one. Two chunks of size 11 and 21 get
        // bases 0 and 10 and fill objects 1 to 30; the page tree is then 31, the catalog 32 and
        // the new /Size 33.
        total += chunks[c].size - 1;
    }
    const int pagesObject = total + 1;
    const int catalogObject = total + 2;
    const int size = total + 3;

    std::vector<qint64> offsets(size_t(size), -1);
    QByteArray buffer;
    buffer.reserve(1 << 20);
    qint64 written = 0;
    // `written` plus the buffer's size is the file position of the next byte; both must change
    // together here or later offsets would be wrong.
    const auto flush = [&]() -> bool {
        if (out.write(buffer) != buffer.size())
            return false;
        written += buffer.size();
        buffer.clear();
        return true;
    };
    buffer.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    int pageCount = 0;
    QByteArray kids;
    for (size_t c = 0; c < chunks.size(); ++c) {
        const Chunk& chunk = chunks[c];
        // References to a chunk's own page tree are led to the joined one, so each page's /Parent
        // names the tree that lists it.
        const auto map = [&](int n) { return n == chunk.pages ? pagesObject : base[c] + n; };
        for (int n = 1; n < chunk.size; ++n) {
            const int target = base[c] + n;
            offsets[size_t(target)] = written + buffer.size();
            // Dropped objects are written as null rather than left out, so the numbers stay
            // without gaps and one cross-reference section can cover them. The first chunk's
            // information object is kept for the trailer.
            const bool skipped = n == chunk.root || n == chunk.pages || (c > 0 && n == chunk.info);
            if (skipped || chunk.span[size_t(n)].first < 0) {
                buffer.append(QByteArray::number(target) + " 0 obj\nnull\nendobj\n");
                continue;
            }
            const QByteArrayView object =
                chunk.bytes.sliced(chunk.span[size_t(n)].first, chunk.span[size_t(n)].second - chunk.span[size_t(n)].first);
            const qsizetype stream = object.indexOf(QByteArrayView(">>\nstream\n"));
            // Renumbering stops after ">>" and its line end. The stream's bytes are copied as they
            // are, since binary data could contain something that looks like a reference, and a
            // change in its length would contradict the dictionary.
            const qsizetype textEnd = stream < 0 ? object.size() : stream + 3;
            appendRenumbered(buffer, object.first(textEnd), map);
            buffer.append(object.sliced(textEnd));
            // Writes out about every MiB, so memory does not grow with the size of the joined
            // file.
            if (buffer.size() >= (1 << 20) && !flush())
                return R::failure(out.errorString());
        }
        for (int kid : chunk.kids) {
            kids.append(QByteArray::number(map(kid)) + " 0 R ");
            ++pageCount;
        }
    }
    offsets[size_t(pagesObject)] = written + buffer.size();
    buffer.append(QByteArray::number(pagesObject) + " 0 obj\n<<\n/Type /Pages\n/Kids [ " + kids + "]\n/Count "
                  + QByteArray::number(pageCount) + "\n>>\nendobj\n");
    offsets[size_t(catalogObject)] = written + buffer.size();
    buffer.append(QByteArray::number(catalogObject) + " 0 obj\n<<\n/Type /Catalog\n/Pages "
                  + QByteArray::number(pagesObject) + " 0 R\n>>\nendobj\n");
    const qint64 xref = written + buffer.size();
    buffer.append("xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n");
    // Each row must be exactly 20 bytes, line end included, because readers find an entry by
    // multiplication. All objects from 1 on have an offset by now, the null ones too.
    for (int n = 1; n < size; ++n)
        buffer.append(QByteArray::number(offsets[size_t(n)]).rightJustified(10, '0') + " 00000 n \n");
    buffer.append("trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Root " + QByteArray::number(catalogObject)
                  + " 0 R\n");
    // The first chunk's base is 0, so its information object still has its old number.
    if (!chunks.empty() && chunks.front().info > 0)
        buffer.append("/Info " + QByteArray::number(chunks.front().info) + " 0 R\n");
    buffer.append(">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    if (!flush())
        return R::failure(out.errorString());
    return pageCount;
}

} // namespace colvane::bench

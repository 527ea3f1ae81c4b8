/*
 * Joins separately made PDFs into one by copying their objects. append() takes the parts in page
 * order: parsePart() checks the layout and locates the objects through the cross-reference table,
 * then append() copies them under shifted numbers and collects offsets and page numbers. finish()
 * comes last and writes what depends on all the parts: the one page tree, the cross-reference
 * table and the trailer. Output passes through one buffer, so the current file position is
 * m_written plus the buffer's size. A part that cannot be joined or a failed flush sets m_failed,
 * after which append() and finish() refuse.
 */
#include "printing/pdfjoin.h"

#include <QIODevice>
#include <algorithm>

namespace colvane {

namespace {

// Reserved before any part is copied, because pages refer to their parent long before finish()
// writes the tree itself.
constexpr int PageTreeObject = 1;
constexpr qsizetype FlushBytes = 1 << 20;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The number behind `key` ("/Root 12 0 R" -> 12) in `text`; 0 when there is none.
int numberAfter(QByteArrayView text, QByteArrayView key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return 0;
    qsizetype i = at + key.size();
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    qint64 n = 0;
    while (i < text.size() && isDigit(text.at(i)) && n < (1 << 30))
        n = n * 10 + (text.at(i++) - '0');
    return int(n);
}

// One part as the joiner needs it: where each object lies, the catalog, the page tree.
struct Part
{
    QByteArrayView bytes;
    int size = 0;  // the trailer's /Size: objects 0 .. size - 1
    int root = 0;  // the catalog
    int info = 0;  // the document information, 0 when none
    int pages = 0; // the page tree's one node
    // The lowest object offset; the bytes before it are the part's header, which append() copies
    // from the first part.
    qsizetype firstObject = 0;
    std::vector<int> kids; // page objects, in order
    std::vector<std::pair<qsizetype, qsizetype>>
        spans; // by object number: [begin, end), -1 if free

    // Empty for a free or out-of-range number, so callers need no check of their own. Usable only
    // after parsePart() has filled `spans`.
    QByteArrayView object(int n) const
    {
        if (n <= 0 || n >= size || spans[size_t(n)].first < 0)
            return {};
        return bytes.sliced(spans[size_t(n)].first,
                            spans[size_t(n)].second - spans[size_t(n)].first);
    }
};

// Scans once and copies lazily: `copied` marks the end of what is already in `out`, and text is
// appended only when a number before it has to change. With a map that adds 10, "/Font 3 0 R"
// becomes "/Font 13 0 R".
template <typename Map> void appendRenumbered(QByteArray& out, QByteArrayView text, const Map& map)
{
    qsizetype i = 0;
    qsizetype copied = 0;
    while (i < text.size()) {
        const char c = text.at(i);
        if (c == '(') {
            // Parentheses nest inside a literal string, so only the one that brings the depth back
            // to 0 ends it; a backslash hides the character after it.
            int depth = 0;
            for (; i < text.size(); ++i) {
                if (text.at(i) == '\\') {
                    ++i;
                } else if (text.at(i) == '(') {
                    ++depth;
                } else if (text.at(i) == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            continue;
        }
        // A dictionary opening must be stepped over whole, or its second "<" would be taken for a
        // hexadecimal string and the references up to the next ">" skipped.
        if (c == '<' && i + 1 < text.size() && text.at(i + 1) == '<') {
            i += 2;
            continue;
        }
        if (c == '<') {
            const qsizetype end = text.indexOf('>', i);
            i = end < 0 ? text.size() : end + 1;
            continue;
        }
        // Digits that continue a number do not start one: the 5 of "1.5" or "-5" is no object
        // number.
        const bool startsNumber =
            isDigit(c) && (i == 0 || !(isDigit(text.at(i - 1)) || text.at(i - 1) == '.' ||
                                       text.at(i - 1) == '-' || text.at(i - 1) == '+'));
        if (!startsNumber) {
            ++i;
            continue;
        }
        qsizetype j = i;
        int n = 0;
        while (j < text.size() && isDigit(text.at(j)) && n < 100000000) // n * 10 + 9 fits
            n = n * 10 + (text.at(j++) - '0');
        const QByteArrayView rest = text.sliced(j);
        // The character after "R" matters: in "0 0 RG", a colour operator, the numbers are not a
        // reference.
        const bool reference = rest.startsWith(" 0 R") &&
                               (rest.size() == 4 || !(isDigit(rest.at(4)) || rest.at(4) == 'G'));
        if (reference || rest.startsWith(" 0 obj")) {
            out.append(text.sliced(copied, i - copied));
            out.append(QByteArray::number(map(n)));
            copied = j;
        }
        i = j;
    }
    out.append(text.sliced(copied));
}

// Returns the reason the part cannot be joined, empty on success. It accepts only a narrow layout:
// one cross-reference table with one section, generation 0 throughout, and a flat page tree.
QString parsePart(QByteArrayView pdf, Part& part)
{
    part.bytes = pdf;
    if (!pdf.startsWith("%PDF-"))
        return QStringLiteral("no PDF header");
    const qsizetype startxref = pdf.lastIndexOf(QByteArrayView("startxref"));
    if (startxref < 0)
        return QStringLiteral("no startxref");
    qsizetype i = startxref + 9;
    const auto skipBlanks = [&] {
        while (i < pdf.size() && isBlank(pdf.at(i)))
            ++i;
    };
    // Gives -1 when no digit follows, which the checks below reject as they do other bad values.
    // The cap keeps the multiplication by ten within 64 bits.
    const auto number = [&]() -> qint64 {
        skipBlanks();
        qint64 n = -1;
        while (i < pdf.size() && isDigit(pdf.at(i)) && n < (qint64(1) << 40))
            n = (n < 0 ? 0 : n * 10) + (pdf.at(i++) - '0');
        return n;
    };
    const qint64 xref = number();
    if (xref <= 0 || xref >= startxref || !pdf.sliced(xref).startsWith("xref"))
        return QStringLiteral("no cross-reference table");
    const QByteArrayView trailer = pdf.sliced(xref, startxref - xref);
    const qsizetype trailerAt = trailer.indexOf(QByteArrayView("trailer"));
    if (trailerAt < 0)
        return QStringLiteral("no trailer");
    const QByteArrayView trailerDictionary = trailer.sliced(trailerAt);
    part.size = numberAfter(trailerDictionary, "/Size");
    part.root = numberAfter(trailerDictionary, "/Root");
    part.info = numberAfter(trailerDictionary, "/Info");
    if (part.size <= 1 || part.root <= 0 || part.root >= part.size || part.info >= part.size)
        return QStringLiteral("an unusable trailer");

    // Steps over the word "xref" to the section's first number and count. The two calls must run
    // in this order, which || guarantees.
    i = qsizetype(xref) + 4;
    if (number() != 0 || number() != part.size)
        return QStringLiteral("more than one cross-reference section");
    std::vector<qsizetype> offsets(size_t(part.size), -1);
    for (int n = 0; n < part.size; ++n) {
        const qint64 offset = number();
        const qint64 generation = number();
        skipBlanks();
        // The bound keeps a table with fewer entries than /Size from being read on into the
        // trailer.
        if (offset < 0 || generation < 0 || i >= xref + trailerAt)
            return QStringLiteral("a short cross-reference table");
        const char kind = pdf.at(i++);
        if (kind == 'n') {
            // Generations other than 0 are refused because the renumbering recognises only "N 0
            // obj" and "N 0 R".
            if (n == 0 || generation != 0 || offset <= 0 || offset >= xref)
                return QStringLiteral("a cross-reference entry out of range");
            offsets[size_t(n)] = qsizetype(offset);
        } else if (kind != 'f') {
            return QStringLiteral("a malformed cross-reference entry");
        }
    }
    std::vector<qsizetype> sorted;
    for (const qsizetype offset : offsets)
        if (offset >= 0)
            sorted.push_back(offset);
    // The table's own offset closes the last object. It also guarantees that upper_bound below
    // finds an end, since each object starts before it.
    sorted.push_back(qsizetype(xref));
    std::sort(sorted.begin(), sorted.end());
    part.firstObject = sorted.front();
    part.spans.assign(size_t(part.size), {-1, -1});
    for (int n = 1; n < part.size; ++n) {
        const qsizetype begin = offsets[size_t(n)];
        if (begin < 0)
            continue;
        // An object runs to the next higher offset, whatever its number: with objects at 15 and 90
        // and the table at 200, the spans are [15, 90) and [90, 200).
        const qsizetype end = *std::upper_bound(sorted.begin(), sorted.end(), begin);
        part.spans[size_t(n)] = {begin, end};
        if (!part.object(n).startsWith(QByteArray::number(n) + " 0 obj"))
            return QStringLiteral("object %1 is not where the table says").arg(n);
    }

    part.pages = numberAfter(part.object(part.root), "/Pages");
    // The catalog is kept and renumbered: its page tree must be a reference the renumbering
    // sees, or the joined catalog would point elsewhere.
    QByteArray catalog;
    // A trial run that maps the page tree to 0: "/Pages 3 0 R" turns into "/Pages 0 0 R" only if
    // the renumbering recognised the reference.
    appendRenumbered(catalog, part.object(part.root),
                     [&](int n) { return n == part.pages ? 0 : n; });
    if (part.pages <= 0 || !catalog.contains("/Pages 0 0 R"))
        return QStringLiteral("no page tree");
    const QByteArrayView tree = part.object(part.pages);
    const qsizetype kidsAt = tree.indexOf(QByteArrayView("/Kids"));
    const qsizetype open = kidsAt < 0 ? -1 : tree.indexOf('[', kidsAt);
    const qsizetype close = open < 0 ? -1 : tree.indexOf(']', open);
    if (close < 0)
        return QStringLiteral("no page tree");
    const QByteArrayView kids = tree.sliced(open + 1, close - open - 1);
    // "a 0 R b 0 R ...": every third token is a page object's number.
    qsizetype k = 0;
    while (k < kids.size()) {
        while (k < kids.size() && isBlank(kids.at(k)))
            ++k;
        if (k >= kids.size())
            break;
        int n = 0;
        while (k < kids.size() && isDigit(kids.at(k)) && n < (1 << 30))
            n = n * 10 + (kids.at(k++) - '0');
        if (!kids.sliced(k).startsWith(" 0 R") || n <= 0 || n >= part.size)
            return QStringLiteral("a page tree that is not flat");
        const QByteArrayView page = part.object(n);
        // The second test is needed because "/Type /Page" is also the beginning of "/Type /Pages",
        // an inner node whose own children would be missed.
        if (page.indexOf(QByteArrayView("/Type /Page")) < 0 ||
            page.indexOf(QByteArrayView("/Type /Pages")) >= 0)
            return QStringLiteral("a page tree that is not flat");
        part.kids.push_back(n);
        k += 4;
    }
    return {};
}

// Appends `text` (a dictionary part, not stream data) with every "N 0 obj" and "N 0 R"
// renumbered by `map`. Literal and hexadecimal strings are copied untouched.
} // namespace

Status PdfJoin::write(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    return m_buffer.size() >= FlushBytes ? flushBuffer() : Status::success();
}

// A short write counts as a failure too. m_written advances only after a complete write, which
// keeps the recorded offsets true.
Status PdfJoin::flushBuffer()
{
    if (m_out.write(m_buffer) != m_buffer.size()) {
        m_failed = true;
        return Status::failure(QStringLiteral("the joined PDF could not be written"));
    }
    m_written += m_buffer.size();
    m_buffer.clear();
    return Status::success();
}

// Nothing is written until the part has parsed and its page count matches. The document's bytes
// are copied, so they need to live only for the duration of the call.
Status PdfJoin::append(QByteArrayView document, int expectedPages)
{
    if (m_failed)
        return Status::failure(QStringLiteral("the joined PDF failed before"));
    Part part;
    const QString why = parsePart(document, part);
    if (!why.isEmpty() || int(part.kids.size()) != expectedPages) {
        m_failed = true;
        return Status::failure(QStringLiteral("part %1 of the drawn pages cannot be joined: %2")
                                   .arg(m_parts + 1)
                                   .arg(why.isEmpty() ? QStringLiteral("%1 pages instead of %2")
                                                            .arg(part.kids.size())
                                                            .arg(expectedPages)
                                                      : why));
    }
    const bool first = m_parts == 0;
    if (first) {
        // Entry i of m_offsets belongs to object i + 1, so this placeholder holds the page tree's
        // place as object 1.
        m_offsets.push_back(-1); // the page tree, written by finish()
        m_buffer.reserve(FlushBytes + FlushBytes / 4);
        if (Status s = write(document.first(part.firstObject)); !s)
            return s;
    }
    // The part's object n becomes base + n; its page tree is the joined one.
    const int base = int(m_offsets.size());
    // If the first part has /Size 10, its objects 1 to 9 become 2 to 10; the second part then has
    // base 10 and its object 3 becomes 13. References to a part's own page tree lead to object 1
    // instead.
    const auto map = [&](int n) { return n == part.pages ? PageTreeObject : base + n; };
    for (int n = 1; n < part.size; ++n) {
        // Recorded before the object's bytes are appended, and for dropped objects too: skipping
        // one would shift the numbers of all that follow.
        m_offsets.push_back(m_written + m_buffer.size());
        // The joined file keeps one catalog and one document information, those of the first part.
        // Dropped and free numbers are filled with null objects, so finish() can list every entry
        // as in use.
        const bool dropped = n == part.pages || (!first && (n == part.root || n == part.info));
        const QByteArrayView object = part.object(n);
        if (dropped || object.isEmpty()) {
            m_buffer.append(QByteArray::number(base + n) + " 0 obj\nnull\nendobj\n");
            continue;
        }
        const qsizetype stream = object.indexOf(QByteArrayView(">>\nstream\n"));
        // The 3 takes in ">>" and its line end. Stream data after that is copied as it is, since
        // bytes resembling a reference must not change.
        const qsizetype textEnd = stream < 0 ? object.size() : stream + 3;
        appendRenumbered(m_buffer, object.first(textEnd), map);
        // Without a stream this appends nothing, but still lets a full buffer be flushed.
        if (Status s = write(object.sliced(textEnd)); !s)
            return s;
    }
    if (first) {
        m_root = map(part.root);
        m_info = part.info > 0 ? map(part.info) : 0;
    }
    for (const int kid : part.kids)
        m_kids.push_back(map(kid));
    ++m_parts;
    return Status::success();
}

// The tree can be written only now, when the page numbers of all parts are known.
Status PdfJoin::finish()
{
    if (m_failed)
        return Status::failure(QStringLiteral("the joined PDF failed before"));
    if (m_parts == 0)
        return Status::failure(QStringLiteral("there are no pages to join"));
    m_offsets[0] = m_written + m_buffer.size();
    QByteArray tree = QByteArray::number(PageTreeObject) + " 0 obj\n<<\n/Type /Pages\n/Kids [";
    for (const int kid : m_kids) {
        tree.append(' ').append(QByteArray::number(kid)).append(" 0 R");
        // Hands over a long page list in pieces, so that it need not be held whole in memory.
        if (tree.size() >= FlushBytes) {
            if (Status s = write(tree); !s)
                return s;
            tree.clear();
        }
    }
    tree.append(" ]\n/Count " + QByteArray::number(pageCount()) + "\n>>\nendobj\n");
    if (Status s = write(tree); !s)
        return s;

    // One more than the recorded offsets, for object 0, the free entry that heads the table.
    const int size = int(m_offsets.size()) + 1;
    const qint64 xref = m_written + m_buffer.size();
    if (Status s = write("xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n"); !s)
        return s;
    for (const qint64 offset : m_offsets) {
        // Each entry must be exactly 20 bytes, as readers compute an entry's place from its
        // number: offset 815 gives "0000000815 00000 n " and a line feed.
        if (Status s = write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
            !s)
            return s;
    }
    QByteArray trailer = "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Root " +
                         QByteArray::number(m_root) + " 0 R\n";
    if (m_info > 0)
        trailer.append("/Info " + QByteArray::number(m_info) + " 0 R\n");
    trailer.append(">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    if (Status s = write(trailer); !s)
        return s;
    // Writes out the remainder below the flush threshold; for a small document this is the only
    // write to the device.
    return flushBuffer();
}

} // namespace colvane

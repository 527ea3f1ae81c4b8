// SPDX-License-Identifier: MIT
// The structure tree of a long tagged report (20,000 pages of the benchmark's invoice layout,
// 53 lines of 5 columns): read back from the file through its cross-reference stream and object
// streams, the tree holds one table (a header row, a body per page, a row per line, a cell per
// placed column), the parent tree one entry per page, and every MCID of every page's content
// leads through it to an element whose content it is, on that page.
#include "engine/pagefile.h"
#include "printing/pdfwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace colvane;

namespace {

constexpr int Pages = 20000;
constexpr int Lines = 53;
constexpr int Columns = 5;

// Texts outside the table carry column -1. A page has 272 texts: the header, 5 headings, 265
// details and the page number. The last line stands at 26 + 4 * 52 = 234 mm, clear of the page
// number at 270.
PageDescription invoicePage(int pageNumber)
{
    PageDescription page;
    page.fontFamily = QStringLiteral("DejaVu Sans");
    page.pageNumber = pageNumber;
    const double columnsMm[Columns] = {1, 40, 80, 120, 150};
    const auto add = [&](double x, double y, const QString& text, TextRole role, int column,
                         int row) {
        PageText t;
        t.xMm = x;
        t.yMm = y;
        t.text = text;
        t.role = role;
        t.column = column;
        t.row = row;
        page.texts.append(t);
    };
    add(80, 5, QStringLiteral("HEAD...."), TextRole::PageText, -1, 0);
    for (int c = 0; c < Columns; ++c)
        add(columnsMm[c], 20, QStringLiteral("Heading %1").arg(c + 1), TextRole::ColumnHeading, c,
            0);
    for (int r = 0; r < Lines; ++r)
        for (int c = 0; c < Columns; ++c)
            add(columnsMm[c], 26 + 4 * r, QStringLiteral("INV%1-%2").arg(r).arg(c),
                TextRole::Detail, c, r);
    add(80, 270, QStringLiteral("Page %1").arg(pageNumber), TextRole::PageNumber, -1, 0);
    return page;
}

// The objects of a file this writer made, found through its cross-reference stream.
class PdfObjects
{
public:
    explicit PdfObjects(QByteArray data) : m_data(std::move(data))
    {
        // The last startxref gives the offset of the cross-reference stream; 10 is the length of
        // the keyword with its newline.
        const qsizetype at = m_data.lastIndexOf("startxref\n");
        const qint64 xref = m_data.mid(at + 10, 24).split('\n').value(0).toLongLong();
        const QByteArray head = m_data.mid(xref, 400);
        // The dictionary of the cross-reference stream serves as the trailer. It has to end within
        // the 400 bytes taken, and + 2 keeps its closing brackets.
        m_trailer = head.left(head.indexOf(">>\nstream") + 2);
        const int columns = numberAfter(m_trailer, "/Columns");
        const QList<QByteArray> w = arrayAfter(m_trailer, "/W").split(' ');
        const int wide = w.value(1).toInt();
        const QByteArray rows = inflate(streamData(xref));
        // A row is one type byte, `wide` field bytes and two index bytes, so /W[1 4 2] needs 7
        // columns. In the data each row has one more byte in front, the predictor tag. A failed
        // check only leaves the constructor, with no entries read.
        QVERIFY(w.size() == 3 && columns == 3 + wide && rows.size() % (columns + 1) == 0);
        // The first row has nothing above it, so it is added to zeros.
        QByteArray last(columns, '\0');
        for (qsizetype r = 0; r < rows.size(); r += columns + 1) {
            QByteArray row = rows.mid(r + 1, columns); // the predictor Up: add the row above
            // The sum wraps at 256: a stored 10 under a 250 gives 4.
            for (int i = 0; i < columns; ++i)
                row[i] = char(quint8(row[i]) + quint8(last[i]));
            last = row;
            // Big-endian: the bytes 0 1 2 3 give 66051.
            qint64 field = 0;
            for (int i = 1; i <= wide; ++i)
                field = (field << 8) | quint8(row[i]);
            const int index = (quint8(row[wide + 1]) << 8) | quint8(row[wide + 2]);
            // The position in m_entries is the object number, so the rows have to start at object
            // 0 and leave no number out.
            m_entries.push_back({quint8(row[0]), field, index});
        }
    }
    const QByteArray& trailer() const { return m_trailer; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The bytes of object `number` (no "obj" or stream data).
    QByteArray object(int number)
    {
        // A missing reference arrives here as -1, which becomes a huge index, and at() throws
        // instead of reading a wrong entry.
        const Entry& e = m_entries.at(size_t(number));
        // Copied, so the result outlives the next change of m_stream.
        if (e.type == 2)
            return packed(number).toByteArray();
        if (e.type == 1) {
            // The search starts at the object's offset and steps over the 7 bytes that end its "N
            // 0 obj" line.
            const qsizetype start = m_data.indexOf(" 0 obj\n", e.field) + 7;
            // The next "stream" may belong to a later object, so it counts only when it comes
            // before this object's endobj.
            const qsizetype stream = m_data.indexOf("stream\n", start);
            const qsizetype end = m_data.indexOf("\nendobj", start);
            return m_data.mid(start, (stream >= 0 && stream < end ? stream : end) - start);
        }
        return {};
    }
    // The bytes of packed object `number`, good until the next object is read.
    QByteArrayView packed(int number)
    {
        const Entry& e = m_entries.at(size_t(number));
        if (e.type != 2)
            return {};
        // One inflated object stream is kept, so neighbouring objects are read without inflating
        // it again. For a packed object `field` is the number of its object stream, whose own
        // entry holds the file offset.
        if (m_streamNumber != e.field) {
            m_streamNumber = int(e.field);
            const qint64 at = m_entries.at(size_t(e.field)).field;
            const QByteArray dict = m_data.mid(at, 200);
            const int first = numberAfter(dict, "/First");
            m_stream = inflate(streamData(at));
            // The stream opens with pairs of object number and offset, the offsets counted from
            // /First. With /First 12, "11 0 12 35" gives the starts 12 and 47.
            const QList<QByteArray> index = m_stream.left(first).simplified().split(' ');
            m_starts.clear();
            for (qsizetype i = 1; i < index.size(); i += 2)
                m_starts.push_back(first + index.at(i).toLongLong());
            // The end of the stream closes the list, so the last object also finds its end at
            // index + 1.
            m_starts.push_back(m_stream.size());
        }
        const qint64 start = m_starts.at(size_t(e.index));
        return QByteArrayView(m_stream)
            .sliced(start, m_starts.at(size_t(e.index) + 1) - start)
            .trimmed();
    }
    // The data of the stream object at `offset`, inflated or as it is.
    QByteArray streamData(qint64 offset) const
    {
        const QByteArray head = m_data.mid(offset, 400);
        // /Length has to be a direct number within these 400 bytes; the data is cut by it and not
        // by a search for endstream, which binary data could contain.
        const int length = numberAfter(head, "/Length");
        const qsizetype start = offset + head.indexOf(">>\nstream\n") + 10;
        return m_data.mid(start, length);
    }
    QByteArray streamOf(int number) const
    {
        return inflate(streamData(m_entries.at(size_t(number)).field));
    }

    static QByteArray inflate(const QByteArray& zlib)
    {
        QByteArray sized(4, '\0'); // qUncompress takes the size first: a guess, it grows
        // The size goes in front as four big-endian bytes: 1000 compressed bytes give 8000,
        // written 00 00 1F 40.
        const quint32 guess = quint32(zlib.size()) * 8;
        for (int i = 0; i < 4; ++i)
            sized[i] = char(guess >> (24 - 8 * i));
        return qUncompress(sized + zlib);
    }
    // The number after `key` and a space; -1 where there is no such key.
    static int numberAfter(QByteArrayView bytes, const char* key)
    {
        const qsizetype length = qsizetype(qstrlen(key));
        qsizetype at = bytes.indexOf(QByteArrayView(key, length));
        // A hit inside a longer name is passed over: "/ParentTree" does not stop at
        // "/ParentTreeNextKey 20000". A key followed directly by a bracket is no hit either, so
        // "/K[" gives -1.
        while (at >= 0 && (at + length >= bytes.size() || bytes.at(at + length) != ' '))
            at = bytes.indexOf(QByteArrayView(key, length), at + 1);
        if (at < 0)
            return -1;
        // Only digits count: "12 0 R" gives 12, and a value that starts with anything else gives
        // 0.
        int n = 0;
        for (qsizetype i = at + length + 1; i < bytes.size(); ++i) {
            if (bytes.at(i) < '0' || bytes.at(i) > '9')
                break;
            n = n * 10 + (bytes.at(i) - '0');
        }
        return n;
    }
    static QByteArray arrayAfter(const QByteArray& bytes, const char* key)
    {
        // The bracket has to follow the key at once, and the array ends at the first closing
        // bracket, so nested arrays are not supported.
        const qsizetype at = bytes.indexOf(QByteArray(key) + '[');
        return at < 0 ? QByteArray() : bytes.mid(at + qstrlen(key) + 1).split(']').value(0);
    }
    static int refAfter(QByteArrayView bytes, const char* key) { return numberAfter(bytes, key); }
    // The object numbers of an array of references ("[3 0 R 4 0 R]").
    static QList<int> refs(const QByteArray& array)
    {
        QList<int> numbers;
        QByteArray bare = array;
        bare.replace('[', ' ').replace(']', ' ');
        const QList<QByteArray> tokens = bare.simplified().split(' ');
        // A reference is three tokens, of which the first is the object number. An empty array
        // leaves one empty token and so gives no numbers.
        for (qsizetype i = 0; i + 2 < tokens.size(); i += 3)
            numbers.append(tokens.at(i).toInt());
        return numbers;
    }

private:
    // Type 1 is an object at file offset `field`; type 2 is one packed in object stream `field`,
    // at position `index`. Other types read as empty.
    struct Entry
    {
        int type;
        qint64 field;
        int index;
    };
    QByteArray m_data;
    QByteArray m_trailer;
    std::vector<Entry> m_entries;
    // The object stream that m_stream and m_starts belong to, -1 before the first; the three
    // change together.
    int m_streamNumber = -1;
    QByteArray m_stream;
    std::vector<qint64> m_starts;
};

// The structure type of an element ("<</S/TD/P ...": "TD").
QByteArrayView typeOf(QByteArrayView element)
{
    if (!element.startsWith("<</S/"))
        return {};
    qsizetype end = 5;
    while (end < element.size() && QChar::isLetter(element.at(end)))
        ++end;
    // A view into `element`, good only as long as its bytes are.
    return element.sliced(5, end - 5);
}

} // namespace

class TstPdfStructure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longReportTree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        {
            // The block ends the writer and closes the file before it is opened again for reading.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            PdfResources resources;
            PdfDocumentInfo info;
            info.title = QStringLiteral("Long report");
            info.tagged = true;
            info.archival = true;
            // A fixed time keeps the file independent of the clock.
            info.creationTime = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7), Qt::UTC);
            PdfDocumentWriter writer(out, resources, info);
            // Both pages are built with the resources that the writer was given. The counts below
            // show that the page header and page number get no mark.
            const PdfPage first = buildPdfPage(invoicePage(1), resources);
            const PdfPage other = buildPdfPage(invoicePage(2), resources);
            QCOMPARE(first.marks.size(), Columns + Lines * Columns);
            QCOMPARE(other.marks.size(), Lines * Columns); // its headings are artifacts
            writer.addPage(first);
            // The same built page is added 19,999 times, so the length of the report costs no
            // further layout.
            for (int p = 2; p <= Pages; ++p)
                writer.addPage(other);
            QVERIFY(writer.finish());
            QVERIFY(out.flush());
        }
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        PdfObjects pdf(in.readAll());
        in.close();
        // A check that fails in the constructor does not end this test by itself; without this
        // line the lookups below would run on an empty table.
        QVERIFY(!QTest::currentTestFailed());

        const QByteArray catalog = pdf.object(PdfObjects::refAfter(pdf.trailer(), "/Root"));
        const QByteArray root = pdf.object(PdfObjects::refAfter(catalog, "/StructTreeRoot"));
        QCOMPARE(PdfObjects::numberAfter(root, "/ParentTreeNextKey"), Pages);
        const QByteArray parentTree = pdf.object(PdfObjects::refAfter(root, "/ParentTree"));
        // Without the " 0 R" the list is plain pairs, "0 15 1 22": the key of entry k is at 2 * k,
        // its object number at 2 * k + 1.
        const QList<QByteArray> nums =
            PdfObjects::arrayAfter(parentTree, "/Nums").replace(" 0 R", "").simplified().split(' ');
        QCOMPARE(nums.size(), 2 * Pages); // parent tree entries = pages
        // Object 2 is read as the page tree, and its /Kids have to name the pages directly, with
        // no nodes between.
        const QList<int> pages = PdfObjects::refs(PdfObjects::arrayAfter(pdf.object(2), "/Kids"));
        QCOMPARE(pages.size(), Pages);

        // Every MCID of every page: its element names the page and has the MCID as content.
        qint64 cells = 0, headings = 0, others = 0; // elements reached, by structure type
        for (int p = 0; p < Pages; ++p) {
            const QByteArray page = pdf.object(pages.at(p));
            const int key = PdfObjects::numberAfter(page, "/StructParents");
            // Holds only if the keys run from 0 in order without gaps.
            QCOMPARE(nums.at(2 * key).toInt(), key);
            // The position in this array is the MCID: reached.at(3) is the element of MCID 3.
            const QList<int> reached = PdfObjects::refs(pdf.object(nums.at(2 * key + 1).toInt()));
            const QByteArray content = pdf.streamOf(PdfObjects::refAfter(page, "/Contents"));
            QCOMPARE(qsizetype(content.count("/MCID ")), reached.size());
            for (qsizetype mcid = 0; mcid < reached.size(); ++mcid) {
                // A view, as this runs 5,300,005 times; nothing else is read from `pdf` while it
                // is in use. An element that is not packed gives an empty view and fails the check
                // below.
                const QByteArrayView element = pdf.packed(reached.at(mcid));
                if (PdfObjects::numberAfter(element, "/K") != mcid ||
                    PdfObjects::refAfter(element, "/Pg") != pages.at(p))
                    QFAIL(qPrintable(QStringLiteral("page %1, MCID %2: %3")
                                         .arg(p + 1)
                                         .arg(mcid)
                                         .arg(QString::fromLatin1(element))));
                const QByteArrayView type = typeOf(element);
                // The conditional yields the counter itself, so the increment lands on the chosen
                // one.
                ++(type == "TD" ? cells : type == "TH" ? headings : others);
            }
        }
        QCOMPARE(headings, qint64(Columns));
        QCOMPARE(cells, qint64(Pages) * Lines * Columns);
        QCOMPARE(others, qint64(0));

        // The table: the header row and a body per page, each body a row per line.
        const QByteArray document = pdf.object(PdfObjects::refAfter(root, "/K"));
        QCOMPARE(typeOf(document).toByteArray(), QByteArrayLiteral("Document"));
        const QList<int> documentKids = PdfObjects::refs(PdfObjects::arrayAfter(document, "/K"));
        QCOMPARE(documentKids.size(), 1);
        const QByteArray table = pdf.object(documentKids.at(0));
        QCOMPARE(typeOf(table).toByteArray(), QByteArrayLiteral("Table"));
        const QList<int> parts = PdfObjects::refs(PdfObjects::arrayAfter(table, "/K"));
        QCOMPARE(parts.size(), 1 + Pages);
        QCOMPARE(typeOf(pdf.object(parts.at(0))).toByteArray(), QByteArrayLiteral("THead"));
        qint64 rows = 0;
        // The steps 1, 998 ... 19941 visit 21 bodies, 1113 rows in all; part 0 is the header row's
        // THead.
        for (qsizetype i = 1; i < parts.size(); i += 997) { // bodies across the report
            const QByteArray body = pdf.object(parts.at(i));
            QCOMPARE(typeOf(body).toByteArray(), QByteArrayLiteral("TBody"));
            const QList<int> lines = PdfObjects::refs(PdfObjects::arrayAfter(body, "/K"));
            QCOMPARE(lines.size(), Lines);
            for (const int line : lines) {
                const QByteArray row = pdf.object(line);
                QCOMPARE(typeOf(row).toByteArray(), QByteArrayLiteral("TR"));
                QCOMPARE(PdfObjects::refs(PdfObjects::arrayAfter(row, "/K")).size(), Columns);
                ++rows;
            }
        }
        QVERIFY(rows > 0);
    }
};

QTEST_MAIN(TstPdfStructure)
#include "tst_pdfstructure.moc"

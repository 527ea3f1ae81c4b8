// SPDX-License-Identifier: MIT
// PDF syntax byte for byte: numbers, each content-stream operator, each object kind with its
// escapes and spacing, a whole small file with its cross-reference table, the content stream
// the drawing walk writes for rules and rectangles, and the reading order of shaped texts.
#include "engine/drawsink.h"
#include "engine/renderer.h"
#include "platform/formunits.h"
#include "printing/pdfpagesink.h"
#include "printing/pdfsyntax.h"
#include "printing/pdftools.h"
#include "printing/pdfwriter.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>

using namespace colvane;
using namespace colvane::testing;

using ContentStep = std::function<void(pdf::Content&)>;
using SyntaxStep = std::function<void(pdf::Syntax&)>;
Q_DECLARE_METATYPE(ContentStep)
Q_DECLARE_METATYPE(SyntaxStep)

namespace {

QByteArray bytesOf(const pdf::Buffer& b)
{
    return QByteArray(b.data(), b.size());
}

// The bytes that `step` writes through a fresh writer of kind W (pdf::Content, pdf::Syntax).
template <class W, class Step> QByteArray written(const Step& step)
{
    pdf::Buffer b;
    W writer(b);
    step(writer);
    return bytesOf(b);
}

// The bytes of the file that `step` writes through a fresh pdf::File (object streams packed
// with `compress` when it is given), complete once the file is closed.
QByteArray fileBytes(const std::function<void(pdf::File&)>& step,
                     pdf::File::Compress compress = nullptr)
{
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    {
        pdf::File file(device, compress);
        step(file);
    }
    return device.data();
}

pdf::Fixed f(double v)
{
    return pdf::Fixed::of(v);
}

// The content stream the PDF sink writes for `page` on an A4 sheet.
QByteArray contentOf(const PageDescription& page, PdfResources& resources, PdfPage& uses)
{
    const QPageLayout layout = pdfPageLayout(page);
    const QSize sheetPx = layout.fullRectPixels(PdfDocumentWriter::LayoutDpi).size();
    PdfPageSink sink(resources, uses, layout.fullRectPoints().height(), page);
    drawPage(sink, page, QRectF(QPointF(0, 0), QSizeF(sheetPx)));
    return sink.content().toByteArray();
}

PageDescription a4()
{
    PageDescription page;
    page.paperMm = QSizeF(210 / RealMmPerFormMm, 297 / RealMmPerFormMm);
    page.fontFamily = QStringLiteral("DejaVu Sans");
    return page;
}

} // namespace

class TstPdfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("fixed"); // two decimals
        QTest::addColumn<QByteArray>("real");  // four decimals
        QTest::newRow("zero") << 0.0 << QByteArray("0") << QByteArray("0");
        QTest::newRow("whole") << 12.0 << QByteArray("12") << QByteArray("12");
        QTest::newRow("one decimal") << 12.5 << QByteArray("12.5") << QByteArray("12.5");
        QTest::newRow("rounded") << 1.23456 << QByteArray("1.23") << QByteArray("1.2346");
        QTest::newRow("negative below one") << -0.07 << QByteArray("-0.07") << QByteArray("-0.07");
        QTest::newRow("too small to show") << 0.00001 << QByteArray("0") << QByteArray("0");
        QTest::newRow("large") << 842000.5 << QByteArray("842000.5") << QByteArray("842000.5");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, fixed);
        QFETCH(QByteArray, real);
        pdf::Buffer a, b;
        a.fixed(pdf::Fixed::of(value));
        b.real(value);
        QCOMPARE(bytesOf(a), fixed);
        QCOMPARE(bytesOf(b), real);
    }

    void contentOperators_data()
    {
        QTest::addColumn<ContentStep>("step");
        QTest::addColumn<QByteArray>("bytes");
        const auto row = [](const char* name, ContentStep step, const auto& bytes) {
            QTest::newRow(name) << step << QByteArray(bytes, sizeof(bytes) - 1);
        };
        row(
            "q Q", [](pdf::Content& c) { c.save().restore().endLine(); }, "q Q\n");
        row(
            "cm", [](pdf::Content& c) { c.transform(f(2), f(0), f(0), f(3.5), f(-1), f(7)); },
            "2 0 0 3.5 -1 7 cm ");
        row(
            "w", [](pdf::Content& c) { c.lineWidth(f(0)).endLine(); }, "0 w\n");
        row(
            "d",
            [](pdf::Content& c) {
                c.dash({f(1), f(2.5)}, f(0)).endLine();
            },
            "[1 2.5] 0 d\n");
        row(
            "d, solid", [](pdf::Content& c) { c.dash({}, f(0)).endLine(); }, "[] 0 d\n");
        row(
            "G g", [](pdf::Content& c) { c.strokeGray(0).fillGray(0.5).endLine(); }, "0 G 0.5 g\n");
        row(
            "RG rg", [](pdf::Content& c) { c.strokeRgb(1, 0, 0).fillRgb(0, 0.25, 1).endLine(); },
            "1 0 0 RG 0 0.25 1 rg\n");
        row(
            "m l S", [](pdf::Content& c) { c.moveTo(f(1), f(2)).lineTo(f(3.25), f(4)).stroke(); },
            "1 2 m 3.25 4 l S ");
        row(
            "re f", [](pdf::Content& c) { c.rect(f(10), f(20), f(5), f(0.5)).fill().endLine(); },
            "10 20 5 0.5 re f\n");
        row(
            "Do", [](pdf::Content& c) { c.paint("Ia0e74f20").endLine(); }, "/Ia0e74f20 Do\n");
        row(
            "BT Tf Td Tj ET",
            [](pdf::Content& c) {
                const quint32 glyphs[] = {0x0041, 0x2829};
                c.beginText().font("F1", 8.4).moveText(f(72), f(-1.5));
                c.showGlyphs(glyphs, 2).endText().endLine();
            },
            "BT /F1 8.4 Tf 72 -1.5 Td (\0A\\(\\)) Tj ET\n");
        row(
            "Tm", [](pdf::Content& c) { c.textMatrix(f(1), f(0), f(0), f(1), f(50), f(60)); },
            "1 0 0 1 50 60 Tm ");
        row(
            "glyph codes escaped",
            [](pdf::Content& c) {
                const quint32 glyphs[] = {0x5C0D, 0x0A28};
                c.showGlyphs(glyphs, 2);
            },
            "(\\\\\\r\\n\\() Tj ");
        row(
            "TJ",
            [](pdf::Content& c) {
                const quint32 a[] = {1}, b[] = {2, 3};
                c.beginGlyphArray().glyphs(a, 1).adjustment(-250).glyphs(b, 2).endGlyphArray();
            },
            "[(\0\1)-250(\0\2\0\3)] TJ ");
        row(
            "BMC EMC", [](pdf::Content& c) { c.beginMarked("Artifact").endMarked().endLine(); },
            "/Artifact BMC EMC\n");
        row(
            "BDC with MCID", [](pdf::Content& c) { c.beginMarked("P", 7).endLine(); },
            "/P<</MCID 7>>BDC\n");
        row(
            "ActualText", [](pdf::Content& c) { c.beginActualText("Span", u"e\u0301").endLine(); },
            "/Span<</ActualText<FEFF00650301>>>BDC\n");
    }
    void contentOperators()
    {
        QFETCH(ContentStep, step);
        QFETCH(QByteArray, bytes);
        QCOMPARE(written<pdf::Content>(step), bytes);
    }

    void objects_data()
    {
        QTest::addColumn<SyntaxStep>("step");
        QTest::addColumn<QByteArray>("bytes");
        const auto row = [](const char* name, SyntaxStep step, const char* bytes) {
            QTest::newRow(name) << step << QByteArray(bytes);
        };
        row(
            "dictionary",
            [](pdf::Syntax& o) {
                o.beginDict().key("Type").name("Page").key("Count").integer(3).key("Parent");
                o.ref(2).key("Kids").beginArray().ref(5).ref(7).endArray().endDict();
            },
            "<</Type/Page/Count 3/Parent 2 0 R/Kids[5 0 R 7 0 R]>>");
        row(
            "numbers in an array",
            [](pdf::Syntax& o) { o.beginArray().integer(-1).real(2.5).integer(3).endArray(); },
            "[-1 2.5 3]");
        row(
            "true false null",
            [](pdf::Syntax& o) { o.beginArray().boolean(true).boolean(false).null().endArray(); },
            "[true false null]");
        row(
            "name escapes", [](pdf::Syntax& o) { o.name("A B#(x)/\xC3\xA9"); },
            "/A#20B#23#28x#29#2F#C3#A9");
        row(
            "literal string escapes", [](pdf::Syntax& o) { o.string("a(b)\\c\r\n"); },
            "(a\\(b\\)\\\\c\\r\\n)");
        row(
            "hexadecimal string",
            [](pdf::Syntax& o) {
                o.hexString("\x01\xAB"
                            "z");
            },
            "<01AB7A>");
        row(
            "text string, ASCII", [](pdf::Syntax& o) { o.textString(u"Sales (Q4) \\ 2026"); },
            "(Sales \\(Q4\\) \\\\ 2026)");
        row(
            "text string, other",
            [](pdf::Syntax& o) { o.key("Title").textString(u"\u05E9\u00E9"); },
            "/Title<FEFF05E900E9>");
        row(
            "string after a number",
            [](pdf::Syntax& o) { o.integer(1).string("x").integer(2).name("N").integer(3); },
            "1(x)2/N 3");
    }
    void objects()
    {
        QFETCH(SyntaxStep, step);
        QFETCH(QByteArray, bytes);
        QCOMPARE(written<pdf::Syntax>(step), bytes);
    }

    // A file of a catalog and a stream, with the cross-reference table's offsets.
    void smallFile()
    {
        int unused = 0;
        const QByteArray written = fileBytes([&unused](pdf::File& file) {
            file.header("1.7");
            const int catalog = file.reserve();
            unused = file.reserve();
            const int stream = file.reserve();
            file.beginStream(stream).key("Filter").name("FlateDecode");
            file.endStream("xyz");
            file.beginObject(catalog).beginDict().key("Type").name("Catalog").endDict();
            file.endObject();
            file.beginTrailer().key("Root").ref(catalog);
            file.endTrailer();
        });
        QCOMPARE(unused, 2);
        const QByteArray expected = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
                                    "3 0 obj\n<</Filter/FlateDecode/Length 3>>\nstream\nxyz\n"
                                    "endstream\nendobj\n"
                                    "1 0 obj\n<</Type/Catalog>>\nendobj\n"
                                    "xref\n0 4\n0000000000 65535 f \n"
                                    "0000000084 00000 n \n"
                                    "0000000000 00000 f \n"
                                    "0000000015 00000 n \n"
                                    "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n117\n%%EOF\n";
        QCOMPARE(written, expected);
        QCOMPARE(expected.indexOf("1 0 obj"), 84);
        QCOMPARE(expected.indexOf("3 0 obj"), 15);
        QCOMPARE(expected.indexOf("xref"), 117);
    }

    // With a compressor, packed objects go into an object stream (its index of "number
    // offset" pairs, then the objects) and the cross-reference table is a stream whose
    // dictionary holds the trailer's entries. The compressor here keeps the bytes as they
    // are, so the test reads them.
    void packedFile()
    {
        const QByteArray written = fileBytes(
            [](pdf::File& file) {
                file.header("1.7");
                const int catalog = file.reserve();
                const int page = file.reserve();
                const int contents = file.reserve();
                file.beginStream(contents);
                file.endStream("xyz");
                file.beginPacked(page).beginDict().key("Contents").ref(contents).endDict();
                file.endPacked();
                file.beginPacked(catalog).beginDict().key("Type").name("Catalog").endDict();
                file.endPacked();
                file.beginTrailer().key("Root").ref(catalog);
                file.endTrailer();
            },
            [](QByteArrayView data) { return data.toByteArray(); });
        const QByteArray objects = "2 0 1 20 <</Contents 3 0 R>>\n<</Type/Catalog>>\n";
        // Entries (type, offset or stream, generation or index) under the predictor "Up":
        // 00 00 ffff, 02 04 0001, 02 04 0000, 01 0f 0000, 01 41 0000, 01 cb 0000.
        const QByteArray table = QByteArray::fromHex("020000ffff"
                                                     "0202040102"
                                                     "02000000ff"
                                                     "02ff0b0000"
                                                     "0200320000"
                                                     "02008a0000");
        const QByteArray expected =
            "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
            "3 0 obj\n<</Length 3>>\nstream\nxyz\nendstream\nendobj\n"
            "4 0 obj\n<</Type/ObjStm/N 2/First 9/Filter/FlateDecode/Length 47>>\nstream\n" +
            objects +
            "\nendstream\nendobj\n"
            "5 0 obj\n<</Type/XRef/Size 6/Index[0 6]/W[1 1 2]/Filter/FlateDecode"
            "/DecodeParms<</Columns 4/Predictor 12>>/Root 1 0 R/Length 30>>\nstream\n" +
            table + "\nendstream\nendobj\nstartxref\n203\n%%EOF\n";
        QCOMPARE(written, expected);
        QCOMPARE(expected.indexOf("3 0 obj"), 0x0f);
        QCOMPARE(expected.indexOf("4 0 obj"), 0x41);
        QCOMPARE(expected.indexOf("5 0 obj"), 0xcb);
    }

    // Every entry of the cross-reference stream names where its object is: objects written in
    // any order of their numbers, packed ones over several object streams with numbers that
    // jump forward and back by more than one byte of difference, and reserved objects never
    // written, which are free. The same holds for a table made whole and for one made and
    // compressed in pieces, whose predictor runs across the pieces' bounds.
    void crossReferenceOfManyObjects_data()
    {
        QTest::addColumn<qsizetype>("streamedFrom");
        QTest::newRow("whole") << pdf::File::StreamedTableFrom;
        QTest::newRow("pieces of a row") << qsizetype(1);
        QTest::newRow("pieces of some rows") << qsizetype(100);
        QTest::newRow("pieces of many rows") << qsizetype(1000);
    }
    void crossReferenceOfManyObjects()
    {
        QFETCH(qsizetype, streamedFrom);
        constexpr int count = 3 * pdf::File::PackedPerStream + 57;
        QList<int> order; // object numbers in the order they are written
        for (int i = 0; i < count; ++i)
            order.append(i + 1);
        // A fixed shuffle: each page of an object stream mixes near and far numbers.
        for (int i = count - 1; i > 0; --i)
            order.swapItemsAt(i, (i * 7919 + 13) % (i + 1));
        QSet<int> unwritten{5, 300, count};
        QSet<int> streams; // written as stream objects, not packed
        const QByteArray data = fileBytes(
            [&](pdf::File& file) {
                file.setStreamedTableFrom(streamedFrom);
                file.header("1.7");
                for (int i = 0; i < count; ++i)
                    file.reserve();
                for (const int n : order) {
                    if (unwritten.contains(n))
                        continue;
                    if (n % 17 == 0) {
                        streams.insert(n);
                        file.beginStream(n);
                        file.endStream("s");
                        continue;
                    }
                    file.beginPacked(n).integer(n);
                    file.endPacked();
                }
                file.beginTrailer().key("Root").ref(1);
                file.endTrailer();
            },
            [](QByteArrayView d) { return d.toByteArray(); });

        // The table: rows of a predictor byte and 1 + w + 2 bytes, each the difference to the
        // row above.
        const qsizetype xrefAt = data.lastIndexOf("/Type/XRef");
        QVERIFY(xrefAt > 0);
        const QRegularExpressionMatch w = QRegularExpression(QStringLiteral("/W\\[1 (\\d) 2\\]"))
                                              .match(QString::fromLatin1(data.mid(xrefAt, 200)));
        QVERIFY(w.hasMatch());
        const int width = w.captured(1).toInt();
        const qsizetype row = 3 + width;
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("/Length (\\d+)>>"))
                .match(QString::fromLatin1(data.mid(xrefAt, 300)));
        QVERIFY(length.hasMatch());
        const qsizetype streamAt = data.indexOf("stream\n", xrefAt) + 7;
        const qsizetype streamEnd = streamAt + length.captured(1).toLongLong();
        QCOMPARE(data.mid(streamEnd, 11), QByteArray("\nendstream\n"));
        const int size = count + pdf::File::PackedPerStream; // enough for the streams and itself
        // The whole table went through the given compressor, which keeps the bytes; one in
        // pieces is zlib's.
        QByteArray table = data.mid(streamAt, streamEnd - streamAt);
        if (streamedFrom < pdf::File::StreamedTableFrom) {
            QByteArray sized(4, '\0');
            qToBigEndian(quint32(size * (row + 1)), sized.data());
            table = qUncompress(sized + table);
            QVERIFY(!table.isEmpty());
        }
        QList<QByteArray> entries;
        QByteArray above(row, '\0');
        for (qsizetype at = 0; at < table.size(); at += row + 1) {
            QCOMPARE(table.at(at), char(2));
            QByteArray entry(row, '\0');
            for (qsizetype i = 0; i < row; ++i)
                entry[i] = char(quint8(table.at(at + 1 + i)) + quint8(above.at(i)));
            entries.append(entry);
            above = entry;
            QVERIFY(entries.size() <= size);
        }
        const auto field = [&](const QByteArray& e) {
            qint64 v = 0;
            for (int b = 0; b < width; ++b)
                v = v * 256 + quint8(e.at(1 + b));
            return v;
        };
        const auto last = [](const QByteArray& e) {
            return quint8(e.at(e.size() - 2)) * 256 + quint8(e.at(e.size() - 1));
        };
        QCOMPARE(entries.at(0).at(0), char(0));
        QCOMPARE(last(entries.at(0)), 0xFFFF);
        for (int n = 1; n <= count; ++n) {
            const QByteArray& e = entries.at(n);
            if (unwritten.contains(n)) {
                QCOMPARE(e, QByteArray(row, '\0'));
            } else if (streams.contains(n)) {
                QCOMPARE(e.at(0), char(1));
                QVERIFY(QByteArrayView(data).sliced(field(e)).startsWith(QByteArray::number(n) +
                                                                         " 0 obj\n"));
            } else {
                // In an object stream at an offset: its index names the object at that place.
                QCOMPARE(e.at(0), char(2));
                const QByteArray& s = entries.at(field(e));
                QCOMPARE(s.at(0), char(1));
                const qint64 at = field(s);
                QVERIFY(QByteArrayView(data).sliced(at).startsWith(QByteArray::number(field(e)) +
                                                                   " 0 obj\n"));
                const qsizetype indexAt = data.indexOf("stream\n", at) + 7;
                const QList<QByteArray> index =
                    data.mid(indexAt, 12 * pdf::File::PackedPerStream).split(' ');
                QCOMPARE(index.at(2 * last(e)), QByteArray::number(n));
            }
        }
    }

    // A document whose cross-reference stream is made in pieces reads clean: a catalog and a
    // page, and some hundred packed objects over several object streams.
    void streamedCrossReferenceReadsClean()
    {
        if (const QString missing = missingQpdf(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QByteArray data = fileBytes(
            [](pdf::File& file) {
                file.setStreamedTableFrom(64);
                file.header("1.7");
                const int catalog = file.reserve();
                const int pages = file.reserve();
                const int page = file.reserve();
                pdf::Syntax& c = file.beginPacked(catalog).beginDict();
                c.key("Type").name("Catalog").key("Pages").ref(pages).endDict();
                file.endPacked();
                for (int i = 0; i < 3 * pdf::File::PackedPerStream; ++i) {
                    file.beginPacked(file.reserve()).integer(i);
                    file.endPacked();
                }
                pdf::Syntax& p = file.beginPacked(pages).beginDict();
                p.key("Type").name("Pages").key("Count").integer(1);
                p.key("Kids").beginArray().ref(page).endArray().endDict();
                file.endPacked();
                pdf::Syntax& g = file.beginPacked(page).beginDict();
                g.key("Type").name("Page").key("Parent").ref(pages);
                g.key("MediaBox").beginArray().integer(0).integer(0).integer(10).integer(10);
                g.endArray().endDict();
                file.endPacked();
                file.beginTrailer().key("Root").ref(catalog);
                file.endTrailer();
            },
            [](QByteArrayView d) { return qCompress(d.toByteArray(), 1).mid(4); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("streamed.pdf"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        QCOMPARE(qpdfProblems(path), QString());
    }

    // A long array is sent in pieces and stays one array: no two tokens run together where
    // a piece ends.
    void longArrayInPieces()
    {
        const QByteArray data = fileBytes([](pdf::File& file) {
            const int object = file.reserve();
            pdf::Syntax& o = file.beginObject(object).beginArray();
            for (int i = 0; i < 20000; ++i) {
                o.ref(i + 1);
                file.sendIfLarge();
            }
            o.endArray();
            file.endObject();
        });
        QVERIFY(data.startsWith("1 0 obj\n[1 0 R 2 0 R "));
        QVERIFY2(data.endsWith(" 19999 0 R 20000 0 R]\nendobj\n"), data.right(60).constData());
        static const QRegularExpression runTogether(QStringLiteral("R\\d"));
        QVERIFY(!QString::fromLatin1(data).contains(runTogether));
    }

    // The drawing walk's rules go out as one path of thinnest lines, closed before anything
    // else is drawn; a filled rectangle in points from the bottom-left corner.
    void rulesAndRectangles()
    {
        PdfResources resources;
        PdfPage uses;
        PageDescription page = a4();
        page.rules = {PageRule{0, 0, 25, 0}, PageRule{25, 10, 25, 20}};
        QCOMPARE(contentOf(page, resources, uses),
                 QByteArray("0 w\n0 842 m 71.97 842 l\n71.97 813.2 m 71.97 784.39 l\nS\n"));

        // One form millimetre is 1/25 inch: a rectangle 25 mm from the left, 2.5 mm high.
        PdfPageSink sink(resources, uses, 841.89, page);
        sink.rule(QPointF(0, 0), QPointF(1200, 0), RuleStyle::Solid);
        sink.fillRect(QRectF(1200, 0, 600, 120));
        sink.endPage();
        QCOMPARE(sink.content().toByteArray(),
                 QByteArray("0 w\n0 841.89 m 72 841.89 l\nS\n72 834.69 36 7.2 re f\n"));
    }

    // Rules of a style with a dash pattern are stroked as a path of their own with the pattern
    // of their row, in points; solid rules after them go back to a solid line, and a page of
    // solid rules has no pattern at all.
    void styledRules_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QByteArray>("dash");
        QTest::newRow("dotted") << "dotted" << QByteArray("[1 2] 0 d\n");
        QTest::newRow("dashed") << "dashed" << QByteArray("[4 2] 0 d\n");
    }
    void styledRules()
    {
        QFETCH(QString, style);
        QFETCH(QByteArray, dash);
        PdfResources resources;
        PdfPage uses;
        PageDescription page = a4();
        const RuleStyle styled = *ruleStyleNamed(style);
        page.rules = {PageRule{0, 0, 25, 0}, PageRule{0, 10, 25, 10, styled},
                      PageRule{0, 20, 25, 20, styled}, PageRule{0, 30, 25, 30}};
        QCOMPARE(contentOf(page, resources, uses),
                 QByteArray("0 w\n0 842 m 71.97 842 l\nS\n" + dash +
                            "0 813.2 m 71.97 813.2 l\n0 784.39 m 71.97 784.39 l\nS\n"
                            "[] 0 d\n0 755.59 m 71.97 755.59 l\nS\n"));
    }

    // Shaped texts go out in their reading order; only a cluster of several glyphs is
    // marked with its text, and a Latin line is neither reordered nor marked.
    void shapedTextsInReadingOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("actualTexts");
        QTest::addColumn<bool>("leftward"); // some glyphs written right to left of the one before
        QTest::newRow("Latin") << QStringLiteral("Invoice 42") << QStringList() << false;
        QTest::newRow("Hebrew") << QStringLiteral("שלום") << QStringList() << true;
        QTest::newRow("Arabic") << QStringLiteral("مرحبا") << QStringList() << true;
        // A letter with a mark that has no glyph of its own: two glyphs, one cluster.
        QTest::newRow("combining accent")
            << QStringLiteral("Faq\u0301") << QStringList{QStringLiteral("q\u0301")} << false;
        // A character no face has: the face's missing glyph stands for no one text.
        QTest::newRow("missing glyph")
            << QStringLiteral("a\uF8FFb") << QStringList{QStringLiteral("\uF8FF")} << false;
        // Clusters of several glyphs, a vowel sign drawn before its consonant.
        QTest::newRow("Devanagari") << QStringLiteral("नमस्ते दुनिया")
                                    << QStringList{QStringLiteral("स्ते"), QStringLiteral("दु"),
                                                   QStringLiteral("नि"), QStringLiteral("या")}
                                    << true;
    }
    void shapedTextsInReadingOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, actualTexts);
        QFETCH(bool, leftward);
        if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
            QSKIP("fonts-dejavu-core is not installed (scripts/setup.sh installs it)");
        PdfResources resources;
        PdfPage uses;
        PageDescription page = a4();
        page.texts.append(PageText{.xMm = 20, .yMm = 20, .pointSize = 12, .text = text});
        const QByteArray content = contentOf(page, resources, uses);

        QStringList marked;
        static const QRegularExpression actualText(
            QStringLiteral("/Span<</ActualText<FEFF([0-9A-F]*)>>>BDC\n"));
        for (const QRegularExpressionMatch& m :
             actualText.globalMatch(QString::fromLatin1(content))) {
            const QByteArray utf16 = QByteArray::fromHex(m.captured(1).toLatin1());
            QString s;
            for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
                s += QChar(char16_t((quint8(utf16[i]) << 8) | quint8(utf16[i + 1])));
            marked.append(s);
        }
        QCOMPARE(marked, actualTexts);
        QCOMPARE(content.count("BDC"), content.count("EMC"));

        // Where each piece of glyphs starts across the line (Td moves from the one before).
        static const QRegularExpression move(QStringLiteral("(-?[0-9.]+) (-?[0-9.]+) Td"));
        QList<double> steps;
        for (const QRegularExpressionMatch& m : move.globalMatch(QString::fromLatin1(content)))
            steps.append(m.captured(1).toDouble());
        QVERIFY(!steps.isEmpty());
        const bool anyLeftward =
            std::any_of(steps.cbegin() + 1, steps.cend(), [](double dx) { return dx < 0; });
        QCOMPARE(anyLeftward, leftward);

        // Outside marked clusters each glyph says what it shows, the letters of a right-to-left
        // text too.
        if (!actualTexts.isEmpty())
            return;
        QString shown;
        for (const PdfPage::GlyphUse& use : std::as_const(uses.glyphs))
            shown += use.texts.join(QString());
        for (const QChar c : text)
            if (c.category() != QChar::Mark_NonSpacing && c != QLatin1Char(' '))
                QVERIFY2(shown.contains(c), qPrintable(shown));
    }
};

QTEST_MAIN(TstPdfWriter)
#include "tst_pdfwriter.moc"

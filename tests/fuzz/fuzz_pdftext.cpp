// SPDX-License-Identifier: MIT
// Fuzz target: hostile texts into the PDF writer. The first line of an input is the page's
// typeface name, each further line a text (UTF-8); the whole input read as UTF-16 is one text
// more (lone surrogates, every plane). Properties: the layout gives runs only in faces that a
// PDF can embed, never glyph 0 (.notdef), at finite positions; the page builds and the
// document finishes; the file starts as a PDF, ends with its end marker, and every entry of
// its cross-reference stream points at its object (in an object stream or at an offset).
#include "engine/renderer.h"
#include "printing/pdfwriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace colvane;

namespace {

constexpr int MostTexts = 24;
constexpr qsizetype MostFaceChars = 300;

// The integer after `key` in the dictionary text `dict`; -1 without one.
qint64 entryOf(const QByteArray& dict, const QByteArray& key)
{
    const qsizetype at = dict.indexOf("/" + key + " ");
    if (at < 0)
        return -1;
    bool ok = false;
    const qint64 v = dict.mid(at + key.size() + 2, 20)
                         .split('/')
                         .value(0)
                         .split('>')
                         .value(0)
                         .trimmed()
                         .toLongLong(&ok);
    return ok ? v : -1;
}

// The decompressed data of the stream object at `offset`, with its dictionary; empty on
// any fault.
QByteArray streamAt(const QByteArray& pdf, qsizetype offset, QByteArray* dict)
{
    const qsizetype begin = pdf.indexOf("<<", offset);
    const qsizetype data = pdf.indexOf(">>\nstream\n", offset);
    if (begin < 0 || data < 0)
        return {};
    *dict = pdf.mid(begin, data - begin);
    const qint64 length = entryOf(*dict, "Length");
    if (length <= 0 || data + 10 + length > pdf.size())
        return {};
    QByteArray zlib(4, '\0');
    const quint32 hint = quint32(length) * 8;
    for (int i = 0; i < 4; ++i)
        zlib[i] = char(hint >> (24 - 8 * i));
    return qUncompress(zlib + pdf.mid(data + 10, length));
}

// Whether every entry of the cross-reference stream of `pdf` points at its object: "<n> 0
// obj" at an offset, or the n-th pair of an object stream's index naming the object.
bool crossReferencesHold(const QByteArray& pdf)
{
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    if (start < 0)
        return false;
    bool ok = false;
    const qsizetype xref = pdf.mid(start + 10, 20).split('\n').value(0).toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= pdf.size())
        return false;
    QByteArray dict;
    const QByteArray predicted = streamAt(pdf, xref, &dict);
    const qint64 size = entryOf(dict, "Size");
    const qsizetype w = dict.indexOf("/W[1 ");
    if (!dict.contains("/Type/XRef") || size < 1 || w < 0 ||
        !dict.contains("/Index[0 " + QByteArray::number(size) + "]"))
        return false;
    const int width = dict.mid(w + 5, 1).toInt(&ok);
    const qsizetype row = 3 + width;
    if (!ok || width < 1 || !dict.mid(w + 6).startsWith(" 2]") ||
        !dict.contains("/DecodeParms<</Columns " + QByteArray::number(row) + "/Predictor 12>>") ||
        predicted.size() != size * (row + 1))
        return false;
    // Undoes the PNG predictor "Up" of each row.
    QByteArray table(size * row, '\0');
    for (qint64 r = 0; r < size; ++r) {
        if (predicted.at(r * (row + 1)) != 2)
            return false;
        for (qsizetype i = 0; i < row; ++i)
            table[r * row + i] = char(quint8(predicted.at(r * (row + 1) + 1 + i)) +
                                      (r ? quint8(table.at((r - 1) * row + i)) : 0));
    }
    const auto field = [&](qint64 n, int from, int bytes) {
        qint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | quint8(table.at(n * (3 + width) + from + i));
        return v;
    };
    for (qint64 n = 1; n < size; ++n) {
        const qint64 type = field(n, 0, 1);
        const qint64 where = field(n, 1, width);
        if (type == 1 && !pdf.mid(where).startsWith(QByteArray::number(n) + " 0 obj"))
            return false;
        if (type == 2) {
            if (where >= size || field(where, 0, 1) != 1)
                return false;
            QByteArray objects;
            const QByteArray packed = streamAt(pdf, field(where, 1, width), &objects);
            const QList<QByteArray> pairs = packed.left(entryOf(objects, "First")).split(' ');
            const qint64 index = field(n, 1 + width, 2);
            if (!objects.contains("/Type/ObjStm") || index >= entryOf(objects, "N") ||
                pairs.value(2 * index) != QByteArray::number(n))
                return false;
        }
        if (type != 1 && type != 2)
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* why, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz_pdftext: %s %s\n", why, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv); // the font database
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    PageDescription page;
    page.fontFamily = QString::fromUtf8(lines.first()).left(MostFaceChars);
    QStringList texts;
    for (qsizetype i = 1; i < lines.size() && texts.size() < MostTexts - 1; ++i)
        texts.append(QString::fromUtf8(lines.at(i)));
    texts.append(QString(reinterpret_cast<const QChar*>(input.constData()), input.size() / 2));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        PageText t;
        t.xMm = 10 + double(i % 3) * 40;
        t.yMm = 10 + double(i) * 10;
        t.widthMm = double(i % 2) * 120;
        t.align = TextAlign(i % 4);
        t.decimalStopMm = 30;
        t.weight = i % 2 ? 700 : 400;
        t.pointSize = 6 + double(i % 5) * 3;
        t.text = texts.at(i);
        page.texts.append(t);
    }

    const QSizeF sheet(page.paperMm.width() / 25.0 * PdfDocumentWriter::LayoutDpi,
                       page.paperMm.height() / 25.0 * PdfDocumentWriter::LayoutDpi);
    for (const PlacedRun& run :
         layoutTexts(page, QRectF(QPointF(0, 0), sheet), pdfLayoutDevice())) {
        if (!run.font.isValid() || run.font.fontTable("head").isEmpty() ||
            run.positions.size() != run.glyphs.size() ||
            (run.shaped && run.glyphTexts.size() != run.glyphs.size()))
            fail("a run without a usable face or with lists of other lengths", run.text);
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            if (run.glyphs.at(i) == 0)
                fail("glyph 0 in", run.text);
            if (!std::isfinite(run.positions.at(i).x()) || !std::isfinite(run.positions.at(i).y()))
                fail("a glyph at no finite position in", run.text);
        }
    }
    (void)takeCharactersWithoutFace();

    PdfResources resources;
    const PdfPage built = buildPdfPage(page, resources);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        PdfDocumentWriter writer(out, resources, PdfDocumentInfo{page.fontFamily, {}, {}});
        writer.addPage(built);
        if (const Status finished = writer.finish(); !finished)
            fail("the document did not finish:", finished.message); // every face embeds
    }
    const QByteArray& pdf = out.data();
    if (!pdf.startsWith("%PDF-") || !pdf.endsWith("%%EOF\n") || !crossReferencesHold(pdf))
        fail("the file is no complete PDF");
    return 0;
}

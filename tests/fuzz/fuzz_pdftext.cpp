// SPDX-License-Identifier: MIT
// Fuzz target: hostile texts into the PDF writer. The first line of an input is the page's
// typeface name, each further line a text (UTF-8); the whole input read as UTF-16 is one text
// more (lone surrogates, every plane). Properties: the layout gives runs only in faces that a
// PDF can embed, never glyph 0 (.notdef), at finite positions; the page builds and the
// document finishes; the file starts as a PDF, ends with its end marker, and every entry of
// its cross-reference table points at its object.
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

// Whether every entry of the one cross-reference table of `pdf` points at "<n> 0 obj".
bool crossReferencesHold(const QByteArray& pdf)
{
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    if (start < 0)
        return false;
    bool ok = false;
    const qsizetype xref = pdf.mid(start + 10, 20).split('\n').value(0).toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= pdf.size() || !pdf.mid(xref).startsWith("xref\n0 "))
        return false;
    const qsizetype countEnd = pdf.indexOf('\n', xref + 7);
    const int count = pdf.mid(xref + 7, countEnd - xref - 7).toInt(&ok);
    if (!ok || count < 1)
        return false;
    const qsizetype entries = countEnd + 1;
    for (int n = 1; n < count; ++n) {
        const QByteArray entry = pdf.mid(entries + qsizetype(n) * 20, 20);
        if (entry.size() != 20 || entry.at(17) != 'n')
            return false;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok || !pdf.mid(offset).startsWith(QByteArray::number(n) + " 0 obj"))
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

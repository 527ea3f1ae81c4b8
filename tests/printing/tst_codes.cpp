// SPDX-License-Identifier: MIT
// Codes drawn through the one drawing walk: every symbology decoded back, to exactly its
// text, from a 150-dpi raster of the PDF (pdftoppm) and of the screen's picture (renderPage),
// after a round trip through the page file; a text a symbology cannot hold is refused.
#include "engine/codes.h"
#include "engine/pagefile.h"
#include "engine/renderer.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "screenraster.h"
#include "support/skipwithout.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {

// What a reader makes of the picture: zbarimg for every symbology it knows, dmtxread for
// Data Matrix.
QString decode(const QImage& image, Symbology symbology, const QTemporaryDir& dir)
{
    // The same file name serves each call with this folder. The reader has ended or timed out
    // before decode returns, so the next picture can replace this one.
    const QString png = dir.filePath(QStringLiteral("code.png"));
    image.save(png);
    QProcess p;
    // Both readers are asked for the bare content: --raw leaves out zbarimg's symbology prefix,
    // and -n makes dmtxread end the symbol with a line end as zbarimg does.
    if (symbology == Symbology::DataMatrix)
        p.start(QStringLiteral("dmtxread"), {QStringLiteral("-n"), png});
    else
        p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    p.waitForFinished(60000);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Exactly one line end goes. The EPC payload ends with one of its own, which trimming would
    // lose, and the comparison with the encoded text would fail.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1); // both readers end each symbol with a line end
    return out;
}

// The renderer's picture of `page` at `dpi` (a form millimetre is 1/25 inch).
QImage screenRasterAt(const PageDescription& page, int dpi)
{
    // At 150 dpi a code 35 mm wide gets 35 / 25 * 150 = 210 pixels. The size of the sheet is cut
    // down to whole pixels.
    return screenRaster(page, QSize(int(page.paperMm.width() / 25.0 * dpi),
                                    int(page.paperMm.height() / 25.0 * dpi)));
}

// The document's objects uncompressed, one after another (qpdf's QDF form).
QByteArray pdfObjects(const QString& pdf, const QTemporaryDir& dir)
{
    // Content streams and object streams are written out plainly, so that decodedBack can search
    // the file's bytes for structure entries.
    const QString qdf = dir.filePath(QStringLiteral("codes.qdf"));
    QProcess p;
    p.start(QStringLiteral("qpdf"),
            {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, qdf});
    p.waitForFinished(60000);
    QFile file(qdf);
    // If qpdf wrote nothing the result is empty, and the count of figures in decodedBack fails on
    // it before the search for artifacts, which would find none.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Both tests run once for each row of their _data function. decodedBack takes a code from
// layOutCode through the page file into a PDF and a screen picture and reads both back;
// impossibleTextsAreRefused stops at layOutCode and checks the error. The symbology travels as an
// int and is cast back in the test.
class TstCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A skip here skips the whole class. Without the readers, decode would return an empty string
    // and a missing program would look like an unreadable code.
    void initTestCase()
    {
        COLVANE_SKIP_WITHOUT(missingPdfTools(), missingQpdf());
        for (const char* tool : {"zbarimg", "dmtxread"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup.sh --tests)")
                                     .arg(QLatin1String(tool))));
    }

    void decodedBack_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("sizeMm");
        // Left empty when the reader should return the text as it was given; decodedBack then
        // fills it in from the text column.
        QTest::addColumn<QString>("decoded");
        QTest::newRow("QR, EPC payload")
            << int(Symbology::Qr)
            << "BCD\n002\n1\nSCT\nCOBADEFFXXX\nColvane Demo GmbH\nDE89370400440532013000\n"
               "EUR123.45\n\nINV 2026-0042\n"
            << QSizeF(35, 35) << QString();
        QTest::newRow("Data Matrix")
            << int(Symbology::DataMatrix) << "Invoice 42, page 3" << QSizeF(25, 25) << QString();
        QTest::newRow("Code 128") << int(Symbology::Code128) << "COLVANE-2026/0042"
                                  << QSizeF(70, 15) << QString();
        // The digits weighted 1, 3, 1, 3 and so on add up to 89, and 1 more makes a multiple of
        // ten, so the check digit is 1. This row and the next must decode to the same 13 digits.
        QTest::newRow("EAN-13, check digit added")
            << int(Symbology::Ean13) << "400638133393" << QSizeF(50, 20) << "4006381333931";
        QTest::newRow("EAN-13 with its check digit")
            << int(Symbology::Ean13) << "4006381333931" << QSizeF(50, 20) << "4006381333931";
    }
    void decodedBack()
    {
        QFETCH(int, symbology);
        QFETCH(QString, text);
        QFETCH(QSizeF, sizeMm);
        QFETCH(QString, decoded);
        if (decoded.isEmpty())
            decoded = text;
        const Symbology s = Symbology(symbology);
        Result<PageCode> code = layOutCode(s, text, 40, 50, sizeMm, defaultQuietZone(s));
        QVERIFY2(code.ok(), qPrintable(code.error()));
        // The alternative text is the text as given, so for the 12-digit EAN-13 it lacks the check
        // digit the bars carry.
        QCOMPARE(code->alt, text);
        PageDescription page;
        page.codes.append(code.value());
        // From here on the decoded copy is drawn, not the page built above, so anything the page
        // file lost would show in the codes as well.
        Result<PageDescription> stored = decodePage(encodePage(page));
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        QCOMPARE(stored.value(), page);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
        Result<std::unique_ptr<PrintJob>> job =
            makePdfFilePrinter(pdf)->startJob(PrintJobRequest{QString(), QStringLiteral("Codes")});
        QVERIFY(job.ok());
        job.value()->addPage(stored.value());
        // finish comes before the file is rastered, since the job has to be complete before its
        // PDF can be read.
        QCOMPARE(job.value()->finish().outcome, PrintJobResult::Outcome::Printed);
        const QImage fromPdf = pdfPageRaster(pdf, 1, 150);
        QVERIFY(!fromPdf.isNull());
        QCOMPARE(decode(fromPdf, s, dir), decoded);
        QCOMPARE(decode(screenRasterAt(stored.value(), 150), s, dir), decoded);

        // In the tagged document the code is one figure that says its encoded text, its bars
        // inside the figure's marked content rather than artifacts.
        const QByteArray objects = pdfObjects(pdf, dir);
        QCOMPARE(objects.count("/S /Figure"), 1);
        // The search is for the text byte for byte between parentheses. A PDF string may write a
        // line end as an escape, so the payload with line ends is left out.
        if (!text.contains(QLatin1Char('\n')))
            QVERIFY(objects.contains("/Alt (" + text.toLatin1() + ")"));
        // The same property list in two layouts, spread over lines or on one; either will do. MCID
        // 0 is the first piece of marked content on the page.
        QVERIFY(objects.contains("/Figure <<\n  /MCID 0\n>>") ||
                objects.contains("/Figure<</MCID 0>>"));
        QVERIFY(!objects.contains("/Artifact"));
    }

    void impossibleTextsAreRefused_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("sizeMm");
        // The beginning of the error. Where the message goes on with details, the row ends at the
        // colon or blank before them.
        QTest::addColumn<QString>("reason");
        QTest::newRow("letters in EAN-13")
            << int(Symbology::Ean13) << "40063813339A" << QSizeF(50, 20)
            << "an EAN-13 holds 12 or 13 digits, not '40063813339A'";
        QTest::newRow("wrong check digit") << int(Symbology::Ean13) << "4006381333932"
                                           << QSizeF(50, 20) << "the EAN-13 cannot hold it: ";
        // 500 letters fit into a QR code, but not at a readable size in 10 mm. The next row's 8000
        // are more than the largest QR code holds, so there even 200 mm does not help and the
        // reason is another one.
        QTest::newRow("too long for the size")
            << int(Symbology::Qr) << QString(500, u'x') << QSizeF(10, 10) << "it needs ";
        QTest::newRow("too long for QR") << int(Symbology::Qr) << QString(8000, u'x')
                                         << QSizeF(200, 200) << "the QR code cannot hold it: ";
        QTest::newRow("empty") << int(Symbology::Code128) << "" << QSizeF(50, 20)
                               << "its text is empty";
    }
    void impossibleTextsAreRefused()
    {
        QFETCH(int, symbology);
        QFETCH(QString, text);
        QFETCH(QSizeF, sizeMm);
        QFETCH(QString, reason);
        const Result<PageCode> code = layOutCode(Symbology(symbology), text, 0, 0, sizeMm, 4);
        QVERIFY(!code.ok());
        QVERIFY2(code.error().startsWith(reason), qPrintable(code.error()));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TstCodes)
#include "tst_codes.moc"

// SPDX-License-Identifier: MIT
// How printed pages look: the demo's pages printed into a PDF put every word where the
// reference listing (tests/printing/golden/demo-words.txt) has it, to 0.1 mm; each page
// rastered at 150 dpi matches the renderer's picture of it for the screen; the file passes
// qpdf's check and embeds each face once.
#include "engine/renderer.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "screenraster.h"
#include "support/skipwithout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace colvane;
using namespace colvane::testing;

namespace {

const QString GoldenFolder = QStringLiteral(COLVANE_SOURCE_DIR "/tests/printing/golden");
constexpr double PointsPerMm = 72.0 / 25.4;
constexpr double ToleranceMm = 0.1;
constexpr int RasterDpi = 150;
// Grey levels (of 255) this far apart differ.
constexpr int DifferentGrey = 128;
// At most this share of a page's pixels may differ (Qt's own PDF of these pages: 0.3 to 0.4 %).
constexpr double MostDifferingShare = 0.01;

struct Job
{
    QString name; // "ini" or "hard"
    int pageCount = 0;
};

QList<PageDescription> goldenPages(const Job& job)
{
    QList<PageDescription> pages;
    for (int n = 1; n <= job.pageCount; ++n) {
        const Result<PageDescription> page =
            readPageFile(QStringLiteral("%1/demo/%2-%3.cvp").arg(GoldenFolder, job.name).arg(n));
        if (!page)
            qFatal("golden page %s-%d: %s", qPrintable(job.name), n, qPrintable(page.error()));
        pages.append(page.value());
    }
    return pages;
}

// The reference words of one page file ("ini-2.cvp").
QList<PdfWord> goldenWords(const QString& pageFile)
{
    QFile file(GoldenFolder + QStringLiteral("/demo-words.txt"));
    QList<PdfWord> words;
    if (!file.open(QIODevice::ReadOnly))
        return words;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 6 || f.first() != pageFile)
            continue;
        words.append({f.mid(5).join(QLatin1Char(' ')), f.at(1).toDouble(), f.at(2).toDouble(),
                      f.at(3).toDouble(), f.at(4).toDouble()});
    }
    return words;
}

QString print(const QList<PageDescription>& pages, const QString& path,
              const PrintJobRequest& request = {QString(), QStringLiteral("Demo")})
{
    Result<std::unique_ptr<PrintJob>> job = makePdfFilePrinter(path)->startJob(request);
    if (!job)
        return job.error();
    for (const PageDescription& page : pages)
        job.value()->addPage(page);
    const PrintJobResult result = job.value()->finish();
    return result.outcome == PrintJobResult::Outcome::Printed ? QString() : result.reason;
}

// Whether image `b` has a pixel close in grey to a's pixel (x, y) within one pixel of it.
bool hasNear(const QImage& a, const QImage& b, int x, int y)
{
    const int grey = a.constScanLine(y)[x];
    for (int dy = -1; dy <= 1; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= b.height())
            continue;
        const uchar* row = b.constScanLine(yy);
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx;
            if (xx >= 0 && xx < b.width() && std::abs(int(row[xx]) - grey) < DifferentGrey)
                return true;
        }
    }
    return false;
}

// The share of pixels of either image that the other has nowhere within one pixel: smoothing
// and sub-pixel placement of glyph edges pass, a glyph or rule out of place does not.
double differingShare(const QImage& a, const QImage& b)
{
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += !hasNear(a, b, x, y) || !hasNear(b, a, x, y);
    return double(differing) / (double(a.width()) * a.height());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PageDescription textPage(const QString& family, const QStringList& lines)
{
    PageDescription page;
    page.fontFamily = family;
    double y = 20;
    for (const QString& line : lines) {
        page.texts.append(
            PageText{.xMm = 20, .yMm = y, .widthMm = 150, .pointSize = 12, .text = line});
        y += 10;
    }
    return page;
}

// pdfimages -list: the object numbers of the pictures that the pages draw, one per drawing,
// and the pixel size of each.
QStringList pdfImageRows(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    process.waitForFinished(60000);
    QStringList rows;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList c = line.simplified().split(QLatin1Char(' '));
        if (c.size() >= 12 && c.at(2) == QLatin1String("image"))
            rows.append(QStringLiteral("%1x%2 object %3").arg(c.at(3), c.at(4), c.at(10)));
    }
    return rows;
}

// The runs of ink along row band [y - 2, y + 2] of a grey picture, from x1 to x2: a solid rule
// is one run, a dotted one many with gaps between.
int inkRunsAlong(const QImage& grey, int y, int x1, int x2)
{
    int runs = 0;
    bool inInk = false;
    for (int x = x1; x < x2; ++x) {
        bool ink = false;
        for (int yy = std::max(0, y - 2); yy <= std::min(grey.height() - 1, y + 2); ++yy)
            ink = ink || grey.constScanLine(yy)[x] < DifferentGrey;
        runs += ink && !inInk;
        inInk = ink;
    }
    return runs;
}

} // namespace

class TstPdfAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        COLVANE_SKIP_WITHOUT(missingPdfTools(), missingQpdf());
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Serif")))
            QSKIP("fonts-liberation is not installed (scripts/setup.sh installs it)");
    }

    void demoPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("INI run, 120 records") << "ini" << 3;
        QTest::newRow("hard-coded run, 60 records") << "hard" << 2;
    }
    void demoPages()
    {
        QFETCH(QString, name);
        QFETCH(int, pageCount);
        const QList<PageDescription> pages = goldenPages({name, pageCount});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("demo.pdf"));
        QCOMPARE(print(pages, pdf), QString());
        if (qEnvironmentVariableIsSet("PDF_APPEARANCE_DUMP"))
            QFile::copy(pdf, QStringLiteral("/tmp/pdfgold/test-%1.pdf").arg(name));

        QCOMPARE(qpdfProblems(pdf), QString());
        QStringList fonts = pdfFontRows(pdf);
        fonts.replaceInStrings(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")), QString());
        fonts.sort();
        QCOMPARE(fonts, (QStringList{QStringLiteral("LiberationSerif yes"),
                                     QStringLiteral("LiberationSerif-Bold yes")}));

        for (int n = 1; n <= pageCount; ++n) {
            const QList<PdfWord> expected =
                goldenWords(QStringLiteral("%1-%2.cvp").arg(name).arg(n));
            const QList<PdfWord> words = pdfWords(pdf, n);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(words.size(), expected.size());
            // Each reference word has its own word of the same text in the new file within
            // the tolerance (extraction may list them in another order).
            QList<bool> used(words.size(), false);
            for (const PdfWord& e : expected) {
                qsizetype best = -1;
                double bestOff = 0;
                for (qsizetype i = 0; i < words.size(); ++i) {
                    const PdfWord& w = words.at(i);
                    if (used.at(i) || w.text != e.text)
                        continue;
                    const double off =
                        std::max({std::abs(w.xMin - e.xMin), std::abs(w.yMin - e.yMin),
                                  std::abs(w.xMax - e.xMax), std::abs(w.yMax - e.yMax)}) /
                        PointsPerMm;
                    if (best < 0 || off < bestOff) {
                        best = i;
                        bestOff = off;
                    }
                }
                QVERIFY2(best >= 0 && bestOff <= ToleranceMm,
                         qPrintable(QStringLiteral("page %1: \"%2\" at %3,%4 is %5")
                                        .arg(n)
                                        .arg(e.text)
                                        .arg(e.xMin)
                                        .arg(e.yMin)
                                        .arg(best < 0 ? QStringLiteral("missing")
                                                      : QStringLiteral("%1 mm off").arg(bestOff))));
                used[best] = true;
            }

            const QImage printed = pdfPageRaster(pdf, n, RasterDpi);
            QVERIFY(!printed.isNull());
            const QImage screen = screenRaster(pages.at(n - 1), printed.size());
            const double share =
                differingShare(printed.convertToFormat(QImage::Format_Grayscale8), screen);
            if (qEnvironmentVariableIsSet("PDF_APPEARANCE_DUMP")) {
                printed.save(QStringLiteral("/tmp/pdfgold/printed-%1-%2.png").arg(name).arg(n));
                screen.save(QStringLiteral("/tmp/pdfgold/screen-%1-%2.png").arg(name).arg(n));
            }
            QVERIFY2(share <= MostDifferingShare,
                     qPrintable(QStringLiteral("page %1: %2 % of the pixels differ")
                                    .arg(n)
                                    .arg(share * 100, 0, 'f', 3)));
        }
    }

    // Texts that need shaping are drawn as the screen lays them out and read in their reading
    // order: by poppler (plain: a right-to-left stretch inside U+202B ... U+202C, and nothing
    // around a left-to-right line; -bbox: each glyph where it stands, showing its characters)
    // and by mupdf, which reads the glyphs in the order the page gives them.
    void shapedTextsReadInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("poppler");  // pdftotext, bidi marks and blanks taken out
        QTest::addColumn<bool>("rightToLeft"); // the -bbox words from right to left
        QTest::addColumn<QString>("mupdf");    // empty: not compared
        QTest::newRow("Hebrew") << QStringLiteral("שלום עולם") << QStringLiteral("שלום עולם")
                                << true << QStringLiteral("שלום עולם");
        QTest::newRow("Arabic") << QStringLiteral("مرحبا") << QStringLiteral("مرحبا") << true
                                << QStringLiteral("مرحبا");
        // mupdf reads a vowel sign drawn before its consonant where it is drawn.
        QTest::newRow("Devanagari")
            << QStringLiteral("नमस्ते दुनिया") << QStringLiteral("नमस्ते दुनिया") << false << QString();
        QTest::newRow("combining accent")
            << QStringLiteral("Cafe\u0301 ole\u0301") << QStringLiteral("Caf\u00e9 ol\u00e9")
            << false << QStringLiteral("Caf\u00e9 ol\u00e9");
        // A letter no face has takes its place in the word as a replacement mark that
        // carries it; mupdf reads the mark, not the letter it carries.
        QTest::newRow("Hebrew with a letter no face has")
            << QStringLiteral("של\u0710ום עולם") << QStringLiteral("של\u0710ום עולם") << true
            << QStringLiteral("של\uFFFDום עולם");
        // poppler orders a line of both directions by where its words stand (as it reads
        // the same text from other writers, blanks included); mupdf reads it as written.
        QTest::newRow("mixed directions")
            << QStringLiteral("Total: שלום 123 abc") << QStringLiteral("Total: 123 שלום abc")
            << false << QStringLiteral("Total: שלום 123 abc");
    }
    void shapedTextsReadInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, poppler);
        QFETCH(bool, rightToLeft);
        QFETCH(QString, mupdf);
        if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
            QSKIP("fonts-dejavu-core is not installed (scripts/setup.sh installs it)");
        COLVANE_SKIP_WITHOUT(missingMutool());
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("shaped.pdf"));
        const QString latin = QStringLiteral("plain latin");
        const PageDescription page = textPage(QStringLiteral("DejaVu Sans"), {text, latin});
        QCOMPARE(print({page}, pdf), QString());
        QCOMPARE(qpdfProblems(pdf), QString());

        static const QRegularExpression bidiMarks(QStringLiteral("[\u200E\u200F\u202A-\u202E]"));
        const QString plain = pdfPageText(pdf, 1).normalized(QString::NormalizationForm_C);
        QVERIFY2(plain.endsWith(QLatin1Char(' ') + latin), qPrintable(plain));
        const QString shaped = plain.chopped(latin.size() + 1);
        QCOMPARE(QString(shaped).remove(bidiMarks).remove(QLatin1Char(' ')),
                 QString(poppler).remove(QLatin1Char(' ')));
        if (!rightToLeft && poppler == text.normalized(QString::NormalizationForm_C))
            QVERIFY2(!shaped.contains(bidiMarks), qPrintable(shaped));

        QList<PdfWord> words = pdfWords(pdf, 1);
        const double lineBottom = words.isEmpty() ? 0 : words.first().yMax;
        words.erase(std::remove_if(words.begin(), words.end(),
                                   [&](const PdfWord& w) { return w.yMin >= lineBottom; }),
                    words.end());
        std::sort(words.begin(), words.end(), [&](const PdfWord& a, const PdfWord& b) {
            return rightToLeft ? a.xMin > b.xMin : a.xMin < b.xMin;
        });
        QString byPlace;
        for (const PdfWord& w : std::as_const(words))
            byPlace += w.text;
        if (!poppler.contains(QStringLiteral("123")))
            QCOMPARE(byPlace.normalized(QString::NormalizationForm_C),
                     QString(poppler).remove(QLatin1Char(' ')));

        const QStringList lines = mutoolPageLines(pdf, 1);
        QVERIFY2(lines.contains(latin), qPrintable(lines.join(QLatin1Char('|'))));
        if (!mupdf.isEmpty())
            QCOMPARE(lines.value(0).normalized(QString::NormalizationForm_C), mupdf);

        const QImage printed = pdfPageRaster(pdf, 1, RasterDpi);
        const double share = differingShare(printed.convertToFormat(QImage::Format_Grayscale8),
                                            screenRaster(page, printed.size()));
        QVERIFY2(share <= MostDifferingShare, qPrintable(QString::number(share * 100) + " %"));
    }

    void textNoFaceHasIsDrawnWithoutFailing()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("missing.pdf"));
        QCOMPARE(print({textPage(QStringLiteral("DejaVu Sans"),
                                 {QStringLiteral("\uE000\uE001 private"), QStringLiteral("ok")})},
                       pdf),
                 QString());
        QCOMPARE(qpdfProblems(pdf), QString());
        QVERIFY(pdfPageRawText(pdf, 1).contains(QLatin1String("ok")));
    }

    // A picture drawn on every page is embedded once, at no more pixels than its largest
    // drawing needs at 300 dots per inch, and the file grows by about one copy of it.
    void pictureEmbeddedOnce()
    {
        QTemporaryDir dir;
        QImage logo(2400, 1200, QImage::Format_RGB32);
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x)
                logo.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, ((x ^ y) * 5) & 255));
        const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(logo.save(logoPath));
        QList<PageDescription> plain, withLogo;
        for (int n = 1; n <= 20; ++n) {
            PageDescription page =
                textPage(QStringLiteral("Times New Roman"), {QStringLiteral("Page %1").arg(n)});
            plain.append(page);
            page.images.append(PageImage{20, 150, 50, 25, logoPath}); // 2 x 1 inch
            if (n == 7)
                page.images.append(PageImage{20, 200, 25, 12.5, logoPath});
            withLogo.append(page);
        }
        const QString plainPdf = dir.filePath(QStringLiteral("plain.pdf"));
        const QString logoPdf = dir.filePath(QStringLiteral("logo.pdf"));
        QCOMPARE(print(plain, plainPdf), QString());
        QCOMPARE(print(withLogo, logoPdf), QString());
        QCOMPARE(qpdfProblems(logoPdf), QString());
        const QStringList rows = pdfImageRows(logoPdf);
        QCOMPARE(rows.size(), 21);
        QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()).size(), 1);
        QCOMPARE(rows.first().section(QLatin1Char(' '), 0, 0), QStringLiteral("600x300"));
        const qint64 oneCopy = qint64(600) * 300 * 3; // at most its raw pixels
        QVERIFY2(QFileInfo(logoPdf).size() <= QFileInfo(plainPdf).size() + oneCopy,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(QFileInfo(logoPdf).size())
                                .arg(QFileInfo(plainPdf).size())));
    }

    // The PDF says what it is, and the same pages at the same time give the same bytes, from
    // one thread or many.
    void documentInformationAndSameBytes_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::newRow("small job") << 3;
        QTest::newRow("job built by workers") << 300;
    }
    void documentInformationAndSameBytes()
    {
        QFETCH(int, pageCount);
        QList<PageDescription> pages;
        for (int n = 1; n <= pageCount; ++n)
            pages.append(
                textPage(QStringLiteral("Times New Roman"),
                         {QStringLiteral("Sales page %1").arg(n), QStringLiteral("Total")}));
        QTemporaryDir dir;
        PrintJobRequest request{QString(), QStringLiteral("Sales 2026")};
        request.creationTime = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7), Qt::UTC);
        const QString first = dir.filePath(QStringLiteral("first.pdf"));
        const QString second = dir.filePath(QStringLiteral("second.pdf"));
        QCOMPARE(print(pages, first, request), QString());
        QCOMPARE(print(pages, second, request), QString());
        QCOMPARE(pdfTitle(first), QStringLiteral("Sales 2026"));
        QVERIFY(contentOf(first).contains("/Creator(Colvane)"));
        QVERIFY(contentOf(first).contains("/CreationDate(D:20261217090507Z)"));
        QVERIFY(contentOf(first) == contentOf(second));
    }

    // A rule of a style with a dash pattern prints as its dashes: the content stream sets the
    // pattern ("d"), and the printed page and the screen's picture show as many dashes along
    // it as the pattern's length fits in (its lengths are points in print and pixels on the
    // screen), where a solid rule is one line with none.
    void styledRulesPrintTheirDashes_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QByteArray>("dash");
        QTest::newRow("dotted") << "dotted" << QByteArray("[1 2] 0 d\n");
        QTest::newRow("dashed") << "dashed" << QByteArray("[4 2] 0 d\n");
    }
    void styledRulesPrintTheirDashes()
    {
        QFETCH(QString, style);
        QFETCH(QByteArray, dash);
        COLVANE_SKIP_WITHOUT(missingQpdf());
        PageDescription page;
        page.rules = {PageRule{20, 30, 190, 30}, PageRule{20, 60, 190, 60, *ruleStyleNamed(style)}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rules.pdf"));
        QCOMPARE(print({page}, path), QString());
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), path, plain});
        QVERIFY(qpdf.waitForFinished(60000));
        QCOMPARE(qpdf.exitCode(), 0);
        const QByteArray content = contentOf(plain);
        QCOMPARE(content.count(dash), 1);

        const QImage printed = pdfPageRaster(path, 1, RasterDpi);
        QVERIFY(!printed.isNull());
        const QImage screen = screenRaster(page, printed.size());
        const auto row = [](double yMm) { return int(std::lround(yMm / 25.0 * RasterDpi)); };
        const int x1 = row(25), x2 = row(185); // inside both rules' ends
        int period = 0;
        for (const quint8 length : dashPattern(*ruleStyleNamed(style)))
            period += length;
        const double printedPeriod = period * RasterDpi / 72.0; // pixels of a period in print
        for (const auto& [picture, periodPx] :
             {std::pair{printed, printedPeriod}, std::pair{screen, double(period)}}) {
            QCOMPARE(inkRunsAlong(picture, row(30), x1, x2), 1);
            const int dashes = inkRunsAlong(picture, row(60), x1, x2);
            const double expected = (x2 - x1) / periodPx;
            QVERIFY2(
                std::abs(dashes - expected) <= expected / 10,
                qPrintable(QStringLiteral("%1 dashes, %2 expected").arg(dashes).arg(expected)));
        }
    }

    // The growing PDF has no name in its folder, so a crash at any moment leaves nothing.
    void partialPdfHasNoName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        Result<std::unique_ptr<PrintJob>> job =
            makePdfFilePrinter(path)->startJob({QString(), QStringLiteral("Demo")});
        QVERIFY(job);
        for (int n = 1; n <= 120; ++n)
            QVERIFY(job.value()->addPage(
                textPage(QStringLiteral("Times New Roman"), {QStringLiteral("Line %1").arg(n)})));
        QCOMPARE(entriesOf(dir.path()), QStringList());
        QCOMPARE(job.value()->finish().outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("job.pdf")});
    }
};

QTEST_MAIN(TstPdfAppearance)
#include "tst_pdfappearance.moc"

// How printed pages look: the demo's pages printed into a PDF put every word where the
// reference listing (tests/printing/golden/demo-words.txt) has it, to 0.1 mm; each page
// rastered at 150 dpi matches the renderer's picture of it for the screen; the file passes
// qpdf's check and embeds each face once.
#include "engine/renderer.h"
#include "printing/pdftools.h"
#include "printing/printers.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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

QString print(const QList<PageDescription>& pages, const QString& path)
{
    Result<std::unique_ptr<PrintJob>> job =
        makePdfFilePrinter(path)->startJob({QString(), QStringLiteral("Demo")});
    if (!job)
        return job.error();
    for (const PageDescription& page : pages)
        job.value()->addPage(page);
    const PrintJobResult result = job.value()->finish();
    return result.outcome == PrintJobResult::Outcome::Printed ? QString() : result.reason;
}

// The renderer's picture of `page` for the screen, in grey, at `dpi`.
QImage screenRaster(const PageDescription& page, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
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

} // namespace

class TstPdfAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString missing = missingPdfTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        if (const QString missing = missingQpdf(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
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
};

QTEST_MAIN(TstPdfAppearance)
#include "tst_pdfappearance.moc"

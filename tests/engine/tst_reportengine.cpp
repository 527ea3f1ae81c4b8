// SPDX-License-Identifier: MIT
// The paginator through ReportEngine: page layout, page breaks, when changes show, empty runs,
// the logo, and the flush to a printer.
#include "engine/paginator.h"
#include "enginefixture.h"
#include "formfile.h"
#include "support/smalldisk.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstring>
#include <sys/stat.h>
#include <type_traits>

using namespace colvane;
using namespace colvane::test;

// A paginator without a store to flush from cannot be made (a null one crashed the flush).
static_assert(!std::is_constructible_v<Paginator, const FormDef&, PageQueue*, std::nullptr_t>);
// A store pointer is refused too, not just the literal nullptr, because such a pointer could turn
// out null at run time.
static_assert(!std::is_constructible_v<Paginator, const FormDef&, PageQueue*, PageStore*>);

namespace {

// Compares `actual` with the golden listing; COLVANE_UPDATE_GOLDEN=1 rewrites it instead.
void compareGolden(const QString& actual, const QString& name)
{
    const QString path = QStringLiteral(COLVANE_SOURCE_DIR "/tests/engine/golden/") + name;
    // In update mode the function returns before the comparison, so such a run passes whatever the
    // page looks like. Read the rewritten listing before relying on it.
    if (qEnvironmentVariableIsSet("COLVANE_UPDATE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    QCOMPARE(actual, QString::fromUtf8(readAll(path)));
}

// The match is exact, blanks included: page number 1 is found as "Page" with four blanks before
// the digit and not with one.
const PageText* findText(const PageDescription& page, const QString& text)
{
    for (const PageText& t : page.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

} // namespace

// Each test builds its own run, queue and store, so the tests don't depend on their order. Layout
// is checked by reading the queued pages back, and printing by the log of a FakePrinter after
// flushPreview() and close().
class TstReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenPage()
    {
        EngineRun run;
        run.headText = QStringLiteral("Hardcoded Xpos and Headings");
        run.footText = QStringLiteral("Hardcoded Xpos and Headings on 17 Dec 2026 ,09:05:07");
        run.rightText = QStringLiteral("BotRight");
        run.leftText = QStringLiteral("BotLeft");
        run.pageHeaderText = QStringLiteral("Page header text");
        QVERIFY(run.open());
        run.place(1, 1, QStringLiteral("Invoice No"));
        run.place(2, 40, QStringLiteral("Recon Date"));
        run.place(3, 120, QStringLiteral("Amount "));
        run.place(4, 150, QStringLiteral("Hidden"));
        // Alignment and x are set on field 15 after place() has put column 3 at 120, so the
        // amounts are placed from 110 while their heading stays.
        run.engine.setAlignment(15, TextAlign::Decimal);
        run.engine.setX(15, 110);
        const QStringList amounts{QStringLiteral("  R10,000.00"), QStringLiteral("R1,000,000.00"),
                                  QStringLiteral("7")};
        for (int i = 0; i < amounts.size(); ++i) {
            run.engine.setText(13, QStringLiteral("Field - %1").arg(i + 1));
            run.engine.setText(14, QStringLiteral("1%1 Dec 2026").arg(i));
            run.engine.setText(15, amounts.at(i));
            QVERIFY(run.engine.printDetail());
        }
        // Three lines don't fill a page, so nothing has reached the queue yet. endPage() finishes
        // the page and lets pages() read it.
        QVERIFY(run.engine.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 1);
        // The test of the same name in tst_report.cpp reads this listing too. A change of layout
        // has to suit both, and updating it from either program rewrites it for the other.
        compareGolden(describePage(pages.at(0)), QStringLiteral("small-run.txt"));
    }

    void pageBreaks_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("linesPerPage");
        QTest::newRow("no line") << 0 << QList<int>{0};
        QTest::newRow("one line") << 1 << QList<int>{1};
        QTest::newRow("a full page") << 53 << QList<int>{53};
        QTest::newRow("one more") << 54 << QList<int>{53, 1};
        QTest::newRow("200 lines") << 200 << QList<int>{53, 53, 53, 41};
    }
    void pageBreaks()
    {
        QFETCH(int, lines);
        QFETCH(QList<int>, linesPerPage);
        EngineRun run;
        QVERIFY(run.open());
        run.place(1, 1, QStringLiteral("Invoice No"));
        for (int i = 0; i < lines; ++i) {
            run.engine.setText(13, QStringLiteral("line %1").arg(i + 1));
            QVERIFY(run.engine.printDetail());
        }
        QVERIFY(run.engine.endPage());
        QVERIFY(run.engine.endPage()); // nothing new: no further page
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), linesPerPage.size());
        QCOMPARE(run.engine.pagesFinished(), int(linesPerPage.size()));
        // Runs on from page to page and is checked against the texts, so the order of the pages is
        // tested together with the number of lines on each.
        int line = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const PageDescription& page = pages.at(p);
            QCOMPARE(page.pageNumber, p + 1);
            QVERIFY(findText(page, QStringLiteral("Page    %1").arg(p + 1)));
            QVERIFY(findText(page, QStringLiteral("Invoice No")));
            QCOMPARE(page.rules.size(), 2); // header and footer rules
            int onPage = 0;
            double y = 40;
            for (const PageText& t : page.texts) {
                // The heading and page number stand in the same list as the detail lines. The
                // prefix has a small l and a blank, so neither of them is counted.
                if (!t.text.startsWith(QLatin1String("line ")))
                    continue;
                QCOMPARE(t.text, QStringLiteral("line %1").arg(++line));
                QCOMPARE(t.yMm, y);
                QVERIFY(t.yMm + 4 <= 255);
                y += 4;
                ++onPage;
            }
            QCOMPARE(onPage, linesPerPage.at(p));
        }
    }

    void changesShowFromTheNextLineOrPage()
    {
        EngineRun run;
        QVERIFY(run.open());
        run.place(1, 1, QStringLiteral("Before"));
        run.engine.setText(13, QStringLiteral("a"));
        QVERIFY(run.engine.printDetail());
        run.engine.setText(3, QStringLiteral("After")); // heading: from the next page header
        run.engine.setX(13, 50);                        // field: from the next line
        QVERIFY(run.engine.printDetail());
        run.engine.setHidden(13, true);
        QVERIFY(run.engine.printDetail());
        // Prints 53 more lines and finishes the last page. Together with the three above that
        // makes 56 lines, enough to break once, and the second header is where the new heading may
        // appear.
        QVERIFY(run.printPages(53));
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 2);
        QVERIFY(findText(pages.at(0), QStringLiteral("Before")));
        QVERIFY(!findText(pages.at(0), QStringLiteral("After")));
        QVERIFY(findText(pages.at(1), QStringLiteral("After")));
        QStringList fields;
        for (const PageText& t : pages.at(0).texts)
            if (t.text == QLatin1String("a"))
                fields << QStringLiteral("%1,%2").arg(t.xMm).arg(t.yMm);
        // Shows both rules at once: the second line already has the new x, 50 + 20 = 70, one line
        // of 4 mm lower, and the third line has no field because hiding took effect at once for
        // the next line.
        QCOMPARE(fields, (QStringList{QStringLiteral("21,40"), QStringLiteral("70,44")}));
    }

    void emptyRunGivesOnePageOfPageBands()
    {
        EngineRun run;
        run.headText = QStringLiteral("Invoices");
        run.rightText = QStringLiteral("Colvane");
        QVERIFY(run.open());
        QVERIFY(run.engine.endPage());
        QVERIFY(run.engine.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 1);
        // The order is that of the page's list, not of the setters. The foot, left and page header
        // texts were never given and leave no empty entries behind.
        QCOMPARE(textsOf(pages.at(0)),
                 (QStringList{QStringLiteral("Page    1"), QStringLiteral("Colvane"),
                              QStringLiteral("Invoices")}));
    }

    void everyRunStartsFromTheForm()
    {
        EngineRun run;
        QVERIFY(run.open());
        run.place(1, 1, QStringLiteral("Invoice No"));
        run.engine.setFontName(QStringLiteral("Arial"));
        QCOMPARE(run.engine.fontName(), QStringLiteral("Arial"));
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        QCOMPARE(run.pages().at(0).fontFamily, QStringLiteral("Arial"));
        QVERIFY(!run.engine.close().has_value()); // no flush, no job
        QVERIFY(!run.engine.isOpen());

        // The engine and the queue are separate: open() resets the form's values, and the caller
        // empties the queue before reading the second run's first page from it.
        run.queue.clear();
        QVERIFY(run.open());
        for (int control = 3; control <= 21; ++control) {
            if (control == 12)
                continue;
            QCOMPARE(run.engine.isHidden(control), std::optional<bool>(true));
        }
        // Text, x and font are the values the first run changed, so each of these fails if
        // anything is carried over from it.
        QCOMPARE(run.engine.text(3), std::optional<QString>(QStringLiteral("01")));
        QCOMPARE(run.engine.x(13), std::optional<int>(0));
        QCOMPARE(run.engine.fontName(), QStringLiteral("Times New Roman"));
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        QCOMPARE(textsOf(run.pages().at(0)), QStringList{QStringLiteral("Page    1")});
        QCOMPARE(run.pages().at(0).pageNumber, 1);
    }

    void closedOrMissing()
    {
        EngineRun run;
        QVERIFY(!run.engine.setX(13, 5));
        QCOMPARE(run.engine.printDetail().message, QStringLiteral("The report is not open."));
        QCOMPARE(run.engine.endPage().message, QStringLiteral("The report is not open."));
        QVERIFY(run.open());
        // The refused second open() leaves the first run as it was, which the control checks below
        // rely on.
        QCOMPARE(run.engine.open(&run.queue, &run.store).message,
                 QStringLiteral("The report is already open."));
        QVERIFY(!run.engine.hasControl(0));
        QVERIFY(!run.engine.hasControl(26));
        QVERIFY(!run.engine.setText(99, QStringLiteral("x")));
        QCOMPARE(run.engine.x(99), std::nullopt);
        QVERIFY(run.engine.hasControl(25));
    }

    void logo_data()
    {
        QTest::addColumn<QString>("picture"); // how the picture file is made
        QTest::addColumn<QList<int>>(
            "props"); // x, y, width, height set on control 12 (-1: not set)
        QTest::addColumn<QString>("expected"); // the page's image, or "" for none
        const QList<int> none{-1, -1, -1, -1};
        QTest::newRow("no file") << "missing" << none << "";
        QTest::newRow("garbage") << "garbage.bmp" << none << "";
        QTest::newRow("metafile") << "logo.wmf" << none << "";
        // This picture is 9000 pixels wide but one high, and it is refused, while 8000 x 8000 is
        // drawn in logoPreparedAtTheDrawnSize. So the length of a side counts here, not the number
        // of pixels.
        QTest::newRow("too large") << "9000x1.bmp" << none << "";
        QTest::newRow("FIFO, never waited on") << "fifo" << none << "";
        // Here and for the FIFO the path exists but is no regular file. The page must come out
        // without an image, as it does for a missing file.
        QTest::newRow("device") << "device" << none << "";
        // The form counts 25 mm to the inch. At 96 dpi, 96 x 48 pixels are 1 x 0.5 inch, so 25.0 x
        // 12.5 mm.
        QTest::newRow("natural, 96 dpi when none given")
            << "96x48-nodpi.bmp" << none << "20.0,16.0 25.0x12.5";
        // At 200 dpi, 100 x 40 pixels are 0.5 x 0.2 inch, so 12.5 x 5.0 mm: the resolution in the
        // file decides the natural size.
        QTest::newRow("natural at 200 dpi") << "100x40-200dpi.bmp" << none << "20.0,16.0 12.5x5.0";
        QTest::newRow("jpeg") << "96x48.jpg" << none << "20.0,16.0 25.0x12.5";
        QTest::newRow("png") << "96x48.png" << none << "20.0,16.0 25.0x12.5";
        // The form's x is moved 20 mm to the right on the page, so 150 gives 170. In the next row
        // y is moved by 15, so 3 gives 18.
        QTest::newRow("XPos 150") << "96x48-nodpi.bmp" << QList<int>{150, -1, -1, -1}
                                  << "170.0,16.0 25.0x12.5";
        QTest::newRow("YPos 3") << "96x48-nodpi.bmp" << QList<int>{-1, 3, -1, -1}
                                << "20.0,18.0 25.0x12.5";
        // Giving one side doesn't scale the other: height 12 leaves the width at 25.0, and in the
        // next row width 40 leaves the height at 12.5. The proportions of the picture are not
        // kept.
        QTest::newRow("Height 12 only")
            << "96x48-nodpi.bmp" << QList<int>{-1, -1, -1, 12} << "20.0,16.0 25.0x12.0";
        QTest::newRow("Width 40 only")
            << "96x48-nodpi.bmp" << QList<int>{-1, -1, 40, -1} << "20.0,16.0 40.0x12.5";
        // The limit applies after the 20 mm shift: 100000 + 20 would be 100020 and is held at
        // 100000. The image stays on the page's list although no sheet reaches that far.
        QTest::newRow("XPos 100000: clamped, off the sheet")
            << "96x48-nodpi.bmp" << QList<int>{100000, -1, -1, -1} << "100000.0,16.0 25.0x12.5";
        QTest::newRow("Width 100001: clamped")
            << "96x48-nodpi.bmp" << QList<int>{-1, -1, 100001, -1} << "20.0,16.0 100000.0x12.5";
    }
    void logo()
    {
        QFETCH(QString, picture);
        QFETCH(QList<int>, props);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(picture);
        // The file name is the recipe: "96x48-nodpi.bmp" is cut at the dash and then at the dot,
        // which leaves "96x48" for the size. A name for a new row needs that form, beginning with
        // a digit.
        if (picture.contains(QLatin1Char('x')) && picture.front().isDigit()) {
            const QStringList size = picture.section(QLatin1Char('-'), 0, 0)
                                         .section(QLatin1Char('.'), 0, 0)
                                         .split(QLatin1Char('x'));
            QImage image(size.at(0).toInt(), size.at(1).toInt(), QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            if (picture.contains(QLatin1String("200dpi"))) {
                // QImage takes dots per metre: 200 dpi / 0.0254 m = 7874.
                image.setDotsPerMeterX(7874);
                image.setDotsPerMeterY(7874);
            }
            QVERIFY(image.save(path));
            if (picture.contains(QLatin1String("nodpi"))) { // a bitmap that states no resolution
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // A BMP file keeps its horizontal and vertical pixels per metre as two 4-byte
                // numbers at offsets 38 and 42. Eight zero bytes clear both, after QImage has
                // written its own values there.
                QVERIFY(f.seek(38));
                f.write(QByteArray(8, '\0'));
            }
        } else if (picture == QLatin1String("fifo")) {
            // Nobody opens the other end of this FIFO, so a plain blocking open for reading would
            // never return and the test would hang instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (picture == QLatin1String("device")) {
            // Reading /dev/zero never reaches an end, so loading the picture whole would not
            // finish. The link gives the device an ordinary path in the test's folder.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (picture != QLatin1String("missing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The length 6 is given because the bytes contain zeros, at which a plain C string
            // would end. The other text begins with BM, as a bitmap does, so it is the content
            // after the signature that has to be found unreadable.
            f.write(picture.endsWith(QLatin1String(".wmf"))
                        ? QByteArray("\xd7\xcd\xc6\x9a\0\0", 6) + QByteArray(200, 'w')
                        : QByteArray("BM this is no bitmap at all"));
        }
        EngineRun run;
        QVERIFY(run.open());
        // Control 12 takes the picture's path as its text. The call succeeds and the path reads
        // back in every row, even for a file that cannot be drawn: that shows on the page, not
        // here.
        QVERIFY(run.engine.setText(12, path));
        QCOMPARE(run.engine.text(12), std::optional<QString>(path));
        // Values of -1 are not passed on, so the form's own position and the picture's natural
        // size stay in force for them.
        if (props.at(0) >= 0)
            run.engine.setX(12, props.at(0));
        if (props.at(1) >= 0)
            run.engine.setY(12, props.at(1));
        if (props.at(2) >= 0)
            run.engine.setWidth(12, props.at(2));
        if (props.at(3) >= 0)
            run.engine.setHeight(12, props.at(3));
        // Two detail lines are printed, but the page must hold one image: the logo belongs to the
        // page and does not repeat with the lines.
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        const PageDescription page = run.pages().at(0);
        // Checked for both outcomes: a picture that cannot be used costs the page its image and
        // nothing else.
        QCOMPARE(textsOf(page), QStringList{QStringLiteral("Page    1")});
        QCOMPARE(page.rules.size(), 2);
        if (expected.isEmpty()) {
            QVERIFY(page.images.isEmpty());
            return;
        }
        QCOMPARE(page.images.size(), 1);
        const PageImage& im = page.images.at(0);
        // One decimal is enough for the sizes in the table and keeps rounding in the double values
        // out of the comparison.
        QCOMPARE(QStringLiteral("%1,%2 %3x%4")
                     .arg(im.xMm, 0, 'f', 1)
                     .arg(im.yMm, 0, 'f', 1)
                     .arg(im.widthMm, 0, 'f', 1)
                     .arg(im.heightMm, 0, 'f', 1),
                 expected);
        QCOMPARE(QFileInfo(im.path).path(), run.store.folder()); // prepared once, beside the pages
        QVERIFY(QImage(im.path).format() != QImage::Format_Invalid);
    }

    // A picture is prepared at the size it is drawn, at 300 pixels an inch of it, however
    // many pixels its file has: an 8000 x 8000 picture drawn 20 x 12 form mm (0.8 x 0.48 inch)
    // becomes 240 x 144 pixels, looks the same (its four quarters keep their shades), and a
    // change of size prepares it again. Sizes given after the picture (as "Logo Info" gives
    // them) count; a picture drawn at its natural size keeps its pixels.
    void logoPreparedAtTheDrawnSize_data()
    {
        QTest::addColumn<int>("side"); // pixels of the square picture
        QTest::addColumn<QSize>("drawnMm");
        QTest::addColumn<QSize>("prepared");
        // The drawn size over 25 mm, times 300, gives the pixels: 20 / 25 x 300 = 240 and 12 / 25
        // x 300 = 144. The next row starts from 400 x 400 and must reach the same size.
        QTest::newRow("8000 x 8000 drawn 20 x 12") << 8000 << QSize(20, 12) << QSize(240, 144);
        QTest::newRow("400 x 400 drawn 20 x 12") << 400 << QSize(20, 12) << QSize(240, 144);
        QTest::newRow("100 x 100 drawn 20 x 12: no more pixels than it has")
            << 100 << QSize(20, 12) << QSize(100, 100);
        // A zero side means that the size is not set on the control. In the row after this one the
        // width alone is given, and the picture keeps its 400 pixels a side instead of being
        // reduced to 240 across.
        QTest::newRow("400 x 400 at its natural size") << 400 << QSize(0, 0) << QSize(400, 400);
        QTest::newRow("400 x 400, width only") << 400 << QSize(20, 0) << QSize(400, 400);
    }
    void logoPreparedAtTheDrawnSize()
    {
        QFETCH(int, side);
        QFETCH(QSize, drawnMm);
        QFETCH(QSize, prepared);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        {
            // Quarters: 0 | 85 above, 255 | 170 below.
            QImage image(side, side, QImage::Format_Grayscale8);
            const int half = side / 2;
            for (int y = 0; y < side; ++y) {
                // Format_Grayscale8 has one byte a pixel, so memset can count in pixels. The two
                // calls write `half` and `side - half` bytes, together exactly one row.
                std::memset(image.scanLine(y), y < half ? 0 : 255, size_t(half));
                std::memset(image.scanLine(y) + half, y < half ? 85 : 170, size_t(side - half));
            }
            QVERIFY(image.save(path, "PNG", 50));
        }
        EngineRun run;
        QVERIFY(run.open());
        QVERIFY(run.engine.setText(12, path));
        if (drawnMm.width() > 0)
            run.engine.setWidth(12, drawnMm.width());
        if (drawnMm.height() > 0)
            run.engine.setHeight(12, drawnMm.height());
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        // The engine has already prepared this picture for page 1. The new size must give page 2 a
        // file of its own, while the image on page 1 keeps its size.
        run.engine.setWidth(12, 10);
        run.engine.setHeight(12, 10);
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).images.size(), 1);
        const QImage first(pages.at(0).images.at(0).path);
        QCOMPARE(first.size(), prepared);
        const int w = first.width(), h = first.height();
        // Samples the middle of each quarter, far from the edges where scaling mixes neighbouring
        // shades, so the exact values can be expected.
        const auto shade = [&](int x, int y) { return qGray(first.pixel(x, y)); };
        QCOMPARE(shade(w / 4, h / 4), 0);
        QCOMPARE(shade(3 * w / 4, h / 4), 85);
        QCOMPARE(shade(w / 4, 3 * h / 4), 255);
        QCOMPARE(shade(3 * w / 4, 3 * h / 4), 170);
        const QImage second(pages.at(1).images.at(0).path);
        // 10 mm are 10 / 25 x 300 = 120 pixels. The picture with 100 pixels a side stays at 100,
        // because it is never enlarged.
        QCOMPARE(second.size(), QSize(std::min(side, 120), std::min(side, 120)));
    }

    void flushPrintsQueuedPagesInOrder()
    {
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.openWithOneColumn());
        // 120 lines are 53 + 53 + 14, so three pages wait in the queue, the last one finished
        // although it is not full.
        QVERIFY(run.printPages(120));
        QCOMPARE(run.queue.count(), 3);
        QList<int> progress;
        QVERIFY(run.engine.flushPreview(
            printer, PrintJobRequest{QStringLiteral("ignored"), QStringLiteral("Proc")},
            [&](int done, int total) {
                // Called once for each page sent, with the pages done so far and the total.
                // Returning true goes on; false cancels the job, as cancelledFlushPrintsNothing
                // shows.
                progress << done << total;
                return true;
            }));
        QVERIFY(run.queue.isEmpty());
        QCOMPARE(progress, (QList<int>{1, 3, 2, 3, 3, 3}));
        QCOMPARE(printer.log->documentName, QString());
        // These 60 lines make page 4 with 53 and begin page 5 with 7. No endPage() follows, so
        // close() has to finish page 5 before it ends the job.
        QVERIFY(run.printDetails(60)); // straight to the job now
        QVERIFY(run.queue.isEmpty());
        const std::optional<PrintJobResult> result = run.engine.close();
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Printed);
        QList<int> numbers;
        for (const PageDescription& page : printer.log->pages)
            numbers << page.pageNumber;
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5})); // page 5 finished by close()
        // The queued pages and those printed after the flush belong to one job, which close()
        // ends.
        QCOMPARE(printer.log->jobsStarted, 1);
    }

    // A rule's style travels from the form into the page description.
    void ruleStyleReachesThePage()
    {
        QTemporaryDir dir;
        // The header rule gives no style and must come out solid, and the footer rule asks for
        // dotted. Two different styles show that a style stays with its own rule.
        const QString path = test::writeFormFile(
            dir,
            test::smallFormJson(
                R"([{"band":"pageHeader","kind":"rule","x":0,"y":9,"width":100},)"
                R"({"band":"pageFooter","kind":"rule","x":0,"y":0,"width":100,"style":"dotted"}])"));
        QVERIFY(!path.isEmpty());
        Result<FormDef> form = loadReportForm(path);
        QVERIFY2(form.ok(), qPrintable(form.error()));
        PageQueue queue;
        PageStore store;
        ReportEngine engine(form.value());
        QVERIFY(engine.open(&queue, &store));
        QVERIFY(engine.printDetail());
        QVERIFY(engine.endPage());
        const Result<PageDescription> page = readPageFile(queue.pageFile(1));
        QVERIFY2(page.ok(), qPrintable(page.error()));
        QList<RuleStyle> styles;
        for (const PageRule& r : page->rules)
            styles.append(r.style);
        // The header rule comes first in the list. ruleStyleNamed() returns an optional, which is
        // dereferenced here because the name is known to exist.
        QCOMPARE(styles, (QList<RuleStyle>{RuleStyle::Solid, *ruleStyleNamed(u"dotted")}));
        engine.close();
    }

    // A form of one's own: its paper on every page, the detail lines its detail area holds,
    // and "Page N of M" resolved once the count is known, whether the pages are previewed
    // first or go to the job after a flush in the middle of the run.
    void formOfOnesOwn_data()
    {
        QTest::addColumn<int>("flushAfterLines"); // 0: preview every page, then flush
        QTest::newRow("previewed, then flushed") << 0;
        QTest::newRow("flushed in the middle") << 40;
    }
    void formOfOnesOwn()
    {
        QFETCH(int, flushAfterLines);
        Result<FormDef> form =
            loadReportForm(QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json"));
        QVERIFY2(form.ok(), qPrintable(form.error()));
        QVERIFY(form->usesPageCount);
        PageQueue queue;
        PageStore store;
        ReportEngine engine(form.value());
        QVERIFY(engine.open(&queue, &store));
        // No fixture places columns here, and a form's fields may start hidden, so field 13 is
        // positioned and shown by hand before its text can appear.
        QVERIFY(engine.setX(13, 1));
        QVERIFY(engine.setHidden(13, false));
        FakePrinter printer;
        for (int line = 1; line <= 70; ++line) {
            QVERIFY(engine.setText(13, QStringLiteral("line %1").arg(line)));
            QVERIFY(engine.printDetail());
            if (line == flushAfterLines)
                QVERIFY(engine.flushPreview(printer, PrintJobRequest{}));
        }
        QVERIFY(engine.endPage());
        if (flushAfterLines == 0) {
            // 130 / 4 gives 32 whole lines, so 70 lines become 32 + 32 + 6.
            QCOMPARE(queue.count(), 3); // 130 mm of detail area hold 32 lines of 4 mm
            Result<PageDescription> first = readPageFile(queue.pageFile(1));
            QVERIFY(first.ok());
            // Page sizes are kept in form mm, 25 to the inch, not 25.4. The sheet of 279.4 x 215.9
            // mm is 11 x 8.5 inch and so 275 x 212.5 here.
            const double k = 25.0 / 25.4;
            QCOMPARE(first->paperMm, QSizeF(279.4 * k, 215.9 * k));
            const auto count = std::find_if(first->texts.cbegin(), first->texts.cend(),
                                            [](const PageText& t) { return t.pageCount; });
            QVERIFY(count != first->texts.cend());
            QCOMPARE(count->text, QStringLiteral("pPage <<<#p of <<<#n")); // kept for the drawing
            QCOMPARE(count->xMm + count->widthMm, 263.0); // right edge of the page number
            // The count is filled in on a copy. The stored page keeps its pattern, because at the
            // time it is written nobody knows how many pages will follow.
            PageDescription resolved = first.value();
            resolvePageCounts(resolved, queue.count());
            QVERIFY(!hasPageCounts(resolved));
            QVERIFY(textsOf(resolved).contains(QStringLiteral("Page    1 of    3")));
            QVERIFY(textsOf(resolved).contains(QStringLiteral("line 32")));
            QVERIFY(!textsOf(resolved).contains(QStringLiteral("line 33")));
            QVERIFY(engine.flushPreview(printer, PrintJobRequest{}));
        }
        const std::optional<PrintJobResult> result = engine.close();
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(printer.log->pages.size(), 3);
        // Kept until the count is known, the pages reach the job as their files with the
        // count, for the job's own threads to read.
        QCOMPARE(printer.log->pageFileCounts, QList<int>(3, 3));
        // Whichever way the pages took, they reach the printer with the count filled in, also page
        // 1 of the run that was flushed before page 3 existed.
        for (const PageDescription& page : std::as_const(printer.log->pages)) {
            QVERIFY(!hasPageCounts(page));
            QVERIFY2(
                textsOf(page).contains(QStringLiteral("Page    %1 of    3").arg(page.pageNumber)),
                qPrintable(textsOf(page).join(u'|')));
        }
    }

    // A form that shows the page count keeps its pages until the close and the job reads
    // them there: a page file damaged meanwhile is lost, named in page order with its reason,
    // and nothing prints.
    void lostPagesOfACountFormFailTheJob_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("lost");
        QTest::newRow("one page") << QList<int>{2} << "Page 2 was lost: ";
        // Given as 3 and 1 to show that the message sorts them. The two are not neighbours, so
        // they are listed with a comma, where neighbouring pages would be joined as a range.
        QTest::newRow("two pages") << QList<int>{3, 1} << "Pages 1, 3 were lost: ";
    }
    void lostPagesOfACountFormFailTheJob()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, lost);
        Result<FormDef> form =
            loadReportForm(QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json"));
        QVERIFY2(form.ok(), qPrintable(form.error()));
        PageQueue queue;
        PageStore store;
        ReportEngine engine(form.value());
        QVERIFY(engine.open(&queue, &store));
        // The fields are left as the form has them, since the test needs full pages and not their
        // texts: a line takes its space whatever it shows.
        for (int line = 1; line <= 70; ++line)
            QVERIFY(engine.printDetail());
        QVERIFY(engine.endPage());
        QCOMPARE(queue.count(), 3);
        // The reason quotes the file of the lowest lost page. The table may give the pages in
        // another order, so the smallest is searched for instead of taking the first.
        const QString first = queue.pageFile(*std::min_element(pages.begin(), pages.end()));
        for (int n : pages) {
            QByteArray bytes = readAll(queue.pageFile(n));
            // Flips one bit in the middle of the file. The length stays the same, so the checksum
            // is what must notice it.
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
            QFile f(queue.pageFile(n));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        FakePrinter printer;
        // The flush itself succeeds: the damaged files are read later, for the job, and the
        // failure comes back from close().
        QVERIFY(engine.flushPreview(printer, PrintJobRequest{}));
        const std::optional<PrintJobResult> result = engine.close();
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Failed);
        QCOMPARE(result->reason,
                 lost + QStringLiteral("The page file %1 is damaged: the checksum does not match")
                            .arg(first));
        QCOMPARE(printer.log->finished, 0);
    }

    void flushSendsOnlyTheChosenPages_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QList<int>>("printed"); // empty: the flush is refused
        QTest::newRow("every page") << QString() << QList<int>{1, 2, 3, 4};
        QTest::newRow("one page") << QStringLiteral("3") << QList<int>{3};
        // Pages print in the order of the report, not in the order they were typed: "4, 1-2" gives
        // 1, 2, 4.
        QTest::newRow("list, in page order") << QStringLiteral("4, 1-2") << QList<int>{1, 2, 4};
        QTest::newRow("open end") << QStringLiteral("3-") << QList<int>{3, 4};
        QTest::newRow("beyond the report") << QStringLiteral("9") << QList<int>{};
    }

    void flushSendsOnlyTheChosenPages()
    {
        QFETCH(QString, range);
        QFETCH(QList<int>, printed);
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.open());
        // 160 lines are 3 x 53 = 159 and one more, so the fourth page holds a single line.
        QVERIFY(run.printPages(160));
        QCOMPARE(run.queue.count(), 4);
        PrintJobRequest request;
        request.choices.pages = PageRange::parse(range).value();
        QList<int> steps;
        const Status flushed = run.engine.flushPreview(printer, request, [&](int done, int total) {
            steps << done;
            // Doubles as a check of the total, which must be the number of chosen pages and not
            // the 4 in the queue. A wrong total returns false, which cancels the job, and the
            // printed pages below would not match.
            return total == int(printed.size());
        });
        if (printed.isEmpty()) {
            QVERIFY(!flushed);
            QCOMPARE(run.queue.count(), 4); // nothing taken, nothing lost
            return;
        }
        QVERIFY2(flushed, qPrintable(flushed.message));
        // Pages that were not chosen leave the queue as well, so a flush of page 3 alone doesn't
        // keep the others for later.
        QVERIFY(run.queue.isEmpty());
        QCOMPARE(steps.size(), printed.size()); // one step per page sent
        QVERIFY(run.engine.close().has_value());
        QList<int> numbers;
        for (const PageDescription& page : printer.log->pages)
            numbers << page.pageNumber;
        QCOMPARE(numbers, printed);
    }

    // A column placed far off the sheet is simply not seen: every previewed page prints.
    void offSheetColumnsKeepEveryPage_data()
    {
        QTest::addColumn<int>("xMm");
        QTest::addColumn<int>("afterLines");
        QTest::newRow("XPos 100000 after 53 lines") << 100000 << 53;
        // With the 20 mm shift this is 100001, one past the 100000 limit, and the next row is
        // -100021 + 20 = -100001, one past it on the other side. The last two rows are the ends of
        // int, where adding a shift in int could overflow.
        QTest::newRow("XPos 99981 from the start") << 99981 << 0;
        QTest::newRow("XPos -100021") << -100021 << 0;
        QTest::newRow("XPos 2147483647") << 2147483647 << 0;
        QTest::newRow("XPos -2147483648") << int(-2147483647 - 1) << 10;
    }
    void offSheetColumnsKeepEveryPage()
    {
        QFETCH(int, xMm);
        QFETCH(int, afterLines);
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.openWithOneColumn());
        const QString field = QStringLiteral("1234");
        run.engine.bindVariable(13, &field);
        // 113 lines are 53 + 53 + 7, three pages. The column is placed before line `afterLines` +
        // 1: at 0 it is there from the first header on, at 53 from the second page, at 10 in the
        // middle of page 1.
        for (int i = 0; i < 113; ++i) {
            if (i == afterLines)
                run.place(2, xMm, QStringLiteral("Far"));
            QVERIFY(run.engine.printDetail());
        }
        QVERIFY(run.engine.endPage());
        QCOMPARE(run.queue.count(), 3);
        QCOMPARE(run.pages().size(), 3);
        QVERIFY(run.engine.flushPreview(printer, {}));
        const std::optional<PrintJobResult> result = run.engine.close();
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(printer.log->pages.size(), 3);
    }

    // Field texts of 200 KB: every page is stored within the limits and prints.
    void hugeFieldTextsPrintEveryPage()
    {
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.open());
        const QString huge(200 * 1024, QLatin1Char('w'));
        // Nine fields of 204800 characters on 53 lines would be nearly 98 million characters on a
        // page at full length. Texts are therefore cut when a page is made, as the last check
        // shows.
        for (int column = 1; column <= 9; ++column) {
            run.place(column, column * 19, QStringLiteral("Col"));
            run.engine.setText(column + 12, huge);
        }
        QVERIFY(run.printPages(113));
        QCOMPARE(run.pages().size(), 3);
        QVERIFY(run.engine.flushPreview(printer, {}));
        QCOMPARE(run.engine.close()->outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(printer.log->pages.size(), 3);
        for (const PageText& t : printer.log->pages.at(0).texts)
            QVERIFY(t.text.size() <= pagelimits::MaxTextUnits);
    }

    // A page file deleted, cut short or damaged between printing and the flush: the run prints
    // nothing and the job fails with the pages and the reason.
    void lostPagesFailTheJob_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason"); // after "The page file <path of the first> "
        QTest::newRow("deleted") << QList<int>{2} << "delete"
                                 << "cannot be read: No such file or directory";
        QTest::newRow("truncated") << QList<int>{2} << "truncate"
                                   << "is damaged: the file is truncated or has extra bytes";
        QTest::newRow("damaged") << QList<int>{3} << "flip"
                                 << "is damaged: the checksum does not match";
        QTest::newRow("emptied") << QList<int>{1} << "empty"
                                 << "is damaged: not a page file";
        // These two pages are neighbours, so the message joins them as 2-3. A new row with two
        // other pages needs its own wording in the test, where that range is written out.
        QTest::newRow("two deleted") << QList<int>{2, 3} << "delete"
                                     << "cannot be read: No such file or directory";
    }
    void lostPagesFailTheJob()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.openWithOneColumn());
        QVERIFY(run.printDetails(150));
        QCOMPARE(run.queue.count(), 2); // page 3 is still being filled
        // 150 lines are 53 + 53 + 44, so page 3 has to be finished by hand before its file exists
        // and can be damaged.
        QVERIFY(run.engine.endPage());
        const QString first = run.queue.pageFile(pages.first());
        for (int n : pages) {
            const QString path = run.queue.pageFile(n);
            QByteArray bytes = readAll(path);
            if (damage == QLatin1String("delete")) {
                QVERIFY(QFile::remove(path));
                continue;
            }
            if (damage == QLatin1String("truncate"))
                bytes.chop(7);
            else if (damage == QLatin1String("flip"))
                bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
            else
                bytes.clear();
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        // Missing or damaged files don't make the flush fail. It takes the queue to its end and
        // notes the pages in lostPages(), and the outcome is decided when the run is closed.
        QVERIFY(run.engine.flushPreview(printer, {}));
        QVERIFY(run.queue.isEmpty());
        QCOMPARE(run.engine.lostPages(), pages);
        QVERIFY(run.printDetails(60)); // pages after the flush do not print either
        const std::optional<PrintJobResult> result = run.engine.close();
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Failed);
        const QString lost = pages.size() == 1 ? QStringLiteral("Page %1 was lost: ").arg(pages[0])
                                               : QStringLiteral("Pages 2-3 were lost: ");
        QCOMPARE(result->reason, lost + QStringLiteral("The page file %1 %2").arg(first, reason));
        // The pages that could still be read are not printed either: a report with a gap must not
        // look like a whole one.
        QCOMPARE(printer.log->finished, 0);
        QVERIFY(printer.log->pages.isEmpty());
    }

    // A full device while pages are stored: the failure names the system's cause, the pages
    // not stored are listed, and the job prints nothing.
    void fullDiskWhileStoringFailsTheJob()
    {
        SmallDisk disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        EngineRun run;
        FakePrinter printer;
        // Puts the page files on the small disk. It has to come before open(), so that the first
        // page is already stored there.
        QVERIFY(run.store.begin(disk.path()));
        QVERIFY(run.open());
        for (int column = 1; column <= 9; ++column)
            run.place(column, column * 19, QStringLiteral("Col"));
        QList<QString> fields;
        for (int column = 1; column <= 9; ++column)
            fields.append(QString(100, QLatin1Char('0' + column)));
        for (int column = 1; column <= 9; ++column)
            run.engine.setText(column + 12, fields.at(column - 1));
        // A new Status counts as success. The checks below test `failed` for success before they
        // assign it, so it keeps the first failure and later ones don't replace it.
        Status failed;
        int line = 0;
        // Up to 40 pages, far more than the disk holds. The loop doesn't stop at the first
        // failure, so later pages have to be noted as lost too.
        for (; line < 53 * 40; ++line) {
            const Status printed = run.engine.printDetail();
            if (!printed && failed)
                failed = printed;
        }
        // Pages are stored on the page store's writer thread: a failure is returned once, by
        // the call that hands over a later page or by endPage, which waits for every write.
        const Status ended = run.engine.endPage();
        if (!ended && failed)
            failed = ended;
        QVERIFY2(!failed, "the disk never filled");
        QVERIFY2(failed.message.endsWith(QStringLiteral(": No space left on device")),
                 qPrintable(failed.message));
        const QList<int> lost = run.engine.lostPages();
        const int stored = run.queue.count();
        QVERIFY(stored > 0 && !lost.isEmpty());
        QCOMPARE(lost.first(), 4);                                  // three pages fit on the disk
        QCOMPARE(stored + lost.size(), run.engine.pagesFinished()); // each page stored or listed
        QVERIFY(run.engine.flushPreview(printer, {}));
        const std::optional<PrintJobResult> result = run.engine.close();
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Failed);
        // The lost pages follow one another from page 4 on, so the message gives them as a range
        // with that page as its start.
        QVERIFY2(result->reason.startsWith(QStringLiteral("Pages %1-").arg(lost.first())),
                 qPrintable(result->reason));
        QVERIFY(result->reason.endsWith(QStringLiteral("No space left on device")));
        QVERIFY(printer.log->pages.isEmpty());
    }

    void cancelledFlushPrintsNothing()
    {
        EngineRun run;
        FakePrinter printer;
        QVERIFY(run.open());
        QVERIFY(run.printPages(120));
        // The callback returns true after page 1 and false after page 2 of 3, so the cancel comes
        // in the middle. The flush still reports success and the queue is emptied; the cancel
        // shows as Abandoned in the result of close().
        QVERIFY(run.engine.flushPreview(printer, {}, [](int done, int) { return done < 2; }));
        QVERIFY(run.queue.isEmpty());
        // The run can go on after a cancel: lines are still accepted, though nothing of them is
        // printed.
        QVERIFY(run.engine.printDetail());
        const std::optional<PrintJobResult> result = run.engine.close();
        QCOMPARE(result->outcome, PrintJobResult::Outcome::Abandoned);
        QCOMPARE(printer.log->abandoned, 1);
        QCOMPARE(printer.log->finished, 0);
        QVERIFY(printer.log->pages.isEmpty());
    }

    void refusedFlushKeepsThePages()
    {
        EngineRun run;
        FakePrinter printer;
        printer.refuseWith = QStringLiteral("The printer Fake does not exist any more.");
        // An engine that is not open says so first, before the printer's own refusal comes up.
        QCOMPARE(run.engine.flushPreview(printer, {}).message,
                 QStringLiteral("The report is not open."));
        QVERIFY(run.open());
        QVERIFY(run.engine.printDetail());
        QVERIFY(run.engine.endPage());
        // When the printer refuses, its message is passed on unchanged, the page stays queued for
        // another try, and close() has no job to report.
        QCOMPARE(run.engine.flushPreview(printer, {}).message, printer.refuseWith);
        QCOMPARE(run.queue.count(), 1);
        QVERIFY(!run.engine.close().has_value());
    }

    void variableTexts_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short, not padded") << "s20"
                                           << "BotRight"
                                           << "BotRight";
        // The number after the s is the greatest length: of 26 letters the first 20 stay, a to t.
        // Shorter values are not filled up, and blanks at the end count as text and are kept.
        QTest::newRow("cut to 20") << "s20"
                                   << "abcdefghijklmnopqrstuvwxyz"
                                   << "abcdefghijklmnopqrst";
        QTest::newRow("blanks kept") << "s200"
                                     << "Invoices  "
                                     << "Invoices  ";
        QTest::newRow("empty") << "s200"
                               << ""
                               << "";
    }
    void variableTexts()
    {
        QFETCH(QString, picture);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(variableText(picture, value), shown);
    }

    void pageNumberPattern_data()
    {
        QTest::addColumn<int>("pageNumber");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("Page    1");
        QTest::newRow("7") << 7 << QStringLiteral("Page    7");
        QTest::newRow("1234") << 1234 << QStringLiteral("Page 1234");
        QTest::newRow("12345 keeps every digit") << 12345 << QStringLiteral("Page 12345");
    }
    void pageNumberPattern()
    {
        QFETCH(int, pageNumber);
        QFETCH(QString, text);
        // The number takes at least the four places of <<<#, filled with blanks on the left, so
        // 1234 just fits. A longer one pushes the text wider instead of losing a digit.
        QCOMPARE(pageNumberText(QStringLiteral("pPage <<<#p"), pageNumber), text);
    }

    // A code whose text the symbology cannot hold draws nothing and is told once, with the
    // control, the page and why; the codes it can hold are on their pages.
    void codeControls()
    {
        // Starts from the built-in form, so its other controls stay and the two codes are added to
        // them. toArray() returns a copy, which is why the changed array is put back into `root`
        // below.
        QJsonObject root = QJsonDocument::fromJson(builtInReportFormText()).object();
        QJsonArray controls = root.value(QStringLiteral("controls")).toArray();
        controls.append(QJsonObject{{"number", 41},
                                    {"band", "pageForm"},
                                    {"kind", "code"},
                                    {"symbology", "ean13"},
                                    {"text", "{V_L}"},
                                    {"x", 100},
                                    {"y", 200},
                                    {"width", 50},
                                    {"height", 20}});
        controls.append(QJsonObject{{"number", 42},
                                    {"band", "pageForm"},
                                    {"kind", "code"},
                                    {"symbology", "qr"},
                                    {"text", "Page {page}"},
                                    {"x", 10},
                                    {"y", 200},
                                    {"width", 30},
                                    {"height", 30}});
        root.insert(QStringLiteral("controls"), controls);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("form.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
        // Writes out what QFile still holds in its buffer. Without it the loader could read an
        // incomplete form, as `f` lives until the end of the test.
        f.close();
        Result<FormDef> form = loadReportForm(f.fileName());
        QVERIFY2(form.ok(), qPrintable(form.error()));
        PageQueue queue;
        PageStore store;
        ReportEngine engine(form.value());
        // Twelve characters, a length the symbology accepts, but the last one is a letter. It is
        // the content that fails, not the length.
        QString left = QStringLiteral("40063813339A");
        engine.bindVariable(QStringLiteral("leftText"), &left);
        QVERIFY(engine.open(&queue, &store));
        // 60 lines make two pages, 53 and 7. The bad code is on both, yet the list below has one
        // warning, for page 1.
        for (int line = 0; line < 60; ++line)
            QVERIFY(engine.printDetail());
        QVERIFY(engine.endPage());
        QCOMPARE(engine.takeWarnings(),
                 QStringList{QStringLiteral("Code control 41 on page 1 draws nothing: an EAN-13 "
                                            "holds 12 or 13 digits, not '40063813339A'.")});
        QCOMPARE(queue.count(), 2);
        for (int p = 1; p <= 2; ++p) {
            Result<PageDescription> page = readPageFile(queue.pageFile(p));
            QVERIFY(page.ok());
            // The one code left is the QR code. Its alternative text carries the page number, so
            // {page} is filled in anew for each page.
            QCOMPARE(page->codes.size(), 1);
            QCOMPARE(page->codes.first().alt, QStringLiteral("Page %1").arg(p));
        }
        QVERIFY(
            loadReportForm(QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/epc-invoice-list.json"))
                .ok());
    }
};

QTEST_GUILESS_MAIN(TstReportEngine)
#include "tst_reportengine.moc"

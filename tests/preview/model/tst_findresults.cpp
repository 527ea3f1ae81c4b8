// SPDX-License-Identifier: MIT
// The find's matches without a display: page order whatever the search order, the current
// match and "n of m", Next and Previous that never skip a match still to come, and the
// page choices and file names of save, export and print.
#include "preview/model/findresults.h"
#include "preview/model/pagechoice.h"

#include <QTest>

using namespace colvane;

// Checks the find results and the page, file name and image size rules by calling the model and
// comparing plain values. Stepping through matches is written as short scripts that play() runs on
// one FindResults, so a whole sequence of searching and moving is compared as one string. The
// table tests come in pairs: a slot ending in _data fills the rows and the slot with the same name
// runs once per row. Declaring PageScope as a metatype goes with its use as a column type in the
// choosePages table.
Q_DECLARE_METATYPE(PageScope)

namespace {

// Text and start tell apart several matches on one page; the box stays empty until setBoxes fills
// it.
FindHit hit(int page, int text = 0, int start = 0)
{
    return FindHit{page, text, start, 1, {}};
}

// A page appears once per match, so "5 5 7" shows the order and also any match added twice.
QString pagesOf(const FindResults& results)
{
    QStringList out;
    for (const FindHit& h : results.hits())
        out << QString::number(h.page);
    return out.join(QLatin1Char(' '));
}

// Runs a script on results begun at page `start` of `total`: "+P@U" adds a match on page P
// searched up to U ("+@U" only reports progress), "n"/"p" next/previous, "f" finish, "s" stop.
// Returns the current page after each step and the status at the end.
QString play(int start, int total, const QString& script)
{
    FindResults results;
    results.begin(start, total);
    QStringList trace;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1Char('+'))) {
            const QString page = step.mid(1).section(QLatin1Char('@'), 0, 0);
            const int upTo = step.section(QLatin1Char('@'), 1, 1).toInt();
            // An empty list is still passed on, because the searched-up-to page decides how far
            // next and previous may go even when nothing was found there.
            results.add(page.isEmpty() ? QList<FindHit>{} : QList<FindHit>{hit(page.toInt())},
                        upTo);
        } else if (step == QLatin1String("n")) {
            results.next();
        } else if (step == QLatin1String("p")) {
            results.previous();
        } else if (step == QLatin1String("f")) {
            results.finish();
        } else if (step == QLatin1String("s")) {
            results.stop();
        }
        // The trace gets one entry per step, with "-" while there is no current match, so a script
        // of seven steps must list seven pages.
        trace << (results.current() ? QString::number(results.current()->page)
                                    : QStringLiteral("-"));
    }
    return trace.join(QLatin1Char(' ')) + QStringLiteral(" | ") + results.statusText();
}

} // namespace

class TestFindResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The checks build on one another: a single FindResults goes from unused, through a search
    // that wraps past the last page, to finished with boxes set.
    void pageOrderAndCurrent()
    {
        FindResults results;
        QCOMPARE(results.statusText(), QString());
        results.begin(5, 10);
        QCOMPARE(results.statusText(), QStringLiteral("Searching..."));
        // Text 2 is handed over before text 1 on the same page. Sorting puts text 1 first, so the
        // match found first ends up as number 2 of 3.
        results.add({hit(5, 2), hit(5, 1, 4), hit(7)}, 7);
        QCOMPARE(pagesOf(results), QStringLiteral("5 5 7"));
        // The first match found is the current one, wherever it sorts.
        QCOMPARE(results.current()->text, 2);
        QCOMPARE(results.statusText(), QStringLiteral("2 of 3 found so far"));
        // Matches before the start page arrive after the wrap: the current match keeps its
        // identity, its number moves.
        results.add({hit(2), hit(1)}, 3);
        QCOMPARE(pagesOf(results), QStringLiteral("1 2 5 5 7"));
        // The index counts from 0: in 1 2 5 5 7 the current match, text 2 on page 5, is at index
        // 3, which the status below shows as 4 of 5.
        QCOMPARE(results.currentIndex(), 3);
        results.add({hit(2)}, 4); // a repeated batch adds nothing
        QCOMPARE(results.count(), 5);
        results.finish();
        QCOMPARE(results.statusText(), QStringLiteral("4 of 5"));
        QCOMPARE(results.hitsOnPage(5).size(), 2);
        QCOMPARE(results.hitsOnPage(5).first().text, 1);
        QVERIFY(results.hitsOnPage(3).isEmpty());
        // Boxes measured later land on their page's matches, in order.
        results.setBoxes(5, {QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8)});
        // Boxes are paired by position with the sorted matches, so the first goes to text 1 and
        // the second to text 2.
        QCOMPARE(results.hitsOnPage(5).at(0).boxMm, QRectF(1, 2, 3, 4));
        QCOMPARE(results.hitsOnPage(5).at(1).boxMm, QRectF(5, 6, 7, 8));
        QVERIFY(results.hitsOnPage(7).first().boxMm.isNull());
        QCOMPARE(results.current()->boxMm, QRectF(5, 6, 7, 8)); // the current one is text 2
    }

    void stepping_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("trace");
        // After finish, stepping wraps both ways: next goes 2 to 6 and back to 2, then previous
        // goes to 6 and again to 2.
        QTest::newRow("next and previous, finished") << 1 << "+2@4 +6@8 f n n p p"
                                                     << "2 2 2 6 2 6 2 | 1 of 2";
        // Pages 9 and 10 are still to be searched, so the second next stays on 6 instead of
        // wrapping to 2 and passing a match that may yet turn up.
        QTest::newRow("no wrap while pages after the last match are unsearched")
            << 1 << "+2@4 +6@8 n n"
            << "2 2 6 6 | 2 of 2 found so far";
        // Pages 5 to 10 and then 1 to 2 are searched, which leaves 3 and 4. Previous stays on 7
        // because a nearer match could still appear there.
        QTest::newRow("no step over an unsearched gap before the start page")
            << 5 << "+7@10 +@2 p"
            << "7 7 7 | 1 of 1 found so far";
        // Searching up to page 4 closes the gap before start page 5. Previous goes from 7 to 2,
        // and from 2 it wraps round to 7, although finish was never called.
        QTest::newRow("wrapped and covered: previous reaches the wrapped match")
            << 5 << "+7@10 +2@4 p p"
            << "7 7 2 7 | 2 of 2 found so far";
        QTest::newRow("nothing found") << 3 << "+@10 +@2 f n"
                                       << "- - - - | No matches";
        // A batch that arrives after the stop is ignored: the match on page 8 is not counted and
        // next has nowhere to go.
        QTest::newRow("stopped keeps what was found") << 1 << "+3@5 s +8@9 n"
                                                      << "3 3 3 3 | 1 of 1 found before stopping";
        QTest::newRow("stopped before any match") << 1 << "+@5 s"
                                                  << "- - | Stopped: no matches so far";
        QTest::newRow("one match: next stays") << 1 << "+4@10 f n p"
                                               << "4 4 4 4 | 1 of 1";
    }

    void stepping()
    {
        QFETCH(int, start);
        QFETCH(QString, script);
        QFETCH(QString, trace);
        // The report has 10 pages in every row, so "@10" in a script means searched to the last
        // page.
        QCOMPARE(play(start, 10, script), trace);
    }

    void choosePages_data()
    {
        QTest::addColumn<PageScope>("scope");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("zoom");         // 0: the grid, else a zoom mode
        QTest::addColumn<QString>("expected"); // pages, or "!" and the error
        QTest::newRow("all") << PageScope::All << "" << 3 << 0 << "1 2 3 4 5 6 7 8 9 10 11 12";
        QTest::newRow("current page") << PageScope::CurrentPage << "" << 7 << 0 << "7";
        // A block is across times down pages from the current one: 2 x 2 from page 5 gives 5 to 8.
        QTest::newRow("block of the 2x2 grid")
            << PageScope::CurrentBlock << "" << 5 << 0 << "5 6 7 8";
        QTest::newRow("last block is cut at the end")
            << PageScope::CurrentBlock << "" << 11 << 0 << "11 12";
        // Zoom mode 2 shows a single page, so the 2 x 2 grid settings left in the state must not
        // widen the block.
        QTest::newRow("block of the zoomed view is its page")
            << PageScope::CurrentBlock << "" << 5 << 2 << "5";
        // The pages come out in ascending order, not in the order they were written.
        QTest::newRow("written pages") << PageScope::Pages << "7, 1-3" << 1 << 0 << "1 2 3 7";
        QTest::newRow("open end") << PageScope::Pages << "10-" << 1 << 0 << "10 11 12";
        QTest::newRow("reaching past the end is cut")
            << PageScope::Pages << "11-20" << 1 << 0 << "11 12";
        // A single page past the end is an error and rejects the whole text, even though page 3
        // exists; the range 11-20 above is only cut.
        QTest::newRow("a page the report lacks") << PageScope::Pages << "3, 15" << 1 << 0
                                                 << "!The report has no page 15: it has 12 pages.";
        QTest::newRow("nothing written")
            << PageScope::Pages << "  " << 1 << 0 << "!Enter the pages to use, for example 1-3, 7.";
        QTest::newRow("not a range") << PageScope::Pages << "1-x" << 1 << 0 << "!";
    }

    void choosePages()
    {
        QFETCH(PageScope, scope);
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(int, zoom);
        QFETCH(QString, expected);
        PreviewState state;
        state.TotalPages = 12;
        state.CurrentPage = current;
        state.PagesAcross = 2;
        state.PagesDown = 2;
        // No Refresh runs here, so the cell count is set by hand to what it would leave: 4 for the
        // 2 x 2 grid, 0 for the zoomed view.
        state.ThumbnailCount = zoom == 0 ? 4 : 0;
        setZoom(state, Zoom(zoom));
        // The qualification is needed: inside the class the plain name finds this test slot
        // instead of the function under test.
        const Result<QList<int>> pages = colvane::choosePages(scope, text, state);
        if (expected.startsWith(QLatin1Char('!'))) {
            QVERIFY(!pages);
            QVERIFY(!pages.error().isEmpty());
            // A lone "!" asks only for some error text, without fixing its wording.
            if (expected.size() > 1)
                QCOMPARE(pages.error(), expected.mid(1));
            return;
        }
        QVERIFY2(pages, qPrintable(pages.error()));
        QStringList got;
        for (int p : pages.value())
            got << QString::number(p);
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
        // The range given to a print job selects the same pages.
        QCOMPARE(rangeOf(pages.value(), 12).select(12), pages.value());
    }

    void imageFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("onePage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one page keeps the name")
            << "/tmp/x/inv.png" << 7 << 120 << true << "/tmp/x/inv.png";
        // The number is padded to the digits of the last page, not of its own: 120 has three, so
        // page 7 becomes 007 and the files sort in page order.
        QTest::newRow("range: padded to the last page")
            << "/tmp/x/inv.png" << 7 << 120 << false << "/tmp/x/inv-007.png";
        QTest::newRow("no suffix gets .png")
            << "/tmp/x/inv" << 12 << 12 << false << "/tmp/x/inv-12.png";
        // Only what follows the last dot of the file name is the suffix; the dots in "a.b" and
        // "r.v2" stay untouched.
        QTest::newRow("dots in the name")
            << "/tmp/a.b/r.v2.png" << 3 << 9 << false << "/tmp/a.b/r.v2-3.png";
        QTest::newRow("relative name") << "page.png" << 2 << 10 << false << "page-02.png";
    }

    void imageFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, page);
        QFETCH(int, last);
        QFETCH(bool, onePage);
        QFETCH(QString, expected);
        QCOMPARE(numberedImagePath(path, page, last, onePage), expected);
    }

    void imageSizes_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("size");
        // A4 (210 x 297 mm) at 25 form millimetres to the inch.
        QTest::newRow("96") << 96 << QSize(794, 1123);
        // Sizes are rounded to the nearest pixel: 297 / 25.4 x 150 = 1753.9 gives 1754, and 210 /
        // 25.4 x 150 = 1240.2 gives 1240.
        QTest::newRow("150") << 150 << QSize(1240, 1754);
        QTest::newRow("300") << 300 << QSize(2480, 3508);
    }

    void imageSizes()
    {
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        // The size is passed in form millimetres, so 210 real ones become 206.69; divided by 25
        // and multiplied by 96 dpi that is 793.7, or 794 pixels.
        QCOMPARE(imagePixelSize(QSizeF(210.0 * 25 / 25.4, 297.0 * 25 / 25.4), dpi), size);
    }
};

// This main creates a QCoreApplication only, so the tests run without a display but must not
// create widgets.
QTEST_GUILESS_MAIN(TestFindResults)
#include "tst_findresults.moc"

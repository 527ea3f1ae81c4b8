// SPDX-License-Identifier: MIT
// Page ranges as a person writes them: parsing, selection from a report, canonical text.
#include "platform/pagerange.h"

#include <QTest>

using namespace colvane;

// Feeds typed page ranges to PageRange::parse and checks both outcomes. An accepted text must
// select the expected pages from a report of a given length, and its canonical text must parse
// back to an equal range. A refused text must give the exact message.
class TstPageRange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("empty is all") << "" << 3 << QList<int>{1, 2, 3} << "";
        QTest::newRow("all") << " All " << 2 << QList<int>{1, 2} << "";
        QTest::newRow("list and range") << "1-3, 7" << 9 << QList<int>{1, 2, 3, 7} << "1-3,7";
        // The 3 lies inside 2-4 and the 7 comes first, so the result is both merged and sorted.
        QTest::newRow("unordered, overlapping")
            << "7,2-4,3" << 9 << QList<int>{2, 3, 4, 7} << "2-4,7";
        QTest::newRow("touching spans join") << "1-2,3" << 5 << QList<int>{1, 2, 3} << "1-3";
        // An open end stays open in the canonical text, while an open start is written out as page
        // 1.
        QTest::newRow("open end") << "4-" << 6 << QList<int>{4, 5, 6} << "4-";
        QTest::newRow("open start") << "-2" << 6 << QList<int>{1, 2} << "1-2";
        // Only select() stops at the last page: of 6 pages it gives 5 and 6, but the range still
        // reads 5-9.
        QTest::newRow("beyond the report") << "5-9" << 6 << QList<int>{5, 6} << "5-9";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, pageCount);
        QFETCH(QList<int>, pages);
        QFETCH(QString, canonical);
        const Result<PageRange> range = PageRange::parse(text);
        // A failed check returns from the test here, so range-> below is reached only with a
        // value.
        QVERIFY2(range.ok(), qPrintable(range.error()));
        QCOMPARE(range->select(pageCount), pages);
        QCOMPARE(range->toString(), canonical);
        QVERIFY(PageRange::parse(canonical).value() == range.value());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The message quotes the part that failed, without its blank, and not the whole text.
        QTest::newRow("word") << "1, x"
                              << "\"x\" is not a page number or a range of pages";
        QTest::newRow("zero") << "0"
                              << "\"0\" is not a page number or a range of pages";
        QTest::newRow("backwards") << "5-2"
                                   << "\"5-2\" is not a page number or a range of pages";
        QTest::newRow("lone dash") << "-"
                                   << "\"-\" is not a page number or a range of pages";
        // Commas without a page are an error, unlike the empty text, which selects all pages.
        QTest::newRow("only commas") << ", ,"
                                     << "No pages are given";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const Result<PageRange> range = PageRange::parse(text);
        QVERIFY(!range.ok());
        QCOMPARE(range.error(), error);
    }
};

QTEST_APPLESS_MAIN(TstPageRange)
#include "tst_pagerange.moc"

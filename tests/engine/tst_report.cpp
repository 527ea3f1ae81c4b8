// The paginator through Report: page layout, page breaks, when changes show, empty runs,
// the logo, and the flush to a printer.
#include "enginefixture.h"

#include "runtime/paginator.h"

#include <QImage>
#include <QTemporaryDir>

using namespace colvane;
using namespace colvane::test;

namespace {

// Compares `actual` with the golden listing; COLVANE_UPDATE_GOLDEN=1 rewrites it instead.
void compareGolden(const QString& actual, const QString& name)
{
    // QVERIFY and QCOMPARE return by default from this helper alone, not from the test that called
    // it, so a test goes on after a mismatch. Keep the call as the last step of a test.
    const QString path = QStringLiteral(COLVANE_SOURCE_DIR "/tests/engine/golden/") + name;
    if (qEnvironmentVariableIsSet("COLVANE_UPDATE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    QCOMPARE(actual, QString::fromUtf8(readAll(path)));
}

// Gives the first text equal to `text` in full, or nullptr, so the result can go straight into
// QVERIFY. The pointer refers into `page.texts` and is good for as long as that list lives
// unchanged.
const PageText* findText(const PageDescription& page, const QString& text)
{
    for (const PageText& t : page.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

} // namespace

class TstReport : public QObject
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
        // Column n has its heading in control n + 2 and its field in control n + 12: column 1 is
        // heading 3 and field 13, column 3 is heading 5 and field 15.
        run.place(1, 1, QStringLiteral("Invoice No"));
        run.place(2, 40, QStringLiteral("Recon Date"));
        run.place(3, 120, QStringLiteral("Amount "));
        run.place(4, 150, QStringLiteral("Hidden"));
        run.report.setAlignment(15, TextAlign::Decimal);
        // Has to follow place(), which puts column 3 at 120: this moves the field alone to 110 and
        // leaves the heading where it was.
        run.report.setX(15, 110);
        // Three shapes for the decimal alignment: leading blanks, a longer amount, and a number
        // with no decimal point.
        const QStringList amounts{QStringLiteral("  R10,000.00"), QStringLiteral("R1,000,000.00"),
                                  QStringLiteral("7")};
        for (int i = 0; i < amounts.size(); ++i) {
            run.report.setText(13, QStringLiteral("Field - %1").arg(i + 1));
            run.report.setText(14, QStringLiteral("1%1 Dec 2026").arg(i));
            run.report.setText(15, amounts.at(i));
            QVERIFY(run.report.printDetail());
        }
        QVERIFY(run.report.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 1);
        compareGolden(describePage(pages.at(0)), QStringLiteral("small-run.txt"));
    }

    void pageBreaks_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("linesPerPage");
        // Lines start at 40 mm, are 4 mm high and must end by 255 mm: 215 / 4 gives 53 whole
        // lines. So 54 lines need a second page, and 200 are 3 x 53 = 159 plus 41.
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
            run.report.setText(13, QStringLiteral("line %1").arg(i + 1));
            QVERIFY(run.report.printDetail());
        }
        QVERIFY(run.report.endPage());
        QVERIFY(run.report.endPage()); // nothing new: no further page
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), linesPerPage.size());
        QCOMPARE(run.report.pagesFinished(), int(linesPerPage.size()));
        // Counts on across the pages, while `onPage` and `y` start again on each, so a line
        // dropped or printed twice at a page break shows up as a wrong number.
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
        run.report.setText(13, QStringLiteral("a"));
        QVERIFY(run.report.printDetail());
        // The header of page 1 was drawn with the first detail line, so this heading has to wait
        // for page 2, although the page is still being filled.
        run.report.setText(3, QStringLiteral("After"));   // heading: from the next page header
        run.report.setX(13, 50);                           // field: from the next line
        QVERIFY(run.report.printDetail());
        run.report.setHidden(13, true);
        QVERIFY(run.report.printDetail());
        // With the three lines above this makes 56: 53 fill page 1 and 3 go to page 2, whose
        // header then shows the new heading.
        for (int i = 0; i < 53; ++i)
            QVERIFY(run.report.printDetail());
        QVERIFY(run.report.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 2);
        QVERIFY(findText(pages.at(0), QStringLiteral("Before")));
        QVERIFY(!findText(pages.at(0), QStringLiteral("After")));
        QVERIFY(findText(pages.at(1), QStringLiteral("After")));
        QStringList fields;
        for (const PageText& t : pages.at(0).texts)
            if (t.text == QLatin1String("a"))
                fields << QStringLiteral("%1,%2").arg(t.xMm).arg(t.yMm);
        // Form x 1 and 50 come out 20 mm further right, at 21 and 70. The hidden field of the
        // third line leaves no entry, but the line still takes its space.
        QCOMPARE(fields, (QStringList{QStringLiteral("21,40"), QStringLiteral("70,44")}));
    }

    void emptyRunGivesOnePageOfPageBands()
    {
        EngineRun run;
        run.headText = QStringLiteral("Invoices");
        run.rightText = QStringLiteral("Colvane");
        QVERIFY(run.open());
        // With no detail line printed, the first endPage() still makes a page, while the second
        // finds nothing begun and adds none.
        QVERIFY(run.report.endPage());
        QVERIFY(run.report.endPage());
        const QList<PageDescription> pages = run.pages();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(textsOf(pages.at(0)),
                 (QStringList{QStringLiteral("Page    1"), QStringLiteral("Colvane"), QStringLiteral("Invoices")}));
    }

    void everyRunStartsFromTheForm()
    {
        EngineRun run;
        QVERIFY(run.open());
        run.place(1, 1, QStringLiteral("Invoice No"));
        run.report.setFontName(QStringLiteral("Arial"));
        QCOMPARE(run.report.fontName(), QStringLiteral("Arial"));
        QVERIFY(run.report.printDetail());
        QVERIFY(run.report.endPage());
        QCOMPARE(run.pages().at(0).fontFamily, QStringLiteral("Arial"));
        QVERIFY(!run.report.close().has_value()); // no flush, no job
        QVERIFY(!run.report.isOpen());

        // Empties the queue so that pages().at(0) below is the page of the second run.
        run.queue.clear();
        QVERIFY(run.open());
        // Controls 3 to 11 are the headings and 13 to 21 the fields of the nine columns. Control
        // 12 lies between them and is no column, so it is left out.
        for (int control = 3; control <= 21; ++control) {
            if (control == 12)
                continue;
            QCOMPARE(run.report.isHidden(control), std::optional<bool>(true));
        }
        // The first run had changed these three values, to "Invoice No", 1 and Arial. Finding the
        // form's values again shows that open() resets them.
        QCOMPARE(run.report.text(3), std::optional<QString>(QStringLiteral("01")));
        QCOMPARE(run.report.x(13), std::optional<int>(0));
        QCOMPARE(run.report.fontName(), QStringLiteral("Times New Roman"));
        QVERIFY(run.report.printDetail());
        QVERIFY(run.report.endPage());
        // A detail line was printed, yet with the columns hidden the page number is the one text
        // left, and it counts from 1 again.
        QCOMPARE(textsOf(run.pages().at(0)), QStringList{QStringLiteral("Page    1")});
        QCOMPARE(run.pages().at(0).pageNumber, 1);
    }

    void closedOrMissing()
    {
        EngineRun run;
        // Before open() a setter answers false, while printDetail() and endPage() give a status
        // with a message.
        QVERIFY(!run.report.setX(13, 5));
        QCOMPARE(run.report.printDetail().message, QStringLiteral("The report is not open."));
        QCOMPARE(run.report.endPage().message, QStringLiteral("The report is not open."));
        QVERIFY(run.open());
        QCOMPARE(run.report.open(&run.queue, &run.store).message, QStringLiteral("The report is already open."));
        // Control numbers run from 1 to 25. Outside that range setters return false and getters
        // return nullopt, and the report stays open.
        QVERIFY(!run.report.hasControl(0));
        QVERIFY(!run.report.hasControl(26));
        QVERIFY(!run.report.setText(99, QStringLiteral("x")));
        QCOMPARE(run.report.x(99), std::nullopt);
        QVERIFY(run.report.hasControl(25));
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
        // The p at either end of the pattern is not printed. The four places of <<<# hold the
        // number right-aligned with blanks, so 7 becomes three blanks and a 7, and a number of
        // five digits widens the text.
        QCOMPARE(pageNumberText(QStringLiteral("pPage <<<#p"), pageNumber), text);
    }
};

QTEST_GUILESS_MAIN(TstReport)
#include "tst_report.moc"

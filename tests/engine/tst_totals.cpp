// SPDX-License-Identifier: MIT
// Totals of an amount column: the reading rule for formatted amounts, exact sums, and the
// page, carried-forward and report totals a run writes, asked for by request (the INI key)
// or by a form's total bindings, on a short and a 20,000-page report.
#include "engine/amounts.h"
#include "engine/totals.h"
#include "enginefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane;
using namespace colvane::test;

namespace {

// The amounts a report prints, their values in thousandths: mixed decimals, grouping, signs.
struct Value
{
    // Also the key by which totalsOfAReport() finds a printed text's value again, so the texts
    // must differ from each other and reach the page unchanged, leading blanks included.
    const char* text;
    // Thousandths suffice because no text here has more than three decimals: "R7" is 7000,
    // "R0.125" is 125.
    qint64 milli;
};
constexpr Value Values[] = {{"R1,234.5", 1234500},    {"R7", 7000},
                            {"R0.125", 125},          {"(R3.20)", -3200},
                            {"-R10.01", -10010},      {"R12,345,678.999", 12345678999},
                            {"   R2,000.00", 2000000}};

// The column's format as its values show it: "R", ',' groups, three decimals, negatives in
// parentheses (the first negative value's way), written here without the code under test.
QString expectedText(qint64 milli)
{
    // Works on the magnitude alone, so that neither the quotient nor the remainder below carries a
    // sign. For example, -3200 gives "(R3.200)".
    const bool negative = milli < 0;
    const qint64 magnitude = negative ? -milli : milli;
    // Commas go in from the right, so an insertion does not shift the places still to come:
    // "12345678" becomes "12345,678" at 5 and "12,345,678" at 2. With three digits or fewer the
    // loop does not run.
    QString whole = QString::number(magnitude / 1000);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    // The remainder is padded with zeros to three digits; otherwise 1005 would read "R1.5" and not
    // "R1.005".
    const QString text =
        QStringLiteral("R%1.%2").arg(whole).arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

// The built-in form with a detail area `detailHeightMm` high and, for `withBindings`, texts in
// the page footer bound to column 4's page (x 30 on the sheet), carried-forward (x 65) and
// report total (x 100).
FormDef formFor(int detailHeightMm, bool withBindings, QTemporaryDir& dir)
{
    // Starts from the built-in form's own JSON, so the test form differs from it just in the
    // members changed here.
    QJsonObject root = QJsonDocument::fromJson(builtInReportFormText()).object();
    QJsonObject area = root.value(QStringLiteral("detailArea")).toObject();
    // toObject() returns a copy. The changed area, and likewise the controls array, has to be
    // inserted into `root` again to take effect.
    area.insert(QStringLiteral("height"), detailHeightMm);
    root.insert(QStringLiteral("detailArea"), area);
    if (withBindings) {
        QJsonArray controls = root.value(QStringLiteral("controls")).toArray();
        const char* scopes[] = {"page", "carried", "report"};
        // Numbers 90 to 92 keep clear of the built-in form's 1 to 25. The footer band starts at
        // 20,265, so x 10, 45 and 80 land at 30, 65 and 100 on the sheet and y 2 at 267, where
        // totalsOfAReport() looks for them.
        for (int i = 0; i < 3; ++i)
            controls.append(QJsonObject{{"number", 90 + i},
                                        {"band", "pageFooter"},
                                        {"kind", "variableText"},
                                        {"binding", "total"},
                                        {"column", 4},
                                        {"scope", scopes[i]},
                                        {"x", 10 + 35 * i},
                                        {"y", 2},
                                        {"width", 30},
                                        {"align", "right"}});
        root.insert(QStringLiteral("controls"), controls);
    }
    // The loader takes a path, so the form goes through a file in the caller's directory.
    const QString path = dir.filePath(QStringLiteral("form.json"));
    QFile f(path);
    // Failures end the run with qFatal() because QVERIFY returns without a value and cannot be
    // used in a function that returns a form.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the form");
    f.write(QJsonDocument(root).toJson());
    // Closing flushes the file; loaded earlier, it could still be incomplete.
    f.close();
    Result<FormDef> form = loadReportForm(path);
    if (!form)
        qFatal("%s", qPrintable(form.error()));
    return form.value();
}

// The 20 is the x of the detail area, the 110 what totalsOfAReport() sets for control 16. Page
// texts are matched with this value by ==, so the two places have to change together.
constexpr double FieldXMm = 20 + 110; // column 4's field: decimal-aligned at 110 mm

} // namespace

// The tests climb from the parts to the whole: one amount read and written back, a column summed
// without an engine, the key that asks for totals, and then full runs whose page files are read
// back. The large runs compare each page with sums kept by the test itself in integers.
class TstTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAmounts_data()
    {
        QTest::addColumn<QString>("text");
        // The amount as an integer, scaled by its decimals: 12,345.00 has two, so it is 1234500.
        QTest::addColumn<qint64>("units");
        // A value of -1 marks a text that must not be read as an amount; units and written are
        // then not looked at.
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("written"); // the units in the text's own format
        QTest::newRow("prefix, grouping") << "R12,345.00" << qint64(1234500) << 2 << "R12,345.00";
        // With two kinds of separator, the last one is the decimal one, whichever character it is.
        QTest::newRow("point groups, comma decimals")
            << "-1.234,56" << qint64(-123456) << 2 << "-1.234,56";
        QTest::newRow("blank groups, suffix")
            << "1 234,50 €" << qint64(123450) << 2 << "1 234,50 €";
        QTest::newRow("no-break blank groups")
            << QString::fromUtf8("1\u00a0234\u00a0567,5") << qint64(12345675) << 1
            << QString::fromUtf8("1\u00a0234\u00a0567,5");
        QTest::newRow("parentheses") << "(12.00)" << qint64(-1200) << 2 << "(12.00)";
        QTest::newRow("sign after the prefix") << "R-5.25" << qint64(-525) << 2 << "R-5.25";
        QTest::newRow("trailing sign") << "5.25-" << qint64(-525) << 2 << "5.25-";
        // A plus sign is accepted but not kept as part of the format, so the amount is written
        // back as "3".
        QTest::newRow("plus sign") << "+3" << qint64(3) << 0 << "3";
        QTest::newRow("apostrophe groups")
            << "1'234'567.5" << qint64(12345675) << 1 << "1'234'567.5";
        // A single comma is ambiguous. Before exactly three digits it groups, giving 12345 with no
        // decimals; before the one digit of "1,5" below it is the decimal sign, giving 15 with
        // one.
        QTest::newRow("comma before three digits groups")
            << "12,345" << qint64(12345) << 0 << "12,345";
        QTest::newRow("comma before two digits is decimal") << "1,5" << qint64(15) << 1 << "1,5";
        // A decimal sign can occur once, so a repeated point has to be grouping. "1.234.56"
        // further down fails on this ground, as its last group has two digits.
        QTest::newRow("points only group") << "1.234.567" << qint64(1234567) << 0 << "1.234.567";
        // Blanks around the amount are dropped and do not come back when it is written.
        QTest::newRow("blanks around") << "   R7.10  " << qint64(710) << 2 << "R7.10";
        QTest::newRow("no amount") << "n/a" << qint64(0) << -1 << "";
        QTest::newRow("digits in the suffix only after letters")
            << "12 EUR 5" << qint64(0) << -1 << "";
        QTest::newRow("groups of two") << "1,23,456.00" << qint64(0) << -1 << "";
        QTest::newRow("two grouping characters") << "1,234 567.00" << qint64(0) << -1 << "";
        QTest::newRow("two decimal points") << "1.234.56" << qint64(0) << -1 << "";
        QTest::newRow("separators in a row") << "1,,234" << qint64(0) << -1 << "";
        QTest::newRow("two signs") << "-(5)" << qint64(0) << -1 << "";
        QTest::newRow("a sign inside") << "5-3" << qint64(0) << -1 << "";
        // An amount too long has to be refused, not cut or wrapped around.
        QTest::newRow("31 digits") << QString(31, u'9') << qint64(0) << -1 << "";
    }
    void readsAmounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        QFETCH(int, decimals);
        QFETCH(QString, written);
        const std::optional<Amount> amount = readAmount(text);
        // For the refused rows the test ends here, before the empty optional would be
        // dereferenced.
        if (decimals < 0) {
            QVERIFY2(!amount, qPrintable(text));
            return;
        }
        QVERIFY2(amount, qPrintable(text));
        // The cast brings the units to the column's type; the values in the table fit it easily.
        QCOMPARE(qint64(amount->units), units);
        QCOMPARE(amount->format.decimals, decimals);
        // Writing with the format just read must give the text back, which checks that prefix,
        // grouping, sign style and suffix were all recognised.
        QCOMPARE(writeAmount(amount->units, amount->format), written);
    }

    // Decimal integers, never binary floating point: a million times 0.10 is 100,000.00.
    void addsExactly()
    {
        ColumnTotals totals(4);
        // This first field supplies the grouping comma, which "0.10" cannot show. The sum is then
        // 1,000.00 + 1,000,000 * 0.10 = 101,000.00.
        totals.addField(QStringLiteral("1,000.00"), 1);
        for (int i = 0; i < 1000000; ++i)
            totals.addField(QStringLiteral("0.10"), 1);
        QCOMPARE(totals.text(TotalScope::Report), QStringLiteral("101,000.00"));
        // The sum already held in hundredths has to be rescaled to thousandths before this is
        // added, or the digits would be added in the wrong places.
        totals.addField(QStringLiteral("0.005"), 2); // more decimals: the sums follow
        QCOMPARE(totals.text(TotalScope::Report), QStringLiteral("101,000.005"));
        QCOMPARE(totals.unreadableCount(), 0);
        QVERIFY(totals.takeUnreadableWarning().isEmpty());
    }

    void parsesTheTotalsKey_data()
    {
        QTest::addColumn<QString>("value");
        // The scopes are bits: page 1, carried 2, report 4. A column without kinds gets all of
        // them, 7, and "page,report" gives 1 + 4 = 5.
        QTest::addColumn<QList<int>>("columnsAndScopes"); // column, scope bits, ...
        QTest::addColumn<QString>("error");
        QTest::newRow("one column") << "4" << QList<int>{4, 7} << "";
        QTest::newRow("kinds") << "4:page,report" << QList<int>{4, 5} << "";
        // Commas between numbers separate columns here, while after a colon they separate kinds.
        // Semicolons part the entries.
        QTest::newRow("columns") << "4, 5" << QList<int>{4, 7, 5, 7} << "";
        QTest::newRow("entries") << "4:carried; 6:page" << QList<int>{4, 2, 6, 1} << "";
        // Repeated columns merge into one request by joining their bits, 1 | 4 = 5, and do not
        // produce two.
        QTest::newRow("a column twice") << "4:page;4:report" << QList<int>{4, 5} << "";
        QTest::newRow("no number") << "four" << QList<int>{} << "\"four\" is not a column number";
        QTest::newRow("unknown kind") << "4:grand" << QList<int>{}
                                      << "\"grand\" is not a kind of total (page, carried, report)";
    }
    void parsesTheTotalsKey()
    {
        QFETCH(QString, value);
        QFETCH(QList<int>, columnsAndScopes);
        QFETCH(QString, error);
        const Result<QList<TotalColumnRequest>> parsed = parseTotalsKey(value);
        // An empty error cell means that the value must parse; otherwise the exact message is
        // compared and there is no value to look at.
        if (!error.isEmpty()) {
            QVERIFY(!parsed);
            QCOMPARE(parsed.error(), error);
            return;
        }
        QVERIFY(parsed);
        // Flattened to column, scopes, column, scopes, to match the shape of the table's cell.
        QList<int> got;
        for (const TotalColumnRequest& c : parsed.value())
            got << c.column << c.scopes;
        QCOMPARE(got, columnsAndScopes);
    }

    // Every page's total is the sum of its fields, the carried-forward line the page totals
    // before it added up, the report total the sum of every field; unreadable values are left
    // out and named once.
    void totalsOfAReport_data()
    {
        QTest::addColumn<bool>("byForm"); // the form's bindings, else the request
        QTest::addColumn<int>("detailHeightMm");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        // 53 lines a page; with totals 51 on the first page, 50 on the others.
        QTest::newRow("request, 3 pages") << false << 215 << 120 << 3;
        // Totals in the footer take no room in the detail area, so all 53 lines are used: 53 + 53
        // + 14 = 120. By request it is 51 + 50 + 19 = 120, also three pages.
        QTest::newRow("form, 3 pages") << true << 215 << 120 << 3;
        // 5 lines a page: 3 on the first, then 2 under the carried-forward line.
        QTest::newRow("request, 20,000 pages") << false << 20 << 3 + 2 * 19999 << 20000;
        // An area 8 mm high holds two lines of 4 mm, so 40,000 lines fill 20,000 pages exactly.
        QTest::newRow("form, 20,000 pages") << true << 8 << 2 * 20000 << 20000;
    }
    void totalsOfAReport()
    {
        QFETCH(bool, byForm);
        QFETCH(int, detailHeightMm);
        QFETCH(int, lines);
        QFETCH(int, pages);
        // The order of declaration counts: locals are destroyed in reverse, so the engine goes
        // before the queue and store whose addresses it was given, and the directory goes last.
        QTemporaryDir dir;
        PageQueue queue;
        PageStore store;
        ReportEngine engine(formFor(detailHeightMm, byForm, dir));
        QVERIFY(engine.open(&queue, &store));
        // Sets up columns 1 and 4, whose controls are hidden in the built-in form: 13 is field 1,
        // 6 is heading 4 and 16 is field 4. The line number in field 1 is there to fill the line
        // and is not summed.
        engine.setX(13, 1);
        engine.setHidden(13, false);
        // At 120 the heading is printed at x 140 on the sheet, apart from the amounts at 130, so
        // the loop over the page texts cannot take it for a field.
        engine.setX(6, 120);
        engine.setText(6, QStringLiteral("Amount"));
        engine.setHidden(6, false);
        engine.setHidden(16, false);
        engine.setAlignment(16, TextAlign::Decimal);
        engine.setX(16, 110);
        // Either the request or the form's bindings ask for the totals, never both, so each way is
        // tested alone. The 7 asks for all three scopes.
        if (!byForm) {
            TotalsRequest request;
            request.columns = {TotalColumnRequest{4, 7}};
            engine.setTotals(request);
        }
        // Leads from a printed text back to its value. "n/a" is not in it, and value() then
        // returns 0.
        QHash<QString, qint64> milliOf;
        for (const Value& v : Values)
            milliOf.insert(QString::fromUtf8(v.text), v.milli);
        const int firstBad = lines > 1000 ? 4 : 60; // on page 2 of each layout
        const int every = lines > 1000 ? 1000 : 25;
        const auto isBad = [=](int line) {
            return line == firstBad || (line > firstBad && line % every == 0);
        };
        // Counted along the way, so the warning's number is checked against what was actually
        // printed: 3 in the short runs, 41 in the long ones.
        int unreadable = 0;
        for (int line = 1; line <= lines; ++line) {
            engine.setText(13, QString::number(line));
            const bool bad = isBad(line);
            unreadable += bad ? 1 : 0;
            engine.setText(16, bad ? QStringLiteral("n/a")
                                   : QString::fromUtf8(Values[line % std::size(Values)].text));
            QVERIFY(engine.printDetail());
        }
        // Ends the last page, which no further line would push out; the queue is counted after
        // this.
        QVERIFY(engine.endPage());
        QCOMPARE(queue.count(), pages);
        // However many values are unreadable, the column gives one warning, with the count and the
        // first place.
        QCOMPARE(engine.takeWarnings(),
                 QStringList{QStringLiteral("Column 4: %1 values could not be read as amounts, "
                                            "the first on page 2: 'n/a'")
                                 .arg(unreadable)});
        QVERIFY(engine.takeWarnings().isEmpty()); // named once

        // Holds the sum of the pages before the current one. It is raised at the end of the loop
        // body, so the checks of page p still see the total up to p - 1.
        qint64 carried = 0;
        int printedLines = 0;
        for (int p = 1; p <= pages; ++p) {
            Result<PageDescription> page = readPageFile(queue.pageFile(p));
            QVERIFY(page.ok());
            qint64 pageSum = 0;
            // Keyed by the exact position: labels and amounts by y, footer texts by x. The lookups
            // below depend on the positions being whole millimetres, which a double holds exactly.
            QHash<double, QString> labelAt, amountAt, footerAt;
            double lastLineY = 0;
            QMap<int, double> rowY; // the lines of the detail area, detail and totals alike
            for (const PageText& t : page->texts) {
                if (t.role == TextRole::Detail || t.role == TextRole::TotalsLabel ||
                    t.role == TextRole::Totals) {
                    // The first text of a row is compared with itself through the default value;
                    // each later one must share the y stored for the row.
                    QCOMPARE(rowY.value(t.row, t.yMm), t.yMm);
                    rowY.insert(t.row, t.yMm);
                }
                if (t.role == TextRole::TotalsLabel) {
                    // A label belongs to no column, hence -1. The amount carries 3, because pages
                    // count columns from 0 while requests and forms call the same one 4.
                    QCOMPARE(t.column, -1);
                    labelAt.insert(t.yMm, t.text);
                } else if (t.role == TextRole::Totals) {
                    QCOMPARE(t.column, 3);
                    QCOMPARE(t.weight, 700);
                    QCOMPARE(t.align, TextAlign::Decimal);
                    QCOMPARE(t.xMm, FieldXMm);
                    amountAt.insert(t.yMm, t.text);
                } else if (t.xMm == FieldXMm) {
                    // What is left at this x is a detail field. Totals share the position but have
                    // a role of their own and were taken out above, so they are not added to the
                    // sum they report.
                    pageSum += milliOf.value(t.text); // "n/a" adds nothing
                    lastLineY = std::max(lastLineY, t.yMm);
                    // Unreadable fields count here as well: the line was printed even though it
                    // adds nothing.
                    ++printedLines;
                } else if (t.yMm == 267 && t.xMm >= 30 && t.xMm <= 100)
                    footerAt.insert(t.xMm, t.text);
            }
            // Rows count the page's lines from 0, top to bottom, without a gap.
            QCOMPARE(rowY.firstKey(), 0);
            // The keys are distinct whole numbers, so starting at 0 and ending at size - 1 leaves
            // no room for a gap.
            QCOMPARE(rowY.lastKey(), rowY.size() - 1);
            // A QMap iterates in key order, so sorted values mean that a higher row never lies
            // further up the page.
            QVERIFY(std::is_sorted(rowY.cbegin(), rowY.cend()));
            const bool last = p == pages;
            if (byForm) {
                // With bindings the totals belong in the footer, and no extra line may appear
                // among the details.
                QVERIFY(labelAt.isEmpty() && amountAt.isEmpty());
                QCOMPARE(footerAt.value(30), expectedText(pageSum));
                // A text missing from the hash yields an empty string, so page 1 passes with no
                // text there or with an empty one. The same holds for the report total before the
                // last page.
                QCOMPARE(footerAt.value(65), p == 1 ? QString() : expectedText(carried));
                QCOMPARE(footerAt.value(100), last ? expectedText(carried + pageSum) : QString());
            } else {
                // Lines are 4 mm high, so the page total is the line right below the last detail
                // line, and the report total the one after, at + 8.
                QCOMPARE(labelAt.value(lastLineY + 4), QStringLiteral("Page total"));
                QCOMPARE(amountAt.value(lastLineY + 4), expectedText(pageSum));
                if (p > 1) {
                    // The top of the detail area is y 40: the carried-forward line comes before
                    // the page's first detail line.
                    QCOMPARE(labelAt.value(40), QStringLiteral("Carried forward"));
                    QCOMPARE(amountAt.value(40), expectedText(carried));
                }
                // Guards against surplus lines: one label on the first page, two on those between,
                // three on the last.
                QCOMPARE(labelAt.size(), (p > 1 ? 1 : 0) + 1 + (last ? 1 : 0));
                if (last) {
                    QCOMPARE(labelAt.value(lastLineY + 8), QStringLiteral("Total"));
                    QCOMPARE(amountAt.value(lastLineY + 8), expectedText(carried + pageSum));
                }
                // The lowest total must end inside the area, its own 4 mm included. On the last
                // page of 20 mm the details are at 44 and 48, and 48 + 12 = 60 = 40 + 20 just
                // fits.
                QVERIFY(lastLineY + 4 * (last ? 3 : 2) <= 40 + detailHeightMm);
            }
            carried += pageSum;
        }
        QCOMPARE(printedLines, lines);
        // Adds the input up again without looking at the pages, so fields lost or doubled between
        // pages would show.
        qint64 all = 0;
        for (int line = 1; line <= lines; ++line)
            if (!isBad(line))
                all += Values[line % std::size(Values)].milli;
        QCOMPARE(carried, all);
        // close() returns a value when something went wrong; an empty result is the success.
        QVERIFY(!engine.close().has_value());
    }

    // A run that asks for no totals, or for none the form has columns for, pages as before.
    void noTotalsChangeNoPage()
    {
        // Prints the same 120 lines for each request and returns the pages in encoded form, so the
        // comparison covers everything the encoding holds. With std::nullopt setTotals() is not
        // called at all, which differs from calling it with an empty request.
        const auto pagesOf = [](std::optional<TotalsRequest> request) {
            EngineRun run;
            if (!run.open())
                qFatal("not open");
            run.place(1, 1, QStringLiteral("No"));
            run.place(4, 120, QStringLiteral("Amount"));
            if (request)
                run.engine.setTotals(*request);
            for (int line = 1; line <= 120; ++line) {
                run.engine.setText(13, QString::number(line));
                run.engine.setText(16, QStringLiteral("R%1.50").arg(line));
                if (!run.engine.printDetail())
                    qFatal("not printed");
            }
            if (!run.engine.endPage())
                qFatal("not ended");
            QList<QByteArray> bytes;
            for (const PageDescription& page : run.pages())
                bytes << encodePage(page);
            return bytes;
        };
        const QList<QByteArray> before = pagesOf(std::nullopt);
        // Makes sure that the reference run produced real pages; two empty lists would compare
        // equal too.
        QCOMPARE(before.size(), 3);
        QCOMPARE(pagesOf(TotalsRequest{}), before);
        TotalsRequest beyond;
        // Scopes are set but the column does not exist. Such a request must not reserve room for
        // total lines, or the page breaks would move.
        beyond.columns = {TotalColumnRequest{12, 7}}; // the form has nine columns
        QCOMPARE(pagesOf(beyond), before);
    }

    void labelsAreReplaced()
    {
        TotalsRequest request;
        // The labels come in the order page, carried forward, report. An entry of nothing but
        // blanks keeps the default, so the middle one can be skipped without shifting the third.
        applyTotalLabels(request, QStringLiteral("Sum, ,Grand total"));
        QCOMPARE(request.labels[0], QStringLiteral("Sum"));
        QCOMPARE(request.labels[1], QStringLiteral("Carried forward"));
        QCOMPARE(request.labels[2], QStringLiteral("Grand total"));
    }
};

// The engine runs with a QCoreApplication alone, without a display.
QTEST_GUILESS_MAIN(TstTotals)
#include "tst_totals.moc"

// SPDX-License-Identifier: MIT
// Columns: ".XPos", ".Head", ".Fld", ".Print", checked on the report's controls and on the
// printed pages (sheet millimetres: headings at y 30, detail lines from y 40, 4 apart).
#include "builderfixture.h"
#include "report/columns.h"

#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
void call(const QString& method, const QString& p2 = {}, const QString& p3 = {})
{
    Colvane(method, p2, p3);
}
// The texts the form's fields hold before any .Fld, "01" to "09". A field that was not written is
// recognised by them.
QStringList placeholderFields()
{
    QStringList out;
    for (int c = 1; c <= 9; ++c)
        out.append(QStringLiteral("0%1").arg(c));
    return out;
}
QStringList fieldTexts()
{
    QStringList out;
    // A control without a text yields "?", which matches no expected value, so a missing control
    // fails the comparison instead of passing as empty.
    for (int column = FirstColumn; column <= LastColumn; ++column)
        out.append(runState().engine->text(fieldControl(column)).value_or(QStringLiteral("?")));
    return out;
}
} // namespace

class ColumnsTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void fldColumnIsText_data();
    void fldColumnIsText();
    void xposAndHeadReadNumbers_data();
    void xposAndHeadReadNumbers();
    void outOfRangeColumnsTouchNothing_data();
    void outOfRangeColumnsTouchNothing();
    void fieldsPersistAcrossRecords();
    void headingOfUnplacedColumnNeverPrints();
    void explicitLayoutOfTheDemo();
    void secondRunStartsWithAllColumnsHidden();
};

// .Fld compares the column as text after dropping trailing blanks: "3  " reaches column 3, while
// "01" and " 1" match no column although both read as the number 1.
void ColumnsTest::fldColumnIsText_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("changed"); // column whose field changes, 0 = none
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("9") << "9" << 9;
    QTest::newRow("trailing blanks") << "3  " << 3;
    QTest::newRow("leading zero") << "01" << 0;
    QTest::newRow("leading blank") << " 1" << 0;
    QTest::newRow("10") << "10" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "a" << 0;
}

void ColumnsTest::fldColumnIsText()
{
    QFETCH(QString, column);
    QFETCH(int, changed);
    BuilderFixture::open();
    call(QStringLiteral(".Fld"), QStringLiteral("Value"), column);
    QStringList expected = placeholderFields();
    // Column n sits at index n - 1. With 0 the list stays all placeholders, so the row demands
    // that no field changed at all.
    if (changed)
        expected[changed - 1] = QStringLiteral("Value");
    QCOMPARE(fieldTexts(), expected);
    // A column that matches nothing is ignored silently, without a message.
    QVERIFY(f.ui.events().isEmpty());
}

// Unlike .Fld, these two methods read a leading number and ignore what follows it: "01", " 1" and
// "1st" all mean column 1, and "25mm" means 25. An empty x counts as 0, and a negative x is kept.
void ColumnsTest::xposAndHeadReadNumbers_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("x");
    QTest::addColumn<int>("expectedX");
    QTest::newRow("1") << "1"
                       << "25" << 25;
    QTest::newRow("leading zero") << "01"
                                  << "25" << 25;
    QTest::newRow("leading blank") << " 1"
                                   << " 25" << 25;
    QTest::newRow("letters behind") << "1st"
                                    << "25mm" << 25;
    QTest::newRow("empty x") << "1"
                             << "" << 0;
    QTest::newRow("negative x") << "1"
                                << "-5" << -5;
}

void ColumnsTest::xposAndHeadReadNumbers()
{
    QFETCH(QString, column);
    QFETCH(QString, x);
    QFETCH(int, expectedX);
    BuilderFixture::open();
    call(QStringLiteral(".XPos"), x, column);
    call(QStringLiteral(".Head"), QStringLiteral(" Head  "), column);
    ReportEngine& engine = *runState().engine;
    // .XPos moves the heading and the field together and makes both visible.
    QCOMPARE(engine.x(fieldControl(1)), expectedX);
    QCOMPARE(engine.x(headingControl(1)), expectedX);
    QCOMPARE(engine.isHidden(fieldControl(1)), false);
    QCOMPARE(engine.isHidden(headingControl(1)), false);
    // Only the column is read as a number. The heading text keeps its blanks on both sides.
    QCOMPARE(engine.text(headingControl(1)), QStringLiteral(" Head  "));
    // A neighbour that is still hidden shows that the call reached column 1 alone.
    QCOMPARE(engine.isHidden(fieldControl(2)), true);
}

// 0 and 10 lie just outside the valid range 1 to 9, and 99999999999 does not fit a 32-bit integer.
void ColumnsTest::outOfRangeColumnsTouchNothing_data()
{
    QTest::addColumn<QString>("column");
    for (const char* c : {"0", "10", "11", "12", "-1", "-2", "-8", "-11", "23", "99999999999"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void ColumnsTest::outOfRangeColumnsTouchNothing()
{
    QFETCH(QString, column);
    // The empty list still creates the file, so both passes start from the same default profile.
    f.writeDefaultProfile({});
    // The same run twice, the second with the stray calls: the pages must be identical.
    QList<PageDescription> pages[2];
    for (int pass = 0; pass < 2; ++pass) {
        BuilderFixture::open();
        call(QStringLiteral(".XPos"), QStringLiteral("40"), QStringLiteral("1"));
        call(QStringLiteral(".Fld"), QStringLiteral("Field"), QStringLiteral("1"));
        // The valid calls above are the same in both passes. Only the second adds stray ones, so a
        // difference between the pages can come from nothing else.
        if (pass == 1) {
            call(QStringLiteral(".XPos"), QStringLiteral("150"), column);
            call(QStringLiteral(".Head"), QStringLiteral("Stray"), column);
        }
        call(QStringLiteral(".Print"));
        Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
        // The pages must be read before .Close, which empties the queue.
        pages[pass] = f.queuedPages();
        if (pass == 1) {
            // Control 12 is checked directly, because a text written to a control that does not
            // print would not show in the page comparison.
            QCOMPARE(runState().engine->text(12), QString());
            QVERIFY(!BuilderFixture::allTexts(pages[1].first()).contains(QStringLiteral("Stray")));
            QVERIFY(
                BuilderFixture::allTexts(pages[1].first()).contains(QStringLiteral("Page    1")));
        }
        call(QStringLiteral(".Close"));
    }
    QCOMPARE(pages[1].size(), 1);
    QCOMPARE(pages[1], pages[0]);
    QVERIFY(f.messageTexts().isEmpty());
}

void ColumnsTest::fieldsPersistAcrossRecords()
{
    BuilderFixture::open();
    call(QStringLiteral(".XPos"), QStringLiteral("0"), QStringLiteral("1"));
    call(QStringLiteral(".XPos"), QStringLiteral("50"), QStringLiteral("2"));
    call(QStringLiteral(".XPos"), QStringLiteral("100"), QStringLiteral("3"));
    // The null text in the second record means that .Fld is not called for column 2. isNull()
    // tells it apart from an empty text, which would be a real call.
    const QList<QStringList> records = {{"A1", "B1"}, {"A2", {}}, {"A3", "B3"}};
    for (const QStringList& record : records) {
        call(QStringLiteral(".Fld"), record[0], QStringLiteral("1"));
        if (!record[1].isNull())
            call(QStringLiteral(".Fld"), record[1], QStringLiteral("2"));
        call(QStringLiteral(".Print"));
    }
    Colvane(QStringLiteral(".Preview"), QStringLiteral("2"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    // Column 3 is placed but never filled: the form's placeholder prints on every line.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 40), (QStringList{"A1", "B1", "03"}));
    // A field keeps its text until the next .Fld, so the second line repeats "B1" from the first
    // record.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 44), (QStringList{"A2", "B1", "03"}));
    QCOMPARE(BuilderFixture::textsAt(pages[0], 48), (QStringList{"A3", "B3", "03"}));
    // Three records fill y 40, 44 and 48. Nothing may follow at 52.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 52), QStringList());
}

void ColumnsTest::headingOfUnplacedColumnNeverPrints()
{
    BuilderFixture::open();
    call(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    call(QStringLiteral(".Head"), QStringLiteral("Shown"), QStringLiteral("1"));
    call(QStringLiteral(".Head"), QStringLiteral("Never"), QStringLiteral("2"));
    // Column 2 gets a heading and a field text but no .XPos, and it is .XPos that makes a column
    // visible.
    call(QStringLiteral(".Fld"), QStringLiteral("Hidden field"), QStringLiteral("2"));
    call(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("2"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(BuilderFixture::textsAt(pages[0], 30), QStringList{"Shown"});
    // Column 1 was placed but never filled, so its placeholder prints.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 40), QStringList{"01"});
    // The heading was stored all the same. It is missing from the page because the control is
    // hidden, not because the call was dropped.
    QCOMPARE(runState().engine->text(headingControl(2)), QStringLiteral("Never"));
}

void ColumnsTest::explicitLayoutOfTheDemo()
{
    BuilderFixture::open();
    const QStringList headings = {"Invoice No", "Recon Date", "Amount", "cccccc"};
    const QList<int> xs = {1, 40, 80, 160};
    for (int c = 0; c < 4; ++c) {
        call(QStringLiteral(".XPos"), QString::number(xs[c]), QString::number(c + 1));
        call(QStringLiteral(".Head"), headings[c], QString::number(c + 1));
    }
    for (int c = 0; c < 4; ++c)
        call(QStringLiteral(".Fld"), QStringLiteral("f%1").arg(c + 1), QString::number(c + 1));
    call(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(BuilderFixture::textsAt(pages[0], 30), headings);
    QCOMPARE(BuilderFixture::textsAt(pages[0], 40), (QStringList{"f1", "f2", "f3", "f4"}));
    // The page also carries texts that are not headings, and those are skipped. A heading lies 20
    // mm to the right of its .XPos value, so "Recon Date" with 40 is expected at sheet x 60.
    for (const PageText& t : pages[0].texts) {
        const qsizetype h = headings.indexOf(t.text);
        if (h < 0)
            continue;
        QCOMPARE(t.xMm, 20.0 + xs[h]);
        QCOMPARE(t.weight, 700);
    }
    // Columns that were never placed stay hidden.
    for (int column = 5; column <= LastColumn; ++column)
        QCOMPARE(runState().engine->isHidden(fieldControl(column)), true);
}

// The first run shows columns 1 to 4 at x 30, 60, 90 and 120. None of that may survive .Close and
// the next .Open.
void ColumnsTest::secondRunStartsWithAllColumnsHidden()
{
    BuilderFixture::open();
    for (int c = 1; c <= 4; ++c) {
        call(QStringLiteral(".XPos"), QString::number(c * 30), QString::number(c));
        call(QStringLiteral(".Head"), QStringLiteral("H%1").arg(c), QString::number(c));
    }
    call(QStringLiteral(".Print"));
    call(QStringLiteral(".Close"));

    BuilderFixture::open();
    for (int column = FirstColumn; column <= LastColumn; ++column) {
        QCOMPARE(runState().engine->isHidden(headingControl(column)), true);
        QCOMPARE(runState().engine->isHidden(fieldControl(column)), true);
    }
    // Column 5 was not used in the first run and gets no heading or field text here, so "05" must
    // be the single text on both rows. A leftover "H1" to "H4" would appear beside it.
    call(QStringLiteral(".XPos"), QStringLiteral("60"), QStringLiteral("5"));
    call(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(BuilderFixture::textsAt(pages[0], 30), QStringList{"05"});
    QCOMPARE(BuilderFixture::textsAt(pages[0], 40), QStringList{"05"});
}

QTEST_GUILESS_MAIN(ColumnsTest)
#include "tst_columns.moc"

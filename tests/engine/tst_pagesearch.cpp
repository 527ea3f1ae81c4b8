// SPDX-License-Identifier: MIT
// Finding a text on a page: letter case, whole words, several matches in one text, matches
// that would overlap, texts the search must not join, and the box of a match on the sheet.
#include "engine/pagesearch.h"
#include "engine/renderer.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

using namespace colvane;

namespace {

// Checks text search on small hand-made pages. Each table row gives the texts, the search options
// and the expected matches, and the matches found are compared as one string of "text:start"
// pairs, so a wrong count, order or position shows in a single comparison. The pages come from a
// helper that puts one text on each line, 6 mm apart from 20 mm down. A second test turns a match
// into a box on the sheet and holds it against the placement of the whole text, with bounds
// instead of exact widths because these depend on the font in use.
PageDescription pageWith(const QStringList& texts)
{
    PageDescription page;
    double y = 20;
    for (const QString& t : texts) {
        PageText text;
        text.xMm = 20;
        text.yMm = y;
        text.text = t;
        page.texts.append(text);
        y += 6;
    }
    return page;
}

// "text:start" of each match.
QString where(const QList<TextMatch>& matches)
{
    QStringList out;
    for (const TextMatch& m : matches)
        out << QStringLiteral("%1:%2").arg(m.text).arg(m.start);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestPageSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt turns to the substitute when the named family is not installed. Both faces have the
        // same advance widths, so measured boxes stay comparable between machines.
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
    }

    void findOnPage_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<QString>("expected");
        // Starts count from 0: "INV-1042" follows "Invoice " at 8 in text 0, and "Invoicing"
        // follows "Customer: " at 10 in text 1.
        const QStringList invoice{"Invoice INV-1042", "Customer: Invoicing Ltd", "inv-1042 paid"};
        QTest::newRow("any case") << invoice << "inv-1042" << false << false << "0:8 2:0";
        QTest::newRow("match case") << invoice << "inv-1042" << true << false << "2:0";
        QTest::newRow("part of a word") << invoice << "invoic" << false << false << "0:0 1:10";
        QTest::newRow("whole words only") << invoice << "invoice" << false << true << "0:0";
        QTest::newRow("whole word beside punctuation")
            << invoice << "Customer" << false << true << "1:0";
        // The search goes on behind the end of a match: "aaaa" gives 0 and 2 but not 1, and the
        // pair after the space gives 5.
        QTest::newRow("several in one text, no overlap")
            << QStringList{"aaaa aa"} << "aa" << false << false << "0:0 0:2 0:5";
        // "123" also stands inside the longer numbers at 0 and 11. Turning down the one at 0 must
        // not end the search of this text.
        QTest::newRow("whole word skips a part, finds the next")
            << QStringList{"12345 123 0123"} << "123" << false << true << "0:6";
        QTest::newRow("never across two texts")
            << QStringList{"Total", "Due"} << "TotalDue" << false << false << "";
        QTest::newRow("accented letters in any case")
            << QStringList{"Müller GmbH", "MÜLLER"} << "müller" << false << false << "0:0 1:0";
        QTest::newRow("empty text finds nothing") << invoice << "" << false << false << "";
    }

    void findOnPage()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, find);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(QString, expected);
        // The namespace is needed here: inside the class the bare name means the test slot, which
        // takes no arguments.
        const QList<TextMatch> matches =
            colvane::findOnPage(pageWith(texts), FindOptions{find, matchCase, wholeWords});
        QCOMPARE(where(matches), expected);
        for (const TextMatch& m : matches)
            QCOMPARE(m.length, find.size());
    }

    void matchBoxLiesOnTheDrawnText()
    {
        const PageDescription page = pageWith({"Invoice INV-1042 of today"});
        const QList<TextMatch> matches = colvane::findOnPage(page, FindOptions{"INV-1042"});
        // Stops the test when nothing was found, before first() is called on an empty list.
        QCOMPARE(matches.size(), 1);
        const QRectF box = matchBoxMm(page, matches.first());
        // Scale 1 and origin (0, 0) give the placement in form millimetres, the unit of the box.
        const TextPlacement whole =
            placeText(page.texts.first(), page.fontFamily, 1.0, QPointF(0, 0), nullptr);
        // Inside the drawn text, away from both of its ends, on the text's line.
        QVERIFY(box.left() > whole.rect.left() + 1);
        QVERIFY(box.right() < whole.rect.right() - 1);
        // The match is 8 of 25 characters, about a third of the width, which lies well between the
        // two bounds.
        QVERIFY(box.width() > whole.rect.width() * 0.2);
        QVERIFY(box.width() < whole.rect.width() * 0.6);
        QVERIFY(qAbs(box.top() - whole.rect.top()) < 0.5);
        QVERIFY(qAbs(box.height() - whole.rect.height()) < 0.5);
        // A match at the start begins where the text begins.
        const QRectF first = matchBoxMm(page, TextMatch{0, 0, 7});
        QVERIFY(qAbs(first.left() - whole.rect.left()) < 0.05);
        QVERIFY(first.right() < box.left());
        QVERIFY(matchBoxMm(page, TextMatch{3, 0, 1}).isNull()); // no such text
    }
};

// Measuring text needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestPageSearch)
#include "tst_pagesearch.moc"

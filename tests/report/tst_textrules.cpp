// SPDX-License-Identifier: MIT
// The builder's text rules: capacities in characters, blanks, name matching, numbers.
#include "report/textrules.h"

#include <QTest>
#include <limits>

using namespace colvane::textrules;

// Pins down the text rules with tables: cutting to a capacity, reading a leading integer, and
// matching command names. Each _data slot fills the rows for the slot of the same name. Matching
// is checked along three routes, name by name, through a packed NameSet and through an unpacked
// one, and all must give the same index.
class TextRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cut_data();
    void cut();
    void readNumber_data();
    void readNumber();
    void matching_data();
    void matching();
};

void TextRulesTest::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("expected");
    // One character outside the Basic Multilingual Plane, which QString stores as two UTF-16
    // units. It tells counting characters apart from counting units.
    const QString pair = QStringLiteral("\U0001F600");
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("longer") << "abcdef" << 4 << "abcd";
    QTest::newRow("zero") << "abc" << 0 << "";
    // Capacity 3 keeps "ab" and the whole pair, which is four units. A cut after three units would
    // leave half a surrogate pair.
    QTest::newRow("pair at the edge") << "ab" + pair + "c" << 3 << "ab" + pair;
    QTest::newRow("pair behind the edge") << "abc" + pair << 3 << "abc";
    QTest::newRow("only pairs") << pair.repeated(5) << 2 << pair.repeated(2);
    QTest::newRow("umlauts") << "\u00e4\u00f6\u00fc\u00e4" << 3 << "\u00e4\u00f6\u00fc";
}

void TextRulesTest::cut()
{
    QFETCH(QString, text);
    QFETCH(int, capacity);
    QFETCH(QString, expected);
    QCOMPARE(cutToCapacity(text, capacity), expected);
    QVERIFY(characterCount(cutToCapacity(text, capacity)) <= capacity);
}

// The number is read from the front: blanks, an optional minus, then ASCII digits up to the first
// other character. Without a digit in that place the result is 0, so "- 5" and "+5" both give 0.
void TextRulesTest::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("plain") << "120" << 120;
    QTest::newRow("leading zero") << "01" << 1;
    QTest::newRow("leading blanks") << "   7" << 7;
    QTest::newRow("letters behind") << "12abc" << 12;
    QTest::newRow("minus") << "-15" << -15;
    QTest::newRow("blank after minus") << "- 5" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("plus is not a sign") << "+5" << 0;
    QTest::newRow("leading tab is not a blank") << "\t5" << 0;
    QTest::newRow("fraction stops") << "2.9" << 2;
    // 99999999999 is beyond the int maximum of 2147483647, so the result stops at the limit
    // instead of wrapping round; the next row does the same at the lower end.
    QTest::newRow("saturates high") << "99999999999" << std::numeric_limits<int>::max();
    QTest::newRow("saturates low") << "-99999999999" << std::numeric_limits<int>::min();
    QTest::newRow("non-ASCII digits") << "\u0663" << 0;
}

void TextRulesTest::readNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    // The qualified name is needed because inside the class plain readNumber means the test slot,
    // which hides the function.
    QCOMPARE(colvane::textrules::readNumber(text), number);
}

// Each text against ".OPEN" alone, and against a list of names (the first that matches
// counts), which must agree with matching the names one by one.
void TextRulesTest::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<int>("index");
    QTest::newRow("exact") << ".OPEN" << true << 2;
    QTest::newRow("lower") << ".open" << true << 2;
    QTest::newRow("trailing blanks") << ".Open  " << true << 2;
    QTest::newRow("many trailing blanks") << ".open                    " << true << 2;
    QTest::newRow("leading blank") << " .Open" << false << -1;
    QTest::newRow("more behind") << ".Open." << false << -1;
    QTest::newRow("empty") << "" << false << -1;
    QTest::newRow("first of the list") << ".fld" << false << 0;
    QTest::newRow("mixed case") << ".pRiNt " << false << 1;
    QTest::newRow("upper-cases onto ASCII") << ".pr\u0131nt" << false << 1;
    QTest::newRow("beyond ASCII") << ".fld\u00e9" << false << -1;
    QTest::newRow("column") << "1 " << false << 3;
    QTest::newRow("column with a blank before") << " 1" << false << -1;
    QTest::newRow("long text") << ".OPEN.OPEN.OPEN.OPEN" << false << -1;
    QTest::newRow("a name's start") << ".PRIN" << false << -1;
    // The additional zero unit counts as part of the text, so this must not be taken for the name
    // "1".
    QTest::newRow("a unit U+0000 more") << QString(QStringLiteral("1") + QChar(0)) << false << -1;
    QTest::newRow("eight units") << ".OPENXYZ" << false << -1;
    QTest::newRow("nine units beyond ASCII") << ".open\u00e9xyz" << false << -1;
    // The upper case of U+00DF is "SS", two units from one, so the length can change on the way.
    QTest::newRow("upper-cases onto a longer text") << "\u00df" << false << -1;
}

void TextRulesTest::matching()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QFETCH(int, index);
    QCOMPARE(matchesName(text, QStringLiteral(".OPEN")), matches);
    const QStringList names = {QStringLiteral(".FLD"), QStringLiteral(".PRINT"),
                               QStringLiteral(".OPEN"), QStringLiteral("1")};
    int oneByOne = -1;
    // Running from the last name to the first leaves the lowest matching index in oneByOne, which
    // is the "first that matches" rule; -1 remains when none does.
    for (int k = 3; k >= 0; --k)
        if (matchesName(text, names[k]))
            oneByOne = k;
    QCOMPARE(oneByOne, index);
    // The same list packed (every name upper-case ASCII of up to 8 units), and with a name
    // that does not pack, which takes the general rule for every text.
    const NameSet packed{names[0], names[1], names[2], names[3]};
    QCOMPARE(packed.match(text), index);
    // ".TOO-LONG" has nine units, one more than packs. No row matches it, so the expected index
    // stays the same.
    const NameSet unpacked{names[0], names[1], names[2], names[3], QStringLiteral(".TOO-LONG")};
    QCOMPARE(unpacked.match(text), index);
}

QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_textrules.moc"

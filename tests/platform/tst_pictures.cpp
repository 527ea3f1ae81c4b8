// SPDX-License-Identifier: MIT
// Display pictures of every kind, through the dispatcher as the browse list uses them.
#include "platform/daytime.h"
#include "platform/pictures.h"

#include <QTest>

using namespace colvane;

// Formats values with display pictures and compares the exact text, blanks included. Most rows go
// through formatPicture, which takes every value as text and picks the kind of picture by its
// letter. Page pictures that also show the page count have their own function and table, and
// typedEntries calls the formatter of each kind directly with typed values.
class TstPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Day 4 is 1 January 1801 in the rows below, which puts 17 December 2026 at day 82534.
        const QString dec17 = QString::number(82534);

        QTest::newRow("s cut") << "s5"
                               << "abcdefgh"
                               << "abcde";
        QTest::newRow("s padded") << "s5"
                                  << "ab"
                                  << "ab   ";
        // The first character takes two UTF-16 units, so two characters are three QChars here;
        // counting QChars would lose the second character.
        QTest::newRow("s counts characters")
            << "s2" << QString::fromUtf8("\xf0\x9f\x98\x80\xc3\xa4z")
            << QString::fromUtf8("\xf0\x9f\x98\x80\xc3\xa4");
        QTest::newRow("s0") << "s0"
                            << "abc"
                            << "";
        // A huge width neither pads nor allocates its size: the text comes back as it is, where s5
        // would fill up with blanks.
        QTest::newRow("s width beyond any text") << "s2000000000"
                                                 << "abc"
                                                 << "abc";
        // The case of the picture letter does not matter, and S leaves the case of the value
        // alone.
        QTest::newRow("S upper case") << "S3"
                                      << "abcd"
                                      << "abc";
        QTest::newRow("picture sign accepted") << "@s3"
                                               << "abcd"
                                               << "abc";

        QTest::newRow("d08") << "d08" << dec17 << "17 DEC 2026";
        QTest::newRow("d08 zero fill")
            << "d08" << QString::number(dayNumberFromDate(QDate(2026, 1, 5))) << "05 JAN 2026";
        // Without the zero in the picture the day is filled with a blank, so both forms are 11
        // characters wide.
        QTest::newRow("d8 blank fill")
            << "d8" << QString::number(dayNumberFromDate(QDate(2026, 1, 5))) << " 5 JAN 2026";
        // A day number without a date gives blanks in the width of the format: 11 here, 8 for d12.
        QTest::newRow("d08 no date") << "d08"
                                     << "0"
                                     << "           ";
        // Counting on from day 4, 109211 is 31 December 2099, so this is the first day number that
        // shows as blanks.
        QTest::newRow("d08 past the range") << "d08"
                                            << "109212"
                                            << "           ";
        QTest::newRow("d08 first day") << "d08"
                                       << "4"
                                       << "01 JAN 1801";
        QTest::newRow("d01") << "d01" << dec17 << "12/17/26";
        QTest::newRow("d02") << "d02" << dec17 << "12/17/2026";
        QTest::newRow("d03") << "d03" << dec17 << "DEC 17, 2026";
        QTest::newRow("d06") << "d06" << dec17 << "17/12/2026";
        QTest::newRow("d10") << "d10" << dec17 << "2026/12/17";
        QTest::newRow("d12") << "d12" << dec17 << "20261217";
        QTest::newRow("d12 no date") << "d12"
                                     << "0"
                                     << "        ";
        // An unknown format gives an empty text, not blanks.
        QTest::newRow("unknown date format") << "d99" << dec17 << "";

        // Times count hundredths of a second from 1 at midnight: 3270701 - 1 is 32707 seconds,
        // which is 9 hours, 5 minutes and 7 seconds.
        QTest::newRow("t04") << "t04"
                             << "3270701"
                             << "09:05:07";
        QTest::newRow("t4 blank fill") << "t4"
                                       << "3270701"
                                       << " 9:05:07";
        // 3272499 hundredths after midnight are 32724.99 seconds; rounding would show 09:05:25.
        QTest::newRow("t04 hundredths dropped") << "t04"
                                                << "3272500"
                                                << "09:05:24";
        QTest::newRow("t04 last") << "t04"
                                  << "8640000"
                                  << "23:59:59";
        // The value 0 shows as midnight, unlike day 0, which shows as blanks.
        QTest::newRow("t04 no time") << "t04"
                                     << "0"
                                     << "00:00:00";
        QTest::newRow("t01") << "t01"
                             << "3270701"
                             << "09:05";
        // 6300000 hundredths are 63000 seconds, or 17:30, shown on the 12-hour clock.
        QTest::newRow("t03 afternoon") << "t03"
                                       << "6300001"
                                       << "05:30PM";
        QTest::newRow("t06 midnight") << "t06"
                                      << "1"
                                      << "12:00:00AM";

        // The width of 13 covers the currency sign, the commas and the decimals: R10,000.00 has 10
        // characters, so 3 blanks go before it.
        QTest::newRow("currency 10000") << "n~R~13.2"
                                        << "10000"
                                        << "   R10,000.00";
        QTest::newRow("currency 123456") << "n~R~13.2"
                                         << "123456"
                                         << "  R123,456.00";
        QTest::newRow("currency 1000000") << "n~R~13.2"
                                          << "1000000"
                                          << "R1,000,000.00";
        QTest::newRow("currency small") << "n~R~13.2"
                                        << "5.5"
                                        << "        R5.50";
        QTest::newRow("currency zero") << "n~R~13.2"
                                       << "0"
                                       << "        R0.00";
        QTest::newRow("currency negative") << "n~R~13.2"
                                           << "-1234"
                                           << "   -R1,234.00";
        // The sign stands before the currency text and counts too: -R999,999.00 takes exactly 12
        // places.
        QTest::newRow("negative fills the width") << "n~R~12.2"
                                                  << "-999999"
                                                  << "-R999,999.00";
        // R10,000,000.00 would need 14 places, so the whole field turns into 13 hash signs rather
        // than a cut and misleading number.
        QTest::newRow("currency too wide") << "n~R~13.2"
                                           << "10000000"
                                           << "#############";
        QTest::newRow("currency negative too wide") << "n~R~13.2"
                                                    << "-1000000"
                                                    << "#############";
        // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
        QTest::newRow("rounded half away from zero") << "n~R~13.2"
                                                     << "0.125"
                                                     << "        R0.13";
        // The sign is decided after rounding, so no -R0.00 appears.
        QTest::newRow("negative rounding to zero") << "n~R~13.2"
                                                   << "-0.001"
                                                   << "        R0.00";
        QTest::newRow("n4") << "n4"
                            << "42"
                            << "  42";
        QTest::newRow("n4 rounds") << "n4"
                                   << "2.5"
                                   << "   3";
        // 1234 fits into 4 places because a plain width has no commas; 12345 in the next row does
        // not fit.
        QTest::newRow("n4 no grouping") << "n4"
                                        << "1234"
                                        << "1234";
        QTest::newRow("n4 too wide") << "n4"
                                     << "12345"
                                     << "####";
        QTest::newRow("n4 negative") << "n4"
                                     << "-42"
                                     << " -42";
        QTest::newRow("N2") << "N2"
                            << "7"
                            << " 7";
        // Text that is no number counts as 0 and does not fill the field with hash signs.
        QTest::newRow("n5 text is no number") << "n5"
                                              << "abc"
                                              << "    0";
        // The minus in the picture turns off the commas that n12.2 would show; the value's own
        // sign still takes a place.
        QTest::newRow("n-12.2") << "n-12.2"
                                << "-1234567.891"
                                << " -1234567.89";
        QTest::newRow("grouping asked with a comma") << "n,12.2"
                                                     << "1234567.891"
                                                     << "1,234,567.89";
        // A currency text after the width follows the number and counts as part of the 12 places.
        QTest::newRow("trailing currency") << "n12.2~ kr~"
                                           << "1234"
                                           << " 1,234.00 kr";
        QTest::newRow("zero fill") << "n06"
                                   << "42"
                                   << "000042";
        // The width stops at 512: 511 blanks and the digit.
        QTest::newRow("huge width is bounded") << "n99999999999"
                                               << "1" << QString(511, QLatin1Char(' ')) + "1";
        // Without a width nothing is padded and nothing can be too wide; the decimals still round.
        QTest::newRow("no width") << "n.1"
                                  << "1234.56"
                                  << "1234.6";

        // Each < or # is a place for a digit; a leading zero shows as a blank at < and as 0 at #.
        // The four places give three blanks and the digit.
        QTest::newRow("page 1") << "pPage <<<#p"
                                << "1"
                                << "Page    1";
        QTest::newRow("page 7") << "pPage <<<#p"
                                << "7"
                                << "Page    7";
        QTest::newRow("page 1234") << "pPage <<<#p"
                                   << "1234"
                                   << "Page 1234";
        // A page number with more digits than places grows to the left instead of turning into
        // hash signs.
        QTest::newRow("page 12345 keeps all digits") << "pPage <<<#p"
                                                     << "12345"
                                                     << "Page 12345";
        QTest::newRow("page 0") << "pPage <<<#p"
                                << "0"
                                << "Page    0";
        // Digits fill the places from the right, across the slash between them.
        QTest::newRow("hash places filled") << "p##/##p"
                                            << "7"
                                            << "00/07";
        // The sign takes the blank place next to the first digit; with no blank place left, as in
        // the next row, it goes in front and widens the text.
        QTest::newRow("pattern negative") << "p<<<#p"
                                          << "-7"
                                          << "  -7";
        QTest::newRow("pattern negative full") << "p##p"
                                               << "-12"
                                               << "-12";

        // A picture with no known letter, or none at all, returns the value unchanged.
        QTest::newRow("unknown letter") << "x12"
                                        << "value"
                                        << "value";
        QTest::newRow("empty picture") << ""
                                       << "value"
                                       << "value";
    }

    void pictures()
    {
        QFETCH(QString, picture);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(formatPicture(picture, value), expected);
    }

    // Page pictures with the report's page count: each group of places is closed by its
    // letter ('p' page number, 'n' page count); the letters are not shown.
    void pageCountPictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("usesCount");
        QTest::newRow("of") << "pPage <<<#p of <<<#n" << 3 << 12 << "Page    3 of   12" << true;
        // Both groups have three places and both numbers five digits, so each group widens on its
        // own.
        QTest::newRow("last page")
            << "pPage <<#p of <<#n" << 20000 << 20000 << "Page 20000 of 20000" << true;
        QTest::newRow("slash") << "p<<#p/<<#n" << 7 << 9 << "  7/  9" << true;
        QTest::newRow("page number only") << "pPage <<<#p" << 7 << 9 << "Page    7" << false;
        QTest::newRow("capital letters") << "p#P of #N" << 1 << 2 << "1 of 2" << true;
        // With no places there is nothing to fill in, so the text stays and the page count is not
        // needed.
        QTest::newRow("no places") << "pTotal" << 1 << 2 << "Total" << false;
    }
    void pageCountPictures()
    {
        QFETCH(QString, picture);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QFETCH(bool, usesCount);
        QCOMPARE(formatPageCountPicture(picture, page, count), expected);
        QCOMPARE(pictureUsesPageCount(picture), usesCount);
        // For pictures without a count that end in p, both functions must agree. The pTotal row
        // ends in another letter and is left out.
        if (!usesCount && picture.endsWith(QLatin1Char('p')))
            QCOMPARE(formatPatternPicture(picture, page), expected); // the same as ever
    }

    void typedEntries()
    {
        QCOMPARE(formatNumberPicture(QStringLiteral("n~R~13.2"), 123456.0),
                 QStringLiteral("  R123,456.00"));
        QCOMPARE(formatDatePicture(QStringLiteral("d08"), 82534), QStringLiteral("17 DEC 2026"));
        QCOMPARE(formatTimePicture(QStringLiteral("t04"), 3270701), QStringLiteral("09:05:07"));
        QCOMPARE(formatPatternPicture(QStringLiteral("pPage <<<#p"), 7),
                 QStringLiteral("Page    7"));
        QCOMPARE(formatStringPicture(QStringLiteral("s3"), QStringLiteral("abcd")),
                 QStringLiteral("abc"));
        // Infinity has no digits to show and fills the field as a number that is too wide does.
        QCOMPARE(formatNumberPicture(QStringLiteral("n6"), qInf()), QStringLiteral("######"));
    }
};

QTEST_GUILESS_MAIN(TstPictures)

#include "tst_pictures.moc"

// SPDX-License-Identifier: MIT
// Day numbers, time values and the two texts DATETEXT and TIMETEXT at the edges of their ranges.
#include "platform/daytime.h"

#include <QLocale>
#include <QTest>

using namespace colvane;

// Checks the conversions between dates or times and their integer forms, and the texts made from
// those integers. Each _data slot fills a table that the slot of the same name goes through row by
// row. Day numbers run from 4 (1 Jan 1801) to 109211 (31 Dec 2099); time values from 1 to 8640000,
// hundredths of a second since midnight plus one. Zero means no date or time.
class TstDaytime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateText_data()
    {
        QTest::addColumn<int>("dayNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day 3") << 3 << "";
        QTest::newRow("day 4") << 4 << "01 Jan 1801";
        QTest::newRow("day 82534") << 82534 << "17 Dec 2026";
        QTest::newRow("day 109211") << 109211 << "31 Dec 2099";
        QTest::newRow("day 109212") << 109212 << "";
        QTest::newRow("no date") << 0 << "";
        QTest::newRow("negative") << -5 << "";
        // These rows get their number from dayNumberFromDate, so they fail if either direction is
        // wrong.
        QTest::newRow("May") << dayNumberFromDate(QDate(2026, 5, 1)) << "01 May 2026";
        QTest::newRow("leap day") << dayNumberFromDate(QDate(2000, 2, 29)) << "29 Feb 2000";
        QTest::newRow("5 Jan") << dayNumberFromDate(QDate(2026, 1, 5)) << "05 Jan 2026";
    }

    void dateText()
    {
        QFETCH(int, dayNumber);
        QFETCH(QString, expected);
        QCOMPARE(DATETEXT(dayNumber), expected);
    }

    // Unlike a date, a time out of range is not shown as empty: 0, 1 and 8640001 all give
    // 00:00:00.
    void timeText_data()
    {
        QTest::addColumn<int>("timeValue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no time") << 0 << "00:00:00";
        QTest::newRow("midnight") << 1 << "00:00:00";
        QTest::newRow("last") << 8640000 << "23:59:59";
        // 3272500 less one is 3272499: 3240000 for 9 hours, 30000 for 5 minutes, 2400 for 24
        // seconds and 99 left over, which the text drops.
        QTest::newRow("hundredths dropped") << 3272500 << "09:05:24";
        QTest::newRow("09:05:07") << 3270701 << "09:05:07";
        QTest::newRow("past the last") << 8640001 << "00:00:00";
        QTest::newRow("negative") << -1 << "00:00:00";
    }

    void timeText()
    {
        QFETCH(int, timeValue);
        QFETCH(QString, expected);
        QCOMPARE(TIMETEXT(timeValue), expected);
    }

    void textsIgnoreTheLocale()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString date = DATETEXT(82534);
        const QString time = TIMETEXT(6300001);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the German locale to later slots.
        QLocale::setDefault(saved);
        QCOMPARE(date, QStringLiteral("17 Dec 2026"));
        QCOMPARE(time, QStringLiteral("17:30:00"));
    }

    void dayNumbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("dayNumber");
        QTest::newRow("before the range") << QDate(1800, 12, 31) << 0;
        QTest::newRow("first") << QDate(1801, 1, 1) << 4;
        QTest::newRow("17 Dec 2026") << QDate(2026, 12, 17) << 82534;
        QTest::newRow("last") << QDate(2099, 12, 31) << 109211;
        QTest::newRow("after the range") << QDate(2100, 1, 1) << 0;
        QTest::newRow("invalid") << QDate() << 0;
    }

    void dayNumbers()
    {
        QFETCH(QDate, date);
        QFETCH(int, dayNumber);
        QCOMPARE(dayNumberFromDate(date), dayNumber);
        // Dates outside the range became 0, and 0 must come back as an invalid date.
        QCOMPARE(dateFromDayNumber(dayNumber), dayNumber ? date : QDate());
    }

    void timeValues_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("timeValue");
        QTest::newRow("midnight") << QTime(0, 0) << 1;
        QTest::newRow("last") << QTime(23, 59, 59, 990) << 8640000;
        QTest::newRow("09:05:24.99") << QTime(9, 5, 24, 990) << 3272500;
        QTest::newRow("invalid") << QTime() << 0;
    }

    void timeValues()
    {
        QFETCH(QTime, time);
        QFETCH(int, timeValue);
        QCOMPARE(timeValueFromTime(time), timeValue);
        QCOMPARE(timeFromTimeValue(timeValue), timeValue ? time : QTime());
    }

    // 999 ms counts as 99 hundredths, the same value as 990 ms. Such a time does not survive the
    // way back, so it has no row in timeValues_data.
    void millisecondsBelowAHundredthAreDropped()
    {
        QCOMPARE(timeValueFromTime(QTime(9, 5, 24, 999)), 3272500);
        QCOMPARE(timeFromTimeValue(8640001), QTime());
    }
};

QTEST_GUILESS_MAIN(TstDaytime)

#include "tst_daytime.moc"

// SPDX-License-Identifier: MIT
// Dialog units from a font's real metrics, and the Windows font names mapped to free fonts.
#include "ui/widgets/windowunits.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>
#include <cmath>

using namespace colvane;

// Checks windowFont, which picks a font for a Windows font name, and WindowUnits, which turns that
// font's measures into a scale between dialog units and pixels. Four units across make one average
// character width and eight units down make one character height; the expected figures are worked
// out from QFontMetricsF, so no pixel counts are fixed here. Font names are compared as requested,
// which works without the fonts installed, while the measuring is skipped if another font would be
// drawn.
class TstWindowUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unitsFollowTheFont_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("drawnWith");
        QTest::newRow("MS Sans Serif 8") << "MS Sans Serif" << 8 << false << "Liberation Sans";
        QTest::newRow("Times New Roman 14 bold")
            << "Times New Roman" << 14 << true << "Liberation Serif";
    }

    void unitsFollowTheFont()
    {
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        QFETCH(bool, bold);
        QFETCH(QString, drawnWith);
        const QFont font = windowFont(family, pointSize, bold);
        QCOMPARE(font.family(), drawnWith);
        QCOMPARE(font.pointSize(), pointSize);
        QCOMPARE(font.bold(), bold);
        // QFontInfo names the font really used, which may be a substitute when the requested one
        // is missing.
        if (QFontInfo(font).family() != drawnWith)
            QSKIP(qPrintable(drawnWith + QStringLiteral(" is not installed (fonts-liberation)")));

        const QFontMetricsF metrics(font);
        const QString sample =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The average over 52 letters is rounded up: a sample 300.3 px wide gives 5.775, so 6.
        const double average = std::ceil(metrics.horizontalAdvance(sample) / 52);
        const WindowUnits units(font);
        QCOMPARE(units.averageCharWidthPx(), average);
        QCOMPARE(units.charHeightPx(), metrics.height());
        QCOMPARE(units.toPixelsX(4), int(std::lround(average)));
        QCOMPARE(units.toPixelsY(8), int(std::lround(metrics.height())));
        QVERIFY(std::abs(units.toPixelsX(400) - 100 * average) <= 0.5);
        // Rounding may happen only once, at the end. A height of 14.3 px must give 1430 for 800
        // units; rounding the height first would give 1400.
        QVERIFY(std::abs(units.toPixelsY(800) - 100 * metrics.height()) <= 0.5);
        QCOMPARE(units.toPixels(QRect(4, 8, 40, 80)),
                 QRect(units.toPixelsX(4), units.toPixelsY(8), units.toPixelsX(40),
                       units.toPixelsY(80)));
        QCOMPARE(units.toPixels(QSize(40, 80)), QSize(units.toPixelsX(40), units.toPixelsY(80)));
        QCOMPARE(units.toUnitsX(units.toPixelsX(4)), 4.0 * std::lround(average) / average);
        // Going to whole pixels loses up to half a pixel, which is 8 * 0.5 / height in units. At
        // 14.3 px the height becomes 14, or about 7.83 units: 0.17 off, with 0.28 allowed.
        QVERIFY(std::abs(units.toUnitsY(int(std::lround(metrics.height()))) - 8) <
                8 * 0.5 / metrics.height() + 1e-9);
    }

    void windowsNamesAndOthers_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("expected");
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "Liberation Sans";
        QTest::newRow("any case") << "ms sans serif"
                                  << "Liberation Sans";
        QTest::newRow("Times New Roman") << "Times New Roman"
                                         << "Liberation Serif";
        QTest::newRow("Courier New") << "Courier New"
                                     << "Liberation Mono";
        QTest::newRow("other kept") << "DejaVu Sans"
                                    << "DejaVu Sans";
    }

    void windowsNamesAndOthers()
    {
        QFETCH(QString, family);
        QFETCH(QString, expected);
        QCOMPARE(windowFont(family, 10).family(), expected);
    }

    void largerFontGivesLargerUnits()
    {
        const WindowUnits small(windowFont(QStringLiteral("MS Sans Serif"), 8, false));
        const WindowUnits large(windowFont(QStringLiteral("MS Sans Serif"), 16, false));
        // A hundred units are compared, so that rounding to whole pixels does not hide the
        // difference between the two sizes.
        QVERIFY(large.toPixelsX(100) > small.toPixelsX(100));
        QVERIFY(large.toPixelsY(100) > small.toPixelsY(100));
    }
};

QTEST_MAIN(TstWindowUnits)

#include "tst_windowunits.moc"

// SPDX-License-Identifier: MIT
#include "ui/widgets/windowunits.h"

#include "engine/renderer.h"
#include "ui/windowform.h"

#include <QFontMetricsF>
#include <cmath>

namespace colvane {

namespace {

// Converts between dialog units and pixels for one font. The constructor measures the font once
// and stores two base sizes, and each conversion scales by one of them. The font builders and the
// constructor alike pass the family through substituteFamily, so measuring follows the substitute
// family.
const QString AverageSample =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

QFont windowFont(const QString& family, int pointSize, bool bold)
{
    QFont font(substituteFamily(family));
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QFont formFont(const WindowForm& form, int defaultPointSize)
{
    return windowFont(form.fontFamily.isEmpty() ? QStringLiteral("MS Sans Serif") : form.fontFamily,
                      form.fontPointSize > 0 ? form.fontPointSize : defaultPointSize,
                      form.fontBold);
}

WindowUnits::WindowUnits(const QFont& font)
{
    QFont measured = font;
    measured.setFamily(substituteFamily(font.family()));
    const QFontMetricsF metrics(measured);
    // An advance of 290 pixels over the 52 letters is 5.58, which makes the base 6.
    const double average =
        std::ceil(metrics.horizontalAdvance(AverageSample) / AverageSample.size());
    // The fallback to 1 keeps toUnitsX and toUnitsY from dividing by zero.
    m_baseX = average > 0 ? average : 1;
    m_baseY = metrics.height() > 0 ? metrics.height() : 1;
}

int WindowUnits::toPixelsX(double unitsX) const
{
    return static_cast<int>(std::lround(unitsX * m_baseX / 4));
}

int WindowUnits::toPixelsY(double unitsY) const
{
    return static_cast<int>(std::lround(unitsY * m_baseY / 8));
}

// Sizes are rounded apart from positions: with a base of 6, x 1 and width 1 become 2 and 2, though
// 2 units alone become 3.
QRect WindowUnits::toPixels(const QRect& units) const
{
    return {toPixelsX(units.x()), toPixelsY(units.y()), toPixelsX(units.width()),
            toPixelsY(units.height())};
}

QSize WindowUnits::toPixels(const QSize& units) const
{
    return {toPixelsX(units.width()), toPixelsY(units.height())};
}

double WindowUnits::toUnitsX(int pixels) const
{
    return pixels * 4 / m_baseX;
}

double WindowUnits::toUnitsY(int pixels) const
{
    return pixels * 8 / m_baseY;
}

} // namespace colvane

#pragma once
// Window geometry in dialog units of a window's font: x units are a quarter of the font's
// average character width, y units an eighth of its character height, both taken from the
// font's real metrics. Every window of the program places its controls through this.
#include <QFont>
#include <QRect>

namespace colvane {

class WindowUnits
{
public:
    explicit WindowUnits(const QFont& font);

    int toPixelsX(double unitsX) const;
    int toPixelsY(double unitsY) const;
    QRect toPixels(const QRect& units) const; // x, y, width, height each converted
    QSize toPixels(const QSize& units) const;
    double toUnitsX(int pixels) const;
    double toUnitsY(int pixels) const;

    double averageCharWidthPx() const { return m_baseX; }
    double charHeightPx() const { return m_baseY; }

private:
    double m_baseX = 1;
    double m_baseY = 1;
};

} // namespace colvane

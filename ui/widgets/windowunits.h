// SPDX-License-Identifier: MIT
#pragma once
// Window geometry in dialog units of a window's font: x units are a quarter of the font's
// average character width, y units an eighth of its character height, both taken from the
// font's real metrics (average width: the width of A-Z a-z / 52, rounded up; height:
// QFontMetricsF::height); pixels are rounded to the nearest. Every window of the program
// places its controls through this.
#include <QFont>
#include <QRect>

namespace colvane {

struct WindowForm;

// A window font of `family`, a Windows name replaced by its free stand-in as the renderer
// does ("MS Sans Serif" -> Liberation Sans), of `pointSize` points (<= 0: the default size).
QFont windowFont(const QString& family, int pointSize, bool bold = false);

// The font a window form asks for: its family ("MS Sans Serif" when the form names none), its
// size (`defaultPointSize` when the form gives none; <= 0: the default size) and its weight.
QFont formFont(const WindowForm& form, int defaultPointSize = 0);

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

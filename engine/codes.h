// SPDX-License-Identifier: MIT
#pragma once
// QR codes and barcodes of a form's code controls, encoded by libzint and laid out as the
// filled rectangles of a PageCode: vector in a PDF, the same on every picture of the page.
#include "engine/pagefile.h"
#include "platform/status.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace colvane {

enum class Symbology : quint8 { Qr, DataMatrix, Code128, Ean13 };

// "qr", "dataMatrix", "code128", "ean13".
std::optional<Symbology> symbologyNamed(const QString& name);
QString symbologyName(Symbology symbology);
// The quiet zone a symbology asks for, in modules: QR 4, Data Matrix 1, Code 128 10, EAN-13 11.
int defaultQuietZone(Symbology symbology);

// The narrowest module a code is drawn with: a code that would need narrower modules to fit
// its size is refused as too long for it.
constexpr double MinCodeModuleMm = 0.25;

// `text` encoded and laid out in a box at `xMm`, `yMm` of `sizeMm` (the quiet zone of
// `quietZone` modules inside it, on every side of a matrix code, left and right of a linear
// one; modules square for matrix codes, bars the box's height less nothing for linear ones).
// Fails, saying why, for a text the symbology cannot hold or a code that does not fit.
Result<PageCode> layOutCode(Symbology symbology, const QString& text, double xMm, double yMm,
                            QSizeF sizeMm, int quietZone);

} // namespace colvane

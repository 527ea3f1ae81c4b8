// SPDX-License-Identifier: MIT
#pragma once
// The format text of a list control, one column after the other, e.g.
// "53R(1)|M~INVOICE NO~C(0)@s10@": width in window units, data alignment L/R/C/D with its
// indent in window units in parentheses, "|" a line at the column's right edge, "M" the
// user may resize it, the heading between "~" with its alignment and indent, and the
// display picture between "@". Parsing never throws; a bad text gives the reason.
#include "platform/status.h"

#include <QList>
#include <QString>

namespace colvane {

enum class ListAlign { Left, Right, Center, Decimal };

struct ListColumn
{
    int widthUnits = 0;
    ListAlign align = ListAlign::Left;
    int indentUnits = 0; // from the left edge (L), the right edge (R, D) or the centre (C)
    bool rightBorder = false;
    bool resizable = false;
    QString heading;
    ListAlign headingAlign = ListAlign::Left;
    int headingIndentUnits = 0;
    QString picture; // without the picture sign, e.g. "s10", "d08"
};

Result<QList<ListColumn>> parseListFormat(const QString& format);

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "app/invoicerecord.h"

namespace colvane {

QString blankPadded(const QString& text, int capacity)
{
    int units = 0;
    int characters = 0;
    // A surrogate pair counts as one character and is never split, so ten characters may take up
    // to twenty units.
    while (units < text.size() && characters < capacity) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
        ++characters;
    }
    return text.left(units) + QString(capacity - characters, QLatin1Char(' '));
}

} // namespace colvane

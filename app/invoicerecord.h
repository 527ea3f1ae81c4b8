// SPDX-License-Identifier: MIT
#pragma once
// One record of the browse window's InvoiceQueue (28 bytes in the original layout):
// two blank-padded 10-character texts, a day number and a whole amount.
#include <QString>
#include <QtGlobal>

namespace colvane {

constexpr int InvoiceTextCapacity = 10;

struct InvoiceRecord
{
    QString InvoiceNo;    // exactly InvoiceTextCapacity characters, blank-padded
    qint32 ReconDate = 0; // day number (platform/daytime.h)
    qint32 Amount = 0;    // whole amount
    QString Hidden;       // exactly InvoiceTextCapacity characters, blank-padded; not listed
};

// `text` cut or blank-padded to exactly `capacity` characters.
QString blankPadded(const QString& text, int capacity);

} // namespace colvane

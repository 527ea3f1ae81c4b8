// SPDX-License-Identifier: MIT
#pragma once
// Amounts as callers format them ("R12,345.00", "-1.234,56", "1 234,50 €", "(12.00)"), read
// into exact decimal integers and written back in the format they came in. No binary floating
// point is involved: 0.10 added a million times is exactly 100000.00.
//
// The reading rule (docs/report-form.md, "Totals"):
// - blanks around the text are dropped; a leading '-' or '+', a trailing '-', or parentheses
//   around the whole give the sign;
// - the characters before the first digit are the prefix, those after the last digit the
//   suffix; neither may hold a digit (so both are kept aside and written back as they were);
// - between them stand digits and separators: '.' and ',' and the grouping blanks (space,
//   no-break space, narrow no-break space) and the apostrophe. The decimal separator is the
//   first '.', the mark decimal alignment puts on its stop; in a text with both '.' and ',' it
//   is the one that comes last, and in a text with only ',' it is a single ',' followed by
//   other than exactly three digits. Every other separator is the grouping character, which
//   must be one character throughout, with groups of three digits after the first;
// - at most 30 digits. Anything else cannot be read.
#include <QString>
#include <QStringView>
#include <optional>

namespace colvane {

__extension__ typedef __int128 AmountUnits; // an amount in units of 10^-decimals

// How an amount is written: what the values of its column look like.
struct AmountFormat
{
    QString prefix, suffix; // kept aside when read ("R", " €")
    QChar grouping;         // null: no grouping
    QChar decimalSeparator = QLatin1Char('.');
    int decimals = 0;
    enum class Negative : quint8 { Leading, AfterPrefix, Trailing, Parentheses };
    Negative negative = Negative::Leading;
    bool negativeSeen = false; // `negative` was taken from a value
};

struct Amount
{
    AmountUnits units = 0; // signed, in units of 10^-format.decimals
    AmountFormat format;
};

// Reads `text` by the rule above; nothing when it cannot be read. A blank text is nothing too:
// callers tell the two apart with isBlankAmount().
std::optional<Amount> readAmount(QStringView text);
bool isBlankAmount(QStringView text);

// `units` (in units of 10^-format.decimals) in `format`: "R12,345.00", "(1.234,56)".
QString writeAmount(AmountUnits units, const AmountFormat& format);

// `units` at `from` decimals brought to `to` >= from decimals.
AmountUnits rescaleAmount(AmountUnits units, int from, int to);

} // namespace colvane

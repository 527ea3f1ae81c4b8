// SPDX-License-Identifier: MIT
#include "engine/amounts.h"

#include <algorithm>

namespace colvane {

namespace {

// Reads a written amount into a whole number of its smallest units plus a format that tells how it
// was written, and writes such a pair back as text. readAmount peels off the sign, then prefix and
// suffix, chooses the decimal separator, checks the grouping and adds up the digits last. For
// example, "-1.234,50" gives -123450 units with 2 decimals, grouping '.' and separator ','.
// writeAmount goes the other way, and rescaleAmount moves units to a larger number of decimals.
constexpr int MaxDigits = 30; // 10^30 is far within __int128's 1.7 * 10^38

// Accepts ASCII digits alone, because readAmount gets a digit's value by subtracting '0'.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Space, no-break space, narrow no-break space and apostrophe can group digits but never mark the
// decimals.
bool isGroupingOnly(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) ||
           c == QLatin1Char('\'');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || isGroupingOnly(c);
}

} // namespace

bool isBlankAmount(QStringView text)
{
    return text.trimmed().isEmpty();
}

std::optional<Amount> readAmount(QStringView text)
{
    QStringView s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    Amount a;
    bool negative = false;
    // The sign is looked for at the outer ends first, so "5 EUR-" is a trailing minus and its
    // suffix is " EUR".
    if (s.size() >= 2 && s.front() == QLatin1Char('(') && s.back() == QLatin1Char(')')) {
        negative = true;
        a.format.negative = AmountFormat::Negative::Parentheses;
        s = s.sliced(1, s.size() - 2).trimmed();
    } else if (!s.isEmpty() && (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+'))) {
        negative = s.front() == QLatin1Char('-');
        a.format.negative = AmountFormat::Negative::Leading;
        s = s.sliced(1);
    } else if (!s.isEmpty() && s.back() == QLatin1Char('-')) {
        negative = true;
        a.format.negative = AmountFormat::Negative::Trailing;
        s = s.first(s.size() - 1);
    }
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isDigit(s.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return std::nullopt;
    QStringView prefix = s.first(first);
    // Finds the minus in "EUR -5" and leaves the prefix "EUR ". It is skipped once a sign was
    // found, so "(-5)" keeps its minus in the prefix and is refused below.
    if (!negative && prefix.endsWith(QLatin1Char('-'))) {
        negative = true;
        a.format.negative = AmountFormat::Negative::AfterPrefix;
        prefix.chop(1);
    }
    if (prefix.contains(QLatin1Char('-')) || prefix.contains(QLatin1Char('(')) ||
        prefix.contains(QLatin1Char(')')))
        return std::nullopt; // a second sign, or a sign inside the prefix
    const QStringView suffix = s.sliced(last + 1);
    if (suffix.contains(QLatin1Char('-')) || suffix.contains(QLatin1Char('(')) ||
        suffix.contains(QLatin1Char(')')))
        return std::nullopt;
    // Inner spaces stay in prefix and suffix, so that writeAmount can give back the same spacing.
    a.format.prefix = prefix.toString();
    a.format.suffix = suffix.toString();
    a.format.negativeSeen = negative;

    // The digits and their separators: no two separators in a row (the body starts and ends
    // with a digit), and nothing but digits and separators.
    const QStringView body = s.sliced(first, last - first + 1);
    int points = 0, commas = 0;
    qsizetype lastPoint = -1, lastComma = -1;
    int digits = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (isDigit(c)) {
            ++digits;
            continue;
        }
        // Looking one character back is within bounds: the body starts with a digit, so a
        // separator has an index of at least 1.
        if (!isSeparator(c) || !isDigit(body.at(i - 1)))
            return std::nullopt;
        if (c == QLatin1Char('.')) {
            ++points;
            lastPoint = i;
        } else if (c == QLatin1Char(',')) {
            ++commas;
            lastComma = i;
        }
    }
    if (digits > MaxDigits)
        return std::nullopt;

    qsizetype decimalAt = -1;
    if (points > 0 && commas > 0) {
        // With both characters present the later one marks the decimals and may occur once:
        // "1.234.567,89" passes this test, "1,234.567.89" does not.
        decimalAt = std::max(lastPoint, lastComma);
        if ((decimalAt == lastPoint ? points : commas) != 1)
            return std::nullopt;
    } else if (points == 1) {
        // A single point marks decimals even before three digits: "1.234" is 1234 units with 3
        // decimals. Two or more points without a comma are left to the grouping check.
        decimalAt = lastPoint; // the first '.', where decimal alignment puts the stop
    } else if (commas == 1) {
        const qsizetype after = body.size() - lastComma - 1;
        bool onlyDigitsAfter = true;
        for (qsizetype i = lastComma + 1; i < body.size(); ++i)
            onlyDigitsAfter = onlyDigitsAfter && isDigit(body.at(i));
        // A single comma before exactly three digits is taken as grouping: "1,234" is 1234 with no
        // decimals, while "1,23" is 123 units with 2.
        if (!onlyDigitsAfter || after != 3)
            decimalAt = lastComma;
    }
    if (decimalAt >= 0)
        a.format.decimalSeparator = body.at(decimalAt);

    // Grouping: one character throughout, before the decimal separator, the first group of one
    // to three digits and every further group of three.
    const qsizetype integerEnd = decimalAt >= 0 ? decimalAt : body.size();
    int groupDigits = 0;
    bool grouped = false;
    for (qsizetype i = 0; i < integerEnd; ++i) {
        const QChar c = body.at(i);
        if (isDigit(c)) {
            ++groupDigits;
            continue;
        }
        if (a.format.grouping.isNull())
            a.format.grouping = c;
        else if (c != a.format.grouping)
            return std::nullopt;
        // The group that just ended is the first one if grouped is still false, and may then be
        // shorter than three digits.
        if (grouped ? groupDigits != 3 : groupDigits > 3)
            return std::nullopt;
        grouped = true;
        groupDigits = 0;
    }
    // No separator follows the last group, so it is checked here: "12,34.5" is refused for its
    // group of two.
    if (grouped && groupDigits != 3)
        return std::nullopt;
    for (qsizetype i = integerEnd + 1; i < body.size(); ++i)
        if (!isDigit(body.at(i)))
            return std::nullopt; // a separator among the decimals

    // Skips the separators, so "12.50" adds up to 1250; the decimals stored below say where the
    // point belongs. The limit on digits keeps the sum in range.
    AmountUnits units = 0;
    for (const QChar c : body)
        if (isDigit(c))
            units = units * 10 + (c.unicode() - '0');
    a.format.decimals = decimalAt >= 0 ? int(body.size() - decimalAt - 1) : 0;
    a.units = negative ? -units : units;
    return a;
}

// Adds decimals and never removes them: 5 from 0 to 2 becomes 500, and a target not above the
// start returns the units unchanged. The result must fit AmountUnits.
AmountUnits rescaleAmount(AmountUnits units, int from, int to)
{
    for (int i = from; i < to; ++i)
        units *= 10;
    return units;
}

QString writeAmount(AmountUnits units, const AmountFormat& format)
{
    const bool negative = units < 0;
    AmountUnits magnitude = negative ? -units : units;
    QString digits;
    // Runs at least once, so that zero gives the digit "0".
    do {
        digits.prepend(QChar(u'0' + char16_t(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    const int decimals = std::max(0, format.decimals);
    // Pads until one digit stands before the decimals: 5 units with 2 decimals become "005",
    // written as 0 and 05.
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
    const QString fraction = digits.right(decimals);
    const QString whole = digits.left(digits.size() - decimals);
    QString number;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Counts from the right end, so 1234567 gets its separators before the 2 and the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0 && !format.grouping.isNull())
            number += format.grouping;
        number += whole.at(i);
    }
    if (decimals > 0)
        number += format.decimalSeparator + fraction;
    // Zero is written without a sign, even if it was read from "-0".
    if (!negative)
        return format.prefix + number + format.suffix;
    switch (format.negative) {
    case AmountFormat::Negative::AfterPrefix:
        return format.prefix + QLatin1Char('-') + number + format.suffix;
    case AmountFormat::Negative::Trailing:
        return format.prefix + number + format.suffix + QLatin1Char('-');
    case AmountFormat::Negative::Parentheses:
        return QLatin1Char('(') + format.prefix + number + format.suffix + QLatin1Char(')');
    case AmountFormat::Negative::Leading:
        break;
    }
    return QLatin1Char('-') + format.prefix + number + format.suffix;
}

} // namespace colvane

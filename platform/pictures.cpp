// SPDX-License-Identifier: MIT
#include "platform/pictures.h"

#include "platform/daytime.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>

namespace colvane {

namespace {

const char* const MonthAbbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr int MaxFormatDigits = 5;  // s99999 is the widest string picture
constexpr int MaxNumberWidth = 512; // wider than any double's digits with grouping
constexpr int MaxDecimals = 15;     // the most decimals a number picture shows

// The characters of `text` from the first, never splitting a surrogate pair.
qsizetype unitsOfCharacters(const QString& text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < count && units < text.size(); ++chars)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() &&
                  text[units + 1].isLowSurrogate())
                     ? 2
                     : 1;
    return units;
}

qsizetype characterCount(const QString& text)
{
    return text.toUcs4().size();
}

// The number after the picture's letter, and whether it was written with a leading zero.
struct FormatNumber
{
    int number = -1;
    bool zeroFill = false;
};

FormatNumber formatNumber(QStringView picture)
{
    FormatNumber f;
    QStringView digits = picture.mid(1);
    qsizetype n = 0;
    while (n < digits.size() && digits[n].isDigit())
        ++n;
    if (n == 0 || n > MaxFormatDigits)
        return f; // no number, or one too long to be a width: not a picture
    f.zeroFill = digits[0] == QLatin1Char('0');
    f.number = digits.left(n).toInt();
    return f;
}

// Two digits, with a leading zero or a leading blank.
QString twoDigits(int value, bool zeroFill)
{
    return QStringLiteral("%1").arg(value, 2, 10, zeroFill ? QLatin1Char('0') : QLatin1Char(' '));
}

QString fourDigits(int value)
{
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

// The layouts of the date pictures d1 to d12 and the time pictures t1 to t6. A letter stands
// for a field, anything else for itself. Two digits: d day, m month, h hour, a hour of a
// 12-hour clock (each with a leading blank, or a zero when the picture has one); D, M, H the
// same always with a zero; y the year's last two digits, i the minutes, s the seconds. Y is
// the year in four digits, N the month's abbreviation, x AM or PM.
const char* const DateLayouts[12] = {"m/D/y", "m/D/Y", "N d, Y", "d.M.Y", "d/M/y", "d/M/Y",
                                     "d N y", "d N Y", "y/M/D",  "Y/M/D", "yMD",   "YMD"};
const char* const TimeLayouts[6] = {"h:i", "Hi", "a:ix", "h:i:s", "His", "a:i:sx"};
constexpr char TwoDigitFields[] = "dmhaDMHyis"; // the first four follow the picture's fill
constexpr qsizetype FilledFields = 4;

QString layoutText(const char* layout, const QDate& date, const QTime& time, bool zeroFill)
{
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    // The numbers of TwoDigitFields, letter by letter.
    const int numbers[] = {date.day(),    date.month(), time.hour(), hour12,
                           date.day(),    date.month(), time.hour(), date.year() % 100,
                           time.minute(), time.second()};
    QString out;
    for (const char* c = layout; *c; ++c) {
        if (const char* field = std::strchr(TwoDigitFields, *c)) {
            const qsizetype k = field - TwoDigitFields;
            out += twoDigits(numbers[k], zeroFill || k >= FilledFields);
        } else if (*c == 'Y') {
            out += fourDigits(date.year());
        } else if (*c == 'N') {
            out += QLatin1String(MonthAbbreviations[date.month() - 1]);
        } else if (*c == 'x') {
            out += time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM");
        } else {
            out += QLatin1Char(*c);
        }
    }
    return out;
}

// The text of date picture `format` (1 to 12); empty for any other number.
QString dateText(int format, const QDate& date, bool zeroFill)
{
    if (format < 1 || format > int(std::size(DateLayouts)))
        return {};
    return layoutText(DateLayouts[format - 1], date, QTime(), zeroFill);
}

// The text of time picture `format` (1 to 6); empty for any other number.
QString timeText(int format, const QTime& time, bool zeroFill)
{
    if (format < 1 || format > int(std::size(TimeLayouts)))
        return {};
    return layoutText(TimeLayouts[format - 1], QDate(), time, zeroFill);
}

// Parsed form of "n[-][~prefix~][,]<width>[.<decimals>][~suffix~]".
struct NumberPicture
{
    QString prefix;
    QString suffix;
    int width = 0;
    int decimals = 0;
    bool grouping = false;
    bool zeroFill = false;
};

// Where the run of digits that starts at `from` ends.
qsizetype digitsEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && text[from].isDigit())
        ++from;
    return from;
}

// The decimals written after the point at `point` (three digits or more, or a number over
// MaxDecimals, give MaxDecimals), and where their digits end.
std::pair<int, qsizetype> decimalsAfter(QStringView picture, qsizetype point)
{
    const qsizetype end = digitsEnd(picture, point + 1);
    const qsizetype digits = end - point - 1;
    return {digits > 2 ? MaxDecimals : qMin(picture.mid(point + 1, digits).toInt(), MaxDecimals),
            end};
}

NumberPicture parseNumberPicture(QStringView picture)
{
    NumberPicture p;
    bool widthSeen = false;
    qsizetype i = 1;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == QLatin1Char('~')) {
            qsizetype close = picture.indexOf(QLatin1Char('~'), i + 1);
            if (close < 0)
                close = picture.size();
            const QString currency = picture.mid(i + 1, close - i - 1).toString();
            (widthSeen ? p.suffix : p.prefix) = currency;
            p.grouping = true;
            i = close + 1;
        } else if (c == QLatin1Char(',')) {
            p.grouping = true;
            ++i;
        } else if (c == QLatin1Char('.') && !widthSeen) {
            std::tie(p.decimals, i) = decimalsAfter(picture, i);
            widthSeen = true;
        } else if (c.isDigit() && !widthSeen) {
            const qsizetype end = digitsEnd(picture, i);
            p.zeroFill = c == QLatin1Char('0') && end - i > 1;
            p.width = end - i > 3 ? MaxNumberWidth
                                  : qMin(picture.mid(i, end - i).toInt(), MaxNumberWidth);
            widthSeen = true;
            i = end;
            if (i < picture.size() && picture[i] == QLatin1Char('.'))
                std::tie(p.decimals, i) = decimalsAfter(picture, i);
        } else {
            ++i; // '-' and other signs: a minus is always shown for negative numbers
        }
    }
    return p;
}

QString groupThousands(const QString& digits)
{
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(digits[i]);
    }
    return grouped;
}

// The whole-number part of a number text; 0 for a text that is no number, clamped to range.
template <typename T> T wholeNumber(const QString& text)
{
    const double value = text.trimmed().toDouble();
    if (!std::isfinite(value))
        return 0;
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    return value <= low    ? std::numeric_limits<T>::min()
           : value >= high ? std::numeric_limits<T>::max()
                           : static_cast<T>(value);
}

} // namespace

QString formatStringPicture(const QString& picture, const QString& text)
{
    const FormatNumber f = formatNumber(picture);
    if (f.number < 0)
        return text;
    const QString cut = text.left(unitsOfCharacters(text, f.number));
    return cut + QString(f.number - characterCount(cut), QLatin1Char(' '));
}

QString formatDatePicture(const QString& picture, int dayNumber)
{
    const FormatNumber f = formatNumber(picture);
    const QString sample = dateText(f.number, QDate(2000, 12, 31), f.zeroFill);
    const QDate date = dateFromDayNumber(dayNumber);
    if (!date.isValid())
        return QString(sample.size(), QLatin1Char(' '));
    return dateText(f.number, date, f.zeroFill);
}

QString formatTimePicture(const QString& picture, int timeValue)
{
    const FormatNumber f = formatNumber(picture);
    QTime time = timeFromTimeValue(timeValue);
    if (!time.isValid())
        time = QTime(0, 0);
    return timeText(f.number, time, f.zeroFill);
}

QString formatNumberPicture(const QString& picture, double value)
{
    const NumberPicture p = parseNumberPicture(picture);
    if (!std::isfinite(value))
        return QString(p.width, QLatin1Char('#'));
    const double scale = std::pow(10.0, p.decimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    const bool negative = value < 0 && rounded != 0;
    QString digits = QString::number(rounded, 'f', p.decimals);
    QString fraction;
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0) {
        fraction = digits.mid(point);
        digits.truncate(point);
    }
    if (p.grouping)
        digits = groupThousands(digits);
    const QString sign = negative ? QStringLiteral("-") : QString();
    QString text = sign + p.prefix + digits + fraction + p.suffix;
    const qsizetype length = characterCount(text);
    if (p.width <= 0)
        return text;
    if (length > p.width)
        return QString(p.width, QLatin1Char('#'));
    if (p.zeroFill)
        return sign + p.prefix + QString(p.width - length, QLatin1Char('0')) + digits + fraction +
               p.suffix;
    return QString(p.width - length, QLatin1Char(' ')) + text;
}

QString formatPatternPicture(const QString& picture, qint64 value)
{
    QString pattern = picture.mid(1);
    if (pattern.endsWith(QLatin1Char('p')) || pattern.endsWith(QLatin1Char('P')))
        pattern.chop(1);
    QList<qsizetype> places;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('<') || pattern[i] == QLatin1Char('#'))
            places.append(i);
    if (places.isEmpty())
        return pattern;

    QString digits = QString::number(value < 0 ? -static_cast<quint64>(value) : quint64(value));
    // Places from the leftmost '#' to the right always hold a digit.
    qsizetype always = 0;
    for (qsizetype k = 0; k < places.size(); ++k)
        if (pattern[places[k]] == QLatin1Char('#')) {
            always = places.size() - k;
            break;
        }
    if (digits == QLatin1String("0") && always == 0)
        always = 1; // zero shows as one digit in the last place
    if (digits.size() < always)
        digits = QString(always - digits.size(), QLatin1Char('0')) + digits;

    const qsizetype count = places.size();
    const qsizetype shown = qMin<qsizetype>(digits.size(), count);
    QString overflow = digits.left(digits.size() - shown); // more digits than places
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype fromRight = count - 1 - k;
        pattern[places[k]] =
            fromRight < shown ? digits[digits.size() - 1 - fromRight] : QLatin1Char(' ');
    }
    qsizetype firstDigit = places[count - shown];
    if (value < 0) {
        const qsizetype k = count - shown;
        if (overflow.isEmpty() && k > 0) {
            pattern[places[k - 1]] = QLatin1Char('-');
        } else {
            overflow.prepend(QLatin1Char('-'));
        }
    }
    if (!overflow.isEmpty())
        pattern.insert(firstDigit, overflow);
    return pattern;
}

namespace {

bool isDigitPlace(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('#');
}

// Calls `group(start, length, closer)` for each run of digit places after the picture's sign,
// with the letter that follows it (or a null QChar).
template <typename Group> void forEachPlaceGroup(const QString& picture, Group group)
{
    for (qsizetype i = 1; i < picture.size();) {
        if (!isDigitPlace(picture[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < picture.size() && isDigitPlace(picture[end]))
            ++end;
        group(i, end - i, end < picture.size() ? picture[end].toLower() : QChar());
        i = end;
    }
}

} // namespace

bool pictureUsesPageCount(const QString& picture)
{
    if (!picture.startsWith(QLatin1Char('p'), Qt::CaseInsensitive))
        return false;
    bool uses = false;
    forEachPlaceGroup(picture, [&uses](qsizetype, qsizetype, QChar closer) {
        uses = uses || closer == QLatin1Char('n');
    });
    return uses;
}

QString formatPageCountPicture(const QString& picture, qint64 pageNumber, qint64 pageCount)
{
    QString out;
    qsizetype copied = 1; // the picture's sign is not shown
    forEachPlaceGroup(picture, [&](qsizetype start, qsizetype length, QChar closer) {
        out += QStringView(picture).sliced(copied, start - copied);
        const bool count = closer == QLatin1Char('n');
        const QString places = QStringView(picture).sliced(start, length).toString();
        out += formatPatternPicture(QLatin1Char('p') + places, count ? pageCount : pageNumber);
        copied = start + length + (closer == QLatin1Char('n') || closer == QLatin1Char('p'));
    });
    out += QStringView(picture).sliced(std::min(copied, picture.size()));
    return out;
}

QString formatPicture(const QString& picture, const QString& value)
{
    QString p = picture;
    if (p.startsWith(QLatin1Char('@')))
        p.remove(0, 1);
    if (p.isEmpty())
        return value;
    switch (p[0].toLower().unicode()) {
    case 's':
        return formatStringPicture(p, value);
    case 'd':
        return formatDatePicture(p, wholeNumber<int>(value));
    case 't':
        return formatTimePicture(p, wholeNumber<int>(value));
    case 'n':
        return formatNumberPicture(p, value.trimmed().toDouble());
    case 'p':
        return formatPatternPicture(p, wholeNumber<qint64>(value));
    default:
        return value;
    }
}

} // namespace colvane

#pragma once
// Display pictures: short texts that say how a value is shown, stored without the leading
// picture sign. String "s<n>"; date "d<nn>" (d08: "17 DEC 2026"); time "t<nn>" (t04:
// "09:05:07"); numbers "n[~currency~]<width>[.<decimals>]" (n~R~13.2: "  R123,456.00");
// page-number patterns "p...p" ("pPage <<<#p": "Page    7").
#include <QString>

namespace colvane {

// Text shown in at most n characters (s10, s200).
QString formatStringPicture(const QString& picture, const QString& text);
// Day number through a date picture; blanks of the picture's width for an invalid date.
QString formatDatePicture(const QString& picture, int dayNumber);
// Time value through a time picture.
QString formatTimePicture(const QString& picture, int timeValue);
// Number through a numeric picture, right-aligned in the width with blanks on the left.
QString formatNumberPicture(const QString& picture, double value);
// Integer through a pattern picture such as "pPage <<<#p".
QString formatPatternPicture(const QString& picture, qint64 value);

// Dispatches on the picture's first letter; `value` is the text of the value
// (a number for d, t, n and p pictures).
QString formatPicture(const QString& picture, const QString& value);

} // namespace colvane

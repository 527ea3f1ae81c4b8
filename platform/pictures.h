// SPDX-License-Identifier: MIT
#pragma once
// Display pictures: short texts that say how a value is shown, stored without the leading
// picture sign (a leading '@' is accepted and ignored). The first letter, in either case,
// names the kind:
// - "s<n>": the text cut to n characters (never splitting one) and blank-padded to n
//   (n up to 99999; a picture without a usable n shows the text unchanged).
// - "d<nn>": a date in one of these formats; a leading 0 in nn ("d08") fills day, month
//   and hour fields with a zero, without it they get a leading blank (" 5 JAN 2026"):
//   1 mm/dd/yy, 2 mm/dd/yyyy, 3 MON dd, yyyy, 4 dd.mm.yyyy, 5 dd/mm/yy, 6 dd/mm/yyyy,
//   7 dd MON yy, 8 dd MON yyyy ("17 DEC 2026"), 9 yy/mm/dd, 10 yyyy/mm/dd, 11 yymmdd,
//   12 yyyymmdd. English month names always. An invalid day number gives blanks of the
//   format's width; an unknown format number an empty text.
// - "t<nn>": a time, zero fill as for dates: 1 hh:mm, 2 hhmm, 3 hh:mmAM, 4 hh:mm:ss
//   ("09:05:07"), 5 hhmmss, 6 hh:mm:ssAM. Hundredths are dropped, never rounded; the colon is
//   fixed. A time value outside 1 to 8,640,000 is shown as midnight ("00:00:00").
// - "n[-][~currency~][,]<width>[.<decimals>][~suffix~]": a number rounded half away from
//   zero to `decimals` places, right-aligned in `width` characters with blanks on the left
//   (a width written with a leading 0, "n012", fills with zeros instead). Digits are grouped
//   in thousands with ',' when the picture gives a currency text or a ','; otherwise not
//   ("n~R~13.2": "   R10,000.00"; "n13.2": "     10000.00"). A negative number gets a minus
//   before the currency text ("-R1,234.00"; the '-' of the picture is accepted and changes
//   nothing). A number that does not fit the width shows the width filled with '#'. No
//   width (or 0) means no padding and no limit; widths are at most 512, decimals at most 15.
// - "p...p": a pattern of literal text and digit places: '#' always shows a digit, '<'
//   shows a blank where it would hold a leading zero ("pPage <<<#p": 7 -> "Page    7").
//   A negative number puts '-' in the place before its first digit. A number with more
//   digits than places shows all of them, the extra ones pushing the text to the right
//   ("Page 12345"), rather than losing any.
#include <QString>

namespace colvane {

// Text shown in n characters (s10, s200).
QString formatStringPicture(const QString& picture, const QString& text);
// Day number through a date picture; blanks of the picture's width for an invalid date.
QString formatDatePicture(const QString& picture, int dayNumber);
// Time value through a time picture.
QString formatTimePicture(const QString& picture, int timeValue);
// Number through a numeric picture, right-aligned in the width with blanks on the left.
QString formatNumberPicture(const QString& picture, double value);
// Integer through a pattern picture such as "pPage <<<#p".
QString formatPatternPicture(const QString& picture, qint64 value);
// A page picture with two groups of digit places, each closed by its letter: 'p' for the
// page number, 'n' for the report's page count ("pPage <<<#p of <<<#n": page 3 of 12 ->
// "Page    3 of   12"). A group without a closing letter shows the page number; the
// letters themselves are not shown. pictureUsesPageCount: the picture has an 'n' group.
QString formatPageCountPicture(const QString& picture, qint64 pageNumber, qint64 pageCount);
bool pictureUsesPageCount(const QString& picture);

// Dispatches on the picture's first letter; `value` is the text of the value
// (a number for d, t, n and p pictures; a text that is no number counts as 0). An empty
// picture or an unknown letter shows the value unchanged.
QString formatPicture(const QString& picture, const QString& value);

} // namespace colvane

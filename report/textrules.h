#pragma once
// The builder's text rules: fixed capacities counted in characters (Unicode code points, a
// surrogate pair is one character and is never split), blank handling (a blank is U+0020),
// method and name matching, and the number-reading rule shared by columns, INI entries and
// the logo settings.
#include <QString>
#include <span>

namespace colvane::textrules {

// The first `capacity` characters of `text`; the whole text when it is shorter.
QString cutToCapacity(const QString& text, int capacity);
// Characters from position `first` (counting from 1), at most `count` of them.
QString characters(const QString& text, int first, int count);
int characterCount(const QString& text);

QString withoutTrailingBlanks(const QString& text);
// True for the empty text and for a text made of blanks only.
bool isBlank(const QString& text);
// Whole-text equality of `text` upper-cased with `upperName`, trailing blanks of `text` not
// counting: ".open  " matches ".OPEN"; " .open" and ".openx" do not.
bool matchesName(const QString& text, const QString& upperName);
// The index of the first of `upperNames` that `text` matches by matchesName(); -1 for none.
// Upper-cases `text` once for all the names.
int matchingName(const QString& text, std::span<const QString> upperNames);

// Leading blanks skipped, an optional minus sign, then ASCII digits up to the first other
// character; no digits gives 0. Saturates at the limits of int instead of wrapping.
int readNumber(const QString& text);

} // namespace colvane::textrules

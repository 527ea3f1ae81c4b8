// SPDX-License-Identifier: MIT
#pragma once
// The builder's text rules: fixed capacities counted in characters (Unicode code points, a
// surrogate pair is one character and is never split), blank handling (a blank is U+0020),
// method and name matching, and the number-reading rule shared by columns, INI entries and
// the logo settings.
#include <QList>
#include <QString>
#include <initializer_list>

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
// Upper-case names that a text is matched against by matchesName(), as the method names of
// Colvane and the column numbers: the index of the first name that `text` matches, -1 for
// none. ASCII names of up to 8 units are packed into one number each, so an ASCII text is
// upper-cased and packed once and compared with a number per name.
class NameSet
{
public:
    explicit NameSet(std::initializer_list<QString> upperNames);
    int match(const QString& text) const;

private:
    static constexpr qsizetype PackedUnits = 8;
    QList<QString> m_names;
    QList<quint64> m_keys; // the packed names, when every name packs
    bool m_packed = true;
};

// Leading blanks skipped, an optional minus sign, then ASCII digits up to the first other
// character; no digits gives 0. Saturates at the limits of int instead of wrapping.
int readNumber(const QString& text);

} // namespace colvane::textrules

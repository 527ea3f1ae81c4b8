// SPDX-License-Identifier: MIT
#include "report/textrules.h"

#include <algorithm>
#include <limits>

namespace colvane::textrules {

namespace {
constexpr QChar Blank = u' ';

// Code-unit index just behind the first `count` characters of `text`.
qsizetype unitsOfCharacters(const QString& text, qsizetype fromUnit, qsizetype count)
{
    qsizetype unit = fromUnit;
    const qsizetype size = text.size();
    for (qsizetype c = 0; c < count && unit < size; ++c) {
        const bool pair = text.at(unit).isHighSurrogate() && unit + 1 < size &&
                          text.at(unit + 1).isLowSurrogate();
        unit += pair ? 2 : 1;
    }
    return unit;
}
} // namespace

QString cutToCapacity(const QString& text, int capacity)
{
    if (capacity <= 0)
        return {};
    if (text.size() <= capacity)
        return text; // fewer code units than the capacity: fewer characters too
    return text.left(unitsOfCharacters(text, 0, capacity));
}

QString characters(const QString& text, int first, int count)
{
    if (first < 1 || count <= 0)
        return {};
    const qsizetype start = unitsOfCharacters(text, 0, first - 1);
    const qsizetype end = unitsOfCharacters(text, start, count);
    return text.mid(start, end - start);
}

int characterCount(const QString& text)
{
    int count = 0;
    for (qsizetype unit = 0; unit < text.size(); unit = unitsOfCharacters(text, unit, 1))
        ++count;
    return count;
}

QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == Blank)
        --end;
    return text.left(end);
}

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (c != Blank)
            return false;
    return true;
}

bool matchesName(const QString& text, const QString& upperName)
{
    QStringView name(text);
    while (!name.isEmpty() && name.back() == Blank)
        name.chop(1);
    for (QChar c : name)
        if (c.unicode() >= 0x80) // upper-casing may change the length or map onto ASCII
            return name.toString().toUpper() == upperName;
    if (name.size() != upperName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != upperName.at(i).unicode())
            return false;
    }
    return true;
}

namespace {
// The units of an ASCII text of up to 8 units, upper-cased, one byte each from the lowest;
// false for a longer text or one beyond ASCII.
bool packUpper(QStringView text, quint64* key)
{
    if (text.size() > 8)
        return false;
    quint64 packed = 0;
    char16_t all = 0;
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i];
        all |= c;
        const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
        packed |= quint64(upper & 0xFFu) << (8 * i);
    }
    // The length goes in too: "A" and "A" followed by U+0000 differ.
    *key = packed ^ (quint64(text.size()) << 60);
    return all < 0x80;
}
} // namespace

NameSet::NameSet(std::initializer_list<QString> upperNames) : m_names(upperNames)
{
    for (const QString& name : m_names) {
        quint64 key = 0;
        // A name packs only as itself: upper-case ASCII, at most 8 units.
        m_packed = m_packed && name == name.toUpper() && packUpper(name, &key);
        m_keys.append(key);
    }
}

int NameSet::match(const QString& text) const
{
    QStringView name(text);
    while (!name.isEmpty() && name.back() == Blank)
        name.chop(1);
    if (m_packed) {
        quint64 key = 0;
        if (packUpper(name, &key)) {
            for (qsizetype k = 0; k < m_keys.size(); ++k)
                if (m_keys.at(k) == key)
                    return int(k);
            return -1;
        }
        char16_t all = 0;
        for (const QChar c : name)
            all |= c.unicode();
        if (all < 0x80)
            return -1; // ASCII longer than every name (upper-casing keeps its length)
    }
    for (qsizetype k = 0; k < m_names.size(); ++k)
        if (matchesName(text, m_names.at(k)))
            return int(k);
    return -1;
}

int readNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == Blank)
        ++i;
    bool negative = false;
    if (i < text.size() && text.at(i) == u'-') {
        negative = true;
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = std::min(limit, value * 10 + (c - u'0'));
    }
    if (negative)
        return int(-value); // -limit is exactly INT_MIN
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

} // namespace colvane::textrules

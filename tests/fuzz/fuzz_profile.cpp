// SPDX-License-Identifier: MIT
// Fuzz target for the profile reader and writer. The input is a profile file, optionally
// followed by NUL-separated section, key and value of one write (without them, the write
// goes to a key of the file chosen by the first byte). Properties checked after the write:
// the written key reads back as written, no other key's value changes, and the file keeps
// every byte except the rewritten line's (a Windows-1252 file may gain its closing comment
// line; a write of a character that Windows-1252 lacks turns it into UTF-8, values kept).
#include "platform/profilelines.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace colvane::profile::detail;

namespace {

struct Pair
{
    QString section;
    QString key;
};

QList<Pair> pairsOf(const ProfileText& text)
{
    QList<Pair> pairs;
    QString section;
    bool inSection = false;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        if (text.lines[i].kind == LineKind::Section) {
            section = lineName(text, i);
            inSection = true;
        } else if (text.lines[i].kind == LineKind::Key && inSection) {
            pairs.append({section, lineName(text, i)});
        }
    }
    return pairs;
}

QString valueOf(const ProfileText& text, const QString& section, const QString& key, bool* found)
{
    const qsizetype s = findSection(text, section);
    const qsizetype k = s < 0 ? -1 : findKey(text, s, key);
    *found = k >= 0;
    return k < 0 ? QString() : lineValue(text, k);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray old = parts.at(0);
    const ProfileText before = parseProfile(old);
    const QList<Pair> pairs = pairsOf(before);

    QString section;
    QString key;
    QString value = QStringLiteral("x");
    if (parts.size() >= 3) {
        section = trimBlanks(QString::fromUtf8(parts.at(1)));
        key = trimBlanks(QString::fromUtf8(parts.at(2)));
        if (parts.size() >= 4)
            value = QString::fromUtf8(parts.at(3));
    } else if (!pairs.isEmpty()) {
        const Pair& chosen = pairs.at(static_cast<unsigned char>(old.at(0)) % pairs.size());
        section = chosen.section;
        key = chosen.key;
        if (parts.size() == 2)
            value = QString::fromUtf8(parts.at(1));
    } else {
        return 0;
    }
    if (!writeRefusal(section, key, value).isEmpty())
        return 0;

    const QByteArray after = applyWrite(old, section, key, value);
    const ProfileText written = parseProfile(after);

    bool found = false;
    check(valueOf(written, section, key, &found) == unquote(trimBlanks(value)) && found);
    for (const Pair& pair : pairs) {
        if (pair.section.compare(section, Qt::CaseInsensitive) == 0 &&
            pair.key.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        bool wasFound = false;
        bool isFound = false;
        const QString was = valueOf(before, pair.section, pair.key, &wasFound);
        check(valueOf(written, pair.section, pair.key, &isFound) == was && isFound == wasFound);
    }

    // Bytes: unless the file turned into UTF-8, what differs lies within one line of the old
    // file, or is an insertion at a line boundary, plus the closing comment line.
    QByteArray encoded;
    const bool transcoded =
        !before.utf8 && !encodeWindows1252(QLatin1Char('[') + section + QLatin1String("]") + key +
                                               QLatin1Char('=') + value,
                                           &encoded);
    if (transcoded)
        return 0;
    QByteArray body = after;
    const QByteArray marker = QByteArray(LegacyMarker) + before.lineEnd;
    if (!before.utf8 && body.endsWith(marker) && !old.endsWith(marker)) {
        body.chop(marker.size());
        if (!old.isEmpty() && body.endsWith(before.lineEnd) && !old.endsWith('\n') &&
            !old.endsWith('\r'))
            body.chop(before.lineEnd.size());
    }
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < body.size() && old[prefix] == body[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < body.size() - prefix &&
           old[old.size() - 1 - suffix] == body[body.size() - 1 - suffix])
        ++suffix;
    const qsizetype changedEnd = old.size() - suffix; // old[prefix, changedEnd) was replaced
    if (changedEnd > prefix) {
        bool withinOneLine = false;
        for (const ProfileLine& line : before.lines)
            if (prefix >= line.start && changedEnd <= line.contentEnd)
                withinOneLine = true;
        check(withinOneLine);
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#include "platform/profilelines.h"

#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace colvane::profile::detail {

// Splits a profile file into lines, kept as byte offsets into the file's own bytes, answers
// lookups from them and computes the new bytes of a write. parseProfile() settles the encoding and
// the line end, gives lines their kind and stores a hash of section and key names, which
// findSection() and findKey() use to skip lines without decoding them. applyWrite() parses the old
// bytes, finds the place with the same functions and edits only there, so the rest stays byte for
// byte unless the file has to change its encoding.
const char LegacyMarker[] = "; \xABWindows-1252\xBB";

namespace {

std::atomic<quint64> g_parses{0};

// Windows-1252 code points of the bytes 0x80 to 0x9F; the five unassigned bytes map to the
// C1 control of the same number, as the system's own conversion does.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The range has to begin and end between characters. Line ends and '=' are such borders in both
// encodings, as a UTF-8 multi-byte sequence holds no byte below 0x80.
QString decodeRange(const ProfileText& text, qsizetype start, qsizetype end)
{
    const QByteArrayView view(text.bytes.constData() + start, end - start);
    if (!text.utf8)
        return decodeWindows1252(view);
    // A U+FEFF inside the file is a character of the line, not a byte order mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(view);
}

// The name part of a section line's content ("[name]..."): up to the last ']' of the line,
// or to its end when it has none.
QStringView sectionName(QStringView content)
{
    qsizetype close = content.lastIndexOf(QLatin1Char(']'));
    if (close < 1)
        close = content.size();
    return content.mid(1, close - 1);
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool hasHighByte(QByteArrayView bytes)
{
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80)
            return true;
    return false;
}

QByteArray encodeFor(const ProfileText& text, const QString& line)
{
    if (text.utf8)
        return line.toUtf8();
    QByteArray bytes;
    // Without that check, a character outside Windows-1252 would make the whole line empty, since
    // a failed encoding leaves `bytes` untouched.
    encodeWindows1252(line, &bytes); // checked by the caller
    return bytes;
}

} // namespace

QString trimBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.mid(first, last - first).toString();
}

QString trimTrailingBlanks(QStringView text)
{
    qsizetype last = text.size();
    while (last > 0 && isBlank(text[last - 1]))
        --last;
    return text.left(last).toString();
}

// Counts a surrogate pair as one character, so a text that starts with an emoji and is cut to 1
// keeps both units of it. A text with no more units than `capacity` cannot have more characters
// and is returned whole.
QString cutCharacters(const QString& text, int capacity)
{
    if (capacity <= 0)
        return {};
    if (text.size() <= capacity)
        return text;
    qsizetype units = 0;
    for (int chars = 0; chars < capacity && units < text.size(); ++chars)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() &&
                  text[units + 1].isLowSurrogate())
                     ? 2
                     : 1;
    return text.left(units);
}

// Strips one pair only: ''x'' gives 'x'. The size test keeps a lone quote sign from counting as
// both ends.
QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool isValidUtf8(QByteArrayView bytes)
{
    if (!hasHighByte(bytes))
        return true;
    // Decoded in slices that end after an ASCII byte (no sequence spans one), so that the
    // check needs no copy of the whole text and an incomplete sequence at the end counts.
    constexpr qsizetype Slice = 64 * 1024;
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = std::min(pos + Slice, bytes.size());
        // Cut right after 0xC3, the valid pair 0xC3 0xA9 would be reported as an error. With no
        // ASCII byte ahead, the slice grows to the end of the text.
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end - 1]) >= 0x80)
            ++end;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy result; turning it into a QString is what runs the decoder, so
        // hasError() tells nothing before this assignment.
        const QString slice = decoder.decode(bytes.sliced(pos, end - pos));
        Q_UNUSED(slice);
        if (decoder.hasError())
            return false;
        pos = end;
    }
    return true;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text;
    text.resize(bytes.size());
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code >= 0x80 && code < 0xA0 ? QChar(HighControls[code - 0x80]) : QChar(code);
    }
    return text;
}

// All or nothing: `out` is assigned only when every character has a byte. U+20AC is found at index
// 0 and gives 0x80, while U+0085 fails, because byte 0x85 stands for U+2026. Characters stored as
// surrogate pairs fail too.
bool encodeWindows1252(const QString& text, QByteArray* out)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes.append(static_cast<char>(code));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (HighControls[i] == code)
                found = i;
        if (found < 0)
            return false;
        bytes.append(static_cast<char>(0x80 + found));
    }
    *out = bytes;
    return true;
}

namespace {

// asciiNameHash() and nameHash() share these constants and must agree on every ASCII name: a key
// hashed from bytes by the one is looked up with a hash from the other.
constexpr quint32 HashStart = 2166136261u;
constexpr quint32 HashFactor = 16777619u;

// nameHash() of bytes [first, end) trimmed of trailing blanks, when they are all ASCII (the
// same text in UTF-8 and Windows-1252); false for any other byte.
bool asciiNameHash(const char* data, qsizetype first, qsizetype end, quint32* hash)
{
    while (end > first && (data[end - 1] == ' ' || data[end - 1] == '\t'))
        --end;
    quint32 h = HashStart;
    for (qsizetype i = first; i < end; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80)
            return false;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h ^ c) * HashFactor;
    }
    *hash = h;
    return true;
}

} // namespace

quint32 nameHash(QStringView name)
{
    // The simple case folding that QString::compare(Qt::CaseInsensitive) applies.
    quint32 hash = HashStart;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        hash = (hash ^ QChar::toCaseFolded(code)) * HashFactor;
    }
    return hash;
}

ProfileText parseProfile(const QByteArray& bytes)
{
    ++g_parses;
    ProfileText text;
    text.bytes = bytes;
    // Line offsets are stored as quint32, so a larger file could not be addressed.
    if (bytes.size() >= std::numeric_limits<quint32>::max())
        return text; // beyond any bound a caller reads; no lines
    qsizetype pos = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.hasBom = true;
        pos = 3;
    }
    text.utf8 = isValidUtf8(QByteArrayView(bytes).sliced(pos));
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype lineEnds = 0;
    // Counts '\n' only, to reserve space; in a file with lone CR line ends the list simply grows
    // as needed. The extra one is for a last line without a line end.
    for (const char* at = data + pos;
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(data + size - at)))); ++at)
        ++lineEnds;
    text.lines.reserve(lineEnds + 1);
    bool lineEndSeen = false;
    QString content;
    while (pos < size) {
        ProfileLine line;
        line.start = quint32(pos);
        qsizetype i = pos;
        while (i < size && data[i] != '\r' && data[i] != '\n')
            ++i;
        line.contentEnd = quint32(i);
        if (i < size) {
            const qsizetype eolLength =
                (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
            if (!lineEndSeen) {
                text.lineEnd = bytes.mid(i, eolLength);
                lineEndSeen = true;
            }
            i += eolLength;
        }
        line.end = quint32(i);
        pos = i;

        qsizetype first = line.start;
        while (first < line.contentEnd && (data[first] == ' ' || data[first] == '\t'))
            ++first;
        // A blank line has neither a lead character nor a '=', so it matches no branch below and
        // keeps its default kind.
        const char lead = first < line.contentEnd ? data[first] : '\0';
        if (lead == ';') {
            line.kind = LineKind::Comment;
        } else if (lead == '[') {
            line.kind = LineKind::Section;
            content = trimBlanks(decodeRange(text, first, line.contentEnd));
            line.nameHash = nameHash(trimBlanks(sectionName(content)));
            text.sections.append(quint32(text.lines.size()));
        } else if (const void* equals =
                       std::memchr(data + first, '=', size_t(line.contentEnd - first))) {
            line.kind = LineKind::Key;
            const qsizetype at = static_cast<const char*>(equals) - data;
            // "  Name = 1" is hashed as "name" straight from the bytes, without decoding; a name
            // such as "Größe" has to be decoded first.
            if (!asciiNameHash(data, first, at, &line.nameHash))
                line.nameHash = nameHash(trimBlanks(decodeRange(text, first, at)));
        }
        text.lines.append(line);
    }
    return text;
}

QString lineContent(const ProfileText& text, qsizetype index)
{
    const ProfileLine& line = text.lines[index];
    return trimBlanks(decodeRange(text, line.start, line.contentEnd));
}

QString lineName(const ProfileText& text, qsizetype index)
{
    const QString content = lineContent(text, index);
    switch (text.lines[index].kind) {
    case LineKind::Section:
        return trimBlanks(sectionName(content));
    case LineKind::Key:
        return trimBlanks(QStringView(content).left(content.indexOf(QLatin1Char('='))));
    default:
        return {};
    }
}

QString lineValue(const ProfileText& text, qsizetype index)
{
    if (text.lines[index].kind != LineKind::Key)
        return {};
    const QString content = lineContent(text, index);
    // Trimming comes before unquoting, so blanks inside the quotes survive: k = " x " yields the x
    // with a blank on each side. Later '=' signs belong to the value: a=b=c yields b=c.
    return unquote(trimBlanks(QStringView(content).mid(content.indexOf(QLatin1Char('=')) + 1)));
}

// `section` must come trimmed, as it is hashed as given. Names are still compared after a hash
// match, because different names can share a hash.
qsizetype findSection(const ProfileText& text, const QString& section)
{
    const quint32 hash = nameHash(section);
    for (const quint32 i : text.sections)
        if (text.lines[i].nameHash == hash &&
            lineName(text, i).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype findKey(const ProfileText& text, qsizetype sectionIndex, const QString& key)
{
    const quint32 hash = nameHash(key);
    for (qsizetype i = sectionIndex + 1; i < text.lines.size(); ++i) {
        const ProfileLine& line = text.lines[i];
        // Stops at the next header, so keys under a later section of the same name are not found.
        if (line.kind == LineKind::Section)
            break;
        if (line.kind == LineKind::Key && line.nameHash == hash &&
            lineName(text, i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Tells where a new key goes: after the section's last key, or right after the header when it has
// none. Comments and blank lines that follow the last key stay below the new one.
qsizetype lastEntry(const ProfileText& text, qsizetype sectionIndex)
{
    qsizetype last = sectionIndex;
    for (qsizetype i = sectionIndex + 1; i < text.lines.size(); ++i) {
        const LineKind kind = text.lines[i].kind;
        if (kind == LineKind::Section)
            break;
        if (kind == LineKind::Key)
            last = i;
    }
    return last;
}

// Refuses text that parseProfile() would read back as something else: a key starting with ';'
// would become a comment, one starting with '[' a header. A value may contain '=', since the name
// ends at the first one. The names must come trimmed, or a leading blank would hide such a sign.
QString writeRefusal(const QString& section, const QString& key, const QString& value)
{
    if (section.isEmpty())
        return QStringLiteral("The profile section name is empty.");
    if (key.isEmpty())
        return QStringLiteral("The profile key name is empty.");
    if (hasLineBreak(section) || section.contains(QLatin1Char(']')))
        return QStringLiteral("The profile section name \"%1\" contains a line break or ']'.")
            .arg(section);
    if (hasLineBreak(key) || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';')) ||
        key.startsWith(QLatin1Char('[')))
        return QStringLiteral("The profile key name \"%1\" contains a line break or '=', or starts "
                              "with ';' or '['.")
            .arg(key);
    if (hasLineBreak(value))
        return QStringLiteral("The value of the profile key \"%1\" contains a line break.")
            .arg(key);
    return {};
}

QByteArray applyWrite(const QByteArray& oldBytes, const QString& section, const QString& key,
                      const QString& value)
{
    ProfileText text = parseProfile(oldBytes);
    const QString keyLine = key + QLatin1Char('=') + value;
    const QString sectionLine = QLatin1Char('[') + section + QLatin1Char(']');
    QByteArray probe;
    if (!text.utf8 && !encodeWindows1252(sectionLine + keyLine, &probe)) {
        // The new text has characters that Windows-1252 lacks: the file becomes UTF-8.
        const qsizetype bom = text.hasBom ? 3 : 0;
        // Parsed anew because the offsets move: byte 0xE9 becomes two bytes in UTF-8. The BOM is
        // kept out of the decoding, or its three bytes would turn into three characters.
        text = parseProfile(oldBytes.left(bom) +
                            decodeWindows1252(QByteArrayView(oldBytes).sliced(bom)).toUtf8());
    }
    const bool legacy = !text.utf8;
    const QByteArray& eol = text.lineEnd;
    // A copy to edit: the offsets in `text` fit it only until its first change, so each branch
    // below makes a single edit with them.
    QByteArray bytes = text.bytes;
    const auto endsLine = [](const QByteArray& b) {
        return b.isEmpty() || b == "\xEF\xBB\xBF" || b.endsWith('\n') || b.endsWith('\r');
    };

    const qsizetype sectionIndex = findSection(text, section);
    if (sectionIndex < 0) {
        if (!endsLine(bytes))
            bytes += eol;
        bytes += encodeFor(text, sectionLine) + eol + encodeFor(text, keyLine) + eol;
    } else if (const qsizetype keyIndex = findKey(text, sectionIndex, key); keyIndex >= 0) {
        const ProfileLine& line = text.lines[keyIndex];
        // The whole line up to its line end is replaced: "  copies = 1" followed by CR LF, written
        // with the key Copies and the value 2, becomes "Copies=2" with the same CR LF and no
        // indent.
        bytes.replace(line.start, line.contentEnd - line.start, encodeFor(text, keyLine));
    } else {
        const ProfileLine& after = text.lines[lastEntry(text, sectionIndex)];
        QByteArray insert = encodeFor(text, keyLine) + eol;
        if (after.end == after.contentEnd)
            insert.prepend(eol); // the entry is the file's last line and has no line end
        bytes.insert(after.end, insert);
    }
    if (legacy) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(text.hasBom ? 3 : 0);
        // Bytes 0xC3 0xA9 are two characters in Windows-1252 but a single one in UTF-8. Pure ASCII
        // text reads alike in both and needs no marker.
        if (hasHighByte(body) && isValidUtf8(body)) {
            // Read as UTF-8, the untouched high bytes would change their meaning.
            if (!endsLine(bytes))
                bytes += eol;
            // In the marker 0xAB follows a space, which is never valid UTF-8, so the next parse
            // takes the file as Windows-1252 again and, while the marker stays, no second one is
            // added.
            bytes += QByteArray(LegacyMarker) + eol;
        }
    }
    return bytes;
}

// Counts the parseProfile() calls of this process, including the one or two that each applyWrite()
// makes.
quint64 parseCount()
{
    return g_parses.load();
}

} // namespace colvane::profile::detail

#include "platform/profilelines.h"

#include <QStringDecoder>

namespace colvane::profile::detail {

namespace {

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

QString decodeLine(const QByteArray& bytes, qsizetype start, qsizetype end, bool utf8)
{
    const QByteArrayView view(bytes.constData() + start, end - start);
    if (utf8)
        return QString::fromUtf8(view);
    return decodeWindows1252(view);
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

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text.append(code >= 0x80 && code < 0xA0 ? QChar(HighControls[code - 0x80]) : QChar(code));
    }
    return text;
}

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

ProfileText parseProfile(const QByteArray& bytes)
{
    ProfileText text;
    qsizetype pos = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.hasBom = true;
        pos = 3;
    }
    text.utf8 = isValidUtf8(bytes.mid(pos));
    bool lineEndSeen = false;
    const qsizetype size = bytes.size();
    while (pos < size) {
        ProfileLine line;
        line.start = pos;
        qsizetype i = pos;
        while (i < size && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        line.contentEnd = i;
        if (i < size) {
            const qsizetype eolLength =
                (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
            if (!lineEndSeen) {
                text.lineEnd = bytes.mid(i, eolLength);
                lineEndSeen = true;
            }
            i += eolLength;
        }
        line.end = i;
        pos = i;

        const QString content =
            trimBlanks(decodeLine(bytes, line.start, line.contentEnd, text.utf8));
        if (content.startsWith(QLatin1Char(';'))) {
            line.kind = LineKind::Comment;
        } else if (content.startsWith(QLatin1Char('['))) {
            line.kind = LineKind::Section;
            qsizetype close = content.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = content.size();
            line.name = trimBlanks(QStringView(content).mid(1, close - 1));
        } else if (const qsizetype equals = content.indexOf(QLatin1Char('=')); equals >= 0) {
            line.kind = LineKind::Key;
            line.name = trimBlanks(QStringView(content).left(equals));
            line.value = unquote(trimBlanks(QStringView(content).mid(equals + 1)));
        }
        text.lines.append(line);
    }
    return text;
}

qsizetype findSection(const ProfileText& text, const QString& section)
{
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const ProfileLine& line = text.lines[i];
        if (line.kind == LineKind::Section && line.name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype findKey(const ProfileText& text, qsizetype sectionIndex, const QString& key)
{
    for (qsizetype i = sectionIndex + 1; i < text.lines.size(); ++i) {
        const ProfileLine& line = text.lines[i];
        if (line.kind == LineKind::Section)
            break;
        if (line.kind == LineKind::Key && line.name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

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

} // namespace colvane::profile::detail

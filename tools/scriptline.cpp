// SPDX-License-Identifier: MIT
#include "tools/scriptline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <array>

namespace colvane {

namespace {
// Turns one script line into up to three UTF-8 texts, or into a reason why it cannot be used.
// parse trims the line, sorts out blanks and comments, and tries parseFast, which reports no
// errors: it returns false for whatever it does not handle, and parseSlowly then starts again from
// the same bytes with Qt's JSON reader and words the message. Both ways fill the same item buffers
// and presence marks and end in checkedCall, so a change to what one accepts must be matched in
// the other. parseScriptLine copies the outcome into texts that outlive the parser.
const char* itemName(int index)
{
    switch (index) {
    case 0:
        return "the method (item 1)";
    case 1:
        return "item 2";
    default:
        return "item 3";
    }
}

// One text for both ways of parsing, so that the same mistake reads the same whichever of them
// finds it.
QString notAnArray()
{
    return QStringLiteral("a JSON array of 1 to 3 strings or nulls is expected");
}

bool isBlank(char c) // as QByteArray::trimmed
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrower than isBlank: a vertical tab or form feed may surround the array but is no JSON blank
// inside it, so there it makes parseFast give up.
bool isJsonBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (p + 4 <= end), or -1.
int hex4(const char* p)
{
    // Four digits give at most 0xFFFF, so -1 cannot be mistaken for a value. "20AC" runs through
    // 2, 32, 522 and 8364, which is U+20AC.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes the shortest form for the range that c falls in: U+20AC becomes E2 82 AC. Nothing is
// checked here; the caller must pass no surrogate and nothing above U+10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at p (a byte >= 0x80), or 0.
size_t utf8Length(const unsigned char* p, const unsigned char* end)
{
    // Tests the bound before reading, so a sequence cut off by the end of the line counts as
    // malformed and is not read past.
    const auto cont = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII characters.
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        return cont(1) ? 2 : 0;
    if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0))
            return 0; // overlong or a surrogate
        return 3;
    }
    if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90))
            return 0; // overlong or beyond U+10FFFF
        return 4;
    }
    // Left over are stray continuation bytes (80 to BF), C0, C1 and F5 to FF, none of which can
    // start a sequence.
    return 0;
}

// The bytes that a JSON string holds as they are: ASCII from U+0020 up, but for '"' and '\\'.
constexpr std::array<bool, 256> PlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

bool isPlain(char c)
{
    // char may be signed; without the cast a byte from 0x80 up would be a negative index.
    return PlainBytes[static_cast<unsigned char>(c)];
}

// A JSON string from just after its opening quote; p is left after the closing quote.
// False for anything the full parser is to judge.
bool readString(const char*& p, const char* end, std::string& out)
{
    // The buffer still holds the text of an earlier line. When false is returned it is left half
    // filled, which does no harm as parseSlowly writes the items again.
    out.clear();
    while (p < end) {
        // Plain bytes are appended as one run rather than singly; the loop then deals with the one
        // byte that ended the run.
        const char* run = p;
        while (p < end && isPlain(*p))
            ++p;
        out.append(run, size_t(p - run));
        if (p >= end)
            return false;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            const size_t n = utf8Length(reinterpret_cast<const unsigned char*>(p),
                                        reinterpret_cast<const unsigned char*>(end));
            if (n == 0)
                return false;
            out.append(p, n);
            p += n;
            continue;
        }
        // A backslash.
        if (++p >= end)
            return false;
        switch (*p++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            if (end - p < 4)
                return false;
            const int unit = hex4(p);
            p += 4;
            // A low surrogate without a high one before it is no character, and bad hex digits
            // give -1; both are left to the full parser.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate needs a second escape right behind it: six bytes, backslash,
                // 'u' and four digits.
                if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                    return false;
                const int low = hex4(p + 2);
                // The lower bound also catches the -1 of bad digits.
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                p += 6;
                appendUtf8(out,
                           0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            } else {
                appendUtf8(out, char32_t(unit));
            }
            break;
        }
        default:
            return false;
        }
    }
    return false;
}
} // namespace

// Returns the kind so that callers can store the reason and leave in one statement. A later line
// that parses well does not clear the reason, so it means something only after Malformed.
ScriptLineParser::Kind ScriptLineParser::malformed(const QString& why)
{
    m_why = why;
    return Kind::Malformed;
}

ScriptLineParser::Kind ScriptLineParser::checkedCall()
{
    // An item that is not present may still hold text from an earlier line, so its mark is tested
    // first. The search covers the string's full length, not just up to the first zero byte.
    for (int i = 0; i < 3; ++i)
        if (m_present[i] && m_items[i].find('\0') != std::string::npos)
            return malformed(QStringLiteral("%1 holds U+0000 (\\u0000), which no builder text "
                                            "can hold")
                                 .arg(QLatin1String(itemName(i))));
    return Kind::Call;
}

// Expects p at the opening bracket, which parse has checked. Items and marks may be partly set
// when it returns false.
bool ScriptLineParser::parseFast(const char* p, const char* end)
{
    ++p; // '['
    for (int index = 0;; ++index) {
        while (p < end && isJsonBlank(*p))
            ++p;
        // Reached with index 3 only after a third comma. Giving up lets the full parser count the
        // items for its message.
        if (index >= 3 || p >= end)
            return false;
        if (*p == '"') {
            if (!readString(++p, end, m_items[index]))
                return false;
            m_present[index] = true;
        } else if (end - p >= 4 && p[0] == 'n' && p[1] == 'u' && p[2] == 'l' && p[3] == 'l') {
            // The method cannot be omitted. For items 2 and 3 a null just leaves the mark false,
            // the same as a missing item.
            if (index == 0)
                return false;
            p += 4;
        } else {
            // Also the way out for "[]" and for a comma right before the closing bracket.
            return false;
        }
        while (p < end && isJsonBlank(*p))
            ++p;
        if (p >= end)
            return false;
        if (*p == ']') {
            ++p;
            break;
        }
        if (*p != ',')
            return false;
        ++p;
    }
    while (p < end && isJsonBlank(*p))
        ++p;
    // Anything but blanks after the closing bracket makes the line unfit for this path.
    return p == end;
}

ScriptLineParser::Kind ScriptLineParser::parse(const char* data, size_t size)
{
    const char* begin = data;
    const char* end = data + size;
    // Moves two pointers instead of copying, so the common line is read straight from the caller's
    // bytes.
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    if (begin == end || *begin == '#')
        return Kind::Skip;
    if (*begin != '[')
        return malformed(notAnArray());
    // Marks from the line before would otherwise show its parameters as given in this one.
    m_present[0] = m_present[1] = m_present[2] = false;
    if (parseFast(begin, end))
        return checkedCall();
    return parseSlowly(begin, size_t(end - begin));
}

ScriptLineParser::Kind ScriptLineParser::parseSlowly(const char* data, size_t size)
{
    // parseFast may have marked items before it gave up. The trimming and first checks are
    // repeated too, as this method can be called without parse.
    m_present[0] = m_present[1] = m_present[2] = false;
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return Kind::Skip;
    if (!line.startsWith('['))
        return malformed(notAnArray());
    // JSON allows no raw control character; a NUL byte would also end a C text unseen.
    if (line.contains('\0'))
        return malformed(
            QStringLiteral("the line holds a raw NUL byte, which JSON does not allow"));
    QJsonParseError error;
    // Qt's JSON reader drops a raw U+FEFF even inside a string; the escape keeps it.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(line).replace("\xEF\xBB\xBF", "\\ufeff"), &error);
    if (error.error != QJsonParseError::NoError)
        return malformed(QStringLiteral("not valid JSON (%1 at offset %2)")
                             .arg(error.errorString())
                             .arg(error.offset));
    if (!document.isArray())
        return malformed(notAnArray());
    const QJsonArray items = document.array();
    if (items.isEmpty() || items.size() > 3)
        return malformed(
            QStringLiteral("the array has %1 items; 1 to 3 are expected").arg(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        // A null passes through both tests and stays unmarked, which is how an omitted parameter
        // is told from an empty text.
        if (item.isString()) {
            m_items[i] = item.toString().toStdString();
            m_present[i] = true;
        } else if (!item.isNull()) {
            return malformed(
                QStringLiteral("%1 is neither a string nor null").arg(QLatin1String(itemName(i))));
        }
    }
    if (!m_present[0])
        return malformed(QStringLiteral("the method (item 1) must be a string"));
    return checkedCall();
}

ScriptLine parseScriptLine(const QByteArray& line)
{
    ScriptLineParser parser;
    ScriptLine out;
    out.kind = parser.parse(line);
    if (out.kind == ScriptLine::Kind::Malformed)
        out.why = parser.why();
    if (out.kind != ScriptLine::Kind::Call)
        return out;
    // Makes its own copy of the item, since the parser and its buffers end with this function. The
    // size is passed on, so the length need not be searched for.
    const auto text = [&parser](int i) -> std::optional<QString> {
        if (!parser.item(i))
            return std::nullopt;
        return QString::fromUtf8(parser.item(i), qsizetype(parser.itemSize(i)));
    };
    // Item 0 can be dereferenced because neither way of parsing returns Call without a method.
    out.call = {*text(0), text(1), text(2)};
    return out;
}

} // namespace colvane

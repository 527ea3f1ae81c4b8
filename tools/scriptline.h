// SPDX-License-Identifier: MIT
#pragma once
// One line of a colvane-run script: a JSON array of one to three items, each a string or
// null (method, second and third parameter). A missing item or null is an omitted
// parameter; "" is an empty text. Blank lines and lines starting with '#' are skipped.
//
// ScriptLineParser reads the common shape (strings with the usual escapes, nulls, plain
// blanks) in one pass into its own UTF-8 buffers; any other line goes to a full JSON
// parser, which gives the same items or says exactly what is wrong.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace colvane {

class ScriptLineParser
{
public:
    enum class Kind { Skip, Call, Malformed };

    Kind parse(const char* data, size_t size);
    Kind parse(const QByteArray& line) { return parse(line.constData(), size_t(line.size())); }

    // After a Call: item 0 (the method), 1 and 2 as NUL-terminated UTF-8, or nullptr when
    // omitted; valid until the next parse. No item holds U+0000: a line with a raw NUL byte
    // or a "\u0000" is Malformed, as a C text would end there.
    const char* item(int index) const
    {
        return m_present[index] ? m_items[index].c_str() : nullptr;
    }
    size_t itemSize(int index) const { return m_items[index].size(); }
    // After Malformed: what is wrong with the line.
    const QString& why() const { return m_why; }

    // Only the full JSON parser (for comparing the two).
    Kind parseSlowly(const char* data, size_t size);

private:
    bool parseFast(const char* begin, const char* end);
    Kind malformed(const QString& why);
    Kind checkedCall(); // Call, or Malformed when an item holds U+0000

    std::string m_items[3];
    bool m_present[3] = {false, false, false};
    QString m_why;
};

struct ScriptCall
{
    QString method;
    std::optional<QString> param2;
    std::optional<QString> param3;
};

struct ScriptLine
{
    using Kind = ScriptLineParser::Kind;
    Kind kind = Kind::Skip;
    ScriptCall call;
    QString why; // Malformed only: what is wrong with the line
};

// The parser's result as texts.
ScriptLine parseScriptLine(const QByteArray& line);

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "ui/listformat.h"

namespace colvane {

namespace {
// Reads a list format string from left to right into one ListColumn per column, and stops at the
// first mistake with a message that names the column. Reader is the cursor that parseListFormat
// and readAlignment share, so each step starts where the last one stopped. The order within a
// column is fixed: width, alignment, border and resize marks, heading between '~', picture between
// '@'. For example "40L(2)|M~Name~C@s20@" is 40 wide, left with indent 2, bordered, resizable,
// headed "Name" in the center, with picture "s20".
class Reader
{
public:
    explicit Reader(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this is a null character, which matches no symbol of the format, so callers can
    // compare without testing for the end first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    // Counted from 1, for messages.
    int position() const { return m_pos + 1; }
    void skip() { ++m_pos; }

    bool readNumber(int* value)
    {
        // Takes at most six digits, so the number cannot overflow an int. In "1234567L" the 7 is
        // left over and then fails as an alignment.
        const int start = m_pos;
        while (!atEnd() && peek().isDigit() && m_pos - start < 6)
            ++m_pos;
        if (m_pos == start)
            return false;
        *value = m_text.mid(start, m_pos - start).toInt();
        return true;
    }
    // Text up to the next `close`, which is consumed; false when there is none.
    bool readUntil(QChar close, QString* out)
    {
        // The text may be empty ("~~") but cannot contain the closing character, as there is no
        // escape for it. Without a close the position does not move.
        const qsizetype end = m_text.indexOf(close, m_pos);
        if (end < 0)
            return false;
        *out = m_text.mid(m_pos, end - m_pos);
        m_pos = int(end) + 1;
        return true;
    }

private:
    // A reference, so the text must outlive the reader.
    const QString& m_text;
    int m_pos = 0;
};

bool alignmentOf(QChar c, ListAlign* align)
{
    // Either case is accepted; `align` is left alone when the letter is unknown.
    switch (c.toUpper().unicode()) {
    case 'L':
        *align = ListAlign::Left;
        return true;
    case 'R':
        *align = ListAlign::Right;
        return true;
    case 'C':
        *align = ListAlign::Center;
        return true;
    case 'D':
        *align = ListAlign::Decimal;
        return true;
    default:
        return false;
    }
}

// Alignment letter with an optional "(indent)".
bool readAlignment(Reader& r, ListAlign* align, int* indent)
{
    if (!alignmentOf(r.peek(), align))
        return false;
    r.skip();
    *indent = 0;
    if (r.peek() == QLatin1Char('(')) {
        r.skip();
        // Once a bracket is open, both the number and the closing bracket are required. The reader
        // stays where it failed, so for "10L(x" the message points at character 5.
        if (!r.readNumber(indent) || r.peek() != QLatin1Char(')'))
            return false;
        r.skip();
    }
    return true;
}
} // namespace

Result<QList<ListColumn>> parseListFormat(const QString& format)
{
    using R = Result<QList<ListColumn>>;
    QList<ListColumn> columns;
    Reader r(format);
    // Each pass consumes at least one digit of a width or fails, so the loop comes to an end.
    while (!r.atEnd()) {
        ListColumn column;
        const int columnStart = r.position();
        if (!r.readNumber(&column.widthUnits))
            return R::failure(QStringLiteral("column %1: a width is expected at character %2")
                                  .arg(columns.size() + 1)
                                  .arg(columnStart));
        if (!readAlignment(r, &column.align, &column.indentUnits))
            return R::failure(QStringLiteral("column %1: an alignment is expected at character %2")
                                  .arg(columns.size() + 1)
                                  .arg(r.position()));
        // The marks may come in any order and be repeated; the first other character ends them and
        // is left for the next step.
        for (bool more = true; more && !r.atEnd();) {
            const QChar c = r.peek();
            if (c == QLatin1Char('|'))
                column.rightBorder = true;
            else if (c.toUpper() == QLatin1Char('M'))
                column.resizable = true;
            else
                more = false;
            if (more)
                r.skip();
        }
        if (r.peek() == QLatin1Char('~')) {
            r.skip();
            if (!r.readUntil(QLatin1Char('~'), &column.heading))
                return R::failure(QStringLiteral("column %1: the heading is not closed by '~'")
                                      .arg(columns.size() + 1));
            // The heading's alignment can be left out only at the end of the format or before a
            // picture. If another column follows directly, as in "10L~A~20R", the 2 is refused as
            // an alignment.
            if (!r.atEnd() && r.peek() != QLatin1Char('@') &&
                !readAlignment(r, &column.headingAlign, &column.headingIndentUnits))
                return R::failure(
                    QStringLiteral("column %1: a heading alignment is expected at character %2")
                        .arg(columns.size() + 1)
                        .arg(r.position()));
        }
        if (r.peek() == QLatin1Char('@')) {
            r.skip();
            if (!r.readUntil(QLatin1Char('@'), &column.picture))
                return R::failure(QStringLiteral("column %1: the picture is not closed by '@'")
                                      .arg(columns.size() + 1));
        }
        columns.append(column);
    }
    // Only an empty format gets here without a column.
    if (columns.isEmpty())
        return R::failure(QStringLiteral("the list format has no column"));
    return columns;
}

} // namespace colvane

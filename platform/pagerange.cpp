// SPDX-License-Identifier: MIT
#include "platform/pagerange.h"

#include <algorithm>
#include <climits>

namespace colvane {

namespace {

// Turns page lists such as "1-3, 7" into sorted, merged spans and answers from them which pages
// are selected. `parse` makes one span per comma part, then sorts and joins them; `select`,
// `toString` and `operator==` rely on that normal form. The every-page case is a flag without
// spans, so the queries test it before they look at any span.
bool parseNumber(QStringView text, int& out)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Refusing values below 1 also catches a doubled dash: "5--7" leaves "-7" here.
    if (!ok || n < 1)
        return false;
    out = n;
    return true;
}

} // namespace

PageRange PageRange::pages(int first, int last)
{
    PageRange range;
    range.m_all = false;
    if (first < 1)
        first = 1;
    // A reversed range adds no span, and with `m_all` off it selects nothing: `pages(5, 3)` holds
    // no page, while `pages(-2, 3)` becomes 1-3.
    if (last >= first)
        range.m_spans.append({first, last});
    return range;
}

Result<PageRange> PageRange::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return PageRange();
    QList<Span> spans;
    for (QStringView part : QStringView(trimmed).split(u',')) {
        part = part.trimmed();
        // Stray commas are tolerated, so "1,,3" parses; a lone "," ends with no spans and fails
        // after the loop.
        if (part.isEmpty())
            continue;
        Span span;
        // Only the first dash splits: "1-3-5" leaves "3-5" as the end, which `parseNumber`
        // refuses.
        const qsizetype dash = part.indexOf(u'-');
        bool ok = true;
        if (dash < 0) {
            ok = parseNumber(part, span.first);
            span.last = span.first;
        } else {
            const QStringView from = part.first(dash).trimmed();
            const QStringView to = part.sliced(dash + 1).trimmed();
            if (from.isEmpty() && to.isEmpty())
                ok = false;
            // The comma expression fills in the missing bound and yields true: "-4" becomes 1 to
            // 4, "5-" becomes 5 to INT_MAX.
            if (ok)
                ok = from.isEmpty() ? (span.first = 1, true) : parseNumber(from, span.first);
            if (ok)
                ok = to.isEmpty() ? (span.last = INT_MAX, true) : parseNumber(to, span.last);
            if (ok && span.last < span.first)
                ok = false;
        }
        if (!ok)
            return Result<PageRange>::failure(
                QStringLiteral("\"%1\" is not a page number or a range of pages")
                    .arg(part.toString()));
        spans.append(span);
    }
    if (spans.isEmpty())
        return Result<PageRange>::failure(QStringLiteral("No pages are given"));
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    PageRange range;
    range.m_all = false;
    for (const Span& s : spans) {
        // Touching spans join too: "4, 1-3, 5-" sorts to 1-3, 4, 5- and ends as the single span
        // "1-". INT_MAX is tested first because adding 1 to it would overflow.
        if (!range.m_spans.isEmpty() &&
            (range.m_spans.back().last == INT_MAX || s.first <= range.m_spans.back().last + 1))
            range.m_spans.back().last = std::max(range.m_spans.back().last, s.last);
        else
            range.m_spans.append(s);
    }
    return range;
}

bool PageRange::contains(int pageNumber) const
{
    if (m_all)
        return pageNumber >= 1;
    for (const Span& s : m_spans)
        if (pageNumber >= s.first && pageNumber <= s.last)
            return true;
    return false;
}

QList<int> PageRange::select(int pageCount) const
{
    QList<int> out;
    if (m_all) {
        out.reserve(std::max(pageCount, 0));
        for (int p = 1; p <= pageCount; ++p)
            out.append(p);
        return out;
    }
    // The page count bounds open ends: "5-" of 7 pages gives 5, 6, 7. Disjoint spans keep pages
    // from repeating.
    for (const Span& s : m_spans)
        for (int p = s.first; p <= std::min(s.last, pageCount); ++p)
            out.append(p);
    return out;
}

QString PageRange::toString() const
{
    if (m_all)
        return QString();
    QStringList parts;
    for (const Span& s : m_spans) {
        if (s.last == INT_MAX)
            parts.append(QString::number(s.first) + QLatin1Char('-'));
        else if (s.last == s.first)
            parts.append(QString::number(s.first));
        else
            parts.append(QStringLiteral("%1-%2").arg(s.first).arg(s.last));
    }
    return parts.join(QLatin1Char(','));
}

bool PageRange::operator==(const PageRange& other) const
{
    if (m_all != other.m_all || m_spans.size() != other.m_spans.size())
        return false;
    // Comparing span by span suffices because parsing merges: "1-3,4" equals "1-4".
    for (qsizetype i = 0; i < m_spans.size(); ++i)
        if (m_spans[i].first != other.m_spans[i].first || m_spans[i].last != other.m_spans[i].last)
            return false;
    return true;
}

} // namespace colvane

// SPDX-License-Identifier: MIT
#pragma once
// A set of page numbers (from 1) as a person writes it: "1-3, 7", "5-", "-4", "all" or "".
// Pages are kept as sorted, disjoint ranges; the order in which the user wrote them is not
// kept (a report prints in page order). "" and "all" select every page.
#include "platform/status.h"

#include <QList>
#include <QString>

namespace colvane {

class PageRange
{
public:
    struct Span
    {
        int first = 1; // page numbers, from 1; last >= first
        int last = 1;
    };

    PageRange() = default; // every page
    static PageRange pages(int first, int last);
    // Parses the text; an error names the part that is not a page number or range.
    static Result<PageRange> parse(const QString& text);

    bool isAll() const { return m_all; }
    bool contains(int pageNumber) const;
    // The first page it holds (1 for every page).
    int firstPage() const { return m_all || m_spans.isEmpty() ? 1 : m_spans.first().first; }
    // The selected pages of a report of `pageCount` pages, in order.
    QList<int> select(int pageCount) const;
    // The canonical text: "" for every page, else "1-3,7" (an open end as "5-").
    QString toString() const;

    bool operator==(const PageRange& other) const;

private:
    bool m_all = true;
    QList<Span> m_spans; // sorted, disjoint, not touching; last may be INT_MAX (open end)
};

} // namespace colvane

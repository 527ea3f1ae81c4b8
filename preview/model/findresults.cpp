// SPDX-License-Identifier: MIT
#include "preview/model/findresults.h"

#include <algorithm>

namespace colvane {

// The strict order behind each binary search here. Length and box take no part, so two hits with
// the same page, text and start count as the same match.
bool findHitBefore(const FindHit& a, const FindHit& b)
{
    if (a.page != b.page)
        return a.page < b.page;
    if (a.text != b.text)
        return a.text < b.text;
    return a.start < b.start;
}

void FindResults::begin(int startPage, int totalPages)
{
    clear();
    m_active = true;
    m_totalPages = std::max(0, totalPages);
    // The start page is forced into the report: 15 of 12 pages becomes 12, and an empty report
    // gives 1.
    m_startPage = std::clamp(startPage, 1, std::max(1, m_totalPages));
}

void FindResults::clear()
{
    *this = FindResults();
}

void FindResults::add(const QList<FindHit>& hits, int searchedUpTo)
{
    if (!m_active || m_finished || m_stopped)
        return;
    // The search only moves forward, so a smaller page number means it went past the end. From
    // page 5 of 12, a batch up to 12 followed by one up to 3 sets the flag.
    if (m_searchedUpTo != 0 && searchedUpTo < m_searchedUpTo)
        m_wrapped = true;
    // The very first batch may already lie beyond the wrap: start page 11, first report up to page
    // 2.
    if (m_searchedUpTo == 0 && searchedUpTo < m_startPage)
        m_wrapped = true;
    m_searchedUpTo = searchedUpTo;
    // This return comes after the progress update, since an empty batch still widens the range
    // that step() may cross.
    if (hits.isEmpty())
        return;
    // Taken as a copy, because the insertions below shift indexes and may move the list's storage.
    const FindHit currentHit = m_current >= 0 ? m_hits.at(m_current) : FindHit{};
    for (const FindHit& hit : hits) {
        const auto at = std::lower_bound(m_hits.begin(), m_hits.end(), hit, findHitBefore);
        if (at != m_hits.end() && !findHitBefore(hit, *at))
            continue; // already known
        m_hits.insert(at, hit);
    }
    if (m_current < 0) {
        // The first match at or after the start page, the one the search found first.
        const FindHit& first = hits.constFirst();
        m_current = int(std::lower_bound(m_hits.begin(), m_hits.end(), first, findHitBefore) -
                        m_hits.begin());
    } else {
        // Finds the same match again after the insertions. If a hit on page 2 is inserted before a
        // current hit on page 9, the index goes from 0 to 1 and the selection stays on page 9.
        m_current = int(std::lower_bound(m_hits.begin(), m_hits.end(), currentHit, findHitBefore) -
                        m_hits.begin());
    }
}

void FindResults::finish()
{
    if (!m_active)
        return;
    m_finished = true;
    m_wrapped = true;
    m_searchedUpTo = m_startPage > 1 ? m_startPage - 1 : m_totalPages;
}

void FindResults::stop()
{
    if (m_active && !m_finished)
        m_stopped = true;
}

const FindHit* FindResults::current() const
{
    // The pointer leads into m_hits, so it must not be kept across add(), begin() or clear().
    return m_current >= 0 && m_current < m_hits.size() ? &m_hits.at(m_current) : nullptr;
}

bool FindResults::covered(int page) const
{
    if (m_finished)
        return true;
    if (m_searchedUpTo == 0)
        return false;
    if (!m_wrapped)
        return page >= m_startPage && page <= m_searchedUpTo;
    // After the wrap two stretches are covered. From page 5 of 12 with page 2 searched last, these
    // are 5 to 12 and 1 to 2, while 3 and 4 are still open.
    return page >= m_startPage || page <= m_searchedUpTo;
}

bool FindResults::pagesCovered(int firstPage, int lastPage) const
{
    for (int p = firstPage; p <= lastPage; ++p)
        if (!covered(p))
            return false;
    return true;
}

bool FindResults::step(bool forward)
{
    if (m_current < 0)
        return false;
    const int last = int(m_hits.size()) - 1;
    // Past either end the target is the match at the other end; whether that jump is allowed is
    // decided below.
    const int target =
        forward ? (m_current < last ? m_current + 1 : 0) : (m_current > 0 ? m_current - 1 : last);
    const int page = m_hits.at(m_current).page;
    const int targetPage = m_hits.at(target).page;
    // Every page on the way to the target, in the direction of travel, must have been
    // searched: none of them can hold a match still to come.
    const bool wraps = forward ? target <= m_current : target >= m_current;
    const int from = forward ? page : targetPage;
    const int to = forward ? targetPage : page;
    // From page 5 of 12 with hits on pages 6 and 9, Next on page 9 needs pages 9 to 12 and 1 to 6.
    // It returns false until page 4 is searched, as a hit on pages 1 to 4 would have to come
    // first.
    const bool searched =
        wraps ? pagesCovered(from, m_totalPages) && pagesCovered(1, to) : pagesCovered(from, to);
    if (!searched || target == m_current)
        return false;
    m_current = target;
    return true;
}

bool FindResults::next()
{
    return step(true);
}

bool FindResults::previous()
{
    return step(false);
}

QList<FindHit> FindResults::hitsOnPage(int page) const
{
    FindHit probe;
    probe.page = page;
    // Text indexes start at 0, so -1 sorts before each real hit of the page and the search lands
    // on its first one.
    probe.text = -1;
    auto it = std::lower_bound(m_hits.begin(), m_hits.end(), probe, findHitBefore);
    QList<FindHit> out;
    for (; it != m_hits.end() && it->page == page; ++it)
        out.append(*it);
    return out;
}

void FindResults::setBoxes(int page, const QList<QRectF>& boxesMm)
{
    FindHit probe;
    probe.page = page;
    probe.text = -1;
    auto it = std::lower_bound(m_hits.begin(), m_hits.end(), probe, findHitBefore);
    // Boxes are paired by position, so they must be measured from the page's present hits. Surplus
    // boxes are ignored, and hits without one keep what they had. Writing in place is fine because
    // the order ignores boxes.
    for (qsizetype i = 0; it != m_hits.end() && it->page == page && i < boxesMm.size(); ++it, ++i)
        it->boxMm = boxesMm.at(i);
}

QString FindResults::statusText() const
{
    if (!m_active)
        return {};
    if (m_hits.isEmpty())
        return m_finished  ? QStringLiteral("No matches")
               : m_stopped ? QStringLiteral("Stopped: no matches so far")
                           : QStringLiteral("Searching...");
    // add() picks a current match with the first hit, so the left number is at least 1 here.
    const QString shown = QStringLiteral("%1 of %2").arg(m_current + 1).arg(m_hits.size());
    return m_finished  ? shown
           : m_stopped ? shown + QStringLiteral(" found before stopping")
                       : shown + QStringLiteral(" found so far");
}

} // namespace colvane

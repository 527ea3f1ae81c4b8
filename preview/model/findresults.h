// SPDX-License-Identifier: MIT
#pragma once
// The matches of one find in the preview, as they arrive from the page search: kept in page
// order (page, then text, then position), with the current match, the "n of m" text and the
// matches of one page for highlighting. A search runs from a start page to the last page and
// then from page 1 up to the start page; Next and Previous wrap only once the pages that lie
// between the ends have been searched, so they never skip a match that is still to come.
#include <QList>
#include <QRectF>
#include <QString>

namespace colvane {

struct FindHit
{
    int page = 0;   // from 1
    int text = 0;   // index of the text on its page
    int start = 0;  // first character of the match in that text
    int length = 0; // characters matched
    QRectF boxMm;   // the match's box on the sheet, in form millimetres
    bool operator==(const FindHit&) const = default;
};

bool findHitBefore(const FindHit& a, const FindHit& b); // page order

class FindResults
{
public:
    // Starts a new find from `startPage` of a report of `totalPages` pages: no matches yet.
    void begin(int startPage, int totalPages);
    // Matches of the pages searched since the last call, in search order; `searchedUpTo` is
    // the last page searched so far (the search then continues after it, wrapping at the end).
    void add(const QList<FindHit>& hits, int searchedUpTo);
    void finish(); // every page is searched
    void stop();   // the search was cancelled: the matches found so far stay
    void clear();  // no find: nothing is shown

    bool active() const { return m_active; }
    bool searching() const { return m_active && !m_finished && !m_stopped; }
    bool finished() const { return m_finished; }
    int count() const { return int(m_hits.size()); }
    int currentIndex() const { return m_current; } // -1 while there is none
    const FindHit* current() const;
    const QList<FindHit>& hits() const { return m_hits; }

    // Moves to the next (previous) match in page order; false when there is none to go to.
    bool next();
    bool previous();
    // The matches on one page, in order.
    QList<FindHit> hitsOnPage(int page) const;
    // Sets the boxes of the matches on one page (as many as hitsOnPage gives, in its order).
    void setBoxes(int page, const QList<QRectF>& boxesMm);
    // "" without a find; "Searching...", "No matches", "3 of 12 found so far", "3 of 12";
    // after stop(): "Stopped: no matches so far", "3 of 12 found before stopping".
    QString statusText() const;

private:
    bool covered(int page) const;                         // page already searched
    bool pagesCovered(int firstPage, int lastPage) const; // every one of them (none: true)
    bool step(bool forward);                              // next() or previous()

    bool m_active = false;
    bool m_finished = false;
    bool m_stopped = false;
    int m_startPage = 1;
    int m_totalPages = 0;
    int m_searchedUpTo = 0; // last page searched; 0 before the first
    bool m_wrapped = false; // the search went past the last page
    QList<FindHit> m_hits;
    int m_current = -1;
};

} // namespace colvane

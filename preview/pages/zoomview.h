// SPDX-License-Identifier: MIT
#pragma once
// The zoom view (control 102): the report's pages one below the other at the zoomed size,
// a gap between them, scrolled continuously with its scroll bars and the wheel. Only the
// pages in sight exist as widgets (a ZoomPageWidget each, made as a page scrolls into view
// and dropped with its selection as it leaves), so a report of any length costs what its
// visible pages cost. The scroll position is in device-independent pixels of the stacked
// pages (page p's top at pageTop(p)), held in the scroll bars' int range.
//
// The current page follows the scroll position: the page under a probe line a quarter of the
// view (at most half a page) below the top edge, the last page at the end of the range.
// currentPageChanged() tells when scrolling moved it; showPage() puts a page's top at the
// top of the view and makes it current without that signal. A click on a page (not a
// drag) is pageClicked(); a drag selects texts on that one page.
#include "preview/pages/highlight.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <functional>

namespace colvane {

class ZoomPageWidget;

class ZoomView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ZoomView(QWidget* parent = nullptr);

    // The report: `pageCount` pages, `pageFile(p)` naming page p (1-based). Drops the pages shown.
    void setPages(int pageCount, std::function<QString(int)> pageFile);
    int pageCount() const { return m_pageCount; }
    // The displayed size of every page and the gap between two; the current page keeps its
    // place in the view (the same share of it above the top edge).
    void setPageSize(const QSize& size, int gap);
    QSize pageSize() const { return m_pageSize; }
    int gap() const { return m_gap; }

    qint64 pageTop(int page) const; // in the stacked pages
    int pageAt(qint64 y) const;     // the page at height y (a gap counts to the page above)
    int currentPage() const { return m_current; }
    void showPage(int page);
    // Scrolls the least that brings `boxPx` of `page` (page coordinates) with `margin` into
    // view; the current page stays as it is.
    void ensureVisible(int page, const QRectF& boxPx, int margin);

    // The widget of `page` while it is in sight, else nullptr.
    ZoomPageWidget* pageWidget(int page) const { return m_shown.value(page); }
    QList<int> shownPages() const; // ascending
    // Copies the selected texts (of the one page that has a selection); false when none has.
    bool copySelection() const;

Q_SIGNALS:
    void currentPageChanged(int page);
    void pageClicked(int page);
    void shownPagesChanged(); // pages came into sight (they want their highlights)

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollBars();
    void layOutPages();
    int pageFromScroll() const;
    void scrollTo(qint64 y); // without moving the current page

    int m_pageCount = 0;
    std::function<QString(int)> m_pageFile;
    QSize m_pageSize;
    int m_gap = 0;
    int m_current = 1;
    bool m_programScroll = false;
    QHash<int, ZoomPageWidget*> m_shown;
};

} // namespace colvane

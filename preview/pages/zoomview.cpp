// SPDX-License-Identifier: MIT
#include "preview/pages/zoomview.h"

#include "preview/pages/zoompagewidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace colvane {

namespace {

// Scrolls through a column of equally sized pages while keeping widgets only for those in or near
// sight. A page's position follows from its number, the page height and the gap, so no table of
// positions is needed. New sizes or page lists set the scroll bar ranges first, then layOutPages()
// drops widgets out of range and makes the missing ones. Scrolling by the user also updates the
// current page, whereas the view's own scrolling sets m_programScroll and leaves it alone. The
// gaps are painted on the viewport itself.
const QColor GapColour(0xC0, 0xC0, 0xC0);

} // namespace

ZoomView::ZoomView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
}

void ZoomView::setPages(int pageCount, std::function<QString(int)> pageFile)
{
    // These widgets show files of the old list. Deletion is deferred because the call may come
    // from a signal of one of them.
    for (ZoomPageWidget* widget : std::as_const(m_shown)) {
        widget->hide();
        widget->deleteLater();
    }
    m_shown.clear();
    m_pageCount = std::max(pageCount, 0);
    m_pageFile = std::move(pageFile);
    // Keeps the current page number where the new list allows it; with no pages it is 1.
    m_current = std::clamp(m_current, 1, std::max(m_pageCount, 1));
    updateScrollBars();
    layOutPages();
}

qint64 ZoomView::pageTop(int page) const
{
    // With pages 800 high and a gap of 10, page 3 starts at 2 * 810 = 1620. Widening to qint64
    // before multiplying keeps long reports from overflowing int.
    return qint64(std::max(page, 1) - 1) * (m_pageSize.height() + m_gap);
}

// The inverse of pageTop(), with each gap counted to the page above it: at a pitch of 810, y = 805
// gives page 1 and y = 810 gives page 2. The minimum pitch of 1 prevents a division by zero before
// a size is set.
int ZoomView::pageAt(qint64 y) const
{
    const qint64 pitch = std::max(m_pageSize.height() + m_gap, 1);
    return int(std::clamp<qint64>(y / pitch + 1, 1, std::max(m_pageCount, 1)));
}

void ZoomView::setPageSize(const QSize& size, int gap)
{
    const qint64 oldPitch = m_pageSize.height() + m_gap;
    // The reading position as a fraction of the current page's pitch, taken before the size
    // changes because pageTop() depends on it. At pitch 810 and page 3, a value of 2025 is 405
    // below the top, so 0.5; at pitch 1610 the view then scrolls to 3220 + 805 = 4025.
    const double share =
        oldPitch > 0 ? double(verticalScrollBar()->value() - pageTop(m_current)) / oldPitch : 0.0;
    const bool changed = size != m_pageSize || gap != m_gap;
    m_pageSize = size;
    m_gap = std::max(gap, 0);
    // The new range must be in place before scrollTo(), since the scroll bar limits a value to its
    // range.
    updateScrollBars();
    // The fraction is negative when the current page starts below the viewport's top edge; the
    // page is then put at the top.
    if (changed)
        scrollTo(pageTop(m_current) + qint64(std::max(share, 0.0) * (m_pageSize.height() + m_gap)));
    layOutPages();
}

void ZoomView::showPage(int page)
{
    m_current = std::clamp(page, 1, std::max(m_pageCount, 1));
    scrollTo(pageTop(m_current));
    layOutPages();
}

void ZoomView::ensureVisible(int page, const QRectF& boxPx, int margin)
{
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const qint64 top = pageTop(page) + qint64(boxPx.top()) - margin;
    const qint64 bottom = pageTop(page) + qint64(boxPx.bottom()) + margin;
    qint64 y = vertical->value();
    // In a viewport 600 high at y = 0, a box that ends at 1000 with its margin moves y to 400. The
    // top edge is tested afterwards and so wins when the box is taller than the viewport.
    if (bottom > y + viewport()->height())
        y = bottom - viewport()->height();
    if (top < y)
        y = top;
    scrollTo(y);
    const int left = int(boxPx.left()) - margin;
    const int right = int(boxPx.right()) + margin;
    int x = horizontal->value();
    if (right > x + viewport()->width())
        x = right - viewport()->width();
    if (left < x)
        x = left;
    // The old value is restored, not simply set to false, so an enclosing programmatic scroll
    // keeps its mark.
    const bool wasProgram = m_programScroll;
    m_programScroll = true;
    horizontal->setValue(x);
    m_programScroll = wasProgram;
    layOutPages();
}

QList<int> ZoomView::shownPages() const
{
    QList<int> pages = m_shown.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool ZoomView::copySelection() const
{
    // The handlers connected in layOutPages() let only one page hold a selection, so the first one
    // found is the right one.
    for (const ZoomPageWidget* widget : m_shown)
        if (!widget->selectedTexts().isEmpty())
            return widget->copySelection();
    return false;
}

void ZoomView::scrollTo(qint64 y)
{
    const bool wasProgram = m_programScroll;
    m_programScroll = true;
    verticalScrollBar()->setValue(int(std::clamp<qint64>(y, 0, INT_MAX)));
    m_programScroll = wasProgram;
}

void ZoomView::updateScrollBars()
{
    // No gap follows the last page: three pages of 800 with gaps of 10 give 1620 + 800 = 2420, so
    // a view 600 high scrolls to 1820 at most.
    const qint64 total = m_pageCount > 0 ? pageTop(m_pageCount) + m_pageSize.height() : 0;
    const QSize view = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, int(std::clamp<qint64>(total - view.height(), 0, INT_MAX)));
    vertical->setPageStep(std::max(view.height(), 1));
    vertical->setSingleStep(std::max(fontMetrics().height() * 2, 1));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(m_pageSize.width() - view.width(), 0));
    horizontal->setPageStep(std::max(view.width(), 1));
    horizontal->setSingleStep(std::max(fontMetrics().height() * 2, 1));
}

int ZoomView::pageFromScroll() const
{
    const QScrollBar* bar = verticalScrollBar();
    // At the very bottom the last page counts as current even if the probe below would still fall
    // on an earlier one. When everything fits, maximum and value are both 0, and the first test
    // keeps that from meaning the last page.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return std::max(m_pageCount, 1);
    // Looks a little below the top edge, so a page becomes current shortly before it reaches the
    // top. With a viewport of 600, pages of 800 and a gap of 10 the probe is 150, and page 2 takes
    // over at 660.
    const int probe = std::min(viewport()->height() / 4, m_pageSize.height() / 2);
    return pageAt(qint64(bar->value()) + probe);
}

void ZoomView::layOutPages()
{
    const qint64 y = verticalScrollBar()->value();
    const int x = horizontalScrollBar()->value();
    const int height = viewport()->height();
    // With first above last the range is empty: if nothing can be shown, the loops below remove
    // all widgets and make none.
    int first = 1;
    int last = 0;
    if (m_pageCount > 0 && !m_pageSize.isEmpty() && m_pageFile && height > 0) {
        first = pageAt(y);
        last = pageAt(y + height - 1);
    }
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.key() < first || it.key() > last) {
            // Possibly inside its own event: deleted once that returns.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    bool added = false;
    for (int page = first; page <= last; ++page) {
        const QRect geometry(-x, int(pageTop(page) - y), m_pageSize.width(), m_pageSize.height());
        if (geometry.top() >= height)
            break; // only the gap above it is in sight
        ZoomPageWidget* widget = m_shown.value(page);
        if (!widget) {
            widget = new ZoomPageWidget(viewport());
            // Reads the page file at once, so a page is read when it comes into range and again if
            // it returns after its widget was dropped.
            widget->setPageFile(m_pageFile(page), m_pageCount);
            connect(widget, &ZoomPageWidget::clicked, this,
                    [this, page] { Q_EMIT pageClicked(page); });
            connect(widget, &ZoomPageWidget::selectionChanged, this, [this, widget] {
                // One page holds the selection: a drag on another page drops it here.
                if (widget->selectedTexts().isEmpty())
                    return;
                for (ZoomPageWidget* other : std::as_const(m_shown))
                    if (other != widget)
                        other->selectTexts({});
            });
            m_shown.insert(page, widget);
            added = true;
        }
        // Done for kept widgets too, as their place in the viewport depends on the scroll position
        // and page size.
        widget->setGeometry(geometry);
        widget->show();
    }
    viewport()->update();
    // Sent after the loop, when shownPages() already lists the whole new set; dropping pages alone
    // does not send it.
    if (added)
        Q_EMIT shownPagesChanged();
}

void ZoomView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    layOutPages();
    // Reached within setValue(), so the flag set around that call is still in force here.
    if (m_programScroll)
        return;
    const int page = pageFromScroll();
    if (page != m_current) {
        m_current = page;
        Q_EMIT currentPageChanged(page);
    }
}

void ZoomView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The ranges depend on the viewport's size and must be right before the pages are laid out
    // from the scroll values.
    updateScrollBars();
    layOutPages();
}

bool ZoomView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint && m_gap > 0 && !m_pageSize.isEmpty()) {
        // The pages paint themselves; the view paints the gaps between them.
        QPainter painter(viewport());
        const qint64 y = verticalScrollBar()->value();
        const int x = horizontalScrollBar()->value();
        const int height = viewport()->height();
        // Stops before the last page, which has no gap below it.
        for (int page = pageAt(y); page < m_pageCount; ++page) {
            const qint64 gapTop = pageTop(page) + m_pageSize.height() - y;
            if (gapTop >= height)
                break;
            painter.fillRect(QRect(-x, int(gapTop), m_pageSize.width(), m_gap), GapColour);
        }
        // Marks the paint as handled, so the base class does not process it as well.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "preview/pages/pagegrid.h"

#include "preview/pages/magnifiercursor.h"

#include <QAccessible>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace colvane {

// Keeps a block of page cells as plain values and does their painting, hit testing and keyboard
// movement in one widget. The cell count comes first, since it blanks and hides the cells; placing
// them then gives each its rectangle and page, and pictures offered afterwards are matched to
// cells by page number. A picture counts as the wanted one when both page and size in device
// pixels agree, so a resize or a new screen ratio makes a cell incomplete again while its old
// picture stays on view.
PageImageKey PageCell::wantedKey(qreal devicePixelRatio) const
{
    return PageImageKey{pageNumber, QSize(qRound(rect.width() * devicePixelRatio),
                                          qRound(rect.height() * devicePixelRatio))};
}

bool PageCell::hasWantedImage(qreal devicePixelRatio) const
{
    return !image.isNull() && imageKey == wantedKey(devicePixelRatio);
}

PageGrid::PageGrid(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow the pointer.
    setMouseTracking(true);
    // The grid paints every pixel itself: the grey only between and around the cells, so no
    // pixel of a cell is filled twice (once by a background, once by the cell).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

int PageGrid::currentCell() const
{
    if (m_current >= 0 && m_current < m_cells.size() && !m_cells[m_current].hidden)
        return m_current;
    // The current cell went (a shorter block): the last visible one stands in.
    for (int k = std::min(m_current, int(m_cells.size()) - 1); k >= 0; --k)
        if (!m_cells[k].hidden)
            return k;
    return -1;
}

void PageGrid::setCurrentCell(int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= m_cells.size() || m_cells[cellIndex].hidden)
        return;
    // Choosing the cell that merely stands in for a hidden one gets past this test, so that
    // m_current records it.
    if (cellIndex == currentCell() && cellIndex == m_current)
        return;
    // Marked both before and after the change: the old cell has to lose its frame and the new one
    // gain it.
    markCurrentDirty();
    m_current = cellIndex;
    markCurrentDirty();
    announceCurrent();
}

void PageGrid::setCurrentToLast()
{
    for (int k = int(m_cells.size()) - 1; k >= 0; --k)
        if (!m_cells[k].hidden) {
            setCurrentCell(k);
            return;
        }
}

void PageGrid::markCurrentDirty()
{
    const int k = currentCell();
    if (k >= 0)
        markDirty(m_cells[k].rect);
}

void PageGrid::announceCurrent()
{
    const int k = currentCell();
    if (!hasFocus() || k < 0 || !QAccessible::isActive())
        return;
    // Hidden cells are not counted: with cell 1 hidden, cell 3 is announced as child 2.
    int index = 0; // among the visible cells, as the accessible children count
    for (int i = 0; i < k; ++i)
        index += m_cells[i].hidden ? 0 : 1;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

void PageGrid::keyPressEvent(QKeyEvent* event)
{
    const int k = currentCell();
    // Keys from the numeric keypad carry their own modifier, which is let through; with any other
    // modifier the key goes to the base class.
    if (k < 0 || (event->modifiers() & ~(Qt::KeypadModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -m_columns;
        break;
    case Qt::Key_Down:
        step = m_columns;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        Q_EMIT cellClicked(k);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // With 3 columns and 6 cells, Down from cell 4 gives 7, past the end, and asks for the next
    // block; Left from cell 0 gives -1 and asks for the one before.
    const int target = k + step;
    if (target >= 0 && target < m_cells.size() && !m_cells[target].hidden)
        setCurrentCell(target);
    else if (target < 0 || step == -1)
        Q_EMIT stepPastBlock(false);
    else
        Q_EMIT stepPastBlock(true);
}

void PageGrid::focusInEvent(QFocusEvent* event)
{
    // The frame is painted only with the focus, so the current cell needs a repaint when focus
    // comes or goes.
    markCurrentDirty();
    QWidget::focusInEvent(event);
    announceCurrent();
}

void PageGrid::focusOutEvent(QFocusEvent* event)
{
    markCurrentDirty();
    QWidget::focusOutEvent(event);
}

// A negative count is treated as zero. Rectangles, pages and pictures are all lost, so each cell
// has to be placed again before it shows.
void PageGrid::setCellCount(int count)
{
    m_cells.clear();
    m_cells.resize(std::max(count, 0));
    for (PageCell& cell : m_cells)
        cell.hidden = true;
    m_current = 0;
    markDirty(rect());
}

void PageGrid::placeCell(int cellIndex, const QRect& rect, int pageNumber, bool hidden)
{
    if (cellIndex < 0 || cellIndex >= m_cells.size())
        return;
    PageCell& cell = m_cells[cellIndex];
    if (cell.rect == rect && cell.pageNumber == pageNumber && cell.hidden == hidden)
        return;
    // The old rectangle is repainted too, as the cell may leave grey behind where it was.
    if (!cell.hidden)
        markDirty(cell.rect);
    // A change of size alone keeps the picture, which is drawn stretched until the right one is
    // offered.
    if (pageNumber != cell.pageNumber) {
        cell.image = QImage();
        cell.imageKey = PageImageKey{};
    }
    cell.rect = rect;
    cell.pageNumber = pageNumber;
    cell.hidden = hidden;
    if (!cell.hidden)
        markDirty(cell.rect);
}

void PageGrid::markDirty(const QRect& rect)
{
    update(rect);
}

// The index must be valid here; unlike placeCell, this does not check it.
PageImageKey PageGrid::wantedKey(int cellIndex) const
{
    return m_cells.at(cellIndex).wantedKey(devicePixelRatioF());
}

// The loop runs through all cells because several may show the same page. Hidden cells take the
// picture as well, but cause no repaint.
bool PageGrid::offerImage(const PageImageKey& key, const QImage& image)
{
    if (image.isNull())
        return false;
    const qreal ratio = devicePixelRatioF();
    bool taken = false;
    for (PageCell& cell : m_cells) {
        if (cell.pageNumber != key.pageNumber)
            continue;
        // A picture of the page at another size beats a white box until the right one comes.
        if (key != cell.wantedKey(ratio) && !cell.image.isNull())
            continue;
        cell.image = image;
        cell.imageKey = key;
        taken = true;
        if (!cell.hidden)
            markDirty(cell.rect);
    }
    return taken;
}

// With no visible cell the result is true, as nothing is awaited.
bool PageGrid::complete() const
{
    const qreal ratio = devicePixelRatioF();
    for (const PageCell& cell : m_cells) {
        if (!cell.hidden && !cell.rect.isEmpty() && !cell.hasWantedImage(ratio))
            return false;
    }
    return true;
}

int PageGrid::cellAt(const QPoint& position) const
{
    for (int k = 0; k < m_cells.size(); ++k) {
        if (!m_cells[k].hidden && m_cells[k].rect.contains(position))
            return k;
    }
    return -1;
}

void PageGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRegion& region = event->region();
    // The grey is what remains of the exposed region after the visible cells are cut out of it.
    QRegion grey = region;
    for (const PageCell& cell : std::as_const(m_cells)) {
        if (!cell.hidden && !cell.rect.isEmpty())
            grey -= cell.rect; // a cell covers its whole rectangle below
    }
    const QBrush background = palette().brush(backgroundRole());
    for (const QRect& r : grey)
        painter.fillRect(r, background);
    for (const PageCell& cell : std::as_const(m_cells)) {
        if (cell.hidden || cell.rect.isEmpty() || !region.intersects(cell.rect))
            continue;
        if (cell.image.isNull()) {
            painter.fillRect(cell.rect, Qt::white);
        } else if (cell.imageKey == cell.wantedKey(ratio)) {
            // No target size is given, so the picture's own device pixel ratio decides how large
            // it comes out.
            painter.drawImage(cell.rect.topLeft(), cell.image); // a plain copy
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(cell.rect), cell.image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
        // Marks go over the picture but under the black frame drawn next.
        if (const auto marks = m_highlights.constFind(cell.pageNumber);
            marks != m_highlights.cend())
            drawHighlights(painter, *marks, m_paperMm, QRectF(cell.rect));
        // The black frame as four filled lines: much cheaper than stroking a rectangle.
        const QRect& r = cell.rect;
        // QRect's bottom and right are the last row and column inside it: top 10 with height 50
        // gives bottom 59, so the lines stay within the cell.
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), Qt::black);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Qt::black);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::black);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), Qt::black);
    }
    // The keyboard's cell, while the grid has the focus: a frame in the highlight colour just
    // inside its black border (over the sheet's margin; the grid's own margin is too narrow).
    const int current = currentCell();
    if (hasFocus() && current >= 0 && m_cells[current].rect.width() > 8) {
        const QRect frame = m_cells[current].rect.adjusted(1, 1, -1, -1);
        const QColor colour = palette().color(QPalette::Highlight);
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 2), colour);
        // Starting one row above the bottom puts both rows of the line inside the frame.
        painter.fillRect(QRect(frame.left(), frame.bottom() - 1, frame.width(), 2), colour);
        painter.fillRect(QRect(frame.left(), frame.top(), 2, frame.height()), colour);
        painter.fillRect(QRect(frame.right() - 1, frame.top(), 2, frame.height()), colour);
    }
}

void PageGrid::setHighlights(const QHash<int, QList<PageHighlight>>& highlights,
                             const QSizeF& paperMm)
{
    // Setting the same marks again costs no repaint; a real change repaints the whole grid.
    if (highlights == m_highlights && paperMm == m_paperMm)
        return;
    m_highlights = highlights;
    m_paperMm = paperMm;
    update();
}

void PageGrid::mousePressEvent(QMouseEvent* event)
{
    // Other buttons give -1, like a click between cells, and go to the base class.
    const int k = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
    if (k >= 0) {
        event->accept();
        Q_EMIT cellClicked(k);
        return;
    }
    QWidget::mousePressEvent(event);
}

void PageGrid::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position().toPoint();
    m_pointerKnown = true;
    updateCursor(m_pointer);
    QWidget::mouseMoveEvent(event);
}

// Only notes the position; the cursor's shape changes on the next move or refresh.
void PageGrid::enterEvent(QEnterEvent* event)
{
    m_pointer = event->position().toPoint();
    m_pointerKnown = true;
    QWidget::enterEvent(event);
}

void PageGrid::leaveEvent(QEvent* event)
{
    m_pointerKnown = false;
    QWidget::leaveEvent(event);
}

void PageGrid::moveEvent(QMoveEvent* event)
{
    m_pointerKnown = false; // the pointer's position in the grid changed with it
    QWidget::moveEvent(event);
}

// After cells move under a resting pointer no mouse event need come, so the last known position is
// tested again against the new rectangles.
void PageGrid::refreshCursor()
{
    if (!underMouse())
        return;
    if (!m_pointerKnown) {
        // Asks the window system (a round trip): once, not on every page key.
        m_pointer = mapFromGlobal(QCursor::pos());
        m_pointerKnown = true;
    }
    updateCursor(m_pointer);
}

void PageGrid::updateCursor(const QPoint& position)
{
    const bool over = cellAt(position) >= 0;
    // The cursor is set only on crossing a cell's edge, as magnifierCursor draws a new pixmap on
    // every call.
    if (over == m_overCell)
        return;
    m_overCell = over;
    if (over)
        setCursor(magnifierCursor());
    else
        unsetCursor();
}

} // namespace colvane

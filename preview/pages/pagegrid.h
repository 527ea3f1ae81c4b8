// SPDX-License-Identifier: MIT
#pragma once
// The multi-page view: the grey area below the toolbar, which draws its cells itself, each
// a framed white box (black border, white fill) with its page's picture scaled into it.
// Pictures come from the thumbnail renderer; until a cell's picture is ready it shows its
// last picture of the same page stretched, or plain white. The cells are plain values,
// created and destroyed only through setCellCount. Geometry is device-independent pixels.
// Moving the cells asks the window system for the pointer at most once, not per page key.
// From the keyboard one visible cell is current: with the focus it is framed, the arrow keys
// move it (past the block's first or last cell they ask for the block before or after) and
// Enter or Space zoom it as a click does.
#include "preview/pages/highlight.h"
#include "preview/pages/pageimagecache.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

namespace colvane {

struct PageCell
{
    int pageNumber = 0;
    QRect rect;
    bool hidden = false;
    QImage image;          // the picture shown (may be of another size until the right one comes)
    PageImageKey imageKey; // what `image` is

    PageImageKey wantedKey(qreal devicePixelRatio) const;
    bool hasWantedImage(qreal devicePixelRatio) const;
};

class PageGrid : public QWidget
{
    Q_OBJECT

public:
    explicit PageGrid(QWidget* parent = nullptr);

    int cellCount() const { return int(m_cells.size()); }
    const PageCell& cell(int cellIndex) const { return m_cells.at(cellIndex); }
    // Destroys every cell and creates `count` new ones (blank, hidden until placed).
    void setCellCount(int count);
    // Places cell `cellIndex` and sets its page; a new page drops the old picture.
    void placeCell(int cellIndex, const QRect& rect, int pageNumber, bool hidden);
    // The key of the picture cell `cellIndex` wants at its current size.
    PageImageKey wantedKey(int cellIndex) const;
    // Offers a rendered picture to every cell of that page; true if a cell took it.
    bool offerImage(const PageImageKey& key, const QImage& image);
    // True when every visible cell with an area shows its page at its current size.
    bool complete() const;
    int cellAt(const QPoint& position) const; // -1 when no visible cell is there
    // The magnifier over a visible cell, the arrow elsewhere (after cells moved); nothing
    // to do while the pointer is outside the grid.
    void refreshCursor();

    // Find matches to mark, by page number, on a sheet of `paperMm`.
    void setHighlights(const QHash<int, QList<PageHighlight>>& highlights, const QSizeF& paperMm);
    QList<PageHighlight> highlightsOf(int pageNumber) const
    {
        return m_highlights.value(pageNumber);
    }
    // The report's page count, for the cells' accessible names ("Page 3 of 12").
    void setTotalPages(int totalPages) { m_totalPages = totalPages; }
    int totalPages() const { return m_totalPages; }
    // Cells in a row, for Up and Down.
    void setColumns(int columns) { m_columns = std::max(columns, 1); }
    // The keyboard's cell: always a visible one while there is any (-1 when none is).
    int currentCell() const;
    void setCurrentCell(int cellIndex);
    // Makes the last visible cell current.
    void setCurrentToLast();

Q_SIGNALS:
    void cellClicked(int cellIndex);
    // An arrow key past the block's last (forward) or first cell.
    void stepPastBlock(bool forward);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateCursor(const QPoint& position);
    void markDirty(const QRect& rect);
    void markCurrentDirty();
    void announceCurrent();

    QList<PageCell> m_cells;
    bool m_overCell = false;
    QPoint m_pointer; // last known pointer position, valid while m_pointerKnown
    bool m_pointerKnown = false;
    QHash<int, QList<PageHighlight>> m_highlights;
    QSizeF m_paperMm;
    int m_totalPages = 0;
    int m_columns = 1;
    int m_current = 0;
};

} // namespace colvane

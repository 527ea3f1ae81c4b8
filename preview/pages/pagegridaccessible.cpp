// SPDX-License-Identifier: MIT
#include "preview/pages/pagegridaccessible.h"

#include "preview/pages/pagegrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace colvane {

namespace {

// Presents a PageGrid to assistive technology as a list whose items are the cells not hidden. The
// factory wraps a grid in the list interface, which makes an item the first time child() is asked
// for it and keeps its id by cell number, so later queries get the same object. Child indexes
// count visible cells only, while an item stores the grid's own cell number; the list translates
// between the two. Items read the grid at each call and so follow its changes without being told.
class PageCellAccessible : public QAccessibleInterface
{
public:
    PageCellAccessible(PageGrid* grid, int cellIndex) : m_grid(grid), m_cell(cellIndex) {}

    // An item may be held longer than its cell exists: the QPointer turns null with the grid, the
    // cell count can shrink, or the cell can be hidden. The count is tested before cell() is
    // called with the index.
    bool isValid() const override
    {
        return m_grid && m_cell < m_grid->cellCount() && !m_grid->cell(m_cell).hidden;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_grid && m_grid->window() ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const int page = m_grid->cell(m_cell).pageNumber;
        if (t == QAccessible::Name)
            return QStringLiteral("Page %1 of %2").arg(page).arg(m_grid->totalPages());
        // One highlight gives "1 match found. Press Enter...", three give "3 matches found. Press
        // Enter..."; with none the key hint stands alone.
        if (t == QAccessible::Description) {
            const int marks = int(m_grid->highlightsOf(page).size());
            const QString click =
                QStringLiteral("Press Enter or Space to show this page at page width");
            return marks == 0
                       ? click
                       : QStringLiteral("%1 %2 found. %3")
                             .arg(marks)
                             .arg(marks == 1 ? QStringLiteral("match") : QStringLiteral("matches"),
                                  click);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_grid->cell(m_cell).rect;
        // Only the corner is mapped, because the move to screen coordinates leaves the size as it
        // is.
        return QRect(m_grid->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !isValid();
        s.selectable = true;
        s.focusable = true;
        // Without keyboard focus in the grid, no cell is reported as focused or selected, not even
        // the current one.
        s.focused = s.selected = isValid() && m_grid->hasFocus() && m_grid->currentCell() == m_cell;
        return s;
    }

private:
    QPointer<PageGrid> m_grid;
    int m_cell;
};

class PageGridAccessible : public QAccessibleWidget
{
public:
    explicit PageGridAccessible(PageGrid* grid) : QAccessibleWidget(grid, QAccessible::List)
    {
        addControllingSignal(QStringLiteral("cellClicked(int)"));
    }
    ~PageGridAccessible() override
    {
        // Items have no QObject whose destruction would remove them from Qt's registry, so they
        // are deleted here by id.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Pages");
        if (t == QAccessible::Description)
            return QStringLiteral("The pages shown, one cell each");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(visibleCells().size()); }
    QAccessibleInterface* focusChild() const override
    {
        // Gives -1 when the current cell is hidden, and then no child has the focus.
        const int index = int(visibleCells().indexOf(grid()->currentCell()));
        return grid()->hasFocus() && index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QList<int> cells = visibleCells();
        if (index < 0 || index >= cells.size())
            return nullptr;
        const int cell = cells.at(index);
        auto it = m_children.constFind(cell);
        // An id can outlast its interface; the lookup then gives null, and a new item replaces the
        // entry below.
        if (it != m_children.cend())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it))
                return known;
        auto* made = new PageCellAccessible(grid(), cell);
        m_children.insert(cell, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Compares registered ids, so it finds only items that child() has already made; for other
    // cells value() gives 0, which is no registered id.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<int> cells = visibleCells();
        for (int i = 0; i < cells.size(); ++i)
            if (m_children.value(cells.at(i)) ==
                QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)))
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Qt passes screen coordinates here, while cellAt() works in the grid's own.
        const int cell = grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y)));
        const QList<int> cells = visibleCells();
        const int index = int(cells.indexOf(cell));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    PageGrid* grid() const { return static_cast<PageGrid*>(widget()); }
    QList<int> visibleCells() const
    {
        QList<int> cells;
        // With cells 0 to 3 and cell 1 hidden the list is 0, 2, 3, so child index 1 means cell 2.
        for (int k = 0; k < grid()->cellCount(); ++k)
            if (!grid()->cell(k).hidden)
                cells.append(k);
        return cells;
    }
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* pageGridFactory(const QString& className, QObject* object)
{
    // Qt also asks with the names of base classes, so a class derived from PageGrid gets this
    // interface too unless a factory answers for it first.
    if (className == QLatin1String("colvane::PageGrid") && object && object->isWidgetType())
        return new PageGridAccessible(static_cast<PageGrid*>(object));
    return nullptr;
}

} // namespace

void installPageGridAccessibility()
{
    // The static's initialiser runs once, even if several threads call at the same time.
    static const bool installed = [] {
        QAccessible::installFactory(pageGridFactory);
        return true;
    }();
    (void)installed;
}

} // namespace colvane

// SPDX-License-Identifier: MIT
#include "preview/model/previewmodel.h"

#include <QStringList>
#include <algorithm>

namespace colvane {

namespace {

using namespace PreviewControl;

// Keeps one preview's paging, zoom and grid as plain values and works out what the window shows
// from them. The event functions change PreviewState and answer with a PreviewCommand; on Refresh
// the caller runs Refresh, which lays out either a grid of cells or one zoomed page and copies the
// result into a PreviewView. openPreview must come first, because it sets the one zoom flag that
// the rest relies on. ThumbnailCount is written by Refresh and read by later paging, Home/End and
// cell clicks, so those work with the grid as last laid out, not as last typed.
bool isSet(const PreviewState& state, Zoom mode)
{
    return state.ZoomMode[int(mode)];
}

// The first set flag in Zoom order; -1 when none is set.
int firstSetZoom(const PreviewState& state)
{
    for (int i = 0; i < ZoomModeCount; ++i) {
        if (state.ZoomMode[i])
            return i;
    }
    return -1;
}

QString pageText(int pageNumber, int totalPages)
{
    return QStringLiteral("Page %1 of %2").arg(pageNumber).arg(totalPages);
}

// The size of every cell of the grid in `area`, in window units.
QSize cellSize(const PreviewState& state, const PreviewArea& area)
{
    // At least one cell each way, so that the divisions below cannot divide by zero.
    const int across = std::max(state.PagesAcross, 1);
    const int down = std::max(state.PagesDown, 1);
    // Three units between neighbours and one at each outer edge: three cells across need (3 - 1) *
    // 3 + 2 = 8 units. layOutCells uses the same gaps, so change both together.
    const int spacingX = (across - 1) * 3 + 2;
    const int spacingY = (down - 1) * 3 + 2;
    // C++ integer division truncates toward zero, as the layout requires.
    int w = (area.widthUnits - spacingX) / across;
    // The toolbar lies inside the area and is taken off first: 200 units high with two rows gives
    // (200 - 18 - 5) / 2 = 88.
    int h = (area.heightUnits - ToolbarHeightUnits - spacingY) / down;
    if (w <= 0 || h <= 0)
        return QSize(0, 0); // a window too small for any cell: empty cells, not negative sizes
    // Height over width, like PageRatio. A page taller in shape than its cell is limited by the
    // height, otherwise by the width: in a cell of 100 x 100 a ratio of 1.25 gives 80 x 100, and
    // 0.5 gives 100 x 50. The division by PageRatio is reached only when it exceeds cellShape,
    // which is positive here, so the divisor is never zero.
    const double cellShape = double(h) / double(w);
    if (state.PageRatio > cellShape)
        w = int(double(h) / state.PageRatio);
    else
        h = int(double(w) * state.PageRatio);
    return QSize(w, h);
}

// Places the cells row by row from the top left. The step is the fitted cell size plus 3, not the
// cell's full share of the area, so spare room gathers at the right and bottom: with w = 80 the
// columns start at x = 1, 84 and 167.
void layOutCells(const PreviewState& state, const PreviewArea& area, QList<PreviewCell>& cells)
{
    const int across = state.PagesAcross;
    const int down = state.PagesDown;
    const QSize size = cellSize(state, area);
    const int w = size.width();
    const int h = size.height();
    int y = 1;
    int k = 0;
    for (int row = 0; row < down; ++row) {
        int x = 1;
        // k runs on across the rows and is checked against the list, so a list shorter than the
        // grid is not overrun.
        for (int column = 0; column < across && k < cells.size(); ++column, ++k) {
            cells[k].rectUnits = QRect(x, y, w, h);
            x += w + 3;
        }
        y += h + 3;
    }
}

// Numbers the cells from CurrentPage on and sets the item states and the status text that belong
// to the grid. Needs ThumbnailCount to be up to date, which Refresh sees to.
void fillCells(PreviewState& state, QList<PreviewCell>& cells)
{
    for (int k = 0; k < cells.size(); ++k) {
        cells[k].pageNumber = state.CurrentPage + k;
        // Cells past the last page keep their number and are hidden: with 5 pages, page 4 and four
        // cells, pages 4 and 5 show while 6 and 7 are hidden.
        cells[k].hidden = cells[k].pageNumber > state.TotalPages;
    }
    // With one page or none both flags keep the values they had.
    if (state.TotalPages > 1) {
        state.PreviousEnabled = state.CurrentPage != 1;
        // The same condition by which NextPage decides to move. With 10 pages and blocks of 4,
        // page 5 allows Next (9 <= 10) but page 9 does not (13 > 10).
        state.NextEnabled = !(state.CurrentPage + state.ThumbnailCount > state.TotalPages);
    }
    // Cuts the range at the last page: from page 9 of 10 with four cells the text is "Pages 9-10
    // of 10". A block that starts on the last page reads "Page 10 of 10" instead of "Pages 10-10
    // of 10".
    const int last = std::min(state.CurrentPage + state.ThumbnailCount - 1, state.TotalPages);
    if (state.ThumbnailCount > 1 && state.CurrentPage == state.TotalPages)
        state.PageStatusText = pageText(state.CurrentPage, state.TotalPages);
    else if (state.ThumbnailCount > 1)
        state.PageStatusText = QStringLiteral("Pages %1-%2 of %3")
                                   .arg(state.CurrentPage)
                                   .arg(last)
                                   .arg(state.TotalPages);
    else
        state.PageStatusText = pageText(state.CurrentPage, state.TotalPages);
}

void showZoomedPage(PreviewState& state, const PreviewArea& area, PreviewView& view)
{
    static const char* const zoomTexts[ZoomModeCount] = {
        "",           "Zoom (Page Width)", "Zoom (50%)", "Zoom (75%)", "Zoom (100%)", "Zoom (200%)",
        "Zoom (300%)"};
    // Starts after NoZoom, so the empty first text is not used. The first set flag decides the
    // factor, the scroll bar and the text; with none set, all three keep their earlier values.
    for (int i = int(Zoom::PageWidth); i < ZoomModeCount; ++i) {
        if (!state.ZoomMode[i])
            continue;
        state.ZoomFactor = zoomFactorOf(state, area, Zoom(i));
        state.HorizontalScrollBar = i != int(Zoom::PageWidth);
        state.ZoomStatusText = QString::fromLatin1(zoomTexts[i]);
        break;
    }
    view.zoomPageNumber = state.CurrentPage;
    state.PageStatusText = pageText(state.CurrentPage, state.TotalPages);
    // Has to follow the loop, which sets ZoomFactor: a natural width of 400 at 75% becomes 300.
    view.zoomDisplaySizeUnits =
        QSizeF(state.NaturalWidth * state.ZoomFactor, state.NaturalHeight * state.ZoomFactor);
    // Next and Previous follow the page here too (one page at a time within the ends).
    if (state.TotalPages > 1) {
        state.PreviousEnabled = state.CurrentPage != 1;
        state.NextEnabled = state.CurrentPage != state.TotalPages;
    }
}

bool isGridSpin(int control)
{
    return control == AcrossSpin || control == DownSpin;
}

// Stores without a range check, so callers pass a value already clamped, checked or replaced by a
// limit.
void setSpinValue(PreviewState& state, int control, int value)
{
    if (control == PageSpin)
        state.CurrentPage = value;
    else if (control == AcrossSpin)
        state.PagesAcross = value;
    else if (control == DownSpin)
        state.PagesDown = value;
}

bool isSpin(int control)
{
    return control == PageSpin || isGridSpin(control);
}

} // namespace

// Clearing every flag before setting one keeps exactly one set. The mode is used as an index
// unchecked, so a number cast to Zoom must lie in 0..6.
void setZoom(PreviewState& state, Zoom mode)
{
    state.ZoomMode.fill(false);
    state.ZoomMode[int(mode)] = true;
}

double zoomFactorOf(const PreviewState& state, const PreviewArea& area, Zoom mode)
{
    // The two leading zeros are placeholders, since NoZoom and PageWidth depend on the area and
    // return before the table is read.
    static constexpr double fixed[ZoomModeCount] = {0.0, 0.0, 0.5, 0.75, 1.0, 2.0, 3.0};
    const double naturalWidth = std::max(state.NaturalWidth, 1);
    // Becomes 0 when the window is too small for any cell; zoomStepped skips such a mode.
    if (mode == Zoom::NoZoom)
        return cellSize(state, area).width() / naturalWidth;
    // With 315 units, a scroll bar of 15 and a natural width of 600 this is 300 / 600 = 0.5. The
    // lower limit of 1 keeps the factor positive in a very narrow window.
    if (mode == Zoom::PageWidth)
        return std::max(area.widthUnits - area.scrollBarWidthUnits, 1) / naturalWidth;
    return fixed[int(mode)];
}

// Only finds the mode and leaves the state alone; the caller applies it with setZoom. With 50%
// shown and Page Width at 0.6, zooming in gives Page Width, because 0.6 is nearer than 0.75.
Zoom zoomStepped(const PreviewState& state, const PreviewArea& area, int direction)
{
    const int shownIndex = std::max(firstSetZoom(state), 0);
    const Zoom shown = Zoom(shownIndex);
    const double current = zoomFactorOf(state, area, shown);
    constexpr double sameSize = 0.01;
    int best = -1;
    double bestFactor = 0.0;
    // Goes through every mode, because the factors of NoZoom and PageWidth move with the window
    // and the menu order is therefore not an order of size.
    for (int i = 0; i < ZoomModeCount; ++i) {
        const double factor = zoomFactorOf(state, area, Zoom(i));
        if (factor <= 0.0)
            continue;
        const bool beyond = direction > 0 ? factor > current * (1.0 + sameSize)
                                          : factor < current * (1.0 - sameSize);
        if (!beyond)
            continue;
        // The nearest size beyond the current one; among equal sizes, the first in menu order.
        const bool nearer = best < 0 || (direction > 0 ? factor < bestFactor * (1.0 - sameSize)
                                                       : factor > bestFactor * (1.0 + sameSize));
        if (nearer) {
            best = i;
            bestFactor = factor;
        }
    }
    return best < 0 ? shown : Zoom(best);
}

void openPreview(PreviewState& state, int totalPages, int naturalWidth, int naturalHeight)
{
    // Starting afresh also drops an earlier print request and sets the laid-out pair to 0, 0, so
    // the next Refresh in No Zoom creates cells.
    state = PreviewState{};
    // Sizes of at least 1 keep PageRatio finite and above zero.
    state.NaturalWidth = std::max(naturalWidth, 1);
    state.NaturalHeight = std::max(naturalHeight, 1);
    state.PageRatio = double(state.NaturalHeight) / double(state.NaturalWidth);
    state.TotalPages = std::max(totalPages, 0);
    if (state.TotalPages == 1) {
        state.SpinBoxesEnabled = false;
        state.ViewMenuEnabled = false;
    } else {
        state.PageSpinHigh = state.TotalPages;
        state.PageSpinMessage =
            QStringLiteral("Enter a page number from 1 to %1").arg(state.TotalPages);
    }
    setZoom(state, Zoom::NoZoom);
}

PreviewView Refresh(PreviewState& state, const PreviewArea& area)
{
    PreviewView view;
    if (isSet(state, Zoom::NoZoom)) {
        view.multiPage = true;
        state.ZoomViewExists = false;
        // The pair differs after a changed grid, and also on the first Refresh or after a zoomed
        // page, when it is 0, 0. The count must be renewed before the cells are sized and filled.
        if (state.PagesAcross != state.LaidOutAcross || state.PagesDown != state.LaidOutDown) {
            state.ThumbnailCount = state.PagesAcross * state.PagesDown;
            state.LaidOutAcross = state.PagesAcross;
            state.LaidOutDown = state.PagesDown;
            view.cellsCreated = true;
        }
        // The view is new on each call, so its cells are built again even when cellsCreated stays
        // false.
        view.cells.resize(state.ThumbnailCount);
        layOutCells(state, area, view.cells);
        fillCells(state, view.cells);
        state.ZoomStatusText = QStringLiteral("No Zoom");
    } else {
        view.multiPage = false;
        // No cells exist while a page is zoomed; a count of 0 makes cellClicked refuse any index.
        state.ThumbnailCount = 0;
        state.ZoomViewExists = true;
        showZoomedPage(state, area, view);
        // Forgetting the grid makes the return to No Zoom report cellsCreated, even if the grid
        // numbers are unchanged.
        state.LaidOutAcross = 0;
        state.LaidOutDown = 0;
    }
    // The copying comes last, since both branches above still change the state.
    view.zoomViewExists = state.ZoomViewExists;
    view.zoomFactor = state.ZoomFactor;
    view.horizontalScrollBar = state.HorizontalScrollBar;
    view.pageStatusText = state.PageStatusText;
    view.zoomStatusText = state.ZoomStatusText;
    view.nextEnabled = state.NextEnabled;
    view.previousEnabled = state.PreviousEnabled;
    view.pageSpinValue = state.CurrentPage;
    view.acrossSpinValue = state.PagesAcross;
    view.downSpinValue = state.PagesDown;
    view.zoomChecks = state.ZoomMode;
    return view;
}

void NextPage(PreviewState& state)
{
    if (isSet(state, Zoom::NoZoom)) {
        // Moves a whole block or not at all: with 10 pages and blocks of 4 the starts are 1, 5, 9,
        // and a further call stays at 9.
        if (state.CurrentPage + state.ThumbnailCount <= state.TotalPages)
            state.CurrentPage += state.ThumbnailCount;
    } else if (state.CurrentPage != state.TotalPages) {
        state.CurrentPage += 1;
    }
}

void PreviousPage(PreviewState& state)
{
    if (isSet(state, Zoom::NoZoom)) {
        state.CurrentPage -= state.ThumbnailCount;
        // A block reaching before the first page is cut there: from page 3 with four cells, -1
        // becomes 1.
        if (state.CurrentPage < 1)
            state.CurrentPage = 1;
    } else if (state.CurrentPage != 1) {
        state.CurrentPage -= 1;
    }
}

// Changes the state where the event needs it and tells the window what to do next. Printing is
// only noted here, for previewOutcome to report at closing. Numbers not handled here return
// Nothing and change nothing.
PreviewCommand accepted(PreviewState& state, int control)
{
    switch (control) {
    case PrintItem:
    case PrintButton:
        state.PrintRequested = true;
        return PreviewCommand::Close;
    case ExitItem:
    case ExitButton:
        return PreviewCommand::Close;
    case ZoomButton:
        return PreviewCommand::ZoomPopup;
    case NextItem:
        NextPage(state);
        return PreviewCommand::Refresh;
    case PreviousItem:
        PreviousPage(state);
        return PreviewCommand::Refresh;
    case JumpItem:
        return PreviewCommand::JumpDialog;
    case ChangeDisplayItem:
        return PreviewCommand::SelectDisplayDialog;
    default:
        break;
    }
    // The item numbers run in Zoom order, so subtracting gives the mode: 13 - 10 = 3 is Percent75.
    // Reordering either enum breaks this.
    if (control >= NoZoomItem && control <= Percent300Item) {
        setZoom(state, Zoom(control - NoZoomItem));
        return PreviewCommand::Refresh;
    }
    return PreviewCommand::Nothing;
}

int spinLow(const PreviewState&, int)
{
    return 1;
}

int spinHigh(const PreviewState& state, int control)
{
    return control == PageSpin ? state.PageSpinHigh : GridLimit;
}

// Clamps the value, so 12 for the across box becomes 10. A grid step also returns to No Zoom,
// where the grid can be seen; a page step keeps the zoom mode.
PreviewCommand spinStepped(PreviewState& state, int control, int value)
{
    if (!isSpin(control))
        return PreviewCommand::Nothing;
    setSpinValue(state, control,
                 std::clamp(value, spinLow(state, control), spinHigh(state, control)));
    if (isGridSpin(control))
        setZoom(state, Zoom::NoZoom);
    return PreviewCommand::Refresh;
}

PreviewCommand spinTyped(PreviewState& state, int control, int value)
{
    if (!isSpin(control))
        return PreviewCommand::Nothing;
    const int low = spinLow(state, control);
    const int high = spinHigh(state, control);
    if (value < low || value > high)
        return spinRejected(state, control, value);
    setSpinValue(state, control, value);
    // A grid value takes effect at the next Refresh (it differs from the laid-out pair).
    return control == PageSpin ? PreviewCommand::Refresh : PreviewCommand::Nothing;
}

// Above the range the highest value is taken, otherwise the lowest: in a grid box 11 becomes 10
// and 0 becomes 1. A value inside the range would also become 1, so pass only refused ones. The
// Refresh puts the corrected number into the view.
PreviewCommand spinRejected(PreviewState& state, int control, int typedValue)
{
    if (!isSpin(control))
        return PreviewCommand::Nothing;
    const int high = spinHigh(state, control);
    setSpinValue(state, control, typedValue > high ? high : spinLow(state, control));
    return PreviewCommand::Refresh;
}

PreviewCommand pageKey(PreviewState& state, bool pageDown)
{
    return accepted(state, pageDown ? NextItem : PreviousItem);
}

PreviewCommand homeEndKey(PreviewState& state, bool end)
{
    if (state.TotalPages < 1)
        return PreviewCommand::Nothing;
    if (!end)
        state.CurrentPage = 1;
    else if (isSet(state, Zoom::NoZoom))
        state.CurrentPage = std::max(1, state.TotalPages - std::max(state.ThumbnailCount, 1) + 1);
    else
        state.CurrentPage = state.TotalPages;
    return PreviewCommand::Refresh;
}

PreviewCommand cellClicked(PreviewState& state, int cellIndex)
{
    // The last test refuses hidden cells, which lie past the end of the report.
    if (cellIndex < 0 || cellIndex >= state.ThumbnailCount ||
        state.CurrentPage + cellIndex > state.TotalPages)
        return PreviewCommand::Nothing;
    // With page 5 first, cell 2 opens page 7.
    state.CurrentPage += cellIndex;
    setZoom(state, Zoom::PageWidth);
    return PreviewCommand::Refresh;
}

// CurrentPage stays, so the grid begins with the page that was zoomed.
PreviewCommand zoomViewClicked(PreviewState& state)
{
    setZoom(state, Zoom::NoZoom);
    return PreviewCommand::Refresh;
}

PreviewCommand jumpReturned(PreviewState& state, int pageNumber)
{
    // The inner maximum keeps the upper limit from falling below 1, which std::clamp requires.
    state.CurrentPage = std::clamp(pageNumber, 1, std::max(state.TotalPages, 1));
    return PreviewCommand::Refresh;
}

QString zoomPopupText(const PreviewState& state)
{
    // Index of each mode's leading "-" in ZoomPopupTemplate; the lone "-" at 9 is the separator
    // and is left out. Any change to the template's text needs new positions here.
    static constexpr int markPositions[ZoomModeCount] = {0, 11, 23, 28, 33, 39, 45};
    QString text = QString::fromLatin1(ZoomPopupTemplate);
    const int mode = firstSetZoom(state);
    if (mode >= 0)
        text[markPositions[mode]] = QLatin1Char('+');
    return text;
}

PreviewCommand zoomPopupChosen(PreviewState& state, int itemNumber)
{
    // Separators have no number, so 1..7 match the modes in order: 3 becomes Percent50. A
    // dismissed popup gives 0 and changes nothing.
    if (itemNumber < 1 || itemNumber > ZoomModeCount)
        return PreviewCommand::Nothing;
    setZoom(state, Zoom(itemNumber - 1));
    return PreviewCommand::Refresh;
}

QList<PopupItem> parsePopupDefinition(const QString& text)
{
    QList<PopupItem> items;
    int number = 0;
    const QStringList parts = text.split(QLatin1Char('|'));
    for (const QString& part : parts) {
        PopupItem item;
        // Tested before the check mark, or a separator would become a check item with no text and
        // shift the numbers after it. The zoom template gives eight items, numbered 1 to 7.
        if (part == QLatin1String("-")) {
            item.separator = true;
        } else {
            item.number = ++number;
            if (part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+'))) {
                item.checkable = true;
                item.checked = part.startsWith(QLatin1Char('+'));
                item.text = part.mid(1);
            } else {
                item.text = part;
            }
        }
        items.append(item);
    }
    return items;
}

qint32 previewOutcome(const PreviewState& state)
{
    return state.PrintRequested ? 1 : 2;
}

} // namespace colvane

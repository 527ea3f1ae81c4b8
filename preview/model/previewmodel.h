// SPDX-License-Identifier: MIT
#pragma once
// The preview's state and arithmetic as plain values: paging, the cell grid, zoom, status
// texts and enabled items. PreviewState is one preview (owned by its window); Refresh turns
// it into a PreviewView that the window only shows. All positions and sizes are window units
// (dialog units of the window's font); page numbers count from 1, cell indexes from 0.
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <array>

namespace colvane {

// The seven zoom modes in the order of the Zoom menu and the zoom popup.
enum class Zoom : int {
    NoZoom = 0,
    PageWidth,
    Percent50,
    Percent75,
    Percent100,
    Percent200,
    Percent300
};
constexpr int ZoomModeCount = 7;

// Control numbers of the preview window, by which events name their source.
namespace PreviewControl {
enum : int {
    FileMenu = 1,
    PrintItem = 2,
    ExitItem = 3,
    ViewMenu = 4,
    NextItem = 5,
    PreviousItem = 6,
    JumpItem = 7,
    ChangeDisplayItem = 8,
    ZoomMenu = 9,
    NoZoomItem = 10, // 10..16: the seven zoom check items, Zoom order
    Percent300Item = 16,
    PrintButton = 17,
    ExitButton = 18,
    ZoomButton = 19,
    PageSpin = 20,
    AcrossSpin = 21,
    DownSpin = 22,
    // Added after the form's own controls: File, Zoom and Edit items, toolbar buttons.
    SavePdfItem = 30,
    ExportImageItem = 31,
    PrintRangeItem = 32,
    ZoomInItem = 33,
    ZoomOutItem = 34,
    RememberViewItem = 35,
    EditMenu = 36,
    FindItem = 37,
    FindNextItem = 38,
    FindPreviousItem = 39,
    SavePdfButton = 40,
    FindButton = 41,
    CopyItem = 42,
    ZoomView = 102,
    FirstCellBox = 104,
    FirstCellImage = 204,
};
}

constexpr int ToolbarHeightUnits = 18;
constexpr int ZoomPageGapUnits = 3; // between two pages of the zoom view, which scrolls through all
constexpr int MinimumWindowWidthUnits = 315;
constexpr int GridLimit = 10; // PagesAcross and PagesDown run 1..10
// The zoom popup's definition text before the current mode is marked.
inline constexpr char ZoomPopupTemplate[] = "-No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%";

struct PreviewState
{
    qint32 TotalPages = 0;
    qint32 CurrentPage = 1;
    qint32 PagesAcross = 1;
    qint32 PagesDown = 1;
    qint32 LaidOutAcross = 0; // the grid the existing cells were created for; 0, 0 = none
    qint32 LaidOutDown = 0;
    qint32 ThumbnailCount = 0;
    std::array<bool, ZoomModeCount> ZoomMode{}; // exactly one set whenever Refresh runs
    double ZoomFactor = 0.0;
    qint32 NaturalWidth = 0;
    qint32 NaturalHeight = 0;
    double PageRatio = 0.0;
    bool ZoomViewExists = false;
    bool PrintRequested = false;

    // What the window shows that persists between Refresh runs.
    QString PageStatusText;       // status-bar zone 2
    QString ZoomStatusText;       // status-bar zone 3
    bool NextEnabled = true;      // item 5, enabled in the form
    bool PreviousEnabled = false; // item 6, disabled in the form
    bool ViewMenuEnabled = true;
    bool SpinBoxesEnabled = true;
    bool HorizontalScrollBar = true; // of the zoom view
    qint32 PageSpinHigh = GridLimit; // range high of the page spin box
    QString PageSpinMessage;         // status message of the page spin box ("" = none)
};

// The area Refresh lays out: the window's client area below the menu bar and above the
// status bar, toolbar included. `scrollBarWidthUnits` is what the zoom view's always-on
// vertical scroll bar takes from the width; Page Width fits the page beside it.
struct PreviewArea
{
    int widthUnits = 0;
    int heightUnits = 0;
    int scrollBarWidthUnits = 0;
};

struct PreviewCell
{
    int pageNumber = 0; // CurrentPage + k; may exceed TotalPages (then hidden)
    QRect rectUnits;    // below the toolbar: y 0 is the toolbar's lower edge
    bool hidden = false;
    bool operator==(const PreviewCell&) const = default;
};

struct PreviewView
{
    bool multiPage = true;
    bool cellsCreated = false; // this Refresh destroyed any old cells and created new ones
    QList<PreviewCell> cells;  // ThumbnailCount entries, row by row
    bool zoomViewExists = false;
    int zoomPageNumber = 0;
    double zoomFactor = 0.0;
    QSizeF zoomDisplaySizeUnits; // NaturalWidth x ZoomFactor, NaturalHeight x ZoomFactor
    bool horizontalScrollBar = true;
    QString pageStatusText;
    QString zoomStatusText;
    bool nextEnabled = true;
    bool previousEnabled = false;
    int pageSpinValue = 1, acrossSpinValue = 1, downSpinValue = 1;
    std::array<bool, ZoomModeCount> zoomChecks{};
};

// What the window does after an event.
enum class PreviewCommand { Nothing, Refresh, Close, ZoomPopup, JumpDialog, SelectDisplayDialog };

// Opening: clears the state, takes page 1's natural size (each at least 1), counts pages,
// sets the one-page or many-page control states and No Zoom. The caller then runs Refresh.
void openPreview(PreviewState& state, int totalPages, int naturalWidth, int naturalHeight);

// Rebuilds the view from the state (the only routine that changes what is shown).
PreviewView Refresh(PreviewState& state, const PreviewArea& area);
// Move CurrentPage by a block (multi-page view) or a page (single-page view), within the ends.
void NextPage(PreviewState& state);
void PreviousPage(PreviewState& state);

// Events of the window. Spin boxes are PreviewControl::PageSpin, AcrossSpin or DownSpin.
PreviewCommand accepted(PreviewState& state, int control);               // menu items, buttons
PreviewCommand spinStepped(PreviewState& state, int control, int value); // a step that changed it
PreviewCommand spinTyped(PreviewState& state, int control, int value);   // typed and accepted
PreviewCommand spinRejected(PreviewState& state, int control, int typedValue);
int spinLow(const PreviewState& state, int control);
int spinHigh(const PreviewState& state, int control);
PreviewCommand pageKey(PreviewState& state, bool pageDown); // PgDn / PgUp
PreviewCommand homeEndKey(PreviewState& state, bool end);   // Home / End: first / last page
PreviewCommand cellClicked(PreviewState& state, int cellIndex);
PreviewCommand zoomViewClicked(PreviewState& state);
PreviewCommand jumpReturned(PreviewState& state, int pageNumber);
void setZoom(PreviewState& state, Zoom mode); // clears all seven flags, sets one
// The magnification each mode shows in `area`: No Zoom the cells' (each a whole page fitted
// into its share of the grid), Page Width the page fitted beside the zoom view's scroll bar,
// the percentages their own.
double zoomFactorOf(const PreviewState& state, const PreviewArea& area, Zoom mode);
// Zoom In (direction > 0) or Out: the mode whose factor is the next larger or next smaller
// than the one shown (modes within 1 % of each other count as one size, the earlier in the
// menu's order taken); the mode shown when there is none.
Zoom zoomStepped(const PreviewState& state, const PreviewArea& area, int direction);

// The zoom popup: its definition text with the current mode marked "+", and the handling of
// the chosen item number (1..7; 0 = dismissed).
QString zoomPopupText(const PreviewState& state);
PreviewCommand zoomPopupChosen(PreviewState& state, int itemNumber);

// One item of a popup definition text ("|" between items, lone "-" a separator, a leading
// "-" or "+" an unchecked or checked check item); selectable items are numbered from 1.
struct PopupItem
{
    bool separator = false;
    int number = 0;
    QString text;
    bool checkable = false;
    bool checked = false;
    bool operator==(const PopupItem&) const = default;
};
QList<PopupItem> parsePopupDefinition(const QString& text);

// PreviewOutcome for the state when the window closes: 1 after Print, 2 otherwise.
qint32 previewOutcome(const PreviewState& state);

} // namespace colvane

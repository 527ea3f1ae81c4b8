// SPDX-License-Identifier: MIT
// The preview's state model without a display: cell layout (golden listings), paging and
// zoom transitions as scripts of events, spin box rules, the zoom popup and the outcome.
#include "preview/model/previewmodel.h"

#include <QTest>

using namespace colvane;
namespace pc = colvane::PreviewControl;

namespace {

// Drives the preview model the way a window would and compares what it would show. openPreview
// resets a PreviewState, an event function changes it and returns a PreviewCommand, and Refresh
// turns the state and a PreviewArea into the PreviewView to draw. State changes reach the view
// only through Refresh, so a test has to call it after an event before it looks at a view. The
// script test writes such sequences as text, with runOp decoding the events and describe()
// printing the views. The other tests check single rules such as cell sizes, limits, popup texts
// and the final outcome.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// One line per view: zone 2 | zone 3 | cells (page numbers, "-" hidden) or the zoomed page |
// Next and Previous enabled | spin values.
QString describe(const PreviewView& view)
{
    QString what;
    // Only one of the two forms is printed, so a view that wrongly switches between grid and
    // single page fails on this part of the line.
    if (view.multiPage) {
        QStringList cells;
        for (const PreviewCell& cell : view.cells)
            cells << (cell.hidden ? QStringLiteral("-") : QString::number(cell.pageNumber));
        what = QStringLiteral("cells ") + cells.join(QLatin1Char(','));
    } else {
        // The 'g' format drops trailing zeros, so the factors read 2 and 0.75 in the listings.
        what = QStringLiteral("page %1 x%2 h%3")
                   .arg(view.zoomPageNumber)
                   .arg(QString::number(view.zoomFactor, 'g', 6))
                   .arg(flag(view.horizontalScrollBar));
    }
    // Each arg call fills the lowest markers left: the five texts take %1 to %5 together, then the
    // three numbers take %6 to %8 in turn.
    return QStringLiteral("%1 | %2 | %3 | N%4 P%5 | %6,%7,%8")
        .arg(view.pageStatusText, view.zoomStatusText, what, flag(view.nextEnabled),
             flag(view.previousEnabled))
        .arg(view.pageSpinValue)
        .arg(view.acrossSpinValue)
        .arg(view.downSpinValue);
}

// Runs one scripted event and returns the command it gave. Ops: N next, P previous, K+ PgDn,
// K- PgUp, H Home, E End, Jn jump to n, Cn click cell n, V click the zoomed page, Zn zoom
// menu item n (0 No Zoom .. 6 300%), Wn popup item n, SPn / SAn / SDn spin step to n,
// TPn / TAn / TDn typed n, Gaxd the display dialog sets the grid, R resize (plain Refresh).
PreviewCommand runOp(PreviewState& state, const QString& op)
{
    // Reads the number from the given position to the end: "J10" from 1 gives 10, "SP2" from 2
    // gives 2. Text that is no number gives 0.
    const auto number = [&](int from) { return op.mid(from).toInt(); };
    // Any letter other than P or A selects the down box, so a mistyped spin letter is not
    // reported.
    const auto spinOf = [](QChar c) {
        return c == QLatin1Char('P')   ? pc::PageSpin
               : c == QLatin1Char('A') ? pc::AcrossSpin
                                       : pc::DownSpin;
    };
    switch (op.at(0).toLatin1()) {
    case 'N':
        return accepted(state, pc::NextItem);
    case 'P':
        return accepted(state, pc::PreviousItem);
    case 'K':
        return pageKey(state, op.at(1) == QLatin1Char('+'));
    case 'H':
        return homeEndKey(state, false);
    case 'E':
        return homeEndKey(state, true);
    case 'J':
        return jumpReturned(state, number(1));
    case 'C':
        // Cells count from 0, row by row: with pages 5 to 8 shown, C2 opens page 7.
        return cellClicked(state, number(1));
    case 'V':
        return zoomViewClicked(state);
    case 'Z':
        // Relies on the zoom menu items having consecutive ids in the order of the zoom modes,
        // starting at NoZoomItem.
        return accepted(state, pc::NoZoomItem + number(1));
    case 'W':
        // Popup items count from 1, one more than the menu op: W3 is 50% while Z3 is 75%. W0
        // stands for a popup closed without a choice.
        return zoomPopupChosen(state, number(1));
    case 'S':
        return spinStepped(state, spinOf(op.at(1)), number(2));
    case 'T':
        return spinTyped(state, spinOf(op.at(1)), number(2));
    // Writes the two fields directly, without an event function, so neither the zoom mode nor the
    // current page changes. "G4x3" gives 4 across and 3 down.
    case 'G': {
        const QStringList parts = op.mid(1).split(QLatin1Char('x'));
        state.PagesAcross = parts.at(0).toInt();
        state.PagesDown = parts.at(1).toInt();
        return PreviewCommand::Refresh;
    }
    // Changes nothing; it makes visible a state change whose own event asked for no refresh, such
    // as TA3.
    case 'R':
        return PreviewCommand::Refresh;
    }
    // Ends the program, so a misspelt op cannot pass as an event that did nothing.
    qFatal("unknown op %s", qPrintable(op));
}

// Width, height and scroll bar width. With the 200 wide page of the scripts, Page Width gives 400
// / 200 = 2, the "x2" in their listings.
const PreviewArea scriptArea{400, 300, 0};

} // namespace

// Each slot starts from its own PreviewState, so no test depends on another having run. In the
// table tests this holds for each row too.
class TestPreviewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void script_data();
    void script();
    void cellsCreatedOnlyWhenGridChanges();
    void opening_data();
    void opening();
    void pageWidthFollowsWidth_data();
    void pageWidthFollowsWidth();
    void zoomDisplaySize();
    void popupText_data();
    void popupText();
    void popupParse();
    void spinLimits_data();
    void spinLimits();
    void outcome();
};

// Golden listings of the cell rectangles: "x,y wxh" per cell, row by row.
void TestPreviewModel::layout_data()
{
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    // The window's size, from which the layout takes the margins and 18 units of height: 102 x 120
    // with one cell leaves 100 x 100.
    QTest::addColumn<int>("widthUnits");
    QTest::addColumn<int>("heightUnits");
    QTest::addColumn<int>("naturalWidth");
    QTest::addColumn<int>("naturalHeight");
    QTest::addColumn<QString>("cells");

    // Square share (100 x 100) and a page twice as high as wide: width = height / 2.
    QTest::newRow("tall page in a square share")
        << 1 << 1 << 102 << 120 << 100 << 200 << "1,1 50x100";
    // Each share is (205 - 5) / 2 = 100 wide, but the second cell follows the fitted width: 1 + 50
    // + 3 = 54, not 104.
    QTest::newRow("tall page, two square shares")
        << 2 << 1 << 205 << 120 << 100 << 200 << "1,1 50x100; 54,1 50x100";
    // Wide page: height = truncate(width x ratio) = truncate(100 x 211 / 300) = 70.
    QTest::newRow("wide page truncates the height")
        << 1 << 1 << 102 << 120 << 300 << 211 << "1,1 100x70";
    // Equal shapes take the "less or equal" branch: height recomputed from the width.
    QTest::newRow("page exactly the cell's shape")
        << 1 << 1 << 102 << 120 << 50 << 50 << "1,1 100x100";
    // 2 x 2 in 400 x 300: w = (400 - 5) / 2 = 197, h = (300 - 18 - 5) / 2 = 138;
    // ratio 1.4 > 138/197, so w = truncate(138 / 1.4) = 98.
    QTest::newRow("2x2 A4-like") << 2 << 2 << 400 << 300 << 200 << 280
                                 << "1,1 98x138; 102,1 98x138; 1,142 98x138; 102,142 98x138";
    // 3 x 1: the spare space stays at the right; h = truncate(w x ratio).
    QTest::newRow("3x1 wide window")
        << 3 << 1 << 600 << 120 << 100 << 141 << "1,1 70x100; 74,1 70x100; 147,1 70x100";
    // Minimum width with ten across: w = (315 - 29) / 10 = 28, h from the ratio.
    QTest::newRow("10x1 at the minimum width")
        << 10 << 1 << 315 << 500 << 10 << 10
        << "1,1 28x28; 32,1 28x28; 63,1 28x28; 94,1 28x28; 125,1 28x28; 156,1 28x28; "
           "187,1 28x28; 218,1 28x28; 249,1 28x28; 280,1 28x28";
    // Too low a window: no negative sizes, the cells are empty but placed.
    QTest::newRow("window lower than the toolbar")
        << 2 << 2 << 400 << 10 << 200 << 280 << "1,1 0x0; 4,1 0x0; 1,4 0x0; 4,4 0x0";
    // Here 40 - 18 - 29 leaves less than nothing for ten rows. The sizes become 0 while the rows
    // stay 3 units apart, so y runs 1, 4, 7 up to 28.
    QTest::newRow("no room for ten down")
        << 1 << 10 << 400 << 40 << 200 << 280
        << "1,1 0x0; 1,4 0x0; 1,7 0x0; 1,10 0x0; 1,13 0x0; 1,16 0x0; 1,19 0x0; 1,22 0x0; "
           "1,25 0x0; 1,28 0x0";
}

void TestPreviewModel::layout()
{
    QFETCH(int, across);
    QFETCH(int, down);
    QFETCH(int, widthUnits);
    QFETCH(int, heightUnits);
    QFETCH(int, naturalWidth);
    QFETCH(int, naturalHeight);
    QFETCH(QString, cells);

    PreviewState state;
    // With 200 pages even the grid of ten cells is filled. The grid is set after this call because
    // opening puts it back to 1 x 1.
    openPreview(state, 200, naturalWidth, naturalHeight);
    state.PagesAcross = across;
    state.PagesDown = down;
    const PreviewView view = Refresh(state, PreviewArea{widthUnits, heightUnits, 0});
    QStringList listing;
    for (const PreviewCell& cell : view.cells) {
        const QRect r = cell.rectUnits;
        listing
            << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    QCOMPARE(listing.join(QStringLiteral("; ")), cells);
    // The count covers cells of size 0 as well, so it is 4 for the 2 x 2 grid in a window lower
    // than the toolbar.
    QCOMPARE(state.ThumbnailCount, across * down);
}

// Each step: "op => view after the op's Refresh" (or "op => no refresh" / "op => close").
void TestPreviewModel::script_data()
{
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<QStringList>("steps");

    // From 5 a step of four reaches 9, where two cells have no page and are hidden. Next is then
    // off and N leaves the block as it is, just as PgUp does on the first block.
    QTest::newRow("10 pages 2x2 forward and back")
        << 10
        << QStringList{
               "open => Page 1 of 10 | No Zoom | cells 1 | N1 P0 | 1,1,1",
               "G2x2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "K+ => Pages 5-8 of 10 | No Zoom | cells 5,6,7,8 | N1 P1 | 5,2,2",
               "K+ => Pages 9-10 of 10 | No Zoom | cells 9,10,-,- | N0 P1 | 9,2,2",
               "N => Pages 9-10 of 10 | No Zoom | cells 9,10,-,- | N0 P1 | 9,2,2",
               "P => Pages 5-8 of 10 | No Zoom | cells 5,6,7,8 | N1 P1 | 5,2,2",
               "P => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "K- => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
           };
    // A jump puts the chosen page in the first cell, even if the rest stay hidden. Previous goes
    // back a whole block: 10 - 4 = 6.
    QTest::newRow("jump to the last page of a 2x2 grid")
        << 10
        << QStringList{
               "G2x2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "J10 => Page 10 of 10 | No Zoom | cells 10,-,-,- | N0 P1 | 10,2,2",
               "P => Pages 6-9 of 10 | No Zoom | cells 6,7,8,9 | N1 P1 | 6,2,2",
           };
    // Previous from 3 would reach -1 and stops at page 1. Next then counts from there to 5, so the
    // earlier block from 3 is not restored.
    QTest::newRow("blocks need not stay aligned")
        << 10
        << QStringList{
               "G2x2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "J3 => Pages 3-6 of 10 | No Zoom | cells 3,4,5,6 | N1 P1 | 3,2,2",
               "P => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "N => Pages 5-8 of 10 | No Zoom | cells 5,6,7,8 | N1 P1 | 5,2,2",
               "N => Pages 9-10 of 10 | No Zoom | cells 9,10,-,- | N0 P1 | 9,2,2",
           };
    QTest::newRow("one cell on page 7")
        << 10
        << QStringList{
               "J7 => Page 7 of 10 | No Zoom | cells 7 | N1 P1 | 7,1,1",
               "N => Page 8 of 10 | No Zoom | cells 8 | N1 P1 | 8,1,1",
               "P => Page 7 of 10 | No Zoom | cells 7 | N1 P1 | 7,1,1",
               "P => Page 6 of 10 | No Zoom | cells 6 | N1 P1 | 6,1,1",
               "J10 => Page 10 of 10 | No Zoom | cells 10 | N0 P1 | 10,1,1",
           };
    // Going back to the grid starts it at the zoomed page: 7 to 10, not 5 to 8. Next is on while
    // page 7 is alone, since 8 follows, and off once the grid already shows page 10.
    QTest::newRow("click a cell, then the zoomed page")
        << 10
        << QStringList{
               "G2x2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "N => Pages 5-8 of 10 | No Zoom | cells 5,6,7,8 | N1 P1 | 5,2,2",
               "C2 => Page 7 of 10 | Zoom (Page Width) | page 7 x2 h0 | N1 P1 | 7,2,2",
               "V => Pages 7-10 of 10 | No Zoom | cells 7,8,9,10 | N0 P1 | 7,2,2",
           };
    // Paging keeps the zoom, and PgDn on the last page changes nothing. A fixed factor has the
    // horizontal scroll bar on, unlike Page Width.
    QTest::newRow("single-page view pages one at a time")
        << 3
        << QStringList{
               "Z5 => Page 1 of 3 | Zoom (200%) | page 1 x2 h1 | N1 P0 | 1,1,1",
               "K+ => Page 2 of 3 | Zoom (200%) | page 2 x2 h1 | N1 P1 | 2,1,1",
               "K+ => Page 3 of 3 | Zoom (200%) | page 3 x2 h1 | N0 P1 | 3,1,1",
               "K+ => Page 3 of 3 | Zoom (200%) | page 3 x2 h1 | N0 P1 | 3,1,1",
               "H => Page 1 of 3 | Zoom (200%) | page 1 x2 h1 | N1 P0 | 1,1,1",
               "E => Page 3 of 3 | Zoom (200%) | page 3 x2 h1 | N0 P1 | 3,1,1",
               "K- => Page 2 of 3 | Zoom (200%) | page 2 x2 h1 | N1 P1 | 2,1,1",
           };
    // End fills the block instead of showing page 10 alone: 10 - 3 + 1 = 8. A jump to page 10
    // would give one page and hidden cells.
    QTest::newRow("End shows the last full block")
        << 10
        << QStringList{
               "G3x1 => Pages 1-3 of 10 | No Zoom | cells 1,2,3 | N1 P0 | 1,3,1",
               "E => Pages 8-10 of 10 | No Zoom | cells 8,9,10 | N0 P1 | 8,3,1",
               "H => Pages 1-3 of 10 | No Zoom | cells 1,2,3 | N1 P0 | 1,3,1",
           };
    // Menu and popup reach the same modes under different numbers: Z3 is 75%, W3 is 50%. Choosing
    // the active mode again keeps it on, and W1 leads back to the grid.
    QTest::newRow("zoom menu and popup")
        << 5
        << QStringList{
               "Z3 => Page 1 of 5 | Zoom (75%) | page 1 x0.75 h1 | N1 P0 | 1,1,1",
               "Z3 => Page 1 of 5 | Zoom (75%) | page 1 x0.75 h1 | N1 P0 | 1,1,1",
               "W0 => no refresh",
               "W3 => Page 1 of 5 | Zoom (50%) | page 1 x0.5 h1 | N1 P0 | 1,1,1",
               "Z4 => Page 1 of 5 | Zoom (100%) | page 1 x1 h1 | N1 P0 | 1,1,1",
               "W7 => Page 1 of 5 | Zoom (300%) | page 1 x3 h1 | N1 P0 | 1,1,1",
               "Z1 => Page 1 of 5 | Zoom (Page Width) | page 1 x2 h0 | N1 P0 | 1,1,1",
               "W1 => Page 1 of 5 | No Zoom | cells 1 | N1 P0 | 1,1,1",
           };
    // SA2 also ends the zoom, so the new grid is visible at once. SP2 moves the first cell to page
    // 2 and keeps the 2 x 2 block size.
    QTest::newRow("grid spin steps return to the multi-page view")
        << 10
        << QStringList{
               "Z1 => Page 1 of 10 | Zoom (Page Width) | page 1 x2 h0 | N1 P0 | 1,1,1",
               "SA2 => Pages 1-2 of 10 | No Zoom | cells 1,2 | N1 P0 | 1,2,1",
               "SD2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "SP2 => Pages 2-5 of 10 | No Zoom | cells 2,3,4,5 | N1 P1 | 2,2,2",
           };
    // The spin values follow the new grid at once although one page is still shown; the 4 x 3
    // cells appear only when V leaves the zoom.
    QTest::newRow("display dialog in the single-page view keeps it")
        << 20
        << QStringList{
               "Z4 => Page 1 of 20 | Zoom (100%) | page 1 x1 h1 | N1 P0 | 1,1,1",
               "G4x3 => Page 1 of 20 | Zoom (100%) | page 1 x1 h1 | N1 P0 | 1,4,3",
               "V => Pages 1-12 of 20 | No Zoom | cells 1,2,3,4,5,6,7,8,9,10,11,12 | N1 P0 | 1,4,3",
           };
    // A valid number typed for the grid waits for the next Refresh, while one out of range is
    // moved to the limit and shown at once: TA0 gives 1, TD11 gives 10. A typed page refreshes in
    // both cases, as TP4 shows.
    QTest::newRow("typed values")
        << 12
        << QStringList{
               "TA3 => no refresh",
               "R => Pages 1-3 of 12 | No Zoom | cells 1,2,3 | N1 P0 | 1,3,1",
               "TA0 => Page 1 of 12 | No Zoom | cells 1 | N1 P0 | 1,1,1",
               "TD11 => Pages 1-10 of 12 | No Zoom | cells 1,2,3,4,5,6,7,8,9,10 | N1 P0 | 1,1,10",
               "TP25 => Page 12 of 12 | No Zoom | cells 12,-,-,-,-,-,-,-,-,- | N0 P1 | 12,1,10",
               "TP0 => Pages 1-10 of 12 | No Zoom | cells 1,2,3,4,5,6,7,8,9,10 | N1 P0 | 1,1,10",
               "TP4 => Pages 4-12 of 12 | No Zoom | cells 4,5,6,7,8,9,10,11,12,- | N0 P1 | 4,1,10",
           };
    // On pages 9 and 10 the cells 2 and 3 are hidden. Clicking cell 2 must not open a page 11,
    // while cell 1 opens page 10.
    QTest::newRow("hidden cells cannot be clicked")
        << 10
        << QStringList{
               "G2x2 => Pages 1-4 of 10 | No Zoom | cells 1,2,3,4 | N1 P0 | 1,2,2",
               "J9 => Pages 9-10 of 10 | No Zoom | cells 9,10,-,- | N0 P1 | 9,2,2",
               "C2 => no refresh",
               "C1 => Page 10 of 10 | Zoom (Page Width) | page 10 x2 h0 | N0 P1 | 10,2,2",
           };
    // One page: the form's states stay (Next enabled, Previous disabled) but the View menu
    // is off; PgDn and PgUp do nothing.
    QTest::newRow("one page")
        << 1
        << QStringList{
               "open => Page 1 of 1 | No Zoom | cells 1 | N1 P0 | 1,1,1",
               "K+ => Page 1 of 1 | No Zoom | cells 1 | N1 P0 | 1,1,1",
               "K- => Page 1 of 1 | No Zoom | cells 1 | N1 P0 | 1,1,1",
               "C0 => Page 1 of 1 | Zoom (Page Width) | page 1 x2 h0 | N1 P0 | 1,1,1",
               "K+ => Page 1 of 1 | Zoom (Page Width) | page 1 x2 h0 | N1 P0 | 1,1,1",
           };
}

// Plays a row's steps on one state, each starting where the one before ended, so after a first
// failure the later steps are not run.
void TestPreviewModel::script()
{
    QFETCH(int, totalPages);
    QFETCH(QStringList, steps);

    PreviewState state;
    openPreview(state, totalPages, 200, 280);
    // The first view is made before any step, because "open" has no event of its own and describes
    // this one.
    PreviewView view = Refresh(state, scriptArea);
    for (const QString& step : steps) {
        const QString op = step.section(QStringLiteral(" => "), 0, 0);
        const QString expected = step.section(QStringLiteral(" => "), 1);
        QString actual;
        if (op == QLatin1String("open")) {
            actual = describe(view);
        } else {
            const PreviewCommand command = runOp(state, op);
            // Refresh runs only if the event asked for it. A lost request therefore shows up as
            // "no refresh" instead of being hidden by an extra call.
            if (command == PreviewCommand::Refresh) {
                view = Refresh(state, scriptArea);
                actual = describe(view);
            } else {
                // A command to close or to open a dialog becomes "other", which no row expects, so
                // it fails the step.
                actual = command == PreviewCommand::Nothing ? QStringLiteral("no refresh")
                                                            : QStringLiteral("other");
            }
        }
        // The comparison alone shows only the two texts; this names the op, which matters when
        // several steps expect the same view.
        if (actual != expected)
            qWarning("after %s", qPrintable(op));
        QCOMPARE(actual, expected);
        // The zoom modes behave like radio buttons: after each step exactly one is on, also after
        // steps that have nothing to do with zoom.
        QVERIFY(std::count(state.ZoomMode.begin(), state.ZoomMode.end(), true) == 1);
    }
}

// The cells are created only when the grid changes or the multi-page view returns.
void TestPreviewModel::cellsCreatedOnlyWhenGridChanges()
{
    PreviewState state;
    openPreview(state, 30, 200, 280);
    QVERIFY(Refresh(state, scriptArea).cellsCreated);
    // A new window size changes the rectangles only; the existing cells are kept and moved.
    QVERIFY(!Refresh(state, PreviewArea{600, 500, 0}).cellsCreated); // resized
    accepted(state, pc::NextItem);
    QVERIFY(!Refresh(state, scriptArea).cellsCreated); // paged
    spinStepped(state, pc::AcrossSpin, 2);
    QVERIFY(Refresh(state, scriptArea).cellsCreated);
    // The state remembers the grid its cells were made for, here 2 across.
    QCOMPARE(state.LaidOutAcross, 2);
    accepted(state, pc::NoZoomItem + 2); // 50 %
    const PreviewView single = Refresh(state, scriptArea);
    QVERIFY(single.cells.isEmpty());
    // The single-page view gives up the cells, and the remembered grid goes to 0 x 0 with them.
    QCOMPARE(state.ThumbnailCount, 0);
    QCOMPARE(state.LaidOutAcross, 0);
    QCOMPARE(state.LaidOutDown, 0);
    QVERIFY(state.ZoomViewExists);
    zoomViewClicked(state);
    const PreviewView multi = Refresh(state, scriptArea);
    // The grid is still 2 x 1 as before the zoom, yet the cells have to be created again because
    // the zoomed view replaced them.
    QVERIFY(multi.cellsCreated);
    QVERIFY(!multi.zoomViewExists);
    QCOMPARE(state.ThumbnailCount, 2);
}

void TestPreviewModel::opening_data()
{
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("pageSpinHigh");
    QTest::addColumn<QString>("message");
    // One page turns the View menu and the spin boxes off. The page limit is then 10 and there is
    // no message, so the limit does not always equal the page count.
    QTest::newRow("one page") << 1 << false << 10 << "";
    QTest::newRow("two pages") << 2 << true << 2 << "Enter a page number from 1 to 2";
    QTest::newRow("twelve pages") << 12 << true << 12 << "Enter a page number from 1 to 12";
    QTest::newRow("20000 pages") << 20000 << true << 20000 << "Enter a page number from 1 to 20000";
}

// Starts from a used state on purpose, to show that opening again carries nothing over from the
// last preview.
void TestPreviewModel::opening()
{
    QFETCH(int, totalPages);
    QFETCH(bool, enabled);
    QFETCH(int, pageSpinHigh);
    QFETCH(QString, message);
    PreviewState state;
    state.PrintRequested = true; // left over: opening clears everything
    state.CurrentPage = 9;
    openPreview(state, totalPages, 595, 842);
    QCOMPARE(state.ViewMenuEnabled, enabled);
    QCOMPARE(state.SpinBoxesEnabled, enabled);
    QCOMPARE(state.PageSpinHigh, pageSpinHigh);
    QCOMPARE(state.PageSpinMessage, message);
    QCOMPARE(state.PrintRequested, false);
    QCOMPARE(state.CurrentPage, 1);
    // The ratio is height over width, about 1.415 here; the layout multiplies a cell's width by it
    // to get the height.
    QCOMPARE(state.PageRatio, 842.0 / 595.0);
    // spinHigh must agree with the stored page limit, while the limit for the grid is 10 however
    // many pages there are.
    QCOMPARE(spinHigh(state, pc::PageSpin), pageSpinHigh);
    QCOMPARE(spinHigh(state, pc::DownSpin), 10);
    // The flags are indexed by the value of Zoom, so the order of that enumeration is part of the
    // state's layout.
    QVERIFY(state.ZoomMode[int(Zoom::NoZoom)]);
}

void TestPreviewModel::pageWidthFollowsWidth_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("widthUnits");
    QTest::addColumn<int>("scrollBarUnits");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("horizontalScrollBar");
    QTest::newRow("page width 400") << int(Zoom::PageWidth) << 400 << 0 << 2.0 << false;
    QTest::newRow("page width 300") << int(Zoom::PageWidth) << 300 << 0 << 1.5 << false;
    // The scroll bar's width is taken off first: (410 - 10) / 200 = 2.
    QTest::newRow("page width beside the scroll bar")
        << int(Zoom::PageWidth) << 410 << 10 << 2.0 << false;
    // The factor is not rounded: 333 / 200 stays 1.665.
    QTest::newRow("page width odd") << int(Zoom::PageWidth) << 333 << 0 << 333.0 / 200.0 << false;
    QTest::newRow("200% at 400") << int(Zoom::Percent200) << 400 << 0 << 2.0 << true;
    // The page is 400 wide at 200% and would fit into 900, but the scroll bar stays on: it depends
    // on the mode, not on the space.
    QTest::newRow("200% at 900") << int(Zoom::Percent200) << 900 << 0 << 2.0 << true;
}

// Page Width is recomputed from the window's width at every Refresh; fixed factors are not.
void TestPreviewModel::pageWidthFollowsWidth()
{
    QFETCH(int, mode);
    QFETCH(int, widthUnits);
    QFETCH(int, scrollBarUnits);
    QFETCH(double, factor);
    QFETCH(bool, horizontalScrollBar);
    PreviewState state;
    openPreview(state, 4, 200, 280);
    setZoom(state, Zoom(mode));
    Refresh(state, PreviewArea{700, 500, 0}); // before the resize
    // At the first width of 700 Page Width gives 3.5, so a factor kept from that Refresh would
    // fail each Page Width row.
    const PreviewView view = Refresh(state, PreviewArea{widthUnits, 500, scrollBarUnits});
    QCOMPARE(view.zoomFactor, factor);
    QCOMPARE(view.horizontalScrollBar, horizontalScrollBar);
}

void TestPreviewModel::zoomDisplaySize()
{
    PreviewState state;
    openPreview(state, 4, 201, 283);
    setZoom(state, Zoom::Percent75);
    const PreviewView view = Refresh(state, scriptArea);
    // The odd page size shows that fractions survive: 201 x 0.75 = 150.75 and 283 x 0.75 = 212.25,
    // with no rounding to whole units.
    QCOMPARE(view.zoomDisplaySizeUnits, QSizeF(201 * 0.75, 283 * 0.75));
    QCOMPARE(view.zoomPageNumber, 1);
}

void TestPreviewModel::popupText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    // Items are separated by "|". A leading "+" marks the active one, "-" the others, and a "-"
    // alone is the separator line, so each row differs only in where its "+" stands.
    QTest::newRow("No Zoom") << 0 << "+No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%";
    QTest::newRow("Page Width") << 1 << "-No Zoom|-|+Page Width|-50%|-75%|-100%|-200%|-300%";
    QTest::newRow("50%") << 2 << "-No Zoom|-|-Page Width|+50%|-75%|-100%|-200%|-300%";
    QTest::newRow("75%") << 3 << "-No Zoom|-|-Page Width|-50%|+75%|-100%|-200%|-300%";
    QTest::newRow("100%") << 4 << "-No Zoom|-|-Page Width|-50%|-75%|+100%|-200%|-300%";
    QTest::newRow("200%") << 5 << "-No Zoom|-|-Page Width|-50%|-75%|-100%|+200%|-300%";
    QTest::newRow("300%") << 6 << "-No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|+300%";
}

void TestPreviewModel::popupText()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    PreviewState state;
    openPreview(state, 4, 200, 280);
    setZoom(state, Zoom(mode));
    // The expected texts are 50 characters long as well, because marking an item swaps one sign
    // for another and moves nothing.
    QCOMPARE(QString::fromLatin1(ZoomPopupTemplate).size(), 50);
    QCOMPARE(zoomPopupText(state), text);
    // The marked item is the one that the choice of its number selects again.
    const QList<PopupItem> items = parsePopupDefinition(text);
    for (const PopupItem& item : items) {
        // Item numbers start at 1 and the separator takes none, so mode 1, Page Width, is item 2.
        if (item.checked)
            QCOMPARE(item.number, mode + 1);
    }
}

void TestPreviewModel::popupParse()
{
    const QList<PopupItem> items =
        parsePopupDefinition(QStringLiteral("-No Zoom|-|-Page Width|-50%|+75%|Plain"));
    // The separator has number 0 and does not count, so Page Width is 2 right after No Zoom as 1.
    // "Plain" has no sign in front: it is numbered like the rest but cannot be checked.
    const QList<PopupItem> expected{
        {false, 1, "No Zoom", true, false},    {true, 0, "", false, false},
        {false, 2, "Page Width", true, false}, {false, 3, "50%", true, false},
        {false, 4, "75%", true, true},         {false, 5, "Plain", false, false},
    };
    QCOMPARE(items, expected);
}

// Rejected entries: the box and its variable take the nearer limit.
void TestPreviewModel::spinLimits_data()
{
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("result");
    QTest::newRow("page 25 of 12") << 12 << int(pc::PageSpin) << 25 << 12;
    QTest::newRow("page 0 of 12") << 12 << int(pc::PageSpin) << 0 << 1;
    // The limit itself is still accepted and must come back unchanged, as with 10 for the down
    // box.
    QTest::newRow("page 12 of 12") << 12 << int(pc::PageSpin) << 12 << 12;
    QTest::newRow("across 0") << 12 << int(pc::AcrossSpin) << 0 << 1;
    // The limit of 10 cells across holds even though the report has 12 pages.
    QTest::newRow("across 25") << 12 << int(pc::AcrossSpin) << 25 << 10;
    QTest::newRow("down 11") << 12 << int(pc::DownSpin) << 11 << 10;
    QTest::newRow("down 10") << 12 << int(pc::DownSpin) << 10 << 10;
}

void TestPreviewModel::spinLimits()
{
    QFETCH(int, totalPages);
    QFETCH(int, control);
    QFETCH(int, typed);
    QFETCH(int, result);
    PreviewState state;
    openPreview(state, totalPages, 200, 280);
    Refresh(state, scriptArea);
    // The returned command is ignored and Refresh follows in any case, since a grid number within
    // the limits does not ask for one.
    spinTyped(state, control, typed);
    const PreviewView view = Refresh(state, scriptArea);
    // Reads the box that was typed into, so a value that landed in another box fails the row.
    const int shown = control == pc::PageSpin     ? view.pageSpinValue
                      : control == pc::AcrossSpin ? view.acrossSpinValue
                                                  : view.downSpinValue;
    QCOMPARE(shown, result);
}

void TestPreviewModel::outcome()
{
    PreviewState state;
    openPreview(state, 3, 200, 280);
    QCOMPARE(accepted(state, pc::ExitButton), PreviewCommand::Close);
    QCOMPARE(previewOutcome(state), 2);
    // The state is still the one closed by Exit: choosing Print afterwards changes the outcome
    // from 2 to 1.
    QCOMPARE(accepted(state, pc::PrintButton), PreviewCommand::Close);
    QCOMPARE(previewOutcome(state), 1);
    // Opening again clears the print request, so the outcome below comes from the menu item and
    // not from the button before it.
    openPreview(state, 3, 200, 280);
    QCOMPARE(accepted(state, pc::PrintItem), PreviewCommand::Close);
    QCOMPARE(previewOutcome(state), 1);
    // The model opens no dialog itself; it only names the one wanted, and the answer comes back
    // through a call of its own, such as jumpReturned or zoomPopupChosen.
    QCOMPARE(accepted(state, pc::JumpItem), PreviewCommand::JumpDialog);
    QCOMPARE(accepted(state, pc::ChangeDisplayItem), PreviewCommand::SelectDisplayDialog);
    QCOMPARE(accepted(state, pc::ZoomButton), PreviewCommand::ZoomPopup);
}

// This main creates no application object at all, so the tests here cannot use widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestPreviewModel)
#include "tst_previewmodel.moc"

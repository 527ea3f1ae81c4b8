// SPDX-License-Identifier: MIT
// The real preview window under the offscreen platform: its form (menus, toolbar, status
// bar), paging a grid with the keys, clicking cells and the zoomed page, the jump dialog,
// the zoom popup, the outcome of Print and of closing, one-page reports, typed entries,
// the thumbnails and REPORTPREVIEW itself.
#include "modalanswer.h"
#include "preview/dialogs/jumpdialog.h"
#include "preview/dialogs/selectdisplaydialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/thumbnailrenderer.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "preview/window/reportpreview.h"
#include "samplepages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace colvane;
using colvane::testing::whenModalUp;
namespace pc = colvane::PreviewControl;

namespace {

// Gives one entry per cell in index order, so a single comparison checks the number of cells, the
// pages they show and which are blank. With 10 pages in a 2 x 2 grid, the block starting at page 9
// gives 9, 10, -, -. The hidden flag is tested first, so the page number of a hidden cell does not
// matter.
QStringList hiddenPattern(const PreviewWindow& window)
{
    QStringList pattern;
    const PageGrid* grid = window.pageGrid();
    for (int k = 0; k < grid->cellCount(); ++k)
        pattern << (grid->cell(k).hidden ? QStringLiteral("-")
                                         : QString::number(grid->cell(k).pageNumber));
    return pattern;
}

// The index counts from 0 within the block now shown, so index 2 of a block starting at page 5 is
// page 7. It needs a grid with cells: while a page is zoomed cellCount() is 0 and there is nothing
// to click.
void clickCell(PreviewWindow& window, int cellIndex)
{
    QTest::mouseClick(window.pageGrid(), Qt::LeftButton, {},
                      window.pageGrid()->cell(cellIndex).rect.center());
}

} // namespace

// QTest runs the private slots in the order declared and feeds each test the rows of the slot with
// the same name plus _data. Every test opens its own window, so no view state passes between them;
// only the page files and their queues are shared.
class TestPreviewWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void form();
    void menuItems_data();
    void menuItems();
    void toolbar();
    void gridPagingAndClicks();
    void jumpDialogDrivesThePage();
    void zoomPopup();
    void typedEntries();
    void pageWidthFollowsResize();
    void thumbnailsDrawn();
    void outcome_data();
    void outcome();
    void onePageReport();
    void reportPreviewIsModal_data();
    void reportPreviewIsModal();
    void emptyQueue();

private:
    std::unique_ptr<PreviewWindow> openWindow(int pages);
    PageQueue queueOf(int pages);

    // Holds one subfolder per page count and deletes them all with the test object. The windows
    // are local to the tests, so they are gone before their files are.
    QTemporaryDir m_dir;
    // Keyed by the number of pages; queueOf fills it on first use.
    QHash<int, PageQueue> m_queues;
};

void TestPreviewWindow::initTestCase()
{
    // A failure here makes QTest skip the tests, as none of them could write its pages.
    QVERIFY(m_dir.isValid());
}

// Writes the sample pages of a given count once and reuses them, which matters for the 120-page
// test and for the data rows that reopen the same report. The caller gets a copy of the stored
// queue.
PageQueue TestPreviewWindow::queueOf(int pages)
{
    if (!m_queues.contains(pages)) {
        const QString folder = m_dir.filePath(QString::number(pages));
        QDir().mkpath(folder);
        QString error;
        // The result is stored even when an error is reported, so a later call with the same count
        // returns that queue without trying or warning again.
        m_queues.insert(pages, testing::writeSamplePages(folder, pages, &error));
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
    }
    return m_queues.value(pages);
}

std::unique_ptr<PreviewWindow> TestPreviewWindow::openWindow(int pages)
{
    // Called for its effect: the entry must exist before the operator[] below, which would
    // otherwise insert an empty queue. The window is then built from the stored element, not from
    // the temporary that queueOf returns.
    queueOf(pages);
    auto window = std::make_unique<PreviewWindow>(m_queues[pages]);
    // A fixed size keeps the geometry repeatable. Tests depend on it: pageWidthFollowsResize needs
    // a start wider than 700, and zoomPopup needs free space beside a page at 50 %.
    window->resize(1000, 760);
    window->show();
    // Only a warning, because QVERIFY returns without a value and so cannot be used in a function
    // that returns one.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

void TestPreviewWindow::form()
{
    auto window = openWindow(10);
    QCOMPARE(window->windowTitle(), QStringLiteral("Report Preview"));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->font().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(window->font().pointSize(), 10);
    // Expected sizes go through the window's own unit conversion, so the checks do not depend on
    // how many pixels a unit has on this platform.
    QCOMPARE(window->minimumWidth(), window->units().toPixelsX(315));
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(window->statusZone(2)->width(), window->units().toPixelsX(90));
    QCOMPARE(window->statusZone(3)->width(), window->units().toPixelsX(70));
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 1 of 10"));
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("No Zoom"));
    QCOMPARE(window->pageGrid()->cellCount(), 1);
    QCOMPARE(window->pageGrid()->cell(0).rect.topLeft(),
             QPoint(window->units().toPixelsX(1), window->units().toPixelsY(1)));
    // The grey page area below the toolbar of 18 units.
    QWidget* pageArea = window->pageGrid();
    QCOMPARE(pageArea->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    QCOMPARE(pageArea->y(), window->units().toPixelsY(18));

    // Menu bar: the form's three menus in order, with their separators, each first; the
    // window's own additions follow them.
    QStringList titles;
    for (QAction* top : window->menuBar()->actions())
        titles << top->text();
    QCOMPARE(titles, (QStringList{"&File", "&View", "&Zoom", "&Edit"}));
    // A separator becomes "-", so the comparison fixes the grouping as well as the texts and their
    // order.
    QStringList zoomItems;
    for (QAction* item : window->menu(pc::ZoomMenu)->actions())
        zoomItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(zoomItems,
             (QStringList{"No &Zoom", "-", "Page &Width", "-", "&50 Percent", "&75 Percent",
                          "&100 Percent", "&200 Percent", "&300 Percent", "-", "Zoom &In",
                          "Zoom &Out", "-", "&Remember Grid and Zoom"}));
    QStringList viewItems;
    for (QAction* item : window->menu(pc::ViewMenu)->actions())
        viewItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(viewItems, (QStringList{"&Next Page(s)", "&Previous Page(s)", "-", "&Jump to a page",
                                     "-", "&Change Display"}));
    QStringList fileItems;
    for (QAction* item : window->menu(pc::FileMenu)->actions())
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(fileItems, (QStringList{"&Print", "-", "E&xit", "-", "&Save as PDF...",
                                     "Export page as &image...", "P&rint..."}));
}

void TestPreviewWindow::menuItems_data()
{
    // The controls are plain numbers here, not pc names, so renumbering them shows up as a
    // failure.
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::newRow("Print") << 2 << "Print the report" << true << false << false;
    QTest::newRow("Exit") << 3 << "Exit without printing the report" << true << false << false;
    QTest::newRow("Next") << 5 << "View the next page or pages of the report" << true << false
                          << false;
    // The one disabled row: a fresh window stands at page 1, with nothing before it. Next is
    // enabled because the window has 10 pages and shows one.
    QTest::newRow("Previous") << 6 << "View the next page or pages of the report" << false << false
                              << false;
    QTest::newRow("Jump") << 7 << "Jump to a specific page of the report" << true << false << false;
    QTest::newRow("Change") << 8 << "Change the number of pages displayed" << true << false
                            << false;
    // The one checked row, as the window opens on the grid. The zoom choices are checkable, the
    // commands above are not.
    QTest::newRow("No Zoom") << 10 << "" << true << true << true;
    QTest::newRow("Page Width") << 11 << "" << true << true << false;
    QTest::newRow("300") << 16 << "" << true << true << false;
}

void TestPreviewWindow::menuItems()
{
    QFETCH(int, control);
    QFETCH(QString, statusTip);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    auto window = openWindow(10);
    QAction* action = window->action(control);
    QVERIFY(action);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
}

void TestPreviewWindow::toolbar()
{
    // With 12 pages the limit of the page box differs from the limit of 10 of the two grid boxes,
    // so mixing them up is noticed.
    auto window = openWindow(12);
    const WindowUnits& u = window->units();
    // Each rect is x, y, width and height in window units and is converted to pixels only for the
    // comparison.
    const struct
    {
        int control;
        QString tooltip;
        QRect rect;
    } buttons[] = {{17, "Print this report", {3, 2, 14, 14}},
                   {18, "Exit without printing the report", {19, 2, 14, 14}},
                   {19, "Zoom in on a page of the report", {37, 2, 14, 14}}};
    for (const auto& b : buttons) {
        QAbstractButton* button = window->button(b.control);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), b.tooltip);
        QCOMPARE(button->text(), QString());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->geometry(), u.toPixels(b.rect));
    }
    const struct
    {
        int control;
        QString prompt;
        QString tip;
        int high;
        QRect rect;
    } spins[] = {
        {20, "&Page:", "Enter a page number from 1 to 12", 12, {85, 3, 33, 12}},
        {21, "&Across:", "Select the number of thumbnails in a row", 10, {152, 3, 20, 12}},
        {22, "&Down:", "Select the number of thumbnails in a column", 10, {202, 3, 20, 12}}};
    for (const auto& s : spins) {
        PreviewSpinBox* spin = window->spinBox(s.control);
        QVERIFY(spin);
        QCOMPARE(spin->statusTip(), s.tip);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), s.high);
        // Right of the page box the form's controls make room for the page total ("of 12").
        const int shift = s.control == 20 ? 0 : window->toolbarShiftUnits();
        // The shift is in units too, so it is added before the conversion; added afterwards it
        // would be taken as pixels.
        QCOMPARE(spin->geometry(), u.toPixels(s.rect.translated(shift, 0)));
        QVERIFY(spin->isEnabled());
        // The prompt's access key reaches its spin box.
        QLabel* prompt = nullptr;
        // Labels are looked up by their text, ampersand included. The pointer stays null if none
        // matches, and the check after the loop then names the missing prompt before buddy() is
        // called on it.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text() == s.prompt)
                prompt = label;
        }
        QVERIFY2(prompt, qPrintable(s.prompt));
        QCOMPARE(prompt->buddy(), spin);
    }
    // The shift must exist but stay small: the Down box ends at 202 + 20 = 222 units, so below 262
    // after a shift under 40, which still fits the minimum width of 315 units.
    QVERIFY(window->toolbarShiftUnits() > 0 && window->toolbarShiftUnits() < 40);
    QCOMPARE(window->pageTotal()->text(), QStringLiteral("of 12"));
    // A focused spin box shows its message in zone 1.
    window->activateWindow();
    // Keyboard focus needs an active window, hence the activation first. The message may come only
    // after events are handled, so the comparison is retried rather than made once.
    window->spinBox(pc::AcrossSpin)->setFocus();
    QTRY_COMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Select the number of thumbnails in a row"));
}

// 10 pages, 2 x 2: PgDn to the last block, click a cell, click the zoomed page.
void TestPreviewWindow::gridPagingAndClicks()
{
    auto window = openWindow(10);
    // Each stepUp goes from 1 to 2 and takes effect at once, giving 2 x 2 = 4 cells. A typed value
    // behaves differently, as typedEntries shows.
    window->spinBox(pc::AcrossSpin)->stepUp();
    window->spinBox(pc::DownSpin)->stepUp();
    QCOMPARE(window->pageGrid()->cellCount(), 4);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 1-4 of 10"));
    // A key moves by a whole block: the first page goes from 1 to 5 to 9, and the last block has
    // pages for only two of its four cells.
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 5-8 of 10"));
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 9-10 of 10"));
    QCOMPARE(hiddenPattern(*window), (QStringList{"9", "10", "-", "-"}));
    QVERIFY(!window->action(pc::NextItem)->isEnabled());
    QVERIFY(window->action(pc::PreviousItem)->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_PageDown); // beyond the end: nothing
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 9-10 of 10"));
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 5-8 of 10"));
    // The page box follows the keys and shows the first page of the block.
    QCOMPARE(window->spinBox(pc::PageSpin)->value(), 5);

    // The third cell of the block starting at page 5 is page 7, shown at Page Width.
    clickCell(*window, 2);
    QCOMPARE(window->pageGrid()->cellCount(), 0);
    QVERIFY(window->zoomView());
    // The same stored queue the window was opened from, so the file paths can be compared
    // directly.
    QCOMPARE(window->zoomPage()->pageFile(), m_queues[10].pageFile(7));
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 7 of 10"));
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (Page Width)"));
    QVERIFY(window->action(pc::NoZoomItem + 1)->isChecked());
    QVERIFY(!window->action(pc::NoZoomItem)->isChecked());
    QCOMPARE(window->zoomView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(window->zoomView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The page fits the width beside the vertical scroll bar.
    QVERIFY(window->zoomPage()->width() <= window->zoomView()->viewport()->width());
    // At most two units may stay unused across the width, so a page that fits only because it is
    // far too small fails.
    QVERIFY(window->zoomPage()->width() >=
            window->zoomView()->viewport()->width() - 2 * window->units().toPixelsX(1));
    // The expected height to width quotient is about 1.414. The tolerance of 0.02 covers the
    // rounding of both sides to whole pixels, and the message prints the value found.
    const double ratio = double(window->zoomPage()->height()) / window->zoomPage()->width();
    QVERIFY2(qAbs(ratio - 292.32 / 206.69) < 0.02, qPrintable(QString::number(ratio)));

    // In the single-page view the keys page one at a time and Next/Previous follow.
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    // The step is one page although the grid is still set to 2 x 2; the four cells come back when
    // the page is clicked.
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 8 of 10"));
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 7 of 10"));

    // Clicking the page returns to the grid, starting at page 7.
    QTest::mouseClick(window->zoomPage(), Qt::LeftButton);
    QVERIFY(!window->zoomView());
    QCOMPARE(window->pageGrid()->cellCount(), 4);
    // A block may start at any page. The keys gave 5-8 and 9-10, but coming back from page 7 gives
    // 7-10, not the block that held page 7 before.
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Pages 7-10 of 10"));
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("No Zoom"));
    QCOMPARE(hiddenPattern(*window), (QStringList{"7", "8", "9", "10"}));
}

void TestPreviewWindow::jumpDialogDrivesThePage()
{
    auto window = openWindow(10);
    window->spinBox(pc::AcrossSpin)->stepUp();
    window->spinBox(pc::DownSpin)->stepUp();
    QString title;
    int shownPage = 0;
    int high = 0;
    // The answer is arranged before the trigger, because the trigger does not return until the
    // dialog is closed. What the dialog showed is copied to locals and compared afterwards; a
    // QVERIFY that fails inside the lambda leaves only the lambda.
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<JumpDialog*>(up);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        shownPage = dialog->pageSpinBox()->value();
        high = dialog->pageSpinBox()->maximum();
        dialog->pageSpinBox()->setValue(10);
        dialog->okButton()->click();
    });
    window->action(pc::JumpItem)->trigger();
    QCOMPARE(title, QStringLiteral("Jump to a Report Page"));
    QCOMPARE(shownPage, 1);
    QCOMPARE(high, 10);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 10 of 10"));
    // The jump puts the chosen page in the first cell, so page 10 stands alone with three blanks
    // and the status text uses the singular form.
    QCOMPARE(hiddenPattern(*window), (QStringList{"10", "-", "-", "-"}));

    // The display dialog changes the grid in place; OK shows it.
    whenModalUp([&](QWidget* up) {
        auto* dialog = qobject_cast<SelectDisplayDialog*>(up);
        QVERIFY(dialog);
        // 3 x 1 gives 3 cells, a count the earlier 2 x 2 cannot give, so an unchanged grid is
        // noticed.
        dialog->acrossSpinBox()->setValue(3);
        dialog->downSpinBox()->setValue(1);
        dialog->okButton()->click();
    });
    window->action(pc::ChangeDisplayItem)->trigger();
    QCOMPARE(window->pageGrid()->cellCount(), 3);
    QCOMPARE(window->state().PagesAcross, 3);
    QCOMPARE(window->spinBox(pc::AcrossSpin)->value(), 3);
}

void TestPreviewWindow::zoomPopup()
{
    auto window = openWindow(10);
    // The zoom items are numbered on from No Zoom: + 1 is Page Width, + 2 is 50 %, + 3 is 75 % and
    // + 5 is 200 %.
    window->action(pc::NoZoomItem + 3)->trigger(); // 75 %
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (75%)"));
    // Choosing the checked item again keeps it checked.
    window->action(pc::NoZoomItem + 3)->trigger();
    QVERIFY(window->action(pc::NoZoomItem + 3)->isChecked());
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (75%)"));

    const std::unique_ptr<QMenu> popup = window->createZoomPopup();
    // A bare "-" is a separator; in front of a text, "+" means checked and "-" unchecked. Exactly
    // one item, 75%, may carry the plus.
    QStringList items;
    for (QAction* item : popup->actions())
        items << (item->isSeparator()
                      ? QStringLiteral("-")
                      : (item->isChecked() ? QStringLiteral("+") : QStringLiteral("-")) +
                            item->text());
    QCOMPARE(items, (QStringList{"-No Zoom", "-", "-Page Width", "-50%", "+75%", "-100%", "-200%",
                                 "-300%"}));

    // Through the toolbar button: dismissing changes nothing, choosing 200% switches.
    QStringList checkedSeen;
    whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        QVERIFY(menu);
        for (QAction* item : menu->actions()) {
            if (item->isChecked())
                checkedSeen << item->text();
        }
        menu->close();
    });
    // The click returns only when the menu is gone, so the callback must already be waiting. It
    // records the checked items and closes the menu without choosing.
    window->button(pc::ZoomButton)->click();
    QCOMPARE(checkedSeen, QStringList{"75%"});
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (75%)"));
    whenModalUp([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        QVERIFY(menu);
        for (QAction* item : menu->actions()) {
            if (item->text() == QLatin1String("200%"))
                menu->setActiveAction(item);
        }
        // Return chooses the highlighted item, as a person at the keyboard would. If no text
        // matched, 200% is not chosen and the status check below fails.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    window->button(pc::ZoomButton)->click();
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (200%)"));
    QVERIFY(window->action(pc::NoZoomItem + 5)->isChecked());
    QCOMPARE(window->zoomView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const WindowUnits& u = window->units();
    // The natural size is doubled in units and then converted, so rounding happens once: 100 units
    // become toPixelsX(200), not twice toPixelsX(100).
    QCOMPARE(window->zoomPage()->size(), QSize(u.toPixelsX(window->state().NaturalWidth * 2.0),
                                               u.toPixelsY(window->state().NaturalHeight * 2.0)));

    // At 50 % the page is narrower than the view; a click beside it also returns to the grid.
    window->action(pc::NoZoomItem + 2)->trigger();
    QWidget* viewport = window->zoomView()->viewport();
    // Makes sure the next click misses the page. With more than 20 pixels free, even a centred
    // page leaves over 10 on each side, so a point 10 pixels from the right edge lies beside it.
    QVERIFY(window->zoomPage()->width() < viewport->width() - 20);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 10, 10));
    QVERIFY(!window->zoomView());
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("No Zoom"));
}

// Typed entries outside the range are set to the nearer limit.
void TestPreviewWindow::typedEntries()
{
    auto window = openWindow(12);
    window->activateWindow();
    // Types into the line edit inside the spin box. Selecting all first makes the text replace the
    // old value instead of joining it, and Return commits the entry.
    const auto type = [&](int control, const QString& text) {
        PreviewSpinBox* spin = window->spinBox(control);
        spin->setFocus();
        auto* edit = spin->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // 25 is above the 12 pages and becomes 12; the 0 typed below becomes 1. An accepted page
    // number moves the view at once.
    type(pc::PageSpin, QStringLiteral("25"));
    QCOMPARE(window->spinBox(pc::PageSpin)->value(), 12);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 12 of 12"));
    type(pc::AcrossSpin, QStringLiteral("0"));
    QCOMPARE(window->spinBox(pc::AcrossSpin)->value(), 1);
    type(pc::PageSpin, QStringLiteral("4"));
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 4 of 12"));
    // An accepted grid value waits for the next Refresh.
    type(pc::AcrossSpin, QStringLiteral("3"));
    QCOMPARE(window->spinBox(pc::AcrossSpin)->value(), 3);
    // The box already says 3 while the grid still has one cell; the next PgDn applies it and gives
    // 3 across x 1 down.
    QCOMPARE(window->pageGrid()->cellCount(), 1);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QCOMPARE(window->pageGrid()->cellCount(), 3);
}

void TestPreviewWindow::pageWidthFollowsResize()
{
    auto window = openWindow(5);
    window->action(pc::NoZoomItem + 1)->trigger(); // Page Width
    const double before = window->state().ZoomFactor;
    window->resize(700, 600);
    // Retried because the new layout may follow the resize only after events are handled. A
    // narrower window must give a smaller factor.
    QTRY_VERIFY(window->state().ZoomFactor < before);
    QVERIFY(window->zoomPage()->width() <= window->zoomView()->viewport()->width());
    QCOMPARE(window->zoomView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    window->action(pc::NoZoomItem + 5)->trigger(); // 200 %
    window->resize(900, 650);
    // The new width is awaited first, so that the factor is read after the resize. A fixed
    // percentage must stay at exactly 2.0, unlike Page Width.
    QTRY_COMPARE(window->width(), 900);
    QCOMPARE(window->state().ZoomFactor, 2.0);
}

void TestPreviewWindow::thumbnailsDrawn()
{
    auto window = openWindow(120);
    // Nine steps take each box from 1 to its maximum of 10, so the grid has 100 cells: pages 1 to
    // 100 first, then 101 to 120.
    for (int i = 0; i < 9; ++i) {
        window->spinBox(pc::AcrossSpin)->stepUp();
        window->spinBox(pc::DownSpin)->stepUp();
    }
    QCOMPARE(window->pageGrid()->cellCount(), 100);
    // The thumbnails are drawn on worker threads, so the test keeps handling events until the
    // cells are complete, for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(window->cellsComplete(), 60000);
    // A drawn cell is not blank: its picture has dark pixels (texts and rules).
    const QImage grab = window->pageGrid()->grab(window->pageGrid()->cell(0).rect).toImage();
    int dark = 0;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x)
            dark += qGray(grab.pixel(x, y)) < 128;
    }
    // The bound is the outline of the cell, so the black frame alone cannot pass: a cell of 50 x
    // 70 needs more than 100 + 140 = 240 dark pixels, and its one-pixel frame has 236.
    QVERIFY2(dark > grab.width() * 2 + grab.height() * 2, qPrintable(QString::number(dark)));
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QTRY_VERIFY_WITH_TIMEOUT(window->cellsComplete(), 60000);
    QCOMPARE(window->pageGrid()->cell(0).pageNumber, 101);
    const PageImageCache& cache = window->thumbnails()->cache();
    QVERIFY(cache.bytes() <= cache.boundBytes());
    QVERIFY(cache.count() >= 100);
    // The grid paints every pixel itself: its grey between and around the cells, inside each
    // cell's black frame exactly the cell's picture.
    PageGrid* grid = window->pageGrid();
    // In RGB32 every pixel reads as opaque, as does QColor::rgb(), so colours can be compared for
    // equality.
    const QImage whole = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb grey = grid->palette().color(QPalette::Window).rgb();
    int outside = 0;
    // Every third pixel in both directions, about one in nine, is enough for the flat grey and
    // keeps the loop short.
    for (int y = 0; y < whole.height(); y += 3) {
        for (int x = 0; x < whole.width(); x += 3) {
            if (grid->cellAt(QPoint(x, y)) >= 0)
                continue;
            ++outside;
            QCOMPARE(whole.pixel(x, y), grey);
        }
    }
    // Without this, a grid whose cells covered every sampled point would pass with nothing
    // compared.
    QVERIFY(outside > 0);
    const PageCell& shown = grid->cell(1); // not the keyboard's cell (no focus frame)
    QVERIFY(shown.hasWantedImage(grid->devicePixelRatioF()));
    const QImage picture = shown.image.convertToFormat(QImage::Format_RGB32);
    // Leaves out the one-pixel frame. The picture is indexed from the corner of the whole cell,
    // not of this inner part, so the first pixel compared is (1, 1) of the picture.
    const QRect inside = shown.rect.adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            QCOMPARE(whole.pixel(x, y), picture.pixel(x - shown.rect.left(), y - shown.rect.top()));
    }
    const QPoint corner = shown.rect.topLeft();
    QCOMPARE(whole.pixel(corner), qRgb(0, 0, 0));
}

void TestPreviewWindow::outcome_data()
{
    // A positive value is a control number, 0 closes the window and -1 presses Escape. The
    // expected outcome is 1 for printing and 2 for every way of leaving without it.
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("Print button") << 17 << 1;
    QTest::newRow("Print item") << 2 << 1;
    QTest::newRow("Exit button") << 18 << 2;
    QTest::newRow("Exit item") << 3 << 2;
    QTest::newRow("close box") << 0 << 2;
    QTest::newRow("Escape") << -1 << 2;
}

void TestPreviewWindow::outcome()
{
    QFETCH(int, how);
    QFETCH(int, expected);
    auto window = openWindow(3);
    // Must exist before the window is closed, since a spy records only signals sent after its
    // creation. The count must be exactly 1, so a second signal from the same closing fails.
    QSignalSpy finished(window.get(), &PreviewWindow::finished);
    if (how == 0)
        window->close();
    else if (how == -1)
        QTest::keyClick(window.get(), Qt::Key_Escape);
    else if (window->button(how))
        window->button(how)->click();
    else
        window->action(how)->trigger();
    QCOMPARE(finished.count(), 1);
    QVERIFY(window->isFinished());
    QVERIFY(!window->isVisible());
    QCOMPARE(window->outcome(), expected);
}

void TestPreviewWindow::onePageReport()
{
    auto window = openWindow(1);
    QVERIFY(!window->action(pc::ViewMenu)->isEnabled());
    for (int control : {pc::PageSpin, pc::AcrossSpin, pc::DownSpin})
        QVERIFY(!window->spinBox(control)->isEnabled());
    // With a single page the box keeps a maximum of 10 and an empty status tip, where the 12-page
    // window of toolbar() has 12 and a text naming the range.
    QCOMPARE(window->spinBox(pc::PageSpin)->maximum(), 10);
    QCOMPARE(window->spinBox(pc::PageSpin)->statusTip(), QString());
    // The View menu is disabled, but the key reaches the window by another way, so it is tried
    // separately, here in the grid and below in the zoomed view.
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QCOMPARE(window->statusZone(2)->text(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(window->state().CurrentPage, 1);
    // Zooming and printing still work.
    clickCell(*window, 0);
    QCOMPARE(window->statusZone(3)->text(), QStringLiteral("Zoom (Page Width)"));
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QCOMPARE(window->state().CurrentPage, 1);
    window->button(pc::PrintButton)->click();
    QCOMPARE(window->outcome(), 1);
}

void TestPreviewWindow::reportPreviewIsModal_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("Print") << 17 << 1;
    QTest::newRow("close box") << 0 << 2;
}

void TestPreviewWindow::reportPreviewIsModal()
{
    QFETCH(int, how);
    QFETCH(int, expected);
    const PageQueue queue = queueOf(10);
    bool wasModal = false;
    bool maximized = false;
    // REPORTPREVIEW makes its own window and returns only when that is finished, so this callback
    // is the one place where the test can reach the window.
    whenModalUp([&](QWidget* up) {
        auto* window = qobject_cast<PreviewWindow*>(up);
        QVERIFY(window);
        wasModal = window->isModal();
        maximized = window->isMaximized() || (window->windowState() & Qt::WindowMaximized);
        if (how == 0)
            window->close();
        else
            window->button(how)->click();
    });
    const PreviewResult result = REPORTPREVIEW(queue);
    QVERIFY(wasModal);
    QVERIFY(maximized);
    // Turns the flag into the 1 and 2 used by outcome(), so both tables read alike.
    QCOMPARE(result.print ? 1 : 2, expected);
    QVERIFY(!result.choices);    // Print and Exit choose nothing further
    QCOMPARE(queue.count(), 10); // never changed
}

void TestPreviewWindow::emptyQueue()
{
    // No answer is arranged for a window here: the call has to return by itself, with print false.
    QVERIFY(!REPORTPREVIEW(PageQueue{}).print);
}

// Supplies main() with a QApplication and runs the tests. The .moc include after it is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"

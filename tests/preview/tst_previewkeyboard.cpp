// SPDX-License-Identifier: MIT
// The preview for keyboard and screen-reader users, with real widgets under the offscreen
// platform: zoom steps by size, Escape on the pages only, the page grid from the keyboard,
// access keys and the Pages field, names (find field, progress window, proposed PDF name,
// elided printer name), the page total, and the accessibility tree of the preview and its
// dialogs (every interactive control named, no access key twice in one window).
#include "modalanswer.h"
#include "preview/dialogs/jumpdialog.h"
#include "preview/dialogs/selectdisplaydialog.h"
#include "preview/find/findbar.h"
#include "preview/find/pagesearch.h"
#include "preview/model/pagechoice.h"
#include "preview/output/pageoutputdialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "samplepages.h"
#include "support/accessibilitycheck.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace colvane;
using colvane::testing::whenModalUp;
namespace pc = colvane::PreviewControl;

namespace {

Zoom shownZoom(const PreviewWindow& window)
{
    for (int i = 0; i < ZoomModeCount; ++i)
        if (window.state().ZoomMode[i])
            return Zoom(i);
    return Zoom::NoZoom;
}

// The magnification on screen: the zoomed page's width, or a cell's, over the page's own.
double shownFactor(const PreviewWindow& window)
{
    const double natural = window.units().toPixelsX(window.state().NaturalWidth);
    if (!window.view().multiPage)
        return window.zoomPage()->width() / natural;
    return window.pageGrid()->cell(0).rect.width() / natural;
}

void sendCtrlWheel(QWidget* target, int delta)
{
    QWheelEvent wheel(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &wheel);
}

QString joined(const QStringList& problems)
{
    return problems.join(QLatin1Char('\n'));
}

} // namespace

class TestPreviewKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void zoomStepsBySize_data();
    void zoomStepsBySize();
    void zoomFromPageWidthOnAWideWindow();
    void escapeInTheFindBar_data();
    void escapeInTheFindBar();
    void escapeElsewhere();
    void gridFromTheKeyboard_data();
    void gridFromTheKeyboard();
    void gridFocusFrameAndAccessibleCell();
    void pagesAccessKeyTypesIntoTheField_data();
    void pagesAccessKeyTypesIntoTheField();
    void namesOfTheOutputWindows();
    void pageTotalBesideThePageBox();
    void selectAndCopyOnTheZoomedPage();
    void accessibilityTree();

private:
    QTemporaryDir m_dir;
    PageQueue m_pages; // 20 sample pages
};

void TestPreviewKeyboard::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_pages = testing::prepareWindowTest(m_dir.path(), 20, &error);
    QVERIFY2(!m_pages.isEmpty(), qPrintable(error));
}

void TestPreviewKeyboard::zoomStepsBySize_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("across");
    QTest::newRow("800 x 600, one cell") << QSize(800, 600) << 1;
    QTest::newRow("1600 x 900, one cell") << QSize(1600, 900) << 1;
    QTest::newRow("1600 x 900, 3 x 3 cells") << QSize(1600, 900) << 3;
    QTest::newRow("500 x 900, one cell") << QSize(500, 900) << 1;
}

void TestPreviewKeyboard::zoomStepsBySize()
{
    // From the smallest size Zoom In runs to 300 %, each step showing the page larger, and
    // Zoom Out runs back the same way, by keys and by the wheel alike.
    QFETCH(QSize, windowSize);
    QFETCH(int, across);
    PreviewWindow window(m_pages);
    window.resize(windowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 1; i < across; ++i) {
        QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
        QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);
    }
    QCOMPARE(window.state().PagesAcross, across);
    // Steps until nothing changes; the modes met, each step checked against the one before.
    const auto walk = [&](int direction, QList<Zoom>& met) {
        met = {shownZoom(window)};
        double before = shownFactor(window);
        for (int step = 0; step < 2 * ZoomModeCount; ++step) {
            if (step % 2 == 0)
                QTest::keyClick(&window, direction > 0 ? Qt::Key_Plus : Qt::Key_Minus,
                                Qt::ControlModifier);
            else
                sendCtrlWheel(window.view().multiPage ? static_cast<QWidget*>(window.pageGrid())
                                                      : window.zoomView()->viewport(),
                              direction * 120);
            if (shownZoom(window) == met.last())
                return;
            const double after = shownFactor(window);
            QVERIFY2(direction > 0 ? after > before : after < before,
                     qPrintable(QStringLiteral("%1 after %2").arg(after).arg(before)));
            met << shownZoom(window);
            before = after;
        }
        QFAIL("the zoom never stopped");
    };
    QList<Zoom> down;
    walk(-1, down);
    QList<Zoom> up;
    walk(1, up);
    QCOMPARE(up.last(), Zoom::Percent300);
    // Every mode of its own size was met (Page Width may equal a percentage).
    QVERIFY2(up.size() >= ZoomModeCount - 1, qPrintable(QString::number(up.size())));
    walk(-1, down);
    std::reverse(down.begin(), down.end());
    QCOMPARE(down, up);
}

void TestPreviewKeyboard::zoomFromPageWidthOnAWideWindow()
{
    // Page Width on a 1600 px window is about 200 %: Zoom In goes on to 300 %, Zoom Out to
    // 100 %, never to the 50 % that follows Page Width in the menu.
    PreviewWindow window(m_pages);
    window.resize(1600, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.action(pc::NoZoomItem + int(Zoom::PageWidth))->trigger();
    QVERIFY2(window.state().ZoomFactor > 1.5,
             qPrintable(QString::number(window.state().ZoomFactor)));
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (300%)"));
    window.action(pc::NoZoomItem + int(Zoom::PageWidth))->trigger();
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (100%)"));
    // At the ends nothing changes.
    window.action(pc::NoZoomItem + int(Zoom::Percent300))->trigger();
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (300%)"));
}

void TestPreviewKeyboard::escapeInTheFindBar_data()
{
    QTest::addColumn<bool>("searchFinished");
    QTest::newRow("while the search runs") << false;
    QTest::newRow("after the search finished") << true;
}

void TestPreviewKeyboard::escapeInTheFindBar()
{
    // Escape in the bar closes the bar, the same whether its search has finished or not; the
    // focus is back on the pages; only a further Escape there leaves the preview.
    QFETCH(bool, searchFinished);
    QTemporaryDir big;
    QString error;
    const PageQueue many = testing::writeSamplePages(big.path(), searchFinished ? 20 : 600, &error);
    QVERIFY2(!many.isEmpty(), qPrintable(error));
    PreviewWindow window(many);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy closed(&window, &PreviewWindow::finished);
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer"));
    if (searchFinished)
        QVERIFY(QTest::qWaitFor([&] { return window.findResults().finished(); }, 20000));
    else
        QVERIFY(window.findBar()->isSearching());
    QTest::keyClick(window.findBar()->textEdit(), Qt::Key_Escape);
    QVERIFY(!window.findBar()->isVisible());
    QVERIFY(!window.pageSearch()->isRunning());
    QVERIFY(!window.isFinished());
    QCOMPARE(QApplication::focusWidget(), window.pageGrid());
    // The same from the bar's buttons and check boxes.
    window.openFind();
    window.findBar()->matchCase()->setFocus();
    QTest::keyClick(window.findBar()->matchCase(), Qt::Key_Escape);
    QVERIFY(!window.findBar()->isVisible());
    QVERIFY(!window.isFinished());
    QCOMPARE(closed.count(), 0);
    QTest::keyClick(window.pageGrid(), Qt::Key_Escape);
    QVERIFY(window.isFinished());
    QCOMPARE(window.outcome(), 2);
}

void TestPreviewKeyboard::escapeElsewhere()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // From the toolbar Escape takes the focus back to the pages and leaves nothing.
    window.spinBox(pc::AcrossSpin)->setFocus();
    QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Escape);
    QVERIFY(!window.isFinished());
    QCOMPARE(QApplication::focusWidget(), window.pageGrid());
    // A dialog's Escape is the dialog's: the page dialog is cancelled, the preview stays.
    window.action(pc::NextItem)->trigger();
    bool dialogSeen = false;
    whenModalUp(
        [&](QWidget* dialog) {
            dialogSeen = qobject_cast<JumpDialog*>(dialog) != nullptr;
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        },
        &window);
    window.action(pc::JumpItem)->trigger();
    QVERIFY(dialogSeen);
    QVERIFY(!window.isFinished());
    QCOMPARE(window.state().CurrentPage, 2);
    // On the zoomed page Escape leaves, as on the grid (the window active again first: the
    // offscreen platform does not give it back after the dialog).
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.action(pc::NoZoomItem + int(Zoom::Percent100))->trigger();
    window.zoomView()->setFocus();
    QTest::keyClick(window.zoomView(), Qt::Key_Escape);
    QVERIFY(window.isFinished());
}

void TestPreviewKeyboard::gridFromTheKeyboard_data()
{
    QTest::addColumn<int>("zoomKey");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestPreviewKeyboard::gridFromTheKeyboard()
{
    QFETCH(int, zoomKey);
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up); // 3 across
    QTest::keyClick(window.spinBox(pc::DownSpin), Qt::Key_Up);       // 2 down
    QCOMPARE(window.pageGrid()->cellCount(), 6);
    PageGrid* grid = window.pageGrid();
    grid->setFocus();
    QCOMPARE(grid->currentCell(), 0);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->currentCell(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentCell(), 4);
    QTest::keyClick(grid, Qt::Key_Down); // below the last row: the next block
    QCOMPARE(window.state().CurrentPage, 7);
    QCOMPARE(grid->currentCell(), 0);
    QTest::keyClick(grid, Qt::Key_Left); // before the first cell: the block before, its last
    QCOMPARE(window.state().CurrentPage, 1);
    QCOMPARE(grid->currentCell(), 5);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(grid->currentCell(), 2);
    // The last block of 20 pages: pages 19 and 20; Right stops at the last page.
    QTest::keyClick(&window, Qt::Key_End);
    QCOMPARE(window.state().CurrentPage, 15);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(window.state().CurrentPage, 15);
    QCOMPARE(grid->currentCell(), 5);
    QTest::keyClick(grid, Qt::Key_Left);
    // Enter or Space zooms the current cell, as a click does: page 19 at page width.
    QTest::keyClick(grid, Qt::Key(zoomKey));
    QVERIFY(!window.view().multiPage);
    QCOMPARE(window.state().CurrentPage, 19);
    QCOMPARE(window.statusZone(3)->text(), QStringLiteral("Zoom (Page Width)"));
    // The focus stays on the pages: arrows scroll the zoomed page, Escape would leave.
    QVERIFY(window.zoomView()->hasFocus());
}

void TestPreviewKeyboard::gridFocusFrameAndAccessibleCell()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
    PageGrid* grid = window.pageGrid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    QVERIFY(QTest::qWaitFor([&] { return window.cellsComplete(); }, 20000));
    // A frame in the highlight colour just inside the current cell's border, only while
    // the grid has the focus.
    const QRect cell = grid->cell(1).rect;
    const QPoint onFrame(cell.center().x(), cell.top() + 2);
    const QColor highlight = grid->palette().color(QPalette::Highlight);
    QCOMPARE(grid->grab().toImage().pixelColor(onFrame), highlight);
    QVERIFY(grid->grab().toImage().pixelColor(grid->cell(0).rect.center().x(),
                                              grid->cell(0).rect.top() + 2) != highlight);
    window.spinBox(pc::PageSpin)->setFocus();
    QVERIFY(grid->grab().toImage().pixelColor(onFrame) != highlight);
    // Screen readers meet the cell as the focused child, told which key zooms it.
    grid->setFocus();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(grid);
    QAccessibleInterface* focused = tree->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Page 2 of 20"));
    QVERIFY(focused->state().focused);
    QVERIFY(focused->state().focusable);
    const QString description = focused->text(QAccessible::Description);
    QVERIFY2(description.contains(QLatin1String("Enter")), qPrintable(description));
    QVERIFY2(!description.contains(QLatin1String("Click")), qPrintable(description));
    QVERIFY(!tree->child(0)->state().focused);
}

void TestPreviewKeyboard::pagesAccessKeyTypesIntoTheField_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Save as PDF") << int(PageOutputDialog::Kind::SavePdf);
    QTest::newRow("Export page as image") << int(PageOutputDialog::Kind::ExportImage);
    QTest::newRow("Print") << int(PageOutputDialog::Kind::Print);
}

void TestPreviewKeyboard::pagesAccessKeyTypesIntoTheField()
{
    QFETCH(int, kind);
    PreviewState state;
    openPreview(state, 12, 100, 141);
    PageOutputDialog dialog(PageOutputDialog::Kind(kind), state,
                            QDir(m_dir.path()).filePath(QStringLiteral("out.pdf")),
                            QStringLiteral("Range"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_G, Qt::AltModifier);
    QVERIFY(dialog.scopes()->button(int(PageScope::Pages))->isChecked());
    QCOMPARE(QApplication::focusWidget(), dialog.pagesEdit());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2-3"));
    QCOMPARE(dialog.pagesEdit()->text(), QStringLiteral("2-3"));
    // Alt+B is the current block's alone.
    QTest::keyClick(&dialog, Qt::Key_B, Qt::AltModifier);
    QVERIFY(QTest::qWaitFor(
        [&] { return dialog.scopes()->button(int(PageScope::CurrentBlock))->isChecked(); }));
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);
    // A click on "Pages:" puts the focus in the field too.
    QTest::mouseClick(dialog.scopes()->button(int(PageScope::Pages)), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), dialog.pagesEdit());
}

void TestPreviewKeyboard::namesOfTheOutputWindows()
{
    // Save as PDF proposes the run's own name, the first free one of the folder.
    const QString previous = QDir::currentPath();
    QTemporaryDir here;
    QVERIFY(QDir::setCurrent(here.path()));
    {
        PreviewWindow window(m_pages, PreviewRequest{QStringLiteral("Browse the *** File")});
        QCOMPARE(window.suggestedPdfPath(),
                 QDir(here.path()).filePath(QStringLiteral("Browse the *** File.pdf")));
        QFile taken(QDir(here.path()).filePath(QStringLiteral("Browse the *** File.pdf")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QCOMPARE(window.suggestedPdfPath(),
                 QDir(here.path()).filePath(QStringLiteral("Browse the *** File (2).pdf")));
        whenModalUp(
            [&](QWidget* up) {
                auto* dialog = qobject_cast<PageOutputDialog*>(up);
                QVERIFY(dialog);
                QCOMPARE(dialog->pathEdit()->text(), window.suggestedPdfPath());
                dialog->reject();
            },
            &window);
        window.saveAsPdfDialog();

        // The progress window is titled after its work and shows its title whole.
        const std::unique_ptr<QProgressDialog> progress = window.createOutputProgress(
            QStringLiteral("Export Page as Image"), QStringLiteral("Exporting page %1 of %2"));
        QCOMPARE(progress->windowTitle(), QStringLiteral("Export Page as Image"));
        const QFontMetrics metrics(progress->font());
        QVERIFY2(progress->minimumWidth() >
                     2 * metrics.horizontalAdvance(QStringLiteral("Export Page as Image")),
                 qPrintable(QString::number(progress->minimumWidth())));
        QVERIFY(progress->minimumWidth() >
                metrics.horizontalAdvance(QStringLiteral("Exporting page 20 of 20")));
        QVERIFY(testing::accessibilityProblems(progress.get()).isEmpty());
    }
    QVERIFY(QDir::setCurrent(previous));
    {
        PreviewWindow window(m_pages);
        QCOMPARE(QFileInfo(window.suggestedPdfPath()).fileName(), QStringLiteral("report.pdf"));
    }

    // A printer named after a long folder is cut in the middle; the dialog keeps its width.
    PreviewState state;
    openPreview(state, 12, 100, 141);
    const QString longName =
        QStringLiteral("PDF file in /home/someone/") + QString(300, QLatin1Char('x'));
    PageOutputDialog wide(PageOutputDialog::Kind::Print, state, {}, longName);
    PageOutputDialog narrow(PageOutputDialog::Kind::Print, state, {}, QStringLiteral("Range"));
    wide.show();
    narrow.show();
    QLabel* printer = nullptr;
    for (QLabel* label : wide.findChildren<QLabel*>())
        if (label->accessibleName() == QLatin1String("Printer"))
            printer = label;
    QVERIFY(printer);
    QVERIFY(printer->text().startsWith(QLatin1String("PDF file in")));
    QVERIFY(printer->text().contains(QChar(0x2026)));
    QCOMPARE(printer->toolTip(), longName);
    QCOMPARE(printer->accessibleDescription(), longName);
    QVERIFY2(wide.sizeHint().width() <= PageOutputDialog::PrinterNameWidthPx + 200,
             qPrintable(QString::number(wide.sizeHint().width())));
}

void TestPreviewKeyboard::pageTotalBesideThePageBox()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* total = window.pageTotal();
    QVERIFY(total);
    QCOMPARE(total->text(), QStringLiteral("of 20"));
    const QRect box = window.spinBox(pc::PageSpin)->geometry();
    const QRect label = total->geometry();
    // Right of the box, on its line, and clear of everything else on the toolbar.
    QVERIFY(label.left() >= box.right());
    QVERIFY(label.left() - box.right() < 12);
    QVERIFY(qAbs(label.center().y() - box.center().y()) <= 2);
    for (QWidget* other :
         total->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != total && other->isVisible() && other != window.spinBox(pc::PageSpin))
            QVERIFY2(!other->geometry().intersects(label),
                     qPrintable(QString::fromLatin1(other->metaObject()->className())));
    }
}

void TestPreviewKeyboard::selectAndCopyOnTheZoomedPage()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.action(pc::NoZoomItem + int(Zoom::Percent100))->trigger();
    ZoomPageWidget* page = window.zoomPage();
    QVERIFY(page);
    const auto at = [&page](double xMm, double yMm) {
        return page->boxInWidget(QRectF(xMm, yMm, 0, 0)).topLeft().toPoint();
    };
    // A drag over the first two detail lines, from the invoice number to the customer (the
    // amount column, right of the rectangle, stays out).
    QTest::mousePress(page, Qt::LeftButton, {}, at(21, 57));
    QTest::mouseMove(page, at(70, 66));
    QTest::mouseMove(page, at(120, 74));
    QTest::mouseRelease(page, Qt::LeftButton, {}, at(120, 74));
    QVERIFY(!window.view().multiPage); // a drag is no click
    QCOMPARE(page->selectedTexts().size(), 6);
    const QString expected =
        QStringLiteral("INV000001\t02 Mar 2026\tCustomer 1\nINV000002\t03 Mar 2026\tCustomer 2");
    QCOMPARE(page->selectedText(), expected);
    QApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    // The selection goes when its page leaves the view; a plain click still returns to the
    // grid, at the page clicked.
    const QPointer<ZoomPageWidget> first(page);
    QTest::keyClick(&window, Qt::Key_PageDown);
    QCOMPARE(window.state().CurrentPage, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    page = window.zoomPage();
    QVERIFY(page->selectedTexts().isEmpty());
    QVERIFY(!window.zoomView()->copySelection());
    QTest::mouseClick(page, Qt::LeftButton, {}, at(21, 57));
    QVERIFY(window.view().multiPage);
    QCOMPARE(window.state().CurrentPage, 2);
}

void TestPreviewKeyboard::accessibilityTree()
{
    PreviewWindow window(m_pages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("INV"));
    QTest::keyClick(window.spinBox(pc::AcrossSpin), Qt::Key_Up);
    QVERIFY2(testing::accessibilityProblems(&window).isEmpty(),
             qPrintable(joined(testing::accessibilityProblems(&window))));
    window.action(pc::NoZoomItem + int(Zoom::Percent75))->trigger();
    QVERIFY2(testing::accessibilityProblems(&window).isEmpty(),
             qPrintable(joined(testing::accessibilityProblems(&window))));
    // The zoom popup is a window of its own keys.
    const std::unique_ptr<QMenu> popup = window.createZoomPopup();
    popup->popup(QPoint(10, 10));
    QVERIFY2(testing::accessibilityProblems(popup.get()).isEmpty(),
             qPrintable(joined(testing::accessibilityProblems(popup.get()))));
    popup->hide();

    // Each dialog of the preview, as it opens.
    QStringList problems;
    const auto check = [&](QWidget* dialog) {
        problems << testing::accessibilityProblems(dialog);
        static_cast<QDialog*>(dialog)->reject();
    };
    for (int item : {pc::SavePdfItem, pc::ExportImageItem, pc::PrintRangeItem, pc::JumpItem}) {
        whenModalUp(check, &window);
        window.action(item)->trigger();
    }
    whenModalUp(
        [&](QWidget* dialog) {
            problems << testing::accessibilityProblems(dialog);
            static_cast<QDialog*>(dialog)->accept();
        },
        &window);
    window.action(pc::ChangeDisplayItem)->trigger();
    QVERIFY2(problems.isEmpty(), qPrintable(joined(problems)));
}

QTEST_MAIN(TestPreviewKeyboard)
#include "tst_previewkeyboard.moc"

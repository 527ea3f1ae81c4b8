// SPDX-License-Identifier: MIT
// The continuous zoom view in the real window: the pages stacked with a gap, the current
// page (page box, total, status zone) following the scroll position, Page Up/Down and End
// moving through the pages, find's highlights on every page in sight and its scrolling, a
// selection on each page, and a 2,000-page report holding only the pages in sight.
#include "preview/find/findbar.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "samplepages.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane;
namespace pc = colvane::PreviewControl;

namespace {

// Shows `window`, at `size` when one is given, and zooms it to `zoom`; the zoom view it shows
// then, or null when the window did not come up.
ZoomView* showZoomed(PreviewWindow& window, Zoom zoom, QSize size = {})
{
    if (size.isValid())
        window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    window.action(pc::NoZoomItem + int(zoom))->trigger();
    return window.zoomView();
}

} // namespace

class TestZoomView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagesStackedWithAGap();
    void currentPageFollowsTheScroll();
    void keysMoveThroughThePages();
    void selectionOnEachPage();
    void findHighlightsAndScrollsThePages();
    void longReportHoldsOnlyThePagesInSight();

private:
    QTemporaryDir m_dir;
    PageQueue m_pages; // 20 sample pages
};

void TestZoomView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_pages = testing::prepareWindowTest(m_dir.path(), 20, &error);
    QVERIFY2(!m_pages.isEmpty(), qPrintable(error));
}

void TestZoomView::pagesStackedWithAGap()
{
    PreviewWindow window(m_pages);
    ZoomView* view = showZoomed(window, Zoom::Percent50, QSize(900, 1000));
    QVERIFY(view);
    const QList<int> shown = view->shownPages();
    QVERIFY2(shown.size() >= 2, qPrintable(QString::number(shown.size())));
    QCOMPARE(shown.first(), 1);
    QVERIFY(view->gap() > 0);
    const ZoomPageWidget* first = view->pageWidget(1);
    const ZoomPageWidget* second = view->pageWidget(2);
    QCOMPARE(second->y() - first->y(), first->height() + view->gap());
    QCOMPARE(first->x(), second->x());
    QCOMPARE(first->pageFile(), m_pages.pageFile(1));
    QCOMPARE(second->pageFile(), m_pages.pageFile(2));
    // The gap is drawn between the white sheets.
    const QImage shot = view->viewport()->grab().toImage();
    const int gapY =
        int((first->y() + first->height() + view->gap() / 2) * shot.devicePixelRatio());
    QVERIFY(shot.pixelColor(int(20 * shot.devicePixelRatio()), gapY) != QColor(Qt::white));
    QVERIFY(shot.pixelColor(int(20 * shot.devicePixelRatio()), 2) == QColor(Qt::white));
    // Every page is reachable: the scroll range holds all twenty.
    QCOMPARE(view->verticalScrollBar()->maximum(),
             int(view->pageTop(20) + first->height() - view->viewport()->height()));
}

void TestZoomView::currentPageFollowsTheScroll()
{
    PreviewWindow window(m_pages);
    ZoomView* view = showZoomed(window, Zoom::Percent100);
    QVERIFY(view);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(int(view->pageTop(7)) + 10);
    QCOMPARE(window.state().CurrentPage, 7);
    QCOMPARE(window.spinBox(pc::PageSpin)->value(), 7);
    QCOMPARE(window.pageTotal()->text(), QStringLiteral("of 20"));
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Page 7 of 20"));
    QVERIFY(window.action(pc::NextItem)->isEnabled());
    QCOMPARE(bar->value(), int(view->pageTop(7)) + 10); // the view stays where it was put
    // Upwards into page 6 far enough that it fills the upper quarter of the view.
    bar->setValue(int(view->pageTop(7)) - view->viewport()->height() / 2);
    QCOMPARE(window.state().CurrentPage, 6);
    // The end of the range is the last page; the start the first.
    bar->setValue(bar->maximum());
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Page 20 of 20"));
    QVERIFY(!window.action(pc::NextItem)->isEnabled());
    bar->setValue(0);
    QCOMPARE(window.state().CurrentPage, 1);
    // A page typed into the page box is scrolled to; the zoom keeps the current page.
    window.spinBox(pc::PageSpin)->setFocus();
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window.spinBox(pc::PageSpin), QStringLiteral("12"));
    QTest::keyClick(window.spinBox(pc::PageSpin), Qt::Key_Return);
    QCOMPARE(bar->value(), int(view->pageTop(12)));
    QCOMPARE(window.zoomPage()->pageFile(), m_pages.pageFile(12));
    window.action(pc::NoZoomItem + int(Zoom::Percent200))->trigger();
    QCOMPARE(window.state().CurrentPage, 12);
    QCOMPARE(bar->value(), int(view->pageTop(12)));
}

void TestZoomView::keysMoveThroughThePages()
{
    PreviewWindow window(m_pages);
    ZoomView* view = showZoomed(window, Zoom::PageWidth);
    QVERIFY(view);
    view->setFocus();
    QScrollBar* bar = view->verticalScrollBar();
    QTest::keyClick(&window, Qt::Key_PageDown);
    QTest::keyClick(&window, Qt::Key_PageDown);
    QCOMPARE(window.state().CurrentPage, 3);
    QCOMPARE(bar->value(), int(view->pageTop(3)));
    QTest::keyClick(&window, Qt::Key_PageUp);
    QCOMPARE(window.state().CurrentPage, 2);
    QCOMPARE(bar->value(), int(view->pageTop(2)));
    // The arrows scroll within the pages, on into the next.
    const int before = bar->value();
    QTest::keyClick(view, Qt::Key_Down);
    QVERIFY(bar->value() > before);
    QTest::keyClick(&window, Qt::Key_End);
    QCOMPARE(window.state().CurrentPage, 20);
    QCOMPARE(window.zoomPage()->pageFile(), m_pages.pageFile(20));
    QTest::keyClick(&window, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(window.spinBox(pc::PageSpin)->value(), 1);
}

void TestZoomView::selectionOnEachPage()
{
    PreviewWindow window(m_pages);
    ZoomView* view = showZoomed(window, Zoom::Percent50, QSize(900, 1000));
    QVERIFY(view);
    const auto drag = [](ZoomPageWidget* page, QRectF mm) {
        const QPoint from = page->boxInWidget(QRectF(mm.topLeft(), QSizeF())).topLeft().toPoint();
        const QPoint to = page->boxInWidget(QRectF(mm.bottomRight(), QSizeF())).topLeft().toPoint();
        QTest::mousePress(page, Qt::LeftButton, {}, from);
        QTest::mouseMove(page, (from + to) / 2);
        QTest::mouseMove(page, to);
        QTest::mouseRelease(page, Qt::LeftButton, {}, to);
    };
    ZoomPageWidget* second = view->pageWidget(2);
    QVERIFY(second);
    drag(second, QRectF(QPointF(21, 57), QPointF(40, 60))); // the first invoice number
    QVERIFY(!window.view().multiPage);
    QCOMPARE(second->selectedText(), QStringLiteral("INV000013"));
    QApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("INV000013"));
    // A selection on another page takes the place of this one.
    ZoomPageWidget* first = view->pageWidget(1);
    drag(first, QRectF(QPointF(21, 57), QPointF(40, 60)));
    QCOMPARE(first->selectedText(), QStringLiteral("INV000001"));
    QVERIFY(second->selectedTexts().isEmpty());
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("INV000001"));
    // A click on page 2 returns to the grid at page 2.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(window.view().multiPage);
    QCOMPARE(window.state().CurrentPage, 2);
}

void TestZoomView::findHighlightsAndScrollsThePages()
{
    PreviewWindow window(m_pages);
    ZoomView* view = showZoomed(window, Zoom::Percent50, QSize(900, 1000));
    QVERIFY(view);
    window.openFind();
    QTest::keyClicks(window.findBar()->textEdit(), QStringLiteral("Customer 1"));
    QVERIFY(QTest::qWaitFor([&] { return window.findResults().finished(); }, 20000));
    // "Customer 1", "Customer 10" to "Customer 19", and "Customer 100"... on the pages.
    QVERIFY(window.findResults().count() > 2);
    for (int page : view->shownPages()) {
        const int hits = int(window.findResults().hitsOnPage(page).size());
        QCOMPARE(view->pageWidget(page)->highlights().size(), hits);
    }
    QVERIFY(!view->pageWidget(1)->highlights().isEmpty());
    QVERIFY(!view->pageWidget(2)->highlights().isEmpty()); // Customer 13 to 19 on page 2
    // Stepping to a match on a page further down scrolls to it and makes it current.
    const int lastPage = window.findResults().hitsOnPage(9).isEmpty() ? 0 : 9;
    QVERIFY(lastPage); // Customer 100 to 108 on page 9
    while (window.findResults().current()->page != lastPage)
        window.findNext();
    QCOMPARE(window.state().CurrentPage, lastPage);
    const ZoomPageWidget* page = view->pageWidget(lastPage);
    QVERIFY(page);
    const QRectF box = page->boxInWidget(window.findResults().current()->boxMm);
    const QRect inView(page->mapTo(view->viewport(), box.topLeft().toPoint()), box.size().toSize());
    QVERIFY(view->viewport()->rect().contains(inView));
    QVERIFY(std::any_of(page->highlights().cbegin(), page->highlights().cend(),
                        [](const PageHighlight& h) { return h.current; }));
}

void TestZoomView::longReportHoldsOnlyThePagesInSight()
{
    QTemporaryDir big;
    QString error;
    const PageQueue many = testing::writeSamplePages(big.path(), 2000, &error);
    QVERIFY2(!many.isEmpty(), qPrintable(error));
    PreviewWindow window(many);
    ZoomView* view = showZoomed(window, Zoom::Percent100);
    QVERIFY(view);
    QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(bar->maximum(),
             int(view->pageTop(2000) + view->pageSize().height() - view->viewport()->height()));
    for (int page : {1000, 1999, 2000, 1}) {
        bar->setValue(int(view->pageTop(page)) + 5);
        QCOMPARE(window.state().CurrentPage, page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ZoomPageWidget*> widgets = view->viewport()->findChildren<ZoomPageWidget*>();
        QVERIFY2(widgets.size() <= 2, qPrintable(QString::number(widgets.size())));
        QCOMPARE(view->pageWidget(page)->pageFile(), many.pageFile(page));
    }
    QCOMPARE(window.statusZone(2)->text(), QStringLiteral("Page 1 of 2000"));
}

QTEST_MAIN(TestZoomView)
#include "tst_zoomview.moc"

// SPDX-License-Identifier: MIT
// PreviewWindow: events into the model, Refresh, and showing its view (cells, zoom view,
// status zones, enabled items, spin values, check marks).
#include "preview/dialogs/jumpdialog.h"
#include "preview/dialogs/selectdisplaydialog.h"
#include "preview/pages/magnifiercursor.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/thumbnailrenderer.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace colvane {

using namespace PreviewControl;

// Carries out the commands the model functions answer with. The event methods below share one
// pattern: they pass m_state and the input to a model function, then hand its answer to this
// method.
void PreviewWindow::handle(PreviewCommand command)
{
    switch (command) {
    case PreviewCommand::Nothing:
        return;
    case PreviewCommand::Refresh:
        refresh();
        return;
    case PreviewCommand::Close:
        close();
        return;
    case PreviewCommand::ZoomPopup:
        showZoomPopup();
        return;
    case PreviewCommand::JumpDialog: {
        const int page = PREVIEW::JUMPTOPAGE(m_state.CurrentPage, m_state.TotalPages, this);
        // The chosen page goes back through the model, whose answer is a command of its own, so
        // handle() calls itself once more to run it.
        handle(jumpReturned(m_state, page));
        return;
    }
    case PreviewCommand::SelectDisplayDialog:
        PREVIEW::SELECTDISPLAY(m_state.PagesAcross, m_state.PagesDown, this);
        refresh();
        return;
    }
}

// Measures m_client in the model's units. The area is cut down and the scroll bar rounded up, so
// the model never counts on room that is not there: a width of 812.7 units becomes 812, a bar of
// 14.2 becomes 15.
PreviewArea PreviewWindow::currentArea() const
{
    const int scrollBarPx = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    PreviewArea area;
    area.widthUnits = int(m_units.toUnitsX(m_client->width()));
    area.heightUnits = int(m_units.toUnitsY(m_client->height()));
    area.scrollBarWidthUnits = int(std::ceil(m_units.toUnitsX(scrollBarPx)));
    return area;
}

// Recomputes m_view from m_state and the current area, then applies it. Applying can resize
// m_client, which comes back here through eventFilter(); the inner call only sets m_refreshPending
// and the outer loop does the work. Three rounds are the limit, so a layout that keeps changing
// its own size cannot loop forever.
void PreviewWindow::refresh()
{
    if (m_refreshing) {
        m_refreshPending = true; // a resize while the view is being applied
        return;
    }
    m_refreshing = true;
    for (int round = 0; round < 3; ++round) {
        // Cleared before the view is applied, so that only a resize arriving during this round
        // asks for another.
        m_refreshPending = false;
        m_view = Refresh(m_state, currentArea());
        applyView();
        if (!m_refreshPending)
            break;
    }
    // Reset before the highlights and the signal, so that a slot which calls refresh() gets a full
    // one instead of a pending mark.
    m_refreshing = false;
    updateHighlights();
    Q_EMIT viewRefreshed();
}

// Shows m_view, either as the grid of cells or as the zoomed page, and then sets the status zones,
// actions and spin boxes that both share.
void PreviewWindow::applyView()
{
    if (m_view.multiPage) {
        if (m_zoomView) {
            // The focus stays on the pages when the zoomed page goes.
            QWidget* focused = focusWidget();
            // Must come before hide(): Qt moves the focus on by itself when the widget holding it
            // is hidden.
            if (focused && (focused == m_zoomView || m_zoomView->isAncestorOf(focused)))
                m_pageArea->setFocus(Qt::OtherFocusReason);
            // Possibly inside the zoomed page's own click: delete later.
            m_zoomView->hide();
            m_zoomView->deleteLater();
            // Nulled at once although the object lives on until the event loop deletes it: the
            // null pointer tells eventFilter() and zoomPage() that there is no zoom view, and
            // makes applyZoomView() build a new one next time.
            m_zoomView = nullptr;
        }
        applyCells();
    } else {
        if (m_pageArea->cellCount() != 0)
            m_pageArea->setCellCount(0);
        m_thumbnails->request({});
        applyZoomView();
    }

    m_pageZone->setText(m_view.pageStatusText);
    m_zoomZone->setText(m_view.zoomStatusText);
    m_pageZone->setAccessibleDescription(m_view.pageStatusText);
    m_zoomZone->setAccessibleDescription(m_view.zoomStatusText);
    // value() gives null for an item that has no action, which is then skipped; the spin boxes and
    // zoom items below are looked up the same way.
    if (QAction* next = m_actions.value(NextItem))
        next->setEnabled(m_view.nextEnabled);
    if (QAction* previous = m_actions.value(PreviousItem))
        previous->setEnabled(m_view.previousEnabled);
    const std::pair<int, int> spinValues[] = {{PageSpin, m_view.pageSpinValue},
                                              {AcrossSpin, m_view.acrossSpinValue},
                                              {DownSpin, m_view.downSpinValue}};
    for (const auto& [control, value] : spinValues) {
        if (PreviewSpinBox* spin = m_spinBoxes.value(control))
            spin->showValue(value);
    }
    for (int i = 0; i < ZoomModeCount; ++i) {
        // The zoom items' numbers must run on without gaps from NoZoomItem, in the order of
        // zoomChecks: entry 2 checks item NoZoomItem + 2.
        if (QAction* item = m_actions.value(NoZoomItem + i))
            item->setChecked(m_view.zoomChecks[i]);
    }
}

void PreviewWindow::applyCells()
{
    m_pageArea->setColumns(m_state.PagesAcross);
    // cellsCreated forces the call even when the number of cells stays the same.
    if (m_view.cellsCreated || m_pageArea->cellCount() != m_view.cells.size())
        m_pageArea->setCellCount(int(m_view.cells.size()));
    for (int k = 0; k < m_view.cells.size(); ++k) {
        const PreviewCell& shown = m_view.cells.at(k);
        m_pageArea->placeCell(k, m_units.toPixels(shown.rectUnits), shown.pageNumber, shown.hidden);
    }
    m_pageArea->refreshCursor();
    // Last, because the image each cell wants is asked for only once the cells are placed.
    requestThumbnails();
}

// Gathers the images still to be rendered. With four cells, one hidden, one already showing its
// wanted image and one found in the cache, only the fourth is requested.
void PreviewWindow::requestThumbnails()
{
    QList<ThumbnailRequest> requests;
    const qreal ratio = m_pageArea->devicePixelRatioF();
    for (int k = 0; k < m_pageArea->cellCount(); ++k) {
        const PageCell& cell = m_pageArea->cell(k);
        if (cell.hidden)
            continue;
        const PageImageKey key = m_pageArea->wantedKey(k);
        // A key with an empty size leaves nothing to render. The device pixel ratio counts as
        // well, so an image made for another ratio does not pass as the wanted one.
        if (key.sizePx.isEmpty() || cell.hasWantedImage(ratio))
            continue;
        const QImage cached = m_thumbnails->image(key);
        if (!cached.isNull()) {
            m_pageArea->offerImage(key, cached);
            continue;
        }
        requests.append(
            ThumbnailRequest{key, m_queue.pageFile(key.pageNumber), ratio, m_queue.count()});
    }
    m_thumbnails->request(requests);
    // With nothing requested no onPageReady() will follow to report completion, so it is reported
    // here.
    if (requests.isEmpty() && cellsComplete())
        Q_EMIT cellsCompleted();
}

// Takes a rendered image. An image that offerImage() turns down does not trigger the completion
// signal.
void PreviewWindow::onPageReady(const PageImageKey& key, const QImage& image)
{
    if (m_pageArea->offerImage(key, image) && cellsComplete()) {
        // Page 1 is on screen: a good moment for the workers to set up their fonts.
        ThumbnailRenderer::warmUpWorkers();
        Q_EMIT cellsCompleted();
    }
}

// The multiPage test keeps the grid, emptied for the zoom view, from ever counting as complete.
bool PreviewWindow::cellsComplete() const
{
    return m_view.multiPage && m_pageArea->complete();
}

// Builds the zoom view on the first call after the grid was shown; later calls only bring its
// scroll bar, page size and page up to date.
void PreviewWindow::applyZoomView()
{
    if (!m_zoomView) {
        m_zoomView = new colvane::ZoomView(m_pageArea);
        m_zoomView->setBackgroundRole(QPalette::Base);
        QPalette white = m_zoomView->palette();
        // Both roles are set so that the surroundings of the pages stay white under a dark theme
        // too.
        white.setColor(QPalette::Base, Qt::white);
        white.setColor(QPalette::Window, Qt::white);
        m_zoomView->setPalette(white);
        m_zoomView->viewport()->setBackgroundRole(QPalette::Base);
        m_zoomView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_zoomView->setPages(m_queue.count(), [this](int page) { return m_queue.pageFile(page); });
        // The whole view is the zoomed page's control: a click beside the pages counts too;
        // a click on a page returns to the grid at that page.
        m_zoomView->viewport()->setCursor(magnifierCursor());
        m_zoomView->viewport()->installEventFilter(this);
        connect(m_zoomView, &colvane::ZoomView::pageClicked, this, [this](int page) {
            // Makes the clicked page current before zoomViewClicked() reads the state. The command
            // it returns is dropped, so that only the second one is carried out.
            jumpReturned(m_state, page);
            handle(zoomViewClicked(m_state));
        });
        connect(m_zoomView, &colvane::ZoomView::currentPageChanged, this,
                &PreviewWindow::onZoomScrolled);
        connect(m_zoomView, &colvane::ZoomView::shownPagesChanged, this,
                &PreviewWindow::updateHighlights);
        // The layout outlives the zoom view, so one made for an earlier view is used again.
        if (!m_pageArea->layout()) {
            auto* fill = new QVBoxLayout(m_pageArea);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        m_pageArea->layout()->addWidget(m_zoomView);
        m_zoomView->show();
        // From the grid's keyboard the zoomed page takes the focus (its arrows scroll it).
        if (m_pageArea->hasFocus())
            m_zoomView->setFocus(Qt::OtherFocusReason);
    }
    // On or off but never "as needed": a bar appearing by itself would change the area the model
    // has reckoned with.
    m_zoomView->setHorizontalScrollBarPolicy(m_view.horizontalScrollBar ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
    const QSize pageSize(m_units.toPixelsX(m_view.zoomDisplaySizeUnits.width()),
                         m_units.toPixelsY(m_view.zoomDisplaySizeUnits.height()));
    m_zoomView->setPageSize(pageSize, m_units.toPixelsY(ZoomPageGapUnits));
    // A page chosen elsewhere (keys, spin box, jump, find) is scrolled to; a page the scroll
    // position made current stays where the user put it.
    if (m_zoomView->currentPage() != m_view.zoomPageNumber)
        m_zoomView->showPage(m_view.zoomPageNumber);
}

// Makes the page scrolled to the current one. After scrolling from page 3 to 4 the refresh finds
// the view already at 4 and does not scroll it; a repeated signal for 4 ends at this test. In the
// grid, signals from a view awaiting deletion are ignored.
void PreviewWindow::onZoomScrolled(int page)
{
    if (page == m_state.CurrentPage || m_view.multiPage)
        return;
    handle(jumpReturned(m_state, page));
}

ZoomPageWidget* PreviewWindow::zoomPage() const
{
    return m_zoomView ? m_zoomView->pageWidget(m_view.zoomPageNumber) : nullptr;
}

// Builds the menu from the model's text definition. The caller owns it, although the window is its
// parent. Each action carries its item number as data, which showZoomPopup() hands back to the
// model.
std::unique_ptr<QMenu> PreviewWindow::createZoomPopup()
{
    auto popup = std::make_unique<QMenu>(this);
    popup->setAccessibleName(QStringLiteral("Zoom"));
    for (const PopupItem& item : parsePopupDefinition(zoomPopupText(m_state))) {
        if (item.separator) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(item.text);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        action->setData(item.number);
    }
    return popup;
}

void PreviewWindow::showZoomPopup()
{
    const std::unique_ptr<QMenu> popup = createZoomPopup();
    const QAction* chosen = popup->exec(QCursor::pos());
    // A menu dismissed without a choice gives a null action, passed on as 0. The action belongs to
    // the popup, so its number is read while the popup is alive.
    handle(zoomPopupChosen(m_state, chosen ? chosen->data().toInt() : 0));
}

void PreviewWindow::onSpinStepped(int control, int value)
{
    handle(spinStepped(m_state, control, value));
}

void PreviewWindow::onSpinEntry(int control, int typed)
{
    handle(spinTyped(m_state, control, typed));
}

// Returning true keeps the event from the watched widget. That happens for a wheel turn that
// wheelOnZoomView() has used and for a left click beside the pages; resize and focus events are
// acted on and still passed along.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        refresh();
    } else if (event->type() == QEvent::Wheel &&
               ((m_zoomView && watched == m_zoomView->viewport()) || watched == m_pageArea)) {
        if (wheelOnZoomView(static_cast<QWheelEvent*>(event)))
            return true;
    } else if (m_zoomView && watched == m_zoomView->viewport() &&
               event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        handle(zoomViewClicked(m_state));
        return true;
    } else if (event->type() == QEvent::FocusIn) {
        // A spin box's message shows in zone 1 while it has the focus.
        if (auto* spin = qobject_cast<PreviewSpinBox*>(watched))
            statusBar()->showMessage(spin->statusTip());
    } else if (event->type() == QEvent::FocusOut) {
        if (qobject_cast<PreviewSpinBox*>(watched))
            statusBar()->clearMessage();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace colvane

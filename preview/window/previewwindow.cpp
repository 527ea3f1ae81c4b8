// SPDX-License-Identifier: MIT
// PreviewWindow: construction from the form (menus, toolbar, status bar, keys), opening and
// closing. The view side (Refresh, cells, zoom view, events) is in previewwindowview.cpp.
#include "preview/window/previewwindow.h"

#include "engine/pagefile.h"
#include "preview/find/findbar.h"
#include "preview/find/pagesearch.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/pagegridaccessible.h"
#include "preview/pages/thumbnailrenderer.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/window/naturalsize.h"
#include "preview/window/previewform.h"
#include "preview/window/previewspinbox.h"
#include "ui/widgets/qtuiport.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace colvane {

namespace {

using namespace PreviewControl;

// The constructor needs the font in its initialiser list, where m_units is made from m_font;
// m_font must therefore be initialised first.
QFont previewFont()
{
    const WindowForm& form = previewWindowForm();
    return formFont(form, 10);
}

// Maps the icon names used in the form; an unknown or absent name gives a null icon, and the
// button then shows none.
QIcon stockIcon(const QString& name)
{
    if (name == QLatin1String("printer"))
        return printerIcon();
    if (name == QLatin1String("cancel"))
        return cancelIcon();
    if (name == QLatin1String("zoom"))
        return zoomIcon();
    return {};
}

} // namespace

PreviewWindow::PreviewWindow(const PageQueue& queue, QWidget* parent)
    : PreviewWindow(queue, PreviewRequest{}, parent)
{
}

// Title, toolbar height, background and minimum width have defaults here, so the window also opens
// with the empty form of a failed load. The state is opened only after the widgets exist, because
// the last steps set the widgets from it.
PreviewWindow::PreviewWindow(const PageQueue& queue, PreviewRequest request, QWidget* parent)
    : QMainWindow(parent), m_queue(queue), m_request(std::move(request)), m_font(previewFont()),
      m_units(m_font), m_thumbnails(std::make_unique<ThumbnailRenderer>()),
      m_search(std::make_unique<PageSearch>())
{
    installPageGridAccessibility();
    const WindowForm& form = previewWindowForm();
    setFont(m_font);
    setWindowTitle(form.title.isEmpty() ? QStringLiteral("Report Preview") : form.title);
    setWindowIcon(printerIcon());
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    // 1. Clear all state (the state starts cleared), 2. open the window.
    m_client = new QWidget(this);
    auto* layout = new QVBoxLayout(m_client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QWidget(m_client);
    m_toolbar->setFixedHeight(m_units.toPixelsY(
        form.toolbarUnits.height() > 0 ? form.toolbarUnits.height() : ToolbarHeightUnits));
    m_toolbar->setMinimumWidth(m_units.toPixelsX(form.toolbarUnits.width()));
    m_pageArea = new PageGrid(m_client);
    QPalette grey = m_pageArea->palette();
    grey.setColor(QPalette::Window,
                  !form.background.isEmpty() ? QColor(form.background) : QColor(0x80, 0x80, 0x80));
    m_pageArea->setPalette(grey);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_pageArea, 1);
    // The find bar goes below the area that Refresh lays out, so the cells make room for it.
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    // m_client was made as a child of the window and now moves into the central widget, which
    // stacks it above the find bar.
    m_client->setParent(central);
    centralLayout->addWidget(m_client, 1);
    m_findBar = new FindBar(central);
    m_findBar->hide();
    centralLayout->addWidget(m_findBar);
    setCentralWidget(central);
    m_client->installEventFilter(this);

    // The menus and the toolbar fill m_actions and m_spinBoxes, keyed by control number, and must
    // be built before applyOpeningStates() looks controls up there.
    buildMenus();
    buildToolbar(m_toolbar);
    buildStatusBar();
    installKeys();
    buildExtras();
    connect(m_thumbnails.get(), &ThumbnailRenderer::pageReady, this, &PreviewWindow::onPageReady);
    connect(m_pageArea, &PageGrid::cellClicked, this,
            [this](int k) { handle(cellClicked(m_state, k)); });
    connect(m_pageArea, &PageGrid::stepPastBlock, this, [this](bool forward) {
        // Stepping off the block of cells turns the page: forward enters the new block at its
        // first cell, backward at its last. If the current page does not change, the cell is not
        // moved here either.
        const int before = m_state.CurrentPage;
        handle(pageKey(m_state, forward));
        if (m_state.CurrentPage == before)
            return;
        if (forward)
            m_pageArea->setCurrentCell(0);
        else
            m_pageArea->setCurrentToLast();
    });

    // 3. Minimum width.
    setMinimumWidth(m_units.toPixelsX(form.minimumWidthUnits > 0 ? form.minimumWidthUnits
                                                                 : MinimumWindowWidthUnits));
    resize(std::max(minimumWidth(), 800), 600); // the default size, until maximized
    // 4. Measure page 1, 5. count the pages, 6. set the control states, 7. No Zoom, Refresh.
    int naturalWidth = 1;
    int naturalHeight = 1;
    // openPreview() needs the measured size and the page count, and the steps after it read the
    // state it fills; refresh() therefore comes after them.
    measurePageOne(naturalWidth, naturalHeight);
    openPreview(m_state, m_queue.count(), naturalWidth, naturalHeight);
    applyOpeningStates();
    m_pageArea->setTotalPages(m_state.TotalPages);
    restoreRememberedView();
    refresh();
    describeForAccessibility();
}

// Defined here because the unique_ptr members can delete only complete types, and this file
// includes the headers of both.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::measurePageOne(int& naturalWidth, int& naturalHeight)
{
    // All pages are taken to have page 1's size; an unreadable page 1 is measured as A4
    // (its cell then shows why it cannot be drawn).
    const Result<PageDescription> page = readPageFile(m_queue.pageFile(1));
    const QSizeF paperMm = page ? page->paperMm : PageDescription{}.paperMm;
    m_paperMm = paperMm;
    // A window without a screen uses the primary one; with no screen at all 96 dpi is assumed.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpiX = where ? where->logicalDotsPerInchX() : 96.0;
    const double dpiY = where ? where->logicalDotsPerInchY() : 96.0;
    const QSize natural = naturalPageSizeUnits(paperMm, m_units, dpiX, dpiY);
    naturalWidth = natural.width();
    naturalHeight = natural.height();
}

// Works on two levels of the form: the entries directly in the window give the menus, and the
// entries whose parent is a menu's number give its items. Menus and items share m_actions, so that
// either can be enabled by its control number, as applyOpeningStates() does with ViewMenu.
void PreviewWindow::buildMenus()
{
    const WindowForm& form = previewWindowForm();
    for (const WindowFormControl& top : form.children(0)) {
        if (top.kind != QLatin1String("menu"))
            continue;
        QMenu* menu = menuBar()->addMenu(top.text);
        m_menus.insert(top.number, menu);
        m_actions.insert(top.number, menu->menuAction());
        for (const WindowFormControl& item : form.children(top.number)) {
            if (item.kind == QLatin1String("separator")) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.text);
            action->setStatusTip(item.message);
            action->setEnabled(!item.disabled);
            action->setCheckable(item.kind == QLatin1String("check"));
            // The lambda takes a copy of the number, since item is gone after the loop. The
            // command goes through accepted() and handle(), just as a toolbar button with that
            // number does.
            const int control = item.number;
            m_actions.insert(control, action);
            connect(action, &QAction::triggered, this,
                    [this, control] { handle(accepted(m_state, control)); });
        }
    }
}

// Places the toolbar's controls from the form and fits the page total in right of the page box. It
// adds to the minimum width that the constructor has set, so it must run after that and only once.
void PreviewWindow::buildToolbar(QWidget* toolbar)
{
    const WindowForm& form = previewWindowForm();
    // The page total stands right of the page box ("of 12"); what the form puts further right
    // moves over by its width.
    const WindowFormControl* pageSpin = nullptr;
    for (const WindowFormControl& c : form.controls)
        if (c.onToolbar && c.number == PageSpin)
            pageSpin = &c;
    // QRect::right() is left plus width less 1: this default ends at 85 + 33 - 1 = 117, so the
    // label starts at 120 and controls whose left edge is above 117 move over.
    const QRect pageSpinUnits = pageSpin ? pageSpin->rectUnits : QRect(85, 3, 33, 12);
    m_pageTotal = new QLabel(QStringLiteral("of %1").arg(m_queue.count()), toolbar);
    m_pageTotal->adjustSize();
    m_pageTotal->setAccessibleName(m_pageTotal->text());
    // Rounded up, plus 2 units of space: a label 20.3 units wide gives 23, and a control at 125
    // then moves to 148.
    const int totalWidthUnits =
        int(std::ceil(m_units.toUnitsX(m_pageTotal->sizeHint().width()))) + 2;
    m_pageTotal->move(m_units.toPixelsX(pageSpinUnits.right() + 3),
                      m_units.toPixelsY(pageSpinUnits.top()) +
                          (m_units.toPixelsY(pageSpinUnits.height()) - m_pageTotal->height()) / 2);
    m_toolbarShiftUnits = totalWidthUnits;
    toolbar->setMinimumWidth(toolbar->minimumWidth() + m_units.toPixelsX(m_toolbarShiftUnits));
    // A prompt can come before its spin box in the form, so the pairs are kept and joined after
    // the loop, when the boxes exist.
    QList<std::pair<QLabel*, int>> buddies;
    for (const WindowFormControl& c : form.controls) {
        if (!c.onToolbar)
            continue;
        QRect rectUnits = c.rectUnits;
        if (rectUnits.left() > pageSpinUnits.right())
            rectUnits.translate(m_toolbarShiftUnits, 0);
        const QRect geometry = m_units.toPixels(rectUnits);
        if (c.kind == QLatin1String("button")) {
            auto* button = new QToolButton(toolbar);
            button->setGeometry(geometry);
            button->setIcon(stockIcon(c.icon));
            button->setIconSize(geometry.size() - QSize(6, 6));
            button->setAutoRaise(true);
            button->setToolTip(c.tooltip);
            button->setStatusTip(c.message);
            // A click leaves the focus where it is, for instance on the pages, where Escape then
            // still closes the preview.
            button->setFocusPolicy(Qt::TabFocus);
            const int control = c.number;
            m_buttons.insert(control, button);
            connect(button, &QToolButton::clicked, this,
                    [this, control] { handle(accepted(m_state, control)); });
        } else if (c.kind == QLatin1String("prompt")) {
            auto* label = new QLabel(c.text, toolbar);
            label->move(geometry.topLeft());
            label->adjustSize();
            buddies.append({label, c.buddy});
        } else if (c.kind == QLatin1String("spin")) {
            auto* spin = new PreviewSpinBox(toolbar);
            spin->setGeometry(geometry);
            // For the page box the upper limit is provisional: applyOpeningStates() sets its
            // maximum from the state.
            spin->setRange(c.low, c.high);
            spin->setSingleStep(1);
            spin->setStatusTip(c.message);
            spin->installEventFilter(this);
            const int control = c.number;
            m_spinBoxes.insert(control, spin);
            // Steps and typed numbers go to separate handlers, because a typed number may lie
            // outside the range.
            connect(spin, &PreviewSpinBox::stepped, this,
                    [this, control](int value) { onSpinStepped(control, value); });
            connect(spin, &PreviewSpinBox::entryCommitted, this,
                    [this, control](int typed) { onSpinEntry(control, typed); });
        }
    }
    for (const auto& [label, buddy] : buddies) {
        if (PreviewSpinBox* spin = m_spinBoxes.value(buddy))
            label->setBuddy(spin);
    }
}

void PreviewWindow::buildStatusBar()
{
    const WindowForm& form = previewWindowForm();
    // A list of another length is not used in part: all three widths then come from the default.
    // Only the second and third are read below.
    const QList<int> zones =
        form.statusZones.size() == 3 ? form.statusZones : QList<int>{-1, 90, 70};
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    // Zone 1 is the bar's own message area (control messages); it takes the width left.
    m_pageZone = new QLabel(bar);
    m_zoomZone = new QLabel(bar);
    m_pageZone->setFixedWidth(m_units.toPixelsX(zones.at(1)));
    m_zoomZone->setFixedWidth(m_units.toPixelsX(zones.at(2)));
    for (QLabel* zone : {m_pageZone, m_zoomZone}) {
        zone->setFrameShape(QFrame::Panel);
        zone->setFrameShadow(QFrame::Sunken);
        // Permanent widgets stay in sight while the bar shows a status tip, which would hide
        // ordinary ones.
        bar->addPermanentWidget(zone);
    }
}

void PreviewWindow::installKeys()
{
    // PgDn and PgUp are the window's alert keys: they post Next and Previous whatever has
    // the focus. Home, End and Escape are conveniences of this program; Escape leaves the
    // preview only from the pages (the find bar keeps its own Escape).
    const auto key = [this](const QKeySequence& sequence, auto slot) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { handle(pageKey(m_state, true)); });
    key(QKeySequence(Qt::Key_PageUp), [this] { handle(pageKey(m_state, false)); });
    key(QKeySequence(Qt::Key_Home), [this] { handle(homeEndKey(m_state, false)); });
    key(QKeySequence(Qt::Key_End), [this] { handle(homeEndKey(m_state, true)); });
    key(QKeySequence(Qt::Key_Escape), [this] { escapePressed(); });
}

void PreviewWindow::escapePressed()
{
    // No focus widget counts as being on the pages, so a window in which nothing has taken the
    // focus can be left with one Escape.
    QWidget* focused = focusWidget();
    if (!focused || focused == m_pageArea || m_pageArea->isAncestorOf(focused)) {
        handle(accepted(m_state, ExitItem));
        return;
    }
    // Elsewhere (the toolbar, the find bar's buttons) Escape only takes the focus back to the
    // pages, so that leaving always takes an Escape on the pages themselves.
    m_pageArea->setFocus(Qt::ShortcutFocusReason);
}

// value() gives a null pointer for a control that the form does not have, as with an empty form,
// so each lookup is tested before use.
void PreviewWindow::applyOpeningStates()
{
    for (int control : {PageSpin, AcrossSpin, DownSpin}) {
        if (PreviewSpinBox* spin = m_spinBoxes.value(control))
            spin->setEnabled(m_state.SpinBoxesEnabled);
    }
    if (QAction* view = m_actions.value(ViewMenu))
        view->setEnabled(m_state.ViewMenuEnabled);
    if (PreviewSpinBox* page = m_spinBoxes.value(PageSpin)) {
        page->setMaximum(m_state.PageSpinHigh);
        page->setStatusTip(m_state.PageSpinMessage);
    }
}

// Zones count from 1. Zone 1 is the bar's own message area and has no label, so it gives nullptr,
// as does a number that is no zone.
QLabel* PreviewWindow::statusZone(int zone) const
{
    return zone == 2 ? m_pageZone : zone == 3 ? m_zoomZone : nullptr;
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    QMainWindow::closeEvent(event);
    // Closing the window again brings this event again; the flag lets the search be cancelled, the
    // view remembered and finished() sent just once. It is set before those calls, so a close made
    // from within them stops here too.
    if (m_finished)
        return;
    m_finished = true;
    m_search->cancel();
    rememberView();
    // Sent last, when the view is already remembered, so that nothing here touches the window
    // after a receiver has reacted.
    Q_EMIT finished();
}

} // namespace colvane

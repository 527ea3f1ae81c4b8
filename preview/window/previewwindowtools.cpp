// SPDX-License-Identifier: MIT
// PreviewWindow: what the window offers beyond its form, added after the form's own menu
// items and toolbar buttons: Save as PDF, Export page as image, Print with a page range,
// Find with its bar and worker, zooming with Ctrl, the remembered grid and zoom, and the
// accessible names and descriptions of the controls.
#include "engine/pagesearch.h"
#include "engine/printerport.h"
#include "platform/profile.h"
#include "preview/find/findbar.h"
#include "preview/find/pagesearch.h"
#include "preview/model/pagechoice.h"
#include "preview/output/pageoutputdialog.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/zoompagewidget.h"
#include "preview/pages/zoomview.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "printing/pdffileprinter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtConcurrent>
#include <atomic>

namespace colvane {

using namespace PreviewControl;

namespace {

constexpr int SaveButtonX = 230; // toolbar units, after the Down spin box
// Each extra button is 14 units wide, so 230 + 14 leaves a gap of 2 units before this one.
constexpr int FindButtonX = 246;

// The remembered grid and zoom, a profile file of the configuration folder.
const QString SettingsFileName = QStringLiteral("preview.ini");

// The view's settings are written as the profile files are (platform/profile.h): atomically,
// and through a symbolic link only where nobody else could have planted it. A refused write
// loses only the remembered view, and says why.
void writeViewSettings(const QList<profile::ProfileEntry>& entries)
{
    // The folder is made first, with its missing parents, because the first setting ever written
    // may find no configuration folder yet.
    QDir().mkpath(profile::configFolder());
    QString error;
    if (!profile::writeStrings(entries, SettingsFileName, &error))
        qWarning().noquote() << "The preview's grid and zoom are not remembered:" << error;
}

} // namespace

// Adds the extra items, the two toolbar buttons and the wiring of the find. The form's menus, the
// toolbar, the page area, the find bar and the search worker must exist by now, and
// m_toolbarShiftUnits must have its final value, since the buttons are placed from it once. The
// Edit menu is created here, while the File and Zoom items join menus that are looked up by
// number.
void PreviewWindow::buildExtras()
{
    // Each item is entered in m_actions under its control number, which is how action(), the
    // toolbar buttons and rememberView find it again. The action is returned for the one caller
    // that goes on to make its item checkable.
    const auto addItem = [this](QMenu* menu, int control, const QString& text,
                                const QString& message, const QList<QKeySequence>& keys,
                                auto slot) {
        QAction* action = menu->addAction(text);
        action->setStatusTip(message);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        m_actions.insert(control, action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    if (QMenu* file = m_menus.value(FileMenu)) {
        file->addSeparator();
        addItem(file, SavePdfItem, QStringLiteral("&Save as PDF..."),
                QStringLiteral("Save the report or some of its pages as a PDF file"),
                {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { saveAsPdfDialog(); });
        addItem(file, ExportImageItem, QStringLiteral("Export page as &image..."),
                QStringLiteral("Save the current page or some pages as PNG pictures"),
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, [this] { exportImageDialog(); });
        addItem(file, PrintRangeItem, QStringLiteral("P&rint..."),
                QStringLiteral("Print some pages of the report, or copies"),
                {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { printRangeDialog(); });
    }
    if (QMenu* zoom = m_menus.value(ZoomMenu)) {
        zoom->addSeparator();
        // Ctrl with the equals key is accepted too, because on many keyboards plus is the shifted
        // form of that key and would otherwise need Shift as well.
        addItem(zoom, ZoomInItem, QStringLiteral("Zoom &In"),
                QStringLiteral("Show the page larger"),
                {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                [this] { zoomStep(1); });
        addItem(zoom, ZoomOutItem, QStringLiteral("Zoom &Out"),
                QStringLiteral("Show the page smaller"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                [this] { zoomStep(-1); });
        zoom->addSeparator();
        QAction* remember = addItem(
            zoom, RememberViewItem, QStringLiteral("&Remember Grid and Zoom"),
            QStringLiteral("Open the next preview with this grid and zoom"), {}, [this] {
                // Qt switches the check mark before it emits triggered, so isChecked gives the new
                // state. Switching off writes Remember=false, and rememberView then returns at
                // once; switching on leaves the whole write to rememberView.
                if (!m_actions.value(RememberViewItem)->isChecked())
                    writeViewSettings({{QStringLiteral("Preview"), QStringLiteral("Remember"),
                                        QStringLiteral("false")}});
                rememberView();
            });
        remember->setCheckable(true);
        // setChecked emits toggled but not triggered, so taking over the stored state here does
        // not write the settings file again.
        remember->setChecked(QSettings(settingsPath(), QSettings::IniFormat)
                                 .value(QStringLiteral("Preview/Remember"), false)
                                 .toBool());
    }
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The menu is entered under one number in both tables, so menu(EditMenu) gives the menu and
    // action(EditMenu) its entry in the menu bar.
    m_menus.insert(EditMenu, edit);
    m_actions.insert(EditMenu, edit->menuAction());
    addItem(edit, FindItem, QStringLiteral("&Find..."),
            QStringLiteral("Find a text on the pages of the report"),
            {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { openFind(); });
    addItem(edit, FindNextItem, QStringLiteral("Find &Next"),
            QStringLiteral("Go to the next match"), {QKeySequence(Qt::Key_F3)},
            [this] { findNext(); });
    addItem(edit, FindPreviousItem, QStringLiteral("Find &Previous"),
            QStringLiteral("Go to the previous match"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)},
            [this] { findPrevious(); });
    edit->addSeparator();
    addItem(edit, CopyItem, QStringLiteral("&Copy"),
            QStringLiteral("Copy the texts selected on the zoomed page"),
            {QKeySequence(QKeySequence::Copy)}, [this] {
                // With no zoom view, or when copySelection reports that it copied nothing, the
                // status bar explains how to select.
                if (!m_zoomView || !m_zoomView->copySelection())
                    statusBar()->showMessage(QStringLiteral(
                        "Drag over texts on the zoomed page to select them, then copy."));
            });

    // A button only triggers its menu action, so button, menu item and shortcut all run the same
    // slot. The action is read here for its status tip, so its item has to be added before its
    // button.
    const auto addButton = [this](int control, int x, const QIcon& icon, const QString& tip,
                                  QAction* action) {
        auto* button = new QToolButton(m_toolbar);
        const QRect geometry = m_units.toPixels(QRect(x + m_toolbarShiftUnits, 2, 14, 14));
        button->setGeometry(geometry);
        button->setIcon(icon);
        // Six pixels less than the button each way leaves a margin of three on every side of the
        // icon.
        button->setIconSize(geometry.size() - QSize(6, 6));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setStatusTip(action->statusTip());
        // The button is reached with Tab, but a click on it does not take the focus away from the
        // pages.
        button->setFocusPolicy(Qt::TabFocus);
        m_buttons.insert(control, button);
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    };
    addButton(SavePdfButton, SaveButtonX, style()->standardIcon(QStyle::SP_DialogSaveButton),
              QStringLiteral("Save the report as a PDF file"), m_actions.value(SavePdfItem));
    addButton(FindButton, FindButtonX, style()->standardIcon(QStyle::SP_FileDialogContentsView),
              QStringLiteral("Find a text in the report"), m_actions.value(FindItem));

    // From here on the page area's events pass through eventFilter before the page area itself
    // sees them.
    m_pageArea->installEventFilter(this);
    connect(m_findBar, &FindBar::searchChanged, this, &PreviewWindow::startFind);
    connect(m_findBar, &FindBar::nextRequested, this, &PreviewWindow::findNext);
    connect(m_findBar, &FindBar::previousRequested, this, &PreviewWindow::findPrevious);
    // Closing the bar ends the find. The matches are dropped before updateHighlights, which draws
    // from m_find and so takes the marks off the pages; then the focus goes back to the pages, so
    // that keys reach them again.
    connect(m_findBar, &FindBar::closed, this, [this] {
        m_search->cancel();
        m_find.clear();
        m_findBar->setSearching(false);
        updateHighlights();
        m_pageArea->setFocus();
        Q_EMIT findUpdated();
    });
    connect(m_search.get(), &PageSearch::found, this, &PreviewWindow::onFound);
    connect(m_search.get(), &PageSearch::finished, this, &PreviewWindow::onFindFinished);
}

// Copies titles and tips into the accessible names and descriptions once, so it has to run after
// the window title is set and after buildExtras has entered its two buttons in m_buttons. A tip
// changed later is not carried over.
void PreviewWindow::describeForAccessibility()
{
    setAccessibleName(windowTitle());
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        it.value()->setAccessibleName(it.value()->toolTip());
        it.value()->setAccessibleDescription(it.value()->statusTip());
    }
    const std::pair<int, QString> spins[] = {{PageSpin, QStringLiteral("Page")},
                                             {AcrossSpin, QStringLiteral("Pages across")},
                                             {DownSpin, QStringLiteral("Pages down")}};
    for (const auto& [control, name] : spins) {
        if (PreviewSpinBox* spin = m_spinBoxes.value(control)) {
            spin->setAccessibleName(name);
            spin->setAccessibleDescription(spin->statusTip());
        }
    }
    m_pageZone->setAccessibleName(QStringLiteral("Pages shown"));
    m_zoomZone->setAccessibleName(QStringLiteral("Zoom mode"));
    m_pageArea->setAccessibleName(QStringLiteral("Pages"));
    // The page area takes the focus by Tab and by click, so that it can be reached without a
    // mouse.
    m_pageArea->setFocusPolicy(Qt::StrongFocus);
}

// ---------------------------------------------------------------------------------- find

void PreviewWindow::openFind()
{
    // Read before open() shows the bar. Closing the bar dropped the matches, so a text still
    // standing in it is searched again on reopening; if the bar was open already, its matches and
    // the current one stay.
    const bool wasOpen = m_findBar->isVisible();
    m_findBar->open();
    if (!wasOpen && !m_findBar->options().text.isEmpty())
        startFind();
}

// Starts the find over from the page now shown, for every change the find bar reports. The hits
// come back later through onFound, and the end of the search through onFindFinished.
void PreviewWindow::startFind()
{
    const FindOptions options = m_findBar->options();
    if (options.text.isEmpty()) {
        // An empty text ends the find as closing the bar does, except that the bar stays open and
        // the focus stays where it is.
        m_search->cancel();
        m_find.clear();
        m_findBar->setSearching(false);
        m_findBar->setStatusText({});
        updateHighlights();
        Q_EMIT findUpdated();
        return;
    }
    // The results are begun before the worker starts, so that m_find is ready for the new search
    // when its first hits arrive.
    m_find.begin(m_state.CurrentPage, m_state.TotalPages);
    m_search->start(m_queue.pageFiles(), m_state.CurrentPage, options);
    m_findBar->setSearching(true);
    m_findBar->setStatusText(m_find.statusText());
    updateHighlights();
    Q_EMIT findUpdated();
}

// Takes one batch of hits from the worker. The view moves only for the batch that brings the first
// current match; later batches just add marks, so the pages do not jump while the user reads. A
// batch without hits still moves the status text on, through searchedUpTo.
void PreviewWindow::onFound(const QList<FindHit>& hits, int searchedUpTo)
{
    // Asked before add(), which can give the find its first current match.
    const bool hadCurrent = m_find.current() != nullptr;
    m_find.add(hits, searchedUpTo);
    m_findBar->setStatusText(m_find.statusText());
    if (!hadCurrent && m_find.current())
        showCurrentMatch();
    else if (!hits.isEmpty())
        updateHighlights();
    Q_EMIT findUpdated();
}

void PreviewWindow::onFindFinished()
{
    m_find.finish();
    m_findBar->setSearching(false);
    m_findBar->setStatusText(m_find.statusText());
    // Unreadable pages are counted in the status bar, so that a text that was not found is not
    // taken as absent from the whole report.
    if (m_search->unreadablePages() > 0)
        statusBar()->showMessage(QStringLiteral("%1 pages could not be read and were not searched.")
                                     .arg(m_search->unreadablePages()));
    Q_EMIT findUpdated();
}

// Without an active find, F3 opens the bar instead of stepping. Otherwise the view moves only if
// next() finds a match to go to, but the status text and findUpdated follow in either case.
void PreviewWindow::findNext()
{
    if (!m_find.active()) {
        openFind();
        return;
    }
    if (m_find.next())
        showCurrentMatch();
    m_findBar->setStatusText(m_find.statusText());
    Q_EMIT findUpdated();
}

// The counterpart of findNext, with the same fallback to opening the bar.
void PreviewWindow::findPrevious()
{
    if (!m_find.active()) {
        openFind();
        return;
    }
    if (m_find.previous())
        showCurrentMatch();
    m_findBar->setStatusText(m_find.statusText());
    Q_EMIT findUpdated();
}

// Brings the current match into sight in three steps: measure its box, turn to its page if that
// page is not shown, then scroll the zoom view to the box.
void PreviewWindow::showCurrentMatch()
{
    const FindHit* hit = m_find.current();
    if (!hit)
        return;
    measureMatches(hit->page);
    // measureMatches may have stored new boxes in m_find, so the pointer is fetched again instead
    // of being kept across that change.
    hit = m_find.current();
    const int first = m_state.CurrentPage;
    // The pages in view run from CurrentPage on. With CurrentPage 5 and ThumbnailCount 6 in the
    // multi-page view these are pages 5 to 10: a match on page 10 only gets its highlight redrawn,
    // while one on page 11 makes the view jump. In the zoom view only the current page counts.
    const int shown = m_view.multiPage ? std::max(1, m_state.ThumbnailCount) : 1;
    if (hit->page < first || hit->page >= first + shown)
        handle(jumpReturned(m_state, hit->page)); // refreshes, and with it the highlights
    else
        updateHighlights();
    // handle() runs a whole refresh, so the match and the zoom view are looked up again after it.
    // A page without a widget, or a match whose box could not be measured, gives an empty box and
    // leaves the scroll position alone.
    hit = m_find.current();
    if (hit && m_zoomView) {
        const ZoomPageWidget* page = m_zoomView->pageWidget(hit->page);
        const QRectF box = page ? page->boxInWidget(hit->boxMm) : QRectF();
        if (!box.isEmpty())
            m_zoomView->ensureVisible(hit->page, box, 40);
    }
}

// Finds where the matches of a page stand on the paper. A null box means not measured yet; if one
// hit lacks its box, the page is read and all its hits are measured together, and otherwise the
// file is not opened. Doing this only for pages about to be shown spares reading every page with a
// match.
void PreviewWindow::measureMatches(int page)
{
    const QList<FindHit> hits = m_find.hitsOnPage(page);
    if (hits.isEmpty() ||
        std::all_of(hits.cbegin(), hits.cend(), [](const FindHit& h) { return !h.boxMm.isNull(); }))
        return;
    // The page file is read here on the calling thread. If that fails, the hits keep their null
    // boxes and stay in the find.
    const Result<PageDescription> description =
        readPageForDrawing(m_queue.pageFile(page), m_queue.count());
    if (!description)
        return;
    // One box for each hit, in the order of hitsOnPage, because setBoxes receives only the page
    // and the list, and position is what ties a box to its hit.
    QList<QRectF> boxes;
    for (const FindHit& hit : hits)
        boxes << matchBoxMm(description.value(), TextMatch{hit.text, hit.start, hit.length});
    m_find.setBoxes(page, boxes);
}

// Redraws the marks of all pages in view, in the grid cells and in the zoom view alike. It
// measures first and draws afterwards, working from m_find alone, so it can be called after any
// change to the matches or the pages shown.
void PreviewWindow::updateHighlights()
{
    if (!m_pageArea)
        return;
    for (int k = 0; k < m_pageArea->cellCount(); ++k)
        if (!m_pageArea->cell(k).hidden)
            measureMatches(m_pageArea->cell(k).pageNumber);
    const QList<int> zoomed = m_zoomView ? m_zoomView->shownPages() : QList<int>{};
    for (int page : zoomed)
        measureMatches(page);
    // Taken only after all measuring is done, since measureMatches changes m_find, into which this
    // pointer leads.
    const FindHit* current = m_find.current();
    const auto marksOf = [this, current](int page) {
        QList<PageHighlight> marks;
        for (const FindHit& hit : m_find.hitsOnPage(page))
            marks.append(PageHighlight{hit.boxMm, current && hit == *current});
        return marks;
    };
    // Only visible pages with matches get an entry. The table is handed over even when it is
    // empty, and zoomed pages likewise get empty lists, so that the marks of an ended find do not
    // stay behind.
    QHash<int, QList<PageHighlight>> byPage;
    for (int k = 0; k < m_pageArea->cellCount(); ++k) {
        const PageCell& cell = m_pageArea->cell(k);
        if (cell.hidden)
            continue;
        QList<PageHighlight> marks = marksOf(cell.pageNumber);
        if (!marks.isEmpty())
            byPage.insert(cell.pageNumber, marks);
    }
    m_pageArea->setHighlights(byPage, m_paperMm);
    for (int page : zoomed)
        m_zoomView->pageWidget(page)->setHighlights(marksOf(page));
}

// ------------------------------------------------------------------------ save and export

std::unique_ptr<QProgressDialog> PreviewWindow::createOutputProgress(const QString& title,
                                                                     const QString& label)
{
    // Minimum and maximum are both 0, which Qt shows as a busy bar; runOutput sets the real
    // maximum once the worker has reported a page count.
    auto progress = std::make_unique<QProgressDialog>(label.arg(1).arg(m_state.TotalPages),
                                                      QStringLiteral("Cancel"), 0, 0, this);
    // Titled after what it does, and wide enough for its title and its longest label.
    progress->setWindowTitle(title);
    progress->setAccessibleName(title);
    const QFontMetrics metrics(progress->font());
    // The page count stands in both places, as in "Saving page 120 of 120", so the window need not
    // grow while the page number gains digits.
    const QString longest = label.arg(m_state.TotalPages).arg(m_state.TotalPages);
    progress->setMinimumWidth(
        std::max({metrics.horizontalAdvance(longest), metrics.horizontalAdvance(title) * 2,
                  m_units.toPixelsX(200)}) +
        metrics.averageCharWidth() * 8);
    // Input to the preview is blocked while the window is up, although runOutput keeps the event
    // loop running.
    progress->setWindowModality(Qt::WindowModal);
    // An output that is done sooner than 400 milliseconds does not flash a progress window.
    progress->setMinimumDuration(400);
    // Without these two settings the window would reset and hide itself on reaching the last page,
    // while the worker may still be finishing the file. runOutput puts it away instead.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    return progress;
}

// Runs `work` on a pool thread and waits in a local event loop, so the call returns only when the
// work is done while the window keeps repainting. The worker does not touch the dialog: it leaves
// its progress in shared atomics, a timer on the UI thread shows them, and Cancel travels back the
// same way.
PageOutputResult
PreviewWindow::runOutput(const QString& title, const QString& label,
                         const std::function<PageOutputResult(const PageProgress&)>& work)
{
    // Events are still handled during the wait, so the dialog methods check this flag and return
    // while an output is running.
    m_outputRunning = true;
    auto done = std::make_shared<std::atomic_int>(0);
    auto total = std::make_shared<std::atomic_int>(0);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    const std::unique_ptr<QProgressDialog> dialog = createOutputProgress(title, label);
    QProgressDialog& progress = *dialog;
    // Cancel only sets the flag. The worker sees it at its next progress call, which then returns
    // false, and the result tells how the work really ended.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                     [cancel] { cancel->store(true); });

    QFutureWatcher<PageOutputResult> watcher;
    QEventLoop loop;
    // Connected before setFuture, so that work finishing at once cannot slip past the loop.
    QObject::connect(&watcher, &QFutureWatcher<PageOutputResult>::finished, &loop,
                     &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(50);
    // The total is 0 until the first report, and the bar stays busy until then. With 3 of 10 pages
    // done the bar stands at 3 and the label names page 4, the one in work; with all 10 done, min
    // keeps the label at 10 of 10.
    QObject::connect(&poll, &QTimer::timeout, &progress, [&progress, done, total, label] {
        const int all = total->load();
        if (all > 0) {
            progress.setMaximum(all);
            progress.setValue(std::min(done->load(), all - 1 < 0 ? 0 : all));
            progress.setLabelText(label.arg(std::min(done->load() + 1, all)).arg(all));
        }
    });
    watcher.setFuture(QtConcurrent::run([work, done, total, cancel] {
        return work([done, total, cancel](int d, int t) {
            done->store(d);
            total->store(t);
            return !cancel->load();
        });
    }));
    poll.start();
    // The loop is entered only while there is something to wait for; its one way out is the
    // watcher's finished signal.
    if (!watcher.isFinished())
        loop.exec();
    poll.stop();
    // reset() hides the window only when auto-close is on, which it is not here, so hide() has to
    // follow.
    progress.reset();
    progress.hide();
    m_outputRunning = false;
    return watcher.result();
}

// Saves the chosen pages and reports success or cancelling in the status bar. A failure is only
// returned, with its reason, for the caller to show.
PageOutputResult PreviewWindow::savePdf(const PageOutputChoice& choice)
{
    // File list, choice and request are captured by value, so the worker uses neither the window
    // nor the queue.
    const QStringList files = m_queue.pageFiles();
    PrintJobRequest request;
    request.procedureName = m_request.procedureName;
    const PageOutputResult result =
        runOutput(QStringLiteral("Save as PDF"), QStringLiteral("Saving page %1 of %2"),
                  [files, choice, request](const PageProgress& progress) {
                      return savePagesAsPdf(files, choice.pages, choice.path, choice.replace,
                                            progress, request);
                  });
    // Unit and path are filled in by one arg call, so a path that itself contains something like
    // %3 is not taken for a placeholder.
    if (result.outcome == PageOutputResult::Outcome::Written)
        statusBar()->showMessage(
            QStringLiteral("%1 %2 saved in %3")
                .arg(result.pages)
                .arg(result.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                     QDir::toNativeSeparators(choice.path)));
    else if (result.outcome == PageOutputResult::Outcome::Cancelled)
        statusBar()->showMessage(QStringLiteral("Saving was cancelled; no file was written."));
    return result;
}

// Works as savePdf does, but with a file for each page. All names are settled before the worker
// starts.
PageOutputResult PreviewWindow::exportImages(const PageOutputChoice& choice)
{
    const QStringList files = m_queue.pageFiles();
    // paths runs parallel to choice.pages, one name for each page in the same order.
    // numberedImagePath is also told whether a single page is exported.
    QStringList paths;
    for (int page : choice.pages)
        paths << numberedImagePath(choice.path, page, m_state.TotalPages, choice.pages.size() == 1);
    const PageOutputResult result =
        runOutput(QStringLiteral("Export Page as Image"), QStringLiteral("Exporting page %1 of %2"),
                  [files, choice, paths](const PageProgress& progress) {
                      return exportPagesAsImages(files, choice.pages, paths, choice.dpi,
                                                 choice.replace, progress);
                  });
    // One picture is reported with its full path, several with their count and the first and last
    // file names.
    if (result.outcome == PageOutputResult::Outcome::Written)
        statusBar()->showMessage(
            result.written.size() == 1
                ? QStringLiteral("Page saved in %1").arg(QDir::toNativeSeparators(paths.first()))
                : QStringLiteral("%1 pages saved as %2 ... %3")
                      .arg(result.pages)
                      .arg(QFileInfo(paths.first()).fileName(),
                           QFileInfo(paths.last()).fileName()));
    else if (result.outcome == PageOutputResult::Outcome::Cancelled)
        statusBar()->showMessage(QStringLiteral("Exporting was cancelled; no file was written."));
    return result;
}

QString PreviewWindow::suggestedPdfPath() const
{
    // Named after the run, as its flushed PDF file is: the first free "<name>.pdf",
    // "<name> (2).pdf", ... of the current folder.
    const QString base = pdfFileBaseName(m_request.procedureName);
    const QDir folder = QDir::current();
    // Names 1 to 999 are tried. If all are taken, the first is proposed although it exists; this
    // is only a suggestion, and choice.replace goes to savePagesAsPdf along with the path finally
    // chosen.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString path = folder.absoluteFilePath(pdfCandidateFileName(base, attempt));
        if (!QFileInfo::exists(path))
            return path;
    }
    return folder.absoluteFilePath(pdfCandidateFileName(base, 1));
}

// Only a failure needs a message box here, since savePdf has already reported success or
// cancelling in the status bar.
void PreviewWindow::saveAsPdfDialog()
{
    if (m_outputRunning)
        return;
    PageOutputDialog dialog(PageOutputDialog::Kind::SavePdf, m_state, suggestedPdfPath(), {}, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PageOutputResult result = savePdf(dialog.choice());
    if (result.outcome == PageOutputResult::Outcome::Failed)
        QMessageBox::warning(this, QStringLiteral("Save as PDF"),
                             QStringLiteral("The PDF file was not saved.\n%1").arg(result.reason));
}

// The name is a fixed proposal in the current folder, not checked for being free; exportImages
// derives the real file names from the path the user accepts.
void PreviewWindow::exportImageDialog()
{
    if (m_outputRunning)
        return;
    const QString suggested = QDir::current().absoluteFilePath(QStringLiteral("page.png"));
    PageOutputDialog dialog(PageOutputDialog::Kind::ExportImage, m_state, suggested, {}, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PageOutputResult result = exportImages(dialog.choice());
    if (result.outcome == PageOutputResult::Outcome::Failed)
        QMessageBox::warning(this, QStringLiteral("Export Page as Image"),
                             QStringLiteral("The picture was not saved.\n%1").arg(result.reason));
}

// Nothing is printed here. The pages and copies are recorded for whoever reads printChoices(), and
// the window then ends as it does after Print. Leaving the dialog any other way changes nothing.
void PreviewWindow::printRangeDialog()
{
    if (m_outputRunning)
        return;
    PageOutputDialog dialog(PageOutputDialog::Kind::Print, m_state, {},
                            currentPrinter().deviceName(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintChoices choices;
    choices.copies = dialog.choice().copies;
    choices.pages = rangeOf(dialog.choice().pages, m_state.TotalPages);
    // Stored before handle(), which closes the window, so that the choices are in place when
    // finished is emitted.
    m_printChoices = choices;
    // As Print: the outcome is 1 and the window closes.
    handle(accepted(m_state, PrintItem));
}

// ------------------------------------------------------------------------- zoom and memory

void PreviewWindow::zoomStep(int direction)
{
    // The area is passed along because the magnification of a mode such as Page Width depends on
    // the room there is. If the step leads to the mode already set, nothing is refreshed.
    const Zoom next = zoomStepped(m_state, currentArea(), direction);
    if (m_state.ZoomMode[int(next)])
        return;
    setZoom(m_state, next);
    refresh();
}

// Returns true when the event is used up. Each wheel event with Ctrl steps one mode, however large
// its delta; a purely sideways movement has a vertical delta of 0 and is passed on.
bool PreviewWindow::wheelOnZoomView(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        zoomStep(delta > 0 ? 1 : -1);
        return true;
    }
    // Without Ctrl the zoom view scrolls on through the pages itself.
    return false;
}

QString PreviewWindow::settingsPath()
{
    return profile::resolvePath(SettingsFileName);
}

// Puts the stored grid and zoom into m_state without refreshing, so a refresh has to follow for
// them to show. Without Remember=true the state stays as it was.
void PreviewWindow::restoreRememberedView()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    if (!settings.value(QStringLiteral("Preview/Remember"), false).toBool())
        return;
    // A report of one page keeps its own grid. The stored numbers are clamped because the file can
    // be edited by hand: 0, or a text that is no number and so reads as 0, becomes 1, and anything
    // too large becomes GridLimit.
    if (m_state.TotalPages > 1) {
        m_state.PagesAcross =
            std::clamp(settings.value(QStringLiteral("Preview/Across"), 1).toInt(), 1, GridLimit);
        m_state.PagesDown =
            std::clamp(settings.value(QStringLiteral("Preview/Down"), 1).toInt(), 1, GridLimit);
    }
    // Clamped before the cast, so that the value is a valid index into ZoomMode; a missing entry
    // gives mode 0.
    const int zoom = settings.value(QStringLiteral("Preview/Zoom"), 0).toInt();
    setZoom(m_state, Zoom(std::clamp(zoom, 0, ZoomModeCount - 1)));
}

// Writes the view only while the item is checked, and does nothing if the Zoom menu never received
// the item.
void PreviewWindow::rememberView() const
{
    const QAction* remember = m_actions.value(RememberViewItem);
    if (!remember || !remember->isChecked())
        return;
    // The zoom is stored as the index of the flag that is set, which restoreRememberedView casts
    // back to Zoom. With no flag set it stays 0.
    int zoom = 0;
    for (int i = 0; i < ZoomModeCount; ++i)
        if (m_state.ZoomMode[i]) {
            zoom = i;
            break;
        }
    const QString section = QStringLiteral("Preview");
    // All four entries go out in one write, so the file does not end up with the grid of one view
    // and the zoom of another.
    writeViewSettings({{section, QStringLiteral("Remember"), QStringLiteral("true")},
                       {section, QStringLiteral("Across"), QString::number(m_state.PagesAcross)},
                       {section, QStringLiteral("Down"), QString::number(m_state.PagesDown)},
                       {section, QStringLiteral("Zoom"), QString::number(zoom)}});
}

} // namespace colvane

// SPDX-License-Identifier: MIT
// bench_preview: the preview against QPrintPreviewDialog on the same reports.
//   bench_preview [--runs N] [--pages-dir DIR] [--qt-cap PAGES] [--forms-only]
// Measures, in one run: the time from calling REPORTPREVIEW until page 1 is painted for
// reports of 1, 1,000, 10,000 and 20,000 pages; the same for 20,000-page reports that the
// engine makes on a form showing the page count ("Page N of M"), on the same form without
// the count and on the built-in form, interleaved; the time until a 10 x 10 grid is complete;
// the longest event-loop stall while paging a 10 x 10 grid; the time to draw one full page;
// QPrintPreviewDialog's time to page 1 (it records every page first); the thumbnail cache
// at 20,000 pages. Prints a Markdown table of medians and ratios.
#include "engine/pagefile.h"
#include "engine/pagestore.h"
#include "engine/renderer.h"
#include "engine/reportengine.h"
#include "engine/reportform.h"
#include "platform/programvalues.h"
#include "preview/pages/pagegrid.h"
#include "preview/pages/thumbnailrenderer.h"
#include "preview/window/previewspinbox.h"
#include "preview/window/previewwindow.h"
#include "preview/window/reportpreview.h"
#include "samplepages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace colvane;

namespace {

// Works on its own copy, so the caller's list keeps its run order for printing; an empty list
// gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // With an odd count the middle value is taken, so one slow run in five does not move the
    // result. With an even count the two middle ones are averaged: 3, 5, 8, 20 gives 6.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Makes a shorter report from the first `count` page files without copying any file. Pages count
// from 1, and `count` must not exceed the pages in `all`.
PageQueue prefix(const PageQueue& all, int count)
{
    PageQueue queue;
    for (int n = 1; n <= count; ++n)
        queue.append(all.pageFile(n));
    return queue;
}

// Reads the resident memory from Linux's /proc, in kB. It returns -1 where that file cannot be
// opened or has no such line.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The first six characters are the label. The rest, such as "  51234 kB", is trimmed and
        // split at the space, which leaves 51234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Watches paint events of page cells: reports the first paint of a cell that shows page 1
// at its wanted size.
class PageOnePainted : public QObject
{
public:
    // Called once at most: the filter empties it before calling it, and an empty function turns
    // the watching off.
    std::function<void()> onPainted;

protected:
    // Installed on the application, this sees the events of every object on the UI thread, so the
    // event type is tested before the costlier cast. A filter runs before the receiver gets the
    // event, so the time taken is that of the paint about to start with the right picture at hand.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && onPainted) {
            auto* grid = qobject_cast<PageGrid*>(watched);
            if (grid && grid->cellCount() > 0 && grid->cell(0).pageNumber == 1 &&
                grid->cell(0).hasWantedImage(grid->devicePixelRatioF())) {
                // The callback is moved out and the member emptied before the call, so another
                // paint cannot report a second time.
                auto done = std::move(onPainted);
                onPainted = nullptr;
                done();
            }
        }
        // The event is passed on, so the cell still paints normally.
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from calling REPORTPREVIEW to the first paint of page 1.
double previewToPageOne(const PageQueue& queue)
{
    // REPORTPREVIEW does not return until its window closes, so the time is taken and the window
    // closed from inside its event loop, by the callback and the timer below.
    PageOnePainted watcher;
    QElapsedTimer clock;
    double ms = -1;
    watcher.onPainted = [&] {
        ms = clock.nsecsElapsed() / 1e6;
        // The close waits for the next turn of the event loop, because this callback runs in the
        // middle of delivering a paint event to a child of that window.
        QTimer::singleShot(0, [] {
            if (QWidget* window = QApplication::activeModalWidget())
                window->close();
        });
    };
    qApp->installEventFilter(&watcher);
    // If page 1 is never painted, `ms` keeps its -1 and the caller gets that.
    QTimer guard; // never hang: close after 60 s
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* window = QApplication::activeModalWidget())
            window->close();
    });
    guard.start(60000);
    // Started last, so installing the filter and the guard is not measured.
    clock.start();
    REPORTPREVIEW(queue);
    // Removed so that later measurements do not pay for a filter that looks at every event.
    qApp->removeEventFilter(&watcher);
    return ms;
}

// Enters a value as a user would, through the spin box's inner line edit.
void typeInto(PreviewSpinBox* spin, int value)
{
    auto* edit = spin->findChild<QLineEdit*>();
    spin->setFocus();
    // With everything selected the typed digits replace the old number; otherwise 10 would be
    // added to what is there.
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    // Return commits the number.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Runs the event loop until `done` is true and returns false once the time is up. The condition is
// tested first, so one that already holds costs no event processing. There is no sleep between
// rounds, so gaps seen by a timer meanwhile come from the work of events and not from this loop.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Set by main: resets the per-event timing at the start of a measured phase.
std::function<void()> resetEventTiming;
// Set by main: the events delivered since the last call, as text (and forgets them).
std::function<QString()> takeEventLog;

// The defaults stand for what was not measured, so a run that records no gap still prints zeros.
struct GridResult
{
    double completeMs = 0;
    double longestStallMs = 0;
    double stallP99Ms = 0; // 99th percentile of the ticker's gaps while paging
    // Number of gaps recorded while paging, the base of the percentile above.
    int ticks = 0;
    double idleStallMs = 0;  // the same ticker while nothing happens
    double longestKeyMs = 0; // the longest PgDn handling (Refresh and re-placing the cells)
    int blocksPaged = 0;
    QSize cellSizePx;    // device pixels of the first cell of the 10 x 10 grid
    qreal cellRatio = 1; // its device pixel ratio
    qint64 cacheBytes = 0;
    // The most bytes the cache may hold, kept beside its real size so both can be printed
    // together.
    qint64 cacheBound = 0;
    int cacheCount = 0;
    qint64 rssKb = 0;
};

// A maximized preview of `queue` in a 10 x 10 grid: time to the complete grid, then the
// longest gap of a 1 ms timer while PgDn is pressed every 30 ms (a held key) for `blocks`
// blocks, each waiting for nothing.
GridResult gridRun(const PageQueue& queue, int blocks)
{
    GridResult result;
    PreviewWindow window(queue);
    window.showMaximized();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    // The window must be active for the key presses below to reach it as a user's would.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "window not active\n");
    // The pictures of the opening layout are finished first, so they are not counted in the time
    // of the 10 x 10 grid.
    waitFor([&] { return window.cellsComplete(); }, 10000);
    typeInto(window.spinBox(PreviewControl::AcrossSpin), 10);
    typeInto(window.spinBox(PreviewControl::DownSpin), 10);
    QElapsedTimer clock;
    int delivered = 0;
    double firstMs = -1, lastMs = -1;
    // Counts the pictures as they arrive and notes the first and last arrival, for the verbose
    // line only.
    auto watch = QObject::connect(window.thumbnails(), &ThumbnailRenderer::pageReady, [&] {
        ++delivered;
        lastMs = clock.nsecsElapsed() / 1e6;
        if (firstMs < 0)
            firstMs = lastMs;
    });
    clock.start();
    QTest::keyClick(&window, Qt::Key_PageUp); // page 1 stays; Refresh lays out the new grid
    // keyClick returns when the key has been handled, so this is the part of the change that
    // blocks the UI thread. The clock runs on, and completeMs therefore includes it.
    const double refreshMs = clock.nsecsElapsed() / 1e6;
    waitFor([&] { return window.cellsComplete(); }, 120000);
    result.completeMs = clock.nsecsElapsed() / 1e6;
    // The pictures that arrive while paging must not change these figures.
    QObject::disconnect(watch);
    // Read now, while the 10 x 10 grid is complete, because main later draws single pages at
    // exactly this size for comparison.
    result.cellSizePx = window.pageGrid()->wantedKey(0).sizePx;
    result.cellRatio = window.pageGrid()->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("grid: refresh %.1f ms, %d pictures delivered from %.1f to %.1f ms, %d cells\n",
                    refreshMs, delivered, firstMs, lastMs, window.pageGrid()->cellCount());

    // The gap runs from one tick to the next. A handler that holds the UI thread for 40 ms delays
    // the next tick by as long, so the stall shows up as a gap of about 40 ms.
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    QTimer ticker;
    // A coarse timer may drift by some percent to save wakeups, and that would blur gaps of a few
    // milliseconds.
    ticker.setTimerType(Qt::PreciseTimer);
    QList<double> gaps;
    bool recording = false;
    QString longestGapEvents;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double ms = gap.nsecsElapsed() / 1e6;
        // Fetched on every tick, recorded or not, because fetching also empties the log: the text
        // then covers this gap alone.
        const QString events = takeEventLog ? takeEventLog() : QString();
        // This comparison must come before the maximum is raised below, or no gap would ever be
        // longer than it.
        if (ms > longest && recording)
            longestGapEvents = events;
        longest = std::max(longest, ms);
        if (recording)
            gaps.append(ms);
        // Restarted at the end, so the handler's own work is not counted as part of the next gap.
        gap.restart();
    });
    ticker.start(1);
    {
        // Baseline: the same ticker with the grid shown and nothing happening.
        gap.restart();
        longest = 0;
        QElapsedTimer idle;
        idle.start();
        // For 1.5 seconds only the ticker works, which shows the gaps this machine has anyway. The
        // stalls while paging are to be read against that.
        waitFor([&] { return idle.elapsed() > 1500; }, 5000);
        result.idleStallMs = longest;
        // Cleared so that an idle gap cannot pass for a stall while paging.
        longest = 0;
    }
    int paged = 0;
    QTimer presser;
    presser.setTimerType(Qt::PreciseTimer);
    // The presses come from a timer on the UI thread, so a slow block delays the next press
    // instead of letting presses pile up. With 60 blocks at 30 ms, paging lasts at least 1.8
    // seconds.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (paged < blocks) {
            QElapsedTimer key;
            key.start();
            QTest::keyClick(&window, Qt::Key_PageDown);
            result.longestKeyMs = std::max(result.longestKeyMs, key.nsecsElapsed() / 1e6);
            ++paged;
        }
    });
    presser.start(30);
    // Opening the window and laying out the grid cause long events too; they are forgotten here so
    // that only paging counts.
    if (resetEventTiming)
        resetEventTiming();
    recording = true;
    // Restarted together with the recording, so the first recorded gap begins here.
    gap.restart();
    waitFor([&] { return paged >= blocks; }, 600000);
    presser.stop();
    // The ticker still records while the last block's pictures arrive, so stalls caused by them
    // are included.
    waitFor([&] { return window.cellsComplete(); }, 120000);
    ticker.stop();
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("longest gap %.1f ms held:%s\n", longest, qPrintable(longestGapEvents));
    result.longestStallMs = longest;
    std::sort(gaps.begin(), gaps.end());
    // With 200 sorted gaps the index is 198, so one longer gap is left out. The product is below
    // the size for any list that is not empty, so the index stays in range.
    result.stallP99Ms = gaps.isEmpty() ? 0 : gaps[qsizetype(gaps.size() * 0.99)];
    result.ticks = int(gaps.size());
    result.blocksPaged = paged;
    // The cache belongs to the window, so its figures are read before the window closes.
    result.cacheBytes = window.thumbnails()->cache().bytes();
    result.cacheBound = window.thumbnails()->cache().boundBytes();
    result.cacheCount = window.thumbnails()->cache().count();
    result.rssKb = residentKb();
    window.close();
    return result;
}

// Milliseconds to draw one page at the size of a Page Width page on this screen.
double fullPageDrawMs(const QString& pageFile, const QSize& sizePx, int runs)
{
    QList<double> times;
    // Read once, outside the loop, so the times below cover the drawing alone.
    const Result<PageDescription> page = readPageFile(pageFile);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Allocating and clearing the image are counted, as a new picture needs both.
        QImage image(sizePx, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderPage(painter, page.value(), QRectF(QPointF(0, 0), QSizeF(sizePx)));
        // The painter must be finished before the time is read, and before the image it draws on
        // goes away.
        painter.end();
        times << clock.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// Milliseconds for one cell's page as a thumbnail worker makes it: the page file read and
// drawn at the cell's size (median of `runs`).
double cellPageDrawMs(const QString& pageFile, const QSize& sizePx, qreal ratio, int pageCount,
                      int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Called directly on this thread, so no waiting in a worker's queue enters the time.
        const QImage image = ThumbnailRenderer::renderPageFile(pageFile, sizePx, ratio, pageCount);
        times << clock.nsecsElapsed() / 1e6;
        // One failed picture makes the whole result -1, since a median with failed drawings in it
        // would look too fast.
        if (image.isNull())
            return -1;
    }
    return median(times);
}

// Milliseconds from showing a QPrintPreviewDialog of `queue` to its first paint.
double qtPreviewToPageOne(const PageQueue& queue)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // With the full page in use the painter's viewport is the whole sheet, and the page below is
    // drawn to fill it.
    printer.setFullPage(true);
    QElapsedTimer clock;
    // Started before the dialog is built, so its construction counts as part of the wait for page
    // 1.
    clock.start();
    QPrintPreviewDialog dialog(&printer);
    // The dialog asks for the whole document at once, so all pages are read and drawn here before
    // the first can be shown. That is why its time grows with the report's length.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&queue](QPrinter* target) {
        QPainter painter(target);
        for (int n = 1; n <= queue.count(); ++n) {
            // A printer starts on its first page, so a new one is begun only between pages;
            // calling this for page 1 too would put a blank sheet in front.
            if (n > 1)
                target->newPage();
            const Result<PageDescription> page = readPageFile(queue.pageFile(n));
            // An unreadable page leaves an empty sheet, and the pages after it keep their numbers.
            if (page)
                renderPage(painter, page.value(), QRectF(painter.viewport()));
        }
    });
    double ms = -1;
    struct Painted : QObject
    {
        std::function<void()> hit;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A graphics view paints on its viewport, a child widget, so the paint event goes to
            // that child and the view is found as its parent.
            if (event->type() == QEvent::Paint && hit && watched->parent() &&
                qobject_cast<QGraphicsView*>(watched->parent())) {
                auto done = std::move(hit);
                hit = nullptr;
                done();
            }
            // Nothing is swallowed: the filter only looks on.
            return false;
        }
    } painted;
    painted.hit = [&] { ms = clock.nsecsElapsed() / 1e6; };
    qApp->installEventFilter(&painted);
    // show() returns at once, unlike exec(), so the loop below can run the events and stop at the
    // first paint.
    dialog.show();
    // The limit is an hour because recording thousands of pages can take minutes. If it runs out,
    // -1 is returned.
    waitFor([&] { return ms >= 0; }, 3600 * 1000);
    qApp->removeEventFilter(&painted);
    dialog.close();
    return ms;
}

// A report the engine made on a form, its page files in its own store's folder.
struct FormReport
{
    QString name;
    // Held by pointer, so the store keeps its address when the vector of reports grows and moves
    // its elements. The report must live as long as its pages are previewed.
    std::unique_ptr<PageStore> store = std::make_unique<PageStore>();
    PageQueue queue;
    double makeSeconds = 0;
};

// `pages` pages on `form`: four columns headed as the INI demo's first four (invoice number,
// date, status, amount), their four fields on each detail line, the five page texts bound.
bool makeFormReport(const FormDef& form, int pages, FormReport& report, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    ReportEngine engine(form);
    // The engine is given the addresses of these strings, so they are named variables that outlive
    // its last use of them, not temporaries.
    const QString pageHeader = QStringLiteral("Browse the *** File"),
                  left = QStringLiteral("BotLeft"), right = QStringLiteral("BotRight"),
                  head = QStringLiteral("HEAD...."), foot = QStringLiteral("FOOT....");
    engine.bindVariable(QStringLiteral("pageHeaderText"), &pageHeader);
    engine.bindVariable(QStringLiteral("leftText"), &left);
    engine.bindVariable(QStringLiteral("rightText"), &right);
    engine.bindVariable(QStringLiteral("headText"), &head);
    engine.bindVariable(QStringLiteral("footText"), &foot);
    if (const Status opened = engine.open(&report.queue, report.store.get()); !opened) {
        *error = opened.message;
        return false;
    }
    const int columnX[4] = {1, 40, 80, 120};
    const QString headings[4] = {QStringLiteral("Invoice No"), QStringLiteral("Recon Date"),
                                 QStringLiteral("Status"), QStringLiteral("Amount")};
    // For column c the heading is control c + 2 and the detail field c + 12: column 1 uses 3 and
    // 13, column 4 uses 6 and 16. Both get the same x, so heading and field line up.
    for (int c = 1; c <= 4; ++c) {
        engine.setX(c + 2, columnX[c - 1]);
        engine.setX(c + 12, columnX[c - 1]);
        engine.setHidden(c + 2, false);
        engine.setHidden(c + 12, false);
        engine.setText(c + 2, headings[c - 1]);
    }
    int linesPerPage = 0;
    // The number of lines is not known beforehand, because it depends on how many fit on a page of
    // the form. The loop learns that from page 1 and then stops on the line that fills the last
    // page.
    for (qint64 line = 1;; ++line) {
        engine.setText(13, QStringLiteral("INV%1").arg(line, 7, 10, QLatin1Char('0')));
        engine.setText(14, QStringLiteral("15 Dec 2026"));
        engine.setText(15, line % 3 ? QStringLiteral("Open") : QStringLiteral("Paid"));
        // Amounts run from R100.00 to R9099.00 and start over every 9000 lines.
        engine.setText(16, QStringLiteral("R%1.00").arg(100 + line % 9000));
        if (const Status printed = engine.printDetail(); !printed) {
            *error = printed.message;
            return false;
        }
        if (linesPerPage == 0 && engine.pagesFinished() == 1)
            linesPerPage = int(line - 1); // this line began page 2
        if (linesPerPage > 0 && line == qint64(linesPerPage) * pages)
            break;
    }
    // The last page is full, but no further line came to finish it, so it is ended here.
    if (const Status ended = engine.endPage(); !ended) {
        *error = ended.message;
        return false;
    }
    engine.close();
    report.makeSeconds = clock.nsecsElapsed() / 1e9;
    // Catches a form whose later pages hold a different number of lines than page 1; its times
    // could not be compared with the others.
    if (report.queue.count() != pages) {
        *error = QStringLiteral("%1 pages made, %2 wanted").arg(report.queue.count()).arg(pages);
        return false;
    }
    return true;
}

// The three reports of the page-count comparison: docs/forms/letter-landscape.json ("Page N
// of M"), a copy of it whose page number shows no count ("pPage <<<#p"), the built-in form.
bool makeFormReports(int pages, std::vector<FormReport>& reports, QString* error)
{
    // The directory is a macro set by the build and is joined to the rest as one string literal,
    // so the form is found whatever folder the program is started in.
    const QString letterPath =
        QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json");
    QFile letter(letterPath);
    if (!letter.open(QIODevice::ReadOnly)) {
        *error = letterPath + QStringLiteral(": ") + letter.errorString();
        return false;
    }
    QByteArray plain = letter.readAll();
    const QByteArray countPicture = "\"pPage <<<#p of <<<#n\"";
    // Replacing a text that is not there would change nothing and raise no error. The two letter
    // forms would then be the same, and their ratio would say nothing about the page count.
    if (!plain.contains(countPicture)) {
        *error = letterPath + QStringLiteral(" has no \"pPage <<<#p of <<<#n\"");
        return false;
    }
    plain.replace(countPicture, "\"pPage <<<#p\"");
    // Static, so the folder and the form in it last until the process ends and not just until this
    // function returns.
    static QTemporaryDir formFolder;
    const QString plainPath = formFolder.filePath(QStringLiteral("letter-without-count.json"));
    QFile plainFile(plainPath);
    if (!plainFile.open(QIODevice::WriteOnly) || plainFile.write(plain) != plain.size()) {
        *error = plainPath + QStringLiteral(": ") + plainFile.errorString();
        return false;
    }
    // Closed before the form is loaded, so that everything written has reached the file.
    plainFile.close();
    // The order is relied on: main divides the time of entry 0 by that of entry 1.
    const std::pair<QString, QString> forms[3] = {
        {QStringLiteral("Letter landscape, \"Page N of M\""), letterPath},
        {QStringLiteral("Letter landscape, \"Page N\""), plainPath},
        {QStringLiteral("built-in form"), BuiltInReportForm}};
    for (const auto& [name, path] : forms) {
        Result<FormDef> form = loadReportForm(path);
        if (!form) {
            *error = form.error();
            return false;
        }
        // The report is added first and filled in place, because the engine works with the address
        // of its queue. By the time another is added and the vector may move it, that engine is
        // gone. On failure a half-made report stays in the vector.
        reports.emplace_back();
        reports.back().name = name;
        if (!makeFormReport(form.value(), pages, reports.back(), error))
            return false;
    }
    return true;
}

// Times every event delivery on the UI thread, so a stall can be traced to its event.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    double longestMs = 0;
    QString longestWhat;
    // Above 0 while an event is being delivered, which tells an event sent from inside another's
    // handler from one that came from the event loop.
    int depth = 0;
    double paintMs = 0;
    int paints = 0;
    QString paintList;
    QString gapLog; // top-level events since the ticker's last tick, when BENCH_VERBOSE
    bool logging = qEnvironmentVariableIsSet("BENCH_VERBOSE");
    // Qt passes the events of the UI thread through here. One from the event loop is timed as a
    // whole; those sent during its handling are already in that time, so of them only paints are
    // timed separately, to show how much of the event was painting.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth > 0) {
            if (event->type() != QEvent::Paint)
                return QApplication::notify(receiver, event);
            QElapsedTimer paint;
            paint.start();
            const bool r = QApplication::notify(receiver, event);
            const double one = paint.nsecsElapsed() / 1e6;
            paintMs += one;
            ++paints;
            paintList += QStringLiteral(" %1:%2")
                             .arg(QString::fromLatin1(receiver->metaObject()->className()))
                             .arg(one, 0, 'f', 2);
            return r;
        }
        // The paint figures belong to one outer event, so they start anew with each.
        paintMs = 0;
        paints = 0;
        paintList.clear();
        ++depth;
        QElapsedTimer clock;
        clock.start();
        // Type and class name are taken before delivery, because handling the event may delete its
        // receiver.
        const int type = event->type();
        const QString what = QStringLiteral("%1 to %2")
                                 .arg(type)
                                 .arg(QString::fromLatin1(receiver->metaObject()->className()));
        const bool result = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        --depth;
        // Events of 0.2 ms or less are left out, so the log names only those that can make up a
        // stall.
        if (logging && ms > 0.2)
            gapLog += QStringLiteral(" [%1 %2 ms%3]")
                          .arg(what)
                          .arg(ms, 0, 'f', 2)
                          .arg(paints ? QStringLiteral(", paints %1 ms").arg(paintMs, 0, 'f', 2)
                                      : QString());
        // The description is built only for a new maximum.
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat =
                what +
                QStringLiteral(" (%1 paints, %2 ms:%3)").arg(paints).arg(paintMs).arg(paintList);
        }
        return result;
    }
};

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    // gridRun knows nothing of the application object, so it reaches these figures through the two
    // functions set here.
    resetEventTiming = [&app] {
        app.longestMs = 0;
        app.longestWhat.clear();
    };
    // Hands over the text and leaves an empty log behind in one step.
    takeEventLog = [&app] { return std::exchange(app.gapLog, QString()); };
    int runs = 5;
    int qtCap = 10000;
    bool gridOnly = false;  // only the 10 x 10 grid runs (for profiling)
    bool formsOnly = false; // only the page-count comparison runs
    QString pagesDir;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // At least one run is forced, because the table later takes the first and the largest of
        // the results and needs one to exist.
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--qt-cap") && i + 1 < args.size())
            qtCap = args[++i].toInt();
        else if (args[i] == QLatin1String("--pages-dir") && i + 1 < args.size())
            pagesDir = args[++i];
        else if (args[i] == QLatin1String("--grid-only"))
            gridOnly = true;
        else if (args[i] == QLatin1String("--forms-only"))
            formsOnly = true;
    }
    QTemporaryDir temporary;
    // Without a folder from the caller the pages go into a temporary one that is deleted at the
    // end; a folder named on the command line keeps them for the next run.
    if (pagesDir.isEmpty())
        pagesDir = temporary.path();
    QDir().mkpath(pagesDir);

    constexpr int Largest = 20000;
    QElapsedTimer generation;
    generation.start();
    PageQueue all;
    QString error;
    // Only the last page's file is looked for, page-20000.cvpg; if it exists, the other 19,999 are
    // taken to be there as well.
    const bool reuse = QFile::exists(QDir(pagesDir).filePath(
        QStringLiteral("page-%1.cvpg").arg(Largest, 5, 10, QLatin1Char('0'))));
    if (reuse) {
        for (int n = 1; n <= Largest; ++n)
            all.append(QDir(pagesDir).filePath(
                QStringLiteral("page-%1.cvpg").arg(n, 5, 10, QLatin1Char('0'))));
    } else {
        // The queue has fewer pages than wanted if writing fails, which the count check below
        // turns into an early end.
        all = testing::writeSamplePages(pagesDir, Largest, &error);
    }
    if (all.count() != Largest) {
        std::fprintf(stderr, "cannot write the page files: %s\n", qPrintable(error));
        return 1;
    }
    const Result<PageDescription> sample = readPageFile(all.pageFile(1));
    std::printf("page files: %d in %s (%s, %.1f s); page 1 has %d texts and %d rules\n", Largest,
                qPrintable(pagesDir), reuse ? "reused" : "written", generation.elapsed() / 1000.0,
                int(sample->texts.size()), int(sample->rules.size()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The thread count is worked out here, not asked of the renderer: one less than the cores,
    // held between 1 and 4, so 2 cores give 1 and 16 give 4.
    std::printf("platform %s, screen %dx%d at %.0f dpi, %d worker threads\n",
                qPrintable(QGuiApplication::platformName()), screen->geometry().width(),
                screen->geometry().height(), screen->logicalDotsPerInchX(),
                std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    // Output to a pipe or file is buffered, so it is flushed after each stage to keep progress
    // visible during a long run.
    std::fflush(stdout);

    // The first preview of the process pays for fonts, styles and the worker threads.
    const double firstEver = previewToPageOne(prefix(all, 1));
    std::printf("first REPORTPREVIEW of the process (1 page): %.1f ms to page 1\n", firstEver);
    // Keyed by page count; the map is sorted, so the table's rows come out from the shortest
    // report to the longest.
    QMap<int, double> pageOne;
    for (int pages : {1, 1000, 10000, 20000}) {
        if (gridOnly || formsOnly)
            break;
        const PageQueue queue = prefix(all, pages);
        QList<double> times;
        for (int r = 0; r < runs; ++r)
            times << previewToPageOne(queue);
        pageOne[pages] = median(times);
        std::printf("REPORTPREVIEW to page 1, %5d pages: median %.1f ms (runs:", pages,
                    pageOne[pages]);
        for (double t : times)
            std::printf(" %.1f", t);
        std::printf(")\n");
        std::fflush(stdout);
    }

    // 20,000 pages the engine made on a form showing the page count, beside the same form
    // without it and the built-in form: one preview of each first (its sheet's first
    // drawing), then the three in turn, the order rotating each round.
    std::vector<FormReport> formReports;
    // Entry i holds the times of formReports entry i.
    QList<QList<double>> formTimes;
    if (!gridOnly) {
        QString formError;
        if (!makeFormReports(Largest, formReports, &formError)) {
            std::fprintf(stderr, "cannot make the form reports: %s\n", qPrintable(formError));
            return 1;
        }
        for (const FormReport& report : std::as_const(formReports)) {
            // If page 1 cannot be read, -1 is printed as its number of texts.
            const Result<PageDescription> first = readPageFile(report.queue.pageFile(1));
            std::printf("%s: %d pages made by the engine in %.1f s (page 1: %d texts, %s)\n",
                        qPrintable(report.name), report.queue.count(), report.makeSeconds,
                        first ? int(first->texts.size()) : -1,
                        first && hasPageCounts(first.value()) ? "shows the page count"
                                                              : "no page count");
            // The returned time is dropped on purpose.
            previewToPageOne(report.queue);
        }
        formTimes.resize(qsizetype(formReports.size()));
        for (int r = 0; r < runs; ++r)
            for (size_t k = 0; k < formReports.size(); ++k) {
                // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1, so no form
                // always gains or loses by its place.
                const size_t i = (size_t(r) + k) % formReports.size();
                formTimes[qsizetype(i)] << previewToPageOne(formReports.at(i).queue);
            }
        for (size_t i = 0; i < formReports.size(); ++i) {
            std::printf("REPORTPREVIEW to page 1, %d pages, %s: median %.1f ms (runs:", Largest,
                        qPrintable(formReports.at(i).name), median(formTimes.at(qsizetype(i))));
            for (double t : formTimes.at(qsizetype(i)))
                std::printf(" %.1f", t);
            std::printf(")\n");
        }
        std::fflush(stdout);
    }
    // Shared by the short table of --forms-only and the full one. With --grid-only there are no
    // reports and it prints nothing.
    const auto printFormRows = [&] {
        for (size_t i = 0; i < formReports.size(); ++i)
            std::printf("| REPORTPREVIEW to page 1, %d pages made on the %s (median of %d, "
                        "interleaved) | %.1f ms |\n",
                        Largest, qPrintable(formReports.at(i).name), runs,
                        median(formTimes.at(qsizetype(i))));
        if (formReports.size() >= 2)
            std::printf("| ratio \"Page N of M\" / \"Page N\", same form | %.2f |\n",
                        median(formTimes.at(0)) / median(formTimes.at(1)));
    };
    if (formsOnly) {
        std::printf("\n| measure | value |\n|---|---|\n");
        std::printf("| first REPORTPREVIEW of the process, 1 page | %.1f ms |\n", firstEver);
        printFormRows();
        return 0;
    }

    // The page is 20 pixels narrower than the usable screen, and its height is 292.32 / 206.69 of
    // its width: a screen 1920 wide gives 1900 x 2687.
    const QSize pageWidthPx(screen->availableGeometry().width() - 20,
                            int((screen->availableGeometry().width() - 20) * 292.32 / 206.69));
    // Drawing is quick, so at least five runs are made even when fewer were asked for.
    const double fullPage = fullPageDrawMs(all.pageFile(1), pageWidthPx, std::max(runs, 5));
    std::printf("one full page (%dx%d px) drawn in %.1f ms\n", pageWidthPx.width(),
                pageWidthPx.height(), fullPage);

    QList<double> gridTimes, stalls, p99s, events, cellDraws;
    GridResult last;
    for (int r = 0; r < runs; ++r) {
        // gridRun clears this again when paging starts, so the value read afterwards leaves out
        // opening the window and laying out the grid.
        app.longestMs = 0;
        last = gridRun(all, 60);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("longest event: %.1f ms, %s\n", app.longestMs, qPrintable(app.longestWhat));
        gridTimes << last.completeMs;
        stalls << last.longestStallMs;
        p99s << last.stallP99Ms;
        events << app.longestMs;
        // The yardstick, in the same round: one cell's page read and drawn at the cell's size.
        cellDraws << cellPageDrawMs(all.pageFile(1 + 100 * r), last.cellSizePx, last.cellRatio,
                                    all.count(), 5);
        std::printf("one cell's page (%dx%d px) read and drawn in %.2f ms; longest single event "
                    "%.1f ms\n",
                    last.cellSizePx.width(), last.cellSizePx.height(), cellDraws.last(),
                    app.longestMs);
        std::printf("10x10 grid: complete in %.1f ms; ticker gaps idle max %.1f ms, paging max "
                    "%.1f ms, p99 %.1f ms "
                    "(%d ticks; longest PgDn %.1f ms) over %d blocks; cache %lld of %lld bytes (%d "
                    "pictures), "
                    "RSS %lld kB\n",
                    last.completeMs, last.idleStallMs, last.longestStallMs, last.stallP99Ms,
                    last.ticks, last.longestKeyMs, last.blocksPaged, last.cacheBytes,
                    last.cacheBound, last.cacheCount, last.rssKb);
        std::fflush(stdout);
    }

    // Through the whole report once: the cache must stay within its bound at 20,000 pages.
    const GridResult whole = gridRun(all, Largest / 100 - 1);
    std::printf("10x10 grid through all %d pages: longest stall %.1f ms, p99 %.1f ms; cache %lld "
                "of %lld bytes "
                "(%d pictures), RSS %lld kB\n",
                Largest, whole.longestStallMs, whole.stallP99Ms, whole.cacheBytes, whole.cacheBound,
                whole.cacheCount, whole.rssKb);
    std::fflush(stdout);

    QMap<int, double> qtPageOne;
    // The sizes rise, so the first one above the cap ends the loop.
    for (int pages : {1, 1000, 10000}) {
        if (pages > qtCap || gridOnly)
            break;
        // The dialog's time grows with the pages, so 10,000 pages are measured once and the
        // shorter reports three times at most.
        const int qtRuns = pages >= 10000 ? 1 : std::min(runs, 3);
        QList<double> times;
        for (int r = 0; r < qtRuns; ++r)
            times << qtPreviewToPageOne(prefix(all, pages));
        qtPageOne[pages] = median(times);
        std::printf("QPrintPreviewDialog to page 1, %5d pages: median %.1f ms (%d runs)\n", pages,
                    qtPageOne[pages], qtRuns);
        std::fflush(stdout);
    }
    bool extrapolated = false;
    // Applies when the cap shut out 10,000 pages but 1,000 were measured. Ten times the pages are
    // taken to need ten times as long, so 900 ms becomes 9000 ms, and the flag marks that row as
    // not measured.
    if (!qtPageOne.contains(10000) && qtPageOne.contains(1000)) {
        qtPageOne[10000] = qtPageOne[1000] * 10.0;
        extrapolated = true;
    }

    std::printf("\n| measure | value |\n|---|---|\n");
    for (auto it = pageOne.cbegin(); it != pageOne.cend(); ++it)
        std::printf("| REPORTPREVIEW to page 1, %d pages (median of %d) | %.1f ms |\n", it.key(),
                    runs, it.value());
    // Both keys are tested first, because reading a missing key with [] would insert it with 0 and
    // the division would be meaningless. They are missing after --grid-only.
    if (pageOne.contains(20000) && pageOne.contains(1))
        std::printf("| ratio 20,000 pages / 1 page | %.2f (target <= 1.2) |\n",
                    pageOne[20000] / pageOne[1]);
    std::printf("| first REPORTPREVIEW of the process, 1 page | %.1f ms |\n", firstEver);
    printFormRows();
    for (auto it = qtPageOne.cbegin(); it != qtPageOne.cend(); ++it)
        std::printf("| QPrintPreviewDialog to page 1, %d pages | %.1f ms%s |\n", it.key(),
                    it.value(),
                    it.key() == 10000 && extrapolated ? " (extrapolated x10 from 1,000)" : "");
    // The dialog's figure may be the extrapolated one, and the ratio is then an estimate too.
    if (qtPageOne.contains(10000) && pageOne.contains(10000))
        std::printf("| ratio QPrintPreviewDialog / REPORTPREVIEW, 10,000 pages | %.0f x (target >= "
                    "200) |\n",
                    qtPageOne[10000] / pageOne[10000]);
    // The first window is shown apart from the median, as it may bear costs that later ones do
    // not.
    std::printf("| 10 x 10 grid complete, 20,000 pages: first window / median of %d | %.1f ms / "
                "%.1f ms |\n",
                runs, gridTimes.first(), median(gridTimes));
    // Each run contributes its own longest gap. The largest of them shows the worst case, and
    // their median is less swayed by one disturbance from outside.
    std::printf(
        "| longest event-loop stall paging 10 x 10 (60 blocks x %d runs): max / median of maxima / "
        "median p99 | %.1f / %.1f / %.1f ms |\n",
        runs, *std::max_element(stalls.begin(), stalls.end()), median(stalls), median(p99s));
    std::printf("| longest single event on the UI thread paging 10 x 10 (median of %d runs) | %.1f "
                "ms |\n",
                runs, median(events));
    std::printf("| one cell's page read and drawn (%d x %d px, median) | %.2f ms |\n",
                last.cellSizePx.width(), last.cellSizePx.height(), median(cellDraws));
    // Compares a stall with the work for a single picture: 12 ms against 6 ms gives 2.0, as if two
    // cells had been drawn on the UI thread.
    std::printf("| median of the maxima / one cell's page | %.1f (target <= 2) |\n",
                median(stalls) / median(cellDraws));
    std::printf("| one full page drawn (%d x %d px, median) | %.1f ms |\n", pageWidthPx.width(),
                pageWidthPx.height(), fullPage);
    // These figures come from the single run through the whole report, not from the shorter runs.
    // 1048576 turns bytes into MB.
    std::printf("| thumbnail cache after paging through all 20,000 pages | %.1f MB of %.0f MB (%d "
                "pictures) |\n",
                whole.cacheBytes / 1048576.0, whole.cacheBound / 1048576.0, whole.cacheCount);
    std::printf("| longest stall over that whole run (199 blocks) / p99 | %.1f / %.1f ms |\n",
                whole.longestStallMs, whole.stallP99Ms);
    std::printf("| resident memory of the process after that | %.0f MB |\n", whole.rssKb / 1024.0);
    return 0;
}

// SPDX-License-Identifier: MIT
// bench_find: Find and Save as PDF on one long report, beside their peers, in one run.
//   bench_find [--pages N] [--runs R] [--find TEXT]
// The report is N sample pages (20,000 by default). Measured R times each (3 by default),
// medians printed as a Markdown table:
//  - the preview's find (the find bar's worker over the page files): time from typing the
//    text until the window has gone to the first match's page (page and "1 of n" shown),
//    until that page's picture is painted in its cell, and until the whole count is known;
//  - the peer: `pdftotext report.pdf - | grep -o -F -i TEXT | wc -l` on the same report's PDF;
//  - Save as PDF of every page against the builder's flush of the same pages to a PDF file
//    (the same printer job, so the ratio should be about 1).
#include "engine/pagestore.h"
#include "engine/paginator.h"
#include "engine/reportform.h"
#include "preview/find/findbar.h"
#include "preview/model/findresults.h"
#include "preview/output/pageoutput.h"
#include "preview/pages/pagegrid.h"
#include "preview/window/previewwindow.h"
#include "printing/pdffileprinter.h"
#include "samplepages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace colvane;

namespace {

// The list is taken by value, so sorting it here leaves the caller's values in run order.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // No values give 0 rather than a read past the end. The peer's list stays empty when pdftotext
    // is not installed, and its cell in the table then shows 0.
    if (values.isEmpty())
        return 0;
    const qsizetype n = values.size();
    // Three values 12, 9 and 10 sort to 9, 10, 12 and index 1 gives 10. Two values 4 and 10 have
    // no middle, so indexes 0 and 1 are averaged to 7.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Sends the pages through the paginator's own print path into a PDF at `path` and returns the
// milliseconds it took. A store that cannot begin returns 0 with nothing timed; a flush that fails
// is reported on stderr, but its time is still returned.
double flushToPdf(const PageQueue& pages, const QString& path)
{
    FormDef form;
    // The paginator wants a pointer to a queue it may change, and `pages` is const, so it is given
    // this copy.
    PageQueue queue = pages;
    PageStore store; // the flush reads the pages of `pages`; this run stores none of its own
    if (const Status begun = store.begin(); !begun) {
        std::fprintf(stderr, "%s\n", qPrintable(begun.message));
        return 0;
    }
    Paginator paginator(form, &queue, store);
    PdfFilePrinter printer(path);
    // The clock starts once the store, paginator and printer exist, so their setup is not charged
    // to the flush.
    QElapsedTimer timer;
    timer.start();
    const Status flushed = paginator.flush(printer, PrintJobRequest{}, {});
    const QList<ControlState> controls;
    const QHash<int, const QString*> bindings;
    // The job ends here and not in flush(), so this call belongs inside the measured time. The
    // optional may come back empty, which the check below counts as a failure.
    const std::optional<PrintJobResult> result =
        paginator.finishJob(BandContext{controls, bindings, QString()});
    const double ms = timer.nsecsElapsed() / 1e6;
    // The reason comes from the job's result when there is one, otherwise from the flush's own
    // status.
    if (!flushed || !result || result->outcome != PrintJobResult::Outcome::Printed)
        std::fprintf(stderr, "the flush failed: %s\n",
                     qPrintable(result ? result->reason : flushed.message));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before that. A platform already named in the environment is kept; unset or empty
    // becomes "offscreen".
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The substitutes are registered before any page is written or drawn, so both PDFs and the
    // preview are made with the same font choices.
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    int pageCount = 20000;
    int runs = 3;
    QString text = QStringLiteral("Customer 77");
    const QStringList args = app.arguments();
    // The bound i + 1 guarantees that an option has a value after it, so an option standing last
    // is ignored. The inner ++i steps over the value, which is then not read as an option itself.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--pages"))
            pageCount = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--find"))
            text = args.at(++i);
    }
    // The page files and both PDFs live under this folder, which is deleted when main returns.
    QTemporaryDir dir;
    QString error;
    QDir().mkpath(dir.filePath(QStringLiteral("pages")));
    const PageQueue queue =
        testing::writeSamplePages(dir.filePath(QStringLiteral("pages")), pageCount, &error);
    if (queue.count() != pageCount) {
        std::fprintf(stderr, "cannot write the pages: %s\n", qPrintable(error));
        return 1;
    }
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));

    QList<double> flushMs, saveMs, firstMs, paintedMs, countMs, peerMs;
    int ourCount = 0;
    int peerCount = 0;
    int firstPage = 0;
    // The order within a run matters: the flush comes first because the peer at the end reads the
    // PDF it wrote.
    for (int run = 0; run < runs; ++run) {
        const QString flushed = dir.filePath(QStringLiteral("flushed.pdf"));
        const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
        // The PDFs of the previous run are removed first, so each run creates its files anew.
        QFile::remove(flushed);
        QFile::remove(saved);
        flushMs << flushToPdf(queue, flushed);
        QElapsedTimer timer;
        timer.start();
        const PageOutputResult result = savePagesAsPdf(queue.pageFiles(),
                                                       [&] {
                                                           // Page numbers count from 1. The list is built after
                                                           // the timer has started, so building it is part of
                                                           // the save's time.
                                                           QList<int> all;
                                                           for (int p = 1; p <= pageCount; ++p)
                                                               all << p;
                                                           return all;
                                                       }(),
                                                       saved, false, {});
        saveMs << timer.nsecsElapsed() / 1e6;
        if (result.outcome != PageOutputResult::Outcome::Written)
            std::fprintf(stderr, "the save failed: %s\n", qPrintable(result.reason));

        // The preview's find, as a person types it into the bar.
        {
            // A new window for each run means no pictures or results are carried over. It is
            // destroyed at the end of this block, before the peer is timed.
            PreviewWindow window(queue);
            window.resize(1180, 860);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                std::fprintf(stderr, "the window did not show\n");
            // The opening pictures must be finished before the find starts; otherwise their
            // drawing would be charged to it.
            if (!QTest::qWaitFor([&] { return window.cellsComplete(); }, 30000))
                std::fprintf(stderr, "the cells did not complete\n");
            window.openFind();
            bool firstShown = false;
            bool firstPainted = false;
            double first = 0;
            double painted = 0;
            QElapsedTimer find;
            // There may be no current match yet, so that is tested before its page is read.
            const auto onMatchPage = [&] {
                return window.findResults().current() &&
                       window.state().CurrentPage == window.findResults().current()->page;
            };
            // Both handlers are connected before the text is set, so no signal is missed. The
            // flags keep the first time only, as the signals can come again while the search goes
            // on.
            QObject::connect(&window, &PreviewWindow::findUpdated, &window, [&] {
                if (!firstShown && onMatchPage()) {
                    firstShown = true;
                    first = find.nsecsElapsed() / 1e6;
                }
            });
            QObject::connect(&window, &PreviewWindow::cellsCompleted, &window, [&] {
                // Cells can also complete while the window still shows another page; such a
                // completion does not count.
                if (!firstPainted && onMatchPage()) {
                    firstPainted = true;
                    painted = find.nsecsElapsed() / 1e6;
                }
            });
            find.start();
            // The whole text arrives in one change, not letter by letter, so one search is timed
            // from here.
            window.findBar()->textEdit()->setText(text);
            // Waiting this way keeps the event loop running, without which neither the results nor
            // the two handlers above would be delivered.
            if (!QTest::qWaitFor([&] { return window.findResults().finished(); }, 600000))
                std::fprintf(stderr, "the find did not finish\n");
            // Taken before the next wait, so a picture that is painted late does not lengthen the
            // count's time.
            countMs << find.nsecsElapsed() / 1e6;
            // Both handlers must have run before their times are read. After a timeout the missing
            // time stays 0 and goes into the median as such.
            if (!QTest::qWaitFor([&] { return firstShown && firstPainted; }, 10000))
                std::fprintf(stderr, "the first match was not shown\n");
            firstMs << first;
            paintedMs << painted;
            ourCount = window.findResults().count();
            firstPage = window.findResults().hits().isEmpty()
                            ? 0
                            : window.findResults().hits().first().page;
        }

        // The peer on the same report's PDF.
        if (!pdftotext.isEmpty()) {
            QProcess peer;
            QElapsedTimer timer2;
            timer2.start();
            // The program, PDF and text are passed as $0, $1 and $2, so the shell does not
            // interpret spaces or quotes in them. The -e lets a text that begins with a dash be a
            // pattern. grep -o prints each match on its own line, so wc -l counts matches and not
            // lines of text.
            peer.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("\"$0\" \"$1\" - | grep -o -F -i -e \"$2\" | wc -l"),
                        pdftotext, flushed, text});
            // No time limit: on a very long report the peer is left to finish.
            peer.waitForFinished(-1);
            peerMs << timer2.nsecsElapsed() / 1e6;
            peerCount = peer.readAllStandardOutput().trimmed().toInt();
        }
        std::fprintf(
            stderr,
            "run %d: flush %.0f ms, save %.0f ms, first %.1f ms, count %.0f ms, peer %.0f ms\n",
            run + 1, flushMs.last(), saveMs.last(), firstMs.last(), countMs.last(),
            peerMs.isEmpty() ? 0.0 : peerMs.last());
    }

    // Load from other programs distorts the times, so it is printed with them. Where /proc does
    // not exist, a question mark is shown.
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadFile.open(QIODevice::ReadOnly) ? loadFile.readAll().trimmed() : "?";
    std::printf("Load average at the end: %s\n", load.constData());
    // The match counts and the first page are those of the last run.
    std::printf("Report: %d pages; find \"%s\": %d matches (peer: %d), first on page %d; "
                "%d runs; %d cores\n\n",
                pageCount, qPrintable(text), ourCount, peerCount, firstPage, runs,
                QThread::idealThreadCount());
    std::printf("| measure | Colvane (median) | peer (median) | ratio |\n|---|---|---|---|\n");
    std::printf("| find: on the first match's page, \"1 of n\" shown | %.1f ms | | |\n",
                median(firstMs));
    std::printf("| find: that page painted in its cell | %.1f ms | | |\n", median(paintedMs));
    // Here the ratio is peer over preview, so larger is better: 3000 ms against 150 ms prints
    // 20.0. A median of 0 prints 0.0 instead of dividing by it.
    std::printf("| find: whole count | %.0f ms | %.0f ms (pdftotext \\| grep) | %.1f x faster |\n",
                median(countMs), median(peerMs),
                median(countMs) > 0 ? median(peerMs) / median(countMs) : 0.0);
    // This ratio runs the other way, save over flush: 1.00 means equal and 1.50 means the save
    // took half as long again.
    std::printf("| Save as PDF, every page | %.0f ms | %.0f ms (flush) | %.2f |\n", median(saveMs),
                median(flushMs), median(flushMs) > 0 ? median(saveMs) / median(flushMs) : 0.0);
    return 0;
}

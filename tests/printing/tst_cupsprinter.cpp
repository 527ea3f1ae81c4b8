// SPDX-License-Identifier: MIT
// The CUPS printer against a private scheduler: a job's PDF captured by the queue's backend,
// and every way a job can fail to print (refused, queue gone, scheduler gone) or wait
// (stopped queue) reported as such, never as printed.
#include "printing/cupsconnection.h"
#include "printing/cupsprinter.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "support/cupsfixture.h"
#include "support/skipwithout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

// Lets PrintChoices be a column type of the data tables and be fetched by QFETCH.
Q_DECLARE_METATYPE(colvane::PrintChoices)

namespace {
// The threads of this process.
int threadCount()
{
    // Linux lists one folder for each thread of the process here, so the count takes in threads
    // started by libraries too.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// One line of text near the top left corner, enough to recognise the page when its text is read
// back from the captured PDF.
PageDescription pageWith(int pageNumber, const QString& line)
{
    PageDescription page;
    page.pageNumber = pageNumber;
    page.texts.append(PageText{.xMm = 20, .yMm = 20, .pointSize = 12, .text = line});
    return page;
}

// The texts differ, so reading them back shows the order of the pages as well as their number.
QList<PageDescription> threePages()
{
    return {pageWith(1, QStringLiteral("First page")), pageWith(2, QStringLiteral("Second page")),
            pageWith(3, QStringLiteral("Third page"))};
}

// The three pages sent into `job` and the job finished; a failure naming the page the job
// refused instead.
PrintJobResult printThreePages(PrintJob& job)
{
    // On a refused page the job is left unfinished, and the result carries a reason of its own
    // that a comparison with the expected one will show.
    for (const PageDescription& page : threePages())
        if (!job.addPage(page))
            return {PrintJobResult::Outcome::Failed, 0,
                    QStringLiteral("page %1 was refused").arg(page.pageNumber)};
    return job.finish();
}

// Points CUPS_SERVER elsewhere for one test and back afterwards.
class ServerOverride
{
public:
    // The old value is read in the initialiser, before the body overwrites it. The tests declare
    // the override after the fixture it points to, so it is undone before that scheduler goes
    // away.
    explicit ServerOverride(const QString& server) : m_previous(qgetenv("CUPS_SERVER"))
    {
        qputenv("CUPS_SERVER", server.toUtf8());
    }
    ~ServerOverride() { qputenv("CUPS_SERVER", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace

// The tests share one private scheduler, m_cups, and run in the order they are declared. That
// order matters: the list of destinations is compared while Capture and Second are the only
// queues, and the default queue set there stays set. Tests that stop or freeze a scheduler start
// one of their own, so that the shared one keeps working for those after them.
class TstCupsPrinter : public QObject
{
    Q_OBJECT

    CupsFixture m_cups;

    // The queues are added on first use and not in initTestCase, where Duplex would turn up in the
    // list destinationsAndTheDefault compares.
    bool m_queuesPrepared = false;

    // QVERIFY2 returns from this helper only: the test is marked as failed, but the calling
    // function runs on.
    void addQueue(const QString& name)
    {
        QVERIFY2(m_cups.addQueue(name), qPrintable(m_cups.error()));
    }
    // A two-sided queue and its instance "office", printing two-sided, black and white, twice.
    void prepareQueues()
    {
        // Called for each row of two tests; the queues stay from the first row on. The flag is set
        // last, so a preparation that failed halfway is tried again.
        if (m_queuesPrepared)
            return;
        QVERIFY2(m_cups.addDuplexQueue(QStringLiteral("Duplex")), qPrintable(m_cups.error()));
        QVERIFY2(m_cups.addInstance(QStringLiteral("Duplex/office"),
                                    {QStringLiteral("sides=two-sided-long-edge"),
                                     QStringLiteral("print-color-mode=monochrome"),
                                     QStringLiteral("copies=2")}),
                 qPrintable(m_cups.error()));
        // A name without an instance: these are saved options of the queue itself, and the row
        // "the queue's own defaults" expects to find them in its job.
        QVERIFY2(m_cups.addInstance(QStringLiteral("Capture"), {QStringLiteral("number-up=2")}),
                 qPrintable(m_cups.error()));
        m_queuesPrepared = true;
    }
    // A job to the current row's `destination` with its `choices`, on the prepared queues.
    Result<std::unique_ptr<PrintJob>> startJobOfRow()
    {
        // QFETCH looks the columns up by name in the running row, so a test that calls this must
        // have "destination" and "choices" in its table, with these types.
        QFETCH(QString, destination);
        QFETCH(PrintChoices, choices);
        prepareQueues();
        return makeCupsPrinter(destination)
            ->startJob({QString(), QStringLiteral("Invoices"), choices});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips all tests of the class, so no test needs to check for the tools again.
        COLVANE_SKIP_WITHOUT(CupsFixture::missingTools(), missingPdfTools());
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
        m_cups.useClientFolder(); // before libcups first reads the client's lpoptions
        // Sends libcups to the private scheduler instead of the machine's own. A ServerOverride in
        // a test returns to this value.
        qputenv("CUPS_SERVER", m_cups.serverPath().toUtf8());
        addQueue(QStringLiteral("Capture"));
    }

    void destinationsAndTheDefault()
    {
        addQueue(QStringLiteral("Second"));
        QStringList names = cupsDestinations();
        // Sorted, so that the test does not depend on the order the destinations are listed in.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Capture"), QStringLiteral("Second")}));

        // No default has been set yet, so the default printer is the one that writes PDF files.
        // This half has to run before setDefaultQueue.
        QCOMPARE(defaultCupsDestination(), QString());
        QVERIFY2(makeDefaultPrinter()->deviceName().startsWith(QStringLiteral("PDF file in ")),
                 qPrintable(makeDefaultPrinter()->deviceName()));

        QVERIFY2(m_cups.setDefaultQueue(QStringLiteral("Second")), qPrintable(m_cups.error()));
        QCOMPARE(defaultCupsDestination(), QStringLiteral("Second"));
        QCOMPARE(makeDefaultPrinter()->deviceName(), QStringLiteral("Second"));
    }

    void printsAJobOfThreePages()
    {
        const auto printer = makeCupsPrinter(QStringLiteral("Capture"));
        QCOMPARE(printer->deviceName(), QStringLiteral("Capture"));
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY2(job, qPrintable(job.error()));
        const PrintJobResult result = printThreePages(*job.value());
        // The reason is compared first: if the job fails, the report then shows why and not just
        // an unexpected outcome.
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(result.pages, 3);

        // The captured file is what the queue's backend received, so the checks below cover the
        // whole way through the scheduler, not just what the job says of itself.
        const QString captured = m_cups.waitForJobFile();
        QVERIFY2(!captured.isEmpty(), qPrintable(m_cups.log()));
        QCOMPARE(pdfPageCount(captured), 3);
        QCOMPARE(pdfPageText(captured, 1), QStringLiteral("First page"));
        QCOMPARE(pdfPageText(captured, 2), QStringLiteral("Second page"));
        QCOMPARE(pdfPageText(captured, 3), QStringLiteral("Third page"));
    }

    void printsALargeJobDrawnInBatches()
    {
        const auto printer = makeCupsPrinter(QStringLiteral("Capture"));
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY2(job, qPrintable(job.error()));
        constexpr int PageCount = 150;
        // Each page names its own number, so a page in the wrong place can be told from the right
        // one.
        for (int pageNumber = 1; pageNumber <= PageCount; ++pageNumber)
            QVERIFY(job.value()->addPage(pageWith(
                pageNumber, QStringLiteral("Page %1 of %2").arg(pageNumber).arg(PageCount))));
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(result.pages, PageCount);

        const QString captured = m_cups.waitForJobFile();
        QVERIFY2(!captured.isEmpty(), qPrintable(m_cups.log()));
        QCOMPARE(pdfPageCount(captured), PageCount);
        // The count shows lost or doubled pages; the first, a middle and the last page show
        // whether the order held over the length of the job.
        for (const int pageNumber : {1, 75, PageCount})
            QCOMPARE(pdfPageText(captured, pageNumber),
                     QStringLiteral("Page %1 of %2").arg(pageNumber).arg(PageCount));
    }

    void jobThatDoesNotPrintIsReported_data()
    {
        QTest::addColumn<QString>("queue");
        // When this is set the job must fail to start, and the test returns before it reads
        // outcome and reason; the 0 and "" in those rows are fillers.
        QTest::addColumn<QString>("startError");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");

        using O = PrintJobResult::Outcome;
        // The job starts and takes its pages; the refusal comes from finish, as with the queue
        // deleted during the job.
        QTest::newRow("queue rejects jobs")
            << "Rejecting"
            << "" << int(O::Failed) << "Destination \"Rejecting\" is not accepting jobs.";
        QTest::newRow("queue deleted before the job")
            << "GoneBefore"
            << "The printer GoneBefore no longer exists." << 0 << "";
        QTest::newRow("queue deleted while the job was prepared")
            << "GoneDuring"
            << "" << int(O::Failed) << "The printer GoneDuring no longer exists.";
        // Queued and not Failed: the scheduler has the job and keeps it until the queue is started
        // again.
        QTest::newRow("queue stopped")
            << "Stopped"
            << "" << int(O::Queued)
            << "The printer Stopped is stopped; the job waits in its queue.";
        QTest::newRow("never existed") << "NoSuchQueue"
                                       << "The printer NoSuchQueue no longer exists." << 0 << "";
    }
    void jobThatDoesNotPrintIsReported()
    {
        QFETCH(QString, queue);
        QFETCH(QString, startError);
        QFETCH(int, outcome);
        QFETCH(QString, reason);

        // The row for a queue that never existed is the one that adds none. The other states are
        // set before the printer is made, except for GoneDuring.
        if (queue != QStringLiteral("NoSuchQueue"))
            addQueue(queue);
        if (queue == QStringLiteral("Rejecting"))
            QVERIFY2(m_cups.rejectJobs(queue), qPrintable(m_cups.error()));
        if (queue == QStringLiteral("Stopped"))
            QVERIFY2(m_cups.stopQueue(queue), qPrintable(m_cups.error()));
        if (queue == QStringLiteral("GoneBefore"))
            QVERIFY2(m_cups.deleteQueue(queue), qPrintable(m_cups.error()));

        // Files captured by earlier tests are still there, so the check at the end compares with
        // this count and not with zero.
        const int capturedBefore = int(m_cups.capturedJobFiles().size());
        const auto printer = makeCupsPrinter(queue);
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        if (!startError.isEmpty()) {
            QVERIFY(!job);
            QCOMPARE(job.error(), startError);
            return;
        }
        QVERIFY2(job, qPrintable(job.error()));
        for (const PageDescription& page : threePages())
            job.value()->addPage(page);
        // Deleted after the pages went in and before finish, so startJob still found the queue and
        // finish has to notice the loss.
        if (queue == QStringLiteral("GoneDuring"))
            QVERIFY2(m_cups.deleteQueue(queue), qPrintable(m_cups.error()));
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.reason, reason);
        QCOMPARE(int(result.outcome), outcome);
        // The pages the job took, not pages on paper: it is 3 for the refused and the waiting job
        // alike.
        QCOMPARE(result.pages, 3);
        QCOMPARE(int(m_cups.capturedJobFiles().size()), capturedBefore);
    }

    void schedulerGoneWhileTheJobWasPrepared()
    {
        // A scheduler of its own, since the test stops it and later tests still need the shared
        // one.
        CupsFixture other;
        QVERIFY2(other.start(), qPrintable(other.error()));
        const ServerOverride server(other.serverPath());
        QVERIFY2(other.addQueue(QStringLiteral("Short")), qPrintable(other.error()));

        const auto printer = makeCupsPrinter(QStringLiteral("Short"));
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY2(job, qPrintable(job.error()));
        job.value()->addPage(pageWith(1, QStringLiteral("Lost")));
        // The job has started and holds a page, so the lost scheduler can first show in finish.
        other.stop();
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
        // Either system message is right: a socket file that is gone gives "No such file or
        // directory", one left behind with nobody listening gives "Connection refused". The path
        // is escaped because its dots would match any character.
        const QRegularExpression expected(
            QStringLiteral("^The print system cannot be reached at %1: (No such file or "
                           "directory|Connection refused)\\.$")
                .arg(QRegularExpression::escape(other.serverPath())));
        QVERIFY2(expected.match(result.reason).hasMatch(), qPrintable(result.reason));
    }

    // COLVANE_CUPS_TIMEOUT: a positive number of seconds, at most an hour; anything else is
    // the default.
    void timeoutSetting_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("seconds");
        // The seconds as the message prints them: without trailing zeros, so 3600.0 becomes
        // "3600".
        QTest::addColumn<QString>("reason");
        QTest::newRow("a fraction") << QByteArray("1.5") << 1.5 << "1.5";
        QTest::newRow("the longest") << QByteArray("3600") << 3600.0 << "3600";
        QTest::newRow("two hours") << QByteArray("7200") << 3600.0 << "3600";
        // 1e99 seconds do not fit an int once turned into milliseconds; like two hours and
        // infinity, the value is cut to 3600.
        QTest::newRow("past an int of milliseconds") << QByteArray("1e99") << 3600.0 << "3600";
        QTest::newRow("infinite") << QByteArray("inf") << 3600.0 << "3600";
        // No number at all, so the default of 30 applies and not the upper limit. Zero and
        // negative values go the same way; they do not mean waiting without end.
        QTest::newRow("not a number") << QByteArray("nan") << 30.0 << "30";
        QTest::newRow("negative") << QByteArray("-5") << 30.0 << "30";
        QTest::newRow("zero") << QByteArray("0") << 30.0 << "30";
        QTest::newRow("text") << QByteArray("soon") << 30.0 << "30";
    }
    void timeoutSetting()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, seconds);
        QFETCH(QString, reason);
        qputenv("COLVANE_CUPS_TIMEOUT", value);
        // The guard runs when a failed check returns early too, so the value cannot leak into the
        // next row or test.
        const auto restoreTimeout = qScopeGuard([] { qunsetenv("COLVANE_CUPS_TIMEOUT"); });
        QCOMPARE(cupsTimeoutSeconds(), seconds);
        QCOMPARE(schedulerTimeoutReason(),
                 QStringLiteral("The print scheduler did not answer within %1 s.").arg(reason));
        // A connection under the longest timeout still connects (no overflow on the way).
        const ServerOverride server(m_cups.serverPath());
        const CupsConnection connection;
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    }

    void frozenSchedulerTimesOut_data()
    {
        // The moment at which the scheduler freezes; each has its own branch in the test.
        QTest::addColumn<QString>("when");
        QTest::newRow("at the start of the job") << "start";
        QTest::newRow("while the job is sent") << "finish";
        QTest::newRow("asked for the default printer") << "default";
    }
    void frozenSchedulerTimesOut()
    {
        QFETCH(QString, when);
        CupsFixture frozen;
        QVERIFY2(frozen.start(), qPrintable(frozen.error()));
        QVERIFY2(frozen.addQueue(QStringLiteral("Cold")), qPrintable(frozen.error()));
        // Needed by the row that asks for the default printer. The other rows name the queue
        // themselves.
        QVERIFY2(frozen.setDefaultQueue(QStringLiteral("Cold")), qPrintable(frozen.error()));
        const ServerOverride server(frozen.serverPath());
        // Short enough to keep the test quick. The limits of 10 seconds below leave room for
        // several calls and a slow machine, yet stay well under the default of 30, so a setting
        // that was ignored would show.
        qputenv("COLVANE_CUPS_TIMEOUT", "1.5");
        const auto restoreTimeout = qScopeGuard([] { qunsetenv("COLVANE_CUPS_TIMEOUT"); });
        const QString reason = QStringLiteral("The print scheduler did not answer within 1.5 s.");

        QElapsedTimer waited;
        // Every call given up is joined while the scheduler is still frozen: each ends within
        // the timeout, on a connection of the library's own.
        const auto joinedWhileFrozen = [&] {
            // The check returns from the lambda alone; a failure is recorded, and the test goes on
            // from the call.
            QElapsedTimer joining;
            joining.start();
            joinSchedulerCalls();
            QVERIFY2(joining.elapsed() < 10000, qPrintable(QString::number(joining.elapsed())));
        };
        if (when == QStringLiteral("default")) {
            QVERIFY(frozen.freeze());
            waited.start();
            const std::shared_ptr<PrinterPort> printer = makeDefaultPrinter();
            // A scheduler that does not answer must not be taken for one that is absent: the
            // printer is no PDF file, and the trouble comes out in startJob. With no scheduler at
            // all the PDF file is right, as noSchedulerMeansNoDestinations shows.
            QVERIFY2(!printer->deviceName().startsWith(QStringLiteral("PDF file")),
                     qPrintable(printer->deviceName()));
            Result<std::unique_ptr<PrintJob>> job = printer->startJob({QString(), QString()});
            QVERIFY(!job);
            QCOMPARE(job.error(), reason);
            // This fixture is new for the row, so here the count can be compared with zero.
            QCOMPARE(int(frozen.capturedJobFiles().size()), 0);
            QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
            joinedWhileFrozen();
            return;
        }
        const auto printer = makeCupsPrinter(QStringLiteral("Cold"));
        if (when == QStringLiteral("start")) {
            QVERIFY(frozen.freeze());
            waited.start();
            Result<std::unique_ptr<PrintJob>> job = printer->startJob({QString(), QString()});
            QVERIFY(!job);
            // For a printer asked for by name the timeout follows a sentence naming it; the
            // default printer above gives the bare reason.
            QCOMPARE(job.error(), QStringLiteral("The printer Cold cannot be reached: ") + reason);
            QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
            joinedWhileFrozen();
        } else {
            // Taken before startJob, so that threads started for the job count as extra if they
            // are still there at the end.
            const int threadsBefore = threadCount();
            Result<std::unique_ptr<PrintJob>> job = printer->startJob({QString(), QString()});
            QVERIFY2(job, qPrintable(job.error()));
            job.value()->addPage(pageWith(1, QStringLiteral("Frozen")));
            // Frozen after startJob and addPage, so that finish is the first call to meet a silent
            // scheduler.
            QVERIFY(frozen.freeze());
            waited.start();
            const PrintJobResult result = job.value()->finish();
            QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
            QCOMPARE(result.reason, reason);
            QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
            // The submission that was given up is still the library's: it is joined, not
            // left running. (It may end by its own timeout at about the moment the job gives
            // up, so the count is compared with the one before the job, not after it.)
            joinedWhileFrozen();
            // Not an equality, because a thread left from before may end in the meantime.
            QVERIFY2(threadCount() <= threadsBefore,
                     qPrintable(QStringLiteral("%1 threads after the job, %2 before it")
                                    .arg(threadCount())
                                    .arg(threadsBefore)));
        }
    }

    void noSchedulerMeansNoDestinations()
    {
        // The folder exists but no socket of this name was made in it, so one system message is
        // possible here, unlike after a scheduler was stopped.
        const QString nowhere = m_cups.folder() + QStringLiteral("/none.sock");
        const ServerOverride server(nowhere);
        QCOMPARE(cupsDestinations(), QStringList());
        // The shared scheduler has had a default queue since destinationsAndTheDefault; it must
        // not show through when the server is another one.
        QCOMPARE(defaultCupsDestination(), QString());
        QVERIFY(makeDefaultPrinter()->deviceName().startsWith(QStringLiteral("PDF file in ")));
        Result<std::unique_ptr<PrintJob>> job =
            makeCupsPrinter(QStringLiteral("Capture"))
                ->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY(!job);
        QCOMPARE(
            job.error(),
            QStringLiteral("The print system cannot be reached at %1: No such file or directory.")
                .arg(nowhere));
    }

    void printsAgainAfterTheServerChanged()
    {
        // libcups keeps its server per thread; a changed CUPS_SERVER must still be honoured.
        const auto printer = makeCupsPrinter(QStringLiteral("Capture"));
        Result<std::unique_ptr<PrintJob>> job = printer->startJob({QString(), QString()});
        QVERIFY2(job, qPrintable(job.error()));
        // A text no earlier test printed, so an older captured file cannot pass for this job's.
        job.value()->addPage(pageWith(1, QStringLiteral("Again")));
        QCOMPARE(job.value()->finish().outcome, PrintJobResult::Outcome::Printed);
        const QString captured = m_cups.waitForJobFile();
        QVERIFY2(!captured.isEmpty(), qPrintable(m_cups.log()));
        QCOMPARE(pdfPageText(captured, 1), QStringLiteral("Again"));
    }

    void choicesReachTheQueue_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<PrintChoices>("choices");
        // The copies have a column apart from the options because the backend is given them as an
        // argument of their own.
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("options"); // name=value, each in the backend's options

        PrintChoices copiesAndSides;
        copiesAndSides.copies = 3;
        copiesAndSides.sides = PrintChoices::Sides::TwoSidedLongEdge;
        QTest::newRow("copies and two-sided")
            << "Duplex" << copiesAndSides << 3 << QStringList{"sides=two-sided-long-edge"};

        PrintChoices shortEdge;
        shortEdge.sides = PrintChoices::Sides::TwoSidedShortEdge;
        shortEdge.color = PrintChoices::ColorMode::Monochrome;
        // Uncollated copies show in multiple-document-handling, the option the row expects besides
        // sides and colour.
        shortEdge.collate = false;
        shortEdge.copies = 2;
        QTest::newRow("short edge, black and white, uncollated")
            << "Duplex" << shortEdge << 2
            << QStringList{"sides=two-sided-short-edge", "print-color-mode=monochrome",
                           "multiple-document-handling=separate-documents-uncollated-copies"};

        // No copies are chosen and Duplex has no saved number, so the row expects 1.
        PrintChoices reverseFromBottom;
        reverseFromBottom.reverse = true;
        reverseFromBottom.paperSource = QStringLiteral("bottom");
        reverseFromBottom.color = PrintChoices::ColorMode::Color;
        QTest::newRow("reverse order from the bottom tray")
            << "Duplex" << reverseFromBottom << 1
            << QStringList{"outputorder=reverse", "media-source=bottom", "print-color-mode=color"};

        // Choices left at their defaults must not overwrite what the instance has saved:
        // two-sided, monochrome and two copies all come from "Duplex/office".
        QTest::newRow("an instance prints with its own options")
            << "Duplex/office" << PrintChoices() << 2
            << QStringList{"sides=two-sided-long-edge", "print-color-mode=monochrome"};

        // One copy and one-sided are what a printer would do anyway, but here they are chosen, so
        // they must replace the instance's 2 and two-sided. The colour is not chosen and stays
        // monochrome.
        PrintChoices overriding;
        overriding.copies = 1;
        overriding.sides = PrintChoices::Sides::OneSided;
        QTest::newRow("the user's choices override the instance's")
            << "Duplex/office" << overriding << 1
            << QStringList{"sides=one-sided", "print-color-mode=monochrome"};

        PrintChoices letterLandscape; // a report form's paper and orientation
        letterLandscape.media = QStringLiteral("na_letter_8.5x11in");
        letterLandscape.landscape = true;
        // In IPP, orientation-requested 4 is landscape and 3 is portrait.
        QTest::newRow("the form's paper, landscape")
            << "Duplex" << letterLandscape << 1
            << QStringList{"media=na_letter_8.5x11in", "orientation-requested=4"};

        // Chosen copies and saved options meet in one job: 4 from the user, number-up=2 from the
        // options prepareQueues saved for Capture.
        PrintChoices onePage;
        onePage.copies = 4;
        QTest::newRow("the queue's own defaults, copies chosen")
            << "Capture" << onePage << 4 << QStringList{"number-up=2"};
    }
    void choicesReachTheQueue()
    {
        QFETCH(int, copies);
        QFETCH(QStringList, options);
        Result<std::unique_ptr<PrintJob>> job = startJobOfRow();
        QVERIFY2(job, qPrintable(job.error()));
        const PrintJobResult result = printThreePages(*job.value());
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);

        const QString captured = m_cups.waitForJobFile();
        QVERIFY2(!captured.isEmpty(), qPrintable(m_cups.log()));
        // The PDF holds each page once, whatever the row asks for: with four copies at two pages a
        // sheet it still has 3 pages. Making the copies is left to the queue.
        QCOMPARE(pdfPageCount(captured), 3);
        const CapturedArguments arguments = CupsFixture::capturedArguments(captured);
        // Collected for the failure message, to show what the backend was given instead.
        QStringList all;
        for (auto it = arguments.options.cbegin(); it != arguments.options.cend(); ++it)
            all.append(it.key() + u'=' + it.value());
        QCOMPARE(arguments.copies, copies);
        for (const QString& option : options) {
            const QString name = option.section(u'=', 0, 0);
            // Split at the first equals sign: "sides=one-sided" looks up "sides" and expects
            // "one-sided". A missing option gives an empty value and fails, while options the row
            // does not list are let through.
            QVERIFY2(arguments.options.value(name) == option.section(u'=', 1),
                     qPrintable(option + QStringLiteral(" not in: ") + all.join(u' ')));
        }
    }

    void choiceTheQueueCannotHonourIsRefused_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<PrintChoices>("choices");
        QTest::addColumn<QString>("reason");

        // Capture was added as a plain queue, without the two-sided printing of Duplex.
        PrintChoices twoSided;
        twoSided.sides = PrintChoices::Sides::TwoSidedLongEdge;
        QTest::newRow("two-sided on a one-sided printer")
            << "Capture" << twoSided
            << "The printer Capture cannot print two-sided printing "
               "(sides=two-sided-long-edge); the job was not sent.";
        PrintChoices tray;
        tray.paperSource = QStringLiteral("tray-9");
        QTest::newRow("a paper source it does not have")
            << "Duplex" << tray
            << "The printer Duplex cannot print the paper source (media-source=tray-9); the job "
               "was not sent.";
        PrintChoices a3;
        a3.media = QStringLiteral("iso_a3_297x420mm");
        QTest::newRow("a paper it does not have")
            << "Duplex" << a3
            << "The printer Duplex cannot print the report's paper (media=iso_a3_297x420mm); "
               "the job was not sent.";
        // Copies are checked against what the queue allows, like the other choices, and are not
        // cut down to its limit.
        PrintChoices copies;
        copies.copies = 100000;
        QTest::newRow("more copies than it makes")
            << "Capture" << copies
            << "The printer Capture cannot print 100000 copies (copies=100000); the job was not "
               "sent.";
    }
    void choiceTheQueueCannotHonourIsRefused()
    {
        QFETCH(QString, reason);
        // The refusal comes from startJob, before a page is drawn or anything is sent.
        Result<std::unique_ptr<PrintJob>> job = startJobOfRow();
        QVERIFY(!job);
        QCOMPARE(job.error(), reason);
    }

    void jobTitle_data()
    {
        QTest::addColumn<QString>("documentName");
        QTest::addColumn<QString>("procedureName");
        QTest::addColumn<QString>("title");
        QTest::newRow("document name") << "Statement"
                                       << "Invoices"
                                       << "Statement";
        // The procedure name steps in when there is no document name, and loses the blanks around
        // it: " Invoices " becomes "Invoices".
        QTest::newRow("procedure name") << ""
                                        << " Invoices "
                                        << "Invoices";
        // A name of blanks alone counts as none, so the title falls back to "Report" and is not
        // left empty.
        QTest::newRow("neither") << ""
                                 << "  "
                                 << "Report";
    }
    void jobTitle()
    {
        QFETCH(QString, documentName);
        QFETCH(QString, procedureName);
        QFETCH(QString, title);
        QCOMPARE(cupsJobTitle({documentName, procedureName}), title);
    }
};

QTEST_MAIN(TstCupsPrinter)
#include "tst_cupsprinter.moc"

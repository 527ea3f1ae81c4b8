// SPDX-License-Identifier: MIT
// Output: the preview rule, ".Flush" with its progress, and ".Close" with the print notice
// (the job's real outcome), the notification and the removal of the page files.
#include "builderfixture.h"
#include "platform/programvalues.h"
#include "report/output.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
using S = std::optional<QString>;
// A page holds 53 detail lines, and the tests size their runs from this: 53 lines make one page,
// 54 make two, and 3 * 53 make exactly three with no empty fourth.
constexpr int LinesPerPage = 53;

// Sends numbered detail lines through the same text commands a report uses: ".Fld" fills field 1,
// then ".Print" puts out the line. The page last written to stays unfinished until something ends
// it, and a count of 0 does nothing.
void printLines(int count)
{
    for (int i = 0; i < count; ++i) {
        Colvane(QStringLiteral(".Fld"), QStringLiteral("Line %1").arg(i + 1), QStringLiteral("1"));
        Colvane(QStringLiteral(".Print"));
    }
}
} // namespace

class OutputTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    // QtTest calls init and cleanup around each data row as well as around each test, so no row
    // continues the run of the row before it.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void previewRule_data();
    void previewRule();
    void runWithoutDetailLinesPreviewsOnePage();
    void closeOutcomes_data();
    void closeOutcomes();
    void flushPrintsPagesInOrder();
    void repeatedFlushSendsNothingMore_data();
    void repeatedFlushSendsNothingMore();
    void choicesMadeInPreviewGoWithTheJob();
    void flushSelectsTheChosenPages_data();
    void flushSelectsTheChosenPages();
    void flushRefusedByPrinter();
    void progressOnlyForLongFlushes_data();
    void progressOnlyForLongFlushes();
    void progressCancelPrintsNothing();
    void closeWithoutPreviewUsesLastOutcome();
    void closeRemovesPageFiles();
    void keptPagesFolderKeepsFiles();
    void closeHidesFieldsAndEndsRun();
    void shutdownClosesWithoutUi();
    void previewAfterFlushHasNothingToShow();
    void pagesThatCannotBeStoredAreReportedOnce();
    void lostPagesAreNeverCalledPrinted_data();
    void lostPagesAreNeverCalledPrinted();
};

void OutputTest::previewRule_data()
{
    // The columns hold optional strings because leaving a parameter out differs from passing an
    // empty one. The two rows with "3" depend on that difference.
    QTest::addColumn<S>("param2");
    QTest::addColumn<S>("param3");
    QTest::addColumn<bool>("shown");
    QTest::newRow("omitted") << S() << S() << true;
    QTest::newRow("empty") << S(QString()) << S() << true;
    QTest::newRow("blank") << S(QStringLiteral("   ")) << S() << true;
    QTest::newRow("0") << S(QStringLiteral("0")) << S() << true;
    // Only the values 1 and 2 suppress the preview by themselves.
    QTest::newRow("1") << S(QStringLiteral("1")) << S() << false;
    QTest::newRow("2") << S(QStringLiteral("2")) << S() << false;
    QTest::newRow("3, Param3 omitted") << S(QStringLiteral("3")) << S() << true;
    // Here Param3 is present but empty, and that alone turns 3 into a value that suppresses the
    // preview. What Param3 contains is not what counts.
    QTest::newRow("3, Param3 given") << S(QStringLiteral("3")) << S(QString()) << false;
    QTest::newRow("4") << S(QStringLiteral("4")) << S() << true;
    QTest::newRow("255") << S(QStringLiteral("255")) << S() << true;
    // Only the low byte of the number counts: 257 - 256 = 1 and 258 - 256 = 2 suppress the
    // preview, while -1 + 256 = 255 does not and -254 + 256 = 2 does.
    QTest::newRow("257 acts as 1") << S(QStringLiteral("257")) << S() << false;
    QTest::newRow("258 acts as 2") << S(QStringLiteral("258")) << S() << false;
    QTest::newRow("-1 acts as 255") << S(QStringLiteral("-1")) << S() << true;
    QTest::newRow("-254 acts as 2") << S(QStringLiteral("-254")) << S() << false;
    // Leading blanks are skipped, reading stops at the first character that does not belong to the
    // number, and the fraction is dropped: "  2.9abc" gives 2. In the next row -0.9 is cut towards
    // zero and gives 0, so the preview is shown.
    QTest::newRow("fraction cut") << S(QStringLiteral("  2.9abc")) << S() << false;
    QTest::newRow("minus fraction") << S(QStringLiteral("-0.9")) << S() << true;
    QTest::newRow("letters first") << S(QStringLiteral("x2")) << S() << true;
    QTest::newRow("huge, low byte 1") << S(QStringLiteral("1000000000000000000000000000001")) << S()
                                      << false; // 10^30 + 1 = 1 (mod 256)
    // The 2 stands at the 100th character, behind 99 blanks, and is expected to have no effect, so
    // the preview appears as it does for a blank parameter.
    QTest::newRow("digits behind 99") << S(QString(99, u' ') + QStringLiteral("2")) << S() << true;
}

void OutputTest::previewRule()
{
    QFETCH(S, param2);
    QFETCH(S, param3);
    QFETCH(bool, shown);
    BuilderFixture::open();
    printLines(3);
    // Three lines do not fill a page, so nothing is queued yet. This makes the count of 1 below
    // the work of ".Preview", which ends the started page.
    QVERIFY(runState().queue.isEmpty());
    Colvane(QStringLiteral(".Preview"), param2, param3);
    QCOMPARE(runState().queue.count(), 1); // the page is ended either way
    QCOMPARE(f.eventCount(QStringLiteral("preview")), shown ? 1 : 0);
    // A preview that is not shown leaves 0. One that is shown leaves 2 here, the value for Exit.
    QCOMPARE(PreviewOutcome, shown ? 2 : 0);
}

// A run without a single ".Print" still gets one page when previewed, and that page carries the
// heading and the page number although it has no detail line.
void OutputTest::runWithoutDetailLinesPreviewsOnePage()
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".Preview"));
    const QList<QJsonObject> previews = f.ui.events(QStringLiteral("preview"));
    QCOMPARE(previews.size(), 1);
    QCOMPARE(previews[0].value(QStringLiteral("pages")).toInt(), 1);
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 1);
    const QStringList texts = BuilderFixture::allTexts(pages[0]);
    QVERIFY(texts.contains(QStringLiteral("Invoices")));
    QVERIFY(texts.contains(QStringLiteral("Page    1")));
    QVERIFY(texts.contains(QStringLiteral("Colvane")));
}

// Each row combines a preview answer, whether ".Flush" is called, and how the printer behaves,
// with what ".Close" must then show and report. The printer mode travels as an int and is cast
// back in the test.
void OutputTest::closeOutcomes_data()
{
    // outcome: what the preview left in PreviewOutcome (0: not shown, 1: Print, 2: Exit).
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("flush");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("notice"); // empty = none
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("notify");
    QTest::addColumn<int>("printedPages");
    const int print = int(FakePrinter::Mode::Print);
    const QString failed =
        QStringLiteral("Report not printed on:Fake Printer: The printer is out of paper.");
    QTest::newRow("print and flush") << 1 << true << print << "Report printed on:Fake Printer"
                                     << "printer"
                                     << "Printed:0" << 2;
    // The number after "Printed:" is what was still queued at ".Close", not what reached the
    // printer. Without a flush both pages are still waiting, which gives "Printed:2" with 0
    // printed pages; the row above flushed them and gives "Printed:0" with 2.
    QTest::newRow("print without flush") << 1 << false << print << ""
                                         << ""
                                         << "Printed:2" << 0;
    // The notification text follows PreviewOutcome: 1 gives "Printed:" with a count, while 0 and 2
    // give "Cancel from Preview", even in the rows below where the pages were flushed and printed.
    QTest::newRow("exit") << 2 << false << print << ""
                          << ""
                          << "Cancel from Preview" << 0;
    QTest::newRow("failing job") << 1 << true << int(FakePrinter::Mode::Fail) << failed << "stop"
                                 << "Printed:0" << 0;
    QTest::newRow("queued job")
        << 1 << true << int(FakePrinter::Mode::Queue)
        << "Report queued on:Fake Printer: the printer is stopped; the job waits in its queue"
        << "printer"
        << "Printed:0" << 0;
    // A caller that flushes whatever the preview answered: the pages print, but with
    // outcome 0 or 2 the close shows no notice (only a failure is never silent).
    QTest::newRow("exit, flushed all the same") << 2 << true << print << ""
                                                << ""
                                                << "Cancel from Preview" << 2;
    QTest::newRow("no preview, flushed") << 0 << true << print << ""
                                         << ""
                                         << "Cancel from Preview" << 2;
    QTest::newRow("exit, flushed, queued job") << 2 << true << int(FakePrinter::Mode::Queue) << ""
                                               << ""
                                               << "Cancel from Preview" << 0;
    QTest::newRow("exit, flushed, failing job")
        << 2 << true << int(FakePrinter::Mode::Fail) << failed << "stop"
        << "Cancel from Preview" << 0;
}

// Runs a two-page report up to ".Close" and checks the four results of the close together: the
// notice, the notification, the printed pages and the ended run.
void OutputTest::closeOutcomes()
{
    QFETCH(int, outcome);
    QFETCH(bool, flush);
    QFETCH(int, mode);
    QFETCH(QString, notice);
    QFETCH(QString, icon);
    QFETCH(QString, notify);
    QFETCH(int, printedPages);
    // The reason is handed over in every mode, but only the rows with the failing job expect it in
    // the notice.
    f.printer->setMode(FakePrinter::Mode(mode), QStringLiteral("The printer is out of paper."));
    f.ui.setPreviewAnswer(outcome == 1 ? ScriptedUiPort::PreviewAnswer::Print
                                       : ScriptedUiPort::PreviewAnswer::Exit);
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    // 53 + 5 = 58 lines fill one page and start a second, hence the 2 in the rows whose pages
    // print.
    printLines(LinesPerPage + 5);
    if (outcome == 0)
        Colvane(QStringLiteral(".Preview"), QStringLiteral("1")); // ends the page only
    else
        Colvane(QStringLiteral(".Preview"));
    QCOMPARE(PreviewOutcome, outcome);
    if (flush)
        Colvane(QStringLiteral(".Flush"));
    // Dropping the earlier events leaves only what ".Close" itself shows, so a message from the
    // preview or the flush cannot be taken for the notice.
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Close"));

    const QList<ShownMessage> shown = f.messages();
    if (notice.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(f.messageTexts().join(u'|')));
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, notice);
        QCOMPARE(shown[0].caption, QStringLiteral("PRINT"));
        QCOMPARE(shown[0].icon, icon);
    }
    // Exactly one notification goes out per run, whatever the outcome: the run's heading, the word
    // "Report" and the result text.
    QCOMPARE(f.notifications, (QList<QStringList>{{"Invoices", "Report", notify}}));
    QCOMPARE(f.printer->printed.size(), printedPages);
    // The queue must be empty even in the rows without a flush: the close discards pages nobody
    // printed.
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!runState().engine->isOpen());
}

void OutputTest::flushPrintsPagesInOrder()
{
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    printLines(3 * LinesPerPage);
    Colvane(QStringLiteral(".Preview"));
    // The pages have to be read here, since ".Flush" empties the queue and they are compared with
    // the printed ones further down.
    const QList<PageDescription> previewed = f.queuedPages();
    QCOMPARE(previewed.size(), 3);
    Colvane(QStringLiteral(".Flush"));
    QVERIFY(runState().queue.isEmpty());
    // Lines after the flush go straight to the job.
    printLines(1);
    Colvane(QStringLiteral(".Close"));
    // The line printed after the flush joins the job already under way instead of starting a
    // second one. Its page is number 4, and ".Close" ends it.
    QCOMPARE(f.printer->requests.size(), 1);
    QCOMPARE(f.printer->requests[0].documentName, QString());
    QCOMPARE(f.printer->requests[0].procedureName, QStringLiteral("Invoices"));
    QCOMPARE(f.printer->printed.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.printer->printed[i], previewed[i]);
    QCOMPARE(f.printer->printed[3].pageNumber, 4);
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Report printed on:Fake Printer")});
}

void OutputTest::repeatedFlushSendsNothingMore_data()
{
    QTest::addColumn<int>("flushes");
    QTest::addColumn<int>("linesBetween"); // printed after the first flush, before the next
    QTest::addColumn<int>("pages");        // pages of the one job
    QTest::newRow("two flushes") << 2 << 0 << 2;
    QTest::newRow("three flushes") << 3 << 0 << 2;
    QTest::newRow("lines between the flushes") << 2 << LinesPerPage + 1 << 4;
}

// After a flush the queue is empty and later pages go straight to the job: a further
// ".Flush" sends nothing more and shows nothing (no message, no progress).
void OutputTest::repeatedFlushSendsNothingMore()
{
    QFETCH(int, flushes);
    QFETCH(int, linesBetween);
    QFETCH(int, pages);
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    Colvane(QStringLiteral(".Open"), QStringLiteral("R"), QStringLiteral("0"));
    // One line more than ProgressThresholdPages full pages makes the first flush long enough to
    // show progress, so a later flush that sent the pages again would be noticed by its events.
    printLines(ProgressThresholdPages * LinesPerPage + 1);
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    QVERIFY(f.messageTexts().isEmpty());
    printLines(linesBetween);
    f.ui.clearEvents();
    // Counting starts at 1 because the first flush has already been made above.
    for (int i = 1; i < flushes; ++i)
        Colvane(QStringLiteral(".Flush"));
    QVERIFY2(f.ui.events().isEmpty(),
             qPrintable(f.messageTexts().join(u'|'))); // no message, no progress
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Report printed on:Fake Printer")});
    QCOMPARE(f.printer->requests.size(), 1);
    // The first flush covers ProgressThresholdPages + 1 pages, which the rows write as pages = 2.
    // In the last row 54 further lines add two pages, so pages is 4 and the job has
    // ProgressThresholdPages + 3.
    QCOMPARE(f.printer->printed.size(), ProgressThresholdPages + pages - 1);
    QCOMPARE(f.notifications, (QList<QStringList>{{"R", "Report", "Printed:0"}}));
}

// Two runs follow each other with choices made only in the first preview. The second job must
// carry default choices, so that copies and page range do not leak from one run into the next.
void OutputTest::choicesMadeInPreviewGoWithTheJob()
{
    PrintChoices chosen;
    chosen.copies = 3;
    chosen.pages = PageRange::parse(QStringLiteral("2-3")).value();
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    f.ui.setPreviewChoices(chosen);
    for (int run = 0; run < 2; ++run) {
        BuilderFixture::open();
        printLines(LinesPerPage + 1);
        Colvane(QStringLiteral(".Preview"));
        QCOMPARE(PreviewOutcome, 1);
        Colvane(QStringLiteral(".Flush"));
        Colvane(QStringLiteral(".Close"));
        // The scripted choices stay set until replaced, so they are cleared once the first run is
        // over.
        f.ui.setPreviewChoices(std::nullopt); // the second run chooses nothing in its preview
    }
    QCOMPARE(f.printer->requests.size(), 2);
    QVERIFY(f.printer->requests[0].choices == chosen);
    QVERIFY(f.printer->requests[1].choices == PrintChoices());
}

void OutputTest::flushSelectsTheChosenPages_data()
{
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<bool>("inPreview"); // else confirmed with the printer beforehand
    QTest::addColumn<QList<int>>("printed");
    QTest::addColumn<QString>("message");

    QTest::newRow("a range chosen in the preview")
        << "2-3" << false << true << QList<int>{2, 3} << "Report printed on:Fake Printer";
    QTest::newRow("every page, last first")
        << "" << true << true << QList<int>{4, 3, 2, 1} << "Report printed on:Fake Printer";
    // Selection comes before reversal: pages 1 and 4 are picked and then printed as 4, 1. These
    // choices come with the current printer, and the preview adds none of its own.
    QTest::newRow("confirmed with the printer, no dialog in the preview")
        << "1, 4" << true << false << QList<int>{4, 1} << "Report printed on:Fake Printer";
    // A range that matches no page counts as a failure with its own message, not as an empty job
    // reported as printed.
    QTest::newRow("a range past the last page")
        << "7-9" << false << true << QList<int>{}
        << "Report not printed on:Fake Printer: The pages 7-9 are not in the report, which has "
           "4 pages.";
}

void OutputTest::flushSelectsTheChosenPages()
{
    QFETCH(QString, pages);
    QFETCH(bool, reverse);
    QFETCH(bool, inPreview);
    QFETCH(QList<int>, printed);
    QFETCH(QString, message);
    PrintChoices chosen;
    chosen.pages = PageRange::parse(pages).value();
    chosen.reverse = reverse;
    // The copies do not multiply the pages handed to the printer: each chosen page is expected
    // once in the list, and the number 2 travels in the request's choices.
    chosen.copies = 2;
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    // A failed QCOMPARE returns from the function at once, so the guard is what clears the choices
    // for later tests on that path too.
    const auto noChoicesAfterwards = qScopeGuard([this] { f.ui.setPreviewChoices(std::nullopt); });
    if (inPreview)
        f.ui.setPreviewChoices(chosen);
    else
        setCurrentPrinter(f.printer, chosen);

    BuilderFixture::open();
    // 3 * 53 + 1 = 160 lines give four pages, the last with a single line.
    printLines(3 * LinesPerPage + 1);
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    QList<int> numbers;
    for (const PageDescription& page : f.printer->printed)
        numbers.append(page.pageNumber);
    QCOMPARE(numbers, printed);
    // The events are not cleared in this test, so the whole run, from preview to close, may show
    // this one message and no other.
    QCOMPARE(f.messageTexts(), QStringList{message});
    if (!printed.isEmpty()) {
        QCOMPARE(f.printer->requests.size(), 1);
        QVERIFY(f.printer->requests[0].choices == chosen);
    }
}

// A job the printer will not start is reported by ".Flush" at once. The ".Close" after it stays
// silent, so the user sees the failure only once, but it still sends its notification.
void OutputTest::flushRefusedByPrinter()
{
    f.printer->setMode(FakePrinter::Mode::RefuseStart, QStringLiteral("The printer is gone."));
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    printLines(2);
    Colvane(QStringLiteral(".Preview"));
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Flush"));
    const QList<ShownMessage> shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QStringLiteral("Report not printed on:Fake Printer: The printer is gone."));
    QCOMPARE(shown[0].icon, QStringLiteral("stop"));
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Close"));
    QVERIFY(f.messageTexts().isEmpty()); // never "Report printed on:"
    QCOMPARE(f.notifications.size(), 1);
}

// The limit lies between the two rows: 20 pages show no progress, and 21 pages show one step for
// each page.
void OutputTest::progressOnlyForLongFlushes_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("steps");
    QTest::newRow("20 pages") << 20 << 0;
    QTest::newRow("21 pages") << 21 << 21;
}

void OutputTest::progressOnlyForLongFlushes()
{
    QFETCH(int, pages);
    QFETCH(int, steps);
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    printLines(pages * LinesPerPage);
    Colvane(QStringLiteral(".Preview"));
    // The last page is exactly full and must not be followed by an empty one, or the 20-page row
    // would cross the limit.
    QCOMPARE(runState().queue.count(), pages);
    Colvane(QStringLiteral(".Flush"));
    const QList<QJsonObject> progress = f.ui.events(QStringLiteral("progress"));
    QCOMPARE(progress.size(), steps);
    if (steps) {
        QCOMPARE(progress.last().value(QStringLiteral("done")).toInt(), pages);
        QCOMPARE(progress.last().value(QStringLiteral("total")).toInt(), pages);
        // The event carries the label with its placeholders unfilled; the numbers come separately
        // as "done" and "total".
        QCOMPARE(progress.last().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Printing page %1 of %2"));
    }
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.printer->printed.size(), pages);
}

// The Cancel is answered only once the flush has handed every page to the job (the worst
// a loaded machine can do): the job is still dropped, since it is not sent before every
// answer given so far was read.
void OutputTest::progressCancelPrintsNothing()
{
    constexpr int Pages = ProgressThresholdPages + 2;
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    f.ui.setCancelProgressAt(5);
    // At step 5 the sink blocks until the printer has received all the pages, which holds the
    // Cancel back until there is nothing left to hand over.
    f.ui.setEventSink([this](const QJsonObject& event) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("progress") &&
            event.value(QStringLiteral("done")).toInt() == 5)
            f.printer->waitForPagesAdded(Pages);
    });
    BuilderFixture::open();
    printLines(Pages * LinesPerPage);
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    // No step is shown after the cancelled one, although the flush had already passed on every
    // page.
    QCOMPARE(f.ui.events(QStringLiteral("progress")).size(), 5);
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Close"));
    // Print was chosen in the preview, but a job the user cancelled gets neither a success notice
    // nor a failure notice.
    QVERIFY(f.messageTexts().isEmpty());
    QVERIFY(f.printer->printed.isEmpty());
    QCOMPARE(f.printer->abandonedJobs, 1);
    QCOMPARE(f.notifications.size(), 1);
}

// PreviewOutcome is a global that outlives a run: neither ".Open" nor ".Close" resets it, only a
// ".Preview" sets it anew. The notification therefore still takes the "Printed:" form from the old
// value 1.
void OutputTest::closeWithoutPreviewUsesLastOutcome()
{
    PreviewOutcome = 1; // left by an earlier run whose user chose Print
    BuilderFixture::open();
    printLines(1);
    Colvane(QStringLiteral(".Close"));
    QVERIFY(f.messageTexts().isEmpty()); // nothing was printed, so no notice
    QCOMPARE(f.notifications, (QList<QStringList>{{"Invoices", "Report", "Printed:0"}}));
    QCOMPARE(PreviewOutcome, 1);
}

void OutputTest::closeRemovesPageFiles()
{
    BuilderFixture::open();
    printLines(LinesPerPage + 1);
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    // Each queued page has its own file. The paths must be fetched before ".Close", which empties
    // the queue.
    const QStringList files = runState().queue.pageFiles();
    QCOMPARE(files.size(), 2);
    for (const QString& file : files)
        QVERIFY(QFile::exists(file));
    Colvane(QStringLiteral(".Close"));
    for (const QString& file : files)
        QVERIFY(!QFile::exists(file));
}

void OutputTest::keptPagesFolderKeepsFiles()
{
    const QString dir = f.path(QStringLiteral("pages"));
    setKeptPagesFolder(dir);
    BuilderFixture::open();
    printLines(2);
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QStringList files = runState().queue.pageFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].startsWith(QDir(dir).absolutePath()));
    Colvane(QStringLiteral(".Close"));
    QVERIFY(QFile::exists(files[0]));
    // The kept folder changes only what happens to the files; the queue lets go of its pages as
    // usual.
    QVERIFY(runState().queue.isEmpty());
}

void OutputTest::closeHidesFieldsAndEndsRun()
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Close"));
    QVERIFY(!runState().engine->isOpen());
    QVERIFY(!runState().isOpen());
    // The run-state texts keep their values until the next ".Open".
    QCOMPARE(runState().headText, QStringLiteral("Invoices"));
    // A run closed with no line, no preview and no flush still sends its notification.
    QCOMPARE(f.notifications, (QList<QStringList>{{"Invoices", "Report", "Cancel from Preview"}}));
    // A second ".Close" has no run to end.
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.notifications.size(), 1);
}

// Shutting down in the middle of a run clears up as ".Close" does, with the engine closed, the
// queue emptied and the page files gone, but shows no message and sends no notification, even
// though Print had been chosen.
void OutputTest::shutdownClosesWithoutUi()
{
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    printLines(2);
    Colvane(QStringLiteral(".Preview"));
    const QStringList files = runState().queue.pageFiles();
    f.ui.clearEvents();
    shutdownReportBuilder();
    QVERIFY(f.ui.events().isEmpty());
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(!runState().engine->isOpen());
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!QFile::exists(files[0]));
}

// Unlike a run without lines, which previews one page, a run whose pages have all been flushed has
// none left and gets no new blank one. The printed count stays at 1 after the close as well.
void OutputTest::previewAfterFlushHasNothingToShow()
{
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    printLines(2);
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Preview"));
    QCOMPARE(f.eventCount(QStringLiteral("preview")), 0);
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.printer->printed.size(), 1);
}

void OutputTest::pagesThatCannotBeStoredAreReportedOnce()
{
    const QString dir = f.path(QStringLiteral("pages"));
    setKeptPagesFolder(dir);
    BuilderFixture::open();
    // The folder is removed after the run has opened and before its first page is finished, so
    // storing the pages is what fails.
    QVERIFY(QDir(dir).removeRecursively());
    // 107 lines are enough for three pages, yet a single message is expected for all of them.
    printLines(2 * LinesPerPage + 1);
    Colvane(QStringLiteral(".Preview"));
    const QStringList shown = f.messageTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("The report pages could not be stored: ")),
             qPrintable(shown[0]));
    QVERIFY(runState().queue.isEmpty());
    QCOMPARE(f.eventCount(QStringLiteral("preview")), 0); // no page to show
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.notifications.size(), 1);
}

// A run that lost pages (stored on a full disk while previewing, or a page file gone before the
// flush) shows the storage failure once and the job as not printed, with the pages and why.
void OutputTest::lostPagesAreNeverCalledPrinted_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("lost");   // start of the reason after the device
    QTest::addColumn<QString>("reason"); // end of both messages
    // Between the two expected parts the message names the page file, whose path varies, so the
    // test compares only the start and the end.
    QTest::newRow("page file deleted before the flush") << "delete"
                                                        << "Page 2 was lost: The page file "
                                                        << ": No such file or directory";
    // The small disk is expected to hold two of the 20 pages; the remaining ones are reported as
    // one range.
    QTest::newRow("disk full while previewing") << "full"
                                                << "Pages 3-20 were lost: The page file "
                                                << ": No space left on device";
}

void OutputTest::lostPagesAreNeverCalledPrinted()
{
    QFETCH(QString, loss);
    QFETCH(QString, lost);
    QFETCH(QString, reason);
    // Declared outside the block so that the disk lasts until the test returns, past the flush and
    // the close that use its files. It stays null in the row that deletes a file.
    std::unique_ptr<test::SmallDisk> disk;
    if (loss == QLatin1String("full")) {
        disk = std::make_unique<test::SmallDisk>(128 * 1024);
        // Where such a disk cannot be mounted the row is skipped with the reason, not failed.
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->reason()));
        setKeptPagesFolder(disk->path());
    }
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    for (int column = 1; column <= 9; ++column)
        Colvane(QStringLiteral(".XPos"), QString::number(column * 19), QString::number(column));
    // The lines are made wide to fill the disk: 53 lines of 9 fields with 60 characters are 28,620
    // characters a page and 572,400 in 20 pages, against 131,072 bytes of space.
    for (int i = 0; i < 20 * LinesPerPage; ++i) {
        for (int column = 1; column <= 9; ++column)
            Colvane(QStringLiteral(".Fld"), QString(60, QLatin1Char('0' + column)),
                    QString::number(column));
        Colvane(QStringLiteral(".Print"));
    }
    Colvane(QStringLiteral(".Preview"));
    QCOMPARE(f.eventCount(QStringLiteral("preview")), 1); // the pages kept are shown
    // The file goes after the preview and before the flush, so the flush is the first to find it
    // missing. Page numbers start at 1 here, matching "Page 2" in the expected message.
    if (loss == QLatin1String("delete"))
        QVERIFY(QFile::remove(runState().queue.pageFile(2)));
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    // Reset before the checks, because a failing check returns early and would leave the setting
    // pointing at a disk that is gone.
    setKeptPagesFolder({});

    const QStringList shown = f.messageTexts();
    const QString notPrinted = QStringLiteral("Report not printed on:") + f.printer->deviceName() +
                               QStringLiteral(": ") + lost;
    // The outcome of the job must come last, after any message about storing the pages.
    QVERIFY2(!shown.isEmpty() && shown.last().startsWith(notPrinted), qPrintable(shown.join('\n')));
    QVERIFY2(shown.last().endsWith(reason), qPrintable(shown.last()));
    for (const QString& text : shown) {
        QVERIFY2(!text.startsWith(QStringLiteral("Report printed on:")), qPrintable(text));
        QCOMPARE(text.count(reason), 1); // the system's cause, once
    }
    // The full disk gives two messages, one when storing fails and one for the job. The deleted
    // file is noticed only when printing and gives just the second.
    QCOMPARE(shown.size(), loss == QLatin1String("full") ? 2 : 1);
    if (loss == QLatin1String("full"))
        QVERIFY(shown.first().startsWith(QStringLiteral("The report pages could not be stored: ")));
    // One lost page stops the whole job: the pages that are still there are not printed as an
    // incomplete report.
    QVERIFY(f.printer->printed.isEmpty());
}

// The guiless main creates only a QCoreApplication. That is enough because previews, messages and
// progress go to the fixture's scripted port and no window is opened.
QTEST_GUILESS_MAIN(OutputTest)
#include "tst_output.moc"

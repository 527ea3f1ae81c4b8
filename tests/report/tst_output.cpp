// Output: the preview rule, ".Flush" with its progress, and ".Close" with the print notice
// (the job's real outcome), the notification and the removal of the page files.
#include "builderfixture.h"
#include "platform/programvalues.h"
#include "report/output.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace colvane;
using namespace colvane::testing;

namespace {
using S = std::optional<QString>;
constexpr int LinesPerPage = 53;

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
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void previewRule_data();
    void previewRule();
    void runWithoutDetailLinesPreviewsOnePage();
    void closeOutcomes_data();
    void closeOutcomes();
    void flushPrintsPagesInOrder();
    void choicesMadeInPreviewGoWithTheJob();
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
};

void OutputTest::previewRule_data()
{
    QTest::addColumn<S>("param2");
    QTest::addColumn<S>("param3");
    QTest::addColumn<bool>("shown");
    QTest::newRow("omitted") << S() << S() << true;
    QTest::newRow("empty") << S(QString()) << S() << true;
    QTest::newRow("blank") << S(QStringLiteral("   ")) << S() << true;
    QTest::newRow("0") << S(QStringLiteral("0")) << S() << true;
    QTest::newRow("1") << S(QStringLiteral("1")) << S() << false;
    QTest::newRow("2") << S(QStringLiteral("2")) << S() << false;
    QTest::newRow("3, Param3 omitted") << S(QStringLiteral("3")) << S() << true;
    QTest::newRow("3, Param3 given") << S(QStringLiteral("3")) << S(QString()) << false;
    QTest::newRow("4") << S(QStringLiteral("4")) << S() << true;
    QTest::newRow("255") << S(QStringLiteral("255")) << S() << true;
    QTest::newRow("257 acts as 1") << S(QStringLiteral("257")) << S() << false;
    QTest::newRow("258 acts as 2") << S(QStringLiteral("258")) << S() << false;
    QTest::newRow("-1 acts as 255") << S(QStringLiteral("-1")) << S() << true;
    QTest::newRow("-254 acts as 2") << S(QStringLiteral("-254")) << S() << false;
    QTest::newRow("fraction cut") << S(QStringLiteral("  2.9abc")) << S() << false;
    QTest::newRow("minus fraction") << S(QStringLiteral("-0.9")) << S() << true;
    QTest::newRow("letters first") << S(QStringLiteral("x2")) << S() << true;
    QTest::newRow("huge, low byte 1") << S(QStringLiteral("1000000000000000000000000000001")) << S()
                                      << false; // 10^30 + 1 = 1 (mod 256)
    QTest::newRow("digits behind 99") << S(QString(99, u' ') + QStringLiteral("2")) << S() << true;
}

void OutputTest::previewRule()
{
    QFETCH(S, param2);
    QFETCH(S, param3);
    QFETCH(bool, shown);
    BuilderFixture::open();
    printLines(3);
    QVERIFY(runState().queue.isEmpty());
    Colvane(QStringLiteral(".Preview"), param2, param3);
    QCOMPARE(runState().queue.count(), 1); // the page is ended either way
    QCOMPARE(f.eventCount(QStringLiteral("preview")), shown ? 1 : 0);
    QCOMPARE(PreviewOutcome, shown ? 2 : 0);
}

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

void OutputTest::closeOutcomes_data()
{
    QTest::addColumn<bool>("choosePrint");
    QTest::addColumn<bool>("flush");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("notice"); // empty = none
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("notify");
    QTest::addColumn<int>("printedPages");
    const int print = int(FakePrinter::Mode::Print);
    QTest::newRow("print and flush") << true << true << print << "Report printed on:Fake Printer"
                                     << "printer"
                                     << "Printed:0" << 2;
    QTest::newRow("print without flush") << true << false << print << ""
                                         << ""
                                         << "Printed:2" << 0;
    QTest::newRow("exit") << false << false << print << ""
                          << ""
                          << "Cancel from Preview" << 0;
    QTest::newRow("failing job")
        << true << true << int(FakePrinter::Mode::Fail)
        << "Report not printed on:Fake Printer: The printer is out of paper."
        << "stop"
        << "Printed:0" << 0;
    QTest::newRow("queued job")
        << true << true << int(FakePrinter::Mode::Queue)
        << "Report queued on:Fake Printer: the printer is stopped; the job waits in its queue"
        << "printer"
        << "Printed:0" << 0;
}

void OutputTest::closeOutcomes()
{
    QFETCH(bool, choosePrint);
    QFETCH(bool, flush);
    QFETCH(int, mode);
    QFETCH(QString, notice);
    QFETCH(QString, icon);
    QFETCH(QString, notify);
    QFETCH(int, printedPages);
    f.printer->setMode(FakePrinter::Mode(mode), QStringLiteral("The printer is out of paper."));
    f.ui.setPreviewAnswer(choosePrint ? ScriptedUiPort::PreviewAnswer::Print
                                      : ScriptedUiPort::PreviewAnswer::Exit);
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    printLines(LinesPerPage + 5);
    Colvane(QStringLiteral(".Preview"));
    QCOMPARE(PreviewOutcome, choosePrint ? 1 : 2);
    if (flush)
        Colvane(QStringLiteral(".Flush"));
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Close"));

    const QList<ShownMessage> shown = f.messages();
    if (notice.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, notice);
        QCOMPARE(shown[0].caption, QStringLiteral("PRINT"));
        QCOMPARE(shown[0].icon, icon);
    }
    QCOMPARE(f.notifications, (QList<QStringList>{{"Invoices", "Report", notify}}));
    QCOMPARE(f.printer->printed.size(), printedPages);
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!runState().report->isOpen());
}

void OutputTest::flushPrintsPagesInOrder()
{
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    printLines(3 * LinesPerPage);
    Colvane(QStringLiteral(".Preview"));
    const QList<PageDescription> previewed = f.queuedPages();
    QCOMPARE(previewed.size(), 3);
    Colvane(QStringLiteral(".Flush"));
    QVERIFY(runState().queue.isEmpty());
    // Lines after the flush go straight to the job.
    printLines(1);
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.printer->requests.size(), 1);
    QCOMPARE(f.printer->requests[0].documentName, QString());
    QCOMPARE(f.printer->requests[0].procedureName, QStringLiteral("Invoices"));
    QCOMPARE(f.printer->printed.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.printer->printed[i], previewed[i]);
    QCOMPARE(f.printer->printed[3].pageNumber, 4);
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Report printed on:Fake Printer")});
}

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
        f.ui.setPreviewChoices(std::nullopt); // the second run chooses nothing in its preview
    }
    QCOMPARE(f.printer->requests.size(), 2);
    QVERIFY(f.printer->requests[0].choices == chosen);
    QVERIFY(f.printer->requests[1].choices == PrintChoices());
}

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
    QCOMPARE(runState().queue.count(), pages);
    Colvane(QStringLiteral(".Flush"));
    const QList<QJsonObject> progress = f.ui.events(QStringLiteral("progress"));
    QCOMPARE(progress.size(), steps);
    if (steps) {
        QCOMPARE(progress.last().value(QStringLiteral("done")).toInt(), pages);
        QCOMPARE(progress.last().value(QStringLiteral("total")).toInt(), pages);
        QCOMPARE(progress.last().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Printing page %1 of %2"));
    }
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.printer->printed.size(), pages);
}

void OutputTest::progressCancelPrintsNothing()
{
    f.ui.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    f.ui.setCancelProgressAt(5);
    BuilderFixture::open();
    printLines((ProgressThresholdPages + 2) * LinesPerPage);
    Colvane(QStringLiteral(".Preview"));
    Colvane(QStringLiteral(".Flush"));
    QCOMPARE(f.ui.events(QStringLiteral("progress")).size(), 5);
    f.ui.clearEvents();
    Colvane(QStringLiteral(".Close"));
    QVERIFY(f.messageTexts().isEmpty());
    QVERIFY(f.printer->printed.isEmpty());
    QCOMPARE(f.printer->abandonedJobs, 1);
    QCOMPARE(f.notifications.size(), 1);
}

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
    QVERIFY(runState().queue.isEmpty());
}

void OutputTest::closeHidesFieldsAndEndsRun()
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".XPos"), QStringLiteral("10"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Close"));
    QVERIFY(!runState().report->isOpen());
    QVERIFY(!runState().isOpen());
    // The run-state texts keep their values until the next ".Open".
    QCOMPARE(runState().headText, QStringLiteral("Invoices"));
    QCOMPARE(f.notifications, (QList<QStringList>{{"Invoices", "Report", "Cancel from Preview"}}));
    // A second ".Close" has no run to end.
    Colvane(QStringLiteral(".Close"));
    QCOMPARE(f.notifications.size(), 1);
}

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
    QVERIFY(!runState().report->isOpen());
    QVERIFY(runState().queue.isEmpty());
    QVERIFY(!QFile::exists(files[0]));
}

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
    QVERIFY(QDir(dir).removeRecursively());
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

QTEST_GUILESS_MAIN(OutputTest)
#include "tst_output.moc"

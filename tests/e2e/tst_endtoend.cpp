// SPDX-License-Identifier: MIT
// The whole program end to end, under the offscreen platform: the start-up path of the
// executable (modules, UI port, printers, IniFile, MYKOVO's window and filling), the real
// print dialog, the real preview window and message boxes answered as a person would, and
// the pages printed through a private CUPS scheduler whose captured PDF is read back.
// Every test starts in an empty current folder with a fresh default profile. The program's
// code runs over libcolvane.so as in the executable; the library's windows are reached as a
// person reaches them (class names, texts, tooltips) and PreviewOutcome through the demo's
// own private access (capi/demoaccess.h).
#include "app/browsewindow.h"
#include "app/demoruns.h"
#include "app/mykovo.h"
#include "app/startup.h"
#include "capi/demoaccess.h"
#include "e2e/e2eenvironment.h"
#include "e2e/modaldriver.h"
#include "platform/clock.h"
#include "platform/daytime.h"
#include "platform/pictures.h"
#include "support/demoini.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace colvane;
using namespace colvane::testing;

namespace {

const QString Title = QStringLiteral("Browse the *** File");
const QString IniPath = QStringLiteral("Kovo.Ini");
const QString PrintedOnCapture = QStringLiteral("PRINT|Report printed on:Capture");

const QByteArray SeededFile(testsupport::DemoIniText);

// Enough of the demo's records for a report of four pages, the last one not full.
constexpr int FourPagesOfRecords = 200;
// What the person sets in the printer selection of a print-choices run.
const SelectionSettings ThreeCopiesTwoSidedPages2To3{3, true, 2, 3};

enum class Answer {
    PickCapture,
    PickRefusing,
    PickDuplexWithChoices, // the two-sided queue with ThreeCopiesTwoSidedPages2To3
    CancelSelection,
    Print,
    PrintWithTheSchedulerFrozen, // Print, the scheduler stopped until the program waits for it
    Exit,
    Message
};

// What one click of a print button showed.
struct RunSeen
{
    QStringList failures; // of the modal driver: unexpected, missing or late windows
    QStringList messages; // "<caption>|<text>" of each message box answered
    QStringList windows;  // every modal window, "<class>: <title>"
    int previewPages = 0; // the pages the preview showed when Print was chosen
    int waits = 0;        // the progress windows that showed (the program at work or waiting)
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The lines of a layout text that are not blank, right-trimmed.
QStringList nonBlankLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// Records numbered from 1 ("Inv 001"), so that a page's text says which records it holds.
QList<InvoiceRecord> numberedRecords(int count)
{
    QList<InvoiceRecord> records;
    const int today = todayDayNumber();
    for (int n = 1; n <= count; ++n) {
        InvoiceRecord record;
        record.InvoiceNo = blankPadded(QStringLiteral("Inv %1").arg(n, 3, 10, QLatin1Char('0')),
                                       InvoiceTextCapacity);
        record.ReconDate = today - n;
        record.Amount = 10000 + n;
        record.Hidden = blankPadded(QStringLiteral("Hid %1").arg(n, 3, 10, QLatin1Char('0')),
                                    InvoiceTextCapacity);
        records.append(record);
    }
    return records;
}

// The numbers of the numbered records on one page's text, in the order printed.
QList<int> recordNumbersOn(const QString& pageText)
{
    QList<int> numbers;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("\\bInv (\\d{3})\\b")).globalMatch(pageText);
    while (it.hasNext())
        numbers.append(it.next().captured(1).toInt());
    return numbers;
}

QList<int> consecutive(int first, int count)
{
    QList<int> numbers;
    for (int n = first; n < first + count; ++n)
        numbers.append(n);
    return numbers;
}

int countMatches(const QString& text, const QString& pattern)
{
    int count = 0;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
public:
    TestEndToEnd(E2eEnvironment& environment, bool ready)
        : m_environment(environment), m_ready(ready)
    {
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void startUpSeedsTheIniFile();
    void startUpKeepsADefinition_data();
    void startUpKeepsADefinition();
    void startUpWhenTheIniFileCannotBeWritten();
    void printWithIni_data();
    void printWithIni();
    void printHardcodedNeverTouchesTheIniFile();
    void printHardcodedAfterPrintWithIni();
    void queueThatRefusesJobs();
    void aSlowSchedulerKeepsTheRunWaiting();
    void printChoicesOfTheDialogReachTheQueue();

private:
    void startProgram();
    RunSeen click(int control, const QList<Answer>& answers);
    QStringList listRows() const;
    QString nextPrintedText();
    QStringList schedulerJobs() const;
    void checkPrintWithIniPage(const QString& text);
    void checkPrintHardcodedPage(const QString& text);

    E2eEnvironment& m_environment;
    const bool m_ready;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
    std::unique_ptr<ProgramStartup> m_startup;
    std::unique_ptr<MyKovo> m_kovo;
};

void TestEndToEnd::init()
{
    if (!m_ready)
        QSKIP(qPrintable(m_environment.why()));
    if (const QString missing = missingPopplerTools(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    // A new program each time: startProgram starts the library afresh (cleanup shut it down),
    // with the system default, the private "Capture", as the current printer.
}

void TestEndToEnd::cleanup()
{
    m_kovo.reset();
    m_startup.reset();
    if (!m_startFolder.isEmpty())
        QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

// The executable's start-up path, up to MYKOVO's event loop.
void TestEndToEnd::startProgram()
{
    m_startup = std::make_unique<ProgramStartup>();
    QVERIFY2(m_startup->failure().isEmpty(), qPrintable(m_startup->failure()));
    m_kovo = std::make_unique<MyKovo>();
    QVERIFY(m_kovo->window());
    QVERIFY(QTest::qWaitForWindowExposed(m_kovo->window()));
    QCOMPARE(m_kovo->window()->windowTitle(), Title);
    QCOMPARE(listRows().size(), 10);
}

RunSeen TestEndToEnd::click(int control, const QList<Answer>& answers)
{
    RunSeen seen;
    ModalDriver driver;
    for (const Answer answer : answers) {
        switch (answer) {
        case Answer::PickCapture:
            driver.expect("QPrintDialog", choosePrinter(CaptureQueue, &seen.failures));
            break;
        case Answer::PickRefusing:
            driver.expect("QPrintDialog", choosePrinter(RefusingQueue, &seen.failures));
            break;
        case Answer::PickDuplexWithChoices:
            driver.expect("QPrintDialog",
                          choosePrinter(DuplexQueue, &seen.failures, ThreeCopiesTwoSidedPages2To3));
            break;
        case Answer::CancelSelection:
            driver.expect("QPrintDialog", cancelDialog());
            break;
        case Answer::Print:
            driver.expect("colvane::PreviewWindow", [&seen](QWidget* window) {
                seen.previewPages = previewPageCount(window);
                clickPreviewButton(17)(window);
            });
            break;
        case Answer::PrintWithTheSchedulerFrozen:
            driver.expect("colvane::PreviewWindow", [this](QWidget* window) {
                if (!m_environment.cups().freeze())
                    qWarning("the scheduler could not be stopped");
                clickPreviewButton(17)(window);
            });
            break;
        case Answer::Exit:
            driver.expect("colvane::PreviewWindow", clickPreviewButton(18));
            break;
        case Answer::Message:
            driver.expect("QMessageBox", readMessage(&seen.messages));
            break;
        }
    }
    // A scheduler stopped by PrintWithTheSchedulerFrozen answers again once the program
    // shows that it waits for it.
    driver.whileWaiting([this](QWidget*) { m_environment.cups().thaw(); });
    driver.start();
    QTest::mouseClick(m_kovo->window()->button(control), Qt::LeftButton);
    driver.finish();
    m_environment.cups().thaw();
    seen.failures += driver.failures();
    seen.windows = driver.seen();
    seen.waits = driver.waitsSeen();
    return seen;
}

QStringList TestEndToEnd::listRows() const
{
    QStringList rows;
    const QAbstractItemModel* model = m_kovo->window()->list()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The text of the next job the scheduler captured (one page expected).
QString TestEndToEnd::nextPrintedText()
{
    const QString job = m_environment.cups().waitForJobFile();
    if (job.isEmpty()) {
        qWarning().noquote() << "no job was captured; scheduler log:\n"
                             << m_environment.cups().log();
        return {};
    }
    const QString text = pdfLayoutText(job);
    const int pages = int(text.count(QLatin1Char('\f')));
    if (pages != 1)
        qWarning() << "the captured job has" << pages << "pages";
    return pages == 1 ? text : QString();
}

// Every job the scheduler knows, finished or not, one "lpstat -o" line each.
QStringList TestEndToEnd::schedulerJobs() const
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"),
                 {QStringLiteral("-h"), m_environment.cups().serverPath(), QStringLiteral("-W"),
                  QStringLiteral("all"), QStringLiteral("-o")});
    if (!lpstat.waitForFinished(60000))
        return {QStringLiteral("lpstat did not answer")};
    return QString::fromLocal8Bit(lpstat.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The INI-driven page: five columns, the amounts with the picture "n~R~13.2" under
// "Status", the Hidden texts under "Amount ", the form's "05" in the never-filled column 5,
// and the page texts of the INI file.
void TestEndToEnd::checkPrintWithIniPage(const QString& text)
{
    QVERIFY(!text.isEmpty());
    const QStringList lines = nonBlankLines(text);
    QVERIFY2(lines.contains(QStringLiteral("HEAD....")), qPrintable(text));
    QVERIFY2(lines.filter(QRegularExpression(
                              QStringLiteral("^Invoice No +Recon Date +Status +Amount +Hidden$")))
                     .size() == 1,
             qPrintable(text));
    const QList<InvoiceRecord>& records = m_kovo->demo().InvoiceQueue;
    QCOMPARE(records.size(), 10);
    for (const InvoiceRecord& record : records) {
        const QString amount =
            formatNumberPicture(QStringLiteral("n~R~13.2"), record.Amount).trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^R\\d{1,3}(,\\d{3})*\\.00$"))
                     .match(amount)
                     .hasMatch(),
                 qPrintable(amount));
        const QString line = QStringLiteral("^%1 +%2 +%3 +%4 +05$")
                                 .arg(QRegularExpression::escape(record.InvoiceNo.trimmed()),
                                      QRegularExpression::escape(DATETEXT(record.ReconDate)),
                                      QRegularExpression::escape(amount),
                                      QRegularExpression::escape(record.Hidden.trimmed()));
        QVERIFY2(lines.filter(QRegularExpression(line)).size() == 1,
                 qPrintable(line + QLatin1Char('\n') + text));
    }
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Field - "))).size(), 10);
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^BotLeft +BotRight$"))).size() == 1,
             qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("FOOT....")), qPrintable(text));
}

// The hard-coded page: four columns headed "Invoice No", "Recon Date", "Amount", "cccccc",
// the amounts as plain digits, nothing in a fifth column and no "Hidden" heading.
void TestEndToEnd::checkPrintHardcodedPage(const QString& text)
{
    QVERIFY(!text.isEmpty());
    const QStringList lines = nonBlankLines(text);
    QVERIFY2(lines.contains(QStringLiteral("HEAD....")), qPrintable(text));
    QVERIFY2(
        lines.filter(QRegularExpression(QStringLiteral("^Invoice No +Recon Date +Amount +cccccc$")))
                .size() == 1,
        qPrintable(text));
    const QList<InvoiceRecord>& records = m_kovo->demo().InvoiceQueue;
    QCOMPARE(records.size(), 10);
    for (const InvoiceRecord& record : records) {
        const QString line = QStringLiteral("^%1 +%2 +%3 +%4$")
                                 .arg(QRegularExpression::escape(record.InvoiceNo.trimmed()),
                                      QRegularExpression::escape(DATETEXT(record.ReconDate)),
                                      QString::number(record.Amount),
                                      QRegularExpression::escape(record.Hidden.trimmed()));
        QVERIFY2(lines.filter(QRegularExpression(line)).size() == 1,
                 qPrintable(line + QLatin1Char('\n') + text));
    }
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Field - "))).size(), 10);
    QCOMPARE(countMatches(text, QStringLiteral("R\\d")), 0);
    QCOMPARE(countMatches(text, QStringLiteral("\\d,\\d")), 0);
    QCOMPARE(countMatches(text, QStringLiteral("\\bHidden\\b(?! - )")), 0);
    QCOMPARE(countMatches(text, QStringLiteral("\\b05\\b")), 0);
    QVERIFY(!text.contains(QLatin1String("Status")));
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^BotLeft +BotRight$"))).size() == 1,
             qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("FOOT....")), qPrintable(text));
}

void TestEndToEnd::startUpSeedsTheIniFile()
{
    QVERIFY(!QFile::exists(IniPath));
    startProgram();
    QCOMPARE(readAll(IniPath), SeededFile);
    QVERIFY(m_kovo->window()->isVisible());
}

void TestEndToEnd::startUpKeepsADefinition_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("non-blank Rep0, other keys missing")
        << QByteArray("[Browse the *** File]\r\nRep0=10  Mine\r\n")
        << QByteArray("[Browse the *** File]\r\nRep0=10  Mine\r\n");
    QTest::newRow("blank Rep0") << QByteArray("[Browse the *** File]\nRep0=   \n") << SeededFile;
}

void TestEndToEnd::startUpKeepsADefinition()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(writeFile(IniPath, before));
    startProgram();
    QCOMPARE(readAll(IniPath), after);
    // "Print 1" reads the definition and writes nothing.
    const RunSeen seen = click(5, {Answer::PickCapture, Answer::Exit});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(readAll(IniPath), after);
}

void TestEndToEnd::startUpWhenTheIniFileCannotBeWritten()
{
    // Kovo.Ini is a folder: the seeding is refused (for root as well) and the program goes
    // on; "Print 1" then finds no definition and says so.
    QVERIFY(QDir().mkdir(IniPath));
    startProgram();
    QVERIFY(m_kovo->window()->isVisible());
    QVERIFY(QFileInfo(IniPath).isDir());
    const RunSeen seen = click(5, {Answer::PickCapture, Answer::Message, Answer::Exit});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages,
             QStringList{QStringLiteral(
                 "Print Error|No report properties was found under Browse the *** File")});
    QCOMPARE(listRows().size(), 10);
}

void TestEndToEnd::printWithIni_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("outcome");
    QTest::newRow("Print chosen") << QList<Answer>{Answer::PickCapture, Answer::Print,
                                                   Answer::Message}
                                  << QStringList{PrintedOnCapture} << 1;
    QTest::newRow("Exit chosen") << QList<Answer>{Answer::PickCapture, Answer::Exit}
                                 << QStringList{} << 2;
    // No preview opens: the driver fails the run on any window after the dialog.
    QTest::newRow("selection cancelled")
        << QList<Answer>{Answer::CancelSelection} << QStringList{} << 0;
}

void TestEndToEnd::printWithIni()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(QStringList, messages);
    QFETCH(int, outcome);
    startProgram();
    const QStringList rows = listRows();
    const QStringList jobsBefore = schedulerJobs();
    const qsizetype capturedBefore = m_environment.cups().capturedJobFiles().size();

    const RunSeen seen = click(5, answers);
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages, messages);
    QCOMPARE(privateabi::previewOutcome(), outcome);
    if (outcome == 1) {
        checkPrintWithIniPage(nextPrintedText());
    } else {
        QCOMPARE(schedulerJobs(), jobsBefore);
        QCOMPARE(m_environment.cups().capturedJobFiles().size(), capturedBefore);
    }
    // The window is back, with the same ten rows, and takes input again.
    QVERIFY(!m_kovo->window()->isRunning());
    QVERIFY(m_kovo->window()->isVisible());
    QCOMPARE(listRows(), rows);
    QCOMPARE(readAll(IniPath), SeededFile);
}

void TestEndToEnd::printHardcodedNeverTouchesTheIniFile()
{
    startProgram();
    QVERIFY(QFile::remove(IniPath));
    // No printer selection, no message but the notice: any other window fails the run.
    const RunSeen seen = click(6, {Answer::Print, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages, QStringList{PrintedOnCapture});
    checkPrintHardcodedPage(nextPrintedText());
    QVERIFY(!QFile::exists(IniPath));
    const QStringList entries =
        QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY2(entries.filter(QStringLiteral("kovo"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(entries.join(QLatin1Char(' '))));
}

void TestEndToEnd::printHardcodedAfterPrintWithIni()
{
    startProgram();
    RunSeen seen = click(5, {Answer::PickCapture, Answer::Print, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    checkPrintWithIniPage(nextPrintedText());
    // The INI run's fifth column and its headings are gone in the next run.
    seen = click(6, {Answer::Print, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages, QStringList{PrintedOnCapture});
    checkPrintHardcodedPage(nextPrintedText());
}

void TestEndToEnd::queueThatRefusesJobs()
{
    startProgram();
    const qsizetype capturedBefore = m_environment.cups().capturedJobFiles().size();
    const RunSeen seen = click(5, {Answer::PickRefusing, Answer::Print, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages,
             QStringList{QStringLiteral(
                 "PRINT|Report not printed on:Refusing: Destination \"Refusing\" is not "
                 "accepting jobs.")});
    QCOMPARE(m_environment.cups().capturedJobFiles().size(), capturedBefore);
    QCOMPARE(listRows().size(), 10);
}

// A scheduler that answers late (as under load) keeps the run waiting, with a progress window
// that says so, and the report still prints once it answers: that window is no fault.
void TestEndToEnd::aSlowSchedulerKeepsTheRunWaiting()
{
    startProgram();
    const RunSeen seen =
        click(5, {Answer::PickCapture, Answer::PrintWithTheSchedulerFrozen, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QVERIFY2(seen.waits >= 1, qPrintable(seen.windows.join(QLatin1Char('\n'))));
    const QRegularExpression progress(QStringLiteral(
        "^QProgressDialog: .*\"(Waiting for the printer Capture|Printing page \\d of 1)\"$"));
    QVERIFY2(seen.windows.filter(progress).size() == seen.waits,
             qPrintable(seen.windows.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages, QStringList{PrintedOnCapture});
    QCOMPARE(privateabi::previewOutcome(), 1);
    checkPrintWithIniPage(nextPrintedText());
}

// Copies, two-sided and a page range set in the real dialog reach the queue: of a report of
// four pages, pages 2 and 3 only, three copies, both sides.
void TestEndToEnd::printChoicesOfTheDialogReachTheQueue()
{
    startProgram();
    m_kovo->demo().InvoiceQueue = numberedRecords(FourPagesOfRecords);
    const RunSeen seen = click(5, {Answer::PickDuplexWithChoices, Answer::Print, Answer::Message});
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(QLatin1Char('\n'))));
    QCOMPARE(seen.messages, QStringList{QStringLiteral("PRINT|Report printed on:") + DuplexQueue});
    QCOMPARE(seen.previewPages, 4);

    const QString job = m_environment.cups().waitForJobFile();
    QVERIFY2(!job.isEmpty(), qPrintable(m_environment.cups().log()));
    const CapturedArguments arguments = CupsFixture::capturedArguments(job);
    QCOMPARE(arguments.copies, 3);
    QCOMPARE(arguments.options.value(QStringLiteral("sides")),
             QStringLiteral("two-sided-long-edge"));
    QStringList pages = pdfLayoutText(job).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    QCOMPARE(pages.size(), 2);
    // Page 2 holds the full page of records after page 1's, page 3 the next; what remains
    // fills a fourth page.
    const QList<int> second = recordNumbersOn(pages.at(0));
    const QList<int> third = recordNumbersOn(pages.at(1));
    const int perPage = int(second.size());
    QVERIFY2(perPage > 0, qPrintable(pages.at(0)));
    QCOMPARE(second, consecutive(perPage + 1, perPage));
    QCOMPARE(third, consecutive(2 * perPage + 1, perPage));
    QVERIFY2(FourPagesOfRecords > 3 * perPage && FourPagesOfRecords <= 4 * perPage,
             qPrintable(QStringLiteral("%1 records a page").arg(perPage)));
}

int main(int argc, char** argv)
{
    // Before the application exists, so that nothing has looked at printers yet.
    E2eEnvironment environment;
    const bool ready = environment.start();
    QApplication application(argc, argv);
    TestEndToEnd test(environment, ready);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"

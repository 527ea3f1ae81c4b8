// SPDX-License-Identifier: MIT
// The PDF-file printer: real PDFs read back with poppler, names picked by the program that
// never replace a file, files named by the user, and failures that leave nothing behind.
#include "printing/pdffileprinter.h"
#include "printing/pdfjobwriter.h"
#include "printing/pdftools.h"
#include "printing/printers.h"
#include "support/skipwithout.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace colvane;
using namespace colvane::testing;

namespace {

// Each text line goes 6 mm below the one before, starting 20 mm from the top, so three lines sit
// at 20, 26 and 32 mm. The rule at 15 mm is on the page even when `lines` is empty.
PageDescription pageWith(int pageNumber, const QStringList& lines)
{
    PageDescription page;
    page.pageNumber = pageNumber;
    double yMm = 20;
    for (const QString& line : lines) {
        page.texts.append(PageText{.xMm = 20, .yMm = yMm, .pointSize = 11, .text = line});
        yMm += 6;
    }
    PageRule rule;
    rule.x1Mm = 20;
    rule.y1Mm = 15;
    rule.x2Mm = 180;
    rule.y2Mm = 15;
    page.rules.append(rule);
    return page;
}

// Hidden entries are listed too, so a temporary file left under a dotted name makes the "nothing
// left behind" checks fail. The list is sorted by name, which lets callers compare it with a fixed
// list; a folder that does not exist gives an empty one.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A file that cannot be opened gives an empty array, the same answer as an empty file, so compare
// the result only with content that is not empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The check macros return from this helper only. After a failure here the test is marked as
// failed, but its caller carries on with the next statement.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// `count` pages, each with its own marker line "Marker page <n> of <count>" above a few lines.
QList<PageDescription> markedPages(int count, const QString& extra = {})
{
    QList<PageDescription> pages;
    for (int pageNumber = 1; pageNumber <= count; ++pageNumber) {
        QStringList lines{QStringLiteral("Marker page %1 of %2").arg(pageNumber).arg(count)};
        for (int line = 1; line <= 5; ++line)
            lines.append(QStringLiteral("Line %1 %2").arg(line).arg(extra).trimmed());
        pages.append(pageWith(pageNumber, lines));
    }
    return pages;
}

QString markedPageText(int pageNumber, int count, const QString& extra = {})
{
    QString text = QStringLiteral("Marker page %1 of %2").arg(pageNumber).arg(count);
    for (int line = 1; line <= 5; ++line)
        text += QLatin1Char(' ') + QStringLiteral("Line %1 %2").arg(line).arg(extra).trimmed();
    return text;
}

// Sets an environment variable for one test and restores it afterwards.
class EnvironmentOverride
{
public:
    // The old state is read in the initialisers, before the body changes the variable. Only the
    // pointer `name` is kept, so it must outlive the object, as a string literal does.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        // A null array removes the variable, while an empty array that is not null sets it to an
        // empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // qgetenv() answers with an empty array both for an unset variable and for an empty one,
        // so m_had decides whether to put the value back or remove the variable.
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

// Prints `pages` on `printer`; the job's result.
PrintJobResult printPages(PrinterPort& printer, const QList<PageDescription>& pages,
                          const QString& procedureName = QStringLiteral("Invoices"),
                          const QString& documentName = {})
{
    // The job takes the document name first, the reverse of this function's parameter order; both
    // are strings, so a swap would compile. A job that does not start comes back as a failed
    // result whose reason begins with "start: ", which tells it apart from a failure reported by
    // finish().
    Result<std::unique_ptr<PrintJob>> job = printer.startJob({documentName, procedureName});
    if (!job)
        return {PrintJobResult::Outcome::Failed, 0, QStringLiteral("start: ") + job.error()};
    // The results of addPage() are not looked at here. A failure among the pages has to show in
    // what finish() returns, and the disk-full test relies on that.
    for (const PageDescription& page : pages)
        job.value()->addPage(page);
    return job.value()->finish();
}

// Makes a folder current for one test and goes back afterwards.
class CurrentFolder
{
public:
    // The current folder belongs to the whole process. Declare this object after the QTemporaryDir
    // it enters: locals are destroyed in reverse order, so the old folder is current again before
    // the temporary one is removed.
    explicit CurrentFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Tests that touch the disk make their own QTemporaryDir, so what one leaves cannot
// reach the next; the environment, current folder, size limit and signal handler are shared by the
// process and have to be put back.
class TstPdfPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot before all the others, so the check for the PDF tools comes before
    // any test needs to read a file back.
    void initTestCase() { COLVANE_SKIP_WITHOUT(missingPdfTools()); }

    void writesEveryPageWithItsText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        const auto printer = makePdfFilePrinter(path);
        const PrintJobResult result = printPages(
            *printer,
            {pageWith(1, {QStringLiteral("Invoice list"), QStringLiteral("No 1001 Smith")}),
             pageWith(2, {QStringLiteral("No 1002 Jones")}),
             pageWith(3, {QStringLiteral("Total 3 invoices")})});
        // The reason is compared before the outcome, so that a failed job puts its message in the
        // test log and not just a wrong outcome.
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(result.pages, 3);
        QCOMPARE(pdfPageCount(path), 3);
        // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is about 595.3 x 841.9 points, shown
        // rounded.
        QCOMPARE(pdfPageSize(path), QStringLiteral("595 x 842 pts (A4)"));
        QCOMPARE(pdfPageText(path, 1), QStringLiteral("Invoice list No 1001 Smith"));
        QCOMPARE(pdfPageText(path, 2), QStringLiteral("No 1002 Jones"));
        QCOMPARE(pdfPageText(path, 3), QStringLiteral("Total 3 invoices"));
        // A single entry also shows that no temporary file stayed beside the report, as
        // entriesOf() lists hidden ones.
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});
        QCOMPARE(printer->deviceName(), path);

        // A new file of the user's, not the private temporary file's owner-only mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The struct keyword is needed because stat is also the name of the function called below;
        // the empty braces start the structure zeroed.
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // A new file gets read and write for everybody less the bits in the mask: with a mask of
        // 022 the expected mode is 0644.
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
    }

    // An empty `threads` leaves the thread variable unset for the row, and an empty `title` skips
    // the title check. The page counts include SmallJobPages itself and one more, the two sides of
    // the limit between a small and a large job.
    void largeJobIsJoinedInPageOrder_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("threads");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("title");

        QTest::newRow("150 pages") << 150 << QString() << QString() << QString();
        QTest::newRow("one page over a small job")
            << PdfJobWriter::SmallJobPages + 1 << QString() << QString() << QString();
        QTest::newRow("largest small job")
            << PdfJobWriter::SmallJobPages << QString() << QString() << QString();
        QTest::newRow("400 pages") << 400 << QString() << QString() << QString();
        QTest::newRow("150 pages on one thread") << 150 << "1" << QString() << QString();
        QTest::newRow("non-Latin text")
            << 100 << QString() << QStringLiteral("Žluťoučký kůň € Ωμέγα") << QString();
        // Parentheses, a backslash, "12 0 R" and "3 0 obj" all have a meaning in PDF syntax. The
        // title must come back unchanged and must not be taken for a reference or an object when
        // the large file is put together.
        QTest::newRow("title with PDF syntax")
            << 100 << QString() << QString() << QStringLiteral("Sales (12 0 R) <3 0 obj> \\ 2026");
    }
    void largeJobIsJoinedInPageOrder()
    {
        QFETCH(int, pageCount);
        QFETCH(QString, threads);
        QFETCH(QString, extra);
        QFETCH(QString, title);
        // The object needs a name: an unnamed temporary would restore the variable at the end of
        // this statement, before the job runs. An empty `threads` is turned into a null array,
        // which unsets the variable.
        const EnvironmentOverride override("COLVANE_PDF_THREADS",
                                           threads.isEmpty() ? QByteArray() : threads.toUtf8());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.pdf"));
        const PrintJobResult result =
            printPages(*makePdfFilePrinter(path), markedPages(pageCount, extra),
                       QStringLiteral("Invoices"), title);
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(result.pages, pageCount);
        QCOMPARE(pdfProblems(path), QString());
        QCOMPARE(pdfPageCount(path), pageCount);
        QCOMPARE(pdfPageSize(path), QStringLiteral("595 x 842 pts (A4)"));
        // Both ends and the middle are read back, pages 1, 2, 75, 149 and 150 of a job of 150.
        // Each page carries its own number, so a part joined in the wrong place shows as a wrong
        // marker.
        for (const int pageNumber : {1, 2, pageCount / 2, pageCount - 1, pageCount})
            QCOMPARE(pdfPageText(path, pageNumber), markedPageText(pageNumber, pageCount, extra));
        QVERIFY(pdfEmbeddedFontCount(path) >= 1);
        if (!title.isEmpty())
            QCOMPARE(pdfTitle(path), title);
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("large.pdf")});
    }

    // Page files handed to the job are read where the job builds them (its workers past the
    // first pages); a damaged one is left out and reported with its reason, whichever thread
    // read it, and the others keep their order. Every other page stores its marker as a
    // page-count picture, which is resolved for the report's count given with the file.
    void pageFilesReadByTheJob_data()
    {
        QTest::addColumn<QString>("threads");
        QTest::newRow("every core") << QString();
        QTest::newRow("one thread") << "1";
        QTest::newRow("two workers") << "2";
    }
    void pageFilesReadByTheJob()
    {
        QFETCH(QString, threads);
        const EnvironmentOverride override("COLVANE_PDF_THREADS",
                                           threads.isEmpty() ? QByteArray() : threads.toUtf8());
        constexpr int Count = 150;
        // The list must stay in ascending order, since it is compared with the keys of a QMap,
        // which come out sorted.
        const QList<int> damaged{20, 100, 120}; // one among the first pages, two past them
        QTemporaryDir dir;
        QStringList files;
        const QList<PageDescription> pages = markedPages(Count);
        for (int n = 1; n <= Count; ++n) {
            files.append(dir.filePath(QStringLiteral("%1.cvp").arg(n)));
            PageDescription page = pages.at(n - 1);
            // Even pages store #p and #n in place of the numbers. With the count of 150 handed to
            // addPageFile(), page 2 has to print "Marker page 2 of 150", the same text as if it
            // were stored plainly and without the leading p.
            if (n % 2 == 0) {
                page.texts.first().text = QStringLiteral("pMarker page #p of #n");
                page.texts.first().pageCount = true;
            }
            QVERIFY(writePageFile(files.last(), page));
            if (damaged.contains(n)) {
                // ReadWrite keeps the content, where WriteOnly would empty the file. Overwriting
                // the last three bytes leaves the size as it was, so the checksum is what has to
                // give the damage away. The file closes at the end of this block, before the job
                // reads it.
                QFile file(files.last());
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.seek(file.size() - 3));
                QVERIFY(file.write("xyz") == 3);
            }
        }
        const QString path = dir.filePath(QStringLiteral("read.pdf"));
        // The printer is a temporary that ends with this statement, so the job has to work on
        // without the printer that started it.
        Result<std::unique_ptr<PrintJob>> job =
            makePdfFilePrinter(path)->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY(job);
        std::mutex mutex;
        QMap<int, QString> lost;
        for (int n = 1; n <= Count; ++n)
            QVERIFY(job.value()->addPageFile(
                files.at(n - 1),
                [&, n](const QString& reason) {
                    // The callback runs on whichever thread read the page file, so two of them may
                    // want to insert at the same time.
                    const std::lock_guard<std::mutex> lock(mutex);
                    lost.insert(n, reason);
                },
                Count));
        // `lost` is read below without the mutex. That is right only once every page has been
        // dealt with and no callback can still run, so this call must come before the comparison.
        job.value()->settlePages();
        QCOMPARE(lost.keys(), damaged);
        for (const QString& reason : std::as_const(lost))
            QVERIFY2(reason.contains(QStringLiteral("is damaged: the checksum does not match")),
                     qPrintable(reason));
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        // Three of the 150 pages are damaged, which leaves 147.
        QCOMPARE(result.pages, Count - int(damaged.size()));
        QCOMPARE(pdfProblems(path), QString());
        QCOMPARE(pdfPageCount(path), Count - int(damaged.size()));
        QCOMPARE(pdfPageText(path, 2), markedPageText(2, Count));
        QCOMPARE(pdfPageText(path, 19), markedPageText(19, Count));
        // Pages after a lost one move up. With 20 gone, page 20 of the file is report page 21;
        // with 100 gone as well, file page 99 is report page 101 and file page 100 is 102. After
        // all three, file page 147 is report page 150.
        QCOMPARE(pdfPageText(path, 20), markedPageText(21, Count));
        QCOMPARE(pdfPageText(path, 99), markedPageText(101, Count));
        QCOMPARE(pdfPageText(path, 100), markedPageText(102, Count));
        QCOMPARE(pdfPageText(path, Count - 3), markedPageText(Count, Count));
    }

    // The file does not depend on how many threads build the pages, nor on which of them
    // (a worker, or the writing thread while it waits for the oldest page) built each one:
    // pages far past the in-order window, handed over as pages and as page files.
    void bytesDoNotDependOnTheThreads_data()
    {
        QTest::addColumn<QString>("threads");
        QTest::newRow("two workers") << "2";
        QTest::newRow("every core") << QString();
    }
    void bytesDoNotDependOnTheThreads()
    {
        QFETCH(QString, threads);
        constexpr int Count = 600;
        QTemporaryDir dir;
        const QList<PageDescription> pages = markedPages(Count, QStringLiteral("Ωμέγα"));
        QStringList files;
        for (int n = 1; n <= Count; ++n) {
            files.append(dir.filePath(QStringLiteral("%1.cvp").arg(n)));
            QVERIFY(writePageFile(files.last(), pages.at(n - 1)));
        }
        // Both runs get the same fixed time, so that a reading of the clock cannot make their
        // bytes differ.
        const QDateTime when(QDate(2026, 12, 19), QTime(10, 0));
        // Prints the same 600 pages with the given thread setting and returns the file's bytes.
        // The check macros return without a value and cannot be used in a lambda that returns one,
        // so a failure comes back as an empty array. The thread setting is restored when the
        // lambda returns.
        const auto print = [&](const QByteArray& threadCount, const QString& name) {
            const EnvironmentOverride override("COLVANE_PDF_THREADS", threadCount);
            const QString path = dir.filePath(name);
            Result<std::unique_ptr<PrintJob>> job = makePdfFilePrinter(path)->startJob(
                {QString(), QStringLiteral("Invoices"), PrintChoices(), when});
            if (!job)
                return QByteArray();
            for (int n = 1; n <= Count; ++n) {
                // Odd pages are handed over as descriptions and even ones as page files, so both
                // ways in are mixed throughout the job.
                if (n % 2)
                    job.value()->addPage(pages.at(n - 1));
                else
                    job.value()->addPageFile(files.at(n - 1), [](const QString&) {});
            }
            if (job.value()->finish().outcome != PrintJobResult::Outcome::Printed)
                return QByteArray();
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray one = print("1", QStringLiteral("one.pdf"));
        // Without this check two failed runs would both return empty arrays and pass as equal.
        QVERIFY(!one.isEmpty());
        const QByteArray many =
            print(threads.isEmpty() ? QByteArray() : threads.toUtf8(), QStringLiteral("many.pdf"));
        QVERIFY(many == one);
        // Equal bytes only show that the two runs agree; the last page's text shows that they also
        // hold the right content in the right place.
        QCOMPARE(pdfPageText(dir.filePath(QStringLiteral("many.pdf")), Count),
                 markedPageText(Count, Count, QStringLiteral("Ωμέγα")));
    }

    // The form starts jobs with an empty document name; the job is then named after the run's
    // procedure, so the file's title shows which report it is.
    void documentNameIsTheProcedureName_data()
    {
        QTest::addColumn<QString>("documentName");
        QTest::addColumn<QString>("procedureName");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("title");
        QTest::newRow("procedure name") << ""
                                        << "Browse the *** File" << 2 << "Browse the *** File";
        // A document name of blanks counts as empty, and the procedure name that takes its place
        // loses its outer blanks.
        QTest::newRow("blanks trimmed") << " "
                                        << "  Invoices " << 1 << "Invoices";
        QTest::newRow("document name first") << "Statement"
                                             << "Invoices" << 1 << "Statement";
        // One page more than a small job may have, so that the title is also checked on a file
        // built the large way.
        QTest::newRow("large job")
            << ""
            << "Sales 2026" << PdfJobWriter::SmallJobPages + 1 << "Sales 2026";
    }
    void documentNameIsTheProcedureName()
    {
        QFETCH(QString, documentName);
        QFETCH(QString, procedureName);
        QFETCH(int, pageCount);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("named.pdf"));
        const PrintJobResult result = printPages(*makePdfFilePrinter(path), markedPages(pageCount),
                                                 procedureName, documentName);
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(pdfTitle(path), title);
    }

    void largeJobKeepsEveryPagesShape()
    {
        // Portrait and landscape pages alternate in runs that cross batch boundaries.
        QList<PageDescription> pages = markedPages(130);
        // Runs of seven: pages 1 to 7 stay portrait, 8 to 14 become landscape, 15 to 21 are
        // portrait again, and so on.
        for (qsizetype i = 0; i < pages.size(); ++i)
            if ((i / 7) % 2 == 1)
                pages[i].paperMm = pages[i].paperMm.transposed();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mixed.pdf"));
        QCOMPARE(printPages(*makePdfFilePrinter(path), pages).outcome,
                 PrintJobResult::Outcome::Printed);
        QCOMPARE(pdfProblems(path), QString());
        QCOMPARE(pdfPageCount(path), 130);
        for (const int pageNumber : {1, 8, 64, 71, 130}) {
            QCOMPARE(pdfPageText(path, pageNumber), markedPageText(pageNumber, 130));
            // The same rule counted from page number 1: page 8 gives 7 / 7 = 1 and page 64 gives
            // 63 / 7 = 9, both odd and so landscape; page 71 gives 10 and page 130 gives 18, both
            // even and so portrait.
            QCOMPARE(pdfPageSizeOf(path, pageNumber), ((pageNumber - 1) / 7) % 2
                                                          ? QStringLiteral("842 x 595 pts (A4)")
                                                          : QStringLiteral("595 x 842 pts (A4)"));
        }
    }

    void drawingThreadsFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("threads");
        // The expected number is worked out from the machine the test runs on and is never below
        // one.
        const int ideal = std::max(1, QThread::idealThreadCount());
        QTest::newRow("unset") << QByteArray() << ideal;
        QTest::newRow("one") << QByteArray("1") << 1;
        // The number of cores is the upper limit, so on a machine with a single core even "2"
        // gives one thread.
        QTest::newRow("two") << QByteArray("2") << std::min(2, ideal);
        QTest::newRow("more than the cores") << QByteArray("100000") << ideal;
        // Zero and text that is not a number do not stop the job; they count as if the variable
        // were not set.
        QTest::newRow("zero") << QByteArray("0") << ideal;
        QTest::newRow("not a number") << QByteArray("many") << ideal;
    }
    void drawingThreadsFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, threads);
        const EnvironmentOverride override("COLVANE_PDF_THREADS", value);
        QCOMPARE(PdfJobWriter::drawingThreads(), threads);
    }

    // Memory that runs out while a page is read and built fails the job with the system's
    // reason; nothing escapes a worker (a page file that cannot be read reports it to a
    // callback that here runs out of memory itself), and the process lives.
    void outOfMemoryFailsTheJob()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pdf"));
        const auto printer = makePdfFilePrinter(path);
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY(job);
        // The pages go past the small job limit, so the page file added after them is handled in a
        // large job.
        for (const PageDescription& page : markedPages(PdfJobWriter::SmallJobPages + 40))
            QVERIFY(job.value()->addPage(page));
        // The file does not exist, so the job calls back with the reason, and the callback throws
        // on whichever thread made the call. The return value is left unchecked because the
        // failure is expected from finish().
        job.value()->addPageFile(dir.filePath(QStringLiteral("missing.cvp")),
                                 [](const QString&) { throw std::bad_alloc(); });
        // This has to return normally although the callback threw; the exception becomes the job's
        // failure, which finish() then reports.
        job.value()->settlePages();
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
        QCOMPARE(
            result.reason,
            QStringLiteral("The PDF file %1 cannot be written: Cannot allocate memory.").arg(path));
        QCOMPARE(entriesOf(dir.path()), QStringList());
    }

    // The folder appears under the file's name only after the job has started and taken its 150
    // pages, so the check made at the start has passed and finish() has to notice. The folder must
    // stay as it is, with nothing added in it or beside it.
    void destinationTakenDuringALargeJobFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("taken.pdf"));
        const auto printer = makePdfFilePrinter(path);
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY(job);
        for (const PageDescription& page : markedPages(150))
            QVERIFY(job.value()->addPage(page));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
        const PrintJobResult result = job.value()->finish();
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
        QCOMPARE(result.reason,
                 QStringLiteral("The PDF file %1 cannot be written: Is a directory.").arg(path));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("taken.pdf")});
        QCOMPARE(entriesOf(path), QStringList());
    }

    // A path given by the user is overwritten, unlike a name picked by the program. One entry
    // holding the new text shows that the old file was replaced and not kept under another name.
    void namedFileReplacesWhatIsThere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("named.pdf"));
        writeFile(path, "an older file");
        const auto printer = makePdfFilePrinter(path);
        QCOMPARE(printer->deviceName(), path);
        const PrintJobResult result =
            printPages(*printer, {pageWith(1, {QStringLiteral("Fresh")})});
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(pdfPageText(path, 1), QStringLiteral("Fresh"));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("named.pdf")});
    }

    // The device name is absolute and tidied as soon as the printer is made: "out/../rel.pdf"
    // becomes rel.pdf in the current folder, although no folder "out" exists. Nothing is printed
    // here.
    void relativeNameIsTheCurrentFolders()
    {
        QTemporaryDir dir;
        const CurrentFolder current(dir.path());
        const auto printer = makePdfFilePrinter(QStringLiteral("out/../rel.pdf"));
        QCOMPARE(printer->deviceName(), QDir(dir.path()).filePath(QStringLiteral("rel.pdf")));
    }

    // A name in `existing` that ends in a slash stands for a folder; the others are files. The
    // expected name is the plain one if it is free, and otherwise the one with the lowest free
    // number, counted from 2.
    void pickedNameNeverReplacesAFile_data()
    {
        QTest::addColumn<QString>("procedureName");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("written");

        QTest::newRow("free") << "Invoices" << QStringList{} << "Invoices.pdf";
        QTest::newRow("taken once")
            << "Invoices" << QStringList{"Invoices.pdf"} << "Invoices (2).pdf";
        QTest::newRow("taken twice")
            << "Invoices" << QStringList{"Invoices.pdf", "Invoices (2).pdf"} << "Invoices (3).pdf";
        QTest::newRow("gap is used")
            << "Invoices" << QStringList{"Invoices.pdf", "Invoices (3).pdf"} << "Invoices (2).pdf";
        QTest::newRow("folder of that name")
            << "Invoices" << QStringList{"Invoices.pdf/"} << "Invoices (2).pdf";
        // The outer blanks and leading dots go and each slash becomes an underscore, so the name
        // cannot lead out of the current folder.
        QTest::newRow("unsafe name") << " ../Sales/2026 " << QStringList{} << "_Sales_2026.pdf";
        QTest::newRow("empty name") << "" << QStringList{"report.pdf"} << "report (2).pdf";
    }
    void pickedNameNeverReplacesAFile()
    {
        QFETCH(QString, procedureName);
        QFETCH(QStringList, existing);
        QFETCH(QString, written);

        QTemporaryDir dir;
        const CurrentFolder current(dir.path());
        for (const QString& name : existing) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                writeFile(dir.filePath(name), "keep me: " + name.toUtf8());
        }
        // Made without a path, the printer can name only its folder. Once a job has printed,
        // deviceName() gives the file that was written, as checked further down.
        const auto printer = makePdfFilePrinter();
        QCOMPARE(printer->deviceName(), QStringLiteral("PDF file in ") + dir.path());
        const PrintJobResult result =
            printPages(*printer, {pageWith(1, {QStringLiteral("Picked")})}, procedureName);
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Printed);
        QCOMPARE(printer->deviceName(), dir.filePath(written));
        QCOMPARE(pdfPageText(dir.filePath(written), 1), QStringLiteral("Picked"));
        // Every file that was there must still hold its own name as content, so an overwritten one
        // would be found out.
        for (const QString& name : existing)
            if (!name.endsWith(QLatin1Char('/')))
                QCOMPARE(contentOf(dir.filePath(name)), "keep me: " + name.toUtf8());
        // The folder should hold what was there, less the slashes that mark folders, plus the new
        // file. Sorting matches the order of entriesOf(): "Invoices (2).pdf" comes before
        // "Invoices.pdf" because a blank sorts before a dot.
        QStringList expected = existing;
        for (QString& name : expected)
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        expected.append(written);
        expected.sort();
        QCOMPARE(entriesOf(dir.path()), expected);
    }

    void safeFileBaseName_data()
    {
        QTest::addColumn<QString>("procedureName");
        QTest::addColumn<QString>("baseName");

        QTest::newRow("plain") << "MYWIN"
                               << "MYWIN";
        QTest::newRow("blanks trimmed") << "  Invoice list  "
                                        << "Invoice list";
        QTest::newRow("slashes") << "a/b\\c"
                                 << "a_b_c";
        // The tab and the line feed each become one underscore, just as slashes do.
        QTest::newRow("control characters") << QStringLiteral("tab\there\nnew") << "tab_here_new";
        QTest::newRow("leading dots") << "..hidden"
                                      << "hidden";
        // Dropping the leading dots leaves nothing, so the fallback name "report" is used, as for
        // an empty or blank name.
        QTest::newRow("only dots") << "..."
                                   << "report";
        QTest::newRow("dot dot slash") << "../x"
                                       << "_x";
        QTest::newRow("empty") << ""
                               << "report";
        QTest::newRow("blank") << "   "
                               << "report";
        QTest::newRow("accents kept")
            << QStringLiteral("Fakturace č. 5") << QStringLiteral("Fakturace č. 5");
    }
    void safeFileBaseName()
    {
        QFETCH(QString, procedureName);
        QFETCH(QString, baseName);
        QCOMPARE(pdfFileBaseName(procedureName), baseName);
    }

    // The 99 characters take 396 bytes in UTF-8 and the name is cut at 200, which is exactly 50 of
    // them. Each is also two units in a QString, so a cut at an arbitrary unit or byte could split
    // one and spoil the name.
    void longNameIsCutByWholeCharacters()
    {
        // 99 characters of four UTF-8 bytes each would pass the file system's 255-byte limit.
        const QString emoji = QStringLiteral("\U0001F600");
        QString name;
        for (int i = 0; i < 99; ++i)
            name += emoji;
        const QString base = pdfFileBaseName(name);
        QCOMPARE(base.toUtf8().size(), 200);
        QCOMPARE(base, emoji.repeated(50));

        QTemporaryDir dir;
        const CurrentFolder current(dir.path());
        const auto printer = makePdfFilePrinter();
        QCOMPARE(printPages(*printer, {pageWith(1, {QStringLiteral("x")})}, name).outcome,
                 PrintJobResult::Outcome::Printed);
        // With its extension the name takes 204 bytes, which leaves room below 255 for a number
        // such as " (2)".
        QCOMPARE(entriesOf(dir.path()), QStringList{base + QStringLiteral(".pdf")});
    }

    void unusableDestinationFailsAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("reasonEnd");

        QTest::newRow("under a plain file") << "plain/out.pdf"
                                            << "Not a directory.";
        QTest::newRow("missing folder") << "missing/out.pdf"
                                        << "No such file or directory.";
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory.";
    }
    // These destinations must be refused by startJob() itself, before any page is drawn. The
    // folder's listing is taken beforehand and compared afterwards, so the plain file and the
    // folder have to be there still, with nothing beside them.
    void unusableDestinationFailsAndLeavesNothing()
    {
        QFETCH(QString, relativePath);
        QFETCH(QString, reasonEnd);

        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("plain")), "a plain file");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QStringList before = entriesOf(dir.path());
        const QString path = dir.filePath(relativePath);

        const auto printer = makePdfFilePrinter(path);
        Result<std::unique_ptr<PrintJob>> job =
            printer->startJob({QString(), QStringLiteral("Invoices")});
        QVERIFY(!job);
        QCOMPARE(job.error(),
                 QStringLiteral("The PDF file %1 cannot be written: %2").arg(path, reasonEnd));
        QCOMPARE(entriesOf(dir.path()), before);
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("folder"))), QStringList());
        QCOMPARE(printer->deviceName(), path);
    }

    // The same 300 pages meet a limit of 16 KB and one of 100 KB, so that writing fails at an
    // earlier and at a later point of a large job.
    void fullDiskFailsAndLeavesNothing_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("limitKb");
        QTest::newRow("small job") << 40 << 16;
        QTest::newRow("large job, early") << 300 << 16;
        QTest::newRow("large job, late") << 300 << 100;
    }
    void fullDiskFailsAndLeavesNothing()
    {
        QFETCH(int, pageCount);
        QFETCH(int, limitKb);
        // A file size limit makes writes fail as a full disk would (EFBIG instead of ENOSPC).
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pdf"));
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // A write past the size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write returns an error instead, and the job can report it.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, to 16384 bytes in the 16 KB rows. The hard limit stays
        // as it was, because an ordinary process could not raise it again.
        small.rlim_cur = rlim_t(limitKb) * 1024;

        QList<PageDescription> pages;
        for (int pageNumber = 1; pageNumber <= pageCount; ++pageNumber) {
            QStringList lines;
            for (int line = 0; line < 40; ++line)
                lines.append(QStringLiteral("Page %1 line %2 with some words on it")
                                 .arg(pageNumber)
                                 .arg(line));
            pages.append(pageWith(pageNumber, lines));
        }
        const auto printer = makePdfFilePrinter(path);
        // The limit holds for every file the process writes, so it is set only now that the pages
        // and the printer are ready.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // Check nothing between here and the restoring of the limit and the handler: a failing
        // macro returns from the test at once and would leave both changed for the tests that
        // follow.
        const PrintJobResult result = printPages(*printer, pages);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
        QCOMPARE(result.reason,
                 QStringLiteral("The PDF file %1 cannot be written: File too large.").arg(path));
        QCOMPARE(entriesOf(dir.path()), QStringList());
    }

    void abandonedOrDroppedJobLeavesNothing_data()
    {
        QTest::addColumn<bool>("abandon");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("abandon()") << true << 2;
        QTest::newRow("job destroyed unfinished") << false << 2;
        QTest::newRow("abandon() in a large job") << true << 300;
        QTest::newRow("large job destroyed unfinished") << false << 300;
    }
    // Both ways of giving up must clean up: calling abandon(), and destroying a job that never
    // finished. Neither calls finish().
    void abandonedOrDroppedJobLeavesNothing()
    {
        QFETCH(bool, abandon);
        QFETCH(int, pageCount);
        QTemporaryDir dir;
        const auto printer = makePdfFilePrinter(dir.filePath(QStringLiteral("never.pdf")));
        {
            // The inner block ends the job's life before the folder is listed, so whatever its
            // destructor removes is gone by then.
            Result<std::unique_ptr<PrintJob>> job =
                printer->startJob({QString(), QStringLiteral("Invoices")});
            QVERIFY(job);
            for (const PageDescription& page : markedPages(pageCount))
                QVERIFY(job.value()->addPage(page));
            if (abandon) {
                job.value()->abandon();
                // An abandoned job takes no more pages and says so by returning false.
                QVERIFY(!job.value()->addPage(pageWith(3, {QStringLiteral("three")})));
            }
        }
        QCOMPARE(entriesOf(dir.path()), QStringList());
    }

    // A job that gets no pages starts normally and fails in finish(): the reason is expected
    // without the "start: " that printPages() puts before an error from startJob().
    void jobWithoutPagesWritesNoFile()
    {
        QTemporaryDir dir;
        const auto printer = makePdfFilePrinter(dir.filePath(QStringLiteral("empty.pdf")));
        const PrintJobResult result = printPages(*printer, {});
        QCOMPARE(result.outcome, PrintJobResult::Outcome::Failed);
        QCOMPARE(result.reason, QStringLiteral("The report has no pages to print."));
        QCOMPARE(entriesOf(dir.path()), QStringList());
    }

    // Swapping the paper's width and height is all that makes a page landscape. The size reads
    // back with the width first, so 842 x 595 shows that the page was neither turned nor fitted
    // onto portrait paper.
    void landscapePageKeepsItsShape()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.pdf"));
        PageDescription page = pageWith(1, {QStringLiteral("Wide")});
        page.paperMm = page.paperMm.transposed();
        QCOMPARE(printPages(*makePdfFilePrinter(path), {page}).outcome,
                 PrintJobResult::Outcome::Printed);
        QCOMPARE(pdfPageSize(path), QStringLiteral("842 x 595 pts (A4)"));
    }
};

// Provides main(), which creates the application object and runs the test class. As the class with
// Q_OBJECT is defined in a source file, its moc output has to be included after it.
QTEST_MAIN(TstPdfPrinter)
#include "tst_pdfprinter.moc"

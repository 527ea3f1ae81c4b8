// SPDX-License-Identifier: MIT
// The INI-driven demo run through the real colvane-run, read back from its PDF: where every
// text of the A4 page stands (word boxes from pdftotext, in form millimetres, to 0.5 mm), the
// same page through a private CUPS queue, a queue that refuses the job, and a long report's
// pages. Each run gets its own working, configuration and runtime folders.
#include "printing/pdftools.h"
#include "support/colvanerun.h"
#include "support/cupsfixture.h"
#include "support/demoini.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace colvane::testing;

namespace {

// Handed to every run as --now, so results do not depend on the day of the test.
const QString Now = QStringLiteral("2026-12-17 09:05:07");
// Has to be the same day as in Now; dateText() counts back from it.
const QDate Today(2026, 12, 17);
const QString Procedure = QStringLiteral("Browse the *** File");
const QString CaptureQueue = QStringLiteral("Capture");
// The name also stands written out in the reason that refusingQueue() expects, so both change
// together.
const QString RefusingQueue = QStringLiteral("Refusing");
const QString DuplexQueue = QStringLiteral("Duplex");

// One form millimetre is drawn as 1/25 inch; PDF user space is in points of 1/72 inch.
constexpr double FormMmPerPoint = 25.0 / 72.0;
// Applies to the top and to the compared edge separately. Detail lines are 4 mm apart, so a word
// cannot be taken for its neighbour on the next line.
constexpr double ToleranceMm = 0.5;
// Two outputs of the same pages may differ by rounding only.
constexpr double SameBoxToleranceMm = 0.01;
// How far pdftotext's word top (yMin) lies below the control's top, subtracted from yMin.
// pdftotext puts yMin one ascent above the baseline, taking the /Ascent of the font
// descriptor that Qt writes (Liberation Serif, regular and bold: 0.891 em), not the top of its
// /FontBBox (0.981 and 1.008 em); the renderer puts the baseline the face's own ascent, the
// same 0.891 em, below the control's top. So the two tops coincide: measured 0.001 mm at 10 mm
// to 0.03 mm at 272 mm, the rest being Qt's A4 media box of 595 x 842 pt (the sheet is
// scaled by 1.0001 down and 0.9995 across, 0.09 mm at the right edge).
constexpr double WordTopBelowControlTopMm = 0.0;

// runDriver() writes this text as Kovo.Ini into the working folder, where the script's .Ini call
// looks for it.
const QString IniText = QString::fromLatin1(colvane::testsupport::DemoIniText);

// A word with its box in form millimetres, measured from the sheet's top left corner with y
// growing downwards.
struct Word
{
    QString text;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
};

using Run = ColvaneRunResult; // progress events left out of its events

// Which horizontal position of a word is compared. TopOnly is for words whose place across the
// page is not tested.
enum class Edge { Left, Right, Centre, TopOnly };

// The result of one printed demo run. Look at `why` first: when it holds text, the run or the
// read-back stopped early and the page count and words may be incomplete.
struct Output
{
    QString why; // empty when the run and its read-back worked
    Run run;
    QString pdf;
    int pages = -1;
    // Index 0 is page 1. A page is added only after it has been read without error.
    QList<QList<Word>> words; // by pageIndex
};

// Pads with blanks and also cuts: at 10 characters "Field - 1" gains one blank, "Field - 10" fits
// and "Field - 100" becomes "Field - 10".
QString blankPadded(const QString& text, int characters)
{
    return text.leftJustified(characters, QLatin1Char(' '), true);
}

// The amount as the picture n~R~13.2 shows it: "R", groups of three, ".00", 13 characters.
QString amountText(qint64 amount)
{
    QString digits = QString::number(amount);
    // Going from right to left keeps the positions still to come valid while commas are inserted.
    // 1000000 becomes 1000,000 and then 1,000,000, which with "R" and ".00" fills the 13
    // characters exactly; 123456 gives R123,456.00 after two blanks.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return (QStringLiteral("R") + digits + QStringLiteral(".00")).rightJustified(13);
}

qint64 amountOf(int recordNumber)
{
    // Five amounts repeat, so record 6 has that of record 1. Record numbers start at 1; 0 would
    // index before the array.
    static const qint64 amounts[] = {123456, 10000, 999999, 1000000, 456789};
    return amounts[(recordNumber - 1) % 5];
}

QString invoiceText(int recordNumber)
{
    return blankPadded(QStringLiteral("Field - %1").arg(recordNumber), 10);
}

QString hiddenText(int recordNumber)
{
    // "Hidden - 1" already has 10 characters, so record 10 is cut to the same text as record 1.
    // Expectations have to be built from this function and not from the record number.
    return blankPadded(QStringLiteral("Hidden - %1").arg(recordNumber), 10);
}

QString dateText(int recordNumber)
{
    // Record 1 is dated one day before Today, 16 Dec 2026, and each further record a day earlier.
    return Today.addDays(-recordNumber).toString(QStringLiteral("dd MMM yyyy"));
}

// One script line: a compact JSON array and its newline. QJsonDocument does the escaping, so texts
// with backslashes or quotes can be passed as they are.
QByteArray callLine(const QStringList& items)
{
    QJsonArray array;
    for (const QString& item : items)
        array.append(item);
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

// The calls of the INI-driven demo run over `records` records, Print chosen in the preview.
QByteArray demoScript(int records)
{
    // The script sets no column positions itself. The .Ini call comes before the first field, then
    // each record sends four fields and .Print ends its line. The fifth column gets no field.
    QByteArray script = callLine({QStringLiteral(".Open"), Procedure});
    script += callLine({QStringLiteral(".Ini"), QStringLiteral(".\\Kovo.Ini")});
    for (int n = 1; n <= records; ++n) {
        script += callLine({QStringLiteral(".Fld"), invoiceText(n), QStringLiteral("1")});
        script += callLine({QStringLiteral(".Fld"), dateText(n), QStringLiteral("2")});
        script += callLine({QStringLiteral(".Fld"), amountText(amountOf(n)), QStringLiteral("3")});
        script += callLine({QStringLiteral(".Fld"), hiddenText(n), QStringLiteral("4")});
        script += callLine({QStringLiteral(".Print")});
    }
    for (const char* method : {".Preview", ".Flush", ".Close"})
        script += callLine({QString::fromLatin1(method)});
    return script;
}

// The word boxes of one page (pageNumber from 1), in form millimetres from the sheet's corner.
std::optional<QList<Word>> wordsOfPage(const QString& pdf, int pageNumber)
{
    // Tells a page that could not be read (nullopt) from a page without words (an empty list).
    bool ok = false;
    const QList<PdfWord> found = pdfWords(pdf, pageNumber, &ok);
    if (!ok)
        return std::nullopt;
    QList<Word> words;
    for (const PdfWord& w : found)
        words.append({w.text, w.xMin * FormMmPerPoint,
                      w.yMin * FormMmPerPoint - WordTopBelowControlTopMm, w.xMax * FormMmPerPoint,
                      w.yMax * FormMmPerPoint});
    return words;
}

// Used in failure messages only; three decimals show how far a position is beyond the tolerance.
QString describe(const Word& w)
{
    return QStringLiteral("\"%1\" left %2 right %3 top %4")
        .arg(w.text)
        .arg(w.leftMm, 0, 'f', 3)
        .arg(w.rightMm, 0, 'f', 3)
        .arg(w.topMm, 0, 'f', 3);
}

// For TopOnly the result, 0, has no meaning; placementFault() does not ask for it then.
double edgeOf(const Word& w, Edge edge)
{
    switch (edge) {
    case Edge::Left:
        return w.leftMm;
    case Edge::Right:
        return w.rightMm;
    case Edge::Centre:
        return (w.leftMm + w.rightMm) / 2;
    case Edge::TopOnly:
        break;
    }
    return 0;
}

// Empty when a word `text` stands with its top at `topMm` and its `edge` at `edgeMm`;
// otherwise what was found instead.
QString placementFault(const QList<Word>& words, const QString& text, Edge edge, double edgeMm,
                       double topMm)
{
    // A word such as "05" stands on every detail line, so one fitting box is enough. Boxes with
    // the same text at other places are collected for the message.
    QStringList candidates;
    for (const Word& w : words) {
        if (w.text != text)
            continue;
        const bool topOk = std::abs(w.topMm - topMm) <= ToleranceMm;
        // TopOnly accepts any position across the page, and edgeMm is then ignored.
        const bool edgeOk =
            edge == Edge::TopOnly || std::abs(edgeOf(w, edge) - edgeMm) <= ToleranceMm;
        if (topOk && edgeOk)
            return {};
        candidates << describe(w);
    }
    return QStringLiteral("no \"%1\" at edge %2, top %3; found: %4")
        .arg(text)
        .arg(edgeMm)
        .arg(topMm)
        .arg(candidates.isEmpty() ? QStringLiteral("none") : candidates.join(QStringLiteral("; ")));
}

// Sorting frees the comparison from the order in which pdftotext lists the words, while repeated
// words still have to occur the right number of times.
QStringList sortedTexts(const QList<Word>& words)
{
    QStringList texts;
    for (const Word& w : words)
        texts << w.text;
    texts.sort();
    return texts;
}

// Blanks from padding vanish: the amount "   R10,000.00" is one word, as pdftotext sees it.
QStringList wordsOf(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The events of the one-page demo run printed on `printer` (the PDF file's path or the queue).
QStringList printedEvents(const QString& printer)
{
    // The events have to come in this order, with progress events already taken out by
    // runDriver(). `printer` goes into the JSON text unescaped, so it must hold no quote or
    // backslash.
    return {
        R"({"event":"printer-selection","title":"Select Printer - you can abort while previewing","answer":"accept"})",
        R"({"event":"preview","pages":1,"answer":"print"})",
        QStringLiteral(R"({"event":"print-job","printer":"%1","pages":1,"ok":true})").arg(printer),
        QStringLiteral(
            R"({"event":"message","caption":"PRINT","icon":"printer","text":"Report printed on:%1"})")
            .arg(printer),
        R"({"event":"notify","texts":["Browse the *** File","Report","Printed:0"]})",
    };
}

// Every word a page of the demo run shows, for records first..last (from 1).
QStringList expectedPageWords(int pageNumber, int first, int last)
{
    // Six fixed words, seven words of headings and eleven words a record: three each for invoice,
    // date and hidden text, one for the amount and the "05" of the column without a field. Records
    // 1 to 10 give 6 + 7 + 110 = 123 words.
    QStringList words = {QStringLiteral("HEAD...."),  QStringLiteral("Page"),
                         QString::number(pageNumber), QStringLiteral("BotLeft"),
                         QStringLiteral("BotRight"),  QStringLiteral("FOOT....")};
    words << wordsOf(QStringLiteral("Invoice No Recon Date Status Amount Hidden"));
    for (int n = first; n <= last; ++n)
        words << wordsOf(invoiceText(n)) << wordsOf(dateText(n)) << wordsOf(amountText(amountOf(n)))
              << wordsOf(hiddenText(n)) << QStringLiteral("05");
    // The same sort as in sortedTexts(), so that the two lists can be compared directly.
    words.sort();
    return words;
}

} // namespace

// Lets Edge be used as a column type in the table of pageLayout().
Q_DECLARE_METATYPE(Edge)

class TestDemoRunOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void demoRunEvents();
    void pageLayout_data();
    void pageLayout();
    void pageWords();
    void cupsJobEqualsPdfFile();
    void refusingQueue();
    void chosenCopiesSidesAndPagesReachTheQueue_data();
    void chosenCopiesSidesAndPagesReachTheQueue();
    void longReportPages();

private:
    Run runDriver(const QStringList& arguments, const QByteArray& script, const QString& server);
    Output printDemo(int records, const QStringList& printerArguments, const QString& pdfPath,
                     const QString& server, const QString& jobsWatched);
    QString startCups();
    const Output& pdfOutput();
    const Output& cupsOutput();

    // Empty when the PDF tools are there; otherwise the text with which cases that read a PDF are
    // skipped.
    QString m_missing;
    std::unique_ptr<CupsFixture> m_cups;
    QString m_cupsWhy; // why the CUPS cases cannot run, once tried
    // Remembers the attempt, not its success, so a scheduler that would not start is not tried
    // again for each row.
    bool m_cupsTried = false;
    // This and m_cupsJob are filled on first use and then shared, so the many rows of pageLayout()
    // need one run for each kind of output and not one each.
    std::optional<Output> m_pdf;
    std::optional<Output> m_cupsJob;
    // Keeps folders until the test object goes away, because the PDFs in them are read after the
    // run. Holding pointers keeps references to a folder valid while the vector grows.
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

void TestDemoRunOutput::initTestCase()
{
    // A failure here makes Qt Test leave out all cases. A missing program is therefore an error,
    // while missing PDF tools only skip the cases that need them.
    QVERIFY2(QFileInfo(colvaneRunPath()).isExecutable(),
             qPrintable(colvaneRunPath() + " is not built"));
    m_missing = missingPdfTools();
}

Run TestDemoRunOutput::runDriver(const QStringList& arguments, const QByteArray& script,
                                 const QString& server)
{
    Run result;
    // The working folder outlives the call, as output with a relative name would land there. The
    // configuration and runtime folders are deleted on return.
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    const QTemporaryDir& work = *m_folders.back();
    QTemporaryDir config;
    QTemporaryDir runtime;
    if (!work.isValid() || !config.isValid() || !runtime.isValid()) {
        result.errors = QStringLiteral("no temporary folder");
        return result;
    }
    QFile ini(work.filePath(QStringLiteral("Kovo.Ini")));
    // flush() brings out errors of the buffered write, such as a full disk, before the program
    // reads the file.
    if (!ini.open(QIODevice::WriteOnly) || ini.write(IniText.toUtf8()) < 0 || !ini.flush()) {
        result.errors = QStringLiteral("cannot write ") + ini.fileName();
        return result;
    }
    ini.close();

    ColvaneRunFolders folders{work.path(), config.path(), runtime.path(), server};
    result = runColvaneRun(arguments + QStringList{QStringLiteral("--now"), Now}, script, folders);
    // The number of progress events is not fixed. Without them whole event lists can be compared,
    // and positions such as events.at(2) are reliable.
    result.events.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String(R"({"event":"progress")"));
    });
    return result;
}

// Runs the demo script; the PDF read back is `pdfPath`, or the next job the private
// scheduler captures when `jobsWatched` is set.
Output TestDemoRunOutput::printDemo(int records, const QStringList& printerArguments,
                                    const QString& pdfPath, const QString& server,
                                    const QString& jobsWatched)
{
    Output out;
    // Every demo run chooses Print in the preview; the caller adds the printer and its options.
    out.run = runDriver(printerArguments +
                            QStringList{QStringLiteral("--preview"), QStringLiteral("print")},
                        demoScript(records), server);
    // Any status but 0 ends here, so a case that expects a failed job has to call runDriver()
    // itself, as refusingQueue() does.
    if (out.run.exitCode != 0) {
        out.why = QStringLiteral("colvane-run ended with %1: %2")
                      .arg(out.run.exitCode)
                      .arg(out.run.errors);
        return out;
    }
    // Only whether jobsWatched is empty counts here. When it is set, m_cups must already be
    // running, because the job file comes from there.
    out.pdf = jobsWatched.isEmpty() ? pdfPath : m_cups->waitForJobFile();
    if (out.pdf.isEmpty()) {
        out.why = QStringLiteral("no job was captured; events:\n") + out.run.events.join(u'\n');
        return out;
    }
    out.pages = pdfPageCount(out.pdf);
    for (int pageNumber = 1; pageNumber <= out.pages; ++pageNumber) {
        std::optional<QList<Word>> words = wordsOfPage(out.pdf, pageNumber);
        if (!words) {
            // A page that cannot be read ends the read-back, and `why` names the page.
            out.why =
                QStringLiteral("pdftotext cannot read page %1 of %2").arg(pageNumber).arg(out.pdf);
            return out;
        }
        out.words.append(*words);
    }
    return out;
}

const Output& TestDemoRunOutput::pdfOutput()
{
    if (!m_pdf) {
        // The PDF gets a kept folder of its own, and its full path is also the printer name in the
        // events.
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        const QString pdf = m_folders.back()->filePath(QStringLiteral("out.pdf"));
        const QString noServer = m_folders.back()->filePath(QStringLiteral("no-cups.sock"));
        // Ten records fit on one page, which pageLayout() and pageWords() rely on.
        m_pdf = printDemo(10, {QStringLiteral("--pdf"), pdf}, pdf, noServer, {});
    }
    return *m_pdf;
}

// Empty when the private scheduler runs with its two queues.
QString TestDemoRunOutput::startCups()
{
    if (m_cupsTried)
        return m_cupsWhy;
    // Set before the attempt, so that a failure counts as tried as well.
    m_cupsTried = true;
    m_cups = std::make_unique<CupsFixture>();
    // The chain stops at the first step that fails, and error() is read right after it. A queue
    // has to be added before it can be told to reject jobs.
    if (!m_cups->start() || !m_cups->addQueue(CaptureQueue) || !m_cups->addQueue(RefusingQueue) ||
        !m_cups->rejectJobs(RefusingQueue) || !m_cups->addDuplexQueue(DuplexQueue))
        m_cupsWhy = m_cups->error();
    return m_cupsWhy;
}

const Output& TestDemoRunOutput::cupsOutput()
{
    // Needs startCups() to have succeeded, since m_cups is used unchecked;
    // SKIP_OR_FAIL_WITHOUT_CUPS has to come first in the calling case.
    if (!m_cupsJob)
        m_cupsJob = printDemo(10, {QStringLiteral("--printer"), CaptureQueue}, {},
                              m_cups->serverPath(), m_cups->folder());
    return *m_cupsJob;
}

// QSKIP returns from the function it stands in, so this has to be used directly in a test function
// and not in a helper.
#define SKIP_WITHOUT_PDF_TOOLS()                                                                   \
    if (!m_missing.isEmpty())                                                                      \
    QSKIP(qPrintable(m_missing))

// Missing CUPS programs skip the case, but a scheduler that is installed and does not start fails
// it. The do/while makes the macro a single statement, so it can follow an if without braces, and
// keeps its two names local.
#define SKIP_OR_FAIL_WITHOUT_CUPS()                                                                \
    do {                                                                                           \
        if (const QString missing = CupsFixture::missingTools(); !missing.isEmpty())               \
            QSKIP(qPrintable(missing));                                                            \
        const QString why = startCups();                                                           \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                  \
    } while (false)

void TestDemoRunOutput::demoRunEvents()
{
    SKIP_WITHOUT_PDF_TOOLS();
    const Output& out = pdfOutput();
    QVERIFY2(out.why.isEmpty(), qPrintable(out.why));
    QCOMPARE(out.run.events, printedEvents(out.pdf));
    QCOMPARE(out.pages, 1);
}

void TestDemoRunOutput::pageLayout_data()
{
    QTest::addColumn<QString>("output"); // "pdf": --pdf FILE; "cups": the captured CUPS job
    QTest::addColumn<QString>("word");
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<double>("edgeMm"); // sheet millimetres
    QTest::addColumn<double>("topMm");

    struct Row
    {
        QString name;
        QString word;
        Edge edge;
        double edgeMm;
        double topMm;
    };
    // Centred texts are expected at the middle of their field: (20 + 193) / 2 = 106.5.
    QList<Row> rows = {
        {"head text centred across 20..193", "HEAD....", Edge::Centre, 106.5, 10},
        {"page number word", "Page", Edge::TopOnly, 0, 17},
        {"page number ends at 197", "1", Edge::Right, 197, 17},
        {"heading 1", "Invoice", Edge::Left, 21, 30},
        {"heading 2", "Recon", Edge::Left, 60, 30},
        {"heading 3", "Status", Edge::Left, 100, 30},
        {"heading 4 stays at 120", "Amount", Edge::Left, 140, 30},
        {"heading 5", "Hidden", Edge::Left, 170, 30},
        {"left text starts at 20", "BotLeft", Edge::Left, 20, 267},
        {"right text ends at 193", "BotRight", Edge::Right, 193, 267},
        {"foot text centred", "FOOT....", Edge::Centre, 106.5, 272},
    };
    for (int n = 1; n <= 10; ++n) {
        const double top = 40 + 4 * (n - 1);
        const QString line = QStringLiteral("line %1: ").arg(n);
        // Taken from the text as cut to 10 characters: for record 10 this is "1", not "10".
        const QString lastHiddenWord = wordsOf(hiddenText(n)).last();
        // The date is placed by its first word, the two digits of the day. The amount is checked
        // for its line only.
        rows << Row{line + "field 1", "Field", Edge::Left, 21, top}
             << Row{line + "field 2", dateText(n).left(2), Edge::Left, 60, top}
             << Row{line + "field 3", wordsOf(amountText(amountOf(n))).last(), Edge::TopOnly, 0,
                    top}
             << Row{line + "field 4 ends at its decimal stop 130 + 20", lastHiddenWord, Edge::Right,
                    150, top}
             << Row{line + "placeholder of column 5", "05", Edge::Left, 170, top};
    }
    // The same 61 positions are expected from both outputs: 11 fixed ones and 5 on each of 10
    // lines. The prefix keeps the row names apart.
    for (const char* output : {"pdf", "cups"})
        for (const Row& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(output), r.name)))
                << QString::fromLatin1(output) << r.word << r.edge << r.edgeMm << r.topMm;
}

void TestDemoRunOutput::pageLayout()
{
    QFETCH(QString, output);
    QFETCH(QString, word);
    QFETCH(Edge, edge);
    QFETCH(double, edgeMm);
    QFETCH(double, topMm);
    SKIP_WITHOUT_PDF_TOOLS();
    // Only the rows of the CUPS job need the scheduler; the PDF rows run without it.
    if (output == QLatin1String("cups"))
        SKIP_OR_FAIL_WITHOUT_CUPS();
    const Output& out = output == QLatin1String("cups") ? cupsOutput() : pdfOutput();
    QVERIFY2(out.why.isEmpty(), qPrintable(out.why));
    // Also makes sure that words.first() below has a page to return.
    QCOMPARE(out.pages, 1);
    const QString fault = placementFault(out.words.first(), word, edge, edgeMm, topMm);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDemoRunOutput::pageWords()
{
    SKIP_WITHOUT_PDF_TOOLS();
    const Output& out = pdfOutput();
    QVERIFY2(out.why.isEmpty(), qPrintable(out.why));
    QCOMPARE(out.pages, 1);
    QCOMPARE(sortedTexts(out.words.first()), expectedPageWords(1, 1, 10));
    // The sorted words cannot show that the number stands right after "Page"; the raw text does.
    const QString text = pdfPageRawText(out.pdf, 1);
    QVERIFY2(text.contains(QLatin1String("Page 1")), qPrintable(text));
}

void TestDemoRunOutput::cupsJobEqualsPdfFile()
{
    SKIP_WITHOUT_PDF_TOOLS();
    SKIP_OR_FAIL_WITHOUT_CUPS();
    const Output& job = cupsOutput();
    QVERIFY2(job.why.isEmpty(), qPrintable(job.why));
    QCOMPARE(job.run.events, printedEvents(CaptureQueue));
    QCOMPARE(job.pages, 1);

    const Output& file = pdfOutput();
    QVERIFY2(file.why.isEmpty(), qPrintable(file.why));
    const QList<Word>& printed = job.words.first();
    const QList<Word>& filed = file.words.first();
    // Equal sizes make the index below valid in both lists.
    QCOMPARE(printed.size(), filed.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const Word& a = printed.at(i);
        const Word& b = filed.at(i);
        // Both PDFs are read by the same tool, so words are compared by position in the list, with
        // all four sides of the box.
        const bool same = a.text == b.text && std::abs(a.leftMm - b.leftMm) <= SameBoxToleranceMm &&
                          std::abs(a.rightMm - b.rightMm) <= SameBoxToleranceMm &&
                          std::abs(a.topMm - b.topMm) <= SameBoxToleranceMm &&
                          std::abs(a.bottomMm - b.bottomMm) <= SameBoxToleranceMm;
        QVERIFY2(same, qPrintable(QStringLiteral("word %1: printed %2, PDF file %3")
                                      .arg(i)
                                      .arg(describe(a), describe(b))));
    }
}

void TestDemoRunOutput::refusingQueue()
{
    SKIP_OR_FAIL_WITHOUT_CUPS();
    // The scheduler is shared with the other cases and may already have captured jobs, so the
    // count is compared before and after.
    const qsizetype capturedBefore = m_cups->capturedJobFiles().size();
    const Run r = runDriver({QStringLiteral("--printer"), RefusingQueue,
                             QStringLiteral("--preview"), QStringLiteral("print")},
                            demoScript(10), m_cups->serverPath());
    QCOMPARE(r.exitCode, 1); // a refused job
    // The quotes in the reason have to be escaped below, because the events are compared as JSON
    // text. replace() changes its string, hence the copies.
    const QString reason = QStringLiteral("Destination \"Refusing\" is not accepting jobs.");
    const QStringList expected = {
        R"({"event":"printer-selection","title":"Select Printer - you can abort while previewing","answer":"accept"})",
        R"({"event":"preview","pages":1,"answer":"print"})",
        QStringLiteral(R"({"event":"print-job","printer":"%1","pages":1,"ok":false,"reason":"%2"})")
            .arg(RefusingQueue, QString(reason).replace(u'"', QLatin1String("\\\""))),
        QStringLiteral(
            R"({"event":"message","caption":"PRINT","icon":"stop","text":"Report not printed on:%1: %2"})")
            .arg(RefusingQueue, QString(reason).replace(u'"', QLatin1String("\\\""))),
        R"({"event":"notify","texts":["Browse the *** File","Report","Printed:0"]})",
    };
    QCOMPARE(r.events, expected);
    for (const QString& event : r.events)
        QVERIFY2(!event.contains(QLatin1String("Report printed on:")), qPrintable(event));
    QCOMPARE(m_cups->capturedJobFiles().size(), capturedBefore);
}

void TestDemoRunOutput::chosenCopiesSidesAndPagesReachTheQueue_data()
{
    QTest::addColumn<QString>("printer"); // a CUPS queue, or "pdf"
    QTest::addColumn<int>("copies");      // as the queue's backend got them
    QTest::addColumn<QString>("sides");
    QTest::newRow("two-sided queue") << DuplexQueue << 3 << "two-sided-long-edge";
    // A PDF file has no backend that receives arguments, so 0 and the empty text are placeholders
    // that the case does not compare.
    QTest::newRow("PDF file: the pages once") << "pdf" << 0 << "";
}

void TestDemoRunOutput::chosenCopiesSidesAndPagesReachTheQueue()
{
    QFETCH(QString, printer);
    QFETCH(int, copies);
    QFETCH(QString, sides);
    SKIP_WITHOUT_PDF_TOOLS();
    const bool toPdf = printer == QStringLiteral("pdf");
    if (!toPdf)
        SKIP_OR_FAIL_WITHOUT_CUPS();
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    const QString pdf = m_folders.back()->filePath(QStringLiteral("chosen.pdf"));
    // Three copies of pages 2 to 3, two-sided. On the command line the value is two-long; in the
    // event and at the queue it reads two-sided-long-edge.
    const QStringList choices = {QStringLiteral("--copies"),     QStringLiteral("3"),
                                 QStringLiteral("--sides"),      QStringLiteral("two-long"),
                                 QStringLiteral("--page-range"), QStringLiteral("2-3")};
    const Output out =
        toPdf ? printDemo(200, QStringList{QStringLiteral("--pdf"), pdf} + choices, pdf,
                          m_folders.back()->filePath(QStringLiteral("no-cups.sock")), {})
              : printDemo(200, QStringList{QStringLiteral("--printer"), printer} + choices, {},
                          m_cups->serverPath(), m_cups->folder());
    QVERIFY2(out.why.isEmpty(), qPrintable(out.why));
    // Pages 2 and 3 of the four, in order: their texts are those of the whole report's.
    QCOMPARE(out.pages, 2);
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    const QString whole = m_folders.back()->filePath(QStringLiteral("whole.pdf"));
    // The same 200 records printed without choices serve as the reference: page 1 of the selection
    // must read like page 2 here, and page 2 like page 3.
    const Output all = printDemo(200, {QStringLiteral("--pdf"), whole}, whole,
                                 m_folders.back()->filePath(QStringLiteral("no-cups.sock")), {});
    QVERIFY2(all.why.isEmpty(), qPrintable(all.why));
    QCOMPARE(all.pages, 4);
    QCOMPARE(pdfPageText(out.pdf, 1), pdfPageText(whole, 2));
    QCOMPARE(pdfPageText(out.pdf, 2), pdfPageText(whole, 3));
    const QString device = toPdf ? pdf : printer;
    // Index 2 follows the printer selection and the preview. The event names the chosen copies and
    // sides for the PDF file as well.
    QCOMPARE(
        out.run.events.at(2),
        QStringLiteral(
            R"({"event":"print-job","printer":"%1","pages":2,"copies":3,"sides":"two-sided-long-edge","pageRange":"2-3","ok":true})")
            .arg(device));
    if (toPdf)
        return;
    // Read by way of the captured job's file, these are the values that reached the queue's
    // backend, not merely those the event reports.
    const CapturedArguments arguments = CupsFixture::capturedArguments(out.pdf);
    QCOMPARE(arguments.copies, copies);
    QCOMPARE(arguments.options.value(QStringLiteral("sides")), sides);
}

void TestDemoRunOutput::longReportPages()
{
    SKIP_WITHOUT_PDF_TOOLS();
    constexpr int Records = 200;
    // 215 / 4 = 53.75, and only whole lines are printed. 200 records then need three full pages
    // (159 lines) and a fourth with 41.
    constexpr int LinesPerPage = 53; // 215 mm of detail area, 4 mm a line
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    const QString pdf = m_folders.back()->filePath(QStringLiteral("long.pdf"));
    const Output out = printDemo(Records, {QStringLiteral("--pdf"), pdf}, pdf,
                                 m_folders.back()->filePath(QStringLiteral("no-cups.sock")), {});
    QVERIFY2(out.why.isEmpty(), qPrintable(out.why));
    QCOMPARE(out.pages, 4);
    QCOMPARE(out.run.events.at(1),
             QStringLiteral(R"({"event":"preview","pages":4,"answer":"print"})"));
    for (int pageIndex = 0; pageIndex < out.pages; ++pageIndex) {
        const int pageNumber = pageIndex + 1;
        // On the fourth page first is 3 * 53 + 1 = 160, and last is 200, since min() stops the 212
        // of a full page at the number of records.
        const int first = pageIndex * LinesPerPage + 1;
        const int last = std::min(Records, first + LinesPerPage - 1);
        const QList<Word>& words = out.words.at(pageIndex);
        // Compares the whole page, so a record lost or repeated at a page break fails on the page
        // where it happens.
        QCOMPARE(sortedTexts(words), expectedPageWords(pageNumber, first, last));
        QVERIFY2(
            pdfPageRawText(pdf, pageNumber).contains(QStringLiteral("Page %1").arg(pageNumber)),
            qPrintable(pdfPageRawText(pdf, pageNumber)));
        // The headings have to stand at the same place on each page, not just on the first.
        for (const auto& [word, x] :
             {std::pair{"Invoice", 21.0}, std::pair{"Recon", 60.0}, std::pair{"Status", 100.0},
              std::pair{"Amount", 140.0}, std::pair{"Hidden", 170.0}}) {
            const QString fault =
                placementFault(words, QString::fromLatin1(word), Edge::Left, x, 30);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("page %1: ").arg(pageNumber) + fault));
        }
        // The last line shows that the lines start again at 40 mm and keep their distance: 40 + 4
        // * 52 = 248 mm on a full page and 40 + 4 * 40 = 200 mm on the fourth.
        const QString lastLine =
            placementFault(words, QStringLiteral("05"), Edge::Left, 170, 40 + 4 * (last - first));
        QVERIFY2(lastLine.isEmpty(),
                 qPrintable(QStringLiteral("page %1: ").arg(pageNumber) + lastLine));
    }
}

QTEST_GUILESS_MAIN(TestDemoRunOutput)
#include "tst_demorun_output.moc"

// SPDX-License-Identifier: MIT
// The parts of colvane-run without the process: script lines, options, the event lines
// and the print-job events of the recording printer.
#include "capi/eventline.h"
#include "capi/recordingprinter.h"
#include "tools/runoptions.h"
#include "tools/scriptline.h"

#include <QJsonArray>
#include <QtTest>

using namespace colvane;

namespace {
// Keeps an absent value apart from an empty one: nullopt gives the bare word omitted, an empty
// string gives a pair of quotes. The text between the quotes is not escaped, so a"b shows as "a"b"
// and the expected strings must be written that way.
QString shown(const std::optional<QString>& text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("omitted");
}

// Accepts each page and answers finish() with the result fixed at construction. It does not count
// pages, so a page number in that result is whatever the test put there.
class ScriptedJob : public PrintJob
{
public:
    explicit ScriptedJob(PrintJobResult result) : m_result(std::move(result)) {}
    bool addPage(const PageDescription&) override { return true; }
    PrintJobResult finish() override { return m_result; }
    void abandon() override {}

private:
    PrintJobResult m_result;
};

// Set startError and result before startJob() is called: a non-empty startError makes the start
// fail with that text, otherwise the new job gets its own copy of result, and later changes to the
// field do not reach it.
class ScriptedPrinter : public PrinterPort
{
public:
    QString startError;
    PrintJobResult result;
    QString deviceName() const override { return QStringLiteral("Queue-7"); }
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest&) override
    {
        if (!startError.isEmpty())
            return Result<std::unique_ptr<PrintJob>>::failure(startError);
        // Held as a pointer to the base type, so that the return below needs only the one
        // conversion into Result.
        std::unique_ptr<PrintJob> job = std::make_unique<ScriptedJob>(result);
        return job;
    }
};
} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once per row, so a row's name is
// what a failure report shows. In printJobEvents() the row name also steers the test.
class TestBatchParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scriptLine_data();
    void scriptLine();
    void options_data();
    void options();
    void eventMemberOrder();
    void printChoiceOptions_data();
    void printChoiceOptions();
    void printJobEvents_data();
    void printJobEvents();
};

// The expected text has one more form than its column comment lists: an empty string means that
// the outcome is not pinned, and scriptLine() then checks only that both parsers agree.
void TestBatchParts::scriptLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected"); // "skip", "call ..." or "malformed: why"

    // The carriage return counts as blank, so an empty line of a script with CRLF line ends is
    // skipped and not reported as malformed.
    QTest::newRow("blank") << QByteArray("   \r") << "skip";
    // Blanks may stand before the #, and the well-formed call behind it must not be run.
    QTest::newRow("comment") << QByteArray("  # [\".Open\"]") << "skip";
    QTest::newRow("method only") << QByteArray("[\".Print\"]") << "call \".Print\" omitted omitted";
    // A null in third place gives the same result as leaving the item out, as "blanks between
    // items" shows with its two-item array.
    QTest::newRow("null is omitted")
        << QByteArray("[\".Open\",\"R\",null]") << "call \".Open\" \"R\" omitted";
    // The counterpart of the null row: an empty string is a value that was given, so it must
    // arrive as "" and not as omitted. The CRLF after the array is accepted too.
    QTest::newRow("empty text") << QByteArray("[\".Open\",\"R\",\"\"]\r\n")
                                << "call \".Open\" \"R\" \"\"";
    QTest::newRow("escapes and UTF-8") << QByteArray("[\".Fld\",\"a\\\"b \xc3\xa9\",\"1\"]")
                                       << "call \".Fld\" \"a\"b \u00e9\" \"1\"";
    QTest::newRow("object") << QByteArray("{\"m\":1}")
                            << "malformed: a JSON array of 1 to 3 strings or nulls is expected";
    QTest::newRow("empty array") << QByteArray("[]")
                                 << "malformed: the array has 0 items; 1 to 3 are expected";
    QTest::newRow("four items") << QByteArray("[\"a\",\"b\",\"c\",\"d\"]")
                                << "malformed: the array has 4 items; 1 to 3 are expected";
    // Items are counted from 1 in the messages, so the 10 after the method is item 2. Numbers are
    // refused, not turned into text.
    QTest::newRow("number") << QByteArray("[\".XPos\",10,\"1\"]")
                            << "malformed: item 2 is neither a string nor null";
    // Null stands for an omitted parameter only; the method in first place has to be a string.
    QTest::newRow("null method") << QByteArray("[null]")
                                 << "malformed: the method (item 1) must be a string";
    QTest::newRow("nested array") << QByteArray("[\".Open\",\"R\",[\"x\"]]")
                                  << "malformed: item 3 is neither a string nor null";
    QTest::newRow("not JSON") << QByteArray("[\".Open\"") << "malformed: not valid JSON";
    QTest::newRow("bare string")
        << QByteArray("\".Open\"")
        << "malformed: a JSON array of 1 to 3 strings or nulls is expected";
    QTest::newRow("unicode escapes") << QByteArray(R"([".Fld","\u00e9\ud83d\ude00\/\\",null])")
                                     << "call \".Fld\" \"\u00e9\U0001F600/\\\" omitted";
    QTest::newRow("blanks between items")
        << QByteArray("[ \".Open\" ,\t\"R\" ]  ") << "call \".Open\" \"R\" omitted";
    // Blanks after the closing bracket are fine, as in the row before, but other text makes the
    // whole line malformed even though the array itself is complete.
    QTest::newRow("trailing text") << QByteArray("[\".Print\"] x") << "malformed: not valid JSON";
    // Lines the one-pass reader leaves to the full parser: only the agreement is checked.
    QTest::newRow("lone surrogate") << QByteArray(R"([".Fld","\ud800x"])") << "";
    QTest::newRow("invalid UTF-8") << QByteArray("[\".Fld\",\"\xff\xfe\"]") << "";
    // The bytes C0 AF are a two-byte spelling of "/" (2F), which UTF-8 forbids because one byte is
    // enough.
    QTest::newRow("overlong UTF-8") << QByteArray("[\".Fld\",\"\xc0\xaf\"]") << "";
    QTest::newRow("raw tab in a text") << QByteArray("[\".Fld\",\"a\tb\"]") << "";
    QTest::newRow("NUL escape") << QByteArray(R"([".Fld","a\u0000b"])")
                                << "malformed: item 2 holds U+0000 (\\u0000), which no builder "
                                   "text can hold";
    // The raw tab in item 2 sends the line to the full parser, so this row checks that the U+0000
    // message, with the right item number, comes from that path as well. The tab itself is not
    // what gets reported.
    QTest::newRow("NUL escape, full parser")
        << QByteArray("[\".Fld\",\"a\tb\",\"1\\u0000\"]")
        << "malformed: item 3 holds U+0000 (\\u0000), which no builder text can hold";
    QTest::newRow("raw NUL in a text")
        << QByteArray("[\".Fld\",\"a\0b\"]", 12)
        << "malformed: the line holds a raw NUL byte, which JSON does not allow";
    // The length is given because QByteArray would otherwise stop at the first NUL: the array
    // takes 10 bytes and the NUL is the eleventh. Without it the row would hold a plain valid
    // call.
    QTest::newRow("raw NUL after the array")
        << QByteArray("[\".Print\"]\0", 11)
        << "malformed: the line holds a raw NUL byte, which JSON does not allow";
    QTest::newRow("unknown escape") << QByteArray(R"([".Fld","\q"])") << "";
}

// Turns the parsed line into one text so that a single comparison covers the kind, the three
// values and the error wording, then runs both readers on the same bytes.
void TestBatchParts::scriptLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const ScriptLine parsed = parseScriptLine(line);
    QString got;
    switch (parsed.kind) {
    case ScriptLine::Kind::Skip:
        got = QStringLiteral("skip");
        break;
    case ScriptLine::Kind::Call:
        got = QStringLiteral("call ") + shown(parsed.call.method) + QLatin1Char(' ') +
              shown(parsed.call.param2) + QLatin1Char(' ') + shown(parsed.call.param3);
        break;
    case ScriptLine::Kind::Malformed:
        got = QStringLiteral("malformed: ") + parsed.why;
        break;
    }
    if (expected == QLatin1String("malformed: not valid JSON"))
        QVERIFY2(got.startsWith(expected), qPrintable(got)); // the parser's own wording follows
    else if (!expected.isEmpty())
        QCOMPARE(got, expected);

    // The one-pass reader and the full JSON parser agree on every line.
    ScriptLineParser fast;
    // A second parser object keeps the two sets of items side by side, so they can be compared
    // after both have run.
    ScriptLineParser slow;
    const ScriptLineParser::Kind fastKind = fast.parse(line);
    // Pointer and size are passed together, so bytes after an embedded NUL still belong to the
    // line.
    QCOMPARE(slow.parseSlowly(line.constData(), size_t(line.size())), fastKind);
    if (fastKind == ScriptLineParser::Kind::Malformed)
        QCOMPARE(fast.why(), slow.why());
    // The kind is tested in the loop condition, so items are read only after a successful call
    // line. Three covers the method and its two parameters.
    for (int i = 0; fastKind == ScriptLineParser::Kind::Call && i < 3; ++i) {
        // Presence is compared first: QCOMPARE leaves the function on a mismatch, so once fast has
        // an item the slow pointer used below is not null either. The contents are then compared
        // by size, not up to a NUL.
        QCOMPARE(fast.item(i) != nullptr, slow.item(i) != nullptr);
        if (fast.item(i))
            QCOMPARE(QByteArray(fast.item(i), qsizetype(fast.itemSize(i))),
                     QByteArray(slow.item(i), qsizetype(slow.itemSize(i))));
    }
}

// The summary lists the settings in a fixed order with nothing after the equals sign for one not
// given. The "none" row therefore also pins the defaults, accept and exit.
void TestBatchParts::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // summary or "error: why"

    QTest::newRow("none") << QStringList{} << "accept exit printer= pdf= pages= now= script=";
    // Mixes both spellings, "--name value" and "--name=value", and ends with the one argument that
    // is not an option, which becomes the script file.
    QTest::newRow("all") << QStringList{"--printer-dialog",
                                        "cancel",
                                        "--preview=print",
                                        "--pdf",
                                        "out.pdf",
                                        "--pages",
                                        "kept",
                                        "--now",
                                        "2026-12-17 09:05:07",
                                        "script.jsonl"}
                         << "cancel print printer= pdf=out.pdf pages=kept now=2026-12-17 09:05:07 "
                            "script=script.jsonl";
    // A lone "-" is taken as the script name although it starts with a dash, whereas "-x" further
    // down is an unknown option.
    QTest::newRow("cups printer, stdin") << QStringList{"--printer", "Office", "-"}
                                         << "accept exit printer=Office pdf= pages= now= script=";
    QTest::newRow("help") << QStringList{"--help"} << "help";
    QTest::newRow("bad dialog answer")
        << QStringList{"--printer-dialog", "maybe"}
        << "error: --printer-dialog takes accept or cancel, not \"maybe\"";
    QTest::newRow("bad preview answer")
        << QStringList{"--preview=later"} << "error: --preview takes print or exit, not \"later\"";
    QTest::newRow("missing value") << QStringList{"--pdf"} << "error: --pdf needs a value";
    // The text has the right shape but month 13, so the value must be checked as a real date and
    // not just by its pattern.
    QTest::newRow("bad date")
        << QStringList{"--now", "2026-13-01 00:00:00"}
        << "error: --now takes a local date and time as \"YYYY-MM-DD HH:MM:SS\", "
           "not \"2026-13-01 00:00:00\"";
    QTest::newRow("unknown option") << QStringList{"--colour"} << "error: unknown option --colour";
    QTest::newRow("short option") << QStringList{"-x"} << "error: unknown option -x";
    QTest::newRow("printer and pdf") << QStringList{"--printer", "A", "--pdf", "b.pdf"}
                                     << "error: --printer and --pdf cannot be used together";
    QTest::newRow("two scripts") << QStringList{"a", "b"}
                                 << "error: only one script file can be given";
}

// The error is looked at first, because the options may be read only when parsing succeeded, and
// help comes before the summary. All values go into a single arg() call, so a "%1" inside a file
// name would not be replaced in turn.
void TestBatchParts::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto parsed = parseRunOptions(arguments);
    QString got;
    if (!parsed.ok())
        got = QStringLiteral("error: ") + parsed.error();
    else if (parsed->help)
        got = QStringLiteral("help");
    else
        got = QStringLiteral("%1 %2 printer=%3 pdf=%4 pages=%5 now=%6 script=%7")
                  .arg(QString::fromLatin1(parsed->acceptPrinterSelection ? "accept" : "cancel"),
                       QString::fromLatin1(parsed->printInPreview ? "print" : "exit"),
                       parsed->cupsPrinter, parsed->pdfFile, parsed->value("pages"),
                       parsed->value("now"), parsed->scriptFile);
    QCOMPARE(got, expected);
}

// In the expected text, 0 and - stand for options that were not given; printChoiceOptions() puts
// them in.
void TestBatchParts::printChoiceOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // copies, sides, page range; or "error: why"

    QTest::newRow("none") << QStringList{} << "0 - -";
    QTest::newRow("all three") << QStringList{"--copies", "3", "--sides=two-long", "--page-range",
                                              "2-3"}
                               << "3 two-long 2-3";
    // The range is handed on exactly as typed, "7, 1-3", with neither its order nor its blank
    // changed.
    QTest::newRow("one-sided, a range as a person writes it")
        << QStringList{"--sides", "one", "--page-range", "7, 1-3"} << "0 one 7, 1-3";
    QTest::newRow("short edge") << QStringList{"--sides", "two-short"} << "0 two-short -";
    // An explicit 0 is an error, unlike the 0 in the "none" row, which only marks the option as
    // absent.
    QTest::newRow("no copies") << QStringList{"--copies", "0"}
                               << "error: --copies takes a number from 1 to 9999, not \"0\"";
    QTest::newRow("copies not a number")
        << QStringList{"--copies=three"}
        << "error: --copies takes a number from 1 to 9999, not \"three\"";
    QTest::newRow("unknown sides") << QStringList{"--sides", "both"}
                                   << "error: --sides takes one, two-long or two-short, not "
                                      "\"both\"";
    // A value of blanks alone counts as no pages, so it gets the error instead of being passed on
    // as a range.
    QTest::newRow("an empty range")
        << QStringList{"--page-range", " "} << "error: --page-range needs the pages, as \"1-3, 7\"";
}

void TestBatchParts::printChoiceOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto parsed = parseRunOptions(arguments);
    const QString got =
        !parsed.ok()
            ? QStringLiteral("error: ") + parsed.error()
            : QStringLiteral("%1 %2 %3")
                  .arg(parsed->value("copies").isEmpty() ? QStringLiteral("0")
                                                         : parsed->value("copies"),
                       parsed->value("sides").isEmpty() ? QStringLiteral("-")
                                                        : parsed->value("sides"),
                       parsed->value("page-range").isEmpty() ? QStringLiteral("-")
                                                             : parsed->value("page-range"));
    QCOMPARE(got, expected);
}

// QJsonObject keeps its members sorted by key, so the order written in these cases is lost and
// eventLine() has to set the order itself. Sorted keys would put "answer" before "event" and
// "title"; the expected line has event, title, answer. In the last case, alpha and zeta follow
// event alphabetically.
void TestBatchParts::eventMemberOrder()
{
    const QList<QPair<QJsonObject, QByteArray>> cases = {
        {{{"text", "Unknow method:\"x\""},
          {"icon", "stop"},
          {"caption", "PRINT"},
          {"event", "message"}},
         R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:\"x\""})"},
        {{{"answer", "accept"}, {"title", "T"}, {"event", "printer-selection"}},
         R"({"event":"printer-selection","title":"T","answer":"accept"})"},
        {{{"answer", "print"}, {"pages", 12}, {"event", "preview"}},
         R"({"event":"preview","pages":12,"answer":"print"})"},
        {{{"texts", QJsonArray{"P", "Report", "Printed:0"}}, {"event", "notify"}},
         R"({"event":"notify","texts":["P","Report","Printed:0"]})"},
        {{{"zeta", true}, {"alpha", 1}, {"event", "x"}}, R"({"event":"x","alpha":1,"zeta":true})"},
    };
    for (const auto& [event, line] : cases)
        QCOMPARE(eventLine(event), line);
}

// The outcome travels as an int, so the enum needs no metatype declaration to serve as a column;
// printJobEvents() casts it back.
void TestBatchParts::printJobEvents_data()
{
    QTest::addColumn<QString>("startError");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("abandon");
    QTest::addColumn<QByteArray>("expected");

    using O = PrintJobResult::Outcome;
    QTest::newRow("printed")
        << "" << int(O::Printed) << "" << false
        << QByteArray(R"({"event":"print-job","printer":"Queue-7","pages":2,"ok":true})");
    // A queued job counts as ok even though it carries a reason; only the failed outcome below
    // turns ok to false. An empty reason leaves the member out, as in the first row.
    QTest::newRow("queued")
        << "" << int(O::Queued) << "Queue-7 is stopped." << false
        << QByteArray(
               R"({"event":"print-job","printer":"Queue-7","pages":2,"ok":true,"reason":"Queue-7 is stopped."})");
    QTest::newRow("failed")
        << "" << int(O::Failed) << "The printer refused the job." << false
        << QByteArray(
               R"({"event":"print-job","printer":"Queue-7","pages":2,"ok":false,"reason":"The printer refused the job."})");
    // The outcome Printed plays no part here: the job is abandoned without finish(), so the reason
    // comes from the recording printer and not from the scripted result. The two pages added
    // before are still reported.
    QTest::newRow("abandoned")
        << "" << int(O::Printed) << "" << true
        << QByteArray(
               R"({"event":"print-job","printer":"Queue-7","pages":2,"ok":false,"reason":"The print job was cancelled; nothing was printed."})");
    // The word "choices" in this name makes printJobEvents() fill in copies, sides and pages;
    // renaming the row would drop them from the request and from the event.
    QTest::newRow("printed with choices")
        << "" << int(O::Printed) << "" << false
        << QByteArray(
               R"({"event":"print-job","printer":"Queue-7","pages":2,"copies":3,"sides":"two-sided-long-edge","pageRange":"2-3","ok":true})");
    // A start that fails still yields one event, with 0 pages and the start error as its reason.
    QTest::newRow("not started")
        << "Queue-7 does not exist." << int(O::Printed) << "" << false
        << QByteArray(
               R"({"event":"print-job","printer":"Queue-7","pages":0,"ok":false,"reason":"Queue-7 does not exist."})");
}

void TestBatchParts::printJobEvents()
{
    QFETCH(QString, startError);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QFETCH(bool, abandon);
    QFETCH(QByteArray, expected);

    // Shared, so the test can set up the same printer that the factory below hands out later.
    auto inner = std::make_shared<ScriptedPrinter>();
    inner->startError = startError;
    // The 2 matches the two addPage() calls further down; change both together, along with the
    // expected lines.
    inner->result = {PrintJobResult::Outcome(outcome), 2, reason};
    int made = 0;
    QList<QByteArray> events;
    // The first callback supplies the wrapped printer and counts how often it is asked; the second
    // collects each event as its finished line. Both capture locals by reference, so those are
    // declared before the printer and outlive it.
    RecordingPrinter printer(
        [&] {
            ++made;
            return inner;
        },
        [&events](const QJsonObject& e) { events << eventLine(e); });
    QCOMPARE(made, 0); // made on first use only
    QCOMPARE(printer.deviceName(), QStringLiteral("Queue-7"));
    PrintJobRequest request;
    if (QByteArray(QTest::currentDataTag()).contains("choices")) {
        request.choices.copies = 3;
        request.choices.sides = PrintChoices::Sides::TwoSidedLongEdge;
        request.choices.pages = PageRange::pages(2, 3);
    }
    // A failed start is part of the table, so the page steps below run only when there is a job to
    // use.
    auto job = printer.startJob(request);
    QCOMPARE(job.ok(), startError.isEmpty());
    if (job.ok()) {
        QVERIFY(job.value()->addPage({}));
        QVERIFY(job.value()->addPage({}));
        if (abandon)
            job.value()->abandon();
        else
            QCOMPARE(int(job.value()->finish().outcome), outcome);
        job.value().reset(); // reported once, not again when dropped
    }
    // Still 1 after both deviceName() and startJob(), so the printer made on first use is kept and
    // not made again.
    QCOMPARE(made, 1);
    // Comparing the whole list checks the number of events as well as the text: a second report
    // from finishing, abandoning or dropping the job would fail here.
    QCOMPARE(events, QList<QByteArray>{expected});
}

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBatchParts)
#include "tst_batchparts.moc"

// SPDX-License-Identifier: MIT
// The routines of MYKOVO without a window: FillInvoices, SeedIni against real files, and
// the call sequences of the two demonstration runs, recorded at the call interface and
// run through the real builder of libcolvane.so, started headless: scripted answers, a PDF
// file as the printer, and what the user would have seen read from the library's events.
#include "app/demoruns.h"
#include "app/programwide.h"
#include "capi/demoaccess.h"
#include "platform/clock.h"
#include "platform/daytime.h"
#include "support/demoini.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <colvane/Colvane>

using namespace colvane;

namespace {
// Plays the window title for a Demo without a window. The same text is the report name given to
// .Open and the section name in Kovo.Ini.
const QString Title = QStringLiteral("Browse the *** File");

// The exact bytes a fresh seeding must produce; the tests compare whole files with it, line
// endings included.
const QByteArray SeededFile(testsupport::DemoIniText);

QString omittable(const std::optional<QString>& text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("-");
}

// Records every call as `.Method "p2" "p3"` ('-' for an omitted parameter) and plays the
// preview's part: ".Preview" leaves `outcome` in the builder's PreviewOutcome.
struct CallRecorder
{
    QStringList calls;
    // Selects the branch a run takes after .Preview: 1 leads to .Flush and .Close, 2 to .Close
    // alone.
    qint32 outcome = 2;

    // The returned function holds a pointer to this recorder, so the recorder must stay in place
    // and outlive the Demo that calls it.
    ColvaneEntry entry()
    {
        return [this](const QString& method, const std::optional<QString>& p2,
                      const std::optional<QString>& p3) {
            calls.append(method + QLatin1Char(' ') + omittable(p2) + QLatin1Char(' ') +
                         omittable(p3));
            if (method == QLatin1String(".Preview"))
                privateabi::setPreviewOutcome(outcome);
        };
    }
};

// The library's events, as its event callback delivers them.
struct EventLog
{
    QList<QJsonObject> events;

    // The C interface takes a plain function, so this is static and finds its object through the
    // pointer given at registration. The text is parsed at once, and nothing refers to the
    // caller's buffer afterwards.
    static void collect(const char* json, void* log)
    {
        static_cast<EventLog*>(log)->events.append(QJsonDocument::fromJson(json).object());
    }
    // Keeps the order of arrival, so first() on the result is the earliest event of that kind.
    QList<QJsonObject> of(const QString& kind) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& e : events)
            if (e.value(QStringLiteral("event")).toString() == kind)
                found.append(e);
        return found;
    }
};

// A file that can't be opened yields a marker instead of empty bytes, so a missing file is not
// taken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening for writing truncates an existing file. A failed check here marks the test as failed but
// returns only from this helper, so the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Stands in for the random filling with known values: the amounts are the two bounds, 10000 and
// 1000000, and the texts are ten characters long, like those FillInvoices makes.
QList<InvoiceRecord> twoRecords()
{
    return {
        {QStringLiteral("Field - 1 "), dayNumberFromDate(QDate(2026, 12, 17)), 10000,
         QStringLiteral("Hidden - 1")},
        {QStringLiteral("Field - 2 "), dayNumberFromDate(QDate(2026, 12, 16)), 1000000,
         QStringLiteral("Hidden - 2")},
    };
}
} // namespace

// The library is started once for the whole class, while folder, clock, answers, printer file and
// logs are renewed for each test and data row. Several of these settings are process-wide, so a
// test that changes one relies on init() to undo it for the next.
class TestDemoRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fillInvoices();
    void randomAmountsCoverTheirBounds();
    void seedIni_data();
    void seedIni();
    void seedIniWhenTheFileCannotBeWritten();
    void printWithIniAfterAFailedSeed();
    void callSequence_data();
    void callSequence();
    void runsThroughTheBuilder_data();
    void runsThroughTheBuilder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
    // The library gets this object's address as callback data, so it has to live until
    // colvane_shutdown() in cleanupTestCase().
    EventLog m_events;
    QString m_pdf; // the printer: a PDF file in the test's folder
    QStringList m_notified;
};

void TestDemoRuns::initTestCase()
{
    m_startFolder = QDir::currentPath();
    setIniFile(QStringLiteral(".\\Kovo.Ini"));
    QCOMPARE(IniFile, QStringLiteral(".\\Kovo.Ini"));
    // Set to something other than 0 first, so that the check below proves initialiseMainModule()
    // resets it.
    privateabi::setPreviewOutcome(2);
    initialiseMainModule();
    QCOMPARE(privateabi::previewOutcome(), 0);
    QCOMPARE(colvane_init(COLVANE_HEADLESS), COLVANE_OK);
    QCOMPARE(colvane_set_event_callback(&EventLog::collect, &m_events), COLVANE_OK);
    // The three parts are joined with bars, so a notification can be compared as one string, such
    // as "Hardcoded Xpos and Headings|Report|Printed:0".
    setNotifyProcedure([this](const QString& a, const QString& b, const QString& c) {
        m_notified << a + QLatin1Char('|') + b + QLatin1Char('|') + c;
    });
}

void TestDemoRuns::cleanupTestCase()
{
    QCOMPARE(colvane_shutdown(), COLVANE_OK);
}

void TestDemoRuns::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Keeps configuration looked up under this variable inside the test's folder, away from the
    // user's own.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The same moment for the demo's day numbers and the builder's foot line.
    setFixedNow(QDateTime(QDate(2026, 12, 18), QTime(10, 30, 0)));
    QCOMPARE(colvane_set_option("now", "2026-12-18 10:30:00"), COLVANE_OK);
    m_events.events.clear();
    // The default answers accept the printer and leave the preview without printing.
    // runsThroughTheBuilder() replaces them for its rows.
    QCOMPARE(colvane_set_answers(COLVANE_ACCEPT, COLVANE_EXIT), COLVANE_OK);
    m_pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    // encodeName() gives the path in the bytes the file system uses. The folder is new, so the PDF
    // exists later only if something was printed.
    QCOMPARE(colvane_set_pdf_file(QFile::encodeName(m_pdf).constData()), COLVANE_OK);
    m_notified.clear();
    privateabi::setPreviewOutcome(0);
}

void TestDemoRuns::cleanup()
{
    // The process leaves the temporary folder before m_dir deletes it.
    QDir::setCurrent(m_startFolder);
    setFixedNow(QDateTime());
    QCOMPARE(colvane_set_option("now", ""), COLVANE_OK);
    m_dir.reset();
}

void TestDemoRuns::fillInvoices()
{
    Demo demo([] { return Title; });
    demo.FillInvoices();

    QCOMPARE(demo.InvoiceQueue.size(), 10);
    const int today = todayDayNumber();
    for (int n = 1; n <= 10; ++n) {
        const InvoiceRecord& record = demo.InvoiceQueue.at(n - 1);
        // The text is padded to ten characters: "Field - 1" has nine and gains a blank, while
        // "Field - 10" fits exactly.
        QCOMPARE(record.InvoiceNo,
                 QStringLiteral("Field - %1").arg(n).leftJustified(10, QLatin1Char(' ')));
        // The newest record comes first: number 1 is yesterday, 17 December, and number 10 is 8
        // December.
        QCOMPARE(record.ReconDate, today - n);
        QVERIFY2(record.Amount >= 10000 && record.Amount <= 1000000,
                 qPrintable(QString::number(record.Amount)));
        QCOMPARE(record.Hidden.size(), 10);
    }
    QCOMPARE(DATETEXT(demo.InvoiceQueue.first().ReconDate), QStringLiteral("17 Dec 2026"));
    QCOMPARE(DATETEXT(demo.InvoiceQueue.last().ReconDate), QStringLiteral("08 Dec 2026"));
    QCOMPARE(demo.InvoiceQueue.at(0).Hidden, QStringLiteral("Hidden - 1"));
    QCOMPARE(demo.InvoiceQueue.at(8).Hidden, QStringLiteral("Hidden - 9"));
    // The field holds ten characters and "Hidden - 10" has eleven, so the last digit is cut and
    // the tenth record reads the same as the first.
    QCOMPARE(demo.InvoiceQueue.at(9).Hidden, QStringLiteral("Hidden - 1"));
    QCOMPARE(demo.InvoiceQueue.at(9).InvoiceNo, QStringLiteral("Field - 10"));
    // Filling ends with the seeding.
    QCOMPARE(readAll(QStringLiteral("Kovo.Ini")), SeededFile);
}

void TestDemoRuns::randomAmountsCoverTheirBounds()
{
    // Inclusive at both ends, and a different seed gives different draws.
    seedRandomGenerator(1);
    bool low = false;
    bool high = false;
    // With two possible values the loop normally stops after a few draws; the limit of 1000 only
    // ends it if one bound can't be reached.
    for (int i = 0; i < 1000 && !(low && high); ++i) {
        const qint32 v = randomInteger(10000, 10001);
        QVERIFY(v == 10000 || v == 10001);
        low |= v == 10000;
        high |= v == 10001;
    }
    QVERIFY(low && high);

    QList<qint32> first;
    QList<qint32> second;
    // The two seeds differ by one and are too large for 32 bits, so a generator that dropped the
    // low digits would give equal lists. Ten equal draws out of 990001 values each are practically
    // impossible by chance.
    seedRandomGenerator(20261218103000);
    for (int i = 0; i < 10; ++i)
        first << randomInteger(10000, 1000000);
    seedRandomGenerator(20261218103001);
    for (int i = 0; i < 10; ++i)
        second << randomInteger(10000, 1000000);
    QVERIFY(first != second);
}

void TestDemoRuns::seedIni_data()
{
    QTest::addColumn<QByteArray>("before"); // "<none>": no file
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file") << QByteArray("<none>") << SeededFile;
    QTest::newRow("empty file") << QByteArray() << SeededFile;
    // A non-blank Rep0 alone decides that the section is in use. The other keys stay missing and
    // the file is not touched.
    QTest::newRow("non-blank Rep0, other keys missing")
        << QByteArray("[Browse the *** File]\r\nRep0=anything\r\n")
        << QByteArray("[Browse the *** File]\r\nRep0=anything\r\n");
    // Section and key match in any letter case and with blanks around the equals sign. The comment
    // and the bare line feeds must survive byte for byte.
    QTest::newRow("non-blank Rep0, other letter case")
        << QByteArray("; mine\n[BROWSE THE *** FILE]\nrep0 = 5 X\n")
        << QByteArray("; mine\n[BROWSE THE *** FILE]\nrep0 = 5 X\n");
    // Three blanks count as no value, so the section is seeded, and the result equals a fresh
    // file, with no leftover of the old line.
    QTest::newRow("blank Rep0") << QByteArray("[Browse the *** File]\nRep0=   \n") << SeededFile;
    // Rep0 in another section doesn't count. That section stays in front and the seeded text
    // follows it.
    QTest::newRow("other sections kept") << QByteArray("[Other]\nRep0=1 Elsewhere\n")
                                         << QByteArray("[Other]\nRep0=1 Elsewhere\n") + SeededFile;
}

void TestDemoRuns::seedIni()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The marker means that no file is created, whereas empty bytes create an empty file; both
    // cases must be seeded.
    if (before != "<none>")
        writeFile(QStringLiteral("Kovo.Ini"), before);

    Demo demo([] { return Title; });
    demo.SeedIni();
    QCOMPARE(readAll(QStringLiteral("Kovo.Ini")), after);
    // Stays empty both after a successful write and when there was nothing to write.
    QCOMPARE(demo.seedError(), QString());
}

void TestDemoRuns::seedIniWhenTheFileCannotBeWritten()
{
    // Kovo.Ini is a folder: every write is refused, for root as well.
    QVERIFY(QDir().mkdir(QStringLiteral("Kovo.Ini")));
    Demo demo([] { return Title; });
    demo.SeedIni();
    // The failure is only remembered in the Demo; the caller gets no result from SeedIni() and has
    // to ask for it.
    QVERIFY(!demo.seedError().isEmpty());
    QVERIFY(QFileInfo(QStringLiteral("Kovo.Ini")).isDir());
    // The failed attempt must leave no partial or temporary file inside the folder.
    QVERIFY(QDir(QStringLiteral("Kovo.Ini")).isEmpty());
    QCOMPARE(m_events.events.size(), 0); // not noticed by the user here
}

void TestDemoRuns::printWithIniAfterAFailedSeed()
{
    // The refused seeding surfaces at "Print 1" as the builder's own message.
    QVERIFY(QDir().mkdir(QStringLiteral("Kovo.Ini")));
    Demo demo([] { return Title; });
    // Filling ends with the refused seeding, yet all ten records must be there, so the failure may
    // not cut the filling short.
    demo.FillInvoices();
    QCOMPARE(demo.InvoiceQueue.size(), 10);
    demo.PrintWithIni();
    const QList<QJsonObject> messages = m_events.of(QStringLiteral("message"));
    // Guards the first() calls below, which need a non-empty list.
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.first().value(QStringLiteral("text")).toString(),
             QStringLiteral("No report properties was found under Browse the *** File"));
    QCOMPARE(messages.first().value(QStringLiteral("caption")).toString(),
             QStringLiteral("Print Error"));
    // The run still ends with a notification, here the cancelled one, because init() answers the
    // preview with an exit.
    QCOMPARE(m_notified,
             QStringList{QStringLiteral("Browse the *** File|Report|Cancel from Preview")});
}

void TestDemoRuns::callSequence_data()
{
    QTest::addColumn<bool>("withIni");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("expected");

    // Four fields and a .Print for each record, with %1 and %2 holding the places of the two
    // amounts, since the two runs format them differently.
    const QStringList records = {
        QStringLiteral(".Fld \"Field - 1 \" \"1\""),
        QStringLiteral(".Fld \"17 Dec 2026\" \"2\""),
        QStringLiteral(".Fld \"%1\" \"3\""),
        QStringLiteral(".Fld \"Hidden - 1\" \"4\""),
        QStringLiteral(".Print - -"),
        QStringLiteral(".Fld \"Field - 2 \" \"1\""),
        QStringLiteral(".Fld \"16 Dec 2026\" \"2\""),
        QStringLiteral(".Fld \"%2\" \"3\""),
        QStringLiteral(".Fld \"Hidden - 2\" \"4\""),
        QStringLiteral(".Print - -"),
    };
    // A line holds at most one placeholder: .Fld "%1" "3" becomes .Fld "10000" "3" for the
    // hard-coded run, and lines without one pass unchanged.
    auto withAmounts = [&records](const QString& a, const QString& b) {
        QStringList out;
        for (const QString& line : records)
            out << (line.contains(QLatin1String("%1")) ? line.arg(a)
                    : line.contains(QLatin1String("%2"))
                        ? QString(line).replace(QLatin1String("%2"), b)
                        : line);
        return out;
    };
    // The INI-driven run sends amounts as currency text of 13 characters: "R1,000,000.00" fills it
    // and "R10,000.00" gets three leading blanks. The hard-coded run sends bare digits.
    const QStringList ini =
        QStringList{QStringLiteral(".Open \"Browse the *** File\" -"),
                    QStringLiteral(".Ini \".\\Kovo.Ini\" -")} +
        withAmounts(QStringLiteral("   R10,000.00"), QStringLiteral("R1,000,000.00")) +
        QStringList{QStringLiteral(".Preview - -")};
    // Without an INI file the layout comes from the calls themselves, so positions, headings and
    // variables must all be sent before the first .Fld.
    const QStringList hardcoded =
        QStringList{QStringLiteral(".Open \"Hardcoded Xpos and Headings\" \"0\""),
                    QStringLiteral(".XPos \"1\" \"1\""),
                    QStringLiteral(".XPos \"40\" \"2\""),
                    QStringLiteral(".XPos \"80\" \"3\""),
                    QStringLiteral(".XPos \"160\" \"4\""),
                    QStringLiteral(".Head \"Invoice No\" \"1\""),
                    QStringLiteral(".Head \"Recon Date\" \"2\""),
                    QStringLiteral(".Head \"Amount\" \"3\""),
                    QStringLiteral(".Head \"cccccc\" \"4\""),
                    QStringLiteral(".Var \"V_L\" \"BotLeft\""),
                    QStringLiteral(".Var \"V_R\" \"BotRight\""),
                    QStringLiteral(".Var \"V_H\" \"HEAD....\""),
                    QStringLiteral(".Var \"V_F\" \"FOOT....\"")} +
        withAmounts(QStringLiteral("10000"), QStringLiteral("1000000")) +
        QStringList{QStringLiteral(".Preview - -")};
    const QString flush = QStringLiteral(".Flush - -");
    const QString close = QStringLiteral(".Close - -");

    // The rows of one run differ only after .Preview: outcome 1 adds .Flush before .Close, outcome
    // 2 skips it.
    QTest::newRow("ini, print") << true << 1 << ini + QStringList{flush, close};
    QTest::newRow("ini, exit") << true << 2 << ini + QStringList{close};
    QTest::newRow("hard-coded, print") << false << 1 << hardcoded + QStringList{flush, close};
    QTest::newRow("hard-coded, exit") << false << 2 << hardcoded + QStringList{close};
}

void TestDemoRuns::callSequence()
{
    QFETCH(bool, withIni);
    QFETCH(int, outcome);
    QFETCH(QStringList, expected);

    // Declared before the Demo so that it is destroyed after it, because the Demo's entry function
    // points to it.
    CallRecorder recorder;
    recorder.outcome = outcome;
    Demo demo([] { return Title; }, recorder.entry());
    // The queue is set directly, without FillInvoices(). That keeps the amounts known and avoids
    // the seeding, so the check for a missing Kovo.Ini speaks for the run alone.
    demo.InvoiceQueue = twoRecords();
    if (withIni)
        demo.PrintWithIni();
    else
        demo.PrintHardcoded();
    QCOMPARE(recorder.calls, expected);
    // The counter starts at 1 and ends one past the last record: 3 after two records.
    QCOMPARE(demo.RecordCounter, 3);
    QVERIFY(!QFile::exists(QStringLiteral("Kovo.Ini"))); // the runs never write it
}

void TestDemoRuns::runsThroughTheBuilder_data()
{
    QTest::addColumn<bool>("withIni");
    QTest::addColumn<bool>("acceptPrinter");
    QTest::addColumn<bool>("print");
    QTest::addColumn<QStringList>("eventKinds");
    // One number for each print job, giving its pages: {1} is a single job of one page and an
    // empty list means nothing was printed.
    QTest::addColumn<QList<int>>("jobs");
    QTest::addColumn<QStringList>("notified");

    const QString ini = QStringLiteral("Browse the *** File|Report|");
    const QString hard = QStringLiteral("Hardcoded Xpos and Headings|Report|");
    QTest::newRow("ini, print") << true << true << true
                                << QStringList{"printer-selection", "preview", "message"}
                                << QList<int>{1} << QStringList{ini + "Printed:0"};
    QTest::newRow("ini, exit") << true << true << false
                               << QStringList{"printer-selection", "preview"} << QList<int>{}
                               << QStringList{ini + "Cancel from Preview"};
    // Cancelling the printer selection ends the run at once: no preview, no job and no
    // notification, although the scripted preview answer is to print.
    QTest::newRow("ini, printer selection cancelled")
        << true << false << true << QStringList{"printer-selection"} << QList<int>{}
        << QStringList{};
    // This run shows no printer selection, so the refusal scripted for it is never used and the
    // report is still printed.
    QTest::newRow("hard-coded, print")
        << false << false << true << QStringList{"preview", "message"} << QList<int>{1}
        << QStringList{hard + "Printed:0"};
    QTest::newRow("hard-coded, exit") << false << true << false << QStringList{"preview"}
                                      << QList<int>{} << QStringList{hard + "Cancel from Preview"};
}

void TestDemoRuns::runsThroughTheBuilder()
{
    QFETCH(bool, withIni);
    QFETCH(bool, acceptPrinter);
    QFETCH(bool, print);
    QFETCH(QStringList, eventKinds);
    QFETCH(QList<int>, jobs);
    QFETCH(QStringList, notified);

    Demo demo([] { return Title; });
    demo.FillInvoices(); // seeds Kovo.Ini for the INI-driven run
    // Read after the seeding and compared again at the end, to show that a run only reads the
    // file.
    const QByteArray seeded = readAll(QStringLiteral("Kovo.Ini"));
    // Answers are given in advance because the headless library takes them during the run, when
    // the test has no chance to step in.
    QCOMPARE(colvane_set_answers(acceptPrinter ? COLVANE_ACCEPT : COLVANE_CANCEL,
                                 print ? COLVANE_PRINT : COLVANE_EXIT),
             COLVANE_OK);
    if (withIni)
        demo.PrintWithIni();
    else
        demo.PrintHardcoded();

    // What the user saw, in order; the print jobs are counted apart.
    QStringList kinds;
    QList<int> printed;
    // as_const keeps the loop from detaching the shared list. Progress events are dropped because
    // their number is not part of what is checked.
    for (const QJsonObject& e : std::as_const(m_events.events)) {
        const QString kind = e.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("print-job")) {
            QVERIFY2(e.value(QStringLiteral("ok")).toBool(),
                     qPrintable(e.value(QStringLiteral("reason")).toString()));
            QCOMPARE(e.value(QStringLiteral("printer")).toString(), m_pdf);
            printed << e.value(QStringLiteral("pages")).toInt();
        } else if (kind != QLatin1String("progress")) {
            kinds << kind;
        }
    }
    QCOMPARE(kinds, eventKinds);
    // This loop passes when there are no messages; whether one was due is settled by the
    // comparison of kinds above.
    for (const QJsonObject& e : m_events.of(QStringLiteral("message"))) {
        QCOMPARE(e.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Report printed on:") + m_pdf);
        QCOMPARE(e.value(QStringLiteral("icon")).toString(), QStringLiteral("printer"));
    }
    for (const QJsonObject& e : m_events.of(QStringLiteral("printer-selection")))
        QCOMPARE(e.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Select Printer - you can abort while previewing"));
    QCOMPARE(printed, jobs);
    // The file must exist exactly when a job was expected, so a cancelled run may not leave an
    // empty PDF behind.
    QCOMPARE(QFile::exists(m_pdf), !jobs.isEmpty());
    QCOMPARE(m_notified, notified);
    QCOMPARE(readAll(QStringLiteral("Kovo.Ini")), seeded);
}

QTEST_MAIN(TestDemoRuns)
#include "tst_demoruns.moc"

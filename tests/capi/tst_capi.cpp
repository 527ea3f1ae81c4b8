// SPDX-License-Identifier: MIT
// The C API as a caller meets it, linked against libcolvane.so only: statuses and their
// reasons, omitted parameters, events as JSON, print failures, progress, memory while
// streaming, the thread rule, and which symbols the library exports.
#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <colvane/colvane.h>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand, since no header included here has it. Under the address sanitizer its own
// allocator serves the heap, so the figures of the C library would not show what is in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's
#else
#include <malloc.h>
#endif

namespace {
// The events since the last clear, in order of arrival. init() empties the list for each test; a
// test that counts only its second half empties it again itself.
QList<QJsonObject> g_events;

// Parsing makes an object of its own, so nothing points into `json` after the return. Text that is
// no JSON object still adds an empty entry: it counts in g_events.size() but matches no kind in
// eventsOf().
void collect(const char* json, void*)
{
    g_events.append(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Gives copies taken at the moment of the call. A list fetched before a library call does not show
// what that call added, so the tests ask again after each step.
QList<QJsonObject> eventsOf(const QString& kind)
{
    QList<QJsonObject> out;
    for (const QJsonObject& e : g_events)
        if (e.value(QStringLiteral("event")).toString() == kind)
            out << e;
    return out;
}

// A message event without a text yields an empty string instead of being left out, so the size is
// still the number of messages.
QStringList messageTexts()
{
    QStringList out;
    for (const QJsonObject& e : eventsOf(QStringLiteral("message")))
        out << e.value(QStringLiteral("text")).toString();
    return out;
}

// Heap bytes in use, from the allocator.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A report of `lines` detail lines, printed into `pdf`.
void writeReport(int lines, const char* pdf)
{
    // On a failure QCOMPARE returns from this helper only; the calling test goes on. The report is
    // left open at the end, so the caller has to send ".Flush" and ".Close".
    QCOMPARE(colvane_set_pdf_file(pdf), int(COLVANE_OK));
    // The third parameter is given because an omitted one brings a printer selection, as
    // omittedIsNull() shows.
    colvane_call(".Open", "Api", "0");
    colvane_call(".XPos", "1", "1");
    colvane_call(".Head", "Number", "1");
    for (int i = 0; i < lines; ++i) {
        const QByteArray number = QByteArray::number(i + 1);
        colvane_call(".Fld", number.constData(), "1");
        colvane_call(".Print", nullptr, nullptr);
    }
}
} // namespace

// The library's state is global to the process, so each test and each data row runs between a
// fresh start in init() and a shutdown in cleanup(), in a folder of its own. Checks of g_events
// rely on that fresh start.
class TestCApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void qtWarningsReachTheLogCallback();
    void statusesAndReasons_data();
    void statusesAndReasons();
    void omittedIsNull();
    void repeatedTextsKeepTheirBytes();
    void printStatus_data();
    void printStatus();
    void progressFilledAndThinned();
    void streamingKeepsNoEvents();
    void otherThreadIsRefused();
    void otherThreadTouchesNoSharedState();
    void stopsHaveAStatus_data();
    void stopsHaveAStatus();
    void refusedFlushIsAFailedJob();
    void lostPageNamesTheCause();
    void exportsOnlyThePublicApi();

private:
    // Holds the folder of the current test. Assigning the next one in init() deletes the one
    // before with its content; the last goes with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCApi::init()
{
    // The new folder is made before the old one is deleted. The old one may still be the current
    // directory at that point, which is why setCurrent() follows at once.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Tests pass relative names such as "out.pdf" and look for them through m_dir->filePath();
    // both mean the same file only while this is the current directory.
    QDir::setCurrent(m_dir->path());
    // Set before colvane_init, so that the library starts with an empty configuration folder
    // instead of the user's, and with a CUPS socket that does not exist, so that no real print
    // server takes part.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    qputenv("CUPS_SERVER", QFile::encodeName(m_dir->filePath(QStringLiteral("no-cups.sock"))));
    g_events.clear();
    QCOMPARE(colvane_init(COLVANE_HEADLESS), int(COLVANE_OK));
    // Set anew for each test, because streamingKeepsNoEvents() puts another callback in this
    // place, with a pointer to one of its local variables.
    QCOMPARE(colvane_set_event_callback(&collect, nullptr), int(COLVANE_OK));
}

// QtTest calls this after a failed test too. Some tests have shut the library down already, so
// this can be a second shutdown; its status is not checked.
void TestCApi::cleanup()
{
    colvane_shutdown();
}

// Qt's warnings go to the log callback while the library is started, debug messages and Qt's
// notes that a face lacks a script's tables nowhere; without a callback, this program's own
// handler (it made the application object) gets them, and after colvane_shutdown Qt has that
// handler back.
void TestCApi::qtWarningsReachTheLogCallback()
{
    // Static because a lambda passed as a C function pointer can capture nothing; it can name only
    // objects with static storage. It is cleared by hand for the same reason.
    static QStringList logged;
    logged.clear();
    QCOMPARE(colvane_set_log_callback(
                 [](const char* text, void*) { logged << QString::fromUtf8(text); }, nullptr),
             int(COLVANE_OK));
    qWarning("Grüner Tee warns");
    qDebug("a debug line");
    // Streaming puts spaces between the parts, so this message begins with two blanks and has a
    // blank before the comma. The next one has neither and an empty face name; both forms have to
    // be held back.
    qWarning() << "  OpenType support missing for"
               << "DejaVu Sans"
               << ", script" << 11; // as Qt writes it
    qWarning("OpenType support missing for \"\", script 9");
    // Has the words of Qt's note, but not at its start and with no script number. A filter that
    // only looked for the words anywhere would lose it.
    qWarning("Font OpenType support missing for everything"); // another warning
    // Of the five messages above, exactly two arrive, in order. The umlaut also shows that the
    // text reaches the callback as UTF-8.
    QCOMPARE(logged, (QStringList{QStringLiteral("Grüner Tee warns"),
                                  QStringLiteral("Font OpenType support missing for everything")}));

    QCOMPARE(colvane_set_log_callback(nullptr, nullptr), int(COLVANE_OK));
    // Has to come before the warning. It is a check as well: QtTest fails the test if the
    // announced message never arrives at its handler.
    QTest::ignoreMessage(QtWarningMsg, "to the program's handler");
    qWarning("to the program's handler");

    // A callback is in place again so that the shutdown itself has to detach it; the size of 2
    // below shows that neither later warning reached it.
    QCOMPARE(colvane_set_log_callback(
                 [](const char* text, void*) { logged << QString::fromUtf8(text); }, nullptr),
             int(COLVANE_OK));
    QCOMPARE(colvane_shutdown(), int(COLVANE_OK));
    QTest::ignoreMessage(QtWarningMsg, "after the shutdown");
    qWarning("after the shutdown");
    QCOMPARE(logged.size(), 2);
    colvane_set_log_callback(nullptr, nullptr);
}

// "what" is a small command that statusesAndReasons() takes apart: a word, a blank, then the
// argument. A new kind of row needs a branch there, or it ends in the last one, which shuts down
// and calls.
void TestCApi::statusesAndReasons_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown option")
        << "option nope=1" << int(COLVANE_BAD_ARGUMENT) << "Unknown option \"nope\".";
    QTest::newRow("bad now") << "option now=yesterday" << int(COLVANE_BAD_ARGUMENT)
                             << "\"now\" takes a local date and time as \"YYYY-MM-DD HH:MM:SS\", "
                                "not \"yesterday\".";
    QTest::newRow("good now") << "option now=2026-12-18 09:05:07" << int(COLVANE_OK) << "";
    QTest::newRow("no pdf name") << "pdf" << int(COLVANE_BAD_ARGUMENT)
                                 << "colvane_set_pdf_file needs a file name.";
    // The second blank is the printer's name: "printer " has 8 characters, so mid(8) leaves " ". A
    // name of blanks only is refused as a missing one.
    QTest::newRow("blank printer") << "printer  " << int(COLVANE_BAD_ARGUMENT)
                                   << "colvane_set_printer needs the name of a CUPS destination.";
    QTest::newRow("bad mode") << "init 7" << int(COLVANE_BAD_ARGUMENT)
                              << "colvane_init takes COLVANE_HEADLESS or COLVANE_WINDOWS.";
    // init() has already started the library headless, so 0 repeats the running mode and 1 asks
    // for the other.
    QTest::newRow("same mode again") << "init 0" << int(COLVANE_OK) << "";
    QTest::newRow("other mode") << "init 1" << int(COLVANE_BAD_ARGUMENT)
                                << "The library is already started in the other mode; call "
                                   "colvane_shutdown first.";
    QTest::newRow("after shutdown")
        << "shutdown, call" << int(COLVANE_NOT_INITIALISED) << "colvane_init was not called.";
}

void TestCApi::statusesAndReasons()
{
    QFETCH(QString, what);
    QFETCH(int, status);
    QFETCH(QString, reason);
    int got = -1;
    if (what.startsWith(QLatin1String("option "))) {
        // "option nope=1" loses its first 7 characters and splits into "nope" and "1". Only the
        // first two parts are used, so a value in a row cannot contain "=".
        const QStringList pair = what.mid(7).split(QLatin1Char('='));
        got = colvane_set_option(pair.at(0).toUtf8().constData(), pair.at(1).toUtf8().constData());
    } else if (what == QLatin1String("pdf")) {
        got = colvane_set_pdf_file("");
    } else if (what.startsWith(QLatin1String("printer "))) {
        got = colvane_set_printer(what.mid(8).toUtf8().constData());
    } else if (what.startsWith(QLatin1String("init "))) {
        got = colvane_init(what.mid(5).toInt());
    } else if (what == QLatin1String("shutdown, init 1")) {
        colvane_shutdown();
        got = colvane_init(COLVANE_WINDOWS);
    } else {
        colvane_shutdown();
        got = colvane_call(".Open", "x", "0");
    }
    QCOMPARE(got, status);
    // The rows that succeed expect an empty text: a call that works leaves no reason behind.
    QCOMPARE(QString::fromUtf8(colvane_last_error()), reason);
}

void TestCApi::omittedIsNull()
{
    // NULL means omitted and brings the selection; the empty string in the second ".Open" is a
    // given value, so the count stays at 1. The two ".Preview" calls below show the same.
    colvane_call(".Open", "Invoices", nullptr);
    QCOMPARE(eventsOf(QStringLiteral("printer-selection")).size(), 1);
    colvane_call(".Open", "Invoices", "");
    QCOMPARE(eventsOf(QStringLiteral("printer-selection")).size(), 1);
    colvane_call(".XPos", "1", "1");
    colvane_call(".Fld", "x", "1");
    colvane_call(".Print", nullptr, nullptr);
    colvane_call(".Preview", nullptr, nullptr);
    QCOMPARE(eventsOf(QStringLiteral("preview")).size(), 1);
    colvane_call(".Preview", "3", "");
    QCOMPARE(eventsOf(QStringLiteral("preview")).size(), 1);
    // An empty method is still a method: it is reported as unknown with nothing after the colon.
    // NULL is refused as a bad argument instead, see the row "no method".
    colvane_call("", nullptr, nullptr);
    colvane_call("L\xc3\xa4nge", nullptr, nullptr);
    QCOMPARE(messageTexts(), (QStringList{QStringLiteral("Unknow method:"),
                                          QStringLiteral("Unknow method:L\u00e4nge")}));
    // This test sets no answer, and the tests that change the preview's answer go back to
    // COLVANE_EXIT at their end.
    const QJsonObject preview = eventsOf(QStringLiteral("preview")).first();
    QCOMPARE(preview.value(QStringLiteral("answer")).toString(), QStringLiteral("exit"));
}

// Texts that come again are reused, not converted again: texts that share a length and
// their first and last bytes (so compete for one place), around the longest kept length,
// beyond ASCII, and empty, in turn and over again, each arrive as given.
void TestCApi::repeatedTextsKeepTheirBytes()
{
    // The long texts have 15, 16, 17 and again 15 bytes. "xa1x" comes back after "xb1x" and after
    // the longer "xab1x"; the two words with umlauts differ in their third byte only.
    const QByteArrayList texts = {"xa1x",
                                  "xb1x",
                                  "xa1x",
                                  "xab1x",
                                  "xa1x",
                                  "y234567890abcde",
                                  "y234567890abcdef",
                                  "y234567890abcdefg",
                                  "y234567890abcde",
                                  "L\xc3\xa4nge",
                                  "L\xc3\xb6nge",
                                  "",
                                  "xb1x"};
    QStringList methods, names;
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray& t : texts) {
            colvane_call(t.constData(), nullptr, nullptr);
            methods << QStringLiteral("Unknow method:") + QString::fromUtf8(t);
        }
        // Within a report ".Var" names a variable it does not know in a message, which carries the
        // text back to the test.
        colvane_call(".Open", "Texts", "0");
        for (const QByteArray& t : texts) {
            colvane_call(".Var", t.constData(), "value");
            names << QStringLiteral("Unknow Var Value:") + QString::fromUtf8(t);
        }
        colvane_call(".Close", nullptr, nullptr);
    }
    QStringList expected;
    // Puts the two lists into the order of the calls. With 13 texts, round 0 takes methods 0 to
    // 12, then names 0 to 12; round 1 takes 13 to 25 of each, 52 messages in all.
    for (int round = 0; round < 2; ++round)
        expected << methods.mid(round * texts.size(), texts.size())
                 << names.mid(round * texts.size(), texts.size());
    QCOMPARE(messageTexts(), expected);
}

void TestCApi::printStatus_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<int>("status");
    QTest::newRow("printed") << "out.pdf" << int(COLVANE_OK);
    // The parent folder is not made by the library, so the file cannot be created and the job
    // fails.
    QTest::newRow("folder missing") << "missing/out.pdf" << int(COLVANE_PRINT_FAILED);
}

void TestCApi::printStatus()
{
    QFETCH(QString, pdf);
    QFETCH(int, status);
    writeReport(3, pdf.toUtf8().constData());
    // The job starts at ".Flush" and is sent at ".Close": either call can fail it.
    int got = colvane_call(".Flush", nullptr, nullptr);
    // Read straight after the call it belongs to, since a later call replaces the reason. ".Close"
    // is sent only if the flush succeeded, so `got` and `reason` belong to the same call.
    QString reason = QString::fromUtf8(colvane_last_error());
    if (got == COLVANE_OK) {
        got = colvane_call(".Close", nullptr, nullptr);
        reason = QString::fromUtf8(colvane_last_error());
    }
    QCOMPARE(got, status);
    const QList<QJsonObject> jobs = eventsOf(QStringLiteral("print-job"));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().value(QStringLiteral("ok")).toBool(), status == COLVANE_OK);
    // Holds for both rows: a printed job has an empty reason here, and an event without the key
    // reads as an empty string too.
    QCOMPARE(reason, jobs.first().value(QStringLiteral("reason")).toString());
    QCOMPARE(QFile::exists(m_dir->filePath(pdf)), status == COLVANE_OK);
    // The failure was already given by one of the calls above. Any other status is accepted here,
    // because after a success the report is closed already.
    QVERIFY(colvane_call(".Close", nullptr, nullptr) != COLVANE_PRINT_FAILED); // reported once
}

void TestCApi::progressFilledAndThinned()
{
    // 7950 lines, which would be 150 pages at 53 lines each. The test does not rely on that
    // figure, only on more than 101 pages, which its last check confirms.
    writeReport(53 * 150, "long.pdf"); // more pages than percent steps
    QCOMPARE(colvane_call(".Flush", nullptr, nullptr), int(COLVANE_OK));
    const QList<QJsonObject> steps = eventsOf(QStringLiteral("progress"));
    // Whole percents from 0 to 100 are 101 values, so one event for each is the upper limit.
    QVERIFY2(steps.size() >= 2 && steps.size() <= 101, qPrintable(QString::number(steps.size())));
    int lastDone = 0;
    for (const QJsonObject& step : steps) {
        const int done = step.value(QStringLiteral("done")).toInt();
        const int total = step.value(QStringLiteral("total")).toInt();
        // Starting from 0, this asks for a first page of at least 1 and for no page reported
        // twice. A missing "done" reads as 0 and fails here.
        QVERIFY(done > lastDone);
        QCOMPARE(step.value(QStringLiteral("label")).toString(),
                 QStringLiteral("Printing page %1 of %2").arg(done).arg(total));
        lastDone = done;
    }
    // Thinning may drop pages in between but not the last one, or a progress display would stop
    // short of its end.
    QCOMPARE(lastDone, steps.last().value(QStringLiteral("total")).toInt());
    QVERIFY2(lastDone > 101, qPrintable(QString::number(lastDone)));
}

void TestCApi::streamingKeepsNoEvents()
{
    for (int i = 0; i < 2000; ++i) // warm up what is made once
        colvane_call("nonsense", nullptr, nullptr);
    // The warm-up filled the list through collect(). Both calls come before the first measurement:
    // memory released between the two measurements would hide growth in the library.
    g_events.clear();
    g_events.squeeze();
    int delivered = 0;
    // This callback only counts, so that the test itself stores nothing. The counter travels
    // through the user pointer, since the lambda cannot capture it.
    colvane_set_event_callback([](const char*, void* count) { ++*static_cast<int*>(count); },
                               &delivered);
    const size_t before = heapInUse();
    for (int i = 0; i < 100000; ++i)
        colvane_call("nonsense", nullptr, nullptr);
    const size_t after = heapInUse();
    QCOMPARE(delivered, 100000);
    // 2 MiB over 100000 calls is about 21 bytes a call, so keeping even a short text for each
    // event would exceed it. The limit is added to `before` because the sizes are unsigned and the
    // heap may also shrink.
    QVERIFY2(after < before + 2 * 1024 * 1024,
             qPrintable(QStringLiteral("heap grew by %1 bytes").arg(qint64(after - before))));
}

void TestCApi::otherThreadIsRefused()
{
    int status = -1;
    QByteArray why;
    int initStatus = -1;
    QByteArray initWhy;
    // Joined at once, so the captured locals outlive the thread and are read only after it ended.
    // The checks run outside, on the test's own thread.
    std::thread([&] {
        status = colvane_call(".Open", "x", "0");
        // Read inside the thread, which has a reason of its own, and copied into the byte array
        // before the next call replaces it.
        why = colvane_last_error();
        initStatus = colvane_init(COLVANE_HEADLESS);
        initWhy = colvane_last_error();
    }).join();
    QCOMPARE(status, int(COLVANE_WRONG_THREAD));
    QCOMPARE(QString::fromUtf8(why),
             QStringLiteral("colvane_call was called from a thread other than the one that "
                            "called colvane_init; it did nothing."));
    QCOMPARE(initStatus, int(COLVANE_WRONG_THREAD));
    QVERIFY(!initWhy.isEmpty());
    QVERIFY(g_events.isEmpty());
    // The refused colvane_init changed nothing for the owner: its call is still carried out and
    // delivers its one event.
    QCOMPARE(colvane_call("nonsense", nullptr, nullptr), int(COLVANE_STOPPED));
    QCOMPARE(g_events.size(), 1);
}

// A call from another thread writes nothing the owner reads: the owner's reason, and the
// buffer colvane_last_error() gave it, stay as they were while other threads are refused
// (under the sanitize preset a shared buffer shows as a use after free).
void TestCApi::otherThreadTouchesNoSharedState()
{
    const QByteArray expected = "Unknown option \"nope\".";
    QCOMPARE(colvane_set_option("nope", "1"), int(COLVANE_BAD_ARGUMENT));
    // Kept as a bare pointer on purpose: the owner makes no library call before the comparisons,
    // so the text behind it has to remain valid.
    const char* kept = colvane_last_error();
    std::thread([] { colvane_call("nonsense", nullptr, nullptr); }).join();
    QCOMPARE(QByteArray(kept), expected);
    // QCOMPARE compares two char pointers by their text, so this sets the reason asked for now
    // against the bytes behind the kept pointer.
    QCOMPARE(colvane_last_error(), kept);

    // The owner fails calls while another thread calls in, until that thread is done.
    std::atomic<bool> done = false;
    std::atomic<int> refused = 0;
    std::atomic<int> silent = 0;
    // From here to join() nothing may return early: destroying a thread that is still joinable
    // ends the program. Hence both loops only count, and the checks follow the join.
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i) {
            if (colvane_call(".Fld", "x", "1") == COLVANE_WRONG_THREAD)
                ++refused;
            // A refused thread also has to find a reason of its own, not an empty text because the
            // owner's is out of reach.
            if (std::strlen(colvane_last_error()) == 0)
                ++silent;
        }
        done = true;
    });
    int owned = 0;
    int wrong = 0;
    while (!done.load()) {
        ++owned;
        // The order matters: the call on the left leaves the reason that the right side reads. A
        // round adds at most one to `wrong`.
        if (colvane_set_option("nope", "1") != COLVANE_BAD_ARGUMENT ||
            QByteArray(colvane_last_error()) != expected)
            ++wrong;
    }
    other.join();
    QCOMPARE(refused.load(), 20000);
    QCOMPARE(silent.load(), 0);
    QCOMPARE(wrong, 0);
    // Guards against an empty pass: without one round of the owner while the other thread was
    // running, `wrong` would be 0 and prove nothing.
    QVERIFY(owned > 0);
    QVERIFY(g_events.isEmpty());
}

// A call that showed a stop message, or that found no open report to act on, says so.
void TestCApi::stopsHaveAStatus_data()
{
    QTest::addColumn<QByteArrayList>("calls"); // "method|param2|param3", "~" = omitted
    QTest::addColumn<int>("status");           // of the last call
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown method") << QByteArrayList{".Open|R|0", ".Feld|x|1"}
                                    << int(COLVANE_STOPPED) << "Unknow method:.Feld";
    QTest::newRow("unknown variable") << QByteArrayList{".Open|R|0", ".Var|V_Q|x"}
                                      << int(COLVANE_STOPPED) << "Unknow Var Value:V_Q";
    QTest::newRow("no procedure name") << QByteArrayList{".Open| |0"} << int(COLVANE_STOPPED)
                                       << ".OPEN. No Procedurename was specified.";
    QTest::newRow("field without a run")
        << QByteArrayList{".Fld|x|1"} << int(COLVANE_STOPPED)
        << "\".Fld\" did nothing: no report is open (\".Open\" starts one).";
    QTest::newRow("print after close")
        << QByteArrayList{".Open|R|0", ".Close|~|~", ".Print|~|~"} << int(COLVANE_STOPPED)
        << "\".Print\" did nothing: no report is open (\".Open\" starts one).";
    // Unlike ".Fld" and ".Print", setting a variable is accepted while no report is open.
    QTest::newRow("variable without a run")
        << QByteArrayList{".Var|V_L|x"} << int(COLVANE_OK) << "";
    QTest::newRow("field in a run")
        << QByteArrayList{".Open|R|0", ".Fld|x|1"} << int(COLVANE_OK) << "";
    // The omitted third parameter brings the selection, which is answered with cancel. The field
    // after it is no error, in contrast to the row "field without a run", where no ".Open" came
    // first.
    QTest::newRow("after a cancelled selection")
        << QByteArrayList{"cancel", ".Open|R|~", ".Fld|x|1"} << int(COLVANE_OK) << "";
    QTest::newRow("no method") << QByteArrayList{"~|x|1"} << int(COLVANE_BAD_ARGUMENT)
                               << "colvane_call needs a method; NULL is none.";
}

void TestCApi::stopsHaveAStatus()
{
    QFETCH(QByteArrayList, calls);
    QFETCH(int, status);
    QFETCH(QString, reason);
    int got = -1;
    for (const QByteArray& call : calls) {
        // Not a library method but a step of the test: it sets the answer for the next printer
        // selection.
        if (call == "cancel") {
            colvane_set_answers(COLVANE_CANCEL, COLVANE_EXIT);
            continue;
        }
        const QByteArrayList parts = call.split('|');
        // Turns "~" into NULL, while an empty part stays an empty string. Each entry needs its
        // three parts, as at() does not allow a missing one; the pointers are valid as long as
        // `parts`, which is until the call below has returned.
        const auto arg = [&parts](int i) -> const char* {
            return parts.at(i) == "~" ? nullptr : parts.at(i).constData();
        };
        got = colvane_call(arg(0), arg(1), arg(2));
    }
    QCOMPARE(got, status);
    QCOMPARE(QString::fromUtf8(colvane_last_error()), reason);
    // The answers are global, so the cancel of one row is taken back here. The open and close
    // after it run with the normal answers.
    colvane_set_answers(COLVANE_ACCEPT, COLVANE_EXIT);
    colvane_call(".Open", "Clean", "0");
    colvane_call(".Close", nullptr, nullptr);
}

// A flush that prints nothing of what it was asked for is a failed job, reported once.
void TestCApi::refusedFlushIsAFailedJob()
{
    // Three lines make a report of one page, so the whole range lies outside it.
    QCOMPARE(colvane_set_option("page-range", "5-7"), int(COLVANE_OK));
    writeReport(3, "out.pdf");
    colvane_call(".Preview", "1", nullptr);
    QCOMPARE(colvane_call(".Flush", nullptr, nullptr), int(COLVANE_PRINT_FAILED));
    const QString reason = QStringLiteral("The pages 5-7 are not in the report, which has 1 page.");
    QCOMPARE(QString::fromUtf8(colvane_last_error()), reason);
    const QList<QJsonObject> jobs = eventsOf(QStringLiteral("print-job"));
    QCOMPARE(jobs.size(), 1);
    // The default of true makes an event without "ok" fail the check instead of passing as false.
    QCOMPARE(jobs.first().value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(jobs.first().value(QStringLiteral("reason")).toString(), reason);
    QCOMPARE(messageTexts().size(), 1);
    QVERIFY(messageTexts().first().endsWith(reason));
    // The flush has already reported the failure; closing is a success and adds no second
    // print-job event.
    QCOMPARE(colvane_call(".Close", nullptr, nullptr), int(COLVANE_OK));
    QCOMPARE(eventsOf(QStringLiteral("print-job")).size(), 1);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.pdf"))));

    // Second half: a single page has its own wording, "Page 2 is" instead of "The pages 5-7 are".
    // The events are cleared so that the first job is not mixed in.
    g_events.clear();
    QCOMPARE(colvane_set_option("page-range", "2"), int(COLVANE_OK));
    writeReport(3, "out.pdf");
    colvane_call(".Preview", "1", nullptr);
    QCOMPARE(colvane_call(".Flush", nullptr, nullptr), int(COLVANE_PRINT_FAILED));
    QCOMPARE(QString::fromUtf8(colvane_last_error()),
             QStringLiteral("Page 2 is not in the report, which has 1 page."));
    colvane_call(".Close", nullptr, nullptr);
    QCOMPARE(colvane_set_option("page-range", ""), int(COLVANE_OK));
}

// A page lost before the flush fails the job with the page and its cause, not as a cancel.
void TestCApi::lostPageNamesTheCause()
{
    const QString pages = m_dir->filePath(QStringLiteral("pages"));
    QCOMPARE(colvane_set_option("pages", pages.toUtf8().constData()), int(COLVANE_OK));
    // The second answer is the one for the preview: it is left with print instead of exit.
    colvane_set_answers(COLVANE_ACCEPT, COLVANE_PRINT);
    writeReport(200, "out.pdf");
    colvane_call(".Preview", nullptr, nullptr);
    QStringList files; // the page files, in page order
    for (QDirIterator it(pages, {QStringLiteral("*.cvp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    // Numeric mode sorts 10 after 9; in plain text order it would come before 2, and the second
    // file need not be the second page.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(files.begin(), files.end(), numeric);
    QVERIFY2(files.size() >= 3, qPrintable(files.join(u' ')));
    // Index 1 is page 2, the number the reason has to name below.
    QVERIFY(QFile::remove(files.at(1)));
    int status = colvane_call(".Flush", nullptr, nullptr);
    QString reason = QString::fromUtf8(colvane_last_error());
    if (status == COLVANE_OK) {
        status = colvane_call(".Close", nullptr, nullptr);
        reason = QString::fromUtf8(colvane_last_error());
    }
    QCOMPARE(status, int(COLVANE_PRINT_FAILED));
    // Only the start and the end are compared, since the part between them is not fixed by the
    // test. The end is the system's text for a file that does not exist.
    QVERIFY2(reason.startsWith(QStringLiteral("Page 2 was lost: ")), qPrintable(reason));
    QVERIFY2(reason.endsWith(QStringLiteral(": No such file or directory")), qPrintable(reason));
    const QList<QJsonObject> jobs = eventsOf(QStringLiteral("print-job"));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().value(QStringLiteral("reason")).toString(), reason);
    colvane_call(".Close", nullptr, nullptr);
    colvane_set_option("pages", "");
    colvane_set_answers(COLVANE_ACCEPT, COLVANE_EXIT);
}

void TestCApi::exportsOnlyThePublicApi()
{
    QProcess nm;
    // Lists the dynamic symbols that the library itself defines, with C++ names written out, so
    // functions it merely uses from Qt do not appear.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("-C"), QStringLiteral(COLVANE_LIBRARY_PATH)});
    if (!nm.waitForFinished(60000) || nm.exitCode() != 0)
        QSKIP("nm (binutils) is not installed");
    QStringList exported;
    QStringList privateOnes;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        // A line reads "address T name". The name may contain blanks, as in "QString const&", so
        // it is cut out by position: the length of the address plus 3 for " T ". The empty last
        // line has too few fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || fields.at(1) != "T")
            continue; // data and weak symbols: template and inline instances of Qt and std
        // Every one under the library's symbol version, or the demo program's private one
        // (docs/abi.md).
        QString symbol = QString::fromUtf8(line.simplified().mid(fields.at(0).size() + 3));
        // Only the two known version endings are cut off. A symbol with another version keeps it
        // and so fails the comparison.
        if (symbol.endsWith(QLatin1String("@@COLVANE_PRIVATE_0")))
            privateOnes << symbol.remove(QStringLiteral("@@COLVANE_PRIVATE_0"));
        else
            exported << symbol.remove(QStringLiteral("@@COLVANE_0"));
    }
    // Sorted by character code, where ":" comes before "_": the C++ names stand ahead of the C
    // functions. A new export has to be entered in the expected list at its place in this order.
    exported.sort();
    privateOnes.sort();
    QCOMPARE(privateOnes, QStringList({"colvane::privateabi::previewOutcome()",
                                       "colvane::privateabi::setPreviewOutcome(int)"}));
    const QStringList expected = {
        "colvane::Colvane(QString const&, std::optional<QString> const&, std::optional<QString> "
        "const&)",
        "colvane::setNotifyProcedure(std::function<void (QString const&, QString const&, QString "
        "const&)>)",
        "colvane_builtin_form",
        "colvane_call",
        "colvane_init",
        "colvane_last_error",
        "colvane_set_answers",
        "colvane_set_event_callback",
        "colvane_set_log_callback",
        "colvane_set_option",
        "colvane_set_pdf_file",
        "colvane_set_printer",
        "colvane_shutdown",
        "colvane_version",
    };
    QCOMPARE(exported, expected);
}

// Creates the application object before the first test, so colvane_init finds one already there.
QTEST_MAIN(TestCApi)
#include "tst_capi.moc"

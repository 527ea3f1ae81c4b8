// SPDX-License-Identifier: MIT
// colvane-run run as a process, for the runs that a case file (tests/tools/cases, run by
// tst_runcases) cannot state: a script read from a file, lines of every length, a pipe
// answered line by line, --help, find and progress over generated reports, page folders of
// others. Each run gets its own folder and configuration folder.
#include "support/colvanerun.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using colvane::testing::ColvaneRunFolders;
using Run = colvane::testing::ColvaneRunResult;

// Starts colvane-run as a child process and judges it by its exit status, its event lines and its
// text on standard error. run() hands over a whole script and returns when the process has ended;
// the two cases that need the pipe or the environment in their own hands use runEnvironment() and
// startRun() instead. Functions ending in _data fill a table, and Qt Test calls the function of
// the same name once for each row.
class TestColvaneRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void scriptFromAFile();
    void linesOfEveryLength();
    void answersEachLineAsItComes();
    void qtWarningsAreEvents();
    void help();
    void findInThePreview_data();
    void findInThePreview();
    void progressCountsPages();
    void pagesFolderOfOthersRefused_data();
    void pagesFolderOfOthersRefused();
    void lineLengthLimit_data();
    void lineLengthLimit();
    void nulIsRefused_data();
    void nulIsRefused();
    void strictEndsAtAStop_data();
    void strictEndsAtAStop();
    void refusedPageRangeIsAFailedJob();
    void lostPagesNameTheCause();

private:
    // Runs colvane-run to its end with `script` on standard input. Relative file names in
    // `arguments` belong to the folder m_dir, which is the working folder.
    Run run(const QStringList& arguments, const QByteArray& script);

    // Belongs to the current case only: init() puts a new folder here, and the replaced
    // QTemporaryDir deletes its folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;

    // A run's environment: its own settings folder, no scheduler, no display platform asked.
    QProcessEnvironment runEnvironment() const
    {
        // Starting from the system's environment keeps what the program needs to load at all, such
        // as library paths; the lines below change only what could alter the result.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        // No code here creates this socket, so a print scheduler running on the machine is not
        // reached and cannot add its queues to the result.
        env.insert(QStringLiteral("CUPS_SERVER"), m_dir->filePath(QStringLiteral("no-cups.sock")));
        // A platform name set for the test run itself would otherwise be inherited by the child.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    // Starts colvane-run with no arguments in the test's folder.
    void startRun(QProcess& process, const QProcessEnvironment& env) const
    {
        // QProcess uses the environment and the working folder at start(), so both have to be set
        // before it.
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir->path());
        // With no script argument the program reads its calls from standard input, which the
        // caller writes and must close.
        process.start(colvane::testing::colvaneRunPath(), {});
    }
};

// Qt Test calls this before each test function and before each data row, so no row sees the
// settings, page files or PDF of the row before it.
void TestColvaneRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The runtime folder is the working folder itself. Giving one keeps Qt's warning about a missing
// XDG_RUNTIME_DIR, which qtWarningsAreEvents() provokes, out of the events compared here.
Run TestColvaneRun::run(const QStringList& arguments, const QByteArray& script)
{
    ColvaneRunFolders folders;
    folders.work = m_dir->path();
    folders.config = m_dir->filePath(QStringLiteral("config"));
    folders.runtime = m_dir->path();
    folders.cupsServer = m_dir->filePath(QStringLiteral("no-cups.sock"));
    return colvane::testing::runColvaneRun(arguments, script, folders);
}

void TestColvaneRun::scriptFromAFile()
{
    QFile script(m_dir->filePath(QStringLiteral("calls.jsonl")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // A byte order mark, a comment, an empty line and one call, with CR LF line ends. Only the
    // call may give an event. The escape \xBF ends at '#'; a hex digit in its place would be read
    // as part of the escape.
    script.write("\xEF\xBB\xBF# a comment\r\n\r\n[\".Preview.Flush\"]\r\n");
    script.close();
    // Standard input holds a call too. Its event is missing from the expected list, which shows
    // that a script file is read instead of standard input and not in addition to it.
    const Run r = run({script.fileName()}, "[\"ignored\"]\n");
    // An unknown method shows a stop message but does not fail the run; only --strict makes it end
    // with status 2, as strictEndsAtAStop() checks.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(
        r.events,
        QStringList{
            R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:.Preview.Flush"})"});
}

// The script is read in blocks: lines that cross a block's end, one far longer than a block,
// and a last line without its newline all run, each once and in order.
void TestColvaneRun::linesOfEveryLength()
{
    QByteArray script;
    QStringList expected;
    // Appends a call and the event it must give in one step, so script and expectation cannot get
    // out of order. An unknown method is used because its event repeats the name, which identifies
    // the line.
    const auto add = [&](const QByteArray& method, bool newline = true) {
        script += "[\"" + method + "\"]" + (newline ? "\n" : "");
        expected
            << QStringLiteral(
                   R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:%1"})")
                   .arg(QString::fromUtf8(method));
    };
    // The lines grow from 7 bytes (["m1"] and its newline) to 10 (["m9000"]), 88,893 bytes in all,
    // so that block ends fall at varying places within a line.
    for (int i = 1; i <= 9000; ++i)
        add("m" + QByteArray::number(i));
    // One line of 204,805 bytes: 204,800 times x, two brackets, two quotes and the newline.
    add(QByteArray(200 * 1024, 'x'));
    // A call right after the long line shows that reading goes on at the correct byte.
    add("after the long one");
    add("last", false);
    const Run r = run({}, script);
    QCOMPARE(r.exitCode, 0);
    // The count, 9003, is compared first: a lost or doubled line then fails with two short
    // numbers.
    QCOMPARE(r.events.size(), expected.size());
    QCOMPARE(r.events, expected);
}

// A program that drives colvane-run through a pipe gets the events of each line before it
// writes the next.
void TestColvaneRun::answersEachLineAsItComes()
{
    // run() takes the whole script at once, so a dialogue of line and answer needs a process of
    // its own.
    QProcess process;
    QProcessEnvironment env = runEnvironment();
    // Without this variable Qt warns, and the warning would arrive as an event where the answer to
    // the first line is expected.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    startRun(process, env);
    QVERIFY(process.waitForStarted(60000));
    for (const QByteArray& method : {QByteArray("first"), QByteArray("second")}) {
        process.write("[\"" + method + "\"]\n");
        QByteArray event;
        // An event may arrive in several pieces, so reading goes on up to the newline. After 60
        // seconds without data the wait returns false, the loop ends and the comparison below
        // fails on what has come so far. The second line is written only when the first answer has
        // matched.
        while (!event.endsWith('\n') && process.waitForReadyRead(60000))
            event += process.readAllStandardOutput();
        QCOMPARE(
            QString::fromUtf8(event.trimmed()),
            QStringLiteral(
                R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:%1"})")
                .arg(QString::fromUtf8(method)));
    }
    // The end of input is what ends the program; with the channel left open it would go on waiting
    // for a line and waitForFinished() would run into its time limit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
}

// Qt's own warnings (here: no XDG_RUNTIME_DIR) come as "warning" events, never on stderr.
void TestColvaneRun::qtWarningsAreEvents()
{
    QProcess process;
    QProcessEnvironment env = runEnvironment();
    // The variable is usually set in a desktop session and would be inherited from there, and then
    // Qt has nothing to warn about.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    startRun(process, env);
    QVERIFY(process.waitForStarted(60000));
    process.write("[\".Open\",\"Warned\",\"0\"]\n[\".Close\"]\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    // Splitting empty output still gives one empty string, so first() below is valid even when the
    // program printed nothing.
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Only the start of the text is compared, since the rest is Qt's own wording. The warning has
    // to be the first line, ahead of the events of the script.
    QVERIFY2(lines.first().startsWith(QStringLiteral(
                 "{\"event\":\"warning\",\"text\":\"QStandardPaths: XDG_RUNTIME_DIR")),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestColvaneRun::help()
{
    // The help is plain text, so r.events holds its lines here and no JSON.
    const Run r = run({QStringLiteral("--help")}, "[\"never run\"]\n");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.events.isEmpty());
    QCOMPARE(r.events.first(), QStringLiteral("Usage: colvane-run [options] [SCRIPT]"));
    // Each entry has to appear somewhere in the help. 16777216 bytes is 16 * 1024 * 1024, the
    // limit that lineLengthLimit() tests, so a new limit has to be changed in both places.
    for (const char* option :
         {"--printer-dialog accept|cancel", "--preview print|exit", "--printer NAME", "--pdf FILE",
          "--pages DIR", "--now \"YYYY-MM-DD HH:MM:SS\"", "--strict", "16777216 bytes", "--help"})
        QVERIFY2(r.events.join(QLatin1Char('\n')).contains(QLatin1String(option)), option);
}

void TestColvaneRun::findInThePreview_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("pages"); // page of each match, in order
    QTest::addColumn<int>("total");
    // Three pages of 53 lines, "Line 1" to "Line 120".
    QTest::newRow("one line on page 2")
        << QStringList{"--find", "Line 60"} << QStringList{"2"} << 1;
    QTest::newRow("part of lines, in page order")
        << QStringList{"--find", "line 11"}
        << QStringList{"1", "3", "3", "3", "3", "3", "3", "3", "3", "3", "3"} << 11;
    QTest::newRow("whole words") << QStringList{"--find", "line 11", "--find-match", "words"}
                                 << QStringList{"1"} << 1;
    // With case observed the small l matches no line. The row also covers the option form with an
    // equals sign.
    QTest::newRow("letter case") << QStringList{"--find=line 11", "--find-match=case"}
                                 << QStringList{} << 0;
}

void TestColvaneRun::findInThePreview()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pages);
    QFETCH(int, total);
    // Column 1 is put at 10 mm, which gives the lower bound for the left edge of each box below.
    QByteArray script = "[\".Open\",\"Batch\"]\n[\".XPos\",\"10\",\"1\"]\n";
    for (int i = 1; i <= 120; ++i)
        script += QStringLiteral("[\".Fld\",\"Line %1\",\"1\"]\n[\".Print\"]\n").arg(i).toUtf8();
    script += "[\".Preview\"]\n[\".Close\"]\n";
    const Run r = run(arguments, script);
    QCOMPARE(r.exitCode, 0);
    QStringList found;
    QString count;
    // Only "find" and "find-count" events matter here; others, such as those of the preview, are
    // passed over.
    for (const QString& e : r.events) {
        const QJsonObject event = QJsonDocument::fromJson(e.toUtf8()).object();
        if (event.value(QStringLiteral("event")) == QLatin1String("find")) {
            found << QString::number(event.value(QStringLiteral("page")).toInt());
            const QJsonArray box = event.value(QStringLiteral("box")).toArray();
            QCOMPARE(box.size(), 4);
            // Detail lines stand left of the sheet's middle, 10 mm in, each on its own line.
            QVERIFY2(box.at(0).toDouble() >= 10 && box.at(0).toDouble() < 100, qPrintable(e));
            QVERIFY(box.at(2).toDouble() > 1 && box.at(3).toDouble() > 1);
        } else if (event.value(QStringLiteral("event")) == QLatin1String("find-count")) {
            count = e;
        }
    }
    // Comparing the lists checks the order of the matches as well as their number.
    QCOMPARE(found, pages);
    QCOMPARE(
        QJsonDocument::fromJson(count.toUtf8()).object().value(QStringLiteral("matches")).toInt(),
        total);
}

namespace {
// A report of `lines` detail lines, each showing its own number in column 1, then previewed,
// flushed and closed. Whether the preview prints or exits is left to the options of the run.
QByteArray reportScript(int lines)
{
    QByteArray script = "[\".Open\",\"Batch\"]\n[\".XPos\",\"1\",\"1\"]\n";
    for (int i = 1; i <= lines; ++i)
        script += "[\".Fld\",\"" + QByteArray::number(i) + "\",\"1\"]\n[\".Print\"]\n";
    return script + "[\".Preview\"]\n[\".Flush\"]\n[\".Close\"]\n";
}
} // namespace

void TestColvaneRun::progressCountsPages()
{
    // 53 lines fill a page, so 53 * 30 = 1590 lines give 30 full pages.
    const Run r = run({QStringLiteral("--pdf"), QStringLiteral("long.pdf"),
                       QStringLiteral("--preview"), QStringLiteral("print")},
                      reportScript(53 * 30));
    QCOMPARE(r.exitCode, 0);
    QStringList labels;
    for (const QString& e : r.events)
        if (e.startsWith(QLatin1String(R"({"event":"progress")")))
            labels << QJsonDocument::fromJson(e.toUtf8())
                          .object()
                          .value(QStringLiteral("label"))
                          .toString();
    // The number of progress events is not fixed, only bounded. The lower bound also makes
    // labels.last() valid further down.
    QVERIFY(labels.size() >= 2 && labels.size() <= 101);
    // A per cent sign would show a placeholder such as %1 left unfilled in the label.
    QVERIFY2(!labels.join(QLatin1Char('|')).contains(QLatin1Char('%')),
             qPrintable(labels.join(QLatin1Char('|'))));
    // \1 repeats the first number, so the last label must name the last page: "Printing page 30 of
    // 30" matches, "Printing page 29 of 30" does not.
    QVERIFY2(QRegularExpression(QStringLiteral("^Printing page (\\d+) of \\1$"))
                 .match(labels.last())
                 .hasMatch(),
             qPrintable(labels.last()));
}

// --pages DIR keeps page files only in a folder of the user's that nobody else can write; a
// link planted at a page name is never written through.
void TestColvaneRun::pagesFolderOfOthersRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("world-writable") << 0777 << false << "can be written by others (mode 0777)";
    QTest::newRow("group-writable") << 0770 << false << "can be written by others (mode 0770)";
    // Others can write here too, but the sticky bit selects a message of its own.
    QTest::newRow("sticky, like /tmp")
        << 01777 << false << "is a shared folder (mode 1777, sticky)";
    // Mode 0700 alone would be accepted, so the owner is the only ground for refusal.
    QTest::newRow("another user's") << 0700 << true << "belongs to another user";
    QTest::newRow("own, 0755, a link planted at 1.cvp") << 0755 << false << "";
}

void TestColvaneRun::pagesFolderOfOthersRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(QString, error);
    const QString dir = m_dir->filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(dir));
    const QByteArray native = QFile::encodeName(dir);
    // A separate chmod() sets exactly these bits; the mode given to a new folder is cut down by
    // the umask.
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    if (otherOwner) {
        // Only root may give a folder away, so for other users this row is skipped and not failed.
        if (::geteuid() != 0)
            QSKIP("giving the folder to another user needs root (as CI runs)");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    }
    const QString target = m_dir->filePath(QStringLiteral("precious"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The link stands at the name of the first page's file in every row. It can be made after the
    // mode change because each mode lets the owner write, and root can write in the folder given
    // away.
    QVERIFY(QFile::link(target, dir + QStringLiteral("/1.cvp")));
    const Run r =
        run({QStringLiteral("--pages"), dir},
            "[\".Open\",\"R\",\"0\"]\n[\".Print\"]\n[\".Preview\",\"1\"]\n[\".Close\"]\n");
    // The folder is accepted, yet the link must not be used: the run reports that in an event and
    // leaves standard error empty.
    if (error.isEmpty()) {
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
        QVERIFY2(r.events.join('\n').contains(QStringLiteral("not followed")),
                 qPrintable(r.events.join('\n')));
    } else {
        // A refused folder ends the run before any line of the script, hence no events at all.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errors.startsWith(QStringLiteral("colvane-run: The page folder ") + dir + u' ' +
                                     error),
                 qPrintable(r.errors));
        QVERIFY(r.events.isEmpty());
    }
    // Whichever way the row went, the file behind the link must hold its old content.
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

// A line of the longest length runs; one byte more ends the script with exit status 2 and the
// line's number, from a pipe and from a file alike.
void TestColvaneRun::lineLengthLimit_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("extra"); // bytes beyond the limit
    QTest::newRow("pipe, at the limit") << false << 0;
    QTest::newRow("pipe, one byte over") << false << 1;
    QTest::newRow("file, at the limit") << true << 0;
    QTest::newRow("file, one byte over") << true << 1;
}

void TestColvaneRun::lineLengthLimit()
{
    QFETCH(bool, fromFile);
    QFETCH(int, extra);
    constexpr int Limit = 16 * 1024 * 1024;
    const QByteArray head = "[\".Var\",\"V_L\",\"";
    const QByteArray tail = "\"]";
    // The brackets, names and quotes count towards the length: head has 15 bytes and tail 2, so at
    // the limit the value is 16,777,199 bytes long.
    QByteArray line = head + QByteArray(Limit + extra - head.size() - tail.size(), 'x') + tail;
    QCOMPARE(line.size(), Limit + extra);
    const QByteArray script = "[\"before\"]\n" + line + "\r\n[\"after\"]\n";
    QStringList arguments;
    if (fromFile) {
        QFile file(m_dir->filePath(QStringLiteral("long.jsonl")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Checks that the whole script reached the file; a short write would test a shorter line.
        QCOMPARE(file.write(script), script.size());
        file.close();
        arguments << file.fileName();
    }
    const Run r = run(arguments, fromFile ? QByteArray() : script);
    const QString before =
        R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:before"})";
    const QString after =
        R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:after"})";
    if (extra == 0) {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.events, (QStringList{before, after}));
    } else {
        // The line before has run and its event is out, while the line after does not run. Only
        // the last line of standard error is compared, as other text may stand before it.
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.events, QStringList{before});
        QCOMPARE(r.errors.trimmed().split(QLatin1Char('\n')).last(),
                 QStringLiteral("line 2: the line is longer than 16777216 bytes, the longest a "
                                "script line may be"));
    }
}

void TestColvaneRun::nulIsRefused_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("error");
    // In a raw string the backslash stays, so the script holds the six characters of a JSON
    // escape, and the zero character appears only once the line is parsed. Items count from 1:
    // ".Var", "V_H", then the text.
    QTest::newRow("escape") << QByteArray(R"([".Var","V_H","a\u0000b"])")
                            << "line 2: item 3 holds U+0000 (\\u0000), which no builder text "
                               "can hold";
    // The length is given because QByteArray would otherwise end the text at the zero byte.
    QTest::newRow("raw byte") << QByteArray("[\".Var\",\"V_H\",\"a\0b\"]", 19)
                              << "line 2: the line holds a raw NUL byte, which JSON does not allow";
}

void TestColvaneRun::nulIsRefused()
{
    QFETCH(QByteArray, badLine);
    QFETCH(QString, error);
    const Run r = run({}, "[\"one\"]\n" + badLine + "\n[\"two\"]\n");
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errors.trimmed().split(QLatin1Char('\n')).last(), error);
    // The single event belongs to "one"; "two" after the refused line must not run.
    QCOMPARE(r.events.size(), 1);
}

// --strict: the first call that showed a stop message or found no open report ends the
// script (its events are out, the lines after it do not run) with its text on standard error.
void TestColvaneRun::strictEndsAtAStop_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("events");
    QTest::newRow("mistyped method")
        << QByteArray("[\".Open\",\"R\",\"0\"]\n[\".Feld\",\"x\",\"1\"]\n[\"never\"]\n")
        << "line 2: Unknow method:.Feld (--strict ends the script here)" << 1;
    QTest::newRow("no .Open")
        << QByteArray("# no run\n[\".XPos\",\"1\",\"1\"]\n[\"never\"]\n")
        << "line 2: \".XPos\" did nothing: no report is open (\".Open\" starts one). (--strict "
           "ends the script here)"
        << 0;
    QTest::newRow("unknown variable")
        << QByteArray("[\".Open\",\"R\",\"0\"]\n[\".Var\",\"V_Q\",\"x\"]\n[\"never\"]\n")
        << "line 2: Unknow Var Value:V_Q (--strict ends the script here)" << 1;
}

void TestColvaneRun::strictEndsAtAStop()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QFETCH(int, events);
    const Run r =
        run({QStringLiteral("--strict"), QStringLiteral("--pdf"), QStringLiteral("o.pdf")}, script);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errors.trimmed().split(QLatin1Char('\n')).last(), error);
    // The events up to the stop, and the notification of the run the shutdown closed.
    QStringList shown = r.events;
    // The rows that opened a report get a "notify" event at shutdown and the row without .Open
    // gets none; leaving it out makes the counts comparable.
    shown.removeIf([](const QString& e) { return e.contains(QLatin1String("\"notify\"")); });
    QCOMPARE(shown.size(), events);
    QVERIFY(!r.events.join(u'\n').contains(QLatin1String("never")));
}

// Nothing of the pages asked for exists: the stop message, a failed print-job event and
// exit status 1.
void TestColvaneRun::refusedPageRangeIsAFailedJob()
{
    const Run r =
        run({QStringLiteral("--pdf"), QStringLiteral("out.pdf"), QStringLiteral("--preview"),
             QStringLiteral("print"), QStringLiteral("--page-range"), QStringLiteral("5-7")},
            reportScript(3));
    // Status 1 means that the script ran but a print job failed; status 2 stands for a refused
    // script or folder.
    QCOMPARE(r.exitCode, 1);
    const QString reason = QStringLiteral("The pages 5-7 are not in the report, which has 1 page.");
    QStringList jobs;
    for (const QString& e : r.events)
        if (e.contains(QLatin1String("\"print-job\"")))
            jobs << e;
    QCOMPARE(jobs.size(), 1);
    const QJsonObject job = QJsonDocument::fromJson(jobs.first().toUtf8()).object();
    // The default is true, so an event without an "ok" value fails here and does not pass as
    // false.
    QCOMPARE(job.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(job.value(QStringLiteral("reason")).toString(), reason);
    QVERIFY(r.events.join(u'\n').contains(QStringLiteral("Report not printed on:")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.pdf"))));
}

// Pages written to a full disk are lost: the print-job event names the pages and the cause.
void TestColvaneRun::lostPagesNameTheCause()
{
    // The disk must exist until the run has ended, because the page files are written to it.
    colvane::test::SmallDisk disk(128 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    QByteArray script = "[\".Open\",\"Full\",\"0\"]\n";
    for (int column = 1; column <= 9; ++column)
        script += "[\".XPos\",\"" + QByteArray::number(column * 19) + "\",\"" +
                  QByteArray::number(column) + "\"]\n";
    // 1060 lines of nine fields with 60 characters each are 572,400 characters of text, against a
    // disk of 131,072 bytes.
    for (int i = 0; i < 20 * 53; ++i) {
        for (int column = 1; column <= 9; ++column)
            script += "[\".Fld\",\"" + QByteArray(60, char('0' + column)) + "\",\"" +
                      QByteArray::number(column) + "\"]\n";
        script += "[\".Print\"]\n";
    }
    script += "[\".Preview\"]\n[\".Flush\"]\n[\".Close\"]\n";
    // Only the page files go to the small disk. out.pdf is a relative name and lands in the
    // working folder, so running out of space hits the pages and not the PDF.
    const Run r =
        run({QStringLiteral("--pdf"), QStringLiteral("out.pdf"), QStringLiteral("--preview"),
             QStringLiteral("print"), QStringLiteral("--pages"), disk.path()},
            script);
    QCOMPARE(r.exitCode, 1);
    QStringList jobs;
    for (const QString& e : r.events)
        if (e.contains(QLatin1String("\"print-job\"")))
            jobs << e;
    QCOMPARE(jobs.size(), 1);
    const QString reason = QJsonDocument::fromJson(jobs.first().toUtf8())
                               .object()
                               .value(QStringLiteral("reason"))
                               .toString();
    // Which pages are lost depends on how much fits, so only the fixed wording and the system's
    // text for a full disk are checked.
    QVERIFY2(reason.contains(QLatin1String(" were lost: ")) &&
                 reason.endsWith(QLatin1String(": No space left on device")),
             qPrintable(reason));
}

// Runs the cases under a QCoreApplication, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TestColvaneRun)
#include "tst_colvanerun.moc"

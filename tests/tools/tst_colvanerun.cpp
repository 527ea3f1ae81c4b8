// colvane-run run as a process, for the runs that a case file (tests/tools/cases, run by
// tst_runcases) cannot state: a script read from a file, lines of every length, a pipe
// answered line by line, --help, find and progress over generated reports, page folders of
// others. Each run gets its own folder and configuration folder.
#include "support/colvanerun.h"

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

class TestColvaneRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void scriptFromAFile();
    void linesOfEveryLength();
    void answersEachLineAsItComes();
    void help();
    void findInThePreview_data();
    void findInThePreview();
    void progressCountsPages();
    void pagesFolderOfOthersRefused_data();
    void pagesFolderOfOthersRefused();

private:
    Run run(const QStringList& arguments, const QByteArray& script);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestColvaneRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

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
    script.write("\xEF\xBB\xBF# a comment\r\n\r\n[\".Preview.Flush\"]\r\n");
    script.close();
    const Run r = run({script.fileName()}, "[\"ignored\"]\n");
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
    const auto add = [&](const QByteArray& method, bool newline = true) {
        script += "[\"" + method + "\"]" + (newline ? "\n" : "");
        expected
            << QStringLiteral(
                   R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:%1"})")
                   .arg(QString::fromUtf8(method));
    };
    for (int i = 1; i <= 9000; ++i)
        add("m" + QByteArray::number(i));
    add(QByteArray(200 * 1024, 'x'));
    add("after the long one");
    add("last", false);
    const Run r = run({}, script);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.events.size(), expected.size());
    QCOMPARE(r.events, expected);
}

// A program that drives colvane-run through a pipe gets the events of each line before it
// writes the next.
void TestColvaneRun::answersEachLineAsItComes()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    env.insert(QStringLiteral("CUPS_SERVER"), m_dir->filePath(QStringLiteral("no-cups.sock")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir->path());
    process.start(colvane::testing::colvaneRunPath(), {});
    QVERIFY(process.waitForStarted(60000));
    for (const QByteArray& method : {QByteArray("first"), QByteArray("second")}) {
        process.write("[\"" + method + "\"]\n");
        QByteArray event;
        while (!event.endsWith('\n') && process.waitForReadyRead(60000))
            event += process.readAllStandardOutput();
        QCOMPARE(
            QString::fromUtf8(event.trimmed()),
            QStringLiteral(
                R"({"event":"message","caption":"PRINT","icon":"stop","text":"Unknow method:%1"})")
                .arg(QString::fromUtf8(method)));
    }
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
}

void TestColvaneRun::help()
{
    const Run r = run({QStringLiteral("--help")}, "[\"never run\"]\n");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.events.isEmpty());
    QCOMPARE(r.events.first(), QStringLiteral("Usage: colvane-run [options] [SCRIPT]"));
    for (const char* option :
         {"--printer-dialog accept|cancel", "--preview print|exit", "--printer NAME", "--pdf FILE",
          "--pages DIR", "--now \"YYYY-MM-DD HH:MM:SS\"", "--help"})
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
    QTest::newRow("letter case") << QStringList{"--find=line 11", "--find-match=case"}
                                 << QStringList{} << 0;
}

void TestColvaneRun::findInThePreview()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pages);
    QFETCH(int, total);
    QByteArray script = "[\".Open\",\"Batch\"]\n[\".XPos\",\"10\",\"1\"]\n";
    for (int i = 1; i <= 120; ++i)
        script += QStringLiteral("[\".Fld\",\"Line %1\",\"1\"]\n[\".Print\"]\n").arg(i).toUtf8();
    script += "[\".Preview\"]\n[\".Close\"]\n";
    const Run r = run(arguments, script);
    QCOMPARE(r.exitCode, 0);
    QStringList found;
    QString count;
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
    QCOMPARE(found, pages);
    QCOMPARE(
        QJsonDocument::fromJson(count.toUtf8()).object().value(QStringLiteral("matches")).toInt(),
        total);
}

namespace {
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
    QVERIFY(labels.size() >= 2 && labels.size() <= 101);
    QVERIFY2(!labels.join(QLatin1Char('|')).contains(QLatin1Char('%')),
             qPrintable(labels.join(QLatin1Char('|'))));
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
    QTest::newRow("sticky, like /tmp")
        << 01777 << false << "is a shared folder (mode 1777, sticky)";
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
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    if (otherOwner) {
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
    QVERIFY(QFile::link(target, dir + QStringLiteral("/1.cvp")));
    const Run r =
        run({QStringLiteral("--pages"), dir},
            "[\".Open\",\"R\",\"0\"]\n[\".Print\"]\n[\".Preview\",\"1\"]\n[\".Close\"]\n");
    if (error.isEmpty()) {
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
        QVERIFY2(r.events.join('\n').contains(QStringLiteral("not followed")),
                 qPrintable(r.events.join('\n')));
    } else {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errors.startsWith(QStringLiteral("colvane-run: The page folder ") + dir + u' ' +
                                     error),
                 qPrintable(r.errors));
        QVERIFY(r.events.isEmpty());
    }
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

QTEST_GUILESS_MAIN(TestColvaneRun)
#include "tst_colvanerun.moc"

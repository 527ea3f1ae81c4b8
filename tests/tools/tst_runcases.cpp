// SPDX-License-Identifier: MIT
// colvane-run's cases as data: each file of tests/tools/cases/*.case is one run of the real
// program, a script and what it must answer (cases/README.md describes the format). Adding a
// case means adding a file; this program reads the folder when it runs.
#include "support/colvanerun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using colvane::testing::ColvaneRunFolders;
using Run = colvane::testing::ColvaneRunResult;

namespace {

// Runs the program once for each case file and compares what it did with what the file states.
// run_data() puts only the path of a file in the test table; run() makes a temporary folder and
// then has readCase() parse the file, in that order because the parsed texts carry the folder's
// path in place of {dir}. A file that cannot be parsed comes back with the reason in its Case,
// which run() looks at before it starts the program. An expectation that a file leaves out is not
// checked.
QString casesFolder()
{
    return QStringLiteral(COLVANE_SOURCE_DIR "/tests/tools/cases");
}

// The optional members tell an expectation left out from an empty one: an events section without
// lines demands that no event remains to compare, no events section skips the comparison.
struct Case
{
    QString why; // empty when the file could be read
    QStringList arguments;
    std::optional<int> exitCode;
    QByteArray script;
    std::optional<QStringList> events;
    std::optional<QString> firstErrorLine;
    std::optional<QString> lastErrorLine;
    QStringList pdfFiles;        // each must be a PDF file
    QStringList nonEmptyFolders; // each must hold something
};

// `{dir}` is the run's working folder, `{version}` the version of this build.
QString expanded(QString text, const QString& dir)
{
    return text.replace(QLatin1String("{dir}"), dir)
        .replace(QLatin1String("{version}"), QLatin1String(COLVANE_VERSION));
}

// On a fault the Case returns half filled, so its other members count only while `why` is empty.
Case readCase(const QString& path, const QString& dir)
{
    Case c;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        c.why = QStringLiteral("cannot read ") + path;
        return c;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // "a\n" splits into "a" and "". Kept, the empty piece would be one more expected event, or a
    // second line in a section that must have one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file's last line end
    QString section;
    QStringList body;
    // Stores the lines gathered for the section that ends here. Before the first header there is
    // no section, which is no fault.
    const auto endSection = [&]() -> bool {
        if (section.isEmpty())
            return true;
        if (section == QLatin1String("script")) {
            // Script lines are not expanded: {dir} reaches the program as written.
            for (const QString& line : body)
                c.script += line.toUtf8() + '\n';
        } else if (section == QLatin1String("events")) {
            QStringList events;
            for (const QString& line : body)
                events << expanded(line, dir);
            c.events = events;
        } else if (section == QLatin1String("first error line") && body.size() == 1) {
            c.firstErrorLine = expanded(body.first(), dir);
        } else if (section == QLatin1String("last error line") && body.size() == 1) {
            c.lastErrorLine = expanded(body.first(), dir);
        } else {
            // A known one-line section with no line or with two ends up here too, hence the double
            // wording.
            c.why = QStringLiteral("unknown section \"--- %1\" or not one line").arg(section);
            return false;
        }
        body.clear();
        return true;
    };
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(QLatin1String("--- "))) {
            if (!endSection())
                return c;
            section = line.mid(4).trimmed();
            continue;
        }
        // This test stands before the one for blanks and '#', so that inside a section such lines
        // are content.
        if (!section.isEmpty()) {
            body << line;
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first colon divides, so a value may hold more of them. Without a colon the
        // index is -1, and the `colon > 0` tests send the line to the last branch.
        const qsizetype colon = line.indexOf(u':');
        const QString key = line.left(colon).trimmed();
        const QString value = expanded(line.mid(colon + 1).trimmed(), dir);
        if (colon > 0 && key == QLatin1String("args")) {
            const QJsonDocument array = QJsonDocument::fromJson(value.toUtf8());
            // Text that is not a JSON array gives an empty array here, so the loop adds nothing
            // before the check below reports it.
            for (const QJsonValue& item : array.array())
                c.arguments << item.toString();
            if (!array.isArray()) {
                c.why = QStringLiteral("args must be a JSON array of strings: ") + value;
                return c;
            }
        } else if (colon > 0 && key == QLatin1String("exit")) {
            bool ok = false;
            c.exitCode = value.toInt(&ok);
            if (!ok) {
                c.why = QStringLiteral("exit must be a number: ") + value;
                return c;
            }
        } else if (colon > 0 && key == QLatin1String("pdf")) {
            c.pdfFiles << value;
        } else if (colon > 0 && key == QLatin1String("folder not empty")) {
            c.nonEmptyFolders << value;
        } else {
            c.why = QStringLiteral("unknown line before the first section: ") + line;
            return c;
        }
    }
    // No header follows the last section, so it is stored here. A failure needs no test: `why`
    // already holds it.
    endSection();
    return c;
}

} // namespace

class TestRunCases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void run_data();
    void run();
};

void TestRunCases::initTestCase()
{
    // When this function fails, Qt Test runs none of the cases, so a missing program is reported
    // once and not for each file.
    QVERIFY2(QFileInfo(colvane::testing::colvaneRunPath()).isExecutable(),
             qPrintable(colvane::testing::colvaneRunPath() + " is not built"));
    QVERIFY2(!QDir(casesFolder()).entryList({QStringLiteral("*.case")}).isEmpty(),
             qPrintable(QStringLiteral("no *.case files in ") + casesFolder()));
}

void TestRunCases::run_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(casesFolder());
    for (const QString& name :
         folder.entryList({QStringLiteral("*.case")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(QFileInfo(name).completeBaseName())) << folder.filePath(name);
}

void TestRunCases::run()
{
    QFETCH(QString, path);
    // Must live until the last check: its destructor deletes the folder with the files that the
    // run left there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case c = readCase(path, dir.path());
    QVERIFY2(c.why.isEmpty(), qPrintable(path + QStringLiteral(": ") + c.why));

    ColvaneRunFolders folders;
    folders.work = dir.path();
    folders.config = dir.filePath(QStringLiteral("config"));
    folders.runtime = dir.path();
    folders.cupsServer = dir.filePath(QStringLiteral("no-cups.sock"));
    Run r = colvane::testing::runColvaneRun(c.arguments, c.script, folders);

    if (c.exitCode)
        QVERIFY2(r.exitCode == *c.exitCode,
                 qPrintable(QStringLiteral("exit status %1, expected %2; standard error:\n%3")
                                .arg(r.exitCode)
                                .arg(*c.exitCode)
                                .arg(r.errors)));
    if (c.events) {
        // Progress events are dropped before the comparison, so a case file must not list them.
        // The match needs "event" as the first key, with no space after the colon.
        r.events.removeIf([](const QString& line) {
            return line.startsWith(QLatin1String(R"({"event":"progress")"));
        });
        QCOMPARE(r.events, *c.events);
    }
    // Qt may warn before the driver's message, which is its first or its last word.
    const QStringList errorLines = r.errors.trimmed().split(u'\n');
    // Splitting an empty text still gives one empty piece, so first() and last() are valid when
    // the run wrote no error.
    if (c.firstErrorLine)
        QCOMPARE(r.errors.split(u'\n').first(), *c.firstErrorLine);
    if (c.lastErrorLine)
        QCOMPARE(errorLines.last(), *c.lastErrorLine);
    for (const QString& pdf : c.pdfFiles) {
        QFile file(pdf);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(pdf));
        QVERIFY2(file.read(5) == "%PDF-", qPrintable(pdf));
    }
    // A folder that does not exist counts as empty and fails as well.
    for (const QString& folder : c.nonEmptyFolders)
        QVERIFY2(!QDir(folder).isEmpty(), qPrintable(folder));
}

QTEST_GUILESS_MAIN(TestRunCases)
#include "tst_runcases.moc"

// SPDX-License-Identifier: MIT
// colvane-run in hostile conditions, each run a child process: several runs at once sharing
// one --pages folder, kept folders reached through folders or links of others, and a run
// under limits of memory and threads. Whatever happens, no run prints another run's pages
// and no limit ends the process: a job that cannot be done fails with its reason.
#include "support/colvanerun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using colvane::testing::ColvaneRunFolders;
using Run = colvane::testing::ColvaneRunResult;

namespace {

// A report of `rows` lines, each "<tag>-<n>", printed into the PDF that --pdf names.
QByteArray rowsScript(const QString& tag, int rows)
{
    QByteArray script = "[\".Open\",\"" + tag.toUtf8() +
                        "\"]\n[\".XPos\",\"1\",\"1\"]\n[\".Head\",\"Row\",\"1\"]\n";
    for (int n = 1; n <= rows; ++n)
        script += "[\".Fld\",\"" + tag.toUtf8() + '-' + QByteArray::number(n) +
                  "\",\"1\"]\n[\".Print\"]\n";
    return script + "[\".Preview\"]\n[\".Flush\"]\n[\".Close\"]\n";
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonObject printJobEvent(const Run& r)
{
    for (const QString& line : r.events) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("print-job"))
            return event;
    }
    return {};
}

} // namespace

class TestRunFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void runsSharingAPagesFolderPrintOnlyTheirOwnPages();
    void pagesFolderInUseFailsTheRun_data();
    void pagesFolderInUseFailsTheRun();
    void pagesFolderReachedThroughOthersIsRefused_data();
    void pagesFolderReachedThroughOthersIsRefused();
    void hugeLogoIsEmbeddedAtTheDrawnSize();
    void limitedAddressSpaceFailsTheJobNotTheProcess_data();
    void limitedAddressSpaceFailsTheJobNotTheProcess();

private:
    ColvaneRunFolders folders() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRunFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

ColvaneRunFolders TestRunFaults::folders() const
{
    ColvaneRunFolders f;
    f.work = m_dir->path();
    f.config = m_dir->filePath(QStringLiteral("config"));
    f.runtime = m_dir->path();
    f.cupsServer = m_dir->filePath(QStringLiteral("no-cups.sock"));
    return f;
}

// Eight runs at once, each its own script and PDF, one private --pages folder: a run either
// prints exactly its own rows, or is refused with the reason and prints nothing. None prints
// a row of another run.
void TestRunFaults::runsSharingAPagesFolderPrintOnlyTheirOwnPages()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    constexpr int Runs = 8;
    constexpr int Rows = 3000;
    const QString pages = m_dir->filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(pages));
    QCOMPARE(::chmod(QFile::encodeName(pages).constData(), 0700), 0);
    // Scripts from files, so that every child reads its script at once, side by side.
    QStringList scripts;
    for (int k = 0; k < Runs; ++k) {
        QFile script(m_dir->filePath(QStringLiteral("run%1.jsonl").arg(k)));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(rowsScript(QStringLiteral("Run%1").arg(k), Rows));
        scripts << script.fileName();
    }
    std::vector<std::unique_ptr<QProcess>> children;
    for (int k = 0; k < Runs; ++k)
        children.push_back(colvane::testing::startColvaneRun(
            {QStringLiteral("--pdf"), m_dir->filePath(QStringLiteral("run%1.pdf").arg(k)),
             QStringLiteral("--preview"), QStringLiteral("print"), QStringLiteral("--pages"), pages,
             scripts.at(k)},
            {}, folders()));
    int printed = 0;
    for (int k = 0; k < Runs; ++k) {
        const Run r = colvane::testing::finishColvaneRun(*children[size_t(k)]);
        const QString all = r.events.join(u'\n') + u'\n' + r.errors;
        const QJsonObject job = printJobEvent(r);
        const QString pdf = m_dir->filePath(QStringLiteral("run%1.pdf").arg(k));
        if (job.value(QStringLiteral("ok")).toBool()) {
            QCOMPARE(r.exitCode, 0);
            const QString text = pdfText(pdf);
            const QStringList rows =
                text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                    .filter(QRegularExpression(QStringLiteral("^Run\\d+-\\d+$")));
            const QString own = QStringLiteral("Run%1-").arg(k);
            QCOMPARE(rows.filter(QRegularExpression(u'^' + own)).size(), Rows);
            QVERIFY2(rows.size() == Rows,
                     qPrintable(QStringLiteral("run %1 printed %2 rows of other runs")
                                    .arg(k)
                                    .arg(rows.size() - Rows)));
            ++printed;
        } else {
            QVERIFY2(
                all.contains(
                    QStringLiteral("The page folder %1 is in use by another run").arg(pages)) ||
                    all.contains(QStringLiteral("written by another run")),
                qPrintable(all));
            QCOMPARE(r.exitCode, 1);
        }
    }
    QVERIFY(printed >= 1);
}

// A run whose ".Open" is refused because another run holds its --pages folder prints
// nothing it was asked to: exit status 1 (2 with --strict, which ends the script there).
void TestRunFaults::pagesFolderInUseFailsTheRun_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("plain") << false << 1;
    QTest::newRow("--strict") << true << 2;
}

void TestRunFaults::pagesFolderInUseFailsTheRun()
{
    QFETCH(bool, strict);
    QFETCH(int, exitCode);
    const QString pages = m_dir->filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(pages));
    QCOMPARE(::chmod(QFile::encodeName(pages).constData(), 0700), 0);
    // The other run: the folder's lock, as a run holds it.
    const int held = ::open(QFile::encodeName(pages).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const QString pdf = m_dir->filePath(QStringLiteral("refused.pdf"));
    QStringList arguments{QStringLiteral("--pdf"),     pdf,
                          QStringLiteral("--preview"), QStringLiteral("print"),
                          QStringLiteral("--pages"),   pages};
    if (strict)
        arguments << QStringLiteral("--strict");
    const Run r = colvane::testing::runColvaneRun(
        arguments, rowsScript(QStringLiteral("Refused"), 3), folders());
    QCOMPARE(r.exitCode, exitCode);
    const QString refusal =
        QStringLiteral("The report could not be opened: The page folder %1 is in use by another "
                       "run; runs at the same time keep their page files in a folder each.")
            .arg(pages);
    QStringList messages;
    for (const QString& line : r.events) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("message"))
            messages << event.value(QStringLiteral("text")).toString();
    }
    QCOMPARE(messages.value(0), refusal);
    QVERIFY(printJobEvent(r).isEmpty());
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(r.errors.contains(QStringLiteral("--strict ends the script here")), strict);
}

// The folder itself is private, but a folder on the way to it, or a link on the way, is not
// the user's to keep: others could swap what follows it.
void TestRunFaults::pagesFolderReachedThroughOthersIsRefused_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("parent writable by all")
        << "parent 0777"
        << "is reached through %1/parent, which others can write (mode 0777)";
    QTest::newRow("parent of another user")
        << "parent other"
        << "is reached through %1/parent, which belongs to another user";
    QTest::newRow("link of another user")
        << "link other"
        << "is reached through the symbolic link %1/parent, which belongs";
    QTest::newRow("own link, own folders") << "link own"
                                           << "";
}

void TestRunFaults::pagesFolderReachedThroughOthersIsRefused()
{
    QFETCH(QString, layout);
    QFETCH(QString, error);
    const bool other = layout.endsWith(QLatin1String("other"));
    if (other && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root (as CI runs)");
    const QString parent = m_dir->filePath(QStringLiteral("parent"));
    const QString real = m_dir->filePath(QStringLiteral("real"));
    const QByteArray nativeParent = QFile::encodeName(parent);
    if (layout.startsWith(QLatin1String("link"))) {
        QVERIFY(QDir().mkpath(real + QStringLiteral("/pages")));
        QVERIFY(QFile::link(real, parent));
        if (other)
            QCOMPARE(::lchown(nativeParent.constData(), 65534, 65534), 0);
    } else {
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/pages")));
        QCOMPARE(::chmod(nativeParent.constData(), other ? 0755 : 0777), 0);
        if (other)
            QCOMPARE(::chown(nativeParent.constData(), 65534, 65534), 0);
    }
    const QString pages = parent + QStringLiteral("/pages");
    QCOMPARE(::chmod(QFile::encodeName(pages).constData(), 0700), 0);
    const Run r = colvane::testing::runColvaneRun(
        {QStringLiteral("--pages"), pages},
        "[\".Open\",\"R\",\"0\"]\n[\".Print\"]\n[\".Preview\",\"1\"]\n[\".Close\"]\n", folders());
    if (error.isEmpty()) {
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(real + QStringLiteral("/pages/1.cvp")));
    } else {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errors.startsWith(QStringLiteral("colvane-run: The page folder ") + pages +
                                     u' ' + error.arg(m_dir->path())),
                 qPrintable(r.errors));
        QVERIFY(r.events.isEmpty());
    }
}

// An 8000 x 8000 logo drawn 20 x 12 form mm ("Logo Info" of the default profile) is decoded
// for that size, not for its file: the PDF embeds it once, at 300 pixels an inch of the drawn
// size (240 x 144), on every page that draws it.
void TestRunFaults::hugeLogoIsEmbeddedAtTheDrawnSize()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    {
        QImage logo(8000, 8000, QImage::Format_Grayscale8);
        logo.fill(90);
        QVERIFY(logo.save(m_dir->filePath(QStringLiteral("logo.png")), "PNG", 50));
    }
    const QString config = m_dir->filePath(QStringLiteral("config/colvane"));
    QVERIFY(QDir().mkpath(config));
    {
        QFile ini(config + QStringLiteral("/win.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Logo Info]\nImage=logo.png\nXPos=150\nYPos=0\nWidth=20\nHeight=12\n");
    }
    const QString pdf = m_dir->filePath(QStringLiteral("logo.pdf"));
    const Run r = colvane::testing::runColvaneRun(
        {QStringLiteral("--pdf"), pdf, QStringLiteral("--preview"), QStringLiteral("print")},
        rowsScript(QStringLiteral("Logo"), 120), folders());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(printJobEvent(r).value(QStringLiteral("ok")).toBool());
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(list.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput())
                                  .split(u'\n', Qt::SkipEmptyParts)
                                  .mid(2); // the heading and its rule
    QCOMPARE(lines.size(), 3);             // 120 rows: 3 pages, each drawing the one image
    QSet<QString> objects;
    for (const QString& line : lines) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(f.value(3) + u'x' + f.value(4), QStringLiteral("240x144"));
        objects.insert(f.value(10));
    }
    QCOMPARE(objects.size(), 1);
}

// 200,000 records flushed into a PDF under a limit of the address space (ulimit -v), set in
// the child alone: the job is printed, or fails with its reason; the process ends normally,
// never by a signal (each drawing thread reserves address space, and a thread that cannot be
// started, or memory that runs out, must not end it).
void TestRunFaults::limitedAddressSpaceFailsTheJobNotTheProcess_data()
{
    QTest::addColumn<qint64>("limitKb");
    QTest::newRow("500 MB") << qint64(500000);
    QTest::newRow("300 MB") << qint64(300000);
}

void TestRunFaults::limitedAddressSpaceFailsTheJobNotTheProcess()
{
    QFETCH(qint64, limitKb);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves terabytes of address space at start: no program built "
          "with it starts under a limit of the address space (the default build runs this)");
#endif
    QFile script(m_dir->filePath(QStringLiteral("big.jsonl")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(rowsScript(QStringLiteral("Big"), 200000));
    script.close();
    const QString pdf = m_dir->filePath(QStringLiteral("big.pdf"));
    const std::unique_ptr<QProcess> child = colvane::testing::startColvaneRun(
        {QStringLiteral("--pdf"), pdf, QStringLiteral("--preview"), QStringLiteral("print"),
         script.fileName()},
        {}, folders(), [limitKb] {
            const rlimit limit{rlim_t(limitKb) * 1024, rlim_t(limitKb) * 1024};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    const Run r = colvane::testing::finishColvaneRun(*child);
    QVERIFY2(child->exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1: %2")
                            .arg(child->exitCode())
                            .arg(r.errors.right(400))));
    const QJsonObject job = printJobEvent(r);
    QVERIFY2(!job.isEmpty(), qPrintable(r.events.mid(r.events.size() - 3).join(u'\n')));
    if (job.value(QStringLiteral("ok")).toBool()) {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(job.value(QStringLiteral("pages")).toInt(), 200000 / 53 + 1);
    } else {
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!job.value(QStringLiteral("reason")).toString().isEmpty());
        QVERIFY(!QFile::exists(pdf));
    }
}

QTEST_GUILESS_MAIN(TestRunFaults)
#include "tst_runfaults.moc"

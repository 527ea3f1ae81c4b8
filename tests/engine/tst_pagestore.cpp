// SPDX-License-Identifier: MIT
// The page store: short private folders, removal, kept folders and the sweep of stale ones.
#include "engine/pagefolder.h"
#include "engine/pagestore.h"
#include "platform/pagequeue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace colvane;

namespace {

// Sets (or, given an empty value, clears) one environment variable for the life of the object.
class EnvOverride
{
public:
    // The old value is saved before the body changes the variable. The separate flag is needed
    // because an unset variable and one set to an empty text both read as empty.
    EnvOverride(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores what the constructor found, so overrides of one variable must end in the reverse
    // order of their creation, as nested scopes do.
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Points TMPDIR somewhere else, with no runtime folder, for the life of the object.
class TempDirOverride
{
public:
    // The environment holds bytes, so the path is encoded as a file name. The empty second value
    // is what makes EnvOverride clear the runtime folder's variable.
    explicit TempDirOverride(const QString& dir)
        : m_temp("TMPDIR", QFile::encodeName(dir)), m_runtime("XDG_RUNTIME_DIR", {})
    {
    }

private:
    EnvOverride m_temp;
    EnvOverride m_runtime;
};

// A fresh folder on a tmpfs (/dev/shm), owner-only; invalid where there is none.
std::unique_ptr<QTemporaryDir> ramFolder()
{
    struct statfs fs;
    // The magic number names the file system type: a /dev/shm that is missing or lies on another
    // file system gives null, and the caller skips its test.
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        return nullptr;
    // The X's are replaced by a unique suffix. The folder is deleted with the object, so the
    // caller must hold the pointer for as long as it uses the path.
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_pagestore-XXXXXX"));
    if (!dir->isValid() || ::chmod(QFile::encodeName(dir->path()).constData(), 0700) != 0)
        return nullptr;
    return dir;
}

// Creates or empties the file and writes one byte. It is closed on return, and false means that
// opening or writing failed.
bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Gives the id of a process that has already ended, or 0 if it could not be started. The id is
// read before the wait, since QProcess no longer has it afterwards, and the wait also reaps the
// child, which would otherwise stay in the process table. The system may use the id again later,
// so it should be used soon.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

// Each test makes its own stores and folders and keeps its changes to the environment within its
// scope, so the tests do not depend on their order. Real folders, modes and process ids are used,
// because the store's choices rest on them.
class TstPageStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void privateFolder_data()
    {
        QTest::addColumn<int>("tempLength"); // length of TMPDIR
        // 0 keeps the temporary folder's own path as TMPDIR.
        QTest::newRow("short TMPDIR") << 0;
        QTest::newRow("long TMPDIR") << 120;
    }
    void privateFolder()
    {
        QFETCH(int, tempLength);
        QTemporaryDir base;
        QString temp = base.path();
        if (tempLength > 0) {
            // Pads the path to the wanted length: a base of 20 characters gets a slash and 120 -
            // 20 - 1 = 99 letters. At least one letter is added even if the base is already longer
            // than that.
            temp += QLatin1Char('/') +
                    QString(qMax(1, tempLength - int(temp.size()) - 1), QLatin1Char('t'));
            QVERIFY(QDir().mkpath(temp));
        }
        // Declared before the store, so that the store is destroyed while the override still
        // holds, and after the base folder, whose place it must not change.
        TempDirOverride override(temp);
        PageStore store;
        QVERIFY(!store.isActive());
        QVERIFY(store.nextPagePath().isEmpty());
        QVERIFY(store.begin());
        QVERIFY(store.isActive());
        const QString folder = store.folder();
        QCOMPARE(QFileInfo(folder).fileName().left(8), QStringLiteral("colvane-"));
        // The process id in the name is what lets the sweep tell a running program's folder from a
        // stale one.
        QVERIFY(
            QFileInfo(folder).fileName().startsWith(QStringLiteral("colvane-%1-").arg(::getpid())));
        // A TMPDIR too long for page file names is passed over for /tmp instead of making begin()
        // fail.
        if (tempLength > 0)
            QCOMPARE(QFileInfo(folder).path(), QStringLiteral("/tmp"));
        else
            QCOMPARE(QFileInfo(folder).path(), QDir(temp).absolutePath());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type bits, which st_mode holds as well.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        const QString first = store.nextPagePath();
        QCOMPARE(first, folder + QStringLiteral("/1.cvp"));
        QCOMPARE(store.nextPagePath(), folder + QStringLiteral("/2.cvp"));
        // The first name has a one-digit number, so six more characters make seven digits.
        QVERIFY(first.size() + 6 <= PageFileCapacity); // room for 7-digit page numbers
        // With a page file and a side file inside, the check after the next begin() shows that a
        // filled folder is removed, not just an empty one.
        QVERIFY(touch(first));
        QVERIFY(touch(store.sideFilePath(QStringLiteral("picture-1.png"))));

        QVERIFY(store.begin()); // the next run: the previous folder goes
        QVERIFY(!QFileInfo::exists(folder));
        // Page numbers start again at 1 with each run.
        QCOMPARE(QFileInfo(store.nextPagePath()).fileName(), QStringLiteral("1.cvp"));
        const QString second = store.folder();
        store.removeAll();
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(!store.isActive());

        QString third;
        {
            // There is no removeAll() in this scope: the destructor alone has to remove the folder
            // and its page.
            PageStore scoped;
            QVERIFY(scoped.begin());
            third = scoped.folder();
            QVERIFY(touch(scoped.nextPagePath()));
        }
        QVERIFY(!QFileInfo::exists(third));
    }

    // The runtime folder holds the page folders when it is a private tmpfs with room; any
    // other runtime folder leaves them in TMPDIR.
    void runtimeFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("private tmpfs") << "private" << true;
        QTest::newRow("group may enter (0750)") << "0750" << false;
        QTest::newRow("others may write (0777)") << "0777" << false;
        // The folder behind the link would be accepted by its own path, so this row shows that the
        // link itself is the reason for refusal.
        QTest::newRow("a link to a private tmpfs folder") << "link" << false;
        QTest::newRow("no room") << "full" << false;
        QTest::newRow("not a tmpfs") << "disk" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("unset") << "unset" << false;
        QTest::newRow("relative") << "relative" << false;
    }
    void runtimeFolder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        const std::unique_ptr<QTemporaryDir> ram = ramFolder();
        if (!ram)
            QSKIP("/dev/shm is not a tmpfs here");
        QTemporaryDir disk(QStringLiteral("/var/tmp/tst_pagestore-XXXXXX"));
        QVERIFY(disk.isValid());
        struct statfs fs;
        QCOMPARE(::statfs("/var/tmp", &fs), 0);
        // Only this row needs a real disk. The others use the folder as TMPDIR or to hold the
        // link, which works on a tmpfs too.
        if (kind == QLatin1String("disk") && fs.f_type == TMPFS_MAGIC)
            QSKIP("/var/tmp is a tmpfs here");
        // The "private" row matches none of the branches below and runs with the values set here.
        QString runtime = ram->path();
        // The "no room" row raises this to the largest 64-bit number, which no folder can have
        // free, so nothing has to be filled up.
        quint64 minFree = PageFolderMinFreeBytes;
        // The kind is also the mode, read as octal digits: "0750" sets 0750.
        if (kind == QLatin1String("0750") || kind == QLatin1String("0777"))
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), kind.toUInt(nullptr, 8)), 0);
        else if (kind == QLatin1String("link")) {
            runtime = disk.filePath(QStringLiteral("runtime"));
            QVERIFY(QFile::link(ram->path(), runtime));
        } else if (kind == QLatin1String("full"))
            minFree = ~quint64(0);
        else if (kind == QLatin1String("disk")) {
            runtime = disk.path();
            // Owner-only like the accepted folder, so the file system type is what remains to
            // refuse it.
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        } else if (kind == QLatin1String("missing"))
            runtime += QStringLiteral("/gone");
        else if (kind == QLatin1String("unset"))
            runtime.clear();
        else if (kind == QLatin1String("relative"))
            runtime = QStringLiteral("run/user");
        const QString temp = disk.path();
        // The last argument limits the length of the folder's path; 60 leaves room for both
        // folders used here.
        QCOMPARE(pageFolderParentOf(QFile::encodeName(runtime), temp, minFree, 60),
                 used ? runtime : temp);
        // Too long a path for page file names: neither folder is used.
        QCOMPARE(pageFolderParentOf(QFile::encodeName(runtime), temp, minFree, 3),
                 QStringLiteral("/tmp"));

        if (used) { // the page store makes its private folder there, and removes it
            // TMPDIR is usable as well, so finding the page folder in the runtime folder shows
            // which of the two comes first.
            const EnvOverride noTemp("TMPDIR", QFile::encodeName(temp));
            const EnvOverride inRam("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            PageStore store;
            QVERIFY(store.begin());
            QCOMPARE(QFileInfo(store.folder()).path(), runtime);
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(store.folder()).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0700);
            const QString folder = store.folder();
            QVERIFY(touch(store.nextPagePath()));
            store.removeAll();
            QVERIFY(!QFileInfo::exists(folder));
        }
    }

    // A folder named by the caller stays the caller's: the store writes pages into it but leaves
    // it in place when it ends. A folder that cannot be used is refused with a message, with no
    // other folder taken instead, and the store stays inactive.
    void keptFolder()
    {
        QTemporaryDir base;
        const QString kept = base.filePath(QStringLiteral("pages"));
        {
            PageStore store;
            QVERIFY(store.begin(kept));
            QCOMPARE(store.folder(), kept);
            QVERIFY(touch(store.nextPagePath()));
        }
        QVERIFY(QFileInfo::exists(kept + QStringLiteral("/1.cvp")));

        PageStore store;
        // The 90 letters alone exceed the 80 characters allowed, however short the base path is.
        const QString tooLong = base.filePath(QString(90, QLatin1Char('p')));
        const Status refused = store.begin(tooLong);
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, QStringLiteral("The page folder %1 has too long a path: page "
                                                 "file names must fit in 80 characters.")
                                      .arg(tooLong));
        QVERIFY(!store.isActive());

        const QString shared = base.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        // Qt's flags take one hex digit each for owner, user, group and others, so 0x7777 gives
        // mode 0777. It is set after the folder is made, because the umask would take write bits
        // away at creation.
        QVERIFY(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
        QCOMPARE(store.begin(shared).message,
                 QStringLiteral("The page folder %1 can be written by others (mode 0777); page "
                                "files are kept only in a folder that nobody else can write.")
                     .arg(shared));
        QVERIFY(!store.isActive());
    }

    // Pages handed to the writer thread land in their files in order, more than the queue
    // holds at once; a page that cannot be created (a folder is in its place) is reported once,
    // with its number and path, and the others are stored all the same.
    void writerThread_data()
    {
        QTest::addColumn<QList<int>>("taken");    // pages whose name is taken before the write
        QTest::addColumn<QList<int>>("tooLarge"); // pages with more texts than a page holds
        QTest::newRow("every page stored") << QList<int>{} << QList<int>{};
        QTest::newRow("first, one in the middle and the last fail")
            << QList<int>{1, 37, 70} << QList<int>{};
        // Pages 39, 40 and 41 fail one after another for alternating reasons, so both kinds of
        // failure must come back in one list in page order.
        QTest::newRow("refused and failing pages among stored ones")
            << QList<int>{5, 40} << QList<int>{2, 39, 41};
    }

    void writerThread()
    {
        QFETCH(QList<int>, taken);
        QFETCH(QList<int>, tooLarge);
        QList<int> lost = taken + tooLarge;
        // Failures are expected by page number, whatever their kind: the last row gives 2, 5, 39,
        // 40, 41.
        std::sort(lost.begin(), lost.end());
        const int pages = 70; // over twice the pending bound
        // Fails if the bound is ever raised so far that 70 pages no longer overfill the queue,
        // which this test depends on.
        QVERIFY(pages > PageStore::MaxPendingPages * 2);
        PageStore store;
        QVERIFY(store.begin());
        QStringList paths;
        PageDescription page;
        for (int n = 1; n <= pages; ++n) {
            const QString path = store.nextPagePath();
            paths.append(path);
            if (taken.contains(n))
                QVERIFY(QDir().mkpath(path)); // a folder in its place: never replaced
            // The page is encoded when handed over: the caller fills the same one again.
            page = PageDescription{};
            // The number goes into the font, paper, text, rule and image too, so a page stored
            // under another page's name is noticed.
            page.pageNumber = n;
            page.fontFamily = QStringLiteral("Font %1").arg(n);
            page.paperMm = QSizeF(100 + n, 200);
            PageText text;
            text.text = QStringLiteral("line of page %1").arg(n);
            page.texts.append(text);
            page.rules.append(PageRule{1, 2, 3, double(n)});
            page.images.append(PageImage{1, 2, 3, 4, QStringLiteral("/p/%1.png").arg(n)});
            // One text over the limit, 100001 in all.
            if (tooLarge.contains(n))
                page.texts = QList<PageText>(qsizetype(pagelimits::MaxTexts) + 1, text);
            store.writePage(path, page);
        }
        // The test relies on this call waiting until each page handed over is stored or has
        // failed; otherwise the counts and the reading below would race with the writer thread.
        const QList<PageStore::WriteFailure> failed = store.takeWriteFailures(true);
        QCOMPARE(failed.size(), lost.size());
        for (qsizetype i = 0; i < failed.size(); ++i) {
            QCOMPARE(failed.at(i).pageNumber, lost.at(i));
            // Pages count from 1 and the list from 0: page 37 has its path at index 36.
            QCOMPARE(failed.at(i).path, paths.at(lost.at(i) - 1));
            QVERIFY2(failed.at(i).reason.contains(failed.at(i).path),
                     qPrintable(failed.at(i).reason));
            // A page refused for its size leaves nothing at its path, while a taken name still has
            // the folder there.
            if (tooLarge.contains(lost.at(i))) {
                QVERIFY2(failed.at(i).reason.endsWith(
                             QStringLiteral("the page has 100001 texts, more than the 100000 a "
                                            "page holds")),
                         qPrintable(failed.at(i).reason));
                QVERIFY(!QFileInfo::exists(failed.at(i).path));
            }
        }
        QVERIFY(store.takeWriteFailures(true).isEmpty()); // each failure is reported once
        for (int n = 1; n <= pages; ++n) {
            if (lost.contains(n))
                continue;
            const Result<PageDescription> read = readPageFile(paths.at(n - 1));
            QVERIFY2(read, qPrintable(read.error()));
            QCOMPARE(read.value().pageNumber, n);
            QCOMPARE(read.value().fontFamily, QStringLiteral("Font %1").arg(n));
            QCOMPARE(read.value().texts.size(), 1);
            QCOMPARE(read.value().texts.value(0).text, QStringLiteral("line of page %1").arg(n));
            QCOMPARE(read.value().rules, (QList<PageRule>{PageRule{1, 2, 3, double(n)}}));
            QCOMPARE(read.value().images.size(), 1);
        }
    }

    void sweep()
    {
        QTemporaryDir parent;
        const qint64 dead = deadPid();
        QVERIFY(dead > 0);
        const QString stale = parent.filePath(QStringLiteral("colvane-%1-AbC123").arg(dead));
        // The parent is another process that is still running, so its folder must stay although
        // this program did not make it.
        const QString live = parent.filePath(QStringLiteral("colvane-%1-XyZ789").arg(::getppid()));
        const QString own = parent.filePath(QStringLiteral("colvane-%1-Own000").arg(::getpid()));
        // Without a number where the process id belongs, nothing says whose folder this is, so it
        // stays.
        const QString other = parent.filePath(QStringLiteral("colvane-notapid-Q"));
        for (const QString& dir : {stale, live, own, other}) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(touch(dir + QStringLiteral("/1.cvp")));
        }
        // The result counts the folders removed, here just the one of the ended process.
        QCOMPARE(PageStore::sweepStaleIn(parent.path()), 1);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live));
        QVERIFY(QFileInfo::exists(own));
        QVERIFY(QFileInfo::exists(other));
    }
};

// The page store needs no fonts or display, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TstPageStore)
#include "tst_pagestore.moc"

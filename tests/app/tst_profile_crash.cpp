// SPDX-License-Identifier: MIT
// Profile writes that die or run out of space: a writer killed with SIGKILL at random moments
// (the nine-key seeding of the demo and a plain multi-key write) leaves the old file or the
// whole new one, never a part; no lock of a dead writer delays the next write, and the next
// write removes the temporary files that the dead left. On a nearly full file system (a small
// tmpfs, mounted when the test runs as root) a write is again all or nothing and says why.
#include "app/demoruns.h"
#include "app/programwide.h"
#include "platform/profile.h"
#include "support/demoini.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace colvane;

namespace {

constexpr int Trials = 200;
const QByteArray Other("[Other]\nk=1\n");

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QList<profile::ProfileEntry> manyEntries()
{
    QList<profile::ProfileEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.append({QStringLiteral("Many %1").arg(i % 3), QStringLiteral("key%1").arg(i),
                        QString(200, QLatin1Char('a' + i % 26))});
    return entries;
}

// Runs `work` in a child process (fork, no exec) and kills it after `delayUs` (never when
// negative); the microseconds the child lived.
qint64 runChild(const std::function<void()>& work, qint64 delayUs)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    if (pid < 0)
        return -1;
    if (delayUs >= 0) {
        while (timer.nsecsElapsed() / 1000 < delayUs) {
        }
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return timer.nsecsElapsed() / 1000;
}

QStringList leftovers(const QString& folder, const QString& file)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(file);
    return names;
}

} // namespace

class TstProfileCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWritersLeaveAllOrNothing_data()
    {
        QTest::addColumn<QString>("writer"); // "seed" (Demo::SeedIni) or "many" (40 keys)
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("seeding a new file") << "seed" << false;
        QTest::newRow("seeding beside another section") << "seed" << true;
        QTest::newRow("forty keys") << "many" << true;
    }

    void killedWritersLeaveAllOrNothing()
    {
        QFETCH(QString, writer);
        QFETCH(bool, fileExists);
        // In memory where possible: the trials then spend no time waiting for a disk.
        QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                              ? QStringLiteral("/dev/shm/tst_profile_crash-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/tst_profile_crash-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        setIniFile(QStringLiteral(".\\Kovo.Ini"));
        const QString path = dir.filePath(QStringLiteral("Kovo.Ini"));
        const QByteArray before = fileExists ? Other : QByteArray("<missing>");
        const auto reset = [&] {
            QFile::remove(path);
            if (fileExists)
                QVERIFY(putFile(path, Other));
        };
        const std::function<void()> work =
            writer == QLatin1String("seed")
                ? std::function<void()>([] {
                      Demo demo([] { return QString::fromLatin1(testsupport::DemoIniSection); });
                      demo.SeedIni();
                  })
                : std::function<void()>(
                      [] { profile::writeStrings(manyEntries(), QStringLiteral(".\\Kovo.Ini")); });
        // The whole new file, and how long a writer takes without being killed.
        QList<qint64> durations;
        QByteArray after;
        for (int i = 0; i < 5; ++i) {
            reset();
            durations.append(runChild(work, -1));
            after = fileBytes(path);
        }
        std::sort(durations.begin(), durations.end());
        if (writer == QLatin1String("seed"))
            QCOMPARE(after, (fileExists ? Other : QByteArray()) + testsupport::DemoIniText);
        QVERIFY(after != before);

        QElapsedTimer total;
        total.start();
        int whole = 0;
        int untouched = 0;
        QRandomGenerator random(20261218);
        for (int trial = 0; trial < Trials; ++trial) {
            reset();
            runChild(work, qint64(random.bounded(durations.at(2) * 3 / 2 + 1)));
            const QByteArray now = fileBytes(path);
            if (now == after)
                ++whole;
            else if (now == before)
                ++untouched;
            else
                QFAIL(qPrintable(QStringLiteral("trial %1 left a torn file:\n%2")
                                     .arg(trial)
                                     .arg(QString::fromUtf8(now))));
        }
        // A dead writer's lock delays nothing, and the next write sweeps its temporaries.
        QElapsedTimer next;
        next.start();
        QString error;
        QVERIFY2(profile::writeString(QStringLiteral("Other"), QStringLiteral("k"),
                                      QStringLiteral("2"), QStringLiteral(".\\Kovo.Ini"), &error),
                 qPrintable(error));
        const qint64 nextMs = next.elapsed();
        const QStringList left = leftovers(dir.path(), QStringLiteral("Kovo.Ini"));
        QDir::setCurrent(saved);
        QVERIFY2(nextMs < 5000, "the write after the killed writers waited for a lock");
        QCOMPARE(left, QStringList());
        qInfo("%d trials: %d whole, %d untouched, in %lld ms (a writer takes %lld us)", Trials,
              whole, untouched, qint64(total.elapsed()), durations.at(2));
        QVERIFY(whole > 0 && untouched > 0);
    }

    void nearlyFullDisk_data()
    {
        QTest::addColumn<int>("freeBlocks");
        QTest::addColumn<int>("oldPadding"); // bytes of comment in the old file
        QTest::addColumn<bool>("written");
        QTest::newRow("no block free") << 0 << 0 << false;
        QTest::newRow("one block free") << 1 << 0 << true;
        QTest::newRow("old file of three blocks, two free") << 2 << 9000 << false;
        QTest::newRow("old file of three blocks, three free") << 3 << 9000 << true;
    }

    void nearlyFullDisk()
    {
        QFETCH(int, freeBlocks);
        QFETCH(int, oldPadding);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=256k,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("A small tmpfs cannot be mounted (it needs root): %1")
                                 .arg(QString::fromLocal8Bit(strerror(errno)))));
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        const QString path = dir.filePath(QStringLiteral("Kovo.Ini"));
        const QByteArray old = Other + ";" + QByteArray(oldPadding, '-') + "\n";
        QVERIFY(putFile(path, old));
        struct statvfs fs
        {
        };
        QCOMPARE(::statvfs(mountPoint.constData(), &fs), 0);
        const qint64 fill = (qint64(fs.f_bavail) - freeBlocks) * qint64(fs.f_bsize);
        QVERIFY(fill >= 0);
        QVERIFY(putFile(dir.filePath(QStringLiteral("filler")), QByteArray(fill, 'f')));
        QCOMPARE(::statvfs(mountPoint.constData(), &fs), 0);
        QCOMPARE(qint64(fs.f_bavail), qint64(freeBlocks));

        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        setIniFile(QStringLiteral(".\\Kovo.Ini"));
        Demo demo([] { return QString::fromLatin1(testsupport::DemoIniSection); });
        demo.SeedIni();
        QDir::setCurrent(saved);
        QCOMPARE(fileBytes(path), written ? old + testsupport::DemoIniText : old);
        QCOMPARE(demo.seedError(),
                 written ? QString()
                         : QStringLiteral("Cannot write the profile file \"%1\": No space left on "
                                          "device.")
                               .arg(path));
        QStringList left = leftovers(dir.path(), QStringLiteral("Kovo.Ini"));
        left.removeAll(QStringLiteral("filler"));
        QCOMPARE(left, QStringList());
    }
};

QTEST_GUILESS_MAIN(TstProfileCrash)
#include "tst_profile_crash.moc"

// SPDX-License-Identifier: MIT
// Profile-file reads on large files. Each case runs in a child process of its own, so that
// its peak memory (max RSS) is its own; the figures are printed as a table.
//   bench_profile [--mb N] [--folder DIR]   (default 100 MB, the system's temporary folder)
#include "platform/boundedread.h"
#include "platform/profile.h"
#include "platform/profilelines.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace colvane;

namespace {

constexpr int Sections = 100;

// A profile file of about `bytes` bytes: Sections sections of "keyN=..." lines, 40 bytes each.
QByteArray makeIni(qint64 bytes)
{
    QByteArray ini;
    ini.reserve(qsizetype(bytes + 4096));
    const qint64 perSection = bytes / Sections;
    for (int s = 0; s < Sections; ++s) {
        ini += "[Section " + QByteArray::number(s) + "]\n";
        const qsizetype end = ini.size() + qsizetype(perSection);
        for (int k = 0; ini.size() < end; ++k)
            ini += "key" + QByteArray::number(k) + "=value text of entry " + QByteArray::number(k) +
                   "\n";
    }
    return ini;
}

struct Figures
{
    double ms = 0;        // the timed part
    double perReadUs = 0; // lookups after the parse
    quint64 parses = 0;
    bool found = false;
};

// Runs `work` in a child; its figures and its peak RSS in MB.
std::pair<Figures, double> inChild(const std::function<Figures()>& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const Figures f = work();
        (void)!::write(pipeFds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Figures f;
    (void)!::read(pipeFds[0], &f, sizeof f);
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {f, usage.ru_maxrss / 1024.0};
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void makeOld(const QString& path)
{
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mb = 100;
    QString folder = QDir::tempPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--mb") == 0)
            mb = QByteArray(argv[i + 1]).toLongLong();
        else if (qstrcmp(argv[i], "--folder") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir(folder + QStringLiteral("/bench_profile-XXXXXX"));
    const QString large = dir.filePath(QStringLiteral("large.ini"));
    const QString bounded = dir.filePath(QStringLiteral("bounded.ini"));
    putFile(large, makeIni(mb * 1024 * 1024));
    putFile(bounded, makeIni(profile::MaxFileBytes - 64 * 1024));
    makeOld(large);
    makeOld(bounded);
    const qint64 largeSize = QFileInfo(large).size();
    const qint64 boundedSize = QFileInfo(bounded).size();
    constexpr int Reads = 1000;

    const auto baseline = inChild([] { return Figures{}; });

    // The large file parsed once (the reader's own code with a bound above its size), then
    // every lookup on that one parse.
    const auto parseLarge = inChild([&] {
        Figures f;
        QElapsedTimer timer;
        timer.start();
        RegularFile file;
        file.open(large, largeSize);
        const profile::detail::ProfileText text = profile::detail::parseProfile(*file.readAll());
        f.ms = timer.nsecsElapsed() / 1e6;
        timer.restart();
        for (int i = 0; i < Reads; ++i) {
            const qsizetype s = profile::detail::findSection(
                text, QStringLiteral("section %1").arg(Sections - 1 - i % 3));
            f.found =
                s >= 0 && profile::detail::findKey(text, s, QStringLiteral("KEY%1").arg(i)) >= 0;
        }
        f.perReadUs = timer.nsecsElapsed() / 1e3 / Reads;
        f.parses = profile::detail::parseCount();
        return f;
    });

    // readString on the large file: refused by the bound, nothing read.
    const auto refuseLarge = inChild([&] {
        Figures f;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Reads; ++i)
            f.found = !profile::readString(QStringLiteral("Section 99"), QStringLiteral("key1"),
                                           QString(), large)
                           .isEmpty();
        f.perReadUs = timer.nsecsElapsed() / 1e3 / Reads;
        f.parses = profile::detail::parseCount();
        return f;
    });

    // readString on a file just under the bound: the first read parses, the others reuse it
    // (a file changed within the last 2 s is read and compared again at every read, not
    // parsed again).
    const auto readBounded = [&] {
        return inChild([&] {
            Figures f;
            QElapsedTimer timer;
            timer.start();
            f.found = !profile::readString(QStringLiteral("Section 99"), QStringLiteral("key1"),
                                           QString(), bounded)
                           .isEmpty();
            f.ms = timer.nsecsElapsed() / 1e6;
            timer.restart();
            for (int i = 0; i < Reads; ++i)
                f.found = f.found &&
                          !profile::readString(QStringLiteral("section 99"),
                                               QStringLiteral("KEY%1").arg(i), QString(), bounded)
                               .isEmpty();
            f.perReadUs = timer.nsecsElapsed() / 1e3 / Reads;
            f.parses = profile::detail::parseCount();
            return f;
        });
    };

    const auto readRecent = readBounded();
    ::sleep(3);
    const auto readSettled = readBounded();

    const double base = baseline.second;
    std::printf("Profile files (%d reads each; peak memory above the %.1f MB of an idle child)\n\n",
                Reads, base);
    std::printf("| case | file MB | first read or parse ms | per read us | parses | peak MB | "
                "peak / file |\n|---|---|---|---|---|---|---|\n");
    const auto row = [&](const char* name, qint64 size, const std::pair<Figures, double>& r) {
        const double fileMb = size / 1048576.0;
        std::printf("| %s | %.1f | %.1f | %.2f | %llu | %.1f | %.2f |%s\n", name, fileMb,
                    r.first.ms, r.first.perReadUs, static_cast<unsigned long long>(r.first.parses),
                    r.second - base, (r.second - base) / fileMb,
                    r.first.found ? "" : " (keys not found)");
    };
    row("parse of the large file, then lookups", largeSize, parseLarge);
    row("readString, file just under the bound, changed < 2 s ago", boundedSize, readRecent);
    row("readString, file just under the bound, unchanged for 3 s", boundedSize, readSettled);
    row("readString, large file (refused)", largeSize, refuseLarge);
    return 0;
}

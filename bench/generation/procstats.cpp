#include "bench/generation/procstats.h"

#include <QByteArray>
#include <QFile>
#include <ctime>
#include <sys/resource.h>

namespace colvane::bench {

namespace {

qint64 statusFieldKb(const char* name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QByteArray value = line.mid(key.size()).trimmed(); // "12345 kB"
        return value.left(value.indexOf(' ')).toLongLong();
    }
    return 0;
}

} // namespace

qint64 peakResidentKb()
{
    return statusFieldKb("VmHWM");
}

qint64 residentKb()
{
    return statusFieldKb("VmRSS");
}

double cpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace colvane::bench

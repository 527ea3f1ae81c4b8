// SPDX-License-Identifier: MIT
#include "bench/generation/procstats.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace colvane::bench {

namespace {

// Returns 0 both when the file can't be read and when it has no such field.
qint64 statusFieldKb(const char* name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The colon is part of the key, so a field whose name merely begins with `name` does not
    // match.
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

bool resetPeakResident()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "5", 1) == 1;
    ::close(fd);
    // VmHWM is now the resident set of the moment of the write; what another thread freed
    // since (tens of KiB here) may leave VmRSS a little below it.
    constexpr qint64 SlackKb = 1024;
    // A successful write alone is not taken as proof; the counter is read back and compared.
    return written && peakResidentKb() <= residentKb() + SlackKb;
}

void trimHeap()
{
    ::malloc_trim(0);
}

// The first reading is taken before the thread starts, so a peak exists even if stop() follows at
// once.
ResidentSampler::ResidentSampler() : m_peakKb(residentKb())
{
    m_thread = std::thread([this] {
        while (!m_stop.load()) {
            const qint64 now = residentKb();
            if (now > m_peakKb.load())
                m_peakKb.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

ResidentSampler::~ResidentSampler()
{
    // A std::thread destroyed while still joinable ends the program, so the join must happen here
    // if nobody called stop().
    stop();
}

qint64 ResidentSampler::takePeak()
{
    // The exchange hands over the old peak and starts the next period from the present value in
    // one step.
    return std::max(m_peakKb.exchange(residentKb()), residentKb());
}

qint64 ResidentSampler::stop()
{
    // May be called again: a joined thread is no longer joinable, and the peak is simply read once
    // more. Sampling does not resume.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    return std::max(m_peakKb.load(), residentKb());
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
    // Two readings can only be subtracted when both were taken on the same thread; 0 means the
    // clock could not be read.
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace colvane::bench

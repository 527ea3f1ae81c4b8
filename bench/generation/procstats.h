// SPDX-License-Identifier: MIT
#pragma once
// Process figures the benchmark reports: the kernel's memory counters of this process (KiB)
// and its CPU time (seconds, user + system), read without touching any other process.
#include <QtGlobal>
#include <atomic>
#include <thread>

namespace colvane::bench {

// VmHWM (peak resident set) and VmRSS of this process, in KiB; 0 when unreadable.
qint64 peakResidentKb();
qint64 residentKb();
// Sets VmHWM back to the current VmRSS (writes "5" to /proc/self/clear_refs), so that a later
// peakResidentKb() is the peak of what ran since. False when the kernel refused or VmHWM
// stayed more than 1 MiB above VmRSS afterwards.
bool resetPeakResident();
// Returns freed heap memory to the system (malloc_trim), so that VmRSS is what is in use.
void trimHeap();

// Where resetPeakResident() cannot work: a thread that reads VmRSS every millisecond from
// construction to stop() and keeps the largest value (a peak shorter than that can be missed).
class ResidentSampler
{
public:
    ResidentSampler();
    ~ResidentSampler();
    ResidentSampler(const ResidentSampler&) = delete;
    ResidentSampler& operator=(const ResidentSampler&) = delete;
    // The largest VmRSS seen (KiB) since construction or the last takePeak(); counting goes on
    // from the current VmRSS.
    qint64 takePeak();
    qint64 stop(); // the largest VmRSS seen since construction or takePeak(), KiB
private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakKb{0};
    std::thread m_thread;
};

// User plus system CPU seconds of this process, all threads.
double cpuSeconds();
// CPU seconds of the calling thread alone.
double threadCpuSeconds();

} // namespace colvane::bench

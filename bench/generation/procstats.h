#pragma once
// Process figures the benchmark reports: the kernel's memory counters of this process (KiB)
// and its CPU time (seconds, user + system), read without touching any other process.
#include <QtGlobal>

namespace colvane::bench {

// VmHWM (peak resident set) and VmRSS of this process, in KiB; 0 when unreadable.
qint64 peakResidentKb();
qint64 residentKb();
// User plus system CPU seconds of this process, all threads.
double cpuSeconds();
// CPU seconds of the calling thread alone.
double threadCpuSeconds();

} // namespace colvane::bench

// What the kernel says about this process and the machine: CPU time of each
// of the process's threads and of the whole, the cores the process may run
// on, and the machine's time stolen by the host. On Linux from /proc; on
// Windows the threads' and the process's CPU time, their names, the cores
// and the resident memory, and no machine counters or context switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ThreadTime {
    int tid = 0;
    std::string name;
    double cpuSeconds = 0;
    uint64_t sleeps = 0;     // voluntary context switches: times it gave up its core to wait
    uint64_t switched = 0;   // involuntary ones: preempted, or yielded while another thread could run
};

// Every thread of this process now, with the CPU time it has used.
std::vector<ThreadTime> processThreads();
// CPU time the whole process has used, all threads, ended ones included.
std::optional<double> processCpuSeconds();
// The process's resident memory now, in MiB.
std::optional<double> residentMegabytes();
int mainThreadId();
// The core that thread `tid` of this process last ran on, -1 if unknown.
int lastCoreOf(int tid);
// This process's resident memory (VmRSS) in kB.
std::optional<long> residentKb();
// This process's open file descriptors, the one that counts them excluded.
int openHandles();
// Names the calling thread (15 characters at most on Linux), so that the
// bench's own helper threads are not taken for the program's.
void nameThisThread(const char *name);

// The cores this process may run on, as "0,1" or "0-14", and how many.
std::string usableCoreList();
int usableCoreCount();

// The machine's CPU time counters (/proc/stat), in clock ticks.
struct CpuTicks {
    uint64_t busy = 0;   // user, nice, system, irq, softirq
    uint64_t steal = 0;  // taken by the host
    uint64_t total = 0;  // everything, idle included
};
struct MachineTicks {
    CpuTicks all;     // every core of the machine
    CpuTicks usable;  // the cores this process may run on
    bool valid = false;
};
MachineTicks machineTicks();

}  // namespace bench

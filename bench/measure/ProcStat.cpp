/*
 * Asks the operating system for CPU time, memory, context switches, core affinity and machine
 * counters afresh on each call, and hands them back as plain values. On Linux most figures are
 * parsed from text under /proc, where an unreadable file counts as empty text; on Windows they
 * come from Win32 calls. A figure that cannot be had comes back as an empty optional, 0, -1, "?"
 * or a shorter list, so callers must tell that from a measurement. CPU times and ticks are running
 * totals: a rate needs two readings and their difference.
 */
#include "ProcStat.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#endif

namespace bench {

namespace {

#if defined(__linux__)
// A file that cannot be opened gives an empty string, so the parsers below handle a thread that
// has just ended and a missing file alike.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Nanoseconds on the CPU from schedstat (exact), else user + system from
// stat (in clock ticks).
std::optional<double> taskCpuSeconds(const std::string &dir)
{
    // The first number is the time on the CPU. If the file is missing the text is empty, the
    // extraction fails and the tick count from stat is used instead.
    std::istringstream schedstat(readFile(dir + "/schedstat"));
    unsigned long long ns = 0;
    if (schedstat >> ns)
        return ns / 1e9;
    const std::string stat = readFile(dir + "/stat");
    const size_t close = stat.rfind(')');  // the name may hold spaces and parentheses
    if (close == std::string::npos)
        return std::nullopt;
    // The last ')' is followed by a space and then field 3, hence close + 2: in "7 (a) b) S 1" the
    // fields start at "S".
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 precede utime (14) and stime (15).
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> utime >> stime))
        return std::nullopt;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The number on the line of a /proc status file that starts with `key`, 0
// if there is none.
uint64_t statusField(const std::string &status, const std::string &key)
{
    // The newline ties the key to the start of a line; without it "voluntary_ctxt_switches:" could
    // match inside "nonvoluntary_ctxt_switches:". A key on the very first line of the text is not
    // found.
    const std::string line = "\n" + key;
    const size_t at = status.find(line);
    // strtoull skips the blanks after the key and stops at the first non-digit, such as the " kB"
    // of a memory line.
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + line.size(), nullptr, 10);
}

CpuTicks parseCpuLine(std::istringstream &line)
{
    // Zeroed first, so columns that a shorter line does not have count as 0.
    uint64_t v[10] = {};
    for (uint64_t &x : v)
        line >> x;
    CpuTicks t;
    // user nice system idle iowait irq softirq steal guest guest_nice; guest
    // time is already counted in user.
    t.busy = v[0] + v[1] + v[2] + v[5] + v[6];
    t.steal = v[7];
    // Idle and iowait enter the total but not busy, and steal is kept apart from busy, so busy and
    // steal can each be given as a share of the total.
    t.total = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    return t;
}
#endif

#if defined(_WIN32)
// The thread names of Windows 10 and Wine, looked up at run time: older
// systems lack them, and the bench then counts every unnamed thread as the
// worker's.
using GetDescription = HRESULT(WINAPI *)(HANDLE, PWSTR *);
using SetDescription = HRESULT(WINAPI *)(HANDLE, PCWSTR);

template <class F>
F kernelEntry(const char *name)
{
    // GetProcAddress gives null for a name that kernel32 does not export, and the casts keep it
    // null, so callers must test the result before calling it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

std::string threadName(HANDLE thread)
{
    static const auto get = kernelEntry<GetDescription>("GetThreadDescription");
    PWSTR wide = nullptr;
    if (!get || FAILED(get(thread, &wide)) || !wide)
        return {};
    std::string name;
    // Each UTF-16 unit outside ASCII becomes one '?', which keeps the name in plain single-byte
    // characters.
    for (const wchar_t *c = wide; *c; ++c)
        name.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    // GetThreadDescription allocates the string and leaves it to the caller to free with
    // LocalFree.
    LocalFree(wide);
    return name;
}

// A FILETIME counts 100 ns steps in two 32-bit halves: 10,000,000 steps make 1 second. The high
// half is widened before the shift, or its bits would be lost.
double fileTimeSeconds(const FILETIME &t) { return ((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; }

// The main thread is the one that runs the program's static initialisers.
const DWORD kMainThreadId = GetCurrentThreadId();
#endif

}  // namespace

std::vector<ThreadTime> processThreads()
{
    std::vector<ThreadTime> threads;
#if defined(__linux__)
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (const dirent *entry = readdir(dir)) {
        // "." and ".." give 0 here and are skipped; the other entries are named by thread number.
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name;
        const auto cpu = taskCpuSeconds(path);
        if (!cpu)
            continue;  // ended meanwhile
        std::string name = readFile(path + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        // The files of a thread are read one after another, so one that ends in between can still
        // be listed, with an empty name or zero counts.
        const std::string status = readFile(path + "/status");
        threads.push_back({tid, name, *cpu, statusField(status, "voluntary_ctxt_switches:"),
                           statusField(status, "nonvoluntary_ctxt_switches:")});
    }
    closedir(dir);
#elif defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system whatever process number it is given, so other
        // processes' threads are filtered out here.
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            threads.push_back({static_cast<int>(entry.th32ThreadID), threadName(thread),
                               fileTimeSeconds(kernel) + fileTimeSeconds(user), 0, 0});
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
#endif
    return threads;
}

std::optional<double> processCpuSeconds()
{
#if defined(__linux__)
    // This clock keeps the time of threads that have ended, so it can exceed the sum over
    // processThreads().
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0)
        return ts.tv_sec + ts.tv_nsec / 1e9;
#elif defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return double(ticks(kernel) + ticks(user)) * 100e-9;  // in 100 ns
    }
#endif
    return std::nullopt;
}

std::optional<double> residentMegabytes()
{
#if defined(__linux__)
    std::istringstream status(readFile("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream field(line.substr(6));
            double kb = 0;
            if (field >> kb)
                return kb / 1024;
        }
    }
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return double(counters.WorkingSetSize) / (1024.0 * 1024.0);
#endif
    return std::nullopt;
}

int mainThreadId()
{
#if defined(__linux__)
    // On Linux the main thread's number equals the process number.
    return static_cast<int>(getpid());
#elif defined(_WIN32)
    return static_cast<int>(kMainThreadId);
#else
    return 0;
#endif
}

int lastCoreOf(int tid)
{
#if defined(__linux__)
    const std::string stat = readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3..38 precede the processor (39).
    for (int i = 3; i <= 38 && fields >> field; ++i) {
    }
    int core = -1;
    if (fields >> core)
        return core;
#else
    (void)tid;
#endif
    return -1;
}

std::optional<long> residentKb()
{
#if defined(__linux__)
    const std::string status = readFile("/proc/self/status");
    // statusField gives 0 for a missing key, so the key is looked for first to tell "unknown" from
    // a size of 0.
    if (status.find("\nVmRSS:") != std::string::npos)
        return static_cast<long>(statusField(status, "VmRSS:"));
#endif
    return std::nullopt;
}

int openHandles()
{
    int count = 0;
#if defined(__linux__)
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 0;
    // Leaves out "." and "..", which are not descriptors.
    while (const dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    --count;  // the directory being read
#endif
    return count;
}

void nameThisThread(const char *name)
{
#if defined(__linux__)
    // Linux refuses a name longer than 15 characters instead of cutting it, and the thread then
    // keeps its old name.
    pthread_setname_np(pthread_self(), name);
#elif defined(_WIN32)
    static const auto set = kernelEntry<SetDescription>("SetThreadDescription");
    if (!set)
        return;
    std::wstring wide(name, name + std::strlen(name));
    set(GetCurrentThread(), wide.c_str());
#else
    (void)name;
#endif
}

std::string usableCoreList()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "?";
    std::string list;
    // Each pass takes one run of neighbouring cores. Cores 0, 1, 3, 4 and 5 give "0,1,3-5": a run
    // of two is written with a comma, a longer one with a dash.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        if (!list.empty())
            list.push_back(',');
        list.append(std::to_string(cpu));
        if (last > cpu) {
            list.push_back(last == cpu + 1 ? ',' : '-');
            list.append(std::to_string(last));
        }
        // Jumps to the end of the run; the loop's own step then moves past it.
        cpu = last;
    }
    return list;
#elif defined(_WIN32)
    DWORD_PTR mask = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &mask, &system))
        return "?";
    std::string list;
    // The 1 is widened to DWORD_PTR before the shift, as shifting a plain int by 32 or more is
    // undefined.
    for (unsigned cpu = 0; cpu < 8 * sizeof mask; ++cpu)
        if (mask & (DWORD_PTR(1) << cpu)) {
            if (!list.empty())
                list.push_back(',');
            list.append(std::to_string(cpu));
        }
    return list;
#else
    return "?";
#endif
}

int usableCoreCount()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#elif defined(_WIN32)
    DWORD_PTR mask = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mask, &system)) {
        int count = 0;
        // Each step clears the lowest set bit, so binary 1011 goes to 1010, 1000 and 0: three
        // cores.
        for (; mask; mask &= mask - 1)
            ++count;
        return count;
    }
#endif
    return 0;
}

MachineTicks machineTicks()
{
    MachineTicks m;
#if defined(__linux__)
    cpu_set_t set;
    // If the affinity call fails the set stays empty, and no core is added to the usable sums.
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::istringstream stat(readFile("/proc/stat"));
    std::string line;
    while (std::getline(stat, line)) {
        // The cpu lines stand first in /proc/stat, so the first line of another kind ends the
        // reading.
        if (line.compare(0, 3, "cpu") != 0)
            break;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        const CpuTicks t = parseCpuLine(fields);
        // The bare "cpu" line is the sum over all cores; "cpu3" is one core, whose number is read
        // after the three letters.
        if (name == "cpu") {
            m.all = t;
            m.valid = true;
        } else if (CPU_ISSET(std::atoi(name.c_str() + 3), &set)) {
            m.usable.busy += t.busy;
            m.usable.steal += t.steal;
            m.usable.total += t.total;
        }
    }
#endif
    return m;
}

}  // namespace bench

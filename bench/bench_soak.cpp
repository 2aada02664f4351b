// The program left streaming for a long time: the real main window on the
// simulated camera in FREE_RUNNING at exposure 0, so at the sensor's own
// shortest line period (about 4,760 lines/s). Every report interval it prints
// one row: memory, threads, open handles, CPU of the whole process and of
// each of its threads with their sleeps and involuntary switches, what other
// processes took of its cores, how often the UI thread and the worker sat on
// one core, the lines the chart received (and the share that came in
// bursts) and the lines the driver dropped; at the end the same per thread
// over the whole run and a verdict:
// past the first minute memory grows by at most 1 MB, threads and handles
// stay as they were, no line is dropped. Exit status 0 when it passed.
//
//   bench_soak [minutes] [--every seconds]
// minutes: how long to stream (default 10); --every: the report interval
// (default 30). Without a display it runs offscreen and says so;
// QT_QPA_PLATFORM=xcb with DISPLAY set runs it on an X display (make soak
// starts Xvfb for it).
#include "ChartTap.h"
#include "main/UnitMain.h"
#include "ProcStat.h"
#include "sim_control.h"
#include "tests/support/MainForm.h"
#include "WindowRun.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace bench;

namespace {

constexpr double kDefaultMinutes = 10;
constexpr double kDefaultEverySeconds = 30;
constexpr auto kSettleTime = std::chrono::minutes(1);  // memory is judged from the first report after it
constexpr long kMaxGrowthKb = 1024;
// Lines closer together than about a wake-up came out of a backlog: the
// reader had fallen behind the camera's clock and caught up in a burst.
constexpr auto kBurstGap = std::chrono::microseconds(20);
// How often it looks which cores the UI thread and the frame worker last ran on.
constexpr auto kCoreLook = std::chrono::milliseconds(100);

struct Options {
    double minutes = kDefaultMinutes;
    double everySeconds = kDefaultEverySeconds;
};

Options parse(int argc, char *argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
            o.everySeconds = std::max(1.0, std::atof(argv[++i]));
        else
            o.minutes = std::max(0.0, std::atof(argv[i]));
    }
    return o;
}

// Who a thread is: the UI thread, the frame worker (the program's one other
// thread, named like the process), or one of Qt's by its own name.
std::string role(const ThreadTime &t, const std::string &processName)
{
    if (t.tid == mainThreadId())
        return "ui";
    if (t.name == processName)
        return "worker";
    return t.name;
}

// CPU seconds, sleeps and preemptions of each role, from thread counters
// taken at two moments; a thread that ended in between is missing.
struct RoleTime {
    double cpuSeconds = 0;
    uint64_t sleeps = 0, switched = 0;
};
using RoleTimes = std::map<std::string, RoleTime>;

RoleTimes byRole(const std::vector<ThreadTime> &before, const std::vector<ThreadTime> &now)
{
    std::string processName;
    for (const ThreadTime &t : now)
        if (t.tid == mainThreadId())
            processName = t.name;
    RoleTimes roles;
    for (const ThreadTime &t : now) {
        ThreadTime start{};
        for (const ThreadTime &b : before)
            if (b.tid == t.tid)
                start = b;
        RoleTime &r = roles[role(t, processName)];
        r.cpuSeconds += t.cpuSeconds - start.cpuSeconds;
        r.sleeps += t.sleeps - start.sleeps;
        r.switched += t.switched - start.switched;
    }
    return roles;
}

// The frame worker's thread id, 0 if there is none.
int workerTid(const std::vector<ThreadTime> &threads)
{
    std::string processName;
    for (const ThreadTime &t : threads)
        if (t.tid == mainThreadId())
            processName = t.name;
    for (const ThreadTime &t : threads)
        if (role(t, processName) == "worker")
            return t.tid;
    return 0;
}

// Cores' worth of CPU time that the cores this process may run on spent
// busy. /proc/stat counts in clock ticks, so a thread that runs between
// ticks may be missed: a few hundredths of a core either way.
double busyCores(const CpuTicks &before, const CpuTicks &after)
{
    const uint64_t total = after.total - before.total;
    return total ? usableCoreCount() * static_cast<double>(after.busy - before.busy) / static_cast<double>(total) : 0;
}

sim_stats simStats()
{
    sim_stats s{};
    sim_get_stats(&s);
    return s;
}

// What one report shows, and what the verdict is made of.
struct Sample {
    double elapsed = 0;
    long rssKb = 0;
    int threads = 0;
    int handles = 0;
};

class Soak
{
public:
    Soak(TfmMain &window, Options o) : FOptions(o)
    {
        tapLines(window, [this](const uint16_t *, int) { see(); });
    }

    bool run(WindowRun &run)
    {
        const sim_stats before = simStats();
        if (!run.setRunning(true)) {
            std::fprintf(stderr, "soak: the camera did not start\n");
            return false;
        }
        FStart = Clock::now();
        FLastLine = FStart;
        mark();
        FRunStart = FMark;
        FWorkerTid = workerTid(FMark.threads);
        QTimer looks;
        QObject::connect(&looks, &QTimer::timeout, &looks, [this] { lookAtCores(); });
        looks.start(kCoreLook);
        printHeader();
        // Whole intervals, the last one running to the end.
        using std::chrono::milliseconds;
        const milliseconds total(static_cast<long long>(FOptions.minutes * 60000));
        const milliseconds every(static_cast<long long>(FOptions.everySeconds * 1000));
        const long intervals = std::max(1L, static_cast<long>(total / every));
        for (long i = 1; i <= intervals; ++i) {
            const auto until = FStart + (i == intervals ? total : i * every);
            runEventsFor(std::max(milliseconds(0), std::chrono::ceil<milliseconds>(until - Clock::now())));
            report();
        }
        const sim_stats after = simStats();
        run.setRunning(false);
        FDropped = after.lines_dropped - before.lines_dropped;
        printThreads();
        return verdict();
    }

private:
    struct Mark {
        Clock::time_point at;
        std::vector<ThreadTime> threads;
        double process = 0;
        MachineTicks ticks;
        uint64_t lines = 0, bursts = 0;
        uint64_t looks = 0, sameCore = 0;
    };

    void lookAtCores()
    {
        const int ui = lastCoreOf(mainThreadId()), worker = FWorkerTid ? lastCoreOf(FWorkerTid) : -1;
        if (ui < 0 || worker < 0)
            return;
        ++FLooks;
        if (ui == worker)
            ++FSameCore;
    }

    void see()
    {
        const auto now = Clock::now();
        if (now - FLastLine < kBurstGap)
            ++FBursts;
        FLastLine = now;
        ++FLines;
    }

    void mark()
    {
        FMark = Mark{Clock::now(), processThreads(), processCpuSeconds().value_or(0), machineTicks(), FLines, FBursts,
                     FLooks, FSameCore};
    }

    static void printHeader()
    {
        std::printf("soak: Qt %s, platform %s%s, this process on cores %s\n", qVersion(),
                    qPrintable(QGuiApplication::platformName()),
                    QGuiApplication::platformName() == QLatin1String("offscreen") ? " (no display: offscreen)" : "",
                    usableCoreList().c_str());
        std::printf("soak: cores = this process's CPU over the interval, in cores; others = what other processes "
                    "(the X server too) took of its cores; bursts = lines that came less than %lld us after the one "
                    "before; same = share of looks every %lld ms that found the UI thread and the worker last on one "
                    "core; ui, worker, qt = each thread's cores; sl/s = its sleeps (voluntary context switches) a "
                    "second, sw/s = its involuntary ones (preempted, or yielded to a thread waiting for its core)\n",
                    static_cast<long long>(kBurstGap.count()), static_cast<long long>(kCoreLook.count()));
        std::printf("%8s %8s %7s %7s %6s %6s %9s %10s %8s %7s %5s | %6s %6s %6s | %7s %7s | %7s %7s\n", "time s",
                    "rss MB", "threads", "handles", "cores", "others", "lines/s", "received", "dropped", "bursts",
                    "same", "ui", "worker", "qt", "ui sl/s", "wk sl/s", "ui sw/s", "wk sw/s");
    }

    void report()
    {
        const Mark last = FMark;
        mark();
        const double span = seconds(FMark.at - last.at);
        if (span <= 0)
            return;
        Sample s;
        s.elapsed = seconds(FMark.at - FStart);
        s.rssKb = residentKb().value_or(0);
        s.threads = static_cast<int>(FMark.threads.size());
        s.handles = openHandles();
        FSamples.push_back(s);

        const RoleTimes roles = byRole(last.threads, FMark.threads);
        double qt = 0;
        for (const auto &[name, t] : roles)
            if (name != "ui" && name != "worker")
                qt += t.cpuSeconds;
        const RoleTime ui = roles.count("ui") ? roles.at("ui") : RoleTime{};
        const RoleTime worker = roles.count("worker") ? roles.at("worker") : RoleTime{};
        const uint64_t lines = FMark.lines - last.lines;
        const uint64_t looks = FMark.looks - last.looks;
        const double cores = (FMark.process - last.process) / span;
        const sim_stats stats = simStats();
        std::printf("%8.0f %8.1f %7d %7d %6.3f %6.3f %9.0f %10llu %8llu %6.2f%% %4.0f%% | %6.3f %6.3f %6.3f | %7.0f %7.0f | "
                    "%7.0f %7.0f\n",
                    s.elapsed, s.rssKb / 1024.0, s.threads, s.handles, cores,
                    std::max(0.0, busyCores(last.ticks.usable, FMark.ticks.usable) - cores), lines / span,
                    static_cast<unsigned long long>(FMark.lines), static_cast<unsigned long long>(stats.lines_dropped),
                    share(FMark.bursts - last.bursts, lines), share(FMark.sameCore - last.sameCore, looks),
                    ui.cpuSeconds / span, worker.cpuSeconds / span, qt / span, ui.sleeps / span, worker.sleeps / span,
                    ui.switched / span, worker.switched / span);
        std::fflush(stdout);
    }

    static double share(uint64_t part, uint64_t whole)
    {
        return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
    }

    void printThreads() const
    {
        const double span = seconds(FMark.at - FRunStart.at);
        std::printf("soak: per thread over the run (%.0f s): cores, sl/s, sw/s\n", span);
        for (const auto &[name, t] : byRole(FRunStart.threads, FMark.threads))
            std::printf("soak:   %-16s %7.3f %9.0f %9.0f\n", name.c_str(), t.cpuSeconds / span, t.sleeps / span,
                        t.switched / span);
        std::printf("soak: whole process %.3f cores, others %.3f on its cores, %.0f lines/s received, bursts %.2f %%, "
                    "same core %.0f %%\n",
                    (FMark.process - FRunStart.process) / span,
                    std::max(0.0, busyCores(FRunStart.ticks.usable, FMark.ticks.usable) -
                                      (FMark.process - FRunStart.process) / span),
                    (FMark.lines - FRunStart.lines) / span, share(FMark.bursts - FRunStart.bursts, FMark.lines - FRunStart.lines),
                    share(FMark.sameCore - FRunStart.sameCore, FMark.looks - FRunStart.looks));
    }

    bool verdict() const
    {
        std::string why;
        const auto fail = [&why](const std::string &reason) { why += (why.empty() ? "" : "; ") + reason; };
        if (FSamples.empty() || FLines == 0)
            fail("no line received");
        if (FDropped)
            fail(std::to_string(FDropped) + " lines dropped");
        if (!FSamples.empty()) {
            const double settled = seconds(kSettleTime);
            const auto base = std::find_if(FSamples.begin(), FSamples.end(),
                                           [settled](const Sample &s) { return s.elapsed >= settled; });
            const Sample &from = base == FSamples.end() ? FSamples.front() : *base;
            long peak = from.rssKb;
            for (const Sample &s : FSamples) {
                if (s.elapsed >= from.elapsed)
                    peak = std::max(peak, s.rssKb);
                if (s.threads != FSamples.front().threads)
                    fail("threads " + std::to_string(FSamples.front().threads) + " -> " + std::to_string(s.threads));
                if (s.handles != FSamples.front().handles)
                    fail("handles " + std::to_string(FSamples.front().handles) + " -> " + std::to_string(s.handles));
            }
            std::printf("soak: memory from %.0f s on: %ld kB, at most %ld kB (+%ld kB)\n", from.elapsed, from.rssKb,
                        peak, peak - from.rssKb);
            if (peak - from.rssKb > kMaxGrowthKb)
                fail("memory grew by " + std::to_string(peak - from.rssKb) + " kB");
        }
        if (why.empty())
            std::printf("soak: PASSED\n");
        else
            std::printf("soak: FAILED (%s)\n", why.c_str());
        return why.empty();
    }

    Options FOptions;
    Clock::time_point FStart, FLastLine;
    Mark FMark, FRunStart;
    uint64_t FLines = 0, FBursts = 0, FDropped = 0;
    uint64_t FLooks = 0, FSameCore = 0;
    int FWorkerTid = 0;
    std::vector<Sample> FSamples;
};

}  // namespace

int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    return runOnSimulator(argc, argv, [&](BenchApp &app, TfmMain &window) {
        WindowRun run(app, window);
        // The sensor's own shortest line period, on a line that looks like the camera's.
        sim_set_scene(SIM_SCENE_SPECTRUM);
        sim_set_min_line_period_us(SIM_DEFAULT_MIN_LINE_PERIOD_US);
        if (!run.open())
            return 1;
        std::printf("soak: %g minutes at the sensor's shortest line period (%.0f us, %.0f lines/s), "
                    "FREE_RUNNING, exposure 0, a report every %.0f s\n",
                    options.minutes, SIM_DEFAULT_MIN_LINE_PERIOD_US, 1e6 / SIM_DEFAULT_MIN_LINE_PERIOD_US,
                    options.everySeconds);
        Soak soak(window, options);
        const bool passed = soak.run(run);
        window.closeusbdevice();
        return passed ? 0 : 1;
    });
}

// The line hand-over, measured: the real main window, offscreen, streaming
// from the simulated camera through the real loading path, beside a bare
// pair of threads doing the same hand-over and a per-line-redraw peer.
// Prints one table.
//
//   bench_linecam [--quick]     (--quick: short phases, for a smoke run)
#include "LineChart.h"
#include "SpinWait.h"
#include "UnitCameraDefs.h"
#include "UnitMain.h"
#include "WorkerThread.h"
#include "sim_control.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Per-thread CPU clocks: POSIX threads on Linux, thread times with MSVC
// (whose std::thread handle is a Windows HANDLE); none elsewhere.
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <time.h>
#elif defined(_MSC_VER)
#include <windows.h>
#endif

using namespace UnitCameraDefs;

namespace {

using Clock = SpinWait::Clock;
using SpinWait::spinFor;

constexpr uint64_t kSeed = 7;
constexpr std::array<double, 5> kPeriodsUs = {200, 77, 50, 20, 0};
constexpr double kCpuPeriodUs = 77;  // 13,000 lines per second, the USB 2.0 ceiling
constexpr int kCloses = 50;
constexpr int kStreamBeforeCloseMs = 20;
constexpr int kProbeIntervalMs = 10;
constexpr int kDrainTimeoutMs = 3000;

// Targets.
constexpr double kMinFastestLinesPerSecond = 50000;
constexpr double kMinShareOfLimit = 0.5;
constexpr double kMinTimesPeer = 50;
constexpr double kMaxRedrawsPerSecond = 60;
constexpr double kMaxRedrawMedianMs = 4;
constexpr double kMaxUiDelayP99Ms = 20;
constexpr double kMaxCloseP99Ms = 20;

struct Durations {
    int sustainedMs = 5000;
    int peerMs = 3000;
    int roundMs = 1000;
    int rounds = 5;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Spread {
    double median = 0;
    double p99 = 0;
    size_t count = 0;
};

Spread spread(std::vector<double> v)
{
    Spread s;
    s.count = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    // Nearest rank: the value at or below which 99 % of the samples lie.
    const size_t rank = (v.size() * 99 + 99) / 100;
    s.p99 = v[std::clamp<size_t>(rank, 1, v.size()) - 1];
    return s;
}

// ---- per-thread CPU time ---------------------------------------------------

using NativeThread = std::thread::native_handle_type;

NativeThread currentThreadHandle()
{
#if defined(__linux__)
    return pthread_self();
#elif defined(_MSC_VER)
    return GetCurrentThread();  // a pseudo-handle: valid on the calling thread, which is where it is used
#else
    return NativeThread{};
#endif
}

// CPU time the thread has used, in microseconds; empty where the platform
// gives none.
std::optional<double> threadCpuMicroseconds(NativeThread thread)
{
#if defined(__linux__)
    clockid_t clock;
    timespec ts;
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
#elif defined(_MSC_VER)
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return std::nullopt;
    auto ticks = [](const FILETIME &f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10.0;  // 100 ns ticks
#else
    (void)thread;
    return std::nullopt;
#endif
}

int usableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

// ---- every handed line, checked --------------------------------------------

// Sequence numbers of the counter scene, seen in the chart's hand-over. UI
// thread only.
struct LineCheck {
    uint64_t lines = 0;
    uint64_t missing = 0;    // numbers skipped between consecutive lines
    uint64_t backwards = 0;  // lines not newer than the one before
    uint64_t unnumbered = 0; // lines too short to carry a number
    bool haveLast = false;
    uint32_t last = 0;

    void reset() { *this = LineCheck{}; }
    void see(const uint16_t *counts, int n)
    {
        ++lines;
        if (n < 2) {
            ++unnumbered;
            return;
        }
        const uint32_t sequence = SIM_COUNTER_SEQUENCE(counts);
        if (haveLast) {
            if (sequence <= last)
                ++backwards;
            else
                missing += sequence - last - 1;
        }
        last = sequence;
        haveLast = true;
    }
    // In order: nothing went backwards and every gap is a line the pipe
    // dropped (lines dropped after the last one handed leave no gap).
    bool inOrder(uint64_t dropped) const { return backwards == 0 && unnumbered == 0 && missing <= dropped; }
};

// The sequence number of the line on screen.
uint32_t drawnSequence(const TLineChart &chart)
{
    const std::vector<uint16_t> &drawn = chart.DrawnCounts();
    return drawn.size() < 2 ? 0 : SIM_COUNTER_SEQUENCE(drawn.data());
}

// ---- the application: redraw and paint times ------------------------------

// Times the chart's redraws as the UI thread runs them: the redraw timer's
// turn and the chart's paint that follows.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;

    TLineChart *chart = nullptr;
    const LineCheck *check = nullptr;  // the lines handed to the chart
    quint64 redraws = 0;               // the chart's redrawn() signals
    bool record = false;
    std::vector<double> replaceMs, paintMs, redrawMs;
    uint64_t staleRedraws = 0;  // redraws that did not get the newest line handed

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!chart)
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const bool paint = type == QEvent::Paint && receiver == chart;
        const bool timer = type == QEvent::Timer && receiver->parent() == chart;
        const quint64 redrawsBefore = redraws;
        const auto start = Clock::now();
        const bool result = QApplication::notify(receiver, event);
        const double took = ms(Clock::now() - start);
        if (timer) {
            pendingReplaceMs = took;  // the redraw timer: asks for the paint
        } else if (paint && redraws != redrawsBefore) {
            if (check && check->haveLast && drawnSequence(*chart) != check->last)
                ++staleRedraws;
            if (record) {
                const double before = std::max(pendingReplaceMs, 0.0);
                replaceMs.push_back(before);
                paintMs.push_back(took);
                redrawMs.push_back(before + took);
            }
            pendingReplaceMs = -1;
        }
        return result;
    }

    void clearTimes()
    {
        replaceMs.clear();
        paintMs.clear();
        redrawMs.clear();
        staleRedraws = 0;
    }

private:
    double pendingReplaceMs = -1;
};

void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred>
bool runEventsUntil(Pred pred, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.start(1);
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

sim_stats stats()
{
    sim_stats s{};
    sim_get_stats(&s);
    return s;
}

// ---- responsiveness probes -------------------------------------------------

const QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct ProbeEvent : QEvent {
    ProbeEvent() : QEvent(kProbeEvent) {}
    std::atomic<Clock::rep> sent{0};  //!< steady-clock ticks; set by the poster, read by the UI thread
};

// On the UI thread: a timer that should fire every kProbeIntervalMs, and
// events posted from another thread as often, each with how late it ran.
// One posted event is in flight at a time; it is made on the UI thread and
// handed to the poster through an atomic, as the worker's wake-ups are.
class Probes : public QObject
{
public:
    std::vector<double> timerLateMs, postedLateMs;

    ~Probes() override { delete FSpare.load(); }

    void start()
    {
        timerLateMs.clear();
        postedLateMs.clear();
        if (!FSpare.load())
            FSpare.store(new ProbeEvent);
        FRunning.store(true);
        armTimer();
        FPoster = std::thread([this] {
            auto next = Clock::now();
            while (FRunning.load()) {
                next += std::chrono::milliseconds(kProbeIntervalMs);
                std::this_thread::sleep_until(next);
                // None spare: the last one is still waiting, and its delay says enough.
                if (ProbeEvent *probe = FSpare.exchange(nullptr)) {
                    probe->sent.store(Clock::now().time_since_epoch().count());
                    QCoreApplication::postEvent(this, probe);
                }
            }
        });
    }
    void stop()
    {
        FRunning.store(false);
        FPoster.join();
        FTimer.reset();
        QCoreApplication::removePostedEvents(this, kProbeEvent);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != kProbeEvent)
            return QObject::event(e);
        const Clock::time_point sent{Clock::duration{static_cast<ProbeEvent *>(e)->sent.load()}};
        if (FRunning.load())
            postedLateMs.push_back(ms(Clock::now() - sent));
        if (!FSpare.load())
            FSpare.store(new ProbeEvent);
        return true;
    }

private:
    void armTimer()
    {
        FArmed = Clock::now();
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);
        connect(FTimer.get(), &QTimer::timeout, this, [this] {
            timerLateMs.push_back(std::max(0.0, ms(Clock::now() - FArmed) - kProbeIntervalMs));
            FArmed = Clock::now();
            FTimer->start(kProbeIntervalMs);
        });
        FTimer->start(kProbeIntervalMs);
    }

    std::atomic<bool> FRunning{false};          //!< the poster runs; set by the UI thread
    std::atomic<ProbeEvent *> FSpare{nullptr};  //!< the next event to post; made by the UI thread, taken by the poster
    std::thread FPoster;
    std::unique_ptr<QTimer> FTimer;
    Clock::time_point FArmed;
};

// ---- the program, streaming ------------------------------------------------

struct Sustained {
    double periodUs = 0;
    uint64_t produced = 0, handed = 0, dropped = 0;
    double linesPerSecond = 0;
    bool inOrder = false;
    bool newestDrawn = false;
    double redrawsPerSecond = 0;
    std::optional<double> uiCpuUsPerLine, workerCpuUsPerLine;
};

class Bench
{
public:
    Bench(BenchApp &app, TfmMain &window, Durations durations) : FApp(app), FWindow(window), FDur(durations) {}

    bool open()
    {
        FWindow.btn_enumClick();
        if (!CCDThreadReader || ls_currentdeviceindex() < 0) {
            std::fprintf(stderr, "could not open the simulated camera\n");
            return false;
        }
        FWindow.cb_mode->setCurrentIndex(MODE_FREE_RUNNING);
        FWindow.cb_modeChange();
        FWindow.ed_exptime->setText(QStringLiteral("0"));
        FWindow.btn_exptimeClick();
        uint8_t mode = 0xFF;
        uint32_t exposure = 1;
        ls_getmode(&mode, DEVICE_ARG);
        ls_getinttime(&exposure, DEVICE_ARG);
        if (mode != modeByteFromIndex(MODE_FREE_RUNNING) || exposure != 0) {
            std::fprintf(stderr, "the camera did not take FREE_RUNNING and exposure 0\n");
            return false;
        }
        return true;
    }

    // The start button as a user clicks it, checked against the camera.
    bool setRunning(bool running)
    {
        uint8_t state = 0;
        ls_getstate(&state, DEVICE_ARG);
        if ((state != 0) != running)
            FWindow.btn_startClick();
        ls_getstate(&state, DEVICE_ARG);
        return (state != 0) == running;
    }

    // After a stop: every line still in the pipe handed over.
    bool drain(const sim_stats &before)
    {
        return runEventsUntil([&] {
            const sim_stats now = stats();
            return now.lines_queued == 0 && FCheck.lines == now.lines_delivered - before.lines_delivered;
        }, kDrainTimeoutMs);
    }

    Sustained sustained(double periodUs, bool measureCpu, Probes *probes)
    {
        Sustained r;
        r.periodUs = periodUs;
        sim_set_min_line_period_us(periodUs);
        FCheck.reset();
        FApp.clearTimes();
        const sim_stats before = stats();
        const quint64 redrawsBefore = FApp.redraws;
        const NativeThread ui = currentThreadHandle();
        const NativeThread worker = CCDThreadReader->Handle();
        std::optional<double> uiCpu0, workerCpu0, uiCpu1, workerCpu1;

        if (!setRunning(true))
            std::fprintf(stderr, "start failed at %g us\n", periodUs);
        const auto t0 = Clock::now();
        if (measureCpu) {
            uiCpu0 = threadCpuMicroseconds(ui);
            workerCpu0 = threadCpuMicroseconds(worker);
        }
        if (probes)
            probes->start();
        FApp.record = true;
        runEventsFor(FDur.sustainedMs);
        FApp.record = false;
        if (probes)
            probes->stop();
        const uint64_t handedInWindow = FCheck.lines;
        const auto t1 = Clock::now();
        if (measureCpu) {
            uiCpu1 = threadCpuMicroseconds(ui);
            workerCpu1 = threadCpuMicroseconds(worker);
        }
        const quint64 redrawsInWindow = FApp.redraws - redrawsBefore;
        setRunning(false);
        if (!drain(before))
            std::fprintf(stderr, "the pipe did not drain at %g us\n", periodUs);
        const sim_stats after = stats();

        r.produced = after.lines_produced - before.lines_produced;
        r.handed = FCheck.lines;
        r.dropped = after.lines_dropped - before.lines_dropped;
        r.linesPerSecond = handedInWindow / seconds(t1 - t0);
        r.inOrder = FCheck.inOrder(r.dropped) && r.handed + r.dropped == r.produced;
        r.redrawsPerSecond = redrawsInWindow / seconds(t1 - t0);
        // The last line handed is the one on screen once the redraw timer has run.
        runEventsFor(3 * TLineChart::REDRAW_INTERVAL_MS);
        r.newestDrawn = FApp.staleRedraws == 0 && FCheck.haveLast && drawnSequence(*FWindow.Chart1) == FCheck.last;
        if (measureCpu && uiCpu0 && uiCpu1 && workerCpu0 && workerCpu1 && handedInWindow > 0) {
            r.uiCpuUsPerLine = (*uiCpu1 - *uiCpu0) / handedInWindow;
            r.workerCpuUsPerLine = (*workerCpu1 - *workerCpu0) / handedInWindow;
        }
        return r;
    }

    // closeusbdevice while lines stream, until the worker has ended.
    std::vector<double> closes(double periodUs)
    {
        std::vector<double> took;
        sim_set_min_line_period_us(periodUs);
        for (int i = 0; i < kCloses; ++i) {
            if (ls_currentdeviceindex() < 0)
                FWindow.btn_opendeviceClick();
            if (!CCDThreadReader || !setRunning(true)) {
                std::fprintf(stderr, "reopen %d failed\n", i);
                break;
            }
            const uint64_t before = FCheck.lines;
            runEventsFor(kStreamBeforeCloseMs);
            if (FCheck.lines == before)
                std::fprintf(stderr, "no lines before close %d\n", i);
            const auto start = Clock::now();
            FWindow.closeusbdevice();
            took.push_back(ms(Clock::now() - start));
            if (CCDThreadReader)
                std::fprintf(stderr, "the worker outlived close %d\n", i);
        }
        return took;
    }

    // The window streaming as fast as lines are read, for `milliseconds`,
    // then closed: lines per second.
    double fastestRound(int milliseconds, bool &inOrder)
    {
        inOrder = false;
        sim_set_min_line_period_us(0);
        if (ls_currentdeviceindex() < 0)
            FWindow.btn_opendeviceClick();
        FCheck.reset();
        if (!CCDThreadReader || !setRunning(true))
            return 0;
        const auto t0 = Clock::now();
        runEventsFor(milliseconds);
        const uint64_t lines = FCheck.lines;
        const auto t1 = Clock::now();
        FWindow.closeusbdevice();
        inOrder = FCheck.inOrder(0);
        return lines / seconds(t1 - t0);
    }

    LineCheck &check() { return FCheck; }

private:
    BenchApp &FApp;
    TfmMain &FWindow;
    Durations FDur;
    LineCheck FCheck;
};

// ---- the peer: one replace() and one paint per line ------------------------

class PerLineRedrawReader : public TWorkerThread
{
public:
    explicit PerLineRedrawReader(TLineChart *chart) : FChart(chart), FBuffer(NUMBER_OF_PIXELS) {}
    ~PerLineRedrawReader() override { StopAndWait(); }

    LineCheck FCheck;  // UI thread only

protected:
    void Execute() override
    {
        while (!Terminated()) {
            if (ls_getpipe(FBuffer.data(), PACKET_LENGTH, &FBytes) == RET_OK)
                Synchronize(&PerLineRedrawReader::Draw);
            else if (ls_waitforpipe(_1s) == WAIT_DEVICE_GONE)
                break;
        }
    }

private:
    void Draw()
    {
        const int n = static_cast<int>(std::min<uint32_t>(FBytes / 2, NUMBER_OF_PIXELS));
        FChart->SetCounts(FBuffer.data(), n);
        FChart->repaint();
        FCheck.see(FBuffer.data(), n);
    }

    TLineChart *FChart;
    std::vector<uint16_t> FBuffer;  // same hand-over rule as the program's frame buffer
    uint32_t FBytes = 0;
};

// The camera opened straight through the driver, streaming as fast as it is read.
bool openStreaming()
{
    sim_set_min_line_period_us(0);
    if (ls_opendevicebyindex(0) != RET_OK || ls_setmode(modeByteFromIndex(MODE_FREE_RUNNING), DEVICE_ARG) != RET_OK ||
        ls_setinttime(0, DEVICE_ARG) != RET_OK || ls_setstate(STATE_RUNNING, DEVICE_ARG) != RET_OK) {
        std::fprintf(stderr, "could not open the camera for streaming\n");
        return false;
    }
    return true;
}

struct PeerResult {
    double linesPerSecond = 0;
    bool inOrder = false;
};

PeerResult perLineRedrawPeer(const QSize &chartSize, int durationMs)
{
    PeerResult r;
    TLineChart chart;
    chart.ResetPoints(NUMBER_OF_PIXELS);
    chart.resize(chartSize);
    chart.show();
    runEventsFor(100);

    if (!openStreaming())
        return r;
    PerLineRedrawReader reader(&chart);
    const auto t0 = Clock::now();
    reader.Start();
    runEventsFor(durationMs);
    const uint64_t lines = reader.FCheck.lines;
    const auto t1 = Clock::now();
    reader.Terminate();
    ls_closedevice();
    reader.WaitFor();
    r.linesPerSecond = lines / seconds(t1 - t0);
    r.inOrder = reader.FCheck.inOrder(0);
    return r;
}

// ---- the limit: a bare pair of threads -------------------------------------

// The program's hand-over scheme without Qt: the reader fills a 4096-byte
// buffer (from the simulated driver, as the frame reader does, or by a plain
// copy), publishes it and waits until the consumer has copied it out. Both
// spin as the program's two sides do, yielding after a few microseconds,
// then sleep.
class BareHandOver
{
public:
    struct Result {
        double linesPerSecond = 0;
        bool inOrder = false;
    };

    Result run(int durationMs, bool fromDriver)
    {
        std::array<uint16_t, NUMBER_OF_PIXELS> source{};
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            source[i] = static_cast<uint16_t>(i);
        uint64_t consumed = 0;
        bool inOrder = true;
        FStop.store(false);
        FState.store(Idle);

        std::thread consumer([&] {
            std::array<uint16_t, NUMBER_OF_PIXELS> copy{};
            uint32_t last = 0;
            bool readerWasAsleep = false;
            for (;;) {
                if (!awaitPending(readerWasAsleep ? kConsumerSpinAfterWake : kConsumerSpin))
                    break;
                std::memcpy(copy.data(), FBuffer.data(), sizeof copy);
                const uint32_t sequence = SIM_COUNTER_SEQUENCE(copy.data());
                inOrder = inOrder && (consumed == 0 || sequence == last + 1);
                last = sequence;
                ++consumed;
                {
                    std::lock_guard lock(FMutex);
                    FState.store(Done);
                    readerWasAsleep = FReaderAsleep;
                }
                FCond.notify_all();
            }
        });
        const auto start = Clock::now();
        const auto until = start + std::chrono::milliseconds(durationMs);
        uint64_t handed = 0;
        uint32_t bytes = 0;
        while (Clock::now() < until) {
            if (fromDriver) {
                if (ls_getpipe(FBuffer.data(), PACKET_LENGTH, &bytes) != RET_OK) {
                    if (ls_waitforpipe(_1s) == WAIT_DEVICE_GONE)
                        break;
                    continue;
                }
            } else {
                std::memcpy(FBuffer.data(), source.data(), sizeof source);
                FBuffer[0] = static_cast<uint16_t>(handed & 0xFFFF);
                FBuffer[1] = static_cast<uint16_t>(handed >> 16);
            }
            ++handed;
            {
                std::lock_guard lock(FMutex);
                FState.store(Pending);
            }
            FCond.notify_all();
            awaitDone();
            FState.store(Idle);
        }
        const auto end = Clock::now();
        {
            std::lock_guard lock(FMutex);
            FStop.store(true);
        }
        FCond.notify_all();
        consumer.join();
        return Result{consumed / seconds(end - start), inOrder && consumed == handed};
    }

private:
    enum State : int { Idle, Pending, Done };
    // The program's own spins.
    static constexpr auto kReaderSpin = SpinWait::kWorkerSpin;
    static constexpr auto kConsumerSpin = SpinWait::kUiSpin;
    static constexpr auto kConsumerSpinAfterWake = SpinWait::kUiSpinAfterWake;
    void awaitDone()
    {
        if (spinFor(kReaderSpin, [this] { return FState.load() == Done; }))
            return;
        std::unique_lock lock(FMutex);
        FReaderAsleep = true;
        FCond.wait(lock, [this] { return FState.load() == Done; });
        FReaderAsleep = false;
    }
    // False when stopped.
    bool awaitPending(std::chrono::microseconds spin)
    {
        auto ready = [this] { return FState.load() == Pending || FStop.load(); };
        if (!spinFor(spin, ready)) {
            std::unique_lock lock(FMutex);
            FCond.wait(lock, ready);
        }
        return FState.load() == Pending;
    }

    std::array<uint16_t, NUMBER_OF_PIXELS> FBuffer{};  // written by the reader before Pending, read by the consumer after
    std::atomic<int> FState{Idle};   //!< reader Idle->Pending, consumer Pending->Done, reader Done->Idle
    std::atomic<bool> FStop{false};  //!< the run is over; set by the reader
    std::mutex FMutex;               //!< lets either side sleep on FCond without missing a change
    std::condition_variable FCond;
    bool FReaderAsleep = false;      //!< guarded by FMutex
};

const char *yesNo(bool b) { return b ? "yes" : "no"; }
const char *metText(bool b) { return b ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Durations dur;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            dur = Durations{1000, 1000, 300, 3};
    }
    BenchApp app(argc, argv);

    const QString driverPath = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(driverFileName());
    if (!loadDriverFile(driverPath)) {
        std::fprintf(stderr, "%s\n", qPrintable(driverLoadError()));
        return 1;
    }
    sim_reset(kSeed);
    sim_set_device_count(1);
    TfmMain window;  // initialises the driver in its FormCreate
    // The bound library and the linked one must be the same instance, or the
    // sim_ calls would steer a camera the window never sees.
    if (ls_enumdevices() != 1 || sim_set_scene(SIM_SCENE_COUNTER) != SIM_OK) {
        std::fprintf(stderr, "the bound driver is not the linked simulator\n");
        return 1;
    }
    window.show();
    runEventsFor(200);
    Bench bench(app, window, dur);
    app.chart = window.Chart1;
    app.check = &bench.check();
    const QMetaObject::Connection seen = QObject::connect(window.Chart1, &TLineChart::lineReceived,
        [&bench](const uint16_t *counts, int n) { bench.check().see(counts, n); });
    QObject::connect(window.Chart1, &TLineChart::redrawn, [&app] { ++app.redraws; });
    if (!bench.open())
        return 1;

    std::vector<Sustained> rows;
    Probes probes;
    Spread redraw, replace, paint, timerLate, postedLate;
    for (double period : kPeriodsUs) {
        const bool fastest = period == 0;
        rows.push_back(bench.sustained(period, period == kCpuPeriodUs, fastest ? &probes : nullptr));
        if (fastest) {
            redraw = spread(app.redrawMs);
            replace = spread(app.replaceMs);
            paint = spread(app.paintMs);
            timerLate = spread(probes.timerLateMs);
            postedLate = spread(probes.postedLateMs);
        }
    }
    const Spread close = spread(bench.closes(0));

    // The program beside its limits in alternating rounds, so that a change
    // in the machine's load falls on all three alike.
    std::vector<double> programRounds, limitRounds, aloneRounds;
    bool roundsInOrder = true;
    for (int round = 0; round < dur.rounds; ++round) {
        bool inOrder = false;
        programRounds.push_back(bench.fastestRound(dur.roundMs, inOrder));
        roundsInOrder = roundsInOrder && inOrder;
        if (!openStreaming())
            break;
        const BareHandOver::Result limit = BareHandOver().run(dur.roundMs, true);
        ls_closedevice();
        const BareHandOver::Result alone = BareHandOver().run(dur.roundMs, false);
        limitRounds.push_back(limit.linesPerSecond);
        aloneRounds.push_back(alone.linesPerSecond);
        roundsInOrder = roundsInOrder && limit.inOrder && alone.inOrder;
    }
    const Spread programRate = spread(programRounds), limitRate = spread(limitRounds), aloneRate = spread(aloneRounds);

    const QSize chartSize = window.Chart1->size();
    app.chart = nullptr;
    app.check = nullptr;
    QObject::disconnect(seen);
    const PeerResult peer = perLineRedrawPeer(chartSize, dur.peerMs);

    const Sustained &fast = rows.back();
    const Sustained *cpu = nullptr;
    for (const Sustained &r : rows) {
        if (r.periodUs == kCpuPeriodUs)
            cpu = &r;
    }

    std::printf("linecam hand-over benchmark: Qt %s, QPA %s, cores %u online, %d usable by this process\n",
                qVersion(), qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency(),
                usableCores());
    std::printf("\n1. Sustained hand-over, real TfmMain, FREE_RUNNING, exposure 0, counter scene, %.0f s each\n",
                dur.sustainedMs / 1000.0);
    std::printf("   %-9s %10s %10s %8s %12s %8s %9s %7s\n", "period_us", "produced", "handed", "dropped", "lines/s",
                "in_order", "redraws/s", "newest");
    for (const Sustained &r : rows) {
        std::printf("   %-9g %10llu %10llu %8llu %12.0f %8s %9.1f %7s\n", r.periodUs,
                    static_cast<unsigned long long>(r.produced), static_cast<unsigned long long>(r.handed),
                    static_cast<unsigned long long>(r.dropped), r.linesPerSecond, yesNo(r.inOrder),
                    r.redrawsPerSecond, yesNo(r.newestDrawn));
    }
    std::printf("\n2. Bare two-thread limit: a std::thread pair, no Qt, the same spin-then-sleep hand-over of a "
                "4096-byte buffer;\n   %d alternating rounds of %.1f s, median lines/s (all in order: %s)\n",
                dur.rounds, dur.roundMs / 1000.0, yesNo(roundsInOrder));
    std::printf("   program (TfmMain, fastest setting)                          %10.0f\n", programRate.median);
    std::printf("   limit: reader takes each line from the simulated driver     %10.0f\n", limitRate.median);
    std::printf("   hand-over alone: reader only copies a prepared buffer       %10.0f\n", aloneRate.median);
    const double shareOfLimit = limitRate.median > 0 ? programRate.median / limitRate.median : 0.0;
    std::printf("   program / limit = %.2f; program / hand-over alone = %.2f; table 1 fastest rate / limit = %.2f\n",
                shareOfLimit, aloneRate.median > 0 ? programRate.median / aloneRate.median : 0.0,
                limitRate.median > 0 ? fast.linesPerSecond / limitRate.median : 0.0);
    std::printf("\n3. Per-line-redraw peer (same hand-over, replace() + repaint per line): %.0f lines/s, in order %s\n",
                peer.linesPerSecond, yesNo(peer.inOrder));
    std::printf("   program fastest / peer = %.0f\n", peer.linesPerSecond > 0 ? fast.linesPerSecond / peer.linesPerSecond : 0.0);
    std::printf("\n4. Display at the fastest rate: %.1f redraws/s; one redraw (replace + paint) median %.2f ms, "
                "p99 %.2f ms (replace median %.2f, paint median %.2f; %zu redraws)\n",
                fast.redrawsPerSecond, redraw.median, redraw.p99, replace.median, paint.median, redraw.count);
    std::printf("\n5. UI responsiveness at the fastest rate: %d ms timer late by median %.2f ms, p99 %.2f ms; "
                "event posted from another thread delayed median %.2f ms, p99 %.2f ms\n",
                kProbeIntervalMs, timerLate.median, timerLate.p99, postedLate.median, postedLate.p99);
    std::printf("\n6. Close latency (closeusbdevice while streaming at the fastest rate until the worker has ended), "
                "%zu closes: median %.2f ms, p99 %.2f ms\n", close.count, close.median, close.p99);
    if (cpu && cpu->uiCpuUsPerLine && cpu->workerCpuUsPerLine)
        std::printf("\n7. CPU per line at %.0f lines/s (period %g us): UI thread %.2f us, worker %.2f us\n",
                    cpu->linesPerSecond, cpu->periodUs, *cpu->uiCpuUsPerLine, *cpu->workerCpuUsPerLine);
    else
        std::printf("\n7. CPU per line: no per-thread CPU clock on this platform\n");

    bool noDrop = true;
    double maxRedraws = 0;
    bool newest = true;
    for (const Sustained &r : rows) {
        if (r.periodUs == 77 || r.periodUs == 50)
            noDrop = noDrop && r.dropped == 0 && r.inOrder;
        maxRedraws = std::max(maxRedraws, r.redrawsPerSecond);
        newest = newest && r.newestDrawn;
    }
    std::printf("\nTargets\n");
    std::printf("   no drop, in order at 77 and 50 us ........................ %s\n", metText(noDrop));
    std::printf("   >= %.0f lines/s at the fastest setting ................... %s\n", kMinFastestLinesPerSecond,
                metText(fast.linesPerSecond >= kMinFastestLinesPerSecond));
    std::printf("   >= %.1f of the bare limit ................................. %s\n", kMinShareOfLimit,
                metText(shareOfLimit >= kMinShareOfLimit));
    std::printf("   >= %.0f x the per-line-redraw peer ......................... %s\n", kMinTimesPeer,
                metText(fast.linesPerSecond >= kMinTimesPeer * peer.linesPerSecond));
    std::printf("   <= %.0f redraws/s at any rate, median < %.0f ms, newest drawn .. %s\n", kMaxRedrawsPerSecond,
                kMaxRedrawMedianMs,
                metText(maxRedraws <= kMaxRedrawsPerSecond && redraw.median < kMaxRedrawMedianMs && newest));
    std::printf("   UI timer delay p99 < %.0f ms ............................... %s\n", kMaxUiDelayP99Ms,
                metText(timerLate.p99 < kMaxUiDelayP99Ms && postedLate.p99 < kMaxUiDelayP99Ms));
    std::printf("   close latency p99 < %.0f ms ................................ %s\n", kMaxCloseP99Ms,
                metText(close.count == kCloses && close.p99 < kMaxCloseP99Ms));
    return 0;
}

/*
 * Runs the real main window on a simulated camera and measures it there. runOnSimulator prepares
 * the platform, driver and window and hands them to a bench, which drives the camera through
 * WindowRun. Its measurements click the window's own controls, let Qt events run for a set time,
 * then compare simulator counters, CPU times and the tally of lines seen. The camera must be open
 * before a paced or fastest run, and these set the simulator's scene and line period themselves,
 * since both outlast a run.
 */
#include "WindowRun.h"

#include "camera/UnitCameraDefs.h"
#include "ChartTap.h"
#include "main/UnitMain.h"
#include "sim_control.h"
#include "tests/support/MainForm.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace UnitCameraDefs;

namespace bench {

namespace {

constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr auto kStreamBeforeClose = std::chrono::milliseconds(20);

sim_stats simStats()
{
    sim_stats s{};
    sim_get_stats(&s);
    return s;
}

// The condition is checked before the clock, so one that already holds succeeds whatever the
// timeout.
template <class Pred>
bool runEventsUntil(Pred done, Clock::duration timeout)
{
    const auto until = Clock::now() + timeout;
    QEventLoop loop;
    // Without this tick, WaitForMoreEvents could sleep past the timeout when no other event comes.
    QTimer tick;  // wakes the loop to look again
    tick.start(1);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace

void runEventsFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    // A precise timer, because Qt's default coarse one may be off by about 5 %, which would blur
    // the measured stretches.
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// Must run before the QApplication is built, which picks its platform then. A platform or display
// already set is left alone.
void offscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

std::unique_ptr<TfmMain> showOnSimulator()
{
    constexpr uint64_t kSeed = 7;
    if (!loadDriverFile(QStringLiteral(LINECAM_SIM_DRIVER))) {
        std::fprintf(stderr, "%s\n", qPrintable(driverLoadError()));
        return nullptr;
    }
    // The simulator is seeded and given its one device before the window exists, because building
    // the window already initialises the driver.
    sim_reset(kSeed);
    sim_set_device_count(1);
    auto window = std::make_unique<TfmMain>();  // initialises the driver in its FormCreate
    // The count set through the linked simulator must come back through the bound driver;
    // otherwise the sim_ calls would steer a different camera from the window's.
    if (ls_enumdevices() != 1) {
        std::fprintf(stderr, "the bound driver is not the linked simulator\n");
        return nullptr;
    }
    window->show();
    runEventsFor(std::chrono::milliseconds(200));
    return window;
}

}  // namespace

int runOnSimulator(int &argc, char *argv[], const std::function<int(BenchApp &, TfmMain &)> &bench)
{
    offscreenByDefault();
    BenchApp app(argc, argv);
    // Declared after the application, so the window is destroyed first, as Qt widgets need.
    const std::unique_ptr<TfmMain> shown = showOnSimulator();
    return shown ? bench(app, *shown) : 1;
}

// Times the delivery of paint events to the watched widget and its descendants, one entry per
// event; other events pass through untimed.
bool BenchApp::notify(QObject *receiver, QEvent *event)
{
    if (!record || !watched || event->type() != QEvent::Paint || !receiver->isWidgetType())
        return QApplication::notify(receiver, event);
    auto *widget = static_cast<QWidget *>(receiver);
    if (widget != watched && !watched->isAncestorOf(widget))
        return QApplication::notify(receiver, event);
    const auto start = Clock::now();
    const bool result = QApplication::notify(receiver, event);
    paintMs.push_back(ms(Clock::now() - start));
    return result;
}

void LineTally::restart(bool counterScene)
{
    *this = LineTally{};
    numbered = counterScene;
}

// Lines are always counted, but their order is checked only in the counter scene. After number 10,
// a 14 adds 3 to skipped, while a 10 or lower adds 1 to backwards. The first line only sets the
// start.
void LineTally::see(const uint16_t *counts, int n)
{
    ++lines;
    if (!numbered || n < 2)
        return;
    const uint32_t sequence = SIM_COUNTER_SEQUENCE(counts);
    if (haveLast) {
        if (sequence <= last)
            ++backwards;
        else
            skipped += sequence - last - 1;
    }
    last = sequence;
    haveLast = true;
}

void CpuMeter::start()
{
    FThreads = processThreads();
    FProcess = processCpuSeconds().value_or(0);
}

// Threads are matched by id with those noted at start(); one that began since then counts from
// zero. A thread other than the main one that bears its name goes to worker, the rest to others.
CpuSplit CpuMeter::stop() const
{
    CpuSplit split;
    split.process = processCpuSeconds().value_or(0) - FProcess;
    const std::vector<ThreadTime> now = processThreads();
    const int mainTid = mainThreadId();
    std::string mainName;
    for (const ThreadTime &t : now)
        if (t.tid == mainTid)
            mainName = t.name;
    for (const ThreadTime &t : now) {
        double before = 0;
        for (const ThreadTime &b : FThreads)
            if (b.tid == t.tid)
                before = b.cpuSeconds;
        const double used = t.cpuSeconds - before;
        if (t.tid == mainTid)
            split.ui += used;
        else if (t.name == mainName)
            split.worker += used;
        else
            split.others += used;
    }
    return split;
}

WindowRun::WindowRun(BenchApp &app, TfmMain &window) : FApp(app), FWindow(window)
{
    // The callback holds `this`, so the object must stay alive as long as lines can arrive.
    tapLines(FWindow, [this](const uint16_t *counts, int n) { FTally.see(counts, n); });
}

QWidget *WindowRun::chart() const { return form(FWindow).Chart1(); }

bool WindowRun::open()
{
    if (ls_currentdeviceindex() < 0) {
        if (form(FWindow).cb_devices()->count() == 0)
            form(FWindow).btn_enum()->click();
        else
            form(FWindow).btn_opendevice()->click();
    }
    if (!CCDThreadReader || ls_currentdeviceindex() < 0) {
        std::fprintf(stderr, "could not open the simulated camera\n");
        return false;
    }
    form(FWindow).cb_mode()->setCurrentIndex(MODE_FREE_RUNNING);
    activateCurrent(form(FWindow).cb_mode());
    form(FWindow).ed_exptime()->setText(QStringLiteral("0"));
    form(FWindow).btn_exptime()->click();
    // Start values that cannot pass the check below: if the reads leave them untouched, exposure 1
    // is not the 0 asked for.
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

// The button toggles, so it is clicked only when the state differs from the one wanted; the second
// read tells whether the click worked.
bool WindowRun::setRunning(bool running)
{
    uint8_t state = 0;
    ls_getstate(&state, DEVICE_ARG);
    if ((state != 0) != running)
        form(FWindow).btn_start()->click();
    ls_getstate(&state, DEVICE_ARG);
    return (state != 0) == running;
}

// After a stop, the lines still in the pipe reach the chart, uncounted.
bool WindowRun::drain()
{
    const bool drained = runEventsUntil([] { return simStats().lines_queued == 0; }, kDrainTimeout);
    // The queue may be empty while the last lines are still on their way to the chart; these
    // events let them arrive.
    runEventsFor(std::chrono::milliseconds(20));
    return drained;
}

PacedResult WindowRun::paced(double rate, std::chrono::milliseconds duration)
{
    PacedResult r;
    r.rate = rate;
    sim_set_scene(SIM_SCENE_SPECTRUM);
    // The period is in microseconds: 1000 lines/s gives 1000.
    sim_set_min_line_period_us(1e6 / rate);
    FTally.restart(false);
    CpuMeter meter;
    // Taken before the start, so that lines made while starting count as due.
    const sim_stats before = simStats();
    meter.start();
    if (!setRunning(true))
        std::fprintf(stderr, "start failed at %g lines/s\n", rate);
    const auto t0 = Clock::now();
    runEventsFor(duration);
    // Only what reached the chart by now counts; the camera's clock did not wait.
    r.handed = FTally.lines;
    const sim_stats after = simStats();
    r.seconds = seconds(Clock::now() - t0);
    r.cpu = meter.stop();
    setRunning(false);
    r.due = after.lines_produced - before.lines_produced;
    r.dropped = after.lines_dropped - before.lines_dropped;
    r.waiting = after.lines_queued;
    if (!drain())
        std::fprintf(stderr, "the pipe did not drain at %g lines/s\n", rate);
    return r;
}

FastestResult WindowRun::fastest(std::chrono::milliseconds duration)
{
    FastestResult r;
    sim_set_scene(SIM_SCENE_COUNTER);
    sim_set_min_line_period_us(0);
    FTally.restart(true);
    if (!setRunning(true))
        return r;
    const auto t0 = Clock::now();
    runEventsFor(duration);
    const uint64_t lines = FTally.lines;
    const double took = seconds(Clock::now() - t0);
    setRunning(false);
    // Lines that arrive late are left out of the rate but still checked for order.
    runEventsFor(std::chrono::milliseconds(20));
    r.linesPerSecond = lines / took;
    r.inOrder = lines > 0 && FTally.backwards == 0 && FTally.skipped == 0;
    return r;
}

// Times closeusbdevice alone, while lines stream; reopening falls outside the figure. A failed
// reopen ends the loop, so fewer than `count` times may come back.
std::vector<double> WindowRun::closes(int count)
{
    std::vector<double> took;
    sim_set_scene(SIM_SCENE_COUNTER);
    sim_set_min_line_period_us(0);
    for (int i = 0; i < count; ++i) {
        if (!open() || !setRunning(true)) {
            std::fprintf(stderr, "reopen %d failed\n", i);
            break;
        }
        const uint64_t before = FTally.lines;
        runEventsFor(kStreamBeforeClose);
        if (FTally.lines == before)
            std::fprintf(stderr, "no lines before close %d\n", i);
        const auto start = Clock::now();
        FWindow.closeusbdevice();
        took.push_back(ms(Clock::now() - start));
        if (CCDThreadReader)
            std::fprintf(stderr, "the worker outlived close %d\n", i);
    }
    // The last close left the camera shut; it is opened again for whatever the bench runs next.
    open();
    return took;
}

std::vector<uint16_t> WindowRun::spectrumLine() const
{
    // Straight from a second device of the simulator would differ; this is
    // the scene's line as the program gets it, read while the camera stands.
    return chartCounts(*form(FWindow).Chart1());
}

}  // namespace bench

#include "WorkerThread.h"

#include "SpinWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using SpinWait::Clock;
using SpinWait::kUiSpin;
using SpinWait::kUiSpinAfterWake;
using SpinWait::kWakeUpCost;
using SpinWait::kWorkerSpin;
using SpinWait::spinFor;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The longest the UI thread serves hand-overs back to back before it lets
// the other events of its loop (input, timers, paint) run.
constexpr auto kUiBudget = std::chrono::milliseconds(4);

}  // namespace

class TWorkerThread::Invoker : public QObject
{
public:
    explicit Invoker(TWorkerThread *owner) : FOwner(owner) {}

    bool event(QEvent *e) override
    {
        if (e->type() != kWakeEvent)
            return QObject::event(e);
        if (!FOwner->Abandoned())
            FOwner->ServeFromEventLoop();
        return true;
    }

private:
    TWorkerThread *FOwner;
};

TWorkerThread::TWorkerThread() : FInvoker(std::make_unique<Invoker>(this)), FSpareWake(new QEvent(kWakeEvent)) {}

TWorkerThread::~TWorkerThread()
{
    if (FThread.joinable()) {
        Terminate();
        WaitFor();
    }
    delete FSpareWake.load();
}

void TWorkerThread::SetPriority(TThreadPriority priority) { FPriority = priority; }

void TWorkerThread::Start()
{
    if (FThread.joinable() || FFinished.load())
        return;
    FThread = std::thread(&TWorkerThread::Run, this);
}

void TWorkerThread::Terminate()
{
    {
        std::lock_guard lock(FStopMutex);
        FTerminated.store(true);
    }
    FStopCond.notify_all();
}

void TWorkerThread::SleepUnlessTerminated(std::chrono::steady_clock::duration pause)
{
    std::unique_lock lock(FStopMutex);
    FStopCond.wait_for(lock, pause, [this] { return FTerminated.load(); });
}

void TWorkerThread::Run()
{
#if defined(_WIN32)
    if (FPriority == TThreadPriority::tpHighest)
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
#endif
    try {
        Execute();
    } catch (...) {
        // An exception leaving a thread would end the program.
    }
    {
        std::lock_guard lock(FMutex);
        FFinished.store(true);
    }
    FCond.notify_all();
    // Nothing of the object is touched after this: an abandoned one may go.
    FEnded.store(true);
}

void TWorkerThread::PostWake()
{
    // While the UI thread serves, the flag stays set: then a line costs a
    // look at it, not a write to a line that the other core reads.
    if (FWakePosted.load() || FWakePosted.exchange(true))
        return;
    // At most one wake-up is in flight, and its handler leaves a spare
    // before it clears the flag, so the spare is always there.
    QEvent *wake = FSpareWake.exchange(nullptr);
    if (!wake)
        wake = new QEvent(kWakeEvent);
    QCoreApplication::postEvent(FInvoker.get(), wake);
}

template <class Pred>
bool TWorkerThread::UiSleepUntil(Clock::time_point deadline, Pred wake)
{
    std::unique_lock lock(FMutex);
    FUiAsleep.store(true);
    const bool woken = FCond.wait_until(lock, deadline, wake);
    FUiAsleep.store(false);
    return woken;
}

void TWorkerThread::SynchronizeCall(void (*fn)(void *), void *context)
{
    if (FAbandoned.load())
        return;  // nobody serves it any more
    // The time since the last hand-over ended is what the worker took to get
    // this line: the gap that the next one will likely come after too. Lines
    // count as slow only after two slow gaps in a row: an interrupt makes one
    // line late hundreds of times a second, and sleeping for the line after
    // it costs both sides a wake-up.
    const bool fastGap = Clock::now() - FLastHandOver < kWakeUpCost;
    const bool fast = fastGap || FFastGapBefore;
    FFastGapBefore = fastGap;
    // The UI thread reads these at every line: rewriting the same values
    // would still take their cache line away from its core, so only changes
    // are written.
    if (FCallFn != fn || FCallContext != context) {
        FCallFn = fn;
        FCallContext = context;
    }
    if (FFastLines.load(std::memory_order_relaxed) != fast)
        FFastLines.store(fast, std::memory_order_relaxed);
    const int cpu = SpinWait::currentCpu();
    if (FWorkerCpu.load(std::memory_order_relaxed) != cpu)
        FWorkerCpu.store(cpu, std::memory_order_relaxed);
    const uint32_t request = FPosted.load(std::memory_order_relaxed) + 1;
    // Each side raises its asleep flag under the lock before it looks at the
    // hand-over, and all four are sequentially consistent: either the sleeper
    // sees the change, or the changer sees the flag and wakes it. So a side
    // that spins costs the other no lock.
    FPosted.store(request);
    if (FUiAsleep.load()) {
        { std::lock_guard lock(FMutex); }  // the UI thread is inside wait() once this is ours
        FCond.notify_all();
    }
    PostWake();  // the UI thread's event loop

    const auto served = [this, request] { return FServed.load() == request || FAbandoned.load(); };
    if (!fast || !spinFor(kWorkerSpin, FUiCpu, served)) {
        std::unique_lock lock(FMutex);
        FWorkerAsleep.store(true);
        FCond.wait(lock, served);
        FWorkerAsleep.store(false);
    }
    FLastHandOver = Clock::now();
}

TWorkerThread::Served TWorkerThread::ServeOne()
{
    const uint32_t request = FPosted.load();
    if (request == FServed.load(std::memory_order_relaxed))  // only this thread writes it
        return Served::None;
    const bool fast = FFastLines.load(std::memory_order_relaxed);
    FCallFn(FCallContext);
    const int cpu = SpinWait::currentCpu();
    if (FUiCpu.load(std::memory_order_relaxed) != cpu)
        FUiCpu.store(cpu, std::memory_order_relaxed);
    FServed.store(request);  // against the worker's asleep flag, as in SynchronizeCall
    const bool asleep = FWorkerAsleep.load();
    if (asleep) {
        { std::lock_guard lock(FMutex); }  // the worker is inside wait() once this is ours
        FCond.notify_all();
    }
    if (!fast)
        return Served::SlowLines;
    return asleep ? Served::WorkerAsleep : Served::WorkerSpinning;
}

void TWorkerThread::ServeFromEventLoop()
{
    const auto start = Clock::now();
    const auto next = [this] { return Pending() || FFinished.load(); };
    for (;;) {
        const Served served = ServeOne();
        // Slow lines: the next one is better waited for asleep, in the event loop.
        if (served == Served::None || served == Served::SlowLines || Clock::now() - start > kUiBudget)
            break;
        const auto spin = served == Served::WorkerAsleep ? kUiSpinAfterWake : kUiSpin;
        if (!spinFor(spin, FWorkerCpu, next) && !UiSleepUntil(start + kUiBudget, next))
            break;
    }
    if (!FSpareWake.load())
        FSpareWake.store(new QEvent(kWakeEvent));
    // A request published after the flag was seen set posted no event: look
    // again once the flag is clear.
    FWakePosted.store(false);
    if (Pending())
        PostWake();
}

void TWorkerThread::WaitFor()
{
    constexpr auto kRound = std::chrono::hours(1);
    while (!WaitFor(kRound)) {
    }
}

bool TWorkerThread::WaitFor(std::chrono::milliseconds limit)
{
    if (!FThread.joinable())
        return true;
    const auto deadline = Clock::now() + limit;
    const auto wake = [this] { return Pending() || FFinished.load(); };
    for (;;) {
        const bool served = ServeOne() != Served::None;
        if (!served && FFinished.load())
            break;
        // Checked after each hand-over too: a streaming worker must not
        // keep the wait going past its limit.
        if (Clock::now() >= deadline)
            return false;
        if (!served && !UiSleepUntil(deadline, wake))
            return false;
    }
    FThread.join();
    return true;
}

void TWorkerThread::Abandon()
{
    if (!FThread.joinable())
        return;
    {
        std::lock_guard lock(FMutex);
        FAbandoned.store(true);
    }
    FCond.notify_all();  // a worker asleep in Synchronize
    FThread.detach();
}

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
    if (FWakePosted.exchange(true))
        return;
    // At most one wake-up is in flight, and its handler leaves a spare
    // before it clears the flag, so the spare is always there.
    QEvent *wake = FSpareWake.exchange(nullptr);
    if (!wake)
        wake = new QEvent(kWakeEvent);
    QCoreApplication::postEvent(FInvoker.get(), wake);
}

void TWorkerThread::SynchronizeCall(void (*fn)(void *), void *context)
{
    if (FAbandoned.load())
        return;  // nobody serves it any more
    // The time since the last hand-over ended is what the worker took to get
    // this line: the gap that the next one will likely come after too.
    const bool fast = Clock::now() - FLastHandOver < kWakeUpCost;
    FCallFn = fn;
    FCallContext = context;
    FFastLines.store(fast);
    {
        std::lock_guard lock(FMutex);
        FRequest.store(Pending);
    }
    FCond.notify_all();  // a WaitFor() asleep on the UI thread
    PostWake();          // the UI thread's event loop

    const auto done = [this] { return FRequest.load() == Done || FAbandoned.load(); };
    if (!fast || !spinFor(kWorkerSpin, done)) {
        std::unique_lock lock(FMutex);
        FWorkerAsleep.store(true);
        FCond.wait(lock, done);
        FWorkerAsleep.store(false);
    }
    FRequest.store(Idle);
    FLastHandOver = Clock::now();
}

TWorkerThread::Served TWorkerThread::ServeOne()
{
    if (FRequest.load() != Pending)
        return Served::None;
    const bool fast = FFastLines.load();
    FCallFn(FCallContext);
    // The worker raises its flag under the lock before it looks at FRequest
    // and sleeps, and both are sequentially consistent: either it sees Done,
    // or this sees the flag and wakes it. A spinning worker costs no lock.
    FRequest.store(Done);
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
    for (;;) {
        const Served served = ServeOne();
        // Slow lines: the next one is better waited for asleep, in the event loop.
        if (served == Served::None || served == Served::SlowLines || Clock::now() - start > kUiBudget)
            break;
        const auto spin = served == Served::WorkerAsleep ? kUiSpinAfterWake : kUiSpin;
        const auto next = [this] { return FRequest.load() == Pending || FFinished.load(); };
        if (spinFor(spin, next))
            continue;
        std::unique_lock lock(FMutex);
        if (!FCond.wait_until(lock, start + kUiBudget, next))
            break;
    }
    if (!FSpareWake.load())
        FSpareWake.store(new QEvent(kWakeEvent));
    // A request published after the flag was seen set posted no event: look
    // again once the flag is clear.
    FWakePosted.store(false);
    if (FRequest.load() == Pending)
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
    const auto wake = [this] { return FRequest.load() == Pending || FFinished.load(); };
    for (;;) {
        const bool served = ServeOne() != Served::None;
        if (!served && FFinished.load())
            break;
        // Checked after each hand-over too: a streaming worker must not
        // keep the wait going past its limit.
        if (Clock::now() >= deadline)
            return false;
        if (served)
            continue;
        std::unique_lock lock(FMutex);
        if (!FCond.wait_until(lock, deadline, wake))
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

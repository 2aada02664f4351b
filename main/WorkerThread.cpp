#include "WorkerThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define WORKER_CPU_RELAX() _mm_pause()
#else
#define WORKER_CPU_RELAX() std::this_thread::yield()
#endif

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Both sides spin briefly before they sleep: at high line rates the other
// side answers within microseconds, far sooner than a sleep and wake-up.
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
constexpr auto kUiSpin = std::chrono::microseconds(20);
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

void TWorkerThread::Terminate() { FTerminated.store(true); }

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
    FCallFn = fn;
    FCallContext = context;
    {
        std::lock_guard lock(FMutex);
        FRequest.store(Pending);
    }
    FCond.notify_all();  // a WaitFor() asleep on the UI thread
    PostWake();          // the UI thread's event loop

    const auto spinUntil = Clock::now() + kWorkerSpin;
    while (FRequest.load() != Done && Clock::now() < spinUntil)
        WORKER_CPU_RELAX();
    if (FRequest.load() != Done) {
        std::unique_lock lock(FMutex);
        FCond.wait(lock, [this] { return FRequest.load() == Done; });
    }
    FRequest.store(Idle);
}

bool TWorkerThread::ServeOne()
{
    if (FRequest.load() != Pending)
        return false;
    FCallFn(FCallContext);
    {
        std::lock_guard lock(FMutex);
        FRequest.store(Done);
    }
    FCond.notify_all();
    return true;
}

void TWorkerThread::ServeFromEventLoop()
{
    const auto start = Clock::now();
    while (ServeOne()) {
        const auto now = Clock::now();
        if (now - start > kUiBudget)
            break;
        const auto spinUntil = now + kUiSpin;
        while (FRequest.load() != Pending && !FFinished.load() && Clock::now() < spinUntil)
            WORKER_CPU_RELAX();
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
    if (!FThread.joinable())
        return;
    for (;;) {
        if (ServeOne())
            continue;
        if (FFinished.load())
            break;
        std::unique_lock lock(FMutex);
        FCond.wait(lock, [this] { return FRequest.load() == Pending || FFinished.load(); });
    }
    FThread.join();
}

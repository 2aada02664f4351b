#include "main/WorkerThread.h"

#include "camera/Platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Workers left to end by themselves, deleted once they have. UI thread only.
std::vector<TWorkerThread *> &parked()
{
    static std::vector<TWorkerThread *> workers;
    return workers;
}

}  // namespace

// Serves the hand-over from the UI thread's event loop. At most one wake-up
// is queued: while one is, a new request waits for it. The events are made
// on the UI thread, which reads them: Qt's queue hands them over under a
// lock that ThreadSanitizer cannot see.
class TWorkerThread::Invoker : public QObject
{
public:
    // Under Windows a wake-up through the event loop costs the UI thread
    // several calls into the system for each line, under Wine each a round
    // trip to the Wine server (about four a line), and it kept the window at
    // a few thousand lines a second. So once woken, the UI thread waits for
    // the next line itself while lines come at least every kListen (1,000
    // lines/s and faster), and goes back to its loop after kBudget at the
    // most: what a timer, a paint or an input may wait meanwhile. Linux's
    // event loop wakes about as cheaply as that wait, which there cost more
    // than it saved (BENCHMARKS.md): a line a wake-up.
#if defined(_WIN32)
    static constexpr auto kListen = std::chrono::milliseconds(2);
    static constexpr auto kBudget = std::chrono::milliseconds(3);
#else
    static constexpr auto kListen = std::chrono::milliseconds(0);
    static constexpr auto kBudget = std::chrono::milliseconds(0);
#endif

    explicit Invoker(THandOver *handOver) : FHandOver(handOver), FSpare(new QEvent(kWakeEvent)) {}
    ~Invoker() override { delete FSpare.load(); }

    void Wake()  // worker thread
    {
        if (QEvent *wake = FSpare.exchange(nullptr))
            QCoreApplication::postEvent(this, wake);
    }

    bool event(QEvent *e) override
    {
        if (e->type() != kWakeEvent)
            return QObject::event(e);
        // Before serving: once served, the worker may ask again at once.
        delete FSpare.exchange(new QEvent(kWakeEvent));
        FHandOver->ServeWhileComing(kListen, kBudget);
        return true;
    }

private:
    THandOver *FHandOver;
    std::atomic<QEvent *> FSpare;  //!< the next wake-up; made by the UI thread, taken by the worker
};

TWorkerThread::TWorkerThread()
    : FInvoker(std::make_unique<Invoker>(&FHandOver)), FHandOver([invoker = FInvoker.get()] { invoker->Wake(); })
{
    ReleaseEnded();
}

TWorkerThread::~TWorkerThread()
{
    if (FThread.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TWorkerThread::SetPriority(TThreadPriority priority) { FPriority = priority; }

void TWorkerThread::Start()
{
    if (FThread.joinable() || FHandOver.Finished())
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
    if (FPriority == TThreadPriority::tpHighest)
        Platform::SetCurrentThreadHighestPriority();
    try {
        Execute();
    } catch (...) {
        // An exception leaving a thread would end the program.
    }
    FHandOver.Finish();
    // Nothing of the object is touched after this: an abandoned one may go.
    FEnded.store(true);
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
    if (!FHandOver.ServeUntilFinished(THandOver::Clock::now() + limit))
        return false;
    FThread.join();
    return true;
}

void TWorkerThread::StopOrAbandon(TWorkerThread *worker, std::chrono::milliseconds limit)
{
    if (!worker)
        return;
    worker->Terminate();
    if (worker->WaitFor(limit))
        delete worker;
    else
        Abandon(worker);  // keeps its object, and the buffer in it, until its thread has ended
}

// ---- abandoned workers ------------------------------------------------------

void TWorkerThread::Abandon(TWorkerThread *worker)
{
    ReleaseEnded();
    if (!worker)
        return;
    if (!worker->FThread.joinable()) {
        delete worker;  // never started, or joined already: nothing runs
        return;
    }
    worker->FHandOver.Abandon();
    worker->FThread.detach();
    parked().push_back(worker);
}

void TWorkerThread::ReleaseEnded()
{
    std::erase_if(parked(), [](TWorkerThread *worker) {
        if (!worker->FEnded.load())
            return false;
        delete worker;
        return true;
    });
}

bool TWorkerThread::AbandonedRunning()
{
    ReleaseEnded();
    return !parked().empty();
}

int TWorkerThread::ExitProgram(int result)
{
    if (AbandonedRunning()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

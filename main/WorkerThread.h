// A worker thread with what the frame reader needs of a thread class:
// created suspended, a priority, start, a stop request tested inside the
// thread, a synchronous run of a method on the UI thread, and a wait for the
// end that keeps serving those runs, bounded or not. The object never
// deletes itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QEvent;
class QObject;

enum class TThreadPriority { tpNormal, tpHighest };

class TWorkerThread
{
public:
    // UI thread: the thread that creates the object is the one Synchronize
    // runs on. The thread does not run until Start().
    TWorkerThread();
    // UI thread. A thread still running here would run a derived Execute()
    // whose object is already gone: derived classes stop it in their own
    // destructor (StopAndWait). This one only keeps the process alive. An
    // abandoned object may be destroyed only once Ended() holds.
    virtual ~TWorkerThread();

    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Before Start(). tpHighest is the platform's highest normal priority; on
    // systems whose normal threads share one priority it changes nothing.
    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const { return FPriority; }

    void Start();  // once
    // Any thread. A thread that has not begun Execute() yet still runs it,
    // and Execute() is expected to test Terminated() first.
    void Terminate();
    // UI thread. Returns when the thread has ended (at once when it was
    // never started or has been abandoned). While it waits it runs the
    // worker's pending Synchronize calls, and nothing else: no other UI
    // event is handled inside it.
    void WaitFor();
    // UI thread. The same, but gives up after `limit`: true when the thread
    // has ended (and is joined), false when it still runs.
    bool WaitFor(std::chrono::milliseconds limit);
    // UI thread, after a WaitFor(limit) that gave up: the thread is left to
    // end by itself. From here on no Synchronize call runs its method (the
    // worker's returns at once) and nothing waits for or joins the thread;
    // the object must stay alive until Ended().
    void Abandon();
    bool Abandoned() const { return FAbandoned.load(); }
    bool Finished() const { return FFinished.load(); }
    // The thread has touched the object for the last time: an abandoned
    // object may be destroyed now.
    bool Ended() const { return FEnded.load(); }
    bool Started() const { return FThread.joinable(); }

protected:
    virtual void Execute() = 0;  // worker thread
    void StopAndWait()           // UI thread: Terminate() and WaitFor()
    {
        Terminate();
        WaitFor();
    }
    bool Terminated() const { return FTerminated.load(); }
    // Worker thread: sleeps for `pause`, or less when a stop is requested.
    void SleepUnlessTerminated(std::chrono::steady_clock::duration pause);

    // Worker thread: runs method on the UI thread and returns when it has run.
    template <class T>
    void Synchronize(void (T::*method)())
    {
        struct Call {
            T *object;
            void (T::*method)();
        } call{static_cast<T *>(this), method};
        SynchronizeCall([](void *p) {
            auto *c = static_cast<Call *>(p);
            (c->object->*c->method)();
        }, &call);
    }

private:
    class Invoker;
    friend class Invoker;

    // What ServeOne did: nothing pending; or served, and the lines come
    // slower than a wake-up costs; or served a fast line, its worker spinning
    // or asleep.
    enum class Served { None, SlowLines, WorkerSpinning, WorkerAsleep };

    void SynchronizeCall(void (*fn)(void *), void *context);
    void Run();
    Served ServeOne();          // UI thread
    void ServeFromEventLoop();  // UI thread
    void PostWake();
    bool Pending() const { return FPosted.load() != FServed.load(); }
    // UI thread: sleeps on FCond until wake() holds or `deadline`; false on the deadline.
    template <class Pred>
    bool UiSleepUntil(std::chrono::steady_clock::time_point deadline, Pred wake);

    std::unique_ptr<Invoker> FInvoker;  // lives on the UI thread; receives the wake-ups
    std::thread FThread;
    TThreadPriority FPriority = TThreadPriority::tpNormal;

    // Read at every line by the other side, written seldom: a line of their own.
    alignas(64) std::atomic<bool> FTerminated{false};  //!< stop request; set by any thread, read by the worker
    std::atomic<bool> FFinished{false};    //!< Execute() has returned; set by the worker
    std::atomic<bool> FEnded{false};       //!< the worker's last touch of the object; set by the worker
    std::atomic<bool> FAbandoned{false};   //!< nobody serves or joins the worker any more; set by the UI thread under FMutex
    std::atomic<bool> FWakePosted{false};  //!< a wake-up event is queued; set by the poster, cleared by the UI thread
    std::atomic<bool> FWorkerAsleep{false};  //!< the worker sleeps on FCond for its request to be served; set under FMutex
    std::atomic<bool> FUiAsleep{false};      //!< the UI thread sleeps on FCond for a request; set under FMutex
    alignas(64) std::mutex FMutex;   //!< lets either side sleep on FCond without missing a change of the hand-over or FFinished
    std::condition_variable FCond;   //!< signalled on a request to a sleeping UI thread, on its serving to a sleeping worker, and at the end
    std::mutex FStopMutex;              //!< lets SleepUnlessTerminated() not miss a stop request
    std::condition_variable FStopCond;  //!< signalled by Terminate()
    // The next wake-up event, made on the UI thread ahead of time and taken by
    // whoever posts; so the event that the UI thread reads was also made there.
    std::atomic<QEvent *> FSpareWake{nullptr};
    // The call to run; written by the worker before it publishes (once, as
    // it does not change), read by the UI thread after.
    void (*FCallFn)(void *) = nullptr;
    void *FCallContext = nullptr;
    std::chrono::steady_clock::time_point FLastHandOver{};  // end of the worker's last hand-over; worker thread only
    bool FFastGapBefore = false;  // worker thread only
    // The hand-over itself, one line that moves between the two cores: the
    // worker publishes request FPosted, the UI thread runs its call and sets
    // FServed to it. Pending while the two differ. Only what changes at
    // every line is here.
    alignas(64) std::atomic<uint32_t> FPosted{0};
    std::atomic<uint32_t> FServed{0};
    std::atomic<int> FWorkerCpu{-1};  //!< the processor the worker published its last request on
    std::atomic<int> FUiCpu{-1};      //!< the processor the UI thread served the last request on
    std::atomic<bool> FFastLines{false};  //!< this request came sooner than a wake-up costs
};

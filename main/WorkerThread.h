// A worker thread with what the frame reader needs of a thread class:
// created suspended, a priority, start, a stop request tested inside the
// thread, a synchronous run of a method on the UI thread (THandOver), and a
// wait for the end that keeps serving those runs, bounded or not. A thread
// that outlives a bounded wait is abandoned: parked here until it ends.
#pragma once

#include "main/HandOver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

enum class TThreadPriority { tpNormal, tpHighest };

class TWorkerThread
{
public:
    // UI thread: the thread that creates the object is the one Synchronize
    // runs on. The thread does not run until Start(). Abandoned workers that
    // have ended meanwhile are deleted here.
    TWorkerThread();
    // UI thread. A thread still running here would run a derived Execute()
    // whose object is already gone: derived classes stop it in their own
    // destructor (StopAndWait). This one only keeps the process alive.
    virtual ~TWorkerThread();

    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Before Start(). tpHighest is the platform's highest normal priority; on
    // systems whose normal threads share one priority it changes nothing.
    void SetPriority(TThreadPriority priority);

    void Start();  // once
    // Any thread. A thread that has not begun Execute() yet still runs it,
    // and Execute() is expected to test Terminated() first.
    void Terminate();
    // UI thread. Returns when the thread has ended (at once when it was
    // never started). While it waits it runs the worker's pending
    // Synchronize calls, and nothing else: no other UI event is handled
    // inside it.
    void WaitFor();
    // UI thread. The same, but gives up after `limit`: true when the thread
    // has ended (and is joined), false when it still runs.
    bool WaitFor(std::chrono::milliseconds limit);
    bool Finished() const { return FHandOver.Finished(); }  // Execute() has returned

    // UI thread: the one way to end a worker with a bound. Asks `worker` to
    // stop, waits for it up to `limit` (serving its hand-overs), then deletes
    // it; one still running then (stuck inside a driver that broke its
    // time-out) is abandoned instead. `worker` may be null; it is null after.
    template <class T>
    static void Stop(T *&worker, std::chrono::milliseconds limit)
    {
        TWorkerThread *w = worker;
        worker = nullptr;
        StopOrAbandon(w, limit);
    }

    // UI thread, after a WaitFor(limit) that gave up: `worker` is left to
    // end by itself, and the caller's pointer is no longer its own. From
    // here on no Synchronize call of the worker runs its method (each
    // returns at once) and nothing waits for or joins its thread; the
    // object is parked and deleted once its thread has ended, by the next
    // Abandon(), AbandonedRunning() or new worker.
    static void Abandon(TWorkerThread *worker);
    // UI thread: an abandoned worker's thread still runs.
    static bool AbandonedRunning();
    // UI thread, with main()'s result as the program ends. While an
    // abandoned worker still runs (inside a driver that broke its time-out),
    // the destructors of the windows, of Qt and of the driver library must
    // not run under it: the process then ends here at once. Otherwise the
    // parked workers are deleted and `result` is returned.
    static int ExitProgram(int result);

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
        FHandOver.Run([](void *p) {
            auto *c = static_cast<Call *>(p);
            (c->object->*c->method)();
        }, &call);
    }

private:
    class Invoker;

    void Run();
    static void ReleaseEnded();
    static void StopOrAbandon(TWorkerThread *worker, std::chrono::milliseconds limit);

    std::unique_ptr<Invoker> FInvoker;  // lives on the UI thread; receives the hand-over's wake-ups
    THandOver FHandOver;
    std::thread FThread;
    TThreadPriority FPriority = TThreadPriority::tpNormal;
    std::atomic<bool> FTerminated{false};  //!< stop request; set by any thread, read by the worker
    std::atomic<bool> FEnded{false};       //!< the worker's last touch of the object; set by the worker
    std::mutex FStopMutex;                 //!< lets SleepUnlessTerminated() not miss a stop request
    std::condition_variable FStopCond;     //!< signalled by Terminate()
};

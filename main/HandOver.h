// The hand-over from a worker thread to the UI thread: the worker asks the
// UI thread to run a call, and waits until it has run.
//
// The invariant: a request is pending from Run() until the UI thread has
// run its call, and the worker stays inside Run() all that time. So
// whatever the call reads of the worker (its frame buffer) stands still
// while it runs, and needs no lock of its own.
//
// Both sides sleep while they wait: the worker on a condition variable, the
// UI thread in its event loop, which the `wake` callback reaches (a posted
// event, say), inside ServeWhileComing() for the next request of a run, or
// inside ServeUntilFinished(). The one exception is the worker's short spin
// while lines come fast (kFastGap). No Qt here: the same code builds for
// Windows and is tested there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#if defined(_WIN32)
// Windows' own slim lock and condition variable. The standard library's of
// the MinGW compilers (POSIX threads on Windows) wait and wake through
// kernel semaphores: under Wine each such call is a round trip to the Wine
// server, and a bare message loop handed over about 30 % fewer lines a
// second with one than with a Win32 event (BENCHMARKS.md). These wait in
// user space while they can.
class TSlimLock
{
public:
    void lock();
    void unlock();

private:
    friend class TSlimCondition;
    void *FLock = nullptr;  // an SRWLOCK, which is one pointer, zero when free
};

class TSlimCondition
{
public:
    void notify_one();
    void notify_all();
    template <class Pred>
    void wait(std::unique_lock<TSlimLock> &lock, Pred ready)
    {
        while (!ready())
            sleep(*lock.mutex(), nullptr);
    }
    // false when `deadline` passed with `ready` still false.
    template <class Pred>
    bool wait_until(std::unique_lock<TSlimLock> &lock, std::chrono::steady_clock::time_point deadline, Pred ready)
    {
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return ready();
            sleep(*lock.mutex(), &deadline);
        }
        return true;
    }

private:
    void sleep(TSlimLock &lock, const std::chrono::steady_clock::time_point *deadline);
    void *FCondition = nullptr;  // a CONDITION_VARIABLE, also one pointer
};
#endif

class THandOver
{
public:
    using Clock = std::chrono::steady_clock;
    using Call = void (*)(void *context);

    // `wake` is called with each request that the UI thread does not wait
    // for already: on the worker thread, or on the UI thread for one left
    // when a ServeWhileComing() budget ran out. It must make the UI thread
    // call Serve() (or ServeWhileComing()) soon, and must not block.
    explicit THandOver(std::function<void()> wake);

    THandOver(const THandOver &) = delete;
    THandOver &operator=(const THandOver &) = delete;

    // Worker thread: runs call(context) on the UI thread and returns when it
    // has run; returns at once, without running it, once abandoned.
    void Run(Call call, void *context);
    // Worker thread, as its last word: the worker has finished.
    void Finish();

    // UI thread: runs the pending call, if there is one; true when it did.
    bool Serve();
    // UI thread: serves requests, and nothing else, until the worker has
    // finished (true) or `deadline` has passed (false). The deadline is
    // looked at after every request, so back-to-back requests cannot hold
    // the wait past it.
    bool ServeUntilFinished(Clock::time_point deadline);
    // UI thread: serves the pending request, if there is one, then each next
    // one that comes within `listen` of the last, until `budget` has passed
    // since the first; returns how many it served. While it listens, the
    // worker's requests need no wake-up. A request that came as the budget
    // ran out is left to a wake-up: the event loop runs in between.
    int ServeWhileComing(Clock::duration listen, Clock::duration budget);
    // UI thread: no request is served from now on. A worker waiting in
    // Run() returns at once, and so does every later Run().
    void Abandon();

    bool Finished() const;
    bool Abandoned() const;

    // A thread asleep on an idle virtual processor takes 30 to 40 us to
    // wake on the machines measured, and a hand-over that sleeps on both
    // sides pays that twice a line: on two idle cores the bench then handed
    // over 11,800 lines a second at most, short of 13,158. So when the
    // worker asks again less than this after its last hand-over (lines are
    // waiting, or come that fast), it spins for the answer this long before
    // it sleeps. Slower lines are slept for at once: at the sensor's 4,800
    // lines a second and below nothing spins. Under Windows nothing spins:
    // a driver whose waits end on the millisecond hands its lines over in
    // bursts, and the spin for each one of a burst cost the worker as much
    // as the rest of the line (under Wine 2.0 to 2.7 times the reference's
    // cost with it, 0.9 to 1.2 times without, 13,158 lines/s kept up either
    // way: BENCHMARKS.md).
#if defined(_WIN32)
    static constexpr auto kFastGap = std::chrono::microseconds(0);
#else
    static constexpr auto kFastGap = std::chrono::microseconds(100);
#endif

private:
    enum class TState { Idle, Requested, Running };
#if defined(_WIN32)
    using TMutex = TSlimLock;
    using TCondition = TSlimCondition;
#else
    using TMutex = std::mutex;
    using TCondition = std::condition_variable;
#endif

    const std::function<void()> FWake;
    Clock::time_point FLastHandOver{};  // end of the worker's last hand-over; worker thread only
    mutable TMutex FMutex;              //!< guards every field below; the atomics are written under it too
    TCondition FToWorker;               //!< a call has run, or the hand-over was abandoned
    TCondition FToUi;                   //!< a request, or the worker has finished
    std::atomic<TState> FState{TState::Idle};  //!< Requested: set by the worker; Running, Idle: by the UI thread
    Call FCall = nullptr;                      //!< the pending call; written by the worker
    void *FContext = nullptr;
    bool FFinished = false;                //!< set by the worker
    bool FListening = false;               //!< the UI thread waits in ServeWhileComing(); set by the UI thread
    std::atomic<bool> FAbandoned{false};   //!< set by the UI thread; read by a spinning worker
};

#include "main/HandOver.h"

#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

#if defined(_WIN32)
static_assert(sizeof(SRWLOCK) == sizeof(void *) && sizeof(CONDITION_VARIABLE) == sizeof(void *));

void TSlimLock::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }
void TSlimLock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }

void TSlimCondition::notify_one() { WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition)); }
void TSlimCondition::notify_all() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition)); }

void TSlimCondition::sleep(TSlimLock &lock, const std::chrono::steady_clock::time_point *deadline)
{
    DWORD ms = INFINITE;
    if (deadline) {
        // Whole milliseconds, rounded up: a wait rounded down to none would spin.
        const auto left = *deadline - std::chrono::steady_clock::now();
        ms = static_cast<DWORD>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition),
                              reinterpret_cast<PSRWLOCK>(&lock.FLock), ms, 0);
}
#endif

THandOver::THandOver(std::function<void()> wake) : FWake(std::move(wake)) {}

void THandOver::Run(Call call, void *context)
{
    bool listening;
    {
        std::lock_guard<TMutex> lock(FMutex);
        if (FAbandoned)
            return;
        FCall = call;
        FContext = context;
        FState = TState::Requested;
        listening = FListening;
    }
    FToUi.notify_one();  // a UI thread inside ServeWhileComing() or ServeUntilFinished()
    if (!listening)
        FWake();  // a UI thread in its event loop
    const auto answered = [this] { return FState.load() == TState::Idle || FAbandoned.load(); };
    const auto asked = Clock::now();
    if (asked - FLastHandOver < kFastGap) {
        while (!answered() && Clock::now() - asked < kFastGap)
            cpuRelax();
    }
    if (!answered()) {
        std::unique_lock<TMutex> lock(FMutex);
        FToWorker.wait(lock, answered);
    }
    FLastHandOver = Clock::now();
}

void THandOver::Finish()
{
    {
        std::lock_guard<TMutex> lock(FMutex);
        FFinished = true;
    }
    FToUi.notify_one();
}

bool THandOver::Serve()
{
    Call call;
    void *context;
    {
        std::lock_guard<TMutex> lock(FMutex);
        // Running: a call that the UI thread is in already, should it
        // ever reach its event loop from inside the call.
        if (FState != TState::Requested || FAbandoned)
            return false;
        FState = TState::Running;
        call = FCall;
        context = FContext;
    }
    // Outside the lock: the worker waits until the state is Idle again,
    // and the call may take as long as it needs.
    call(context);
    {
        std::lock_guard<TMutex> lock(FMutex);
        FState = TState::Idle;
    }
    FToWorker.notify_one();
    return true;
}

bool THandOver::ServeUntilFinished(Clock::time_point deadline)
{
    for (;;) {
        const bool served = Serve();
        std::unique_lock<TMutex> lock(FMutex);
        if (FFinished)
            return true;
        if (served) {
            if (Clock::now() >= deadline)
                return false;
            continue;
        }
        if (!FToUi.wait_until(lock, deadline, [this] { return FState == TState::Requested || FFinished; }))
            return false;
    }
}

int THandOver::ServeWhileComing(Clock::duration listen, Clock::duration budget)
{
    const auto until = Clock::now() + budget;
    {
        std::lock_guard<TMutex> lock(FMutex);
        FListening = true;
    }
    const auto asked = [this] { return FState == TState::Requested || FFinished || FAbandoned; };
    int served = 0;
    bool left;  // a request that came as the budget ran out
    for (;;) {
        const bool ran = Serve();
        served += ran;
        std::unique_lock<TMutex> lock(FMutex);
        bool more = false;
        if (ran && !FFinished && !FAbandoned) {
            const auto now = Clock::now();
            more = now < until && FToUi.wait_until(lock, std::min(until, now + listen), asked) && !FFinished &&
                   !FAbandoned;
        }
        if (!more) {
            // Under the lock that the worker reads it under: a request from
            // now on wakes the event loop, and one made before is seen here.
            FListening = false;
            left = FState == TState::Requested && !FAbandoned;
            break;
        }
    }
    if (left)
        FWake();
    return served;
}

void THandOver::Abandon()
{
    {
        std::lock_guard<TMutex> lock(FMutex);
        // A request left pending would point into the worker's stack once
        // it has returned.
        FAbandoned = true;
        FState = TState::Idle;
    }
    FToWorker.notify_one();
}

bool THandOver::Finished() const
{
    std::lock_guard<TMutex> lock(FMutex);
    return FFinished;
}

bool THandOver::Abandoned() const
{
    std::lock_guard<TMutex> lock(FMutex);
    return FAbandoned;
}

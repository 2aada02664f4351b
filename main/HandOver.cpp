#include "main/HandOver.h"

#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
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

THandOver::THandOver(std::function<void()> wake) : FWake(std::move(wake)) {}

void THandOver::Run(Call call, void *context)
{
    {
        std::lock_guard lock(FMutex);
        if (FAbandoned)
            return;
        FCall = call;
        FContext = context;
        FState = TState::Requested;
    }
    FToUi.notify_one();  // a UI thread inside ServeUntilFinished()
    FWake();             // a UI thread in its event loop
    const auto answered = [this] { return FState.load() == TState::Idle || FAbandoned.load(); };
    const auto asked = Clock::now();
    if (asked - FLastHandOver < kFastGap) {
        while (!answered() && Clock::now() - asked < kFastGap)
            cpuRelax();
    }
    if (!answered()) {
        std::unique_lock lock(FMutex);
        FToWorker.wait(lock, answered);
    }
    FLastHandOver = Clock::now();
}

void THandOver::Finish()
{
    {
        std::lock_guard lock(FMutex);
        FFinished = true;
    }
    FToUi.notify_one();
}

bool THandOver::Serve()
{
    Call call;
    void *context;
    {
        std::lock_guard lock(FMutex);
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
        std::lock_guard lock(FMutex);
        FState = TState::Idle;
    }
    FToWorker.notify_one();
    return true;
}

bool THandOver::ServeUntilFinished(Clock::time_point deadline)
{
    for (;;) {
        const bool served = Serve();
        std::unique_lock lock(FMutex);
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

void THandOver::Abandon()
{
    {
        std::lock_guard lock(FMutex);
        // A request left pending would point into the worker's stack once
        // it has returned.
        FAbandoned = true;
        FState = TState::Idle;
    }
    FToWorker.notify_one();
}

bool THandOver::Finished() const
{
    std::lock_guard lock(FMutex);
    return FFinished;
}

bool THandOver::Abandoned() const
{
    std::lock_guard lock(FMutex);
    return FAbandoned;
}

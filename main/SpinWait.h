// The hand-over's waiting scheme: spin briefly, then yield, before either
// side sleeps. Shared with the benchmark's bare two-thread pair, so that
// both hand over the same way.
#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace SpinWait {

using Clock = std::chrono::steady_clock;

// Both sides spin briefly before they sleep: at high line rates the other
// side answers within microseconds, far sooner than a sleep and wake-up.
inline constexpr auto kWorkerSpin = std::chrono::microseconds(50);
inline constexpr auto kUiSpin = std::chrono::microseconds(20);
// A worker the UI thread has just woken needs a wake-up before it answers:
// up to tens of microseconds, more on a loaded or virtual machine. Waiting
// less would put the UI thread to sleep too, and then both sides sleep and
// wake on every line and the rate falls tenfold.
inline constexpr auto kUiSpinAfterWake = std::chrono::microseconds(250);
// After this long a spin yields between looks, so that the other side can
// run when both share a core.
inline constexpr auto kBusySpin = std::chrono::microseconds(5);

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// True as soon as done() holds, false when it still fails after `limit`.
template <class Pred>
bool spinFor(Clock::duration limit, Pred done)
{
    const auto start = Clock::now();
    for (;;) {
        if (done())
            return true;
        const auto spun = Clock::now() - start;
        if (spun >= limit)
            return false;
        if (spun < kBusySpin)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}

}  // namespace SpinWait

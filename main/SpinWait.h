// The hand-over's waiting scheme: while lines come faster than a wake-up
// costs, either side spins briefly, then yields, before it sleeps; slower
// lines are slept for at once.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace SpinWait {

using Clock = std::chrono::steady_clock;

// About what one side's sleep and wake-up costs: a futex or an event posted
// to a sleeping event loop, and the scheduler's delay in running the woken
// thread (10 to 25 us measured on a loaded virtual machine). A request that
// came sooner than this after the one before says that lines are coming
// fast: then both sides spin for the next step, as the other side answers
// within microseconds. Slower lines are slept for at once, so that at camera
// rates neither thread burns a core between lines; more would spin away
// what sleeping saves at 13,000 to 20,000 lines a second.
inline constexpr auto kWakeUpCost = std::chrono::microseconds(20);
// The worker's spin for the UI thread's copy, and the UI thread's for the
// next request: a spin longer than a wake-up would cost more than it saves,
// and on a busy small machine a side that spins longer takes the core that
// the other side needs, so lines fall behind and come faster still.
inline constexpr auto kWorkerSpin = kWakeUpCost;
inline constexpr auto kUiSpin = kWakeUpCost;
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

// A look at the clock costs about as much as a pause; read it once in this
// many looks, so that a change is seen soon after it is made.
inline constexpr int kLooksPerClockRead = 8;

// The processor the calling thread runs on, or -1 where it cannot be told.
inline int currentCpu()
{
#if defined(__linux__)
    return sched_getcpu();
#elif defined(_WIN32)
    return static_cast<int>(GetCurrentProcessorNumber());
#else
    return -1;
#endif
}

// True as soon as done() holds, false when it still fails after `limit`.
// `otherCpu` is where the side that will make done() hold last ran: when
// that is this thread's own processor, the other side waits behind this one
// for it, and every pause only holds it up, so this one yields at once.
template <class Pred>
bool spinFor(Clock::duration limit, const std::atomic<int> &otherCpu, Pred done)
{
    if (done())
        return true;
    const auto start = Clock::now();
    int here = currentCpu();
    for (;;) {
        const bool shared = here >= 0 && otherCpu.load(std::memory_order_relaxed) == here;
        if (shared) {
            std::this_thread::yield();
            if (done())
                return true;
            here = currentCpu();  // a yield may move this thread
        } else {
            for (int i = 0; i < kLooksPerClockRead; ++i) {
                cpuRelax();
                if (done())
                    return true;
            }
        }
        const auto spun = Clock::now() - start;
        if (spun >= limit)
            return false;
        if (!shared && spun >= kBusySpin)
            std::this_thread::yield();
    }
}

}  // namespace SpinWait

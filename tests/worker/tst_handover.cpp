// The hand-over on its own, with no Qt: a plain thread stands in for the
// worker and this program's main thread for the UI thread, with a small
// event queue standing in for the UI thread's event loop. Built for Linux
// and, cross-compiled, for Windows (run under Wine). Each check prints its
// faults; the last line counts them.
#include "main/HandOver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <time.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int g_failed = 0;
int g_passed = 0;

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::printf("FAIL: %s: %s (line %d)\n", g_check, #cond, __LINE__);        \
            ok = false;                                                               \
        }                                                                             \
    } while (0)

const char *g_check = "";

// A hang fails its check within seconds: every wait here gives up after
// this, far above any sound run (sanitizers and busy machines included).
constexpr auto kHang = 10s;

// A test's thread that must end: joined when it has, and when it has not
// within kHang, nothing can stop or join it, so the program ends at once
// with the check's name rather than wait for a time-out of ctest's.
class BoundedThread
{
public:
    BoundedThread() = default;
    template <class F>
    explicit BoundedThread(F body)
    {
        start(std::move(body));
    }
    ~BoundedThread()
    {
        if (FThread.joinable())
            join("the thread");
    }

    template <class F>
    void start(F body)
    {
        FThread = std::thread([this, body = std::move(body)]() mutable {
            body();
            {
                std::lock_guard lock(FMutex);
                FEnded = true;
            }
            FCond.notify_all();
        });
    }

    void join(const char *what)
    {
        std::unique_lock lock(FMutex);
        if (!FCond.wait_for(lock, kHang, [this] { return FEnded; })) {
            std::printf("FAIL: %s: %s did not end within %lld s; ending the program\n", g_check, what,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kHang).count()));
            std::printf("handover: %d passed, %d failed\n", g_passed, g_failed + 1);
            std::fflush(stdout);
            std::_Exit(1);
        }
        lock.unlock();
        FThread.join();
    }

private:
    std::thread FThread;
    std::mutex FMutex;  //!< guards FEnded
    std::condition_variable FCond;
    bool FEnded = false;
};

// Waits for `cond` without any event loop; false when it did not come within kHang.
template <class Cond>
bool within(Cond cond)
{
    const auto giveUp = Clock::now() + kHang;
    while (!cond()) {
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Puts the calling thread on one processor; the worker threads made after
// it follow it there. False where the system cannot be told.
bool pinToOneCore()
{
#if defined(_WIN32)
    // Threads made later take the process's mask, not their maker's.
    return SetProcessAffinityMask(GetCurrentProcess(), 1) && SetThreadAffinityMask(GetCurrentThread(), 1) != 0;
#elif defined(__linux__)
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
#else
    return false;
#endif
}

// The UI thread's event loop, as far as the hand-over sees it: the wake-ups
// queue up, and the loop serves one hand-over for each.
class EventLoop
{
public:
    std::function<void()> poster()
    {
        return [this] {
            {
                std::lock_guard lock(FMutex);
                ++FPosted;
            }
            FCond.notify_one();
        };
    }

    // Runs until done() holds after a wake-up, or until `limit`; false then.
    // Each wake-up is served `delay` after it is taken.
    bool runUntil(THandOver &handOver, const std::function<bool()> &done, Clock::duration limit,
                  Clock::duration delay = {})
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(FMutex);
            if (!FCond.wait_until(lock, deadline, [this] { return FPosted > 0; }))
                return done();
            --FPosted;
            lock.unlock();
            if (delay > Clock::duration{})
                std::this_thread::sleep_for(delay);
            handOver.Serve();
        }
        return true;
    }

private:
    std::mutex FMutex;  //!< guards FPosted
    std::condition_variable FCond;
    int FPosted = 0;  //!< wake-ups not yet taken by the loop
};

// A worker handing `items` numbered items over, one at a time; -1: until stopped.
struct Producer {
    THandOver &handOver;
    int items;
    Clock::duration gap{};  // the worker's time to get each item
    std::atomic<bool> stop{false};  //!< set by the test
    std::atomic<int> produced{0};   //!< written by the worker
    std::atomic<bool> inRun{false}; //!< the worker is inside Run(); written by the worker
    // Read and written only inside the calls, on the UI thread.
    int consumed = 0;
    bool inOrder = true;
    bool whileWaiting = true;
    std::thread::id uiThread = std::this_thread::get_id();
    bool onUiThread = true;
    // A stream ends by itself after this, so that a wait that never returns fails.
    Clock::duration longest = kHang;
    BoundedThread thread;

    Producer(THandOver &h, int n) : handOver(h), items(n) {}

    void start()
    {
        thread.start([this] {
            const auto end = Clock::now() + longest;
            while (!stop.load() && (items < 0 || produced.load() < items) && Clock::now() < end) {
                if (gap > Clock::duration{})
                    std::this_thread::sleep_for(gap);
                produced.fetch_add(1);
                inRun.store(true);
                handOver.Run([](void *p) { static_cast<Producer *>(p)->consume(); }, this);
                inRun.store(false);
            }
            handOver.Finish();
        });
    }

    void consume()
    {
        ++consumed;
        // The worker waits inside Run(): nothing new can have been made.
        inOrder = inOrder && consumed == produced.load();
        whileWaiting = whileWaiting && inRun.load();
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    }
};

// Every item comes through the event loop once, in order, on the UI
// thread, while the worker waits for it: items back to back (the worker
// spins for its answer), items slower than THandOver::kFastGap (it sleeps at
// once), and answers later than that (its spin gives up, and it sleeps).
bool servedFromEventLoop(Clock::duration gap, Clock::duration delay)
{
    bool ok = true;
    EventLoop loop;
    THandOver handOver(loop.poster());
    const int items = gap > Clock::duration{} || delay > Clock::duration{} ? 500 : 5000;
    Producer worker(handOver, items);
    worker.gap = gap;
    worker.start();
    CHECK(loop.runUntil(handOver, [&] { return worker.consumed == items; }, kHang, delay));
    worker.thread.join("the worker");
    CHECK(handOver.Finished());
    CHECK(worker.inOrder);
    CHECK(worker.whileWaiting);
    CHECK(worker.onUiThread);
    return ok;
}

bool backToBack() { return servedFromEventLoop({}, {}); }
bool slowerThanFast() { return servedFromEventLoop(3 * THandOver::kFastGap, {}); }
bool lateAnswers() { return servedFromEventLoop({}, 3 * THandOver::kFastGap); }

// The wait for the end serves every request by itself, with no event loop.
bool servedByWaitForEnd()
{
    bool ok = true;
    THandOver handOver([] {});
    Producer worker(handOver, 5000);
    worker.start();
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.thread.join("the worker");
    CHECK(worker.consumed == 5000);
    CHECK(worker.inOrder);
    CHECK(worker.whileWaiting);
    return ok;
}

// Requests back to back cannot hold the wait past its deadline, nor make
// it give up before: it serves them until the deadline, and returns soon
// after it.
bool deadlineWhileStreaming()
{
    bool ok = true;
    THandOver handOver([] {});
    Producer worker(handOver, -1);
    worker.start();
    const auto deadline = Clock::now() + 200ms;
    CHECK(!handOver.ServeUntilFinished(deadline));
    const auto returned = Clock::now();
    CHECK(returned >= deadline);
    CHECK(returned - deadline < 2s);
    CHECK(worker.consumed > 0);
    CHECK(!handOver.Finished());
    worker.stop.store(true);
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.thread.join("the worker");
    return ok;
}

// A wait whose deadline has come serves the request pending and gives up:
// it looks at the deadline after each request, so that a worker asking
// again before the wait next looks for one (it wins the race for the lock)
// cannot hold the wait. The worker asks back to back, and the wait begins
// anew on each request: every time it serves exactly one.
bool deadlineAfterEachRequest()
{
    bool ok = true;
    // Rounds enough for a worker that wins one race in thousands, ending
    // well before the stream does.
    constexpr int kRounds = 200000;
    constexpr auto kLongest = 2s;
    std::atomic<int> posted{0};
    THandOver handOver([&] { posted.fetch_add(1); });
    Producer worker(handOver, -1);
    worker.start();
    const auto end = Clock::now() + kLongest;
    int servedPastDeadline = 0;
    for (int round = 0; round < kRounds && servedPastDeadline == 0 && Clock::now() < end; ++round) {
        if (!within([&] { return posted.load() > worker.consumed; })) {
            CHECK(!"the worker asked");
            break;
        }
        const int before = worker.consumed;
        CHECK(!handOver.ServeUntilFinished(Clock::now()));
        servedPastDeadline = worker.consumed - before - 1;
    }
    CHECK(servedPastDeadline == 0);
    worker.stop.store(true);
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.thread.join("the worker");
    return ok;
}

// A worker that asks for nothing: the wait gives up at its deadline, and a
// later one sees it finish.
bool deadlineWhileIdle()
{
    bool ok = true;
    THandOver handOver([] {});
    std::atomic<bool> release{false};
    BoundedThread worker([&] {
        within([&] { return release.load(); });
        handOver.Finish();
    });
    CHECK(!handOver.ServeUntilFinished(Clock::now() + 20ms));
    CHECK(!handOver.Finished());
    release.store(true);
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.join("the worker");
    return ok;
}

// Abandoned, a waiting worker returns without its call having run, and so
// does every later request.
bool abandonReleasesTheWorker()
{
    bool ok = true;
    std::atomic<int> posted{0};
    THandOver handOver([&] { posted.fetch_add(1); });
    int runs = 0;
    std::atomic<int> returned{0};
    BoundedThread worker([&] {
        for (int i = 0; i < 3; ++i) {
            handOver.Run([](void *p) { ++*static_cast<int *>(p); }, &runs);
            returned.fetch_add(1);
        }
        handOver.Finish();
    });
    CHECK(within([&] { return posted.load() > 0; }));
    CHECK(posted.load() == 1);
    CHECK(returned.load() == 0);
    handOver.Abandon();
    worker.join("the abandoned worker");
    CHECK(returned.load() == 3);
    CHECK(runs == 0);
    CHECK(!handOver.Serve());
    CHECK(handOver.Abandoned());
    return ok;
}

#if defined(__linux__)
// The processor time the calling thread has used. Linux counts it to the
// nanosecond; Windows' GetThreadTimes counts whole scheduler ticks (about
// 15.6 ms), far coarser than the spin it would have to see.
Clock::duration threadCpuTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

Clock::duration median(std::vector<Clock::duration> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
#endif

// The worker spins for its answer only when it asks again right after a
// hand-over (lines are waiting), and then for kFastGap at most before it
// sleeps; after a slow line it sleeps at once. Seen in the processor time
// that a request answered late costs the worker: the spin's kFastGap more
// after a fast hand-over, and far less than the late answer's wait.
bool spinsOnlyAfterFastHandOvers()
{
    bool ok = true;
#if !defined(__linux__)
    std::printf("note: %s: the thread's processor time is counted in scheduler ticks here, too coarse for a spin; not checked\n", g_check);
#else
    constexpr int kRounds = 15;
    constexpr auto kLate = 20ms;
    std::atomic<int> posted{0};
    THandOver handOver([&] { posted.fetch_add(1); });
    std::vector<Clock::duration> afterFast, afterSlow;  // written by the worker, read once it has ended
    BoundedThread worker([&] {
        const auto nothing = [](void *) {};
        for (int i = 0; i < 2 * kRounds; ++i) {
            const bool fast = i % 2 == 0;
            handOver.Run(nothing, nullptr);  // answered at once
            if (!fast)
                std::this_thread::sleep_for(3 * THandOver::kFastGap);
            const auto before = threadCpuTime();
            handOver.Run(nothing, nullptr);  // answered late
            (fast ? afterFast : afterSlow).push_back(threadCpuTime() - before);
        }
        handOver.Finish();
    });
    for (int request = 0; request < 4 * kRounds; ++request) {
        if (!within([&] { return posted.load() > request; })) {
            CHECK(!"the worker asked");
            handOver.Abandon();
            break;
        }
        if (request % 2 == 1)
            std::this_thread::sleep_for(kLate);
        CHECK(handOver.Serve());
    }
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.join("the worker");
    if (afterFast.size() == kRounds && afterSlow.size() == kRounds) {
        const auto fast = median(afterFast), slow = median(afterSlow);
        const auto us = [](Clock::duration d) {
            return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
        };
        std::printf("note: %s: a late answer cost the worker %lld us after a fast hand-over, %lld us after a slow "
                    "line (medians)\n",
                    g_check, us(fast), us(slow));
        CHECK(fast - slow >= THandOver::kFastGap * 2 / 5);
        CHECK(fast < kLate / 4);
    }
#endif
    return ok;
}

// A call being served that reaches the event loop (a dialog, processEvents)
// finds no request to serve: the one it belongs to runs once.
bool serveIsNotReentered()
{
    bool ok = true;
    struct Context {
        THandOver *handOver;
        int runs = 0;
        bool servedInside = false;
    };
    std::atomic<int> posted{0};
    THandOver handOver([&] { posted.fetch_add(1); });
    Context context{&handOver};
    BoundedThread worker([&] {
        handOver.Run(
            [](void *p) {
                auto *c = static_cast<Context *>(p);
                if (++c->runs == 1)
                    c->servedInside = c->handOver->Serve();
            },
            &context);
        handOver.Finish();
    });
    CHECK(within([&] { return posted.load() > 0; }));
    CHECK(handOver.Serve());
    CHECK(context.runs == 1);
    CHECK(!context.servedInside);
    CHECK(handOver.ServeUntilFinished(Clock::now() + kHang));
    worker.join("the worker");
    return ok;
}

// Both threads on one processor: a worker that spins for its answer holds
// the core the UI thread needs, until its spin ends or the UI thread takes
// the core from it.
bool oneCore()
{
    bool ok = true;
    std::thread pinned([&] {
        if (!pinToOneCore()) {
            std::printf("note: %s: this system cannot pin a thread; run unpinned\n", g_check);
        }
        ok = backToBack() && ok;
        ok = lateAnswers() && ok;
        ok = servedByWaitForEnd() && ok;
    });
    pinned.join();
    return ok;
}

void run(const char *name, bool (*check)())
{
    g_check = name;
    if (check()) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED: %s\n", name);
    }
}

}  // namespace

int main()
{
    run("served from the event loop, back to back", backToBack);
    run("served from the event loop, slower than fast lines", slowerThanFast);
    run("served from the event loop, answers later than the spin", lateAnswers);
    run("served by the wait for the end", servedByWaitForEnd);
    run("deadline while streaming", deadlineWhileStreaming);
    run("deadline after each request", deadlineAfterEachRequest);
    run("deadline while idle", deadlineWhileIdle);
    run("abandon releases the worker", abandonReleasesTheWorker);
    run("spins only after fast hand-overs, and briefly", spinsOnlyAfterFastHandOvers);
    run("a call served is not served again from inside", serveIsNotReentered);
    run("both threads on one core", oneCore);
    std::printf("handover: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

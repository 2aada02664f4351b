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
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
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
    std::thread thread;

    Producer(THandOver &h, int n) : handOver(h), items(n) {}

    void start()
    {
        thread = std::thread([this] {
            while (!stop.load() && (items < 0 || produced.load() < items)) {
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
    CHECK(loop.runUntil(handOver, [&] { return worker.consumed == items; }, 60s, delay));
    worker.thread.join();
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
    CHECK(handOver.ServeUntilFinished(Clock::now() + 60s));
    worker.thread.join();
    CHECK(worker.consumed == 5000);
    CHECK(worker.inOrder);
    CHECK(worker.whileWaiting);
    return ok;
}

// Requests back to back cannot hold the wait past its deadline.
bool deadlineWhileStreaming()
{
    bool ok = true;
    THandOver handOver([] {});
    Producer worker(handOver, -1);
    worker.start();
    CHECK(!handOver.ServeUntilFinished(Clock::now() + 20ms));
    CHECK(worker.consumed > 0);
    worker.stop.store(true);
    CHECK(handOver.ServeUntilFinished(Clock::now() + 60s));
    worker.thread.join();
    return ok;
}

// A worker that asks for nothing: the wait gives up at its deadline, and a
// later one sees it finish.
bool deadlineWhileIdle()
{
    bool ok = true;
    THandOver handOver([] {});
    std::atomic<bool> release{false};
    std::thread worker([&] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        handOver.Finish();
    });
    CHECK(!handOver.ServeUntilFinished(Clock::now() + 20ms));
    CHECK(!handOver.Finished());
    release.store(true);
    CHECK(handOver.ServeUntilFinished(Clock::now() + 60s));
    worker.join();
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
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            handOver.Run([](void *p) { ++*static_cast<int *>(p); }, &runs);
            returned.fetch_add(1);
        }
        handOver.Finish();
    });
    const auto giveUp = Clock::now() + 60s;
    while (posted.load() == 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    CHECK(posted.load() == 1);
    CHECK(returned.load() == 0);
    handOver.Abandon();
    worker.join();
    CHECK(returned.load() == 3);
    CHECK(runs == 0);
    CHECK(!handOver.Serve());
    CHECK(handOver.Abandoned());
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
    run("deadline while idle", deadlineWhileIdle);
    run("abandon releases the worker", abandonReleasesTheWorker);
    run("both threads on one core", oneCore);
    std::printf("handover: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

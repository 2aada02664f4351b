/*
 * Measures the same line hand-over when the consumer is a Windows message loop: the producer posts
 * a message per line to a hidden window on a second thread, whose procedure copies the line and
 * signals back. The wait for that signal is either an event or a condition variable. The window
 * handle reaches the producer through a promise, so nothing is posted before the window and its
 * user data are ready. A last message ends the loop, and the results are read after the join.
 */
#include "MessageLoopPair.h"

#include "ProcStat.h"
#include "Summary.h"

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace bench {

namespace {

constexpr UINT kLineMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr wchar_t kClassName[] = L"linecam-bench-loop";

// What the producer and the loop thread share. The line and the counters
// pass from one to the other with the posted message and the wait.
class TLoopShared
{
public:
    TLoopShared(TLoopWait wait, NewestLine *newest)
        : FWait(wait), FNewest(newest), FCopiedEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    ~TLoopShared() { CloseHandle(FCopiedEvent); }

    const Line *line = nullptr;  // the producer's line, valid until copied
    uint64_t consumed = 0;
    bool inOrder = true;

    void take()  // loop thread, in the window procedure
    {
        std::memcpy(FCopy.data(), line->data(), sizeof FCopy);
        inOrder = inOrder && numberOf(FCopy) == static_cast<uint32_t>(consumed);
        ++consumed;
        // Done before the signal, so a paced producer's wait includes storing the newest line.
        if (FNewest)
            FNewest->store(FCopy);
        // Signal last: from here the producer may restamp the line and post the next message.
        if (FWait == TLoopWait::Event) {
            SetEvent(FCopiedEvent);
            return;
        }
        {
            std::lock_guard lock(FMutex);
            FCopied = true;
        }
        FCopiedCond.notify_one();
    }

    void awaitCopy()  // producer
    {
        if (FWait == TLoopWait::Event) {
            // A signal sent before this wait is kept by the event, and the wait resets it, so each
            // copy releases one wait.
            WaitForSingleObject(FCopiedEvent, INFINITE);
            return;
        }
        std::unique_lock lock(FMutex);
        FCopiedCond.wait(lock, [this] { return FCopied; });
        // Cleared under the lock before the next line is posted, or the next wait would return
        // without a copy.
        FCopied = false;
    }

private:
    const TLoopWait FWait;
    NewestLine *const FNewest;
    Line FCopy{};
    HANDLE FCopiedEvent;  // auto-reset: set by the loop thread per line copied
    std::mutex FMutex;    //!< guards FCopied
    std::condition_variable FCopiedCond;
    bool FCopied = false;  //!< set by the loop thread, cleared by the producer
};

LRESULT CALLBACK loopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // User data is read for this message alone; those sent while the window is being created
    // arrive before it is set and go to the default handling.
    if (message == kLineMessage) {
        reinterpret_cast<TLoopShared *>(GetWindowLongPtrW(window, GWLP_USERDATA))->take();
        return 0;
    }
    if (message == kQuitMessage) {
        // PostQuitMessage acts on the calling thread's queue, so the producer has to ask for it by
        // message.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerLoopClass()
{
    // The static runs the registration once per process, as a second one under the same name would
    // fail. If it fails, window creation does too, and the run reports that.
    static const bool registered = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = loopProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = kClassName;
        return RegisterClassW(&c) != 0;
    }();
    (void)registered;
}

template <class Pace>
PairResult runLoopPair(const Line &line, TLoopWait wait, std::chrono::milliseconds duration, NewestLine *newest,
                       Pace pace)
{
    registerLoopClass();
    TLoopShared shared(wait, newest);
    std::promise<HWND> made;
    std::thread loop([&] {
        nameThisThread("bare-loop");
        // A message-only window: never shown, but with a queue to post to. It belongs to this
        // thread, which must also be the one to destroy it.
        HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shared));
        // Set even for a null window, or the producer would wait on the future for ever.
        made.set_value(window);
        if (!window)
            return;
        MSG msg;
        // Stops on 0 (quit) and on -1 (error) alike.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(window);
    });
    PairResult r;
    const HWND window = made.get_future().get();
    if (!window) {
        loop.join();
        // No window gives zero lines marked out of order, which sets it apart from a run too short
        // to hand any over.
        r.inOrder = false;
        return r;
    }
    const uint64_t handed = produceLines(line, duration, pace, [&](const Line &source) {
        shared.line = &source;
        PostMessageW(window, kLineMessage, 0, 0);
        shared.awaitCopy();
    }, r.seconds);
    PostMessageW(window, kQuitMessage, 0, 0);
    loop.join();
    r.lines = shared.consumed;
    r.inOrder = shared.inOrder && shared.consumed == handed;
    return r;
}

}  // namespace

PairResult loopPair(const Line &line, TLoopWait wait, std::chrono::milliseconds duration)
{
    return runLoopPair(line, wait, duration, nullptr, [](Clock::time_point, uint64_t) {});
}

PairResult pacedLoopPair(const Line &line, TLoopWait wait, double linesPerSecond, std::chrono::milliseconds duration,
                         NewestLine &newest)
{
    return runLoopPair(line, wait, duration, &newest, Pacer(linesPerSecond));
}

}  // namespace bench

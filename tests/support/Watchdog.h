// A test that hangs must fail with every thread's stack, not sit silently
// until CI's time limit ends it. A Watchdog that is not disarmed within its
// limit prints what it guards, the stacks of all threads (through gdb, when
// gdb is on PATH and may attach), and aborts the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

class Watchdog
{
public:
    // For a whole test program: well under ctest's time-out of 300 s, with
    // room for the stack dump, and far above any sound run, sanitizers included.
    static constexpr std::chrono::seconds kRunLimit{180};

    // Arms at once; `what` names the guarded run in the report.
    Watchdog(std::chrono::seconds limit, std::string what)
        : runName(std::move(what)), guardThread([this, limit] { Guard(limit); })
    {
    }
    ~Watchdog() { Disarm(); }

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void Disarm()
    {
        {
            std::lock_guard lock(mutex);
            disarmed = true;
        }
        disarmedChanged.notify_all();
        if (guardThread.joinable())
            guardThread.join();
    }

private:
    // How long gdb may take to attach and print before the abort goes ahead.
    static constexpr auto kDumpLimit = std::chrono::seconds(60);

    void Guard(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex);
        if (disarmedChanged.wait_for(lock, limit, [this] { return disarmed; }))
            return;
        std::fprintf(stderr, "\nWATCHDOG: %s did not finish within %lld s; stacks of all threads follow.\n",
                     runName.c_str(), static_cast<long long>(limit.count()));
        std::fflush(stderr);
        DumpStacks();
        std::fprintf(stderr, "WATCHDOG: aborting.\n");
        std::fflush(stderr);
        std::abort();
    }

    static void DumpStacks()
    {
#if defined(__unix__) || defined(__APPLE__)
#if defined(__linux__)
        // Where only ancestors may trace (Yama), gdb as our child needs leave.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
        std::string pid = std::to_string(getpid());
        char gdb[] = "gdb", nx[] = "-nx", batch[] = "-batch", p[] = "-p", ex[] = "-ex", bt[] = "thread apply all bt";
        char *argv[] = {gdb, nx, batch, p, pid.data(), ex, bt, nullptr};
        pid_t child = 0;
        // posix_spawnp, not fork: no copy of a process whose other threads may hold locks.
        if (posix_spawnp(&child, "gdb", nullptr, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "WATCHDOG: gdb is not available; no stacks.\n");
            return;
        }
        const auto giveUp = std::chrono::steady_clock::now() + kDumpLimit;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                std::fprintf(stderr, "WATCHDOG: gdb did not finish; stopped it.\n");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
#else
        std::fprintf(stderr, "WATCHDOG: no stack dump on this platform.\n");
#endif
    }

    std::string runName;
    std::mutex mutex;                         //!< guards disarmed
    std::condition_variable disarmedChanged;  //!< signalled by Disarm()
    bool disarmed = false;
    std::thread guardThread;  // last: starts once the members above exist
};

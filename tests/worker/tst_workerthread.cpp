#include "main/CCDThread.h"
#include "main/WorkerThread.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__unix__)
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif
#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#include <stdexcept>
#include <thread>

namespace {

// Hands `target` numbered items to the UI thread, one at a time.
class Counter : public TWorkerThread
{
public:
    explicit Counter(int target) : items(target) {}
    ~Counter() override
    {
        Terminate();
        // A worker that never ends cannot be cleaned up: the test ends here.
        if (!WaitFor(kHangLimit))
            qFatal("a worker did not end within %d s of its stop", int(kHangLimit.count()));
    }

    int items;
    // A pause before each item: the worker's time to get a line. Items with
    // an odd number wait oddGap, the others evenGap.
    std::chrono::microseconds evenGap{0}, oddGap{0};
    std::atomic<int> produced{0};    //!< written by the worker
    std::atomic<bool> begun{false};  //!< written by the worker
    std::atomic<int> executions{0};  //!< written by the worker
    // UI thread only, inside the hand-over.
    int consumed = 0;
    bool inOrder = true;
    bool onUiThread = true;

protected:
    void Execute() override
    {
        executions.fetch_add(1);
        if (Terminated())
            return;
        begun.store(true);
        while (!Terminated() && (items < 0 || produced.load() < items)) {
            const auto gap = produced.load() % 2 ? oddGap : evenGap;
            if (gap.count() > 0)
                std::this_thread::sleep_for(gap);
            produced.fetch_add(1);
            Synchronize(&Counter::Consume);
        }
    }

private:
    void Consume()
    {
        ++consumed;
        // The worker is blocked: nothing new can have been produced.
        inOrder = inOrder && consumed == produced.load();
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

// Held, as by a driver that breaks its time-out, until released; then asks
// for one hand-over and ends. What it did is kept outside the object, which
// an abandon leaves to the park to delete.
struct StuckRecord {
    std::atomic<bool> release{false};  //!< set by the test
    std::atomic<bool> asking{false};   //!< the worker is about to ask; set by the worker
    int runs = 0;                      //!< UI thread only, inside the hand-over
    bool deleted = false;              //!< UI thread only
};

class Stuck : public TWorkerThread
{
public:
    explicit Stuck(StuckRecord &record) : FRecord(record) {}
    ~Stuck() override
    {
        FRecord.release.store(true);
        Terminate();
        if (!WaitFor(kHangLimit))
            qFatal("a held worker did not end within %d s of its release", int(kHangLimit.count()));
        FRecord.deleted = true;
    }

protected:
    void Execute() override
    {
        while (!FRecord.release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FRecord.asking.store(true);
        Synchronize(&Stuck::Run);
    }

private:
    void Run() { ++FRecord.runs; }

    StuckRecord &FRecord;
};

// The bound of a stop, as the window's close gives its worker: far above
// the one hand-over that a worker asked to stop needs to end.
constexpr std::chrono::milliseconds kStopLimit{2000};

const char *const kExitChild = "--exit-program-child";

// QCoreApplication keeps a reference to its argument count.
int &argc0()
{
    static int argc = 1;
    return argc;
}
char **argv0()
{
    static char name[] = "exit-child";
    static char *argv[] = {name, nullptr};
    return argv;
}

// What a run of this program as the exit child gave: its exit code, when
// it ended normally within kHangLimit, and what it wrote on its standard output.
struct ChildRun {
    bool ended = false;
    int exitCode = -1;
    QByteArray output;
};

ChildRun runChild(const QStringList &arguments)
{
    ChildRun run;
#if defined(__unix__)
    // posix_spawn, not QProcess's fork: ThreadSanitizer ends a process that
    // forks while it has threads.
    int out[2];
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    std::vector<std::string> texts{program};
    for (const QString &a : arguments)
        texts.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
    char buffer[256];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.ended = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    run.ended = child.waitForFinished(int(std::chrono::milliseconds(kHangLimit).count())) &&
                child.exitStatus() == QProcess::NormalExit;
    run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput();
#endif
    return run;
}

class Thrower : public TWorkerThread
{
public:
    ~Thrower() override
    {
        Terminate();
        if (!WaitFor(kHangLimit))
            qFatal("a worker did not end within %d s of its stop", int(kHangLimit.count()));
    }

protected:
    void Execute() override { throw std::runtime_error("worker failed"); }
};

}  // namespace

class tst_workerthread : public QObject
{
    Q_OBJECT

    Watchdog watchdog{Watchdog::kRunLimit, "tst_workerthread"};

private slots:
    // Items back to back, each after a pause of the worker's (it then asks
    // while the UI thread already sleeps), and the two alternating.
    void handOversThroughEventLoop_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("evenGapUs");
        QTest::addColumn<int>("oddGapUs");
        QTest::newRow("back to back") << 5000 << 0 << 0;
        QTest::newRow("slower than a wake-up") << 1000 << 300 << 300;
        QTest::newRow("bursts") << 2000 << 0 << 300;
    }

    // Through the event loop: every item arrives once, in order, on the UI thread.
    void handOversThroughEventLoop()
    {
        QFETCH(int, items);
        QFETCH(int, evenGapUs);
        QFETCH(int, oddGapUs);
        Counter worker(items);
        worker.evenGap = std::chrono::microseconds(evenGapUs);
        worker.oddGap = std::chrono::microseconds(oddGapUs);
        worker.SetPriority(TThreadPriority::tpHighest);
        worker.Start();
        QVERIFY(runEventsWhileProgressing([&] { return worker.consumed == items; }, [&] { return worker.consumed; }));
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QVERIFY(worker.Finished());
        QVERIFY(worker.inOrder);
        QVERIFY(worker.onUiThread);
    }

    void waitServesHandOversOnly_data() { handOversThroughEventLoop_data(); }

    // The wait serves the worker's hand-overs, and no other event runs inside it.
    void waitServesHandOversOnly()
    {
        QFETCH(int, items);
        QFETCH(int, evenGapUs);
        QFETCH(int, oddGapUs);
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        Counter worker(items);
        worker.evenGap = std::chrono::microseconds(evenGapUs);
        worker.oddGap = std::chrono::microseconds(oddGapUs);
        worker.Start();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QCOMPARE(worker.consumed, items);
        QVERIFY(worker.inOrder);
        QVERIFY(!timerRan);
        QTRY_VERIFY(timerRan);
    }

    // A worker stopped while it streams ends within one hand-over, without an event loop.
    void stopWhileStreaming()
    {
        Counter worker(-1);
        worker.Start();
        QTRY_VERIFY(worker.consumed > 100);
        worker.Terminate();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QVERIFY(worker.Finished());
        QCOMPARE(worker.consumed, worker.produced.load());
    }

    void stopBeforeStart()
    {
        Counter worker(10);
        worker.Terminate();
        worker.Start();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QVERIFY(!worker.begun.load());
        QCOMPARE(worker.consumed, 0);
    }

    void waitWithoutStart()
    {
        Counter worker(10);
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QCOMPARE(worker.executions.load(), 0);
    }

    // Deleting a running worker stops and joins it first.
    void destroyWhileRunning()
    {
        auto *worker = new Counter(-1);
        worker->Start();
        QTRY_VERIFY(worker->consumed > 10);
        delete worker;
    }

    // Pending wake-ups of a deleted worker are dropped, not delivered.
    void deleteWithWakeUpQueued()
    {
        for (int i = 0; i < 50; ++i) {
            auto *worker = new Counter(3);
            worker->Start();
            QVERIFY2(worker->WaitFor(kHangLimit), "the worker did not end");
            delete worker;
        }
        QCoreApplication::processEvents();
    }

    void exceptionEndsThreadOnly()
    {
        Thrower worker;
        worker.Start();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QVERIFY(worker.Finished());
    }

    // A bounded wait gives up on a held worker, and a later wait still
    // serves its hand-over.
    void boundedWaitGivesUp()
    {
        StuckRecord record;
        Stuck worker(record);
        worker.Start();
        QVERIFY(!worker.WaitFor(std::chrono::milliseconds(20)));
        QVERIFY(!worker.Finished());
        record.release.store(true);
        QVERIFY(worker.WaitFor(kHangLimit));
        QVERIFY(worker.Finished());
        QCOMPARE(record.runs, 1);
    }

    void abandonedWorkerRunsNoHandOver_data()
    {
        QTest::addColumn<bool>("askingFirst");
        QTest::newRow("released after the abandon") << false;
        QTest::newRow("asking while it is abandoned") << true;
    }

    // An abandoned worker's hand-over returns without running, whether it
    // was asked before or after the abandon; the thread ends by itself, and
    // the park deletes the object then, its queued wake-up with it.
    void abandonedWorkerRunsNoHandOver()
    {
        QFETCH(bool, askingFirst);
        StuckRecord record;
        auto *worker = new Stuck(record);
        worker->Start();
        QVERIFY(!worker->WaitFor(std::chrono::milliseconds(20)));
        if (askingFirst) {
            // Waited for without the event loop, which would serve the hand-over.
            record.release.store(true);
            const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
            while (!record.asking.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QVERIFY(record.asking.load());
        }
        TWorkerThread::Abandon(worker);
        QVERIFY(TWorkerThread::AbandonedRunning() || record.deleted);
        QVERIFY(!record.deleted || askingFirst);
        record.release.store(true);
        QTRY_VERIFY(!TWorkerThread::AbandonedRunning());
        QVERIFY(record.deleted);
        QCoreApplication::processEvents();
        QCOMPARE(record.runs, 0);
    }

    // Hand-overs that come back to back cannot hold a bounded wait past its
    // limit: the worker here would take minutes to hand all its items over.
    // The event loop then goes on serving them, also those asked for while
    // a wake-up of one that the wait served was still queued.
    void boundedWaitEndsWhileStreaming()
    {
        Counter worker(10'000'000);
        worker.Start();
        QVERIFY(!worker.WaitFor(std::chrono::milliseconds(20)));
        QVERIFY(worker.consumed > 0);
        QVERIFY(worker.consumed < worker.items);
        const int served = worker.consumed;
        QVERIFY(runEventsWhileProgressing([&] { return worker.consumed > served + 1000; }, [&] { return worker.consumed; }));
        worker.Terminate();
        QVERIFY(worker.WaitFor(kHangLimit));
    }

    // The bounded stop asks the worker to stop before it waits: a worker
    // that streams until asked ends within the bound, and is joined and
    // deleted, not abandoned; the caller's pointer is null after.
    void stopWithLimit()
    {
        auto *worker = new Counter(-1);
        worker->Start();
        QTRY_VERIFY(worker->consumed > 0);
        Counter *const started = worker;
        TWorkerThread::Stop(worker, kStopLimit);
        const bool abandoned = TWorkerThread::AbandonedRunning();
        if (abandoned)
            started->Terminate();  // parked and still streaming: let it end
        QTRY_VERIFY(!TWorkerThread::AbandonedRunning());
        QVERIFY2(!abandoned, "a worker that would have ended was abandoned");
        QVERIFY(!worker);
        Counter *none = nullptr;
        TWorkerThread::Stop(none, kStopLimit);
        QVERIFY(!none);
    }

    // The frame reader's pause after driver waits that brought no frame, in
    // ms; -1 in `waited`: a frame came. A wait that returns at once doubles
    // the pause up to its longest; time a wait did take is taken off the
    // next pause; a wait that did wait, or a frame, ends the pausing, so
    // that the next lone quick return costs nothing.
    void idleBackOff_data()
    {
        QTest::addColumn<QList<int>>("waited");
        QTest::addColumn<QList<int>>("rests");
        const int longest = int(std::chrono::duration_cast<std::chrono::milliseconds>(TIdleBackOff::LONGEST).count());
        QTest::newRow("quick returns double the pause to its longest")
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << QList<int>{0, 1, 2, 4, 8, 16, 32, 64, longest, longest};
        QTest::newRow("the time waited is taken off") << QList<int>{0, 0, 0, 0, 0, 5, 40} << QList<int>{0, 1, 2, 4, 8, 11, 0};
        QTest::newRow("a wait that did wait ends the pausing")
            << QList<int>{0, 0, 0, 0, 0, 0, int(UnitCameraDefs::_1s), 0, 0} << QList<int>{0, 1, 2, 4, 8, 16, 0, 0, 1};
        QTest::newRow("a frame ends the pausing") << QList<int>{0, 0, 0, 0, -1, 0, 0} << QList<int>{0, 1, 2, 4, 0, 0, 1};
    }
    void idleBackOff()
    {
        QFETCH(QList<int>, waited);
        QFETCH(QList<int>, rests);
        TIdleBackOff backOff;
        QList<int> got;
        for (int ms : waited) {
            if (ms < 0) {
                backOff.Reset();
                got << 0;
                continue;
            }
            const auto rest = backOff.After(std::chrono::milliseconds(ms));
            got << int(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count());
        }
        QCOMPARE(got, rests);
    }

    void exitProgram_data()
    {
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<int>("result");
        QTest::newRow("a worker still running, main() failed") << true << 3;
        QTest::newRow("a worker still running, main() passed") << true << 0;
        QTest::newRow("nothing running, main() failed") << false << 3;
    }

    // The program ends with main()'s result, and what it had printed is
    // written out, also when an abandoned worker makes it end at once.
    void exitProgram()
    {
        QFETCH(bool, abandoned);
        QFETCH(int, result);
        const QStringList arguments = {QString::fromLatin1(kExitChild),
                                       abandoned ? QStringLiteral("abandoned") : QStringLiteral("none"),
                                       QString::number(result)};
        const ChildRun run = runChild(arguments);
        QVERIFY2(run.ended, "the program did not end");
        QCOMPARE(run.exitCode, result);
#ifdef Q_OS_WIN
        const QByteArray printed("buffered line\r\n");  // stdout is a text stream there
#else
        const QByteArray printed("buffered line\n");
#endif
        QCOMPARE(run.output, printed);
    }

    // A worker that never started is deleted by its abandon at once: nothing
    // runs that could still touch it, and nothing is left to leak.
    void abandonNeverStarted()
    {
        StuckRecord record;
        TWorkerThread::Abandon(new Stuck(record));
        QVERIFY(record.deleted);
        QVERIFY(!TWorkerThread::AbandonedRunning());
    }

    // Start runs a worker once: again after it has finished, and while it
    // runs, it starts nothing.
    void startsOnce()
    {
        Counter worker(-1);
        worker.Start();
        QTRY_VERIFY(worker.consumed > 0);
        worker.Start();
        worker.Terminate();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QVERIFY(worker.Finished());
        worker.Start();
        QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
        QCOMPARE(worker.executions.load(), 1);
    }

    // Both threads on one processor: each side sleeps while it waits, so the
    // other gets the core; through the event loop and through the wait.
    void oneCore()
    {
#if defined(_WIN32)
        // A new thread takes the process's processors, not its creator's.
        DWORD_PTR before = 0, system = 0;
        QVERIFY(GetProcessAffinityMask(GetCurrentProcess(), &before, &system));
        QVERIFY(SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(1) << GetCurrentProcessorNumber()));
        const auto restore = [&] { return SetProcessAffinityMask(GetCurrentProcess(), before) != 0; };
#elif defined(__linux__)
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);  // the worker made next inherits it
        const auto restore = [&] { return sched_setaffinity(0, sizeof before, &before) == 0; };
#else
        QSKIP("pins threads with the system's affinity call");
        const auto restore = [] { return true; };
#endif
        {
            Counter worker(2000);
            worker.Start();
            QVERIFY(runEventsWhileProgressing([&] { return worker.consumed == 1000; }, [&] { return worker.consumed; }));
            QVERIFY2(worker.WaitFor(kHangLimit), "the worker did not end");
            QCOMPARE(worker.consumed, 2000);
            QVERIFY(worker.inOrder);
        }
        QVERIFY(restore());
    }
};

// The child of exitProgram: a line left in stdout's buffer (a pipe's is
// not flushed by a newline), a worker abandoned inside a driver call that
// never returns when asked, then the program's end with `result`.
int exitProgramChild(bool abandoned, int result)
{
    QCoreApplication app(argc0(), argv0());
    StuckRecord record;  // never released: the worker outlives the program
    if (abandoned) {
        auto *worker = new Stuck(record);
        worker->Start();
        if (worker->WaitFor(std::chrono::milliseconds(20)))
            return 99;
        TWorkerThread::Abandon(worker);
    }
    std::printf("buffered line\n");
    return TWorkerThread::ExitProgram(result);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], kExitChild) == 0)
        return exitProgramChild(std::strcmp(argv[2], "abandoned") == 0, std::atoi(argv[3]));
    QApplication app(argc, argv);
    tst_workerthread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workerthread.moc"

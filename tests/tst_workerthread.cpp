#include "TestSupport.h"
#include "Watchdog.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <chrono>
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
    ~Counter() override { StopAndWait(); }

    int items;
    // A pause before each item: the worker's time to get a line. Items with
    // an odd number wait oddGap, the others evenGap.
    std::chrono::microseconds evenGap{0}, oddGap{0};
    std::atomic<int> produced{0};    //!< written by the worker
    std::atomic<bool> begun{false};  //!< written by the worker
    // UI thread only, inside the hand-over.
    int consumed = 0;
    bool inOrder = true;
    bool onUiThread = true;

protected:
    void Execute() override
    {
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
        StopAndWait();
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

class Thrower : public TWorkerThread
{
public:
    ~Thrower() override { StopAndWait(); }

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
        worker.WaitFor();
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
        worker.WaitFor();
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
        worker.WaitFor();
        QVERIFY(worker.Finished());
        QCOMPARE(worker.consumed, worker.produced.load());
    }

    void stopBeforeStart()
    {
        Counter worker(10);
        worker.Terminate();
        worker.Start();
        worker.WaitFor();
        QVERIFY(!worker.begun.load());
        QCOMPARE(worker.consumed, 0);
    }

    void waitWithoutStart()
    {
        Counter worker(10);
        worker.WaitFor();
        QVERIFY(!worker.Started());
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
            worker->WaitFor();
            delete worker;
        }
        QCoreApplication::processEvents();
    }

    void exceptionEndsThreadOnly()
    {
        Thrower worker;
        worker.Start();
        worker.WaitFor();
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
        QVERIFY(worker.WaitFor(std::chrono::seconds(60)));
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
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
        QVERIFY(worker.WaitFor(std::chrono::seconds(60)));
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
            worker.WaitFor();
            QCOMPARE(worker.consumed, 2000);
            QVERIFY(worker.inOrder);
        }
        QVERIFY(restore());
    }
};

QTEST_MAIN(tst_workerthread)
#include "tst_workerthread.moc"

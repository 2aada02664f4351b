#include "TestSupport.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// Hands `target` numbered items to the UI thread, one at a time.
class Counter : public TWorkerThread
{
public:
    explicit Counter(int target) : FTarget(target) {}
    ~Counter() override { StopAndWait(); }

    int FTarget;
    std::atomic<int> FProduced{0};    //!< written by the worker
    std::atomic<bool> FBegun{false};  //!< written by the worker
    // UI thread only, inside the hand-over.
    int FConsumed = 0;
    bool FInOrder = true;
    bool FOnUiThread = true;

protected:
    void Execute() override
    {
        if (Terminated())
            return;
        FBegun.store(true);
        while (!Terminated() && (FTarget < 0 || FProduced.load() < FTarget)) {
            FProduced.fetch_add(1);
            Synchronize(&Counter::Consume);
        }
    }

private:
    void Consume()
    {
        ++FConsumed;
        // The worker is blocked: nothing new can have been produced.
        FInOrder = FInOrder && FConsumed == FProduced.load();
        FOnUiThread = FOnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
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

private slots:
    // Through the event loop: every item arrives once, in order, on the UI thread.
    void handOversThroughEventLoop()
    {
        Counter worker(20000);
        worker.SetPriority(TThreadPriority::tpHighest);
        worker.Start();
        QVERIFY(runEventsUntil([&] { return worker.FConsumed == 20000; }, 60000));
        worker.WaitFor();
        QVERIFY(worker.Finished());
        QVERIFY(worker.FInOrder);
        QVERIFY(worker.FOnUiThread);
    }

    // The wait serves the worker's hand-overs, and no other event runs inside it.
    void waitServesHandOversOnly()
    {
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        Counter worker(5000);
        worker.Start();
        worker.WaitFor();
        QCOMPARE(worker.FConsumed, 5000);
        QVERIFY(worker.FInOrder);
        QVERIFY(!timerRan);
        QTRY_VERIFY(timerRan);
    }

    // A worker stopped while it streams ends within one hand-over, without an event loop.
    void stopWhileStreaming()
    {
        Counter worker(-1);
        worker.Start();
        QTRY_VERIFY(worker.FConsumed > 100);
        worker.Terminate();
        worker.WaitFor();
        QVERIFY(worker.Finished());
        QCOMPARE(worker.FConsumed, worker.FProduced.load());
    }

    void stopBeforeStart()
    {
        Counter worker(10);
        worker.Terminate();
        worker.Start();
        worker.WaitFor();
        QVERIFY(!worker.FBegun.load());
        QCOMPARE(worker.FConsumed, 0);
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
        QTRY_VERIFY(worker->FConsumed > 10);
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
};

QTEST_MAIN(tst_workerthread)
#include "tst_workerthread.moc"

// How promptly the UI thread answers while lines stream: a precise timer that
// should fire every 10 ms (how late it runs), and an event posted from
// another thread as often (how long until it is handled). UI thread.
#pragma once

#include "Summary.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

class ProbeEvent;

class Probes : public QObject
{
public:
    static constexpr int kIntervalMs = 10;

    ~Probes() override;
    void start();
    void stop();
    // Milliseconds late, one sample per probe, since start().
    const std::vector<double> &timerLateMs() const { return FTimerLateMs; }
    const std::vector<double> &postedLateMs() const { return FPostedLateMs; }

protected:
    bool event(QEvent *e) override;

private:
    void armTimer();

    std::vector<double> FTimerLateMs, FPostedLateMs;
    // One posted event is in flight at a time: made on the UI thread, taken by the poster.
    std::atomic<ProbeEvent *> FSpare{nullptr};
    std::atomic<bool> FRunning{false};  //!< the poster runs; set by the UI thread
    std::thread FPoster;
    std::unique_ptr<QTimer> FTimer;
    Clock::time_point FArmed;
};

}  // namespace bench

/*
 * Samples how late the UI thread runs, through a rearmed timer and a posted event. A single
 * ProbeEvent circulates: the poster thread swaps it out of FSpare, stamps and posts it, and
 * event() records the delay and stores a fresh one. A second start() needs a stop() before it,
 * because assigning to a thread that is still joinable ends the program.
 */
#include "Probes.h"

#include "ProcStat.h"

#include <QCoreApplication>
#include <QEvent>

namespace bench {

namespace {
const QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

class ProbeEvent : public QEvent
{
public:
    ProbeEvent() : QEvent(kProbeEvent) {}
    std::atomic<Clock::rep> sent{0};  //!< steady-clock ticks; set by the poster, read by the UI thread
};

Probes::~Probes()
{
    if (FPoster.joinable())
        stop();
    delete FSpare.load();
}

void Probes::start()
{
    FTimerLateMs.clear();
    FPostedLateMs.clear();
    if (!FSpare.load())
        FSpare.store(new ProbeEvent);
    FRunning.store(true);
    armTimer();
    FPoster = std::thread([this] {
        nameThisThread("bench-prober");
        auto next = Clock::now();
        while (FRunning.load()) {
            next += std::chrono::milliseconds(kIntervalMs);
            std::this_thread::sleep_until(next);
            // None spare: the last one still waits, and its delay says enough.
            if (ProbeEvent *probe = FSpare.exchange(nullptr)) {
                // Stamped before posting: from postEvent on, Qt owns the event and may already
                // have deleted it.
                probe->sent.store(Clock::now().time_since_epoch().count());
                QCoreApplication::postEvent(this, probe);
            }
        }
    });
}

void Probes::stop()
{
    FRunning.store(false);
    // Joined before the queue is emptied, or the poster could post once more afterwards.
    FPoster.join();
    FTimer.reset();
    QCoreApplication::removePostedEvents(this, kProbeEvent);
    if (!FSpare.load())
        FSpare.store(new ProbeEvent);
}

bool Probes::event(QEvent *e)
{
    if (e->type() != kProbeEvent)
        return QObject::event(e);
    const Clock::time_point sent{Clock::duration{static_cast<ProbeEvent *>(e)->sent.load()}};
    if (FRunning.load())
        FPostedLateMs.push_back(ms(Clock::now() - sent));
    // Qt deletes the handled event, so that one can't go back as the spare.
    if (!FSpare.load())
        FSpare.store(new ProbeEvent);
    return true;
}

void Probes::armTimer()
{
    FArmed = Clock::now();
    FTimer = std::make_unique<QTimer>();
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer.get(), &QTimer::timeout, this, [this] {
        // Armed at 0 and fired at 13 ms, a probe is 3 ms late; an early one counts as 0.
        FTimerLateMs.push_back(std::max(0.0, ms(Clock::now() - FArmed) - kIntervalMs));
        FArmed = Clock::now();
        FTimer->start(kIntervalMs);
    });
    FTimer->start(kIntervalMs);
}

}  // namespace bench

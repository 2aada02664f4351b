/*
 * The first request starts a one-shot timer, and further ones before it fires merge into it.
 */
#include "main/view/pace/RedrawPacer.h"

#include <algorithm>

TRedrawPacer::TRedrawPacer(std::function<void()> redraw) : FRedraw(std::move(redraw))
{
    FSince.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        FSince.restart();
        FRedraw();
    });
}

void TRedrawPacer::Request()
{
    if (FTimer.isActive())
        return;
    // 5 ms after the last redraw this waits 12 ms; after 40 ms, none.
    const qint64 wait = INTERVAL_MS - FSince.elapsed();
    FTimer.start(static_cast<int>(std::clamp<qint64>(wait, 0, INTERVAL_MS)));
}

// Shared by the tests: binding the fake or the simulated driver, and reading
// the main window's status line.
#pragma once

#include "UnitCameraDefs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QStatusBar>
#include <QString>
#include <QTest>

inline bool bindFakeDriver() { return UnitCameraDefs::loadDriverFile(QStringLiteral(LINECAM_FAKE_DRIVER)); }
inline bool bindSimulatedDriver() { return UnitCameraDefs::loadDriverFile(QStringLiteral(LINECAM_SIM_DRIVER)); }

inline QString statusText(const QStatusBar *bar)
{
    const auto *panel = bar->findChild<QLabel *>(QStringLiteral("Panel0"));
    return panel ? panel->text() : QStringLiteral("<no panel>");
}

// Runs the event loop until pred() holds, like the program's own loop does
// (QTRY_* sleeps between rounds, which throttles a streaming worker).
template <class Pred>
bool runEventsUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(1);
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop until pred() holds, giving up only when progress()
// has not changed for stallMs: a busy machine takes as long as it needs,
// and a hang still ends.
template <class Pred, class Progress>
bool runEventsWhileProgressing(Pred pred, Progress progress, int stallMs = 10000)
{
    QElapsedTimer sinceChange;
    sinceChange.start();
    auto last = progress();
    QTimer tick;
    tick.start(1);
    while (!pred()) {
        if (const auto now = progress(); now != last) {
            last = now;
            sinceChange.restart();
        } else if (sinceChange.elapsed() > stallMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

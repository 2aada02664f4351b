// Shared by the tests: binding the fake or the simulated driver, and reading
// the main window's status line.
#pragma once

#include "UnitCameraDefs.h"

#include <QLabel>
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

// The peer: the same worker base and hand-over, but the chart redrawn for
// every line, as a naive program would. What the program gains by drawing
// at display rate. UI thread.
#pragma once

#include <QSize>

#include <chrono>

namespace bench {

// Opens the simulated camera straight through the driver (no device may be
// open), streams as fast as lines are read, and closes it again.
double perLineRedrawPeer(const QSize &chartSize, std::chrono::milliseconds duration);
// The simulated camera read as fast as it goes by one thread that does
// nothing with the lines: the most any reader of this driver can get.
double driverAlone(std::chrono::milliseconds duration);

}  // namespace bench

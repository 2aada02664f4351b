// The program as a user runs it: the real TfmMain on the simulated camera,
// bound by path as the program binds its driver, driven through the
// window's own handlers, with the Qt event loop running. Each round reports
// what reached the chart in time, what the camera made meanwhile, and what
// every thread of the process spent. UI thread.
#pragma once

#include "ProcStat.h"
#include "Summary.h"

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TfmMain;

namespace bench {

class Probes;

// Times the paints of one widget and its children as the UI thread runs them.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;

    QWidget *watched = nullptr;
    bool record = false;
    std::vector<double> paintMs;

    bool notify(QObject *receiver, QEvent *event) override;
};

// The lines the chart was handed: every one counted as it arrives, and on
// the counter scene checked for order. UI thread.
struct LineTally {
    uint64_t lines = 0;
    uint64_t backwards = 0;  // counter scene: lines not newer than the one before
    uint64_t skipped = 0;    // counter scene: numbers missing between consecutive lines
    bool numbered = false;   // check the counter scene's numbers
    bool haveLast = false;
    uint32_t last = 0;

    void restart(bool counterScene);
    void see(const uint16_t *counts, int n);
};

// CPU seconds over a stretch of time: the whole process, the UI thread,
// the frame worker (the one thread of the program's own that the bench did
// not name) and the rest (Qt's own threads).
struct CpuSplit {
    double process = 0, ui = 0, worker = 0, others = 0;
};

class CpuMeter
{
public:
    void start();
    CpuSplit stop() const;

private:
    std::vector<ThreadTime> FThreads;
    double FProcess = 0;
};

struct PacedResult {
    double rate = 0;          // lines/s the camera was set to
    double seconds = 0;
    uint64_t due = 0;         // lines the camera made in the round
    uint64_t handed = 0;      // lines handed to the chart before the round ended
    uint64_t dropped = 0;     // lines the full pipe lost
    uint64_t waiting = 0;     // lines still in the pipe at the end
    CpuSplit cpu;             // CPU seconds in the round
    double handedPerSecond() const { return seconds > 0 ? handed / seconds : 0; }
    bool keptUp() const { return dropped == 0 && waiting * 100 <= due; }
    double cores(double cpuSeconds) const { return seconds > 0 ? cpuSeconds / seconds : 0; }
};

struct FastestResult {
    double linesPerSecond = 0;
    bool inOrder = false;
};

class WindowRun
{
public:
    WindowRun(BenchApp &app, TfmMain &window);

    bool open();  // EnumDevice, FREE_RUNNING, exposure 0, as a user does
    // The window at a line clock of `rate` lines/s for `duration`.
    PacedResult paced(double rate, std::chrono::milliseconds duration);
    // The camera as fast as lines are read, for `duration`.
    FastestResult fastest(std::chrono::milliseconds duration);
    // Close Device while streaming as fast as lines are read: milliseconds
    // until the worker has ended, one per close.
    std::vector<double> closes(int count);

    // The start button as a user clicks it, checked against the camera.
    bool setRunning(bool running);

    // The line the chart shows on the spectrum scene: the bare references draw it too.
    std::vector<uint16_t> spectrumLine() const;
    QWidget *chart() const;

private:
    bool drain();

    BenchApp &FApp;
    TfmMain &FWindow;
    LineTally FTally;
};

void runEventsFor(std::chrono::milliseconds duration);

// A bench's main, from its arguments: offscreen unless a Qt platform or an X
// display is given, the application, and the real main window on the
// simulated driver, bound by path as the program binds it, with the linked
// simulator's controls steering that same instance (one device, a fixed
// seed), made, shown and settled. Returns what `bench` returns, or 1, with
// the reason on stderr, when the driver did not bind or is not the linked one.
int runOnSimulator(int &argc, char *argv[], const std::function<int(BenchApp &, TfmMain &)> &bench);

}  // namespace bench

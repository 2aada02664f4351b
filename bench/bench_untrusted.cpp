// A driver that misbehaves, measured against the bounds the program keeps:
// a thousand cameras with 1 MB names and serial numbers (time of the
// enumeration and of showing the device list, peak memory), a frame read
// that fails while the wait returns at once (the process's share of a core),
// and a close while the driver never returns (how long the close takes).
// Runs on the scriptable fake driver of the tests. Prints one table.
#include "camera/UnitCameraDefs.h"
#include "FakeDriver.h"
#include "main/UnitMain.h"
#include "tests/support/MainForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif
#include <time.h>

using namespace UnitCameraDefs;

namespace {

constexpr int kCameras = 1000;
constexpr size_t kTextBytes = size_t(1) << 20;
constexpr auto kCpuSpan = std::chrono::seconds(3);

// Targets.
constexpr double kMaxAnswerMs = 1000;
constexpr double kMaxPeakMB = 300;
constexpr double kMaxCoreShare = 0.01;
constexpr double kMaxCloseMs = 2 * 1000 + 100;  // two worker time-outs, and a little

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double peakMB()
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#endif
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const char *metText(bool b) { return b ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!loadDriverFile(QStringLiteral(LINECAM_FAKE_DRIVER))) {
        std::fprintf(stderr, "%s\n", qPrintable(driverLoadError()));
        return 1;
    }
    const double startMB = peakMB();

    // Huge texts.
    fakeDriver().reset();
    fakeDriver().setDevices(kCameras);
    fakeDriver().setText("ls_getproductname", std::string(kTextBytes, 'N'));
    fakeDriver().setText("ls_getserialnumber", std::string(kTextBytes, 'S'));
    auto window = std::make_unique<TfmMain>();
    window->show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    form(*window).btn_enum()->click();
    QCoreApplication::processEvents();
    const double enumMs = msSince(clock);
    clock.restart();
    form(*window).cb_devices()->showPopup();
    form(*window).cb_devices()->view()->grab();
    QCoreApplication::processEvents();
    const double popupMs = msSince(clock);
    form(*window).cb_devices()->hidePopup();
    const int listed = form(*window).cb_devices()->count();
    const qsizetype longest = form(*window).cb_devices()->itemText(0).size();
    window->closeusbdevice();
    window.reset();
    const double texts_MB = peakMB();

    // A wait that fails at once, for good.
    double share[2] = {};
    const uint32_t codes[2] = {7, 0};
    for (int i = 0; i < 2; ++i) {
        fakeDriver().reset();
        fakeDriver().setResult("ls_waitforpipe", codes[i]);
        window = std::make_unique<TfmMain>();
        form(*window).btn_enum()->click();
        fakeDriver().waitForCount("ls_waitforpipe", 1, std::chrono::seconds(5));
        const double cpu0 = cpuSeconds();
        clock.restart();
        std::this_thread::sleep_for(kCpuSpan);
        share[i] = (cpuSeconds() - cpu0) / (msSince(clock) / 1000.0);
        window->closeusbdevice();
        window.reset();
    }

    // A wait that never returns.
    fakeDriver().reset();
    fakeDriver().setWait(FakeWait::Never);
    window = std::make_unique<TfmMain>();
    form(*window).btn_enum()->click();
    fakeDriver().waitForCount("ls_waitforpipe", 1, std::chrono::seconds(5));
    clock.restart();
    window->closeusbdevice();
    const double closeMs = msSince(clock);
    const bool leftRunning = TWorkerThread::AbandonedRunning();
    fakeDriver().setWait(FakeWait::Block);  // let it go, so the process ends as usual
    window.reset();

    std::printf("| measure | value | target |\n|---|---|---|\n");
    std::printf("| cameras listed; longest entry (characters) | %d; %lld | %d; %zu |\n", listed, static_cast<long long>(longest),
                kCameras, 2 * MAX_DRIVER_TEXT + 1);
    std::printf("| EnumDevice with %d cameras of 1 MB texts | %.1f ms | < %.0f ms, %s |\n", kCameras, enumMs, kMaxAnswerMs,
                metText(enumMs < kMaxAnswerMs));
    std::printf("| device list shown and drawn | %.1f ms | < %.0f ms, %s |\n", popupMs, kMaxAnswerMs,
                metText(popupMs < kMaxAnswerMs));
    std::printf("| peak memory: at start / after the list | %.0f / %.0f MB | < %.0f MB, %s |\n", startMB, texts_MB, kMaxPeakMB,
                metText(texts_MB < kMaxPeakMB));
    for (int i = 0; i < 2; ++i)
        std::printf("| wait returns %u at once, frame read fails: process CPU | %.3f %% of a core | < %.0f %%, %s |\n", codes[i],
                    share[i] * 100, kMaxCoreShare * 100, metText(share[i] < kMaxCoreShare));
    std::printf("| close with a wait that never returns | %.0f ms, worker left running: %s | < %.0f ms, %s |\n", closeMs,
                leftRunning ? "yes" : "no", kMaxCloseMs, metText(closeMs < kMaxCloseMs && leftRunning));
    return 0;
}

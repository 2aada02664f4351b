// The chart's tuning tools' cost, on the real main window on the simulated
// camera: statistics shown, the running mean of 256 lines and the dark
// subtracted, all on against all off in the same run: the whole process's
// CPU at camera rates, and no line lost at the fastest judged rates.
// Prints its tables and each target with met or not met.
//
//   bench_tools [--quick] [--rounds N]
// --quick: short rounds, for a smoke run; its figures are not the ones to quote.
// Without a display it runs offscreen; QT_QPA_PLATFORM=xcb with DISPLAY set
// runs it on an X display (tools/bench.sh --bench bench_tools --x11).
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "OnOff.h"
#include "ProcStat.h"
#include "Report.h"
#include "tests/support/MainForm.h"
#include "WindowRun.h"

#include <QAction>
#include <QGuiApplication>

#include <cstdio>

using namespace bench;
using std::chrono::milliseconds;

namespace {

constexpr double kCpuRates[] = {4500, 13158};
constexpr int kAveragedLines = 256;
constexpr double kMaxCpuRatio = 1.3;

// All three on, or all off, through the chart's menu entries; the dark is
// taken from the line drawn at the time, as a user takes it.
void setTools(TLineChart &chart, bool on)
{
    setChecked(entry(chart, QStringLiteral("statistics")), on);
    entry(chart, QStringLiteral("averaging%1").arg(on ? kAveragedLines : 1))->trigger();
    if (on)
        entry(chart, QStringLiteral("takeDark"))->trigger();
    setChecked(entry(chart, QStringLiteral("subtractDark")), on);
    runEventsFor(milliseconds(50));
}

void report(const OnOffRounds &r, const OnOffDurations &d)
{
    const std::string platform = QGuiApplication::platformName().toStdString();
    std::printf("chart tools benchmark (statistics, mean of %d lines, dark subtracted): Qt %s, platform %s, "
                "this process on cores %s (%d), %d rounds\n",
                kAveragedLines, qVersion(), platform.c_str(), usableCoreList().c_str(), usableCoreCount(), d.rounds);
    const OnOffVerdict cpu = printCpu(r, "tools", kMaxCpuRatio, d);
    const OnOffVerdict noLoss = printNoLoss(r, "tools", platform, d);
    std::printf("\nTargets (%s, cores %s, busy loops %d)\n", platform.c_str(), usableCoreList().c_str(), busyLoops());
    std::printf("  %-64s %-8s %s\n", "1 no line lost at 13,158 and 20,000/s, tools on (2 busy cores, X)", word(noLoss),
                noLoss.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "2 process CPU, tools on <= 1.3x off", word(cpu), cpu.figures.c_str());
}

}  // namespace

int main(int argc, char *argv[])
{
    const OnOffDurations d = parseOnOff(argc, argv);
    return runOnSimulator(argc, argv, [&d](BenchApp &app, TfmMain &window) {
        WindowRun run(app, window);
        if (!run.open())
            return 1;
        TLineChart &chart = *form(window).Chart1();
        setTools(chart, true);
        if (!entry(chart, QStringLiteral("averaging%1").arg(kAveragedLines))->isChecked() ||
            !entry(chart, QStringLiteral("subtractDark"))->isChecked() ||
            !entry(chart, QStringLiteral("statistics"))->isChecked()) {
            std::fprintf(stderr, "the chart did not take the tools\n");
            return 1;
        }
        const OnOffRounds r = runOnOff(
            run, {std::begin(kCpuRates), std::end(kCpuRates)}, d, [&chart](bool on) { setTools(chart, on); },
            [](int) {});
        report(r, d);
        return 0;
    });
}

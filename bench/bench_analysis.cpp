// The analysis on the live line, on the real main window on the simulated
// camera: peaks found, both holds, a kept trace and one pixel over time
// beside the image, all on against all off in the same run: the whole
// process's CPU at camera rates and no line lost at the fastest judged
// rates; then one chart redraw with all of it on, and finding the peaks of
// a full simulated line on its own. Prints its tables and each target with
// met or not met.
//
//   bench_analysis [--quick] [--rounds N]
// --quick: short rounds, for a smoke run; its figures are not the ones to quote.
// Without a display it runs offscreen; QT_QPA_PLATFORM=xcb with DISPLAY set
// runs it on an X display (tools/bench.sh --bench bench_analysis --x11).
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/data/figures/PeakFinder.h"
#include "main/UnitMain.h"
#include "OnOff.h"
#include "ProcStat.h"
#include "Report.h"
#include "Summary.h"
#include "tests/support/MainForm.h"
#include "WindowRun.h"

#include <QAction>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace bench;
using std::chrono::milliseconds;

namespace {

constexpr double kCpuRates[] = {4500, 13158};
constexpr double kMaxCpuRatio = 1.3;
constexpr double kMaxRedrawMs = 1.0;
constexpr double kMaxPeaksMs = 0.2;
constexpr int kRedraws = 400;
constexpr int kFinds = 2000;

// Everything on, or off, through the menu's entries; the image is shown in
// both, so that only the analysis differs.
void setAnalysis(TfmMain &window, bool on)
{
    const TLineChart &chart = *form(window).Chart1();
    setChecked(entry(chart, QStringLiteral("findPeaks")), on);
    setChecked(entry(chart, QStringLiteral("maxHold")), on);
    setChecked(entry(chart, QStringLiteral("minHold")), on);
    setChecked(entry(chart, QStringLiteral("keepTrace")), on);
    setChecked(entry(window, QStringLiteral("pixelOverTime")), on);
    runEventsFor(milliseconds(50));
}

bool allOn(const TfmMain &window)
{
    const TLineChart &chart = *form(window).Chart1();
    for (const char *name : {"findPeaks", "maxHold", "minHold", "keepTrace"})
        if (!entry(chart, QString::fromLatin1(name))->isChecked())
            return false;
    return entry(window, QStringLiteral("pixelOverTime"))->isChecked();
}

struct Timings {
    Summary redraw, redrawFinding, find;
    size_t peaks = 0;
};

// One redraw after a new line, the analysis on: the typical one, and one
// that finds the peaks anew (a new view), as a tick does four times a second.
Timings timeRedraws(TLineChart &chart, const std::vector<uint16_t> &spectrum)
{
    Timings t;
    std::vector<double> plain, finding;
    std::vector<uint16_t> line = spectrum;
    for (int k = 0; k < kRedraws; ++k) {
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = static_cast<uint16_t>(std::min<int>(65535, spectrum[i] + (int((i * 7 + k * 13) % 17) - 8)));
        chart.SetCounts(line.data(), static_cast<int>(line.size()));
        const bool find = k % 2 == 1;
        if (find)
            chart.ShowPixelRange(0, UnitCameraDefs::NUMBER_OF_PIXELS - 1);
        const auto start = Clock::now();
        chart.repaint();
        (find ? finding : plain).push_back(ms(Clock::now() - start));
    }
    t.redraw = summarize(plain);
    t.redrawFinding = summarize(finding);

    const std::vector<double> drawn(spectrum.begin(), spectrum.end());
    std::vector<double> took;
    std::vector<TPeak> peaks;
    for (int k = 0; k < kFinds; ++k) {
        const auto start = Clock::now();
        peaks = PeakFinder::Find(drawn, spectrum, 0, UnitCameraDefs::NUMBER_OF_PIXELS - 1,
                                                           PeakFinder::MARGINS[PeakFinder::DEFAULT_STEP]);
        took.push_back(ms(Clock::now() - start));
        t.peaks = peaks.size();
    }
    t.find = summarize(took);
    return t;
}

void report(const OnOffRounds &r, const OnOffDurations &d, const Timings &t)
{
    const std::string platform = QGuiApplication::platformName().toStdString();
    std::printf("analysis benchmark (peaks, max and min hold, a kept trace, pixel over time beside the image): "
                "Qt %s, platform %s, this process on cores %s (%d), %d rounds\n",
                qVersion(), platform.c_str(), usableCoreList().c_str(), usableCoreCount(), d.rounds);
    const OnOffVerdict cpu = printCpu(r, "analysis", kMaxCpuRatio, d);
    const OnOffVerdict noLoss = printNoLoss(r, "analysis", platform, d);

    std::printf("\n%-52s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    std::printf("%-52s %10.3f %10.3f %10.3f\n", "chart redraw, analysis on", t.redraw.median, t.redraw.p99,
                t.redraw.max);
    std::printf("%-52s %10.3f %10.3f %10.3f\n", "chart redraw, analysis on, peaks found anew", t.redrawFinding.median,
                t.redrawFinding.p99, t.redrawFinding.max);
    std::printf("%-52s %10.3f %10.3f %10.3f\n", "finding peaks on a full line of the lamp", t.find.median, t.find.p99,
                t.find.max);
    std::printf("(%zu peaks on that line)\n", t.peaks);

    const bool redrawMet = t.redraw.median <= kMaxRedrawMs && t.redrawFinding.median <= kMaxRedrawMs;
    const bool findMet = t.find.median <= kMaxPeaksMs;
    char redrawFigures[96], findFigures[64];
    std::snprintf(redrawFigures, sizeof redrawFigures, "%.3f ms; %.3f ms finding", t.redraw.median,
                  t.redrawFinding.median);
    std::snprintf(findFigures, sizeof findFigures, "%.4f ms", t.find.median);
    std::printf("\nTargets (%s, cores %s, busy loops %d)\n", platform.c_str(), usableCoreList().c_str(), busyLoops());
    std::printf("  %-64s %-8s %s\n", "1 no line lost at 13,158 and 20,000/s, analysis on (2 busy cores, X)",
                word(noLoss), noLoss.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "2 process CPU, analysis on <= 1.3x off", word(cpu), cpu.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "3 one chart redraw, analysis on, median <= 1 ms", redrawMet ? "met" : "NOT MET",
                redrawFigures);
    std::printf("  %-64s %-8s %s\n", "4 peaks on a full line, median <= 0.2 ms", findMet ? "met" : "NOT MET",
                findFigures);
}

}  // namespace

int main(int argc, char *argv[])
{
    const OnOffDurations d = parseOnOff(argc, argv);
    return runOnSimulator(argc, argv, [&d](BenchApp &app, TfmMain &window) {
        WindowRun run(app, window);
        if (!run.open())
            return 1;
        QCheckBox *image = form(window).chk_image();
        if (!image->isChecked())
            image->click();
        setAnalysis(window, true);
        if (!allOn(window)) {
            std::fprintf(stderr, "the window did not take the analysis\n");
            return 1;
        }
        const OnOffRounds r = runOnOff(
            run, {std::begin(kCpuRates), std::end(kCpuRates)}, d, [&window](bool on) { setAnalysis(window, on); },
            [](int) {});
        setAnalysis(window, true);
        // The lamp's lines at the window's start-up exposure, as a user first sees them.
        form(window).ed_exptime()->setText(QStringLiteral("10000"));
        form(window).btn_exptime()->click();
        run.paced(100, milliseconds(1500));
        const std::vector<double> &drawn = form(window).Chart1()->DrawnLine();
        std::vector<uint16_t> lamp(drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            lamp[i] = static_cast<uint16_t>(std::clamp(drawn[i], 0.0, 65535.0));
        const Timings t = timeRedraws(*form(window).Chart1(), lamp);
        report(r, d, t);
        return 0;
    });
}

// A reference and a ratio to it, on the real main window on the simulated
// camera's flat scene, with the image shown: a dark and a reference taken,
// the dark subtracted, and the line (and the image's rows) shown as a
// ratio against shown as counts, in the same run: the whole process's CPU
// at camera rates and no line lost at the fastest judged rates; then one
// chart redraw with the ratio on. Prints its tables and each target with
// met or not met.
//
//   bench_ratio [--quick] [--rounds N] [--kind flat|transmittance|absorbance]
// --quick: short rounds, for a smoke run; its figures are not the ones to quote.
// Without a display it runs offscreen; QT_QPA_PLATFORM=xcb with DISPLAY set
// runs it on an X display (tools/bench.sh --bench bench_ratio --x11).
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "OnOff.h"
#include "ProcStat.h"
#include "Report.h"
#include "Summary.h"
#include "sim_control.h"
#include "tests/support/MainForm.h"
#include "WindowRun.h"

#include <QAction>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace bench;
using std::chrono::milliseconds;

namespace {

constexpr double kCpuRates[] = {4500, 13158};
constexpr double kMaxCpuRatio = 1.3;
constexpr double kMaxRedrawMs = 0.5;
constexpr int kRedraws = 400;

struct TKind {
    const char *arg;
    const char *entry;
    const char *name;
};
constexpr TKind kKinds[] = {{"flat", "showFlatField", "flat field"},
                            {"transmittance", "showTransmittance", "transmittance"},
                            {"absorbance", "showAbsorbance", "absorbance"}};

const TKind &kindFrom(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--kind") == 0)
            for (const TKind &k : kKinds)
                if (std::strcmp(argv[i + 1], k.arg) == 0)
                    return k;
    return kKinds[0];
}

void setRatio(TfmMain &window, const TKind &kind, bool on)
{
    const TLineChart &chart = *form(window).Chart1();
    entry(chart, QString::fromLatin1(on ? kind.entry : "showCounts"))->trigger();
    runEventsFor(milliseconds(50));
}

// The camera's own line as it stands, in the quantity, its gaps included.
Summary timeLiveRedraws(TLineChart &chart)
{
    std::vector<double> took;
    for (int k = 0; k < kRedraws; ++k) {
        const auto start = Clock::now();
        chart.repaint();
        took.push_back(ms(Clock::now() - start));
    }
    return summarize(took);
}

Summary timeRedraws(TLineChart &chart)
{
    std::vector<double> took;
    std::vector<uint16_t> line(UnitCameraDefs::NUMBER_OF_PIXELS);
    for (int k = 0; k < kRedraws; ++k) {
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = static_cast<uint16_t>(30000 + int((i * 7 + k * 13) % 17) - 8);
        chart.SetCounts(line.data(), static_cast<int>(line.size()));
        const auto start = Clock::now();
        chart.repaint();
        took.push_back(ms(Clock::now() - start));
    }
    return summarize(took);
}

void report(const OnOffRounds &r, const OnOffDurations &d, const Summary &redraw, const Summary &live, int gaps,
            const TKind &kind)
{
    const std::string platform = QGuiApplication::platformName().toStdString();
    std::printf("ratio benchmark (dark and reference taken, dark subtracted, %s against counts, image shown): "
                "Qt %s, platform %s, this process on cores %s (%d), %d rounds\n",
                kind.name, qVersion(), platform.c_str(), usableCoreList().c_str(), usableCoreCount(), d.rounds);
    const OnOffVerdict cpu = printCpu(r, kind.name, kMaxCpuRatio, d);
    const OnOffVerdict noLoss = printNoLoss(r, kind.name, platform, d);

    std::printf("\n%-52s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    std::printf("%-52s %10.3f %10.3f %10.3f\n", "chart redraw, ratio on, a new line", redraw.median, redraw.p99,
                redraw.max);
    std::printf("%-52s %10.3f %10.3f %10.3f\n", "chart redraw, ratio on, the lamp's line", live.median, live.p99,
                live.max);
    std::printf("(%d pixels of the lamp's line without value)\n", gaps);

    const bool redrawMet = redraw.median <= kMaxRedrawMs && live.median <= kMaxRedrawMs;
    char redrawFigures[64];
    std::snprintf(redrawFigures, sizeof redrawFigures, "%.3f ms; %.3f ms the lamp's", redraw.median, live.median);
    std::printf("\nTargets (%s, cores %s, busy loops %d)\n", platform.c_str(), usableCoreList().c_str(), busyLoops());
    std::printf("  %-64s %-8s %s\n", "1 no line lost at 13,158 and 20,000/s, ratio on (2 busy cores, X)",
                word(noLoss), noLoss.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "2 process CPU, ratio on <= 1.3x off", word(cpu), cpu.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "3 one chart redraw, ratio on, median <= 0.5 ms", redrawMet ? "met" : "NOT MET",
                redrawFigures);
}

}  // namespace

int main(int argc, char *argv[])
{
    const OnOffDurations d = parseOnOff(argc, argv);
    const TKind &kind = kindFrom(argc, argv);
    return runOnSimulator(argc, argv, [&d, &kind](BenchApp &app, TfmMain &window) {
        WindowRun run(app, window);
        if (!run.open())
            return 1;
        QCheckBox *image = form(window).chk_image();
        if (!image->isChecked())
            image->click();
        TLineChart &chart = *form(window).Chart1();
        // A dark, then the flat scene's light as the reference.
        sim_set_scene(SIM_SCENE_DARK);
        run.paced(1000, milliseconds(300));
        entry(chart, QStringLiteral("takeDark"))->trigger();
        entry(chart, QStringLiteral("subtractDark"))->trigger();
        sim_set_scene(SIM_SCENE_FLAT);
        run.paced(1000, milliseconds(300));
        entry(chart, QStringLiteral("takeReference"))->trigger();
        setRatio(window, kind, true);
        if (chart.Quantity().kind == TQuantityKind::Counts) {
            std::fprintf(stderr, "the window did not take the ratio\n");
            return 1;
        }
        const OnOffRounds r = runOnOff(
            run, {std::begin(kCpuRates), std::end(kCpuRates)}, d,
            [&window, &kind](bool on) { setRatio(window, kind, on); }, [](int) {});
        setRatio(window, kind, true);
        run.paced(100, milliseconds(1500));
        const Summary live = timeLiveRedraws(chart);
        const std::vector<double> &drawn = chart.DrawnLine();
        const int gaps = static_cast<int>(std::count_if(drawn.begin(), drawn.end(), [](double v) { return v != v; }));
        const Summary redraw = timeRedraws(chart);
        report(r, d, redraw, live, gaps, kind);
        return 0;
    });
}

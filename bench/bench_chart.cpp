// The chart's redraw on its own: the real TfmMain at its default size, a
// noisy spectrum-like line that changes every frame, and one synchronous
// repaint() of the chart per frame, timed around the call. Run offscreen or
// on an X display (QT_QPA_PLATFORM decides). `--quick` is a smoke run.
#include "LineChart.h"
#include "UnitCameraDefs.h"
#include "UnitMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace UnitCameraDefs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 64;  // distinct lines, so no redraw repeats the one before

// Peaks on a sloping continuum with shot-like noise, clipped to 16 bits.
std::vector<std::vector<uint16_t>> noisySpectra()
{
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0, 1);
    const double peaks[][3] = {{80, 9000, 2}, {190, 14000, 1.5}, {260, 30000, 1.2}, {610, 52000, 2.5},
                               {700, 8000, 3}, {1150, 12000, 2}, {1270, 26000, 1.5}, {1400, 20000, 2},
                               {1530, 9000, 1}, {1700, 15000, 2.5}};
    std::vector<std::vector<uint16_t>> lines(kLines, std::vector<uint16_t>(NUMBER_OF_PIXELS));
    for (auto &line : lines) {
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
            double mean = 4000 + 6000 * std::sin(M_PI * i / NUMBER_OF_PIXELS);
            for (const auto &p : peaks)
                mean += p[1] * std::exp(-0.5 * std::pow((i - p[0]) / p[2], 2));
            const double value = mean + std::sqrt(mean) * 3 * noise(rng);
            line[i] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    }
    return lines;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(q * v.size())))];
}

void runEventsFor(int msTotal)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msTotal)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Times the chart's paint events alone: what a redraw costs the program,
// without the copy of the window's picture to the display that follows.
class PaintTimer : public QObject
{
public:
    std::vector<double> took;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || FInside)
            return false;
        FInside = true;
        const auto start = Clock::now();
        QCoreApplication::sendEvent(watched, event);
        took.push_back(ms(Clock::now() - start));
        FInside = false;
        return true;
    }

private:
    bool FInside = false;
};

struct Times {
    std::vector<double> paint, repaint;
};

// One redraw per line: the line handed over, then a synchronous repaint.
Times redraws(TLineChart *chart, const std::vector<std::vector<uint16_t>> &lines, int count)
{
    Times t;
    PaintTimer paints;
    chart->installEventFilter(&paints);
    for (int k = 0; k < count; ++k) {
        chart->SetCounts(lines[k % kLines].data(), NUMBER_OF_PIXELS);
        const auto start = Clock::now();
        chart->repaint();
        t.repaint.push_back(ms(Clock::now() - start));
    }
    chart->removeEventFilter(&paints);
    t.paint = std::move(paints.took);
    return t;
}

void row(const char *name, const std::vector<double> &v)
{
    std::printf("%-36s %10.3f %10.3f %10.3f\n", name, quantile(v, 0.5), quantile(v, 0.99),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int rounds = quick ? 2 : 5;
    const int perRound = quick ? 50 : 1000;

    TfmMain window;  // no driver bound: the window only reports that
    window.show();
    runEventsFor(300);
    TLineChart *chart = window.Chart1;
    const auto lines = noisySpectra();

    std::printf("chart redraw: %s, chart %dx%d, plot %dx%d, %d rounds of %d redraws\n",
                qPrintable(QGuiApplication::platformName()), chart->width(), chart->height(), chart->PlotArea().width(),
                chart->PlotArea().height(), rounds, perRound);
    Times all;
    std::vector<Times> byRound;
    for (int r = 0; r < rounds; ++r) {
        redraws(chart, lines, perRound / 10);  // warm-up
        byRound.push_back(redraws(chart, lines, perRound));
        const Times &t = byRound.back();
        all.paint.insert(all.paint.end(), t.paint.begin(), t.paint.end());
        all.repaint.insert(all.repaint.end(), t.repaint.begin(), t.repaint.end());
        runEventsFor(50);
    }
    std::printf("%-36s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    for (int r = 0; r < rounds; ++r)
        row(qPrintable(QStringLiteral("paint, round %1").arg(r + 1)), byRound[r].paint);
    row("paint, all rounds", all.paint);
    row("repaint() with the copy to screen", all.repaint);
    const bool met = quantile(all.paint, 0.5) <= 0.5 && quantile(all.paint, 0.99) <= 2.0;
    std::printf("target (paint median <= 0.5 ms, p99 <= 2 ms): %s\n", met ? "met" : "not met");
    return 0;
}

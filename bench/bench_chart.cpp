// The chart's redraw on its own: the real TfmMain at its default size, a
// noisy spectrum-like line that changes every frame, and one synchronous
// repaint() of the chart per frame. The chart's paint events are timed
// alone, and the whole repaint() with the copy to the screen. The window's
// chart draws the tools (the read-out under a pointer, the rates, saturation
// marks); the chart of a second window draws the same line alone, one
// count short of saturation. The two redraw in turn, line by
// line, so a change in the machine's load falls on both alike. Run offscreen
// or on an X display (QT_QPA_PLATFORM decides). `--quick` is a smoke run.
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/chart/tools/ChartRates.h"
#include "main/UnitMain.h"
#include "tests/support/MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using namespace UnitCameraDefs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 64;  // distinct lines, so no redraw repeats the one before

using Lines = std::vector<std::vector<uint16_t>>;

// Peaks on a sloping continuum with shot-like noise, clipped to 16 bits; the
// strongest peak clips.
Lines noisySpectra()
{
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0, 1);
    const double peaks[][3] = {{80, 9000, 2}, {190, 14000, 1.5}, {260, 30000, 1.2}, {610, 90000, 2.5},
                               {700, 8000, 3}, {1150, 12000, 2}, {1270, 26000, 1.5}, {1400, 20000, 2},
                               {1530, 9000, 1}, {1700, 15000, 2.5}};
    Lines lines(kLines, std::vector<uint16_t>(NUMBER_OF_PIXELS));
    for (auto &line : lines) {
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
            double mean = 4000 + 6000 * std::sin(std::numbers::pi * i / NUMBER_OF_PIXELS);
            for (const auto &p : peaks)
                mean += p[1] * std::exp(-0.5 * std::pow((i - p[0]) / p[2], 2));
            const double value = mean + std::sqrt(mean) * 3 * noise(rng);
            line[i] = static_cast<uint16_t>(std::clamp(value, 0.0, double(MAX_COUNT)));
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

// One redraw of a line: the line handed over, then a synchronous repaint.
void redraw(TLineChart *chart, const std::vector<uint16_t> &line, Times &t)
{
    chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
    const auto start = Clock::now();
    chart->repaint();
    t.repaint.push_back(ms(Clock::now() - start));
}

void row(const char *name, const std::vector<double> &v)
{
    std::printf("%-36s %10.3f %10.3f %10.3f\n", name, quantile(v, 0.5), quantile(v, 0.99),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
}

}  // namespace

// The same lines one count short of saturation.
Lines unsaturated(Lines lines)
{
    for (auto &line : lines)
        std::replace(line.begin(), line.end(), MAX_COUNT, uint16_t(MAX_COUNT - 1));
    return lines;
}

void movePointer(TLineChart *chart, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(chart->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
}

// What a picture of the chart shows of its tools: the read-out's ring, red
// saturation marks, and grey text in the corner (the rates; the saturation's
// line is red).
struct ToolsSeen {
    bool ring = false, saturation = false, rates = false;
};

ToolsSeen toolsSeen(TLineChart *chart)
{
    const QImage picture = chart->grab().toImage();
    const QRect plot = chart->PlotArea();
    const QRect corner(plot.center().x(), plot.top() + 1, plot.right() - plot.center().x(), plot.height() / 4);
    ToolsSeen seen;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left() + 1; x <= plot.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            seen.ring |= c.red() > 200 && c.green() > 80 && c.green() < 150 && c.blue() < 60;
            seen.saturation |= c.red() > 180 && c.green() < 60 && c.blue() < 60;
            seen.rates |= corner.contains(x, y) && c.red() < 0x90 && qAbs(c.red() - c.green()) < 8 &&
                          qAbs(c.green() - c.blue()) < 8;
        }
    }
    return seen;
}

// The tools on: lines through the event loop for long enough that the rates
// show, and the pointer over the line. The rates then stay while no event runs.
bool toolsOn(TLineChart *chart, const Lines &lines)
{
    int k = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, chart,
                     [&] { chart->SetCounts(lines[k++ % kLines].data(), NUMBER_OF_PIXELS); });
    feed.start(1);
    runEventsFor(static_cast<int>(3 * TChartRates::WINDOW_NS / 1'000'000));
    feed.stop();
    const QRect plot = chart->PlotArea();
    movePointer(chart, QPoint(plot.left() + plot.width() / 3, plot.bottom() - plot.height() / 8));
    return toolsSeen(chart).rates;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int rounds = quick ? 2 : 5;
    const int perRound = quick ? 50 : 1000;

    TfmMain window;  // no driver bound: the window only reports that
    window.show();
    runEventsFor(300);
    TfmMain second;  // the same chart in the same window, for the line alone
    window.move(0, 0);
    second.move(window.frameGeometry().right() + 1, 0);  // side by side: neither hides the other
    second.show();
    runEventsFor(300);
    TLineChart *tools = form(window).Chart1();
    TLineChart &alone = *form(second).Chart1();
    const Lines saturated = noisySpectra();
    const Lines plain = unsaturated(saturated);

    std::printf("chart redraw: %s, chart %dx%d, plot %dx%d, %d rounds of %d redraws of each chart in turn\n",
                qPrintable(QGuiApplication::platformName()), tools->width(), tools->height(), tools->PlotArea().width(),
                tools->PlotArea().height(), rounds, perRound);
    // From here no event runs: the rates stay on the one chart and never
    // come on the other, whose redraw timer never fires.
    const bool shown = toolsOn(tools, saturated);
    PaintTimer alonePaints, toolsPaints;
    alone.installEventFilter(&alonePaints);
    tools->installEventFilter(&toolsPaints);
    Times aloneAll, toolsAll;
    std::vector<double> ratios;
    std::printf("%-36s %10s %10s %10s\n", "", "median ms", "p99 ms", "max ms");
    for (int r = -1; r < rounds; ++r) {  // round -1 warms up
        alonePaints.took.clear();
        toolsPaints.took.clear();
        Times a, t;
        for (int k = 0; k < perRound; ++k) {
            redraw(&alone, plain[k % kLines], a);
            redraw(tools, saturated[k % kLines], t);
        }
        a.paint = alonePaints.took;
        t.paint = toolsPaints.took;
        if (r < 0)
            continue;
        row(qPrintable(QStringLiteral("round %1, line alone: paint").arg(r + 1)), a.paint);
        row(qPrintable(QStringLiteral("round %1, with the tools: paint").arg(r + 1)), t.paint);
        ratios.push_back(quantile(t.paint, 0.5) / quantile(a.paint, 0.5));
        for (auto [from, to] : {std::pair(&a, &aloneAll), std::pair(&t, &toolsAll)}) {
            to->paint.insert(to->paint.end(), from->paint.begin(), from->paint.end());
            to->repaint.insert(to->repaint.end(), from->repaint.begin(), from->repaint.end());
        }
    }
    const ToolsSeen withTools = toolsSeen(tools), lineAlone = toolsSeen(&alone);
    const bool stillShown = shown && withTools.ring && withTools.saturation && withTools.rates && !lineAlone.ring &&
                            !lineAlone.saturation && !lineAlone.rates;
    row("line alone: paint, all rounds", aloneAll.paint);
    row("line alone: repaint() to the screen", aloneAll.repaint);
    row("with the tools: paint, all rounds", toolsAll.paint);
    row("with the tools: repaint() to screen", toolsAll.repaint);
    const double ratio = quantile(ratios, 0.5);
    std::printf("tools on the one chart and off the other throughout: %s\n", stillShown ? "yes" : "NO");
    std::printf("with/without tools, median of the rounds' ratios of medians: %.3f (min %.3f, max %.3f)\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    const auto target = [](const char *what, bool met) { std::printf("target %s: %s\n", what, met ? "met" : "not met"); };
    target("paint median <= 0.5 ms and p99 <= 2 ms, with the tools",
           quantile(toolsAll.paint, 0.5) <= 0.5 && quantile(toolsAll.paint, 0.99) <= 2.0);
    target("the tools cost the paint at most 10 %", stillShown && ratio <= 1.10);
    return 0;
}

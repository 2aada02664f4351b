// The line-scan image's cost, measured on the real main window on the
// simulated camera, the image on against off in the same run: the whole
// process's CPU at camera rates, no line lost at the fastest judged rates,
// one redraw of the window, a change of view, and the image's memory.
// Prints its tables and each target with met or not met.
//
//   bench_image [--quick] [--rounds N] [--memory-minutes M]
// --quick: short rounds, for a smoke run; its figures are not the ones to quote.
// --memory-minutes: one more stretch of M minutes at 4,500 lines/s with the
// image on, its resident memory sampled every few seconds.
// Without a display it runs offscreen; QT_QPA_PLATFORM=xcb with DISPLAY set
// runs it on an X display (tools/bench.sh --image --x11).
#include "camera/UnitCameraDefs.h"
#include "ChartTap.h"
#include "main/image/LineScanImage.h"
#include "main/UnitMain.h"
#include "OnOff.h"
#include "ProcStat.h"
#include "Report.h"
#include "sim_control.h"
#include "Summary.h"
#include "tests/support/MainForm.h"
#include "WindowRun.h"

#include <QRegion>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

using namespace UnitCameraDefs;
using namespace bench;
using std::chrono::milliseconds;

namespace {

constexpr double kCpuRates[] = {1000, 4500, 13158};
constexpr int kNoisyLines = 64;        // distinct camera lines the redraws cycle through
constexpr double kRedrawRate = 4500;   // lines/s the redraw figures stand for: lines per redraw = rate / 60
constexpr int kDisplayHz = 60;
constexpr int kLinesShownIndex1024 = 1, kLinesShownIndex8192 = 4;  // in the window's list
constexpr int kViewChanges = 10;       // of each kind

// Targets.
constexpr double kMaxCpuRatio = 1.3;
constexpr double kMaxRedrawMedianMs = 1;
constexpr double kMaxRedrawP99Ms = 3;
constexpr double kMaxViewChangeMs = 50;
constexpr double kMaxMemoryShare = 0.10;  // beyond the history's own size

struct Durations {
    OnOffDurations onOff;
    int redraws = 600;
    int memoryMinutes = 0;
};

struct Results {
    std::string platform;
    OnOffRounds rounds;
    std::map<int, std::vector<double>> redrawMs;               // by lines shown
    std::map<std::string, std::vector<double>> changeMs;       // by kind
    double historyMB = 0, imageMB = 0;
    std::vector<double> residentMB;  // sampled over the run, after the first round
    std::vector<double> longResidentMB;
};

double mb(size_t bytes) { return bytes / (1024.0 * 1024.0); }

class Session
{
public:
    Session(BenchApp &app, TfmMain &window, Durations d)
        : FWindow(window), FImage(*form(window).Image1()), FRun(app, window), FDur(d)
    {
        tapLines(FWindow, [this](const uint16_t *counts, int n) {
            if (FLines.size() < kNoisyLines && n == NUMBER_OF_PIXELS)
                FLines.emplace_back(counts, counts + n);
        });
    }

    bool setUp()
    {
        if (!FRun.open())
            return false;
        setImage(false);
        FRun.paced(1000, milliseconds(300));
        if (FLines.size() < kNoisyLines) {
            std::fprintf(stderr, "the camera gave %zu lines, not %d\n", FLines.size(), kNoisyLines);
            return false;
        }
        return true;
    }

    Results run()
    {
        Results r;
        r.platform = QGuiApplication::platformName().toStdString();
        r.rounds = runOnOff(
            FRun, {std::begin(kCpuRates), std::end(kCpuRates)}, FDur.onOff, [this](bool on) { setImage(on); },
            [&r, this](int round) {
                if (round > 0 || FDur.onOff.rounds == 1)
                    r.residentMB.push_back(residentMegabytes().value_or(0));
            });
        redraws(r);
        viewChanges(r);
        r.historyMB = mb(FImage.History().Bytes());
        r.imageMB = mb(FImage.Bytes());
        if (FDur.memoryMinutes > 0)
            longRun(r);
        return r;
    }

private:
    // The check box as a user clicks it, and the layout that follows.
    void showImage(bool on)
    {
        form(FWindow).chk_image()->setChecked(on);
        emit form(FWindow).chk_image()->clicked(form(FWindow).chk_image()->isChecked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    void setImage(bool on)
    {
        showImage(on);
        runEventsFor(milliseconds(50));
    }

    void pickLinesShown(int index)
    {
        form(FWindow).cb_imagelines()->setCurrentIndex(index);
        activateCurrent(form(FWindow).cb_imagelines());
    }

    void feed(int lines)
    {
        for (int i = 0; i < lines; ++i) {
            const std::vector<uint16_t> &line = FLines[FNext++ % FLines.size()];
            FWindow.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        }
    }

    // The part of the window that the line and the image take.
    QRegion plots() const
    {
        // In the chart's parent's coordinates: the image and its row sit in a panel of their own.
        QWidget *parent = form(FWindow).Chart1()->parentWidget();
        const auto place = [parent](const QWidget *w) { return QRect(w->mapTo(parent, QPoint()), w->size()); };
        return QRegion(place(form(FWindow).Chart1())) + place(form(FWindow).Panel3()) + place(&FImage);
    }
    double repaintPlots() const
    {
        const auto start = Clock::now();
        form(FWindow).Chart1()->parentWidget()->repaint(plots());
        return ms(Clock::now() - start);
    }

    // One redraw of the window a display frame, the lines of one frame at
    // kRedrawRate handed to the chart before each; the camera stands.
    void redraws(Results &r)
    {
        setImage(true);
        for (auto [index, shown] : {std::pair{kLinesShownIndex1024, 1024}, std::pair{kLinesShownIndex8192, 8192}}) {
            pickLinesShown(index);
            feed(TLineScanImage::HISTORY_LINES);
            repaintPlots();
            const int perFrame = static_cast<int>(kRedrawRate / kDisplayHz);
            std::vector<double> &took = r.redrawMs[shown];
            for (int f = 0; f < FDur.redraws; ++f) {
                feed(perFrame);
                took.push_back(repaintPlots());
            }
        }
    }

    // `before` runs outside the time taken.
    template <class Change, class Before>
    void time(Results &r, const char *kind, Change change, Before before)
    {
        for (int i = 0; i < kViewChanges; ++i) {
            before();
            const auto start = Clock::now();
            change(i);
            repaintPlots();
            r.changeMs[kind].push_back(ms(Clock::now() - start));
            runEventsFor(milliseconds(20));
        }
    }
    template <class Change>
    void time(Results &r, const char *kind, Change change)
    {
        time(r, kind, change, [] {});
    }

    // A full history of camera lines, 8,192 shown, then each change with
    // the redraw it causes.
    void viewChanges(Results &r)
    {
        pickLinesShown(kLinesShownIndex8192);
        feed(TLineScanImage::HISTORY_LINES);
        repaintPlots();
        time(
            r, "turning it on", [this](int) { showImage(true); },
            [this] {
                showImage(false);
                repaintPlots();
            });
        const QSize size = FImage.size();
        time(r, "a resize", [this, size](int i) { FImage.resize(size + QSize(0, i % 2 ? 0 : -20)); });
        FImage.resize(size);
        time(r, "a zoom", [this](int i) {
            if (i % 2)
                form(FWindow).Chart1()->ZoomReset();
            else
                form(FWindow).Chart1()->ShowPixelRange(300, 900);
        });
        time(r, "other lines shown", [this](int i) { pickLinesShown(i % 2 ? kLinesShownIndex8192 : kLinesShownIndex1024); });
        pickLinesShown(kLinesShownIndex8192);
        time(r, "the combine rule", [this](int i) {
            form(FWindow).cb_imagecombine()->setCurrentIndex(i % 2 ? 0 : 1);
            activateCurrent(form(FWindow).cb_imagecombine());
        });
        time(r, "the palette", [this](int i) {
            form(FWindow).cb_imagecolours()->setCurrentIndex(i % 2 ? 0 : 1);
            activateCurrent(form(FWindow).cb_imagecolours());
        });
    }

    void longRun(Results &r)
    {
        setImage(true);
        pickLinesShown(kLinesShownIndex8192);
        const int stretches = FDur.memoryMinutes * 6;  // 10 s each
        for (int i = 0; i < stretches; ++i) {
            FRun.paced(4500, milliseconds(10000));
            r.longResidentMB.push_back(residentMegabytes().value_or(0));
        }
    }

    TfmMain &FWindow;
    TLineScanImage &FImage;
    WindowRun FRun;
    Durations FDur;
    std::vector<std::vector<uint16_t>> FLines;
    size_t FNext = 0;
};

// ---- report ----------------------------------------------------------------

void report(const Results &r, const Durations &d)
{
    std::printf("line-scan image benchmark: Qt %s, platform %s, this process on cores %s (%d), %d rounds\n",
                qVersion(), r.platform.c_str(), usableCoreList().c_str(), usableCoreCount(), d.onOff.rounds);
    const OnOffVerdict cpu = printCpu(r.rounds, "image", kMaxCpuRatio, d.onOff);
    const OnOffVerdict noLoss = printNoLoss(r.rounds, "image", r.platform, d.onOff);

    std::printf("\nOne redraw of the window's line and image (repaint() of that region, with the copy to the\n"
                "screen), %d lines handed over before each as at %.0f lines/s, camera lines; ms\n",
                static_cast<int>(kRedrawRate / kDisplayHz), kRedrawRate);
    OnOffVerdict redraw;
    std::string redrawFigures;
    for (const auto &[shown, took] : r.redrawMs) {
        const Summary s = summarize(took);
        std::printf("  %5d lines shown: median %.3f, p99 %.3f, max %.3f (%zu)\n", shown, s.median, s.p99, s.max,
                    s.count);
        redraw.met = redraw.met && s.count > 0 && s.median <= kMaxRedrawMedianMs && s.p99 <= kMaxRedrawP99Ms;
        char text[64];
        std::snprintf(text, sizeof text, "%s%d: %.3f / %.3f ms", redrawFigures.empty() ? "" : "; ", shown, s.median,
                      s.p99);
        redrawFigures += text;
    }

    std::printf("\nA change of view with a full history, 8,192 lines shown, with its redraw; ms, median / max (%d "
                "each)\n", kViewChanges);
    OnOffVerdict change;
    double worst = 0;
    for (const auto &[kind, took] : r.changeMs) {
        const Summary s = summarize(took);
        std::printf("  %-20s %7.2f / %7.2f\n", kind.c_str(), s.median, s.max);
        change.met = change.met && s.count > 0 && s.max <= kMaxViewChangeMs;
        worst = std::max(worst, s.max);
    }

    const double extra = r.historyMB > 0 ? (r.imageMB - r.historyMB) / r.historyMB : 0;
    std::vector<double> samples = r.residentMB;
    samples.insert(samples.end(), r.longResidentMB.begin(), r.longResidentMB.end());
    const Summary resident = summarize(samples);
    std::printf("\nMemory: the history %.2f MiB; all the image holds %.2f MiB (+%.1f %%)\n", r.historyMB, r.imageMB,
                100 * extra);
    std::printf("  process resident, %zu samples over %s: first %.1f, min %.1f, max %.1f, last %.1f MiB\n",
                samples.size(), r.longResidentMB.empty() ? "the rounds" : "the rounds and the long run",
                samples.empty() ? 0 : samples.front(), resident.min, resident.max,
                samples.empty() ? 0 : samples.back());
    OnOffVerdict memory{"", extra <= kMaxMemoryShare && resident.max - resident.min <= kMaxMemoryShare * r.historyMB};

    std::printf("\nTargets (%s, cores %s, busy loops %d)\n", r.platform.c_str(), usableCoreList().c_str(), busyLoops());
    std::printf("  %-64s %-8s %s\n", "1 no line lost at 13,158 and 20,000/s, image on (2 busy cores, X)", word(noLoss),
                noLoss.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "2 process CPU, image on <= 1.3x off", word(cpu), cpu.figures.c_str());
    std::printf("  %-64s %-8s %s\n", "3 one redraw <= 1 ms median, <= 3 ms p99", word(redraw), redrawFigures.c_str());
    std::printf("  %-64s %-8s worst %.2f ms\n", "4 a change of view <= 50 ms", word(change), worst);
    std::printf("  %-64s %-8s +%.1f %%, resident spread %.1f MiB%s\n", "5 memory: history + <= 10 %, flat",
                word(memory), 100 * extra, resident.max - resident.min,
                r.longResidentMB.empty() ? "" : ", with the long run");
}

Durations parse(int argc, char *argv[])
{
    Durations d;
    d.onOff = parseOnOff(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            d.redraws = 100;
        } else if (std::strcmp(argv[i], "--memory-minutes") == 0 && i + 1 < argc) {
            d.memoryMinutes = std::max(0, std::atoi(argv[++i]));
        }
    }
    return d;
}

}  // namespace

int main(int argc, char *argv[])
{
    const Durations durations = parse(argc, argv);
    return runOnSimulator(argc, argv, [&](BenchApp &app, TfmMain &window) {
        Session session(app, window, durations);
        if (!session.setUp())
            return 1;
        report(session.run(), durations);
        return 0;
    });
}

// The program, measured as it runs: the real main window on the simulated
// camera, at paced line rates and as fast as lines are read, beside bare
// references measured in the same rounds. Prints its tables and each target
// with met or not met.
//
//   bench_linecam [--quick] [--rounds N]
// --quick: short rounds, for a smoke run; its figures are not the ones to quote.
// Without a display it runs offscreen; QT_QPA_PLATFORM=xcb with DISPLAY set
// runs it on an X display (make bench-x11 starts Xvfb for it).
#include "BarePairs.h"
#if defined(_WIN32)
#include "MessageLoopPair.h"
#endif
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "Peer.h"
#include "Probes.h"
#include "ProcStat.h"
#include "Report.h"
#include "sim_control.h"
#include "WindowRun.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace UnitCameraDefs;
using namespace bench;
using std::chrono::milliseconds;

namespace {

#if defined(_WIN32)
constexpr double kPacedRates[] = {1000, 4762, 13158, 20000, 50000, 100000, 200000};
#else
constexpr double kPacedRates[] = {1000, 4500, 13158, 20000, 50000, 100000, 200000};
#endif

struct Durations {
    milliseconds noLoss{10000}, paced{2000}, reference{2000}, fastest{1000}, peer{1000};
    int rounds = 5;
    int closesPerRound = 10;
#if defined(_WIN32)
    // Under Wine a process's times come in 10 ms ticks: a 2 s round at
    // 1,000 lines/s is a dozen of them, and a tick either way moved its cost
    // ratio by a tenth. There the priced rounds, the program's and the
    // reference's, run as long as the no-loss ones.
    milliseconds priced{10000};
#else
    milliseconds priced{2000};
#endif
};

bool contains(const double (&rates)[2], double rate) { return std::find(rates, rates + 2, rate) != rates + 2; }

class Session
{
public:
    Session(BenchApp &app, TfmMain &window, Durations d) : FApp(app), FWindow(window), FRun(app, window), FDur(d), FPlot(FNewest)
    {
        FPlotTimer.setTimerType(Qt::PreciseTimer);
        FPlotTimer.setInterval(TRedrawPacer::INTERVAL_MS);  // the chart's own display rate
        QObject::connect(&FPlotTimer, &QTimer::timeout, &FPlot, &PolylinePlot::refresh);
    }

    bool setUp()
    {
        if (!FRun.open())
            return false;
        FApp.watched = FRun.chart();
        // One round at the camera's own rate fills the chart with the scene's line.
        FRun.paced(kPacedRates[0], milliseconds(200));
        const std::vector<uint16_t> line = FRun.spectrumLine();
        std::copy_n(line.begin(), std::min(line.size(), FLine.size()), FLine.begin());
        FNewest.store(FLine);
        FPlot.resize(FRun.chart()->size());
        FPlot.move(0, 0);
        FPlot.show();
        runEventsFor(milliseconds(100));
        return true;
    }

    RunResults run()
    {
        RunResults r;
        r.platform = QGuiApplication::platformName().toStdString();
        r.rounds = FDur.rounds;
        r.ticksBefore = machineTicks();
        for (int i = 0; i < FDur.rounds; ++i)
            round(r);
        scale(r);
        r.ticksAfter = machineTicks();
        return r;
    }

private:
    void round(RunResults &r)
    {
        for (double rate : kPacedRates) {
            const bool priced = contains(kCostRates, rate);
            const bool limits = kMessageLoopReference && contains(kNoLossRates, rate);
            FApp.record = priced;
            const milliseconds length = contains(kNoLossRates, rate) ? FDur.noLoss : priced ? FDur.priced : FDur.paced;
            const PacedResult p = FRun.paced(rate, length);
            FApp.record = false;
            if (priced)
                r.paintedSeconds += p.seconds;
            if (priced || limits) {
                const Reference ref = reference(rate, priced ? FDur.priced : FDur.reference);
                if (priced)
                    r.referenceCores[rate].push_back(ref.cores);
                if (limits) {
                    r.referenceKeptUp[rate].push_back(ref.linesPerSecond >= 0.99 * rate ? 1 : 0);
                    r.referenceRate[rate].push_back(ref.linesPerSecond);
                }
            }
            r.paced[rate].push_back(p);
        }
        FProbes.start();
        const FastestResult fastest = FRun.fastest(FDur.fastest);
        FProbes.stop();
        r.program.push_back(fastest.linesPerSecond);
        r.fastestInOrder = r.fastestInOrder && fastest.inOrder;
        append(r.timerLateMs, FProbes.timerLateMs());
        append(r.postedLateMs, FProbes.postedLateMs());
        const PairResult spin = spinPair(FLine, FDur.fastest), cv = cvPair(FLine, FDur.fastest);
        r.spin.push_back(spin.linesPerSecond());
        r.cv.push_back(cv.linesPerSecond());
        r.pairsInOrder = r.pairsInOrder && spin.inOrder && cv.inOrder;
#if defined(_WIN32)
        const PairResult loopEvent = loopPair(FLine, TLoopWait::Event, FDur.fastest),
                         loopCv = loopPair(FLine, TLoopWait::ConditionVariable, FDur.fastest);
        r.loopEvent.push_back(loopEvent.linesPerSecond());
        r.loopCv.push_back(loopCv.linesPerSecond());
        r.pairsInOrder = r.pairsInOrder && loopEvent.inOrder && loopCv.inOrder;
#endif
        append(r.closeMs, FRun.closes(FDur.closesPerRound));
        r.paintMs = FApp.paintMs;
    }

    struct Reference {
        double cores = 0;           // the whole process's
        double linesPerSecond = 0;  // handed over
    };

    // The bare pair at `rate` for `length` on its own threads while the UI
    // thread draws its newest line; under Windows the message-loop pair.
    Reference reference(double rate, milliseconds length)
    {
        CpuMeter meter;
        meter.start();
        const auto t0 = Clock::now();
        PairResult pair;
        std::thread producer([&] {
            nameThisThread("bare-producer");
#if defined(_WIN32)
            pair = pacedLoopPair(FLine, TLoopWait::Event, rate, length, FNewest);
#else
            pair = pacedCvPair(FLine, rate, length, FNewest);
#endif
        });
        FPlotTimer.start();
        runEventsFor(length);
        producer.join();
        FPlotTimer.stop();
        const double took = seconds(Clock::now() - t0);
        return {meter.stop().process / took, pair.linesPerSecond()};
    }

    void scale(RunResults &r)
    {
        const QSize size = FRun.chart()->size();
        FWindow.closeusbdevice();
        r.peerLinesPerSecond = perLineRedrawPeer(size, FDur.peer);
        r.driverAloneLinesPerSecond = driverAlone(FDur.peer);
        FRun.open();
    }

    static void append(std::vector<double> &to, const std::vector<double> &from)
    {
        to.insert(to.end(), from.begin(), from.end());
    }

    BenchApp &FApp;
    TfmMain &FWindow;
    WindowRun FRun;
    Durations FDur;
    Line FLine{};
    NewestLine FNewest;
    PolylinePlot FPlot;
    QTimer FPlotTimer;
    Probes FProbes;
};

Durations parse(int argc, char *argv[])
{
    Durations d;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            const int rounds = d.rounds;
            d = Durations{milliseconds(1000), milliseconds(300), milliseconds(300), milliseconds(300),
                          milliseconds(300), rounds, 3, milliseconds(300)};
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            d.rounds = std::max(1, std::atoi(argv[++i]));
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
        printReport(session.run());
        return 0;
    });
}

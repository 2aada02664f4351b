// What a run found, and its tables: the rounds of each kind, the figures
// taken from them (median and minimum over the rounds, ratios taken round by
// round), and each target with met or not met.
#pragma once

#include "ProcStat.h"
#include "Summary.h"
#include "WindowRun.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The rates the targets are judged at: no line lost at the first (on an X
// display, in long rounds), and a line's cost against the bare reference at
// the second. The fastest rate is shown for information only: no user
// needs more than USB 2.0 gives, about 13,000 lines a second.
// Under Windows: the sensor's own rate and USB 2.0's, in every setting, and
// the cost against the message-loop reference (MessageLoopPair.h), which
// also runs at the no-loss rates: where it cannot keep up at USB 2.0's, its
// rate is the limit and the program is not judged there.
#if defined(_WIN32)
inline constexpr double kNoLossRates[] = {4762, 13158};
inline constexpr double kCostRates[] = {1000, 4762};
inline constexpr bool kMessageLoopReference = true;
#else
inline constexpr double kNoLossRates[] = {13158, 20000};
inline constexpr double kCostRates[] = {1000, 4500};
inline constexpr bool kMessageLoopReference = false;
#endif

// The no-loss target is stated for two busy cores on an X display, as a
// small machine with another job on it: it is judged where the bench runs
// so (tools/bench.sh --x11 --cores A,B --busy, whose busy loops say so in
// BUSY_LOOPS). Elsewhere its figures are information, and `why` says so.
struct NoLossSetting {
    bool judged;
    std::string why;
};
inline int busyLoops()
{
    const char *loops = std::getenv("BUSY_LOOPS");
    return loops ? std::max(0, std::atoi(loops)) : 0;
}
inline NoLossSetting noLossSetting(const std::string &platform)
{
    if (kMessageLoopReference)
        return {true, ""};
    if (platform != "xcb")
        return {false, "; the target asks for an X display"};
    if (usableCoreCount() != 2 || busyLoops() < 1)
        return {false, "; information: the target asks for two busy cores"};
    return {true, ""};
}

struct RunResults {
    std::string platform;  // the Qt platform plugin: "xcb" on an X display, or "offscreen"
    int rounds = 0;
    std::map<double, std::vector<PacedResult>> paced;  // by rate, one per round
    std::map<double, std::vector<double>> referenceCores;  // bare pair + polyline: whole-process cores, by rate
    std::map<double, std::vector<double>> referenceKeptUp;  // message-loop reference: 1 when it kept up, by rate
    std::map<double, std::vector<double>> referenceRate;    // and the lines/s it handed
    std::vector<double> loopEvent, loopCv;                  // fastest message-loop pairs (Windows): lines/s per round
    std::vector<double> program, spin, cv;                // fastest: lines/s per round
    bool fastestInOrder = true;
    bool pairsInOrder = true;
    std::vector<double> timerLateMs, postedLateMs, closeMs;  // pooled over the rounds
    std::vector<double> paintMs;                             // spectrum scene, paced rounds at camera rates
    double paintedSeconds = 0;
    double peerLinesPerSecond = 0;
    double driverAloneLinesPerSecond = 0;
    MachineTicks ticksBefore, ticksAfter;
};

void printReport(const RunResults &results);

}  // namespace bench

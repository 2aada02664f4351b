/*
 * Runs a feature of the window off and on in alternating rounds and turns the samples into two
 * printed tables with verdicts. runOnOff fills maps keyed by rate with one sample per round, so
 * the on and off runs of a round share an index. That pairing lets printCpu compare each on run
 * with the off run beside it, while printNoLoss counts the rounds that kept up. Each table returns
 * a verdict, which word() reduces to a label.
 */
#include "OnOff.h"

#include "Report.h"
#include "Summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// Pairs by round: element i of both lists must come from the same round. A zero divisor gives 0
// instead of infinity, and the surplus of a longer list is ignored.
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> v;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        v.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return v;
}

void append(std::string &figures, const char *separator, const char *text)
{
    if (!figures.empty())
        figures += separator;
    figures += text;
}

}  // namespace

OnOffDurations parseOnOff(int argc, char *argv[])
{
    OnOffDurations d;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            d.cpu = std::chrono::milliseconds(300);
            d.noLoss = std::chrono::milliseconds(1000);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            // Taking the value advances i, so it isn't read as an option itself. atoi gives 0 for
            // text such as "x", which max raises to 1; a --rounds with nothing after it keeps the
            // default.
            d.rounds = std::max(1, std::atoi(argv[++i]));
        }
    }
    return d;
}

OnOffRounds runOnOff(WindowRun &run, const std::vector<double> &cpuRates, const OnOffDurations &d,
                     const std::function<void(bool on)> &set, const std::function<void(int round)> &afterRound)
{
    OnOffRounds r;
    for (int round = 0; round < d.rounds; ++round) {
        // Round 0 gives {false, true}, so off runs first; round 1 gives {true, false}. The feature
        // was therefore last set on when afterRound runs for an even round, and off for an odd
        // one.
        const bool order[] = {round % 2 == 1, round % 2 == 0};
        for (double rate : cpuRates) {
            for (bool on : order) {
                set(on);
                const PacedResult p = run.paced(rate, d.cpu);
                (on ? r.coresOn : r.coresOff)[rate].push_back(p.cores(p.cpu.process));
            }
        }
        for (double rate : kNoLossRates) {
            for (bool on : order) {
                set(on);
                (on ? r.noLossOn : r.noLossOff)[rate].push_back(run.paced(rate, d.noLoss));
            }
        }
        afterRound(round);
    }
    return r;
}

OnOffVerdict printCpu(const OnOffRounds &r, const char *feature, double maxRatio, const OnOffDurations &d)
{
    std::printf("\nWhole-process CPU at paced rates (spectrum scene), %s off and on in turn, %.1f s each;\n"
                "cores, median (min); ratio on/off round by round, median (min-max)\n",
                feature, d.cpu.count() / 1000.0);
    const std::string off = std::string(feature) + " off", on = std::string(feature) + " on";
    std::printf("  %8s %17s %17s %21s\n", "lines/s", off.c_str(), on.c_str(), "on / off");
    OnOffVerdict v;
    for (const auto &[rate, offRounds] : r.coresOff) {
        const Summary o = summarize(offRounds), n = summarize(r.coresOn.at(rate));
        // The median of the ratios, not the ratio of the medians: on {1.2, 2.2, 1.3} against off
        // {1.0, 2.0, 1.0} gives 1.2, 1.1 and 1.3, so 1.2, where the medians alone would give 1.3.
        const Summary ratio = summarize(ratios(r.coresOn.at(rate), offRounds));
        std::printf("  %8.0f %9.3f (%5.3f) %9.3f (%5.3f) %7.2f (%4.2f-%4.2f)\n", rate, o.median, o.min, n.median,
                    n.min, ratio.median, ratio.min, ratio.max);
        // An empty summary has a median of 0, which would pass the limit, so at least one ratio is
        // required.
        v.met = v.met && ratio.count >= 1 && ratio.median <= maxRatio;
        char text[64];
        std::snprintf(text, sizeof text, "%.0f/s %.2fx", rate, ratio.median);
        append(v.figures, ", ", text);
    }
    return v;
}

OnOffVerdict printNoLoss(const OnOffRounds &r, const char *feature, const std::string &platform,
                         const OnOffDurations &d)
{
    std::printf("\nThe %s on and off in turn, %.1f s rounds: kept up (0 dropped, <= 1 %% of the due lines waiting "
                "at the end)\n", feature, d.noLoss.count() / 1000.0);
    const NoLossSetting setting = noLossSetting(platform);
    OnOffVerdict v{"", true, setting.judged};
    std::string offFigures;
    for (bool on : {true, false}) {
        for (const auto &[rate, rounds] : on ? r.noLossOn : r.noLossOff) {
            int kept = 0;
            uint64_t dropped = 0;
            double waiting = 0;
            std::vector<double> uiPerLine;
            for (const PacedResult &x : rounds) {
                // Seconds to microseconds a line: 0.5 s of UI time over 10000 lines is 50 us. A
                // round that handed over nothing counts as 0.
                uiPerLine.push_back(x.handed ? 1e6 * x.cpu.ui / x.handed : 0);
                kept += x.keptUp();
                // The two maxima are taken separately, so the printed dropped and waiting figures
                // can come from different rounds.
                dropped = std::max(dropped, x.dropped);
                waiting = std::max(waiting, x.due ? 100.0 * x.waiting / x.due : 0.0);
            }
            std::printf("  %s %-3s %8.0f lines/s: %d of %zu; the worst round dropped %llu, %.2f %% waiting; "
                        "UI thread %.1f us a line (median)\n", feature, on ? "on" : "off", rate, kept, rounds.size(),
                        static_cast<unsigned long long>(dropped), waiting, summarize(uiPerLine).median);
            char text[64];
            std::snprintf(text, sizeof text, "%.0f/s %d of %zu", rate, kept, rounds.size());
            append(on ? v.figures : offFigures, ", ", text);
            // Only the on rounds decide. Fewer than five miss the target even when all of them
            // kept up, as with --rounds 3.
            if (on)
                v.met = v.met && rounds.size() >= 5 && kept == static_cast<int>(rounds.size());
        }
    }
    v.figures += "; off: " + offFigures + setting.why;
    return v;
}

// An unjudged target reads n/a whatever met holds.
const char *word(const OnOffVerdict &v) { return !v.judged ? "n/a" : v.met ? "met" : "NOT MET"; }

}  // namespace bench

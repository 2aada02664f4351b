/*
 * Turns the rounds gathered in a RunResults into printed tables and then into verdicts on fixed
 * targets. The print functions and the judges only read the results: they reduce lists of rounds
 * with summarize and print or compare the median, minimum or p99. Program and reference are
 * compared round by round, so entry i of one list must come from the same round as entry i of the
 * other. The judges work their figures out again from the raw rounds and do not depend on the
 * tables having been printed. printReport runs the tables first and then walks the target table.
 */
#include "Report.h"

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <thread>

namespace bench {

namespace {

// Targets; the rates they are judged at are in Report.h.
constexpr double kMaxCostRatio = kMessageLoopReference ? 1.5 : 2;
// Ends in the middle of a sentence: the text in printCost goes on with the polyline part, so the
// two must be changed together.
constexpr const char *kReferenceText =
    kMessageLoopReference
        ? "  reference = a thread handing a 4096-byte line to a thread that runs a Windows message loop\n"
          "  (PostMessage, GetMessage, DispatchMessage; a Win32 event back), plus a\n"
        : "  reference = two std::threads, a condition variable each way, a 4096-byte copy a line, plus a\n";
// These limits are written out again in the names in kTargets, which are plain text and do not
// follow a change made here.
constexpr double kMaxRedrawMedianMs = 0.5;
constexpr double kMaxRedrawP99Ms = 2;
constexpr double kMaxLatencyP99Ms = 20;

// Text beyond 511 characters is cut off. The arguments go through C varargs, so each must match
// its conversion: a std::string has to be passed as c_str(), a size_t as %zu.
std::string format(const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Takes one figure from each round and summarises them, so that a table cell needs only a small
// lambda.
template <class F>
Summary over(const std::vector<PacedResult> &rounds, F figure)
{
    std::vector<double> v;
    for (const PacedResult &r : rounds)
        v.push_back(figure(r));
    return summarize(v);
}

// Pairs the lists by index and stops at the shorter one. A reference of 0 gives 0 instead of a
// division by zero: {3, 4} against {2, 0} gives {1.5, 0}.
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> v;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        v.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return v;
}

// The flags are 1 or 0, so their sum is the number of rounds that kept up; it is a double and is
// printed with %.0f.
double countOf(const std::vector<double> &flags)
{
    double n = 0;
    for (double f : flags)
        n += f;
    return n;
}

// Whole-process cores of the program and of the reference, and their ratio, round by round.
struct CostRatio {
    Summary program, reference, ratio;
};

// A rate that was not run leaves its list empty, and the ratio then has no entries; lineCost
// relies on that count to refuse the target. The ratio's median is that of the per-round ratios,
// not the quotient of the two medians.
CostRatio costRatio(const RunResults &r, double rate)
{
    std::vector<double> program, reference;
    if (auto p = r.paced.find(rate); p != r.paced.end())
        for (const PacedResult &x : p->second)
            program.push_back(x.cores(x.cpu.process));
    if (auto q = r.referenceCores.find(rate); q != r.referenceCores.end())
        reference = q->second;
    return {summarize(program), summarize(reference), summarize(ratios(program, reference))};
}

void printMachine(const RunResults &r)
{
    std::printf("linecam benchmark: Qt %s, platform %s, %u cores online, this process on cores %s (%d)\n", qVersion(),
                r.platform.c_str(), std::thread::hardware_concurrency(), usableCoreList().c_str(), usableCoreCount());
    // Without valid counters at both ends of the run there is no difference to take, so the line
    // on the machine's load is left out.
    if (!r.ticksBefore.valid || !r.ticksAfter.valid)
        return;
    // Share of the growth, not of the totals: busy going from 100 to 150 while the total goes from
    // 1000 to 1200 gives 100 * 50 / 200 = 25 %. If the total did not grow the share is 0, which
    // also avoids dividing by zero.
    auto share = [](uint64_t part, uint64_t before, uint64_t total, uint64_t totalBefore) {
        return total > totalBefore ? 100.0 * (part - before) / (total - totalBefore) : 0.0;
    };
    const CpuTicks &a0 = r.ticksBefore.all, &a1 = r.ticksAfter.all;
    const CpuTicks &u0 = r.ticksBefore.usable, &u1 = r.ticksAfter.usable;
    std::printf("over the run: whole machine busy %.0f %%, steal %.1f %%; this process's cores busy %.0f %%, "
                "steal %.1f %%\n",
                share(a1.busy, a0.busy, a1.total, a0.total), share(a1.steal, a0.steal, a1.total, a0.total),
                share(u1.busy, u0.busy, u1.total, u0.total), share(u1.steal, u0.steal, u1.total, u0.total));
}

void printPaced(const RunResults &r)
{
    std::printf("\nPaced rates: the real window, the camera on its line clock (spectrum scene), %d rounds, "
                "alternating;\nmedian (min) over the rounds. A line counts when it reached the chart before "
                "the round ended.\n", r.rounds);
    std::printf("  %8s %6s %9s %17s %8s %10s %15s %9s %9s %9s\n", "lines/s", "s", "kept up", "handed/s",
                "dropped", "waiting", "process cores", "UI us", "worker us", "other us");
    for (const auto &[rate, rounds] : r.paced) {
        int kept = 0;
        uint64_t dropped = 0;
        double waitingShare = 0;
        for (const PacedResult &x : rounds) {
            kept += x.keptUp();
            // Dropped and waiting keep the worst round, as a median could hide a single bad one.
            dropped = std::max(dropped, x.dropped);
            waitingShare = std::max(waitingShare, x.due ? 100.0 * x.waiting / x.due : 0.0);
        }
        const Summary handed = over(rounds, [](const PacedResult &x) { return x.handedPerSecond(); });
        const Summary cores = over(rounds, [](const PacedResult &x) { return x.cores(x.cpu.process); });
        // Takes a pointer to a member of CpuSplit, so one lambda serves the UI, worker and other
        // columns. CPU seconds become microseconds a line: 0.2 s over 10,000 lines is 20 us. A
        // round that handed no line counts as 0.
        auto perLine = [&](double CpuSplit::*part) {
            return over(rounds, [part](const PacedResult &x) { return x.handed ? 1e6 * (x.cpu.*part) / x.handed : 0; });
        };
        const Summary ui = perLine(&CpuSplit::ui), worker = perLine(&CpuSplit::worker),
                      other = perLine(&CpuSplit::others);
        std::printf("  %8.0f %6.1f %5d of %d %8.0f (%6.0f) %8llu %9.2f%% %7.3f (%5.3f) %9.1f %9.1f %9.1f\n", rate,
                    rounds.empty() ? 0 : rounds.front().seconds, kept, static_cast<int>(rounds.size()), handed.median,
                    handed.min, static_cast<unsigned long long>(dropped), waitingShare, cores.median, cores.min,
                    ui.median, worker.median, other.median);
    }
    std::printf("  (dropped and waiting: the worst round; waiting: lines still in the pipe at the end, %% of those "
                "due;\n   UI/worker/other: CPU us per line handed, medians; other = Qt's own threads)\n");
}

void printCost(const RunResults &r)
{
    std::printf("\nCost of a line against a bare reference at the same rate, side by side in each round:\n%s"
                "  bare QPainter polyline of the same line at 60 Hz; whole-process cores, median (min)\n",
                kReferenceText);
    std::printf("  %8s %17s %17s %21s\n", "lines/s", "program", "reference", "ratio (min-max)");
    // Goes through the target rates, not the measured ones, so a rate without rounds still gets a
    // row.
    for (double rate : kCostRates) {
        const CostRatio c = costRatio(r, rate);
        std::printf("  %8.0f %9.3f (%5.3f) %9.3f (%5.3f) %7.2f (%4.2f-%4.2f)\n", rate, c.program.median,
                    c.program.min, c.reference.median, c.reference.min, c.ratio.median, c.ratio.min, c.ratio.max);
    }
    // Prints nothing when the reference was not run alone. The at() below throws if a rate is
    // missing, so referenceKeptUp must hold every rate that referenceRate holds.
    for (const auto &[rate, rounds] : r.referenceRate) {
        const Summary handed = summarize(rounds);
        std::printf("  the reference alone at %.0f/s: kept up %.0f of %zu, handed %.0f (%.0f) lines/s\n", rate,
                    countOf(r.referenceKeptUp.at(rate)), rounds.size(), handed.median, handed.min);
    }
}

void printFastest(const RunResults &r)
{
    const Summary p = summarize(r.program), s = summarize(r.spin), c = summarize(r.cv);
    // Ratios are taken within a round first: program {10, 20} against pair {10, 40} gives 1 and
    // 0.5. A slowdown that hits both sides of a round then largely cancels out.
    const Summary ps = summarize(ratios(r.program, r.spin)), pc = summarize(ratios(r.program, r.cv));
    std::printf("\nFastest: the camera as fast as lines are read (counter scene), and two bare std::thread pairs\n"
                "handing a ready 4096-byte line over; lines/s, median (min) of %d alternating rounds\n", r.rounds);
    std::printf("  program (the window)          %10.0f (%10.0f)  every line in order: %s\n", p.median, p.min,
                r.fastestInOrder ? "yes" : "no");
    std::printf("  bare spin pair                %10.0f (%10.0f)\n", s.median, s.min);
    std::printf("  bare condition-variable pair  %10.0f (%10.0f)  pairs in order: %s\n", c.median, c.min,
                r.pairsInOrder ? "yes" : "no");
    std::printf("  program / spin pair %.2f (%.2f); program / cv pair %.1f (%.1f)\n", ps.median, ps.min, pc.median,
                pc.min);
    // The message-loop rows appear only when such rounds were run.
    if (!r.loopEvent.empty()) {
        const Summary e = summarize(r.loopEvent), v = summarize(r.loopCv);
        const Summary pe = summarize(ratios(r.program, r.loopEvent));
        std::printf("  message loop (posted message), Win32 event back  %10.0f (%10.0f)\n", e.median, e.min);
        std::printf("  message loop (posted message), cv back           %10.0f (%10.0f)\n", v.median, v.min);
        std::printf("  program / message loop with event %.2f (%.2f)\n", pe.median, pe.min);
    }
    std::printf("  for scale, once: the simulated driver read by a bare thread, no hand-over %.0f lines/s;\n"
                "  the same hand-over with the chart repainted for every line %.0f lines/s\n",
                r.driverAloneLinesPerSecond, r.peerLinesPerSecond);
}

void printLatency(const RunResults &r)
{
    // These lists hold single samples, not one figure a round, which is why p99 and max are shown
    // here and the sample count stands in parentheses.
    const Summary t = summarize(r.timerLateMs), p = summarize(r.postedLateMs), c = summarize(r.closeMs);
    const Summary d = summarize(r.paintMs);
    std::printf("\nWhile streaming as fast as lines are read, pooled over the rounds (ms): median / p99 / max\n");
    std::printf("  %d ms timer, late by        %6.2f / %6.2f / %6.2f  (%zu)\n", 10, t.median, t.p99, t.max, t.count);
    std::printf("  event from another thread  %6.2f / %6.2f / %6.2f  (%zu)\n", p.median, p.p99, p.max, p.count);
    std::printf("  Close Device until joined  %6.2f / %6.2f / %6.2f  (%zu)\n", c.median, c.p99, c.max, c.count);
    std::printf("\nDrawing, spectrum scene at camera rates: %.1f paints/s, one paint %.3f / %.3f / %.3f ms (%zu)\n",
                r.paintedSeconds > 0 ? d.count / r.paintedSeconds : 0, d.median, d.p99, d.max, d.count);
}

// What a target found: its figures as printed, and whether it was met;
// a target whose conditions this run does not give is not judged.
struct Verdict {
    std::string figures;
    bool met;
    // The default lets a judge that can always decide return just the figures and the result, as
    // redraw and responsiveness do.
    bool judged = true;
};

// Met only if every judged rate had at least five rounds and kept up in all of them. One failing
// rate settles it, since met is carried through the loop with "and".
Verdict noLineLost(const RunResults &r)
{
    Verdict v{"", true};
    for (double rate : kNoLossRates) {
        // Past the sensor's own rate, what the bare reference carries is the limit.
        if (const auto ref = r.referenceKeptUp.find(rate); rate != kNoLossRates[0] && ref != r.referenceKeptUp.end() &&
                                                              countOf(ref->second) < ref->second.size()) {
            // Only the reference's figures are added and met is left alone. With the reference at
            // 3 of 5 rounds, this rate neither passes nor fails the target; the first rate in
            // kNoLossRates never takes this path.
            v.figures += format("%s%.0f/s not judged: the reference kept up %.0f of %zu, %.0f lines/s",
                                v.figures.empty() ? "" : ", ", rate, countOf(ref->second), ref->second.size(),
                                summarize(r.referenceRate.at(rate)).median);
            continue;
        }
        const auto found = r.paced.find(rate);
        int kept = 0, rounds = 0;
        if (found != r.paced.end())
            for (const PacedResult &x : found->second) {
                kept += x.keptUp();
                ++rounds;
            }
        // 5 of 5 passes, while 4 of 4 fails for too few rounds. A rate that was not run reads "0
        // of 0" and fails too.
        v.met = v.met && rounds >= 5 && kept == rounds;
        v.figures += format("%s%.0f/s %d of %d", v.figures.empty() ? "" : ", ", rate, kept, rounds);
    }
    // The setting decides for the target as a whole: if it does not fit, the figures are still
    // printed, with the reason after them.
    const NoLossSetting setting = noLossSetting(r.platform);
    v.judged = setting.judged;
    v.figures += setting.why;
    return v;
}

Verdict lineCost(const RunResults &r)
{
    Verdict v{"", true};
    for (double rate : kCostRates) {
        const CostRatio c = costRatio(r, rate);
        // The median over the rounds must be within the limit at every rate; the count guards
        // against passing on too few paired rounds.
        v.met = v.met && c.ratio.count >= 5 && c.ratio.median <= kMaxCostRatio;
        v.figures += format("%s%.0f/s %.2fx", v.figures.empty() ? "" : ", ", rate, c.ratio.median);
    }
    // Without the process's CPU time every ratio reads 0.
    if (!processCpuSeconds()) {
        // A ratio of 0 lies under the limit and would read as met, so the target is withdrawn from
        // judgement here.
        v.judged = false;
        v.figures += "; this system gives no CPU time of the process";
    }
    return v;
}

// Without a single paint the target is not met, whatever the summary of an empty list holds.
Verdict redraw(const RunResults &r)
{
    const Summary d = summarize(r.paintMs);
    return {format("%.3f / %.3f ms", d.median, d.p99),
            d.count > 0 && d.median <= kMaxRedrawMedianMs && d.p99 <= kMaxRedrawP99Ms};
}

Verdict responsiveness(const RunResults &r)
{
    const Summary tl = summarize(r.timerLateMs), pl = summarize(r.postedLateMs), c = summarize(r.closeMs);
    // The timer and the posted event both measure how long the UI thread keeps others waiting, so
    // the worse p99 of the two stands for it.
    const double ui = std::max(tl.p99, pl.p99);
    return {format("%.2f ms, %.2f ms", ui, c.p99),
            tl.count > 0 && c.count > 0 && ui < kMaxLatencyP99Ms && c.p99 < kMaxLatencyP99Ms};
}

// Pairs the printed name with the function that judges it; a new target needs only such a function
// and a line in the table below.
struct Target {
    const char *name;
    Verdict (*judge)(const RunResults &);
};

// Printed in this order. The names repeat rates and limits as text, so they must be kept in step
// with kNoLossRates and the constants above.
constexpr Target kTargets[] = {
#if defined(_WIN32)
    {"1 no line lost at 4,762 and 13,158/s", noLineLost},
    {"2 a line costs <= 1.5x the message-loop reference", lineCost},
#else
    {"1 no line lost at 13,158 and 20,000/s (2 busy cores, X)", noLineLost},
    {"2 a line costs <= 2x the bare reference", lineCost},
#endif
    {"3 one redraw <= 0.5 ms median, <= 2 ms p99", redraw},
    {"4 UI latency p99 < 20 ms, close p99 < 20 ms", responsiveness},
};

}  // namespace

void printReport(const RunResults &r)
{
    printMachine(r);
    printPaced(r);
    printCost(r);
    printFastest(r);
    printLatency(r);
    std::printf("\nTargets (%s, cores %s, busy loops %d)\n", r.platform.c_str(), usableCoreList().c_str(), busyLoops());
    for (const Target &t : kTargets) {
        const Verdict v = t.judge(r);
        // judged is looked at before met, so a target that does not apply shows "n/a" even when
        // its met is false.
        std::printf("  %-56s %-8s %s\n", t.name, !v.judged ? "n/a" : v.met ? "met" : "NOT MET", v.figures.c_str());
    }
}

}  // namespace bench

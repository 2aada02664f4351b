// A feature of the window on against off in the same run, on the real
// window at paced camera rates: the whole process's CPU, and whether every
// line was kept at the no-loss rates. Off first in one round and on first in
// the next, so that a drift in the machine's load falls on both. UI thread.
#pragma once

#include "WindowRun.h"

#include <QAction>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A feature's menu entry, found by its object name below `w`.
inline QAction *entry(const QWidget &w, const QString &name) { return w.findChild<QAction *>(name); }

// Checks or unchecks a checkable entry, as a click on it does.
inline void setChecked(QAction *entry, bool on)
{
    if (entry->isEnabled() && entry->isChecked() != on)
        entry->trigger();
}

struct OnOffDurations {
    std::chrono::milliseconds cpu{2000}, noLoss{10000};
    int rounds = 5;
};

// --quick: short rounds, for a smoke run; --rounds N. Other arguments are
// left to the bench.
OnOffDurations parseOnOff(int argc, char *argv[]);

struct OnOffRounds {
    std::map<double, std::vector<double>> coresOff, coresOn;        // by rate, whole-process cores, one per round
    std::map<double, std::vector<PacedResult>> noLossOn, noLossOff;  // by rate, one per round
};

// `set(on)` turns the feature on or off and lets the window settle;
// `afterRound(round)` runs after each round.
OnOffRounds runOnOff(WindowRun &run, const std::vector<double> &cpuRates, const OnOffDurations &d,
                     const std::function<void(bool on)> &set, const std::function<void(int round)> &afterRound);

struct OnOffVerdict {
    std::string figures;  // as the targets' table prints them
    bool met = true;
    bool judged = true;
};

// The CPU table, `feature` off and on with the ratio round by round; met
// when the median ratio is at most `maxRatio` at every rate.
OnOffVerdict printCpu(const OnOffRounds &r, const char *feature, double maxRatio, const OnOffDurations &d);
// The no-loss table, on and off; met when every round with the feature on
// kept up, judged where the target is stated (noLossSetting).
OnOffVerdict printNoLoss(const OnOffRounds &r, const char *feature, const std::string &platform,
                         const OnOffDurations &d);

const char *word(const OnOffVerdict &v);  // "met", "NOT MET", "n/a"

}  // namespace bench

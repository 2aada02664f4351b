/*
 * Turns two running totals, lines received and redraws of new lines, into rates kept as a corner
 * text. Prepare counts the redraws, while Paced passes both totals to Update and restarts the hold
 * timer, which clears the text once it runs out.
 */
#include "main/chart/tools/ChartRates.h"

#include <QLocale>

#include <cmath>

void TChartRates::Update(quint64 lines, quint64 redraws, qint64 nowNs)
{
    if (!FRunning) {
        FRunning = true;
    } else if (nowNs - FWindowStart >= WINDOW_NS) {
        // Divides by the time that really passed, as a window ends only at the first call after
        // WINDOW_NS: 300 lines in 0.6 s give 500 lines/s.
        const double seconds = static_cast<double>(nowNs - FWindowStart) * 1e-9;
        const QLocale locale;
        FText = tr("%1 lines/s   %2 redraws/s")
                    .arg(locale.toString(std::llround(static_cast<double>(lines - FLines) / seconds)),
                         locale.toString(std::llround(static_cast<double>(redraws - FRedraws) / seconds)));
    } else {
        // Leaves the window's start and totals as they are, so that the window can fill up.
        return;
    }
    FWindowStart = nowNs;
    FLines = lines;
    FRedraws = redraws;
}

void TChartRates::Stop()
{
    FRunning = false;
    FText.clear();
}

void TChartRates::Attach(TChartHost &host, TChartMenu &)
{
    FClock.start();
    FHold.setSingleShot(true);
    FHold.setInterval(HOLD_MS);
    QObject::connect(&FHold, &QTimer::timeout, &FHold, [this, &host] {
        Stop();
        host.Redraw();
    });
}

// At display rate while lines come: a redraw asked for by anything else
// counts as a redraw, but does not move the rates on.
void TChartRates::Paced(TChartHost &host)
{
    Update(host.Line().Received(), FRedrawn, FClock.nsecsElapsed());
    FHold.start();
}

void TChartRates::Prepare(TChartHost &, const TLineMade &made)
{
    if (made.newLine)
        ++FRedrawn;
}

void TChartRates::CornerLines(const TChartHost &, TCornerLines &lines) const { lines.append({FText}); }

void TChartRates::Restart(TChartHost &)
{
    FHold.stop();
    Stop();
}

// When a tool's figures made from the line drawn (statistics, peaks) are
// worked out: while shown, at most a few times a second and only if lines
// came since, or at once when the view or the line's way changes; never at
// every line. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/data/line/LinePipeline.h"
#include "main/view/pace/RedrawPacer.h"

#include <QObject>
#include <QTimer>

class TFiguresPace
{
public:
    // Once, before the first SetShown: the tick asks the host for a redraw
    // when lines came since the figures were last worked out.
    void Attach(TChartHost &host)
    {
        FTick.setInterval(TRedrawPacer::FIGURES_INTERVAL_MS);
        QObject::connect(&FTick, &QTimer::timeout, &FTick, [this, &host] {
            if (FDoneAt == host.Line().Received())
                return;
            FDue = true;
            host.Redraw();
        });
    }

    void SetShown(bool on)
    {
        FShown = on;
        FDue = on;
        if (on)
            FTick.start();
        else
            FTick.stop();
    }
    bool Shown() const { return FShown; }

    // The figures no longer fit what is on show (the view, a setting).
    void Stale() { FDue = FShown; }

    // At a redraw: true when the figures are to be worked out now, which
    // then counts them as done for the lines received so far.
    bool TakeDue(const TChartHost &host, const TLineMade &made)
    {
        FDue = FShown && (FDue || made.remade);
        if (!FDue)
            return false;
        FDue = false;
        FDoneAt = host.Line().Received();
        return true;
    }

private:
    bool FShown = false;
    bool FDue = false;    // to be worked out at the next redraw
    quint64 FDoneAt = 0;  // lines received when last worked out
    QTimer FTick;         // every FIGURES_INTERVAL_MS while shown
};

// The statistics of the line drawn over the pixel range on show: minimum,
// maximum, mean and standard deviation, and how many pixels they cover.
// The pixels counted are those whose index lies within the range,
// ceil(xMin)..floor(xMax), as for the read-out: an edge pixel half in view
// is left out. The standard deviation is the population's (divided by n):
// the pixels on show are the whole of what is described, not a sample.
// UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/chart/tools/FiguresPace.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

class QAction;

struct TLineStatistics {
    int pixels = 0;  // 0: no pixel in range, the rest undefined
    double min = 0, max = 0, mean = 0, sd = 0;
};

// Shown on request (S): the figures in the corner, computed at once for a
// new view or line setting, and anew at each tick while lines come, so
// that the corner's picture is not drawn anew with every redraw.
class TChartStatistics : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartStatistics)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void ViewChanged(TChartHost &host) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;

    static TLineStatistics Of(const std::vector<double> &line, double xMin, double xMax);
    // "min A   max B", "mean C   sd D", "N pixels" on three lines in the
    // user's locale; counts whole when `whole` (the line is raw counts),
    // two decimals otherwise. Empty for no pixel.
    static QString Text(const TLineStatistics &s, bool whole);

private:
    void SetShown(TChartHost &host, bool on);

    QAction *FEntry = nullptr;  // checkable
    TFiguresPace FPace;
    QString FText;
};

// Fit counts to line (F): zooms the counts to the drawn line's min..max
// over the pixels on show, with a margin; the line never rescales the chart
// by itself. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

class TChartFit : public TChartTool
{
public:
    static constexpr double MARGIN = 0.05;  // of the line's span, to either side

    void Attach(TChartHost &host, TChartMenu &menu) override;

private:
    static void Fit(TChartHost &host);
};

// The statistics of the line drawn over the pixel range on show: minimum,
// maximum, mean and standard deviation, and how many pixels they cover.
// The pixels counted are those whose index lies within the range,
// ceil(xMin)..floor(xMax), as for the read-out: an edge pixel half in view
// is left out. The standard deviation is the population's (divided by n):
// the pixels on show are the whole of what is described, not a sample.
// UI thread.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <vector>

struct TLineStatistics {
    int pixels = 0;  // 0: no pixel in range, the rest undefined
    double min = 0, max = 0, mean = 0, sd = 0;
};

class TChartStatistics
{
    Q_DECLARE_TR_FUNCTIONS(TChartStatistics)

public:
    static TLineStatistics Of(const std::vector<double> &line, double xMin, double xMax);
    // "min A   max B", "mean C   sd D", "N pixels" on three lines in the
    // user's locale; counts whole when `whole` (the line is raw counts),
    // two decimals otherwise. Empty for no pixel.
    static QString Text(const TLineStatistics &s, bool whole);
};

// The statistics of a line over a pixel range: minimum, maximum, mean and
// standard deviation, and how many pixels they cover. The pixels counted
// are those whose index lies within the range, ceil(xMin)..floor(xMax), as
// for the read-out: an edge pixel half in view is left out. The standard
// deviation is the population's (divided by n): the pixels on show are the
// whole of what is described, not a sample. A pixel without value (NaN,
// where a ratio has none) is left out and counted apart. Any thread.
#pragma once

#include <vector>

struct TLineStatistics {
    int pixels = 0;  // with a value; 0: none in range, the rest undefined
    int gaps = 0;    // in range without value
    double min = 0, max = 0, mean = 0, sd = 0;

    static TLineStatistics Of(const std::vector<double> &line, double xMin, double xMax);
};

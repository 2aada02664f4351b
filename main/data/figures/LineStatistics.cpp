/*
 * Reduces a line in two passes over the same pixels: the first gathers extremes, sum and number of
 * values, the second the squared distances from the mean, which must be known by then.
 */
#include "main/data/figures/LineStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

TLineStatistics TLineStatistics::Of(const std::vector<double> &line, double xMin, double xMax)
{
    TLineStatistics s;
    // Both ends are held within the line: for 1000 values, -0.5..1000.7 becomes 0..999, and an
    // empty line gives last = -1.
    const int first = std::max(0, static_cast<int>(std::ceil(xMin)));
    const int last = std::min(static_cast<int>(line.size()) - 1, static_cast<int>(std::floor(xMax)));
    if (last < first)
        return s;
    s.min = std::numeric_limits<double>::infinity();
    s.max = -s.min;
    double sum = 0;
    int valued = 0;
    for (int i = first; i <= last; ++i) {
        if (std::isnan(line[i]))
            continue;
        s.min = std::min(s.min, line[i]);
        s.max = std::max(s.max, line[i]);
        sum += line[i];
        ++valued;
    }
    s.gaps = last - first + 1 - valued;
    s.pixels = valued;
    if (valued == 0) {
        s.min = s.max = 0;
        return s;
    }
    s.mean = sum / s.pixels;
    // About the mean, not from the sum of squares: no cancellation on a
    // high, flat line.
    double squares = 0;
    for (int i = first; i <= last; ++i)
        if (!std::isnan(line[i]))
            squares += (line[i] - s.mean) * (line[i] - s.mean);
    s.sd = std::sqrt(squares / s.pixels);
    return s;
}

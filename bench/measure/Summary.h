// Medians, minima and percentiles of a bench's samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Of one figure over the rounds, or of many samples.
struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
    double p99 = 0;
    size_t count = 0;
};

inline Summary summarize(std::vector<double> v)
{
    Summary s;
    s.count = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    // The lower middle of an even count: a median that is a real sample.
    s.median = v[(v.size() - 1) / 2];
    s.min = v.front();
    s.max = v.back();
    // Nearest rank: the value at or below which 99 % of the samples lie.
    const size_t rank = (v.size() * 99 + 99) / 100;
    s.p99 = v[std::clamp<size_t>(rank, 1, v.size()) - 1];
    return s;
}

}  // namespace bench

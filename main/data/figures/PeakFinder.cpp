#include "main/data/figures/PeakFinder.h"

#include "camera/CameraCodes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using UnitCameraDefs::MAX_COUNT;

namespace {

constexpr int kNoiseReach = 16;      // pixels to either side for a peak's own noise
constexpr int kBaseReach = 512;      // pixels a base is looked for, at most, to either side
constexpr double kAreaReach = 1.5;   // FWHMs to either side of the centre
// The median of the absolute steps of white noise is 0.954 of its
// standard deviation (0.6745 of the steps', which are sqrt 2 wider).
constexpr double kStepsToSigma = 1.0 / (0.6745 * 1.41421356);
// The same for second differences, sqrt 6 wider than the noise.
constexpr double kCurvesToSigma = 1.0 / (0.6745 * 2.44948974);

// The median of `values`, which it reorders; 0 for none.
double medianOf(std::vector<double> &values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The noise of line[first..last] from the median of its absolute steps.
double noiseOf(const std::vector<double> &line, int first, int last, std::vector<double> &steps)
{
    steps.clear();
    for (int i = first; i < last; ++i)
        steps.push_back(std::abs(line[i + 1] - line[i]));
    return medianOf(steps) * kStepsToSigma;
}

// The noise around a peak, its own core coreFirst..coreLast left out: the
// median of the absolute second differences there. On a bright top this
// takes in its shot noise and its curvature, so that the top's wiggles make
// no peaks of their own.
double noiseAround(const std::vector<double> &line, int first, int last, int coreFirst, int coreLast,
                   std::vector<double> &steps)
{
    steps.clear();
    for (int i = std::max(first + 1, coreFirst - kNoiseReach); i < std::min(last, coreLast + kNoiseReach + 1); ++i)
        if (i < coreFirst || i > coreLast)
            steps.push_back(std::abs(line[i - 1] - 2 * line[i] + line[i + 1]));
    return medianOf(steps) * kCurvesToSigma;
}

// Where the line falls to `level` walking from `from` by `step` (towards
// `end`), linearly between the pixels; at `end` when it does not before.
double crossing(const std::vector<double> &line, int from, int step, int end, double level)
{
    for (int k = from + step; k != end + step; k += step) {
        if (line[k] <= level) {
            const int inner = k - step;
            const double span = line[inner] - line[k];
            return k + step * -((level - line[k]) / (span > 0 ? span : 1));
        }
    }
    return end;
}

}  // namespace

namespace {

// The peaks among line[first..last], every one of which has a value.
void findIn(const std::vector<double> &line, const std::vector<uint16_t> &raw, int first, int last, double margin,
            double noiseFloor, std::vector<TPeak> &peaks)
{
    std::vector<double> steps;
    steps.reserve(static_cast<size_t>(last - first));
    const double rangeNoise = noiseOf(line, first, last, steps);
    const bool rawKnown = raw.size() == line.size();

    for (int i = first + 1; i < last; ++i) {
        const double top = line[i];
        if (!(top > line[i - 1]) || top < line[i + 1])
            continue;
        // A flat top: from i to j.
        int j = i;
        while (j < last && line[j + 1] == top)
            ++j;
        if (j == last) {
            i = j;
            continue;
        }
        double leftMin = top, rightMin = top;
        for (int k = i - 1; k >= std::max(first, i - kBaseReach) && line[k] <= top; --k)
            leftMin = std::min(leftMin, line[k]);
        for (int k = j + 1; k <= std::min(last, j + kBaseReach) && line[k] <= top; ++k)
            rightMin = std::min(rightMin, line[k]);
        const double base = std::max(leftMin, rightMin);
        const double rise = top - base;
        if (rise <= margin * std::max(rangeNoise, noiseFloor)) {
            i = j;
            continue;
        }
        // Every level above the base is crossed on both sides within the
        // range: each side's lowest point is at or under the base.
        const int coreFirst = static_cast<int>(std::floor(crossing(line, i, -1, first, base + rise / 2)));
        const int coreLast = static_cast<int>(std::ceil(crossing(line, j, +1, last, base + rise / 2)));
        const double ownNoise = noiseAround(line, first, last, coreFirst, coreLast, steps);
        if (rise <= margin * std::max({rangeNoise, ownNoise, noiseFloor})) {
            i = j;
            continue;
        }

        TPeak peak;
        peak.base = base;
        peak.centre = 0.5 * (i + j);
        peak.height = rise;
        peak.topPixel = 0.5 * (i + j);
        peak.top = top;
        // Two equal top pixels: the same parabola through the first, its
        // vertex half way.
        if (j - i <= 1) {
            const double a = line[i - 1] - base, b = rise, c = line[i + 1] - base;
            double shift = 0, height = b;
            if (a > 0 && c > 0) {
                const double la = std::log(a), lb = std::log(b), lc = std::log(c);
                const double curve = la - 2 * lb + lc;
                if (curve < 0) {
                    shift = 0.5 * (la - lc) / curve;
                    height = std::exp(lb - 0.125 * (la - lc) * (la - lc) / curve);
                }
            } else {
                const double curve = a - 2 * b + c;
                if (curve < 0) {
                    shift = 0.5 * (a - c) / curve;
                    height = b - 0.125 * (a - c) * (a - c) / curve;
                }
            }
            shift = std::clamp(shift, -0.5, 0.5);
            peak.centre = i + shift;
            peak.height = std::max(height, b);
        }
        for (int k = i; k <= j && !peak.saturated; ++k)
            peak.saturated = line[k] >= MAX_COUNT || (rawKnown && raw[static_cast<size_t>(k)] == MAX_COUNT);

        const double half = base + peak.height / 2;
        peak.fwhm = crossing(line, j, +1, last, half) - crossing(line, i, -1, first, half);
        const double reach = kAreaReach * peak.fwhm;
        const int from = std::max(first, static_cast<int>(std::ceil(peak.centre - reach)));
        const int to = std::min(last, static_cast<int>(std::floor(peak.centre + reach)));
        for (int k = from; k <= to; ++k)
            peak.area += line[k] - base;
        peaks.push_back(peak);
        i = j;
    }
}

}  // namespace

std::vector<TPeak> PeakFinder::Find(const std::vector<double> &line, const std::vector<uint16_t> &raw, double xMin,
                                    double xMax, double margin, double noiseFloor)
{
    std::vector<TPeak> peaks;
    const int n = static_cast<int>(line.size());
    const int first = std::max(0, static_cast<int>(std::ceil(xMin)));
    const int last = std::min(n - 1, static_cast<int>(std::floor(xMax)));
    // Each run of pixels with a value on its own: a pixel without one (a
    // ratio's) ends a run, as the range's end does.
    for (int from = first; from <= last;) {
        while (from <= last && std::isnan(line[static_cast<size_t>(from)]))
            ++from;
        int to = from;
        while (to + 1 <= last && !std::isnan(line[static_cast<size_t>(to + 1)]))
            ++to;
        if (to - from >= 2)
            findIn(line, raw, from, to, margin, noiseFloor, peaks);
        from = to + 1;
    }
    const auto stronger = [](const TPeak &a, const TPeak &b) { return a.height > b.height; };
    if (peaks.size() > MAX_PEAKS) {
        std::partial_sort(peaks.begin(), peaks.begin() + MAX_PEAKS, peaks.end(), stronger);
        peaks.resize(MAX_PEAKS);
    } else {
        std::sort(peaks.begin(), peaks.end(), stronger);
    }
    return peaks;
}

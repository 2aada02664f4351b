// The peaks of a line within a pixel range, without widgets.
//
// A peak is a local maximum whose height above its local base (the higher
// of the lowest points on either side before the line rises above the top
// again, or the range ends) exceeds the line's noise times a margin. The
// noise is read from the line itself: the median of the absolute steps
// between neighbours over the range, and that of the second differences
// around the peak (its own core left out), the larger of the two, so that
// the shot noise on a bright peak's top makes no peaks of its own.
//
// The centre is the vertex of the parabola through the logarithms of the
// top pixel and its two neighbours above the base: exact on a sampled
// Gaussian at any fractional position, where the plain parabola errs by up
// to a tenth of a pixel. The same parabola gives the height, and the FWHM
// is interpolated linearly where the line crosses half of it on each side.
// A top at the largest count is flagged: its centre and width are not to be
// trusted. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct TPeak {
    double centre = 0;  // pixel, sub-pixel
    double fwhm = 0;    // pixels
    double height = 0;  // counts above the base, at the fitted top
    double area = 0;    // counts x pixels above the base, within 1.5 FWHM of the centre
    double base = 0;    // counts
    // The line's own top, where it is drawn: its highest pixel (a flat
    // top's middle) and its value there, which the fitted top may exceed.
    double topPixel = 0;
    double top = 0;
    bool saturated = false;
};

namespace PeakFinder {

inline constexpr int MAX_PEAKS = 20;
// The sensitivity steps: the margin over the noise, least sensitive first.
inline constexpr std::array<double, 4> MARGINS{24, 14, 9, 6};
inline constexpr int DEFAULT_STEP = 1;

// The peaks of `line` among pixels ceil(xMin)..floor(xMax), strongest
// first, at most MAX_PEAKS; `raw` (the camera's line, may be empty) tells
// which tops are saturated. `margin` is one of MARGINS; the noise is taken
// as at least `noiseFloor` (in the line's quantity: a line of whole counts
// without noise still has them). A pixel without value (NaN) belongs to
// no peak: each run of pixels between such is searched on its own.
inline constexpr double NOISE_FLOOR = 0.5;  // counts
std::vector<TPeak> Find(const std::vector<double> &line, const std::vector<uint16_t> &raw, double xMin, double xMax,
                        double margin, double noiseFloor = NOISE_FLOOR);

}  // namespace PeakFinder

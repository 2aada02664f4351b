/*
 * Searches for an exposure by a loop of reading, judging and setting. Line skips stale lines, sums
 * the fresh ones and passes the brightest mean to Next, which decides from its arguments alone. On
 * a Set the caller changes the camera and calls Sent, which adopts FPending and starts the wait
 * for fresh lines; on an End the fit has stopped running.
 */
#include "main/data/line/ExposureFit.h"

#include "camera/CameraCodes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFull = UnitCameraDefs::MAX_COUNT;
constexpr qint64 kNsPerUs = 1000;

}  // namespace

void TExposureFit::Start(uint32_t exposureUs, int averaging, std::vector<double> dark, qint64 nowNs)
{
    FRunning = true;
    FExposure = exposureUs;
    FAveraging = std::max(1, averaging);
    FSteps = 0;
    FDark = std::move(dark);
    FSkip = SKIP_LINES;
    FNotBeforeNs = nowNs;
    FRead = 0;
    FSum.clear();
}

void TExposureFit::Wait(qint64 nowNs, uint32_t previousUs)
{
    FSkip = SKIP_LINES;
    // A line begun just before the set may still take the whole previous exposure, so the wait is
    // measured by that and not by the new one.
    FNotBeforeNs = nowNs + static_cast<qint64>(previousUs) * kNsPerUs;
    FRead = 0;
    FSum.clear();
}

void TExposureFit::Sent(qint64 nowNs)
{
    // The old exposure is kept before FPending replaces it, because Wait needs it.
    const uint32_t previous = FExposure;
    FExposure = FPending;
    ++FSteps;
    Wait(nowNs, previous);
}

TExposureFit::TStep TExposureFit::Next(uint32_t exposureUs, double brightest, double darkLevel)
{
    TStep step;
    step.brightest = brightest;
    // Half a count of slack lets a mean that would round to full scale count as saturated.
    const bool saturated = brightest >= kFull - 0.5;
    if (!saturated && brightest >= LOW * kFull && brightest <= HIGH * kFull) {
        step.what = TStep::End;
        step.end = TEnd::Fits;
        return step;
    }
    double factor = SATURATED_FACTOR;
    if (!saturated) {
        const double above = brightest - darkLevel;
        const double wanted = TARGET * kFull - darkLevel;
        // The count above the dark is taken as proportional to exposure. At 0.2 of full scale over
        // a dark of 0.1, the factor is (0.8 - 0.1) / (0.2 - 0.1) = 7, so 1000 µs becomes 7000.
        factor = above > 0 && wanted > 0 ? std::clamp(wanted / above, 1 / MAX_FACTOR, MAX_FACTOR) : MAX_FACTOR;
    }
    const double next = std::clamp(std::round(exposureUs * factor), double(MIN_US), double(MAX_US));
    const uint32_t exposure = static_cast<uint32_t>(next);
    // An unchanged exposure means a limit holds it: saturated at 10 µs, 2.5 rounds to 3 and is
    // clamped back to 10.
    if (exposure == exposureUs) {
        step.what = TStep::End;
        step.end = factor > 1 ? TEnd::AtLongest : saturated ? TEnd::SaturatedAtShortest : TEnd::AtShortest;
        return step;
    }
    step.what = TStep::Set;
    step.exposure = exposure;
    return step;
}

TExposureFit::TStep TExposureFit::Line(const uint16_t *counts, int n, qint64 nowNs)
{
    TStep step;
    if (!FRunning || n <= 0)
        return step;
    // Both conditions must pass, the count of lines and the time; lines that come too early use up
    // the count as well.
    if (FSkip > 0 || nowNs < FNotBeforeNs) {
        FSkip = std::max(0, FSkip - 1);
        return step;
    }
    if (FSum.size() != static_cast<size_t>(n))
        FSum.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        FSum[static_cast<size_t>(i)] += counts[i];
    if (++FRead < FAveraging)
        return step;
    const auto top = std::max_element(FSum.begin(), FSum.end());
    const size_t at = static_cast<size_t>(top - FSum.begin());
    const double brightest = *top / FRead;
    // The dark is read at the brightest pixel itself, and is 0 where the dark has no such pixel.
    step = Next(FExposure, brightest, at < FDark.size() ? FDark[at] : 0);
    // FSteps counts the sets already sent, so the line after the last allowed one is still judged
    // and may fit.
    if (step.what == TStep::Set && FSteps >= MAX_STEPS) {
        step.what = TStep::End;
        step.end = TEnd::TooManySteps;
    }
    if (step.what == TStep::End)
        FRunning = false;
    else
        FPending = step.exposure;
    FRead = 0;
    FSum.clear();
    return step;
}

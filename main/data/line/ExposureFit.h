// Fit exposure: steps the exposure time until the brightest pixel of the
// line (of the mean of the line's averaging, while averaging) lies within
// LOW..HIGH of full scale, aiming at TARGET. Each step scales the exposure
// by how far the brightest count above the dark level lies from the
// target's (at most by MAX_FACTOR a step; by SATURATED_FACTOR down from a
// saturated line, whose true brightness is unknown), within MIN_US..MAX_US.
// After each set it waits for a line taken at the new exposure: it skips
// the lines that may have been under way (SKIP_LINES, and any that came
// within the old exposure of the set), then reads as many as the averaging
// takes. It ends when the line fits, when the exposure would pass a limit
// it stands at, when saturated at the shortest exposure, or after
// MAX_STEPS sets. Widget-free; UI thread.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

class TExposureFit
{
public:
    static constexpr double TARGET = 0.8;  // of full scale
    static constexpr double LOW = 0.7, HIGH = 0.9;
    static constexpr uint32_t MIN_US = 10;
    static constexpr uint32_t MAX_US = 1'000'000;  // longer lines make a fit a matter of minutes
    static constexpr double MAX_FACTOR = 100;
    static constexpr double SATURATED_FACTOR = 0.25;
    static constexpr int MAX_STEPS = 8;
    static constexpr int SKIP_LINES = 2;

    enum class TEnd {
        Fits,                 // the brightest pixel within LOW..HIGH
        AtLongest,            // too dim at MAX_US
        AtShortest,           // too bright at MIN_US
        SaturatedAtShortest,  // saturated at MIN_US
        TooManySteps,         // MAX_STEPS sets and still outside
        Stopped,              // Stop asked
    };
    // What to do after a line.
    struct TStep {
        enum { Wait, Set, End } what = Wait;
        uint32_t exposure = 0;  // Set: the exposure to send, µs
        TEnd end = TEnd::Fits;  // End: why
        double brightest = 0;   // of the line read, counts (End, Set)
    };

    // The camera's exposure now (µs), the lines the averaging takes (1 for
    // none) and the dark at each pixel (empty for none: a dark level of 0).
    // Reading starts with the next line but for SKIP_LINES.
    void Start(uint32_t exposureUs, int averaging, std::vector<double> dark, qint64 nowNs);
    void Stop() { FRunning = false; }
    bool Running() const { return FRunning; }
    uint32_t Exposure() const { return FExposure; }
    int Steps() const { return FSteps; }

    // Each line as it came, at `nowNs` on a monotonic clock. A Set is to be
    // sent at once, then Sent called.
    TStep Line(const uint16_t *counts, int n, qint64 nowNs);
    void Sent(qint64 nowNs);

    // The step from a line at `exposureUs` whose brightest pixel reads
    // `brightest` counts over a dark level of `darkLevel` at that pixel.
    static TStep Next(uint32_t exposureUs, double brightest, double darkLevel);

private:
    void Wait(qint64 nowNs, uint32_t previousUs);

    bool FRunning = false;
    uint32_t FExposure = 0;
    uint32_t FPending = 0;  // the Set asked for, until Sent
    int FAveraging = 1;
    int FSteps = 0;
    std::vector<double> FDark;
    int FSkip = 0;               // lines still to skip
    qint64 FNotBeforeNs = 0;     // lines before this came under the old exposure
    int FRead = 0;               // lines summed
    std::vector<double> FSum;    // their sum, pixel by pixel
};

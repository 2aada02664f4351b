/*
 * Keeps a running sum of the newest lines so that a mean costs one pass, however many lines it
 * covers. The ring has room for MAX_LINES whatever the number averaged, which lets SetLines change
 * that number and Rebuild the sum from lines already held. Add relies on the ring and the pixel
 * count that Restart sets up.
 */
#include "main/data/line/LineAverage.h"

#include <algorithm>
#include <cstring>

void TLineAverage::SetLines(int lines, const std::vector<uint16_t> &newest)
{
    lines = std::clamp(lines, 1, MAX_LINES);
    const int before = FLines;
    FLines = lines;
    if (lines == 1) {
        FRing = {};
        FSum = {};
        // The ring is emptied here, so leaving 1 again has to go through Restart.
        FHeld = 0;
    } else if (before == 1 || FPixels != newest.size()) {
        Restart(newest);
    } else {
        // Going from 8 lines to 4 keeps the older ones in the ring, so going back to 8 can use
        // them again.
        Rebuild();
    }
}

void TLineAverage::Restart(const std::vector<uint16_t> &newest)
{
    if (FLines == 1)
        return;
    FPixels = newest.size();
    FRing.assign(static_cast<size_t>(MAX_LINES) * FPixels, 0);
    FSum.assign(FPixels, 0);
    FHeld = 0;
    FNext = 0;
    Add(newest.data());
}

// The sum wraps modulo 2^32 on the way, but the sum it ends on fits.
void TLineAverage::Add(const uint16_t *line)
{
    uint16_t *slot = FRing.data() + static_cast<size_t>(FNext) * FPixels;
    uint32_t *sum = FSum.data();
    if (FHeld >= FLines) {
        // The line leaving the average lies FLines slots behind the next one, and MAX_LINES keeps
        // the remainder from going negative.
        const int oldest = (FNext - FLines + MAX_LINES) % MAX_LINES;
        const uint16_t *old = FRing.data() + static_cast<size_t>(oldest) * FPixels;
        for (size_t i = 0; i < FPixels; ++i)
            sum[i] += uint32_t(line[i]) - uint32_t(old[i]);
    } else {
        for (size_t i = 0; i < FPixels; ++i)
            sum[i] += line[i];
    }
    // Copied only after the subtraction: when FLines equals MAX_LINES, the oldest line is in this
    // very slot.
    std::memcpy(slot, line, FPixels * sizeof(uint16_t));
    FNext = (FNext + 1) % MAX_LINES;
    FHeld = std::min(FHeld + 1, MAX_LINES);
}

void TLineAverage::Rebuild()
{
    std::fill(FSum.begin(), FSum.end(), 0u);
    // k = 1 is the newest line, just behind FNext.
    for (int k = 1; k <= Held(); ++k) {
        const uint16_t *line = FRing.data() + static_cast<size_t>((FNext - k + MAX_LINES) % MAX_LINES) * FPixels;
        for (size_t i = 0; i < FPixels; ++i)
            FSum[i] += line[i];
    }
}

void TLineAverage::Mean(std::vector<double> &out) const
{
    out.resize(FPixels);
    const double scale = 1.0 / std::max(1, Held());  // exact for a power of two
    for (size_t i = 0; i < FPixels; ++i)
        out[i] = FSum[i] * scale;
}

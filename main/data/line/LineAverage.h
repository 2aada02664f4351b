// The running mean of the last N lines: a ring of the last MAX_LINES
// lines and a running sum per pixel, so that a line costs one pass over
// its pixels (the sum takes the new line and lets go of the one N lines
// before), with no allocation and no division. The ring and the sums are
// held only while N > 1; with N = 1 nothing is kept and Add is never due.
// UI thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TLineAverage
{
public:
    // The user's choices of N, the last the most the ring holds.
    static constexpr std::array<int, 5> CHOICES{1, 4, 16, 64, 256};
    static constexpr int MAX_LINES = CHOICES.back();

    int Lines() const { return FLines; }
    bool On() const { return FLines > 1; }
    // Lines the mean is over now: N once N lines came, fewer before.
    int Held() const { return std::min(FHeld, FLines); }

    // Averages over the last `lines` (1..MAX_LINES) from now on, `newest`
    // being the line that came last. From 1 the mean starts at `newest`;
    // from one N to another it is rebuilt at once from the lines the ring
    // already holds; to 1 the ring is let go.
    void SetLines(int lines, const std::vector<uint16_t> &newest);
    // While On: starts anew from `newest` alone, for a new line.
    void Restart(const std::vector<uint16_t> &newest);
    // Every line while On: `line` has the length given to SetLines.
    void Add(const uint16_t *line);
    // The mean per pixel into `out` (resized to the line's length).
    void Mean(std::vector<double> &out) const;

private:
    void Rebuild();

    int FLines = 1;
    int FHeld = 0;     // lines in the ring, at most MAX_LINES
    int FNext = 0;     // the ring's slot for the next line
    std::size_t FPixels = 0;
    std::vector<uint16_t> FRing;  // MAX_LINES lines of FPixels, slot after slot
    std::vector<uint32_t> FSum;   // per pixel: the last Held() lines; 256 x 65535 fits in 32 bits
};

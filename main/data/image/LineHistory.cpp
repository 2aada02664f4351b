/*
 * Keeps the newest lines in one flat block, overwriting the oldest slot once the ring is full.
 */
#include "main/data/image/LineHistory.h"

#include <algorithm>
#include <cstring>

TLineHistory::TLineHistory(int capacity) { Reset(capacity); }

void TLineHistory::Reset(int capacity)
{
    FCapacity = std::max(1, capacity);
    FCounts.assign(static_cast<size_t>(FCapacity) * LINE, 0);
    FTimes.assign(static_cast<size_t>(FCapacity), 0);
    FNewest = -1;
    FCount = 0;
    FTotal = 0;
}

// A short line is completed from Line(0), which is still the line before because FNewest moves
// only after the copying. The first line since a Reset has none before it and is filled with
// zeros.
void TLineHistory::Push(const uint16_t *counts, int n, qint64 timeNs)
{
    n = std::clamp(n, 0, LINE);
    // FNewest starts at -1, so the first line lands in slot 0.
    const int slot = (FNewest + 1) % FCapacity;
    uint16_t *to = FCounts.data() + static_cast<size_t>(slot) * LINE;
    std::memcpy(to, counts, static_cast<size_t>(n) * sizeof(uint16_t));
    if (n < LINE) {
        if (FCount > 0)
            std::memcpy(to + n, Line(0) + n, static_cast<size_t>(LINE - n) * sizeof(uint16_t));
        else
            std::fill(to + n, to + LINE, uint16_t(0));
    }
    FTimes[static_cast<size_t>(slot)] = timeNs;
    FNewest = slot;
    FCount = std::min(FCount + 1, FCapacity);
    ++FTotal;
}

// A ring of whole lines, NUMBER_OF_PIXELS counts each, with the time each
// one came: the newest `Capacity()` lines, older ones dropping off. Its
// memory is taken once, when it is made or Reset, so that adding a line
// is a copy and nothing more. UI thread.
#pragma once

#include "camera/CameraCodes.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

class TLineHistory
{
public:
    explicit TLineHistory(int capacity);

    // Empties the ring and gives it room for `capacity` lines.
    void Reset(int capacity);
    // Copies counts[0..n-1] in as the newest line (n is cut to the line's
    // length); the pixels past n keep the line before's counts, as the
    // chart's line does. `timeNs` from a monotonic clock.
    void Push(const uint16_t *counts, int n, qint64 timeNs);

    int Capacity() const { return FCapacity; }
    int Count() const { return FCount; }      // lines held, up to Capacity()
    quint64 Total() const { return FTotal; }  // lines pushed since the last Reset
    // `ago` = 0 is the newest; valid for ago < Count().
    const uint16_t *Line(int ago) const { return FCounts.data() + static_cast<size_t>(Slot(ago)) * LINE; }
    qint64 Time(int ago) const { return FTimes[static_cast<size_t>(Slot(ago))]; }
    // The bytes it holds.
    size_t Bytes() const { return FCounts.capacity() * sizeof(uint16_t) + FTimes.capacity() * sizeof(qint64); }

    static constexpr int LINE = UnitCameraDefs::NUMBER_OF_PIXELS;  // counts a line

private:
    int Slot(int ago) const { return (FNewest - ago + FCapacity) % FCapacity; }

    std::vector<uint16_t> FCounts;  // FCapacity lines of LINE counts
    std::vector<qint64> FTimes;     // ns, one per line
    int FCapacity = 0;
    int FNewest = -1;  // slot of the newest line
    int FCount = 0;
    quint64 FTotal = 0;
};

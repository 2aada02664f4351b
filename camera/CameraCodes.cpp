// The value codes that need no Qt: raw driver values to positions and
// numbers, and back.

#include "CameraCodes.h"

#include <algorithm>

namespace UnitCameraDefs {

int modeIndexFromByte(uint8_t mode)
{
    const unsigned index = mode & 3u;
    return index < MODE_ENTRIES.size() ? int(index) : -1;
}

uint8_t modeByteFromIndex(int index)
{
    return static_cast<uint8_t>(index);
}

int flipStartTag(int tag)
{
    return ~tag & 1;
}

static_assert(FULL_SCALE_ENTRIES.size() == 2, "one bit selects the full scale");

int fullScaleIndexFromWord(uint16_t word)
{
    return (word >> FULL_SCALE_BIT) & 1;
}

uint16_t fullScaleWordFromIndex(int index)
{
    // Only the full-scale bit may ever be set in the word sent.
    return static_cast<uint16_t>((static_cast<unsigned>(index) & 1u) << FULL_SCALE_BIT);
}

double gainFromCode(int code)
{
    // In double from the start: no integer division, no overflow for any int.
    return 6.0 / (((GAIN_CODE_MAX - double(code)) / GAIN_CODE_MAX) * 5.0 + 1.0);
}

float gainFromCameraCode(uint16_t code)
{
    // Codes above 63 arrive from a 16-bit register; past 75 the formula
    // turns negative, which the "not at least 1" rule catches like NaN.
    const float gain = static_cast<float>(gainFromCode(code));
    if (!(gain >= float(GAIN_MIN)))
        return float(GAIN_MIN);
    return std::min(gain, float(GAIN_MAX));
}

uint16_t offsetCodeFromPosition(int position)
{
    // A position beyond the slider's range would carry into the sign bit;
    // it means the end of the range instead.
    const int p = std::clamp(position, OFFSET_POSITION_MIN, OFFSET_POSITION_MAX);
    const auto magnitude = static_cast<uint16_t>(p < 0 ? -p : p);
    return p < 0 ? uint16_t(magnitude | OFFSET_SIGN_BIT) : magnitude;
}

int offsetPositionFromCode(uint16_t code)
{
    const int magnitude = code & OFFSET_MAGNITUDE_MASK;
    return (code & OFFSET_SIGN_BIT) ? -magnitude : magnitude;
}

float offsetMillivolts(int position)
{
    const float mv = static_cast<float>(position * OFFSET_MV_PER_STEP);
    if (!(mv >= -OFFSET_MV_LIMIT))
        return -OFFSET_MV_LIMIT;
    return std::min(mv, OFFSET_MV_LIMIT);
}

}  // namespace UnitCameraDefs

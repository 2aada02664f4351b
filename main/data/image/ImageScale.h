// What the image's 16-bit codes stand for. Its rows, its colour table and
// its levels work in codes: the raw counts themselves, or the values of
// the line's quantity (a ratio to a reference) over that quantity's full
// range, code 1 at its minimum and VALUE_CODES - 1 at its maximum, code 0
// for a pixel without value (drawn as the minimum), and the code above
// them kept for a pixel saturated in the raw row, so that the saturation's
// mark still finds it. Widget-free; any thread.
#pragma once

#include "camera/CameraCodes.h"
#include "main/data/line/LineQuantity.h"

#include <QString>

#include <cstdint>

class TImageScale
{
public:
    static constexpr int SATURATED_CODE = UnitCameraDefs::MAX_COUNT;
    static constexpr int NO_VALUE_CODE = 0;
    static constexpr int VALUE_CODES = SATURATED_CODE;  // 1..VALUE_CODES - 1 for values

    // The raw counts.
    TImageScale() = default;
    // The values of `quantity`; counts (of any kind) stay the raw counts.
    explicit TImageScale(const TLineQuantity &quantity);

    bool Counts() const { return FCounts; }
    const TLineQuantity &Quantity() const { return FQuantity; }
    // What `code` stands for; the minimum for NO_VALUE_CODE, which
    // NoValue tells apart.
    double Value(int code) const;
    bool NoValue(int code) const { return !FCounts && code == NO_VALUE_CODE; }
    // The nearest code of `value`, clamped to the value codes.
    int Code(double value) const;
    // The decimals a level needs: as many as one code's step of value
    // shows, up to the quantity's own; 0 for counts.
    int LevelDecimals() const;
    // "count", or the quantity's name in lower case, for a read-out.
    QString Name() const;
    // `value` on screen (NumberText::Screen) with `decimals`.
    static QString Text(double value, int decimals);

    // A raw row of n counts, given as its values (what the line's way makes
    // of it), into codes: a value without number (NaN) takes NO_VALUE_CODE,
    // a saturated raw count SATURATED_CODE. One pass.
    void Codes(const uint16_t *raw, const double *values, uint16_t *codes, int n) const;

    bool operator==(const TImageScale &) const = default;

private:
    bool FCounts = true;
    TLineQuantity FQuantity = TLineQuantity::Counts(0, false);
    double FScale = 1;  // codes a unit of value
};

/*
 * Converts between a quantity's values and the 16-bit codes the image is drawn from, one at a time
 * or a row at once. Value and Code are inverses up to rounding and clamping, and Codes applies the
 * same mapping in bulk. All of them rest on FQuantity.min and FScale, so a change to the code
 * layout has to be made in each.
 */
#include "main/data/image/ImageScale.h"

#include "main/data/WidePasses.h"
#include "main/data/figures/NumberText.h"

#include <algorithm>
#include <cmath>

// The span from code 1 to VALUE_CODES - 1 is VALUE_CODES - 2 steps, hence the scale. An empty
// range takes 1, which avoids a division by zero.
TImageScale::TImageScale(const TLineQuantity &quantity)
    : FCounts(quantity.kind == TQuantityKind::Counts), FQuantity(quantity),
      FScale(quantity.max > quantity.min ? (VALUE_CODES - 2) / (quantity.max - quantity.min) : 1)
{
}

double TImageScale::Value(int code) const
{
    if (FCounts)
        return code;
    return FQuantity.min + (std::clamp(code, 1, VALUE_CODES - 1) - 1) / FScale;
}

int TImageScale::Code(double value) const
{
    // NaN is caught first because it would pass through the clamps and reach lround, whose result
    // for it is unspecified.
    if (std::isnan(value))
        return FCounts ? 0 : NO_VALUE_CODE;
    if (FCounts)
        return static_cast<int>(std::lround(std::clamp(value, 0.0, double(UnitCameraDefs::MAX_COUNT))));
    return 1 + static_cast<int>(std::lround(std::clamp((value - FQuantity.min) * FScale, 0.0, VALUE_CODES - 2.0)));
}

int TImageScale::LevelDecimals() const
{
    if (FCounts)
        return 0;
    // One code spans 1 / FScale of value: a step of 0.004 gives 2.4, rounded up to 3 decimals,
    // while a step of 1 or more needs none.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(1 / FScale))), 0, FQuantity.decimals);
}

QString TImageScale::Name() const
{
    return FCounts ? QCoreApplication::translate("TLineScanImage", "count") : FQuantity.name.toLower();
}

QString TImageScale::Text(double value, int decimals) { return NumberText::Screen(value, decimals); }

namespace {

WIDE_PASS_INLINE void toCodes(const uint16_t *raw, const double *values, uint16_t *codes, int n, double min,
                              double scale)
{
    constexpr double top = TImageScale::VALUE_CODES - 1, none = TImageScale::NO_VALUE_CODE;
    constexpr double saturatedRaw = UnitCameraDefs::MAX_COUNT, saturatedCode = TImageScale::SATURATED_CODE;
    // Selects between doubles, which the compiler makes into vector
    // compares and masks: on a noisy ratio the values, and the gaps, fall
    // at random, and the branches of std::min and std::max cost six times
    // the rest of the pass.
    for (int i = 0; i < n; ++i) {
        // The 1.5 is the offset of code 1 plus a half, so that the truncating cast below rounds to
        // nearest: the minimum gives 1.5 and so code 1.
        const double c = (values[i] - min) * scale + 1.5;
        const double low = c > 1.0 ? c : 1.0;
        const double clamped = low < top ? low : top;
        // Only NaN differs from itself, so this picks out the gaps. Saturation is tested after it
        // and wins even where the value is NaN.
        const double code = c == c ? clamped : none;
        codes[i] = static_cast<uint16_t>(static_cast<int>(raw[i] == saturatedRaw ? saturatedCode : code));
    }
}

// Calls the one shared loop, so that a change to the mapping reaches both paths Codes chooses
// between.
WIDE_PASS_AVX2 void toCodesAvx2(const uint16_t *raw, const double *values, uint16_t *codes, int n, double min,
                                double scale)
{
    toCodes(raw, values, codes, n, min, scale);
}

}  // namespace

void TImageScale::Codes(const uint16_t *raw, const double *values, uint16_t *codes, int n) const
{
    if (WidePasses::Avx2())
        toCodesAvx2(raw, values, codes, n, FQuantity.min, FScale);
    else
        toCodes(raw, values, codes, n, FQuantity.min, FScale);
}

#include "main/data/image/ImageScale.h"

#include "main/data/figures/NumberText.h"

#include <algorithm>
#include <cmath>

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
    return std::clamp(static_cast<int>(std::ceil(-std::log10(1 / FScale))), 0, FQuantity.decimals);
}

QString TImageScale::Name() const
{
    return FCounts ? QCoreApplication::translate("TLineScanImage", "count") : FQuantity.name.toLower();
}

QString TImageScale::Text(double value, int decimals) { return NumberText::Screen(value, decimals); }

void TImageScale::Codes(const uint16_t *raw, const double *values, uint16_t *codes, int n) const
{
    const double min = FQuantity.min, scale = FScale, top = VALUE_CODES - 1;
    // Without branches: on a noisy ratio the gaps fall at random.
    for (int i = 0; i < n; ++i) {
        const double c = (values[i] - min) * scale + 1.5;
        // std::max(1, NaN) is 1; the mask then makes it NO_VALUE_CODE.
        const int code = static_cast<int>(std::min(std::max(1.0, c), top)) & -static_cast<int>(!std::isnan(c));
        const int saturated = -static_cast<int>(raw[i] == UnitCameraDefs::MAX_COUNT);
        codes[i] = static_cast<uint16_t>((code & ~saturated) | (SATURATED_CODE & saturated));
    }
}

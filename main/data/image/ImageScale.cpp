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
    for (int i = 0; i < n; ++i) {
        // NaN fails both comparisons and so lands on NO_VALUE_CODE.
        const double c = (values[i] - min) * scale + 1.5;
        const double clamped = c >= 1 ? std::min(c, top) : std::isnan(c) ? NO_VALUE_CODE : 1;
        codes[i] = raw[i] == UnitCameraDefs::MAX_COUNT ? uint16_t(SATURATED_CODE) : static_cast<uint16_t>(clamped);
    }
}

/*
 * Builds the four descriptions that the pipeline and its stages hand to readers of the line, each
 * with its own range and decimals.
 */
#include "main/data/line/LineQuantity.h"

#include "camera/CameraCodes.h"

namespace {

constexpr double kCountsMax = UnitCameraDefs::COUNTS_AXIS_MAX;
constexpr int kFractionDecimals = 2;  // % and flat field
constexpr int kAbsorbanceDecimals = 4;

}  // namespace

TLineQuantity TLineQuantity::Counts(int decimals, bool belowZero)
{
    // The values go by position, so their order must follow the struct's fields. An empty unit
    // makes Title() the bare name.
    return {TQuantityKind::Counts, tr("Counts"), {}, QStringLiteral("Counts"), belowZero ? -kCountsMax : 0,
            kCountsMax, decimals};
}

TLineQuantity TLineQuantity::FlatField(bool belowZero)
{
    // The ratio is scaled back by the reference's mean, hence counts as the unit and the counts'
    // range.
    return {TQuantityKind::FlatField, tr("Flat field"), tr("counts"), QStringLiteral("Flat field"),
            belowZero ? -kCountsMax : 0, kCountsMax, kFractionDecimals};
}

TLineQuantity TLineQuantity::Transmittance()
{
    return {TQuantityKind::Transmittance, tr("Transmittance"), QStringLiteral("%"),
            QStringLiteral("Transmittance (%)"), TRANSMITTANCE_MIN, TRANSMITTANCE_MAX, kFractionDecimals};
}

TLineQuantity TLineQuantity::Absorbance()
{
    return {TQuantityKind::Absorbance, tr("Absorbance"), {}, QStringLiteral("Absorbance"), ABSORBANCE_MIN,
            ABSORBANCE_MAX, kAbsorbanceDecimals};
}

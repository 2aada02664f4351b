/*
 * Describes each of four kinds of line by its kind, translated name, unit, untranslated text,
 * lowest and highest value and decimals. The flags change the numbers alone, never the kind or the
 * texts.
 */
#include "main/data/LineQuantity.h"

#include "camera/CameraCodes.h"

namespace {

constexpr double kCountsMax = UnitCameraDefs::COUNTS_AXIS_MAX;
constexpr int kFractionDecimals = 2;  // a mean, a count less a dark, % and flat field
constexpr int kAbsorbanceDecimals = 4;

}  // namespace

TLineQuantity TLineQuantity::Counts(bool whole, bool belowZero)
{
    // With whole false and belowZero true the range is -kCountsMax to kCountsMax with two
    // decimals, as a count less a dark needs.
    return {TQuantityKind::Counts, tr("Counts"), {}, QStringLiteral("Counts"), belowZero ? -kCountsMax : 0,
            kCountsMax, whole ? 0 : kFractionDecimals};
}

TLineQuantity TLineQuantity::FlatField(bool belowZero)
{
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

/*
 * Maps each camera count to a colour by table lookup and derives display levels from a histogram.
 * TColourMap::Set puts the levels in order and, when something changed, calls Build, which fills
 * the table through At from the chosen palette's 256 entries. The palettes are built on the first
 * call of Colours and shared by every map. TAutoLevels is independent of the map: it turns filled
 * bins into a pair of levels that a caller can hand to Set.
 */
#include "main/image/ColourMap.h"

#include "camera/CameraCodes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using UnitCameraDefs::MAX_COUNT;

namespace {

constexpr int kCounts = MAX_COUNT + 1;

// The false-colour palette's path in Oklab: lightness and hue (degrees) at
// its two ends, and the chroma it keeps where the sRGB gamut allows.
constexpr double kDarkL = 0.18, kLightL = 0.96;
// The last hue is past 360 on purpose: 470 is 110 degrees reached by going up through red. Written
// as 110, the interpolation would run down through green instead.
constexpr double kFirstHue = 265, kLastHue = 470;  // blue, magenta, red, orange, yellow
constexpr double kChroma = 0.16;
constexpr int kChromaSteps = 24;  // halvings of the chroma search

// The clamp comes after the curve, so channels outside the gamut still fit a byte. Negative values
// take the straight branch and never reach pow. For example, linear 0.5 gives 0.735 and byte 188.
uint8_t srgbByte(double linear)
{
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

std::array<QRgb, TColourMap::PALETTE_SIZE> greyPalette()
{
    std::array<QRgb, TColourMap::PALETTE_SIZE> colours{};
    for (int i = 0; i < TColourMap::PALETTE_SIZE; ++i)
        colours[static_cast<size_t>(i)] = qRgb(i, i, i);
    return colours;
}

// Each entry at the most chroma up to kChroma that stays in the gamut.
std::array<QRgb, TColourMap::PALETTE_SIZE> oklabPalette()
{
    std::array<QRgb, TColourMap::PALETTE_SIZE> colours{};
    for (int i = 0; i < TColourMap::PALETTE_SIZE; ++i) {
        const double t = static_cast<double>(i) / (TColourMap::PALETTE_SIZE - 1);
        const double l = kDarkL + (kLightL - kDarkL) * t;
        const double hue = (kFirstHue + (kLastHue - kFirstHue) * t) * std::numbers::pi / 180;
        // The search keeps `inside` in the gamut and `outside` beyond it. It can start from 0
        // because a grey of any lightness used here is in the gamut. 24 halvings narrow 0.16 to
        // about 1e-8, far finer than a byte can show.
        double inside = 0, outside = kChroma;
        QRgb colour = 0;
        if (TColourMap::OklabToSrgb(l, kChroma * std::cos(hue), kChroma * std::sin(hue), colour)) {
            inside = kChroma;
        } else {
            for (int step = 0; step < kChromaSteps; ++step) {
                const double c = (inside + outside) / 2;
                QRgb tried = 0;
                if (TColourMap::OklabToSrgb(l, c * std::cos(hue), c * std::sin(hue), tried))
                    inside = c;
                else
                    outside = c;
            }
        }
        // Computed once more at `inside`, since the last chroma tried may have been out of the
        // gamut.
        TColourMap::OklabToSrgb(l, inside * std::cos(hue), inside * std::sin(hue), colour);
        colours[static_cast<size_t>(i)] = colour;
    }
    return colours;
}

}  // namespace

const QColor TColourMap::SATURATED_MARK(0x00, 0xe0, 0x30);

TColourMap::TColourMap() : FTable(kCounts) { Build(); }

// `out` is written even when the result is false, with each channel clamped.
bool TColourMap::OklabToSrgb(double l, double a, double b, QRgb &out)
{
    // Oklab to cone responses, cubed, then to linear sRGB.
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    const double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    const double r = +4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S;
    const double g = -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S;
    const double bl = -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S;
    // Lets rounding at the very edge of the gamut pass; it is far smaller than one step of a byte.
    constexpr double kSlack = 1e-6;
    const bool inGamut = std::min({r, g, bl}) >= -kSlack && std::max({r, g, bl}) <= 1 + kSlack;
    out = qRgb(srgbByte(r), srgbByte(g), srgbByte(bl));
    return inGamut;
}

namespace {

// The palettes in the order of TPalette and of the image's list: a new one
// is a row here and a name there.
struct TPaletteRow {
    const char *label;
    std::array<QRgb, TColourMap::PALETTE_SIZE> (*build)();
};
constexpr TPaletteRow kPalettes[] = {
    {"Grey", greyPalette},
    {"Colour", oklabPalette},
};
// This checks the number of rows only; their order must be kept in step with TPalette by hand.
static_assert(std::size(kPalettes) == static_cast<size_t>(TPalette::Count));

}  // namespace

QStringList TColourMap::PaletteLabels()
{
    QStringList labels;
    for (const TPaletteRow &row : kPalettes)
        labels << QString::fromLatin1(row.label);
    return labels;
}

const std::array<QRgb, TColourMap::PALETTE_SIZE> &TColourMap::Colours(TPalette palette)
{
    using TColours = std::array<QRgb, PALETTE_SIZE>;
    static const std::array<TColours, std::size(kPalettes)> colours = [] {
        std::array<TColours, std::size(kPalettes)> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = kPalettes[i].build();
        return all;
    }();
    // A value past the last palette, TPalette::Count included, gets the last one.
    return colours[std::min(static_cast<size_t>(palette), colours.size() - 1)];
}

// Levels are clamped before the comparison, so a request that comes to the levels in force
// rebuilds nothing. Low is settled first and high gives way: 500 and 300 become 500 and 501.
bool TColourMap::Set(TPalette palette, TLevels levels, bool markSaturated)
{
    levels.low = std::clamp(levels.low, 0, MAX_COUNT - 1);
    levels.high = std::clamp(levels.high, levels.low + 1, int(MAX_COUNT));
    if (palette == FPalette && levels == FLevels && markSaturated == FMarkSaturated)
        return false;
    FPalette = palette;
    FLevels = levels;
    FMarkSaturated = markSaturated;
    Build();
    return true;
}

QRgb TColourMap::At(double t) const
{
    const int i = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (PALETTE_SIZE - 1)));
    return Colours(FPalette)[static_cast<size_t>(i)];
}

void TColourMap::Build()
{
    // At least 1, as Set keeps high above low, so the division below is sound. With levels 1000
    // and 3000, count 2000 gives 0.5 and palette entry 128; counts outside the levels are clamped
    // in At.
    const double span = FLevels.high - FLevels.low;
    for (int v = 0; v < kCounts; ++v)
        FTable[static_cast<size_t>(v)] = At((v - FLevels.low) / span);
    // Done last, over the palette's colour for that count.
    if (FMarkSaturated)
        FTable[MAX_COUNT] = SATURATED_MARK.rgb();
}

TAutoLevels::TAutoLevels() : FBins(kCounts, 0) {}

// Needs FBins to add up to `total`. Of 1000 counts, 5 are skipped at each end, so the levels are
// those at ranks 5 and 994 in ascending order, counted from 0. Below 200 counts nothing is
// skipped, and the extremes themselves are taken.
TLevels TAutoLevels::Levels(uint64_t total) const
{
    if (total == 0)
        return {};
    const uint64_t skipped = static_cast<uint64_t>(std::floor(total * IGNORED_SHARE));
    // The count below which `rank` counts lie.
    const auto countAt = [this](uint64_t rank) {
        uint64_t seen = 0;
        for (int v = 0; v < kCounts; ++v) {
            seen += FBins[static_cast<size_t>(v)];
            if (seen > rank)
                return v;
        }
        return int(MAX_COUNT);
    };
    TLevels levels{countAt(skipped), countAt(total - 1 - skipped)};
    // An image of one single count would give equal levels. Low is lowered first, so that there is
    // room for high above it even at the largest count.
    levels.low = std::min(levels.low, MAX_COUNT - 1);
    levels.high = std::max(levels.high, levels.low + 1);
    return levels;
}

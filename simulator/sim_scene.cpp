#include "sim_scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Rates in electrons per second per pixel. At the default 10 ms the
// strongest lamp line fills about two thirds of the well, so the first look
// at the chart shows the camera working; at 50 ms the continuum peaks at 8 %
// of the well.
constexpr double kStrongestLineEPerS = 6.5e6;
constexpr double kContinuumPeakEPerS = 0.08 * sensor::kFullWellE / 0.05;
constexpr double kLampKelvin = 3000.0;
constexpr double kFlatEPerS = 1.0e6;  // full well at 100 ms, in the middle
constexpr double kEdgeDarkSide = 0.02;
constexpr double kEdgeBlurPixels = 12.0;
// The light on the flat, counter and edge scenes falls off towards the ends as
// cos^4 of the angle off the axis, 1 / (1 + a x^2)^2 over x = -1..1: the
// ends get this much of the middle's.
constexpr double kFalloffAtEnds = 0.70;

constexpr int64_t kSpectrumStepNs = 2'000'000;
constexpr int64_t kEdgeStepNs = 20'000'000;

// The spectrum's motion leaves its wavelength scale alone but for a slow
// drift of a hundredth of a nm, so that a calibration holds: the lines pulse,
// a glow sweeps the red part, the continuum breathes. The green mercury line
// stays the brightest at the start-up settings at every moment, at about 60
// to 73 % of the range: the glow sweeps only the part of the line to its red side,
// and even on the brightest argon line at the top of its pulse it stays below
// the green line at the bottom of its own. The glow is broad and faint
// enough that the slope it puts under a lamp line moves the line's found
// centre by hundredths of a pixel only.
constexpr double kArgonTravel = 2 * 2 * std::numbers::pi;  // phase across the sensor: two waves
constexpr double kGlowRelative = 0.10;
constexpr double kGlowSigmaPixels = 120.0;
constexpr double kGlowFirstPixel = 800.0;
constexpr double kGlowLastPixel = kPixels + 3 * kGlowSigmaPixels;  // gone before it starts again
constexpr double kGlowReach = 5 * kGlowSigmaPixels;
constexpr double kGlowFadeIn = 0.15;  // of a sweep: it rises out of the dark instead of switching on
constexpr double kThermalPeriodS = 900.0;

struct LampLine {
    double nm;
    double relative;
    bool mercury;
};

// Mercury and argon lines of a calibration lamp as a silicon line sensor
// sees them, at their standard wavelengths in air. None lies within 8 pixels
// of another but the mercury doublet at 577/579 nm, which stays resolved:
// lines that would blend on this scale (Ar 801.48, 810.37, 840.82) are left out.
constexpr LampLine kLampLines[] = {
    {365.02, 0.18, true},  {404.66, 0.30, true},  {407.78, 0.05, true},  {435.83, 0.70, true},  {546.07, 1.00, true},
    {576.96, 0.12, true},  {579.07, 0.13, true},  {696.54, 0.10, false}, {706.72, 0.07, false}, {727.29, 0.05, false},
    {738.40, 0.09, false}, {750.39, 0.22, false}, {763.51, 0.40, false}, {772.38, 0.12, false}, {794.82, 0.14, false},
    {800.62, 0.10, false}, {811.53, 0.35, false}, {826.45, 0.12, false}, {842.46, 0.16, false}, {852.14, 0.05, false},
    {866.79, 0.05, false}, {912.30, 0.15, false}, {922.45, 0.06, false},
};

// Line width grows towards the infrared: 2.2 to 2.9 pixels at half height,
// narrow enough that the pixels' own response moves a found centre by
// hundredths of a pixel, rarely a tenth.
double lineSigmaPixels(double pixel) { return 0.95 + 0.3 * pixel / (kPixels - 1); }

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// Tungsten continuum (Planck at kLampKelvin) times a silicon response, peak 1.
const std::array<double, kPixels> &continuumShape()
{
    static const std::array<double, kPixels> shape = [] {
        std::array<double, kPixels> s{};
        constexpr double c2 = 1.438777e7;  // second radiation constant, nm K
        double peak = 0;
        for (int px = 0; px < kPixels; ++px) {
            const double nm = lamp::wavelengthNm(px);
            const double planck = std::pow(nm / 1000.0, -5.0) / std::expm1(c2 / (nm * kLampKelvin));
            const double response = std::exp(-std::pow((nm - 600.0) / 300.0, 2.0));
            s[px] = planck * response;
            peak = std::max(peak, s[px]);
        }
        for (double &v : s)
            v /= peak;
        return s;
    }();
    return shape;
}

// The share of the middle's light each pixel gets on the flat, counter and edge scenes.
const std::array<double, kPixels> &falloffShape()
{
    static const std::array<double, kPixels> shape = [] {
        std::array<double, kPixels> s{};
        const double a = 1.0 / std::sqrt(kFalloffAtEnds) - 1.0;
        constexpr double middle = (kPixels - 1) / 2.0;
        for (int px = 0; px < kPixels; ++px) {
            const double x = (px - middle) / middle;
            const double r = 1.0 + a * x * x;
            s[px] = 1.0 / (r * r);
        }
        return s;
    }();
    return shape;
}

}  // namespace

namespace lamp {

double wavelengthNm(double pixel) { return kScaleNm[0] + pixel * (kScaleNm[1] + pixel * kScaleNm[2]); }

double pixelAtNm(double nm)
{
    // The root of c2 p^2 + c1 p + (c0 - nm) that lies on the sensor, in the
    // form that loses no digits to cancellation.
    const double d = nm - kScaleNm[0];
    return 2.0 * d / (kScaleNm[1] + std::sqrt(kScaleNm[1] * kScaleNm[1] + 4.0 * kScaleNm[2] * d));
}

}  // namespace lamp

double gainVoltsPerVolt(uint16_t gainCode)
{
    return 6.0 / ((static_cast<double>(sensor::kMaxGainCode - gainCode) / sensor::kMaxGainCode) * 5.0 + 1.0);
}

double offsetVolts(uint16_t offsetCode)
{
    const double magnitude = (offsetCode & sensor::kOffsetMagnitudeMask) * sensor::kOffsetStepV;
    return (offsetCode & sensor::kOffsetSignBit) ? -magnitude : magnitude;
}

double fullScaleVolts(uint16_t adcConfig) { return (adcConfig & sensor::kFullScaleBit) ? 4.0 : 2.0; }

void NoiseTable::fill(uint64_t seed)
{
    Rng rng(seed);
    values_.resize(kSize + kPixels);
    for (uint32_t i = 0; i < kSize; ++i)
        values_[i] = static_cast<float>(rng.gaussian());
    std::copy_n(values_.begin(), kPixels, values_.begin() + kSize);
}

double Sensor::Wave::at(double t, double extraPhase) const
{
    return amplitude * std::sin(2.0 * std::numbers::pi * t / periodS + phase + extraPhase);
}

Sensor::Sensor(uint64_t seed, uint64_t deviceId)
{
    // A sensor's own pattern: the seed of a reset does not change the device.
    Rng pattern(streamSeed(0, Stream::FixedPattern, deviceId));
    for (float &p : prnu_)
        p = static_cast<float>(1.0 + sensor::kPrnuSigma * pattern.gaussian());

    Rng drift(streamSeed(seed, Stream::Drift, deviceId));
    auto wave = [&drift](double amplitude, double periodS) {
        return Wave{amplitude, periodS * (0.8 + 0.4 * drift.uniform()), 2.0 * std::numbers::pi * drift.uniform()};
    };
    thermal_ = wave(lamp::kDriftNm, kThermalPeriodS);  // nm
    mercury_ = wave(0.08, 2.5);                          // relative intensity
    argon_ = wave(0.30, 3.2);
    continuum_ = wave(0.03, 11.0);
    edge_ = wave(40.0, 8.0);  // pixels
    // Of the strongest line's peak; one sweep a period, begun where the phase says.
    glow_ = wave(kGlowRelative, 1.6);
}

int64_t Sensor::driftStepNs(Scene scene)
{
    switch (scene) {
    case Scene::Spectrum:
        return kSpectrumStepNs;
    case Scene::Edge:
        return kEdgeStepNs;
    case Scene::Flat:
    case Scene::Dark:
    case Scene::Counter:
        break;
    }
    return 0;
}

int64_t Sensor::driftStep(Scene scene, int64_t sinceOpenNs)
{
    const int64_t stepNs = driftStepNs(scene);
    return stepNs == 0 ? 0 : sinceOpenNs / stepNs;
}

void Sensor::spectrum(std::array<double, kPixels> &ePerS, double t) const
{
    const auto &shape = continuumShape();
    const double continuum = kContinuumPeakEPerS * (1.0 + continuum_.at(t));
    for (int px = 0; px < kPixels; ++px)
        ePerS[px] = continuum * shape[px];

    // A warmer grating shows every line a little to the red: each pixel sees
    // `drift` nm more than at rest, so a line of nm falls where nm - drift did.
    const double drift = thermal_.at(t);
    for (const LampLine &line : kLampLines) {
        const double nominal = lamp::pixelAtNm(line.nm);
        const double centre = lamp::pixelAtNm(line.nm - drift);
        const double sigma = lineSigmaPixels(nominal);
        // The argon lines pulse one after another, so a wave of brightness runs through them.
        const double pulse = line.mercury ? mercury_.at(t) : argon_.at(t, kArgonTravel * nominal / kPixels);
        // Scaled so that a centred line puts `peak` into its middle pixel.
        const double peak = kStrongestLineEPerS * line.relative * (1.0 + pulse);
        const double total = peak / std::erf(0.5 / (sigma * std::numbers::sqrt2));
        const int first = std::max(0, static_cast<int>(std::floor(centre - 6 * sigma)));
        const int last = std::min(kPixels - 1, static_cast<int>(std::ceil(centre + 6 * sigma)));
        // Each pixel's upper edge is the next one's lower edge: one erfc a pixel.
        double below = normalCdf((first - 0.5 - centre) / sigma);
        for (int px = first; px <= last; ++px) {
            const double above = normalCdf((px + 0.5 - centre) / sigma);
            ePerS[px] += total * (above - below);
            below = above;
        }
    }

    const double turns = t / glow_.periodS + glow_.phase / (2.0 * std::numbers::pi);
    const double along = turns - std::floor(turns);  // 0..1 through this sweep
    const double glow = kGlowFirstPixel + along * (kGlowLastPixel - kGlowFirstPixel);
    const double glowPeak = glow_.amplitude * kStrongestLineEPerS * std::min(1.0, along / kGlowFadeIn);
    const int first = std::max(0, static_cast<int>(std::floor(glow - kGlowReach)));
    const int last = std::min(kPixels - 1, static_cast<int>(std::ceil(glow + kGlowReach)));
    // exp(-(px - glow)^2 / 2 sigma^2) from one pixel to the next by two
    // multiplications: the glow is a thousand pixels wide, an exp each would
    // double the cost of a rebuild.
    constexpr double twoVariances = 2 * kGlowSigmaPixels * kGlowSigmaPixels;
    const double x = first - glow;
    double value = glowPeak * std::exp(-x * x / twoVariances);
    double ratio = std::exp(-(2 * x + 1) / twoVariances);
    const double ratioStep = std::exp(-2 / twoVariances);
    for (int px = first; px <= last; ++px) {
        ePerS[px] += value;
        value *= ratio;
        ratio *= ratioStep;
    }
}

void Sensor::illumination(std::array<double, kPixels> &ePerS, Scene scene, double t) const
{
    switch (scene) {
    case Scene::Spectrum:
        spectrum(ePerS, t);
        break;
    case Scene::Edge: {
        const auto &falloff = falloffShape();
        const double edge = kPixels / 2.0 + edge_.at(t);
        for (int px = 0; px < kPixels; ++px)
            ePerS[px] = kFlatEPerS * falloff[px] *
                        (kEdgeDarkSide + (1.0 - kEdgeDarkSide) * normalCdf((px - edge) / kEdgeBlurPixels));
        break;
    }
    case Scene::Flat:
    case Scene::Counter: {
        const auto &falloff = falloffShape();
        for (int px = 0; px < kPixels; ++px)
            ePerS[px] = kFlatEPerS * falloff[px];
        break;
    }
    case Scene::Dark:
        ePerS.fill(0.0);
        break;
    }
}

void Sensor::build(LineModel &model, Scene scene, const AnalogSettings &settings, int64_t driftStep) const
{
    std::array<double, kPixels> ePerS;
    illumination(ePerS, scene, static_cast<double>(driftStep * driftStepNs(scene)) * 1e-9);

    using namespace sensor;
    const double seconds = settings.exposureUs * 1e-6;
    const double countsPerVolt = gainVoltsPerVolt(settings.gainCode) / fullScaleVolts(settings.adcConfig) * kMaxCount;
    // Offset is added before the gain, on top of the sensor's own dark level.
    const double baseVolts = kPedestalV + offsetVolts(settings.offsetCode);
    const double dark = kDarkRateEPerS * seconds;
    for (int px = 0; px < kPixels; ++px) {
        double electrons = ePerS[px] * seconds * prnu_[px] + dark;
        double noiseE = kReadNoiseE;
        if (electrons >= kFullWellE)
            electrons = kFullWellE;  // a full pixel shows only read noise
        else
            noiseE = std::sqrt(electrons + kReadNoiseE * kReadNoiseE);
        model.mean[px] = static_cast<float>((electrons * kVoltsPerElectron + baseVolts) * countsPerVolt);
        model.sigma[px] = static_cast<float>(noiseE * kVoltsPerElectron * countsPerVolt);
    }
    const double high = (kFullWellE * kVoltsPerElectron + baseVolts) * countsPerVolt;
    model.high = static_cast<float>(std::clamp(high, 0.0, kMaxCount));
}

namespace {

// Plain float steps with no fused multiply-add, so every build and every
// processor gives the same counts.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void renderPixels(const LineModel &model, const float *noise, uint16_t *out)
{
    const float high = model.high;
    for (int i = 0; i < kPixels; ++i) {
        float v = model.mean[i] + model.sigma[i] * noise[i];
        v = v > 0.0f ? v : 0.0f;
        v = v < high ? v : high;
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(v + 0.5f));
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIM_RENDER_AVX2 1
// A reader that takes lines as fast as they come spends most of its time
// here: twice the width does a line in less than half the time.
__attribute__((target("avx2"))) void renderPixelsAvx2(const LineModel &model, const float *noise, uint16_t *out)
{
    renderPixels(model, noise, out);
}
#endif

}  // namespace

bool hasRenderPath(RenderPath path)
{
    switch (path) {
    case RenderPath::Portable:
        return true;
    case RenderPath::Avx2: {
#if defined(SIM_RENDER_AVX2)
        static const bool avx2 = [] {
            __builtin_cpu_init();  // also when this runs before the library's constructors
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return avx2;
#else
        return false;
#endif
    }
    }
    return false;
}

void renderLine(const LineModel &model, const float *noise, uint16_t *out)
{
    static const RenderPath fastest = hasRenderPath(RenderPath::Avx2) ? RenderPath::Avx2 : RenderPath::Portable;
    renderLine(model, noise, out, fastest);
}

void renderLine(const LineModel &model, const float *noise, uint16_t *out, [[maybe_unused]] RenderPath path)
{
#if defined(SIM_RENDER_AVX2)
    if (path == RenderPath::Avx2)
        renderPixelsAvx2(model, noise, out);
    else
        renderPixels(model, noise, out);
#else
    renderPixels(model, noise, out);
#endif
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < kPixels; ++i)
            out[i] = static_cast<uint16_t>((out[i] >> 8) | (out[i] << 8));
    }
}

}  // namespace sim

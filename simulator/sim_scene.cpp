#include "sim_scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kLambdaFirstNm = 340.0;
constexpr double kLambdaLastNm = 1020.0;
constexpr double kNmPerPixel = (kLambdaLastNm - kLambdaFirstNm) / (kPixels - 1);

// Rates in electrons per second per pixel. At the default 10 ms the
// strongest lamp line fills about two thirds of the well, so the first look
// at the chart shows the camera working; at 50 ms the continuum peaks at 8 %
// of the well.
constexpr double kStrongestLineEPerS = 6.5e6;
constexpr double kContinuumPeakEPerS = 0.08 * sensor::kFullWellE / 0.05;
constexpr double kLampKelvin = 3000.0;
constexpr double kFlatEPerS = 1.0e6;  // full well at 100 ms
constexpr double kEdgeDarkSide = 0.02;
constexpr double kEdgeBlurPixels = 12.0;

constexpr int64_t kSpectrumStepNs = 2'000'000;
constexpr int64_t kEdgeStepNs = 20'000'000;

// The spectrum's motion. The green mercury line is the pivot of the
// wavelength scale's stretch, and the whole scale shifts by at most 7 pixels,
// so the first look at the start-up settings holds at every moment: that line
// stays the brightest, near pixel 620, at 54 to 74 % of the range. The glow
// sweeps only the part of the line to its red side, and even on the brightest
// argon line at the top of its pulse it stays below the green line at the
// bottom of its own.
constexpr double kPivotNm = 546.07;
constexpr double kArgonTravel = 2 * 2 * std::numbers::pi;  // phase across the sensor: two waves
constexpr double kGlowRelative = 0.22;
constexpr double kGlowSigmaPixels = 20.0;
constexpr double kGlowFirstPixel = 700.0;
constexpr double kGlowLastPixel = kPixels + 3 * kGlowSigmaPixels;  // gone before it starts again
constexpr double kGlowReach = 6 * kGlowSigmaPixels;
constexpr double kGlowFadeIn = 0.15;  // of a sweep: it rises out of the dark instead of switching on

struct LampLine {
    double nm;
    double relative;
    bool mercury;
};

// Mercury and argon lines of a calibration lamp as a silicon line sensor sees them.
constexpr LampLine kLampLines[] = {
    {365.02, 0.18, true},  {404.66, 0.30, true},  {407.78, 0.04, true},  {435.83, 0.70, true},  {546.07, 1.00, true},
    {576.96, 0.12, true},  {579.07, 0.13, true},  {696.54, 0.10, false}, {706.72, 0.07, false}, {727.29, 0.04, false},
    {738.40, 0.09, false}, {750.39, 0.22, false}, {763.51, 0.40, false}, {772.38, 0.12, false}, {794.82, 0.14, false},
    {800.62, 0.10, false}, {801.48, 0.08, false}, {810.37, 0.20, false}, {811.53, 0.35, false}, {826.45, 0.12, false},
    {840.82, 0.10, false}, {842.46, 0.16, false}, {852.14, 0.05, false}, {866.79, 0.03, false}, {912.30, 0.15, false},
    {922.45, 0.06, false},
};

constexpr double pixelOf(double nm) { return (nm - kLambdaFirstNm) / kNmPerPixel; }

// Line width grows towards the infrared: 2 to 3.3 pixels at half height.
double lineSigmaPixels(double nm) { return 0.9 + 0.5 * (nm - kLambdaFirstNm) / (kLambdaLastNm - kLambdaFirstNm); }

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// Tungsten continuum (Planck at kLampKelvin) times a silicon response, peak 1.
const std::array<double, kPixels> &continuumShape()
{
    static const std::array<double, kPixels> shape = [] {
        std::array<double, kPixels> s{};
        constexpr double c2 = 1.438777e7;  // second radiation constant, nm K
        double peak = 0;
        for (int px = 0; px < kPixels; ++px) {
            const double nm = kLambdaFirstNm + px * kNmPerPixel;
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

}  // namespace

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
    Rng pattern(streamSeed(seed, Stream::FixedPattern, deviceId));
    for (float &p : prnu_)
        p = static_cast<float>(1.0 + sensor::kPrnuSigma * pattern.gaussian());

    Rng drift(streamSeed(seed, Stream::Drift, deviceId));
    auto wave = [&drift](double amplitude, double periodS) {
        return Wave{amplitude, periodS * (0.8 + 0.4 * drift.uniform()), 2.0 * std::numbers::pi * drift.uniform()};
    };
    shift1_ = wave(5.0, 7.0);  // pixels
    shift2_ = wave(2.0, 2.3);
    mercury_ = wave(0.08, 2.5);  // relative intensity
    argon_ = wave(0.30, 3.2);
    continuum_ = wave(0.03, 11.0);
    edge_ = wave(40.0, 8.0);      // pixels
    stretch_ = wave(0.035, 5.0);  // relative: about 40 pixels at the far infrared lines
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

    const double shift = shift1_.at(t) + shift2_.at(t);
    const double stretch = stretch_.at(t);
    for (const LampLine &line : kLampLines) {
        const double sigma = lineSigmaPixels(line.nm);
        const double nominal = pixelOf(line.nm);
        const double centre = nominal + (nominal - pixelOf(kPivotNm)) * stretch + shift;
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
    for (int px = first; px <= last; ++px) {
        const double x = (px - glow) / kGlowSigmaPixels;
        ePerS[px] += glowPeak * std::exp(-0.5 * x * x);
    }
}

void Sensor::illumination(std::array<double, kPixels> &ePerS, Scene scene, double t) const
{
    switch (scene) {
    case Scene::Spectrum:
        spectrum(ePerS, t);
        break;
    case Scene::Edge: {
        const double edge = kPixels / 2.0 + edge_.at(t);
        for (int px = 0; px < kPixels; ++px)
            ePerS[px] = kFlatEPerS * (kEdgeDarkSide + (1.0 - kEdgeDarkSide) * normalCdf((px - edge) / kEdgeBlurPixels));
        break;
    }
    case Scene::Flat:
    case Scene::Counter:
        ePerS.fill(kFlatEPerS);
        break;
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

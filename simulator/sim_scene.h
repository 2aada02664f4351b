// What the simulated sensor sees and how its analog chain turns that into
// counts. No locking here: the library calls it under its own lock.
#pragma once

#include "CameraCodes.h"
#include "sim_random.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

inline constexpr int kPixels = UnitCameraDefs::NUMBER_OF_PIXELS;
inline constexpr uint32_t kLineBytes = kPixels * sizeof(uint16_t);

// The sensor and its analog front end; README.md lists the same numbers.
namespace sensor {
inline constexpr double kFullWellE = 100000.0;
inline constexpr double kVoltsPerElectron = 20e-6;  // 2 V at full well: the 2 V range at gain 1
inline constexpr double kReadNoiseE = 50.0;
inline constexpr double kDarkRateEPerS = 5000.0;  // 5 % of full well per second
inline constexpr double kPrnuSigma = 0.01;
inline constexpr double kPedestalV = 0.010;  // dark output level, so noise shows above 0
inline constexpr double kOffsetStepV = 0.0012;
inline constexpr double kMaxCount = UnitCameraDefs::MAX_COUNT;
inline constexpr uint16_t kFullScaleBit = 0x0080;  // 0: 2 V, 1: 4 V
inline constexpr uint16_t kOffsetSignBit = 0x0100;
inline constexpr uint16_t kOffsetMagnitudeMask = 0x00FF;
inline constexpr uint16_t kMaxOffsetCode = kOffsetSignBit | kOffsetMagnitudeMask;
inline constexpr uint16_t kMaxGainCode = 63;
}  // namespace sensor

// The spectrum scene's wavelength scale, a grating's, slightly non-linear:
// at rest, pixel p sees c0 + c1 p + c2 p^2 nm. A slow drift, as with a
// spectrometer's temperature, moves it by at most kDriftNm either way.
// README.md gives the same coefficients and the lamp's lines.
namespace lamp {
inline constexpr double kScaleNm[] = {329.0, 0.36, -1.6e-5};
inline constexpr double kDriftNm = 0.01;
double wavelengthNm(double pixel);
// The inverse, exact: where a line of `nm` is centred at rest.
double pixelAtNm(double nm);
}  // namespace lamp

enum class Scene : int32_t { Spectrum = 0, Edge = 1, Flat = 2, Dark = 3, Counter = 4 };
inline constexpr int32_t kSceneCount = 5;

// The device settings that shape a line's counts.
struct AnalogSettings {
    uint32_t exposureUs = 10000;
    uint16_t adcConfig = 0;
    uint16_t gainCode = 0;
    uint16_t offsetCode = 0;
};

double gainVoltsPerVolt(uint16_t gainCode);
double offsetVolts(uint16_t offsetCode);
double fullScaleVolts(uint16_t adcConfig);

// Expected counts and temporal noise per pixel for one set of settings at one
// step of the drift; rebuilt only when either changes, so a line costs one
// multiply-add and a clip per pixel.
struct LineModel {
    std::array<float, kPixels> mean{};
    std::array<float, kPixels> sigma{};
    float high = 0;  // brightest count a pixel can read: full well or the ADC's limit
};

// Standard normal values; each line reads kPixels of them from a random offset.
class NoiseTable
{
public:
    static constexpr uint32_t kSize = 1u << 16;

    void fill(uint64_t seed);
    const float *at(uint32_t offset) const { return values_.data() + (offset & (kSize - 1)); }

private:
    std::vector<float> values_;  // kSize values, then the first kPixels again
};

// One device's sensor: its fixed pattern, drawn from the device alone (the
// same in every run and after every reset), and the motion of its scene,
// drawn from the seed and the device when the device is opened.
class Sensor
{
public:
    Sensor(uint64_t seed, uint64_t deviceId);

    // The scene's time advances in steps of this many nanoseconds of the
    // device's clock since the open: fine enough that the spectrum's glow
    // moves about 2 of its 283 pixels (at half height) a step, coarse enough that at the
    // fastest line rate a model (about 20 us) is rebuilt only every ten lines.
    // 0: a scene that never moves.
    static int64_t driftStepNs(Scene scene);
    // Step at this time since the open; scenes that never move stay at 0.
    static int64_t driftStep(Scene scene, int64_t sinceOpenNs);
    void build(LineModel &model, Scene scene, const AnalogSettings &settings, int64_t driftStep) const;

private:
    struct Wave {
        double amplitude = 0, periodS = 1, phase = 0;
        double at(double t, double extraPhase = 0) const;
    };
    void illumination(std::array<double, kPixels> &ePerS, Scene scene, double t) const;
    void spectrum(std::array<double, kPixels> &ePerS, double t) const;

    std::array<float, kPixels> prnu_{};
    Wave thermal_, mercury_, argon_, continuum_, edge_, glow_;
};

// Counts of one line: model plus noise, clipped to 0..high, little-endian.
// `noise` holds kPixels values. Takes the fastest path this processor has.
void renderLine(const LineModel &model, const float *noise, uint16_t *out);

// The ways a line's counts can be made. Every path gives the same counts, bit
// for bit, so a line does not depend on the processor that made it.
enum class RenderPath { Portable, Avx2 };

// True when this build has the path and this processor can run it.
bool hasRenderPath(RenderPath path);
// renderLine on a chosen path; only a path for which hasRenderPath is true.
void renderLine(const LineModel &model, const float *noise, uint16_t *out, RenderPath path);

}  // namespace sim

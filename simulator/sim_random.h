// Small deterministic random generators: one instance per purpose, so that the
// fixed pattern, the temporal noise and the drift each follow their own
// sequence for a given seed. Never the C library's global rand().
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace sim {

inline uint64_t splitmix64(uint64_t &state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Which sequence a generator feeds. Mixed into the seed, so two purposes never
// share a stream even on the same device.
enum class Stream : uint64_t { FixedPattern = 1, TemporalNoise = 2, Drift = 3, NoiseTable = 4 };

inline uint64_t streamSeed(uint64_t seed, Stream stream, uint64_t device)
{
    uint64_t x = seed ^ (static_cast<uint64_t>(stream) * 0xD1B54A32D192ED03ull) ^ (device * 0x8CB92BA72F3D8DD7ull);
    return splitmix64(x);
}

// xoshiro256**: fast, small state, good statistics for noise.
class Rng
{
public:
    explicit Rng(uint64_t seed = 0) { reseed(seed); }

    void reseed(uint64_t seed)
    {
        uint64_t sm = seed;
        for (uint64_t &word : s_)
            word = splitmix64(sm);
        hasSpare_ = false;
    }

    uint64_t next()
    {
        const uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Standard normal (Box-Muller, the second value kept for the next call).
    double gaussian()
    {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const double u1 = 1.0 - uniform();  // (0, 1]: log stays finite
        const double u2 = uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2.0 * std::numbers::pi * u2);
        hasSpare_ = true;
        return r * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t s_[4] = {};
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace sim

#include "main/data/line/ReferenceRatio.h"

#include "main/data/WidePasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double kPercent = 100;
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

// -log10 of in[i] * factor[i] for each i, NaN for a product of 0, below 0
// or NaN (and one beyond 1e±300, which no range shows): the exponent from
// the bits, and the mantissa m in [1, 2) by a polynomial in m - 1 (fitted at
// Chebyshev nodes) within 7.4e-7 of log10, a hundredth of an image code's
// step. No branch, division or conversion SSE2 lacks, so that it
// vectorises: on a noisy line the gaps fall at random, and a mispredicted
// branch a pixel cost more than the logarithm.
WIDE_PASS_INLINE void minusLog10(const double *in, const double *factor, double *out, int n)
{
    constexpr double kLn2 = 0.6931471805599453, kLog10e = 0.4342944819032518;
    constexpr double kTwo52 = 4503599627370496.0;
    constexpr uint64_t kMantissa = 0x000FFFFFFFFFFFFFull, kOne = 0x3FF0000000000000ull;
    constexpr uint64_t kExponentAsMantissa = 0x4330000000000000ull;  // the exponent's bits as 2^52 + e
    // ln(1 + t) for t in [0, 1), constant term first.
    constexpr double c0 = 1.6936626597869797e-06, c1 = 0.99983259478163122, c2 = -0.49720333122021088,
                     c3 = 0.31504127990877329, c4 = -0.18901954822322578, c5 = 0.08152317761767193,
                     c6 = -0.01702961058916563;
    for (int i = 0; i < n; ++i) {
        const double q = in[i] * factor[i];
        uint64_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        const uint64_t exponentBits = (bits >> 52) | kExponentAsMantissa;
        const uint64_t mantissaBits = (bits & kMantissa) | kOne;
        double e, m;
        std::memcpy(&e, &exponentBits, sizeof e);
        std::memcpy(&m, &mantissaBits, sizeof m);
        e -= kTwo52 + 1023;
        const double t = m - 1;
        const double ln = c0 + t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * (c5 + t * c6)))));
        const double a = -(e * kLn2 + ln) * kLog10e;
        // Those without value come out beyond ±300.
        out[i] = std::abs(a) < 300 ? a : kNoValue;
    }
}

WIDE_PASS_AVX2 void minusLog10Avx2(const double *in, const double *factor, double *out, int n)
{
    minusLog10(in, factor, out, n);
}

}  // namespace

TReferenceRatio::TReferenceRatio(int pixels) : FPixels(std::max(0, pixels)) {}

bool TReferenceRatio::Reset(int pixels)
{
    FPixels = std::max(0, pixels);
    if (!HasReference() || static_cast<int>(FReference.size()) == FPixels)
        return false;
    ClearReference();
    return true;
}

TReferenceTaken TReferenceRatio::SetReference(const std::vector<double> &reference)
{
    if (static_cast<int>(reference.size()) != FPixels || reference.empty())
        return TReferenceTaken::WrongLength;
    FReference = reference;
    MakeFactors();
    return FUsable > 0 ? TReferenceTaken::Taken : TReferenceTaken::NoneAbove;
}

void TReferenceRatio::ClearReference()
{
    FReference = {};
    FKind = TQuantityKind::Counts;
    MakeFactors();
}

void TReferenceRatio::SetDark(const std::vector<double> &dark)
{
    FDark = dark;
    MakeFactors();
}

void TReferenceRatio::SetKind(TQuantityKind kind)
{
    FKind = kind;
    MakeFactors();
}

void TReferenceRatio::MakeFactors()
{
    FGaps = 0;
    const size_t n = FReference.size();
    FFactor.assign(n, kNoValue);
    double sum = 0;
    int usable = 0;
    for (size_t i = 0; i < n; ++i) {
        const double below = FReference[i] - (i < FDark.size() ? FDark[i] : 0);
        if (below > 0) {
            FFactor[i] = 1 / below;
            sum += below;
            ++usable;
        }
    }
    FUsable = usable;
    FMissing = static_cast<int>(n) - usable;
    FMean = usable ? sum / usable : 0;
    const double scale = FKind == TQuantityKind::Transmittance ? kPercent
                         : FKind == TQuantityKind::FlatField   ? FMean
                                                               : 1;
    for (double &f : FFactor)
        f *= scale;
}

TLineQuantity TReferenceRatio::Quantity(const TLineQuantity &before) const
{
    switch (Kind()) {
    case TQuantityKind::FlatField:
        return TLineQuantity::FlatField(before.min < 0);
    case TQuantityKind::Transmittance:
        return TLineQuantity::Transmittance();
    case TQuantityKind::Absorbance:
        return TLineQuantity::Absorbance();
    case TQuantityKind::Counts:
        break;
    }
    return before;
}

void TReferenceRatio::Apply(std::vector<double> &line)
{
    FGaps = Active() ? Ratio(line.data(), line.data(), static_cast<int>(line.size())) : 0;
}

int TReferenceRatio::Ratio(const double *in, double *out, int n) const
{
    if (!Active()) {
        if (in != out)
            std::copy(in, in + std::max(0, n), out);
        return 0;
    }
    const int covered = std::clamp(static_cast<int>(FFactor.size()), 0, std::max(0, n));
    const double *factor = FFactor.data();
    const int past = std::max(covered, n) - covered;  // pixels past the reference
    std::fill(out + covered, out + covered + past, kNoValue);
    int gaps = past;
    if (FKind == TQuantityKind::Absorbance) {
        for (int i = 0; i < covered; ++i) {
            const double q = in[i] * factor[i];
            const bool none = !(q > 0);
            out[i] = none ? kNoValue : -std::log10(q);
            gaps += none;
        }
        return gaps;
    }
    // A plain multiply, which the compiler vectorises; NaN factors carry
    // the reference's gaps through it, and their count is known already
    // unless the line stops short of the reference.
    for (int i = 0; i < covered; ++i)
        out[i] = in[i] * factor[i];
    if (covered == FUsable + FMissing)
        return gaps + FMissing;
    for (int i = 0; i < covered; ++i)
        gaps += std::isnan(factor[i]) ? 1 : 0;
    return gaps;
}

double TReferenceRatio::ValueAt(int pixel, double v) const
{
    if (!Active())
        return v;
    if (pixel < 0 || pixel >= static_cast<int>(FFactor.size()))
        return kNoValue;
    const double q = v * FFactor[static_cast<size_t>(pixel)];
    if (FKind != TQuantityKind::Absorbance)
        return q;
    return q > 0 ? -std::log10(q) : kNoValue;
}

void TReferenceRatio::ApplyToRow(const double *in, double *out, int n) const
{
    if (!Active() || FKind != TQuantityKind::Absorbance) {
        Ratio(in, out, n);
        return;
    }
    const int covered = std::clamp(static_cast<int>(FFactor.size()), 0, std::max(0, n));
    for (int i = covered; i < n; ++i)
        out[i] = kNoValue;
    if (WidePasses::Avx2())
        minusLog10Avx2(in, FFactor.data(), out, covered);
    else
        minusLog10(in, FFactor.data(), out, covered);
}

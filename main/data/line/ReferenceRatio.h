// The line drawn as a ratio to a reference: a stage of the line's way
// (TLinePipeline::AddStage), after the dark. With S the line, R the
// reference and D the dark (none unless it is subtracted):
//   Transmittance  100 (S - D) / (R - D)                    %
//   Absorbance     -log10((S - D) / (R - D))
//   Flat field     (S - D) / (R - D) × mean(R - D)           counts
// where mean(R - D) is over the pixels where R - D > 0. A pixel where
// R - D <= 0 (and, for absorbance, S - D <= 0) has no value: NaN in the
// line, counted in Gaps(); readers leave it out (a gap in the line, an
// empty cell), never show it.
//
// The per-pixel factors are made when the reference, the dark or the kind
// change; a redraw costs one pass (a multiply; absorbance also a log), no
// allocation. The line's way gives it the dark (SetDark) and the line's
// length (Reset); after any other setter the caller calls
// TLinePipeline::Invalidate() so that the line is made anew. UI thread.
#pragma once

#include "camera/CameraCodes.h"
#include "main/data/line/LineQuantity.h"
#include "main/data/line/LinePipeline.h"

#include <vector>

// What became of a reference offered.
enum class TReferenceTaken {
    Taken,         // held, with some pixels above the dark
    NoneAbove,     // held, but no pixel of it is above the dark (all zeros, say): every pixel lacks a value
    WrongLength,   // refused: not the line's length; the reference held before stays
};

class TReferenceRatio : public TLineStage
{
public:
    explicit TReferenceRatio(int pixels = UnitCameraDefs::NUMBER_OF_PIXELS);

    // For lines of `pixels` (the line's way's Reset): a reference of
    // another length is dropped, and the kind goes back to counts. Returns
    // whether one was dropped.
    bool Reset(int pixels) override;
    int Pixels() const { return FPixels; }

    // R: the line drawn before the dark's subtraction (the mean while
    // averaging), in counts, Pixels() long. It replaces the one held.
    TReferenceTaken SetReference(const std::vector<double> &reference);
    // Drops it; the kind goes back to counts.
    void ClearReference();
    bool HasReference() const { return !FReference.empty(); }

    // D while the dark is subtracted, empty otherwise: the line this stage
    // is given is already S - D, and the reference is divided as R - D. A
    // pixel beyond the dark's length has D = 0, as in the line's way.
    void SetDark(const std::vector<double> &dark) override;

    // Counts (the line passes unchanged) or one of the three ratios; a ratio
    // without a reference stays counts.
    void SetKind(TQuantityKind kind);
    TQuantityKind Kind() const { return Active() ? FKind : TQuantityKind::Counts; }
    bool Active() const { return FKind != TQuantityKind::Counts && HasReference(); }

    // Pixels where R - D > 0, of Pixels(); 0 without a reference. 0 with a
    // reference held: every pixel of a ratio lacks a value.
    int Usable() const { return FUsable; }
    // mean(R - D) over those pixels, counts; 0 when there are none.
    double ReferenceMean() const { return FMean; }

    // What the line drawn is after this stage, `before` being what it was
    // before it: `before` itself while not Active().
    TLineQuantity Quantity(const TLineQuantity &before) const override;

    // S - D in place (TLineStage). A line shorter than the reference is
    // worked out over its own pixels; a pixel past the reference has no value.
    void Apply(std::vector<double> &line) override;
    // The same from `in` into `out` (n finite values each; the same array
    // is allowed), for lines that are not the line drawn (the image's rows).
    // Returns the pixels without value.
    int Ratio(const double *in, double *out, int n) const;
    void ApplyTo(const double *in, double *out, int n) const override { Ratio(in, out, n); }
    // As Ratio, but absorbance's logarithm to 1e-6 rather than to the last
    // bit, a hundredth of an image code's step, in a pass the compiler
    // vectorises (and builds for AVX2 too): a fifth of the library's cost.
    void ApplyToRow(const double *in, double *out, int n) const override;
    double ValueAt(int pixel, double v) const override;
    // Pixels without value in the line of the last Apply; 0 while not Active().
    int Gaps() const override { return FGaps; }

private:
    void MakeFactors();

    int FPixels;
    TQuantityKind FKind = TQuantityKind::Counts;
    std::vector<double> FReference;  // R, Pixels() long, or empty
    std::vector<double> FDark;       // D as given, or empty
    std::vector<double> FFactor;     // per pixel: what S - D is multiplied by; NaN where R - D <= 0
    int FUsable = 0;
    int FMissing = 0;  // pixels of the reference where R - D <= 0
    double FMean = 0;
    int FGaps = 0;
};

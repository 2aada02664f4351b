/*
 * Handles a line at two paces: Take copies in each raw line and feeds the running mean, while Make
 * builds the line drawn once per redraw, however many lines came between. A changed setting goes
 * through Stale, which raises a flag that the next Make or BeforeDark acts on. MakeRow, MakeLine
 * and PixelValue send other counts through the same dark and stages without touching the line
 * drawn or its gaps.
 */
#include "main/data/line/LinePipeline.h"

#include <algorithm>
#include <cstring>

namespace {

// The decimals in which every multiple of 1/lines ends.
int decimalsOfMean(int lines)
{
    // For 4 lines, 1 and 10 leave a remainder and 100 does not, so the answer is 2. For 64 no
    // power tried divides evenly, and the cap of 4 is returned.
    long long power = 1;
    for (int decimals = 0; decimals < TLinePipeline::MAX_DECIMALS; ++decimals, power *= 10)
        if (power % lines == 0)
            return decimals;
    return TLinePipeline::MAX_DECIMALS;
}

}  // namespace

int TLinePipeline::Decimals() const
{
    const int mean = decimalsOfMean(FAverage.Lines());
    // A difference needs the digits of its finer side: single lines less a dark averaged over 4
    // still take 2 decimals.
    return FDark.Subtracted() ? std::max(mean, decimalsOfMean(FDarkLines)) : mean;
}

void TLinePipeline::Reset(int pixels)
{
    FCurrent.assign(static_cast<size_t>(std::max(0, pixels)), 0);
    FNewest = FCurrent;
    // Lines taken before the reset no longer count as new to the next Make.
    FMadeAt = FReceived;
    FAverage.Restart(FNewest);
    ClearDark();
    for (TLineStage *stage : FStages)
        stage->Reset(pixels);
    // Described after the stages' Reset, since a stage may drop its reference there and so change
    // the quantity.
    FQuantity = Describe();
    MakeDrawn();
}

void TLinePipeline::Take(const uint16_t *counts, int n)
{
    n = std::clamp(n, 0, static_cast<int>(FCurrent.size()));
    if (n > 0)
        std::memcpy(FCurrent.data(), counts, static_cast<size_t>(n) * sizeof(uint16_t));
    // The mean is given FCurrent rather than `counts`, because it reads a full line even when n is
    // shorter.
    if (FAverage.On())
        FAverage.Add(FCurrent.data());
    ++FReceived;
}

TLineMade TLinePipeline::Make()
{
    TLineMade made;
    made.newLine = FMadeAt != FReceived;
    made.remade = FStale;
    if (made.newLine) {
        FNewest = FCurrent;  // same size: a copy without allocation
        FMadeAt = FReceived;
    }
    if (made.newLine || FStale) {
        MakeDrawn();
        FStale = false;
    }
    return made;
}

void TLinePipeline::MakeDrawn()
{
    if (FAverage.On())
        FAverage.Mean(FBeforeDark);
    else
        FBeforeDark.assign(FNewest.begin(), FNewest.end());
    FDark.Apply(FBeforeDark, FDrawn);
    // Gaps are summed over the stages, each working in place on what the one before left.
    FGaps = 0;
    for (TLineStage *stage : FStages) {
        stage->Apply(FDrawn);
        FGaps += stage->Gaps();
    }
}

void TLinePipeline::Stale()
{
    FStale = true;
    FQuantity = Describe();
}

TLineQuantity TLinePipeline::Describe() const
{
    TLineQuantity quantity = TLineQuantity::Counts(Decimals(), FDark.Subtracted());
    for (const TLineStage *stage : FStages)
        quantity = stage->Quantity(quantity);
    return quantity;
}

const std::vector<double> &TLinePipeline::BeforeDark()
{
    // FMadeAt stays as it is, so the next Make still reports a line that came meanwhile.
    if (FStale) {
        MakeDrawn();
        FStale = false;
    }
    return FBeforeDark;
}

void TLinePipeline::LessDark(const uint16_t *counts, double *out, int n) const
{
    for (int i = 0; i < n; ++i)
        out[i] = counts[i];
    if (FDark.Subtracted()) {
        const std::vector<double> &dark = FDark.Line();
        // Pixels beyond the dark's end keep their plain count.
        const int m = std::min(n, static_cast<int>(dark.size()));
        for (int i = 0; i < m; ++i)
            out[i] -= dark[i];
    }
}

void TLinePipeline::MakeRow(const uint16_t *counts, double *out, int n) const
{
    LessDark(counts, out, n);
    for (const TLineStage *stage : FStages)
        stage->ApplyToRow(out, out, n);
}

void TLinePipeline::MakeLine(const uint16_t *counts, double *out, int n) const
{
    LessDark(counts, out, n);
    for (const TLineStage *stage : FStages)
        stage->ApplyTo(out, out, n);
}

double TLinePipeline::PixelValue(int pixel, double count) const
{
    const std::vector<double> &dark = FDark.Line();
    double v = count;
    if (FDark.Subtracted() && pixel >= 0 && pixel < static_cast<int>(dark.size()))
        v -= dark[static_cast<size_t>(pixel)];
    for (const TLineStage *stage : FStages)
        v = stage->ValueAt(pixel, v);
    return v;
}

void TLinePipeline::DarkToStages()
{
    static const std::vector<double> kNone;
    // While subtraction is off the stages get an empty dark even if one is held, so that a
    // reference is reduced by the dark exactly when the line is.
    for (TLineStage *stage : FStages)
        stage->SetDark(FDark.Subtracted() ? FDark.Line() : kNone);
}

void TLinePipeline::SetAveraging(int lines)
{
    lines = std::clamp(lines, 1, TLineAverage::MAX_LINES);
    if (lines == FAverage.Lines())
        return;
    // Starts from FCurrent, which may be newer than the line of the last Make.
    FAverage.SetLines(lines, FCurrent);
    Stale();
}

void TLinePipeline::TakeDark()
{
    // Comes first: it carries out a pending change of averaging, so that the dark matches the line
    // count noted next.
    FDark.Take(BeforeDark());
    FDarkLines = FAverage.Lines();
    DarkToStages();
    Stale();
}

bool TLinePipeline::SetDarkSubtracted(bool on)
{
    if (!FDark.SetSubtracted(on))
        return false;
    DarkToStages();
    Stale();
    return true;
}

void TLinePipeline::ClearDark()
{
    const bool had = FDark.Has();
    if (FDark.Subtracted())
        Stale();
    FDark.Clear();
    if (had)
        DarkToStages();
}

void TLinePipeline::AddStage(TLineStage *stage)
{
    // Nothing here removes a stage, so it must live as long as the pipeline is used.
    FStages.push_back(stage);
    DarkToStages();
    Stale();
}

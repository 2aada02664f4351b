#include "main/data/line/LinePipeline.h"

#include <algorithm>
#include <cstring>

namespace {

// The decimals in which every multiple of 1/lines ends.
int decimalsOfMean(int lines)
{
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
    return FDark.Subtracted() ? std::max(mean, decimalsOfMean(FDarkLines)) : mean;
}

void TLinePipeline::Reset(int pixels)
{
    FCurrent.assign(static_cast<size_t>(std::max(0, pixels)), 0);
    FNewest = FCurrent;
    FMadeAt = FReceived;
    FAverage.Restart(FNewest);
    ClearDark();
    MakeDrawn();
}

void TLinePipeline::Take(const uint16_t *counts, int n)
{
    n = std::clamp(n, 0, static_cast<int>(FCurrent.size()));
    if (n > 0)
        std::memcpy(FCurrent.data(), counts, static_cast<size_t>(n) * sizeof(uint16_t));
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
    for (TLineStage *stage : FStages)
        stage->Apply(FDrawn);
}

void TLinePipeline::SetAveraging(int lines)
{
    lines = std::clamp(lines, 1, TLineAverage::MAX_LINES);
    if (lines == FAverage.Lines())
        return;
    FAverage.SetLines(lines, FCurrent);
    FStale = true;
}

void TLinePipeline::TakeDark()
{
    if (FStale) {
        MakeDrawn();
        FStale = false;
    }
    FDark.Take(FBeforeDark);
    FDarkLines = FAverage.Lines();
    FStale = true;
}

bool TLinePipeline::SetDarkSubtracted(bool on)
{
    if (!FDark.SetSubtracted(on))
        return false;
    FStale = true;
    return true;
}

void TLinePipeline::ClearDark()
{
    if (FDark.Subtracted())
        FStale = true;
    FDark.Clear();
}

void TLinePipeline::AddStage(TLineStage *stage)
{
    FStages.push_back(stage);
    FStale = true;
}

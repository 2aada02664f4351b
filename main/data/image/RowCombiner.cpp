/*
 * Folds lines into image rows, either as they arrive or from the history. Add and Combine both go
 * through Fold and Finish, the first into FRow and the second into the caller's row. They share
 * FFolded and FSum, which is why a Combine discards a row that Add has begun.
 */
#include "main/data/image/RowCombiner.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLine = TLineHistory::LINE;

void foldBrightest(uint16_t *row, const uint16_t *line)
{
    for (int i = 0; i < kLine; ++i)
        row[i] = std::max(row[i], line[i]);
}

void foldSum(uint32_t *sums, const uint16_t *line)
{
    for (int i = 0; i < kLine; ++i)
        sums[i] += line[i];
}

}  // namespace

TRowCombiner::TRowCombiner() : FSum(kLine, 0), FRow(kLine, 0) {}

// Old sums and counts need no clearing, since FFolded at 0 makes the next Fold overwrite them.
void TRowCombiner::Start(int linesPerRow, TCombine rule)
{
    FLinesPerRow = std::max(1, linesPerRow);
    FRule = rule;
    FFolded = 0;
}

// The first line of a row is copied rather than folded into the last row's.
void TRowCombiner::Fold(const uint16_t *line, uint16_t *row)
{
    if (FRule == TCombine::Brightest) {
        if (FFolded == 0)
            std::memcpy(row, line, kLine * sizeof(uint16_t));
        else
            foldBrightest(row, line);
    } else {
        if (FFolded == 0)
            std::copy(line, line + kLine, FSum.begin());
        else
            foldSum(FSum.data(), line);
    }
    ++FFolded;
}

bool TRowCombiner::Add(const uint16_t *line)
{
    Fold(line, FRow.data());
    if (FFolded < FLinesPerRow)
        return false;
    Finish(FRow.data());
    return true;
}

// The mean rounded to the nearest count.
void TRowCombiner::Finish(uint16_t *row)
{
    if (FRule == TCombine::Mean) {
        const uint32_t n = static_cast<uint32_t>(FFolded), half = n / 2;
        // Adding half rounds to nearest: a sum of 10 over 4 lines gives 12 / 4 = 3. Sum and half
        // fit 32 bits for up to 65536 lines of 65535.
        for (int i = 0; i < kLine; ++i)
            row[i] = static_cast<uint16_t>((FSum[i] + half) / n);
    }
    FFolded = 0;
}

void TRowCombiner::Combine(const TLineHistory &history, int firstAgo, int count, uint16_t *out)
{
    FFolded = 0;
    // Goes from the oldest line to the newest: firstAgo 2 and count 3 read 4, 3, 2. Each of these
    // must be below the history's Count().
    for (int ago = firstAgo + std::max(1, count) - 1; ago >= firstAgo; --ago)
        Fold(history.Line(ago), out);
    Finish(out);
}

// Lines folded into one row of the image, pixel by pixel: the brightest
// count of each pixel, so that a flash on a single line stays seen, or the
// mean of the lines. UI thread.
#pragma once

#include "main/data/image/LineHistory.h"

#include <cstdint>
#include <vector>

enum class TCombine { Brightest, Mean };

class TRowCombiner
{
public:
    TRowCombiner();

    // Rows of `linesPerRow` lines (at least 1) by `rule`; empties the row
    // being folded.
    void Start(int linesPerRow, TCombine rule);
    int LinesPerRow() const { return FLinesPerRow; }

    // Folds in a line of TLineHistory::LINE counts; true when it completed
    // a row, which Row() then holds until the next Add.
    bool Add(const uint16_t *line);
    const uint16_t *Row() const { return FRow.data(); }

    // The row of the `count` lines (at least 1) from `firstAgo` lines ago
    // back, by the current rule, into out[0..LINE-1]. Empties the row being
    // folded.
    void Combine(const TLineHistory &history, int firstAgo, int count, uint16_t *out);

    size_t Bytes() const { return FSum.capacity() * sizeof(uint32_t) + FRow.capacity() * sizeof(uint16_t); }

private:
    void Fold(const uint16_t *line, uint16_t *row);
    void Finish(uint16_t *row);

    int FLinesPerRow = 1;
    TCombine FRule = TCombine::Brightest;
    int FFolded = 0;               // lines in the row being folded
    std::vector<uint32_t> FSum;    // the mean's running sums
    std::vector<uint16_t> FRow;    // the brightest so far; the completed row
};

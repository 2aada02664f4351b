// The image's screen columns on the pixel axis, placed as the line chart
// places its points: the pixels that fall on each column, and a row of
// counts made into a row of colours through them. Several pixels on one
// column are combined by the image's rule (the brightest, or their mean);
// a column between two pixels, when zoomed in, repeats the nearer one.
// UI thread.
#pragma once

#include "main/data/axis/PixelMapping.h"
#include "main/data/image/RowCombiner.h"

#include <QRgb>

#include <cstdint>
#include <vector>

class TImageColumns
{
public:
    // The columns of `axis`: column 0 lies on pixel xMin, the last on xMax.
    void Set(const TPixelMapping &axis);
    int Columns() const { return static_cast<int>(FFirst.size()); }

    // The pixel whose count column `c` shows: the one nearest its middle.
    int PixelAt(int c) const { return FNearest[static_cast<size_t>(c)]; }

    // out[c] = lut[the counts of column c's pixels combined by `rule`].
    void Render(const uint16_t *row, TCombine rule, const QRgb *lut, QRgb *out) const;

    size_t Bytes() const { return (FFirst.capacity() + FLast.capacity() + FNearest.capacity()) * sizeof(int); }

private:
    std::vector<int> FFirst, FLast, FNearest;  // pixels per column, inclusive
};

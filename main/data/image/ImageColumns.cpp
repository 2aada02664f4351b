/*
 * Works out once per axis which pixels each screen column covers, then colours rows of counts
 * through those ranges. Set fills three parallel tables that Render only reads, so a changed axis
 * needs Set before the next row. Render writes Columns() colours and indexes the table directly by
 * count.
 */
#include "main/data/image/ImageColumns.h"

#include <algorithm>
#include <cmath>

void TImageColumns::Set(const TPixelMapping &axis)
{
    const int columns = axis.Columns();
    FFirst.resize(static_cast<size_t>(columns));
    FLast.resize(static_cast<size_t>(columns));
    FNearest.resize(static_cast<size_t>(columns));
    constexpr int kLast = TLineHistory::LINE - 1;
    const double step = 1 / axis.Scale();
    for (int c = 0; c < columns; ++c) {
        const double at = axis.Pixel(axis.left + c);
        const int nearest = std::clamp(static_cast<int>(std::lround(at)), 0, kLast);
        // The pixels within half a column to either side.
        int first = std::clamp(static_cast<int>(std::ceil(at - step / 2)), 0, kLast);
        // The range leaves out its upper end so that neighbours share no pixel: at a step of 4, a
        // column at 10 takes 8 to 11 and the one at 14 starts at 12.
        int last = std::clamp(static_cast<int>(std::ceil(at + step / 2)) - 1, 0, kLast);
        // Zoomed in, a range can be empty: at a step of 0.25, a column at 10.4 gets 11 to 10 and
        // falls back to pixel 10.
        if (last < first)
            first = last = nearest;
        FFirst[static_cast<size_t>(c)] = first;
        FLast[static_cast<size_t>(c)] = last;
        FNearest[static_cast<size_t>(c)] = nearest;
    }
}

void TImageColumns::Render(const uint16_t *row, TCombine rule, const QRgb *lut, QRgb *out) const
{
    const int columns = Columns();
    for (int c = 0; c < columns; ++c) {
        const int first = FFirst[static_cast<size_t>(c)], last = FLast[static_cast<size_t>(c)];
        uint32_t value = row[first];
        if (rule == TCombine::Brightest) {
            for (int i = first + 1; i <= last; ++i)
                value = std::max<uint32_t>(value, row[i]);
        } else if (last > first) {
            for (int i = first + 1; i <= last; ++i)
                value += row[i];
            const uint32_t n = static_cast<uint32_t>(last - first + 1);
            value = (value + n / 2) / n;
        }
        out[c] = lut[value];
    }
}

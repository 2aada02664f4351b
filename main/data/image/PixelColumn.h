// One pixel over time, as a plot of it needs the numbers: the pixel's
// count in every line a history holds, kept as a ring as the history is so
// that a redraw reads them one after another rather than one from each
// line; and the thinning of a trace denser than the screen's columns.
// Widget-free; UI thread.
#pragma once

#include "main/data/image/LineHistory.h"

#include <QPolygonF>

#include <cstdint>
#include <vector>

struct TPixelColumn {
    std::vector<uint16_t> counts{0};  // a ring of the history's capacity
    int newest = 0;                   // slot of the newest line's count
    quint64 total = 0;                // the history's Total() the column is as of

    // `ago` = 0 is the newest; valid for ago below the history's Count().
    uint16_t Ago(int ago) const
    {
        const int size = static_cast<int>(counts.size());
        return counts[static_cast<size_t>((newest - ago + size) % size)];
    }
};

// The column of `pixel` (0..LINE-1) in `history`, taken anew.
void TakeColumn(const TLineHistory &history, int pixel, TPixelColumn &column);
// The column brought up to `history`: the newest count added when one line
// came since, taken anew otherwise (more lines, or a history reset).
void FollowColumn(const TLineHistory &history, int pixel, TPixelColumn &column);

// `points` (screen x in px, and a value) in the order of their x, thinned
// where several fall on one screen column (the same floor of x): each such
// run becomes two points at that column, its largest value, then its
// least, so that a dense trace keeps its extremes at a point a column.
QPolygonF ThinToColumns(const QPolygonF &points);

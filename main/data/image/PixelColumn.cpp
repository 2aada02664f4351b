/*
 * Copies one pixel's counts out of the line history into a ring of its own, and thins a dense
 * trace for drawing.
 */
#include "main/data/image/PixelColumn.h"

#include <algorithm>
#include <cmath>

void TakeColumn(const TLineHistory &history, int pixel, TPixelColumn &column)
{
    // At least one slot, so that the modulo by the ring's size never divides by zero.
    column.counts.assign(static_cast<size_t>(std::max(1, history.Capacity())), 0);
    const int n = history.Count();
    // Newest at the slot n-1, oldest at 0.
    for (int ago = 0; ago < n; ++ago)
        column.counts[static_cast<size_t>(n - 1 - ago)] = history.Line(ago)[pixel];
    column.newest = std::max(0, n - 1);
    column.total = history.Total();
}

// Total() tells how many lines came since the column was taken. The column does not record its
// pixel, so a change of pixel needs TakeColumn.
void FollowColumn(const TLineHistory &history, int pixel, TPixelColumn &column)
{
    const int size = static_cast<int>(column.counts.size());
    if (history.Total() == column.total + 1 && history.Capacity() == size && history.Count() > 0) {
        // In a full ring this lands on the oldest count: with 4 slots, newest goes from 3 to 0.
        column.newest = (column.newest + 1) % size;
        column.counts[static_cast<size_t>(column.newest)] = history.Line(0)[pixel];
        column.total = history.Total();
    } else if (history.Total() != column.total || history.Capacity() != size) {
        TakeColumn(history, pixel, column);
    }
}

// Points at x 5.1, 5.4 and 5.9 with values 3, 9 and 1 become (5, 9) and (5, 1). A lone point gives
// two equal ones, so the result can be longer than a sparse input.
QPolygonF ThinToColumns(const QPolygonF &points)
{
    QPolygonF thinned;
    qsizetype i = 0;
    while (i < points.size()) {
        const double column = std::floor(points[i].x());
        double lo = points[i].y(), hi = lo;
        qsizetype next = i + 1;
        for (; next < points.size() && std::floor(points[next].x()) == column; ++next) {
            lo = std::min(lo, points[next].y());
            hi = std::max(hi, points[next].y());
        }
        thinned.append(QPointF(column, hi));
        thinned.append(QPointF(column, lo));
        i = next;
    }
    return thinned;
}

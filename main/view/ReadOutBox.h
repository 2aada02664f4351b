// Where a read-out's box goes beside the point it reads, for every view
// that reads out under the pointer: above and to the right of it, flipped
// to the left or below where it would leave `within` or cover one of the
// boxes to keep clear of (a corner box, a title), as long as one of the
// four places is free of them. UI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace ReadOutBox {

// From the point to the box's near corner, either way (px): clear of the
// chart's ring around the point.
inline constexpr int GAP = 8;

QRect Place(const QSize &size, const QPoint &at, const QRect &within, const std::vector<QRect> &keepClear = {});

}  // namespace ReadOutBox

// Where a read-out's box goes beside the point it reads, as the line chart
// and the image place theirs: above and to the right of it, flipped to the
// left or below where it would leave `within`. UI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ReadOutBox {

// From the point to the box's near corner, either way (px): clear of the
// chart's ring around the point.
inline constexpr int GAP = 8;

QRect Place(const QSize &size, const QPoint &at, const QRect &within);

}  // namespace ReadOutBox

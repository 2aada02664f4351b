// Where marks' labels go on a plot: above their mark, else higher or to
// the side, else below it, inside the plot and clear of other boxes; a
// label away from its mark is tied to it by a leader that crosses no other
// label. Plain geometry, in widget pixels. UI thread.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <vector>

namespace LabelPlacement {

struct TPlaced {
    QRect box;      // null: no room
    QLineF leader;  // from the box to its mark; null where the box sits at the mark
};

// Boxes of `sizes` for marks whose tips are at `anchors`, each mark
// `markHeight` px high and as wide above its tip, placed in that order (the
// first gets the nearest spot), inside `plot`, clear of `avoid`, of every
// mark and of each other; no leader crosses another label, and no label is
// put on a leader placed before.
std::vector<TPlaced> Place(const std::vector<QSize> &sizes, const std::vector<QPointF> &anchors, int markHeight,
                           const QRect &plot, const std::vector<QRect> &avoid);

// Whether the segment `line` passes through `box` (its edge included).
bool Crosses(const QLineF &line, const QRect &box);

}  // namespace LabelPlacement

/*
 * Tries the places around the point in a fixed order, right above, left above, right below, left
 * below, and takes the first that fits.
 */
#include "main/view/ReadOutBox.h"

#include <algorithm>

namespace {

// Above and to the right, flipped to the left or below where it leaves `within`.
QRect inside(QRect box, const QPoint &at, const QRect &within, bool left, bool below)
{
    box.moveBottomLeft(at + QPoint(ReadOutBox::GAP, -ReadOutBox::GAP));
    // An edge may force the flip unasked, so two tries can give the same place.
    if (left || box.right() > within.right())
        box.moveRight(at.x() - ReadOutBox::GAP);
    if (below || box.top() < within.top())
        box.moveTop(at.y() + ReadOutBox::GAP);
    return box;
}

}  // namespace

QRect ReadOutBox::Place(const QSize &size, const QPoint &at, const QRect &within, const std::vector<QRect> &keepClear)
{
    const QRect box(QPoint(0, 0), size);
    const QRect first = inside(box, at, within, false, false);
    for (const bool below : {false, true}) {
        for (const bool left : {false, true}) {
            const QRect place = inside(box, at, within, left, below);
            const bool clear = std::none_of(keepClear.begin(), keepClear.end(),
                                            [&](const QRect &taken) { return taken.intersects(place); });
            if (clear && within.contains(place))
                return place;
        }
    }
    // With no clear place the box still shows, at the first try's place, and may then cover a kept
    // box or stick out of `within`.
    return first;
}

/*
 * Searches greedily for a free spot for each label, in the order given, and never moves one
 * already placed. Place tries rows upwards from the mark, then rows downwards, and in each row
 * steps ever further to both sides. A candidate gets its leader from leaderOf, and both are tested
 * together against the plot, the boxes to avoid, the marks and the earlier labels with their
 * leaders.
 */
#include "main/view/LabelPlacement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kGap = 2;      // px between a label and its mark
constexpr int kSideways = 8;  // half widths a label may move to either side of its mark

// The leader from `box` to the mark at `at`, null where the box is beside its mark.
QLineF leaderOf(const QRect &box, const QPointF &at, int markHeight)
{
    const bool above = box.bottom() < at.y();
    // QRect::bottom() is the last row inside the box, so its lower edge is one further down.
    const QPointF foot(box.center().x(), above ? box.bottom() + 1 : box.top());
    const QPointF tip = above ? at + QPointF(0, -markHeight) : at;
    // Beside its mark means within one box height and half a box width of it; farther off, the
    // label needs a leader.
    if (std::abs(foot.y() - tip.y()) > box.height() || std::abs(foot.x() - tip.x()) > box.width() / 2.0)
        return {foot, tip};
    return {};
}

}  // namespace

bool LabelPlacement::Crosses(const QLineF &line, const QRect &box)
{
    const QRectF r = QRectF(box).adjusted(0, 0, -1, -1);  // QRect's own pixels
    // An end inside the box is tested apart, as a segment wholly inside meets no edge.
    if (r.contains(line.p1()) || r.contains(line.p2()))
        return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()},
                            {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()},
                            {r.bottomLeft(), r.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges),
                       [&](const QLineF &edge) { return line.intersects(edge, nullptr) == QLineF::BoundedIntersection; });
}

std::vector<LabelPlacement::TPlaced> LabelPlacement::Place(const std::vector<QSize> &sizes,
                                                           const std::vector<QPointF> &anchors, int markHeight,
                                                           const QRect &plot, const std::vector<QRect> &avoid)
{
    std::vector<TPlaced> placed;
    placed.reserve(sizes.size());
    // No label hides a mark, its own or another's.
    std::vector<QRect> marks;
    marks.reserve(anchors.size());
    for (const QPointF &at : anchors)
        marks.push_back(QRectF(at.x() - markHeight / 2.0, at.y() - markHeight, markHeight, markHeight).toAlignedRect());
    const auto free = [&](const QRect &box, const QLineF &leader) {
        const auto meets = [&](const QRect &other) { return box.intersects(other); };
        if (!plot.contains(box) || std::any_of(avoid.begin(), avoid.end(), meets) ||
            std::any_of(marks.begin(), marks.end(), meets))
            return false;
        for (const TPlaced &other : placed) {
            // A label that found no room takes up none.
            if (other.box.isNull())
                continue;
            // Tested both ways: the new leader against old boxes, and old leaders against the new
            // box.
            if (box.intersects(other.box) || (!leader.isNull() && Crosses(leader, other.box)) ||
                (!other.leader.isNull() && Crosses(other.leader, box)))
                return false;
        }
        return true;
    };
    for (size_t k = 0; k < sizes.size(); ++k) {
        const QSize size = sizes[k];
        const QPoint at = anchors[k].toPoint();
        // At least 1, or a label of no height would keep the row loops below on the same spot.
        const int rowStep = std::max(1, size.height());
        const int sideStep = std::max(1, size.width() / 2);
        // Kept inside the plot sideways, so that an edge peak has its label.
        const auto leftAt = [&](int shift) {
            // The upper bound is held at the left edge for a label wider than the plot, as
            // std::clamp needs ordered bounds; `free` then refuses the box.
            return std::clamp(at.x() - size.width() / 2 + shift, plot.left(),
                              std::max(plot.left(), plot.right() + 1 - size.width()));
        };
        const auto tryRow = [&](int top) -> std::optional<TPlaced> {
            for (int s = 0; s <= 2 * kSideways; ++s) {
                // Runs 0, -1, +1, -2, +2 and so on: a label 40 px wide is tried at 0, -20, 20, -40
                // and 40 px.
                const int shift = (s + 1) / 2 * sideStep * (s % 2 ? -1 : 1);
                const QRect box(QPoint(leftAt(shift), top), size);
                const QLineF leader = leaderOf(box, anchors[k], markHeight);
                if (free(box, leader))
                    return TPlaced{box, leader};
            }
            return std::nullopt;
        };
        std::optional<TPlaced> found;
        for (int bottom = at.y() - markHeight - kGap; !found && bottom - size.height() + 1 >= plot.top();
             bottom -= rowStep)
            found = tryRow(bottom - size.height() + 1);
        for (int top = at.y() + kGap; !found && top + size.height() - 1 <= plot.bottom(); top += rowStep)
            found = tryRow(top);
        // A null entry is added too, so that results keep the indices of `sizes`.
        placed.push_back(found.value_or(TPlaced{}));
    }
    return placed;
}

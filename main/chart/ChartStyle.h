// What the chart and its parts share on screen: where a value lies on the
// widget at the range on show, and the colours and paddings of the boxes.
#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>
#include <utility>

// Widget x = x0 + pixel * sx, widget y = y0 - count * sy.
struct TChartMapping {
    double x0, sx, y0, sy;
};

inline const QColor kLabelColor(0x40, 0x40, 0x40);
inline const QColor kSaturatedColor(0xd0, 0x10, 0x10);
// Opaque, so that the boxes' pictures are copied rather than blended.
inline const QColor kBoxColor(Qt::white);
inline constexpr int kBoxPadding = 3;  // px

// The pixel range min..max zoomed by a wheel's `angleDelta` around pixel
// `at`, which stays put: one step of a common wheel (120) shows 0.8 of it.
inline std::pair<double, double> wheelZoom(double min, double max, double at, int angleDelta)
{
    const double factor = std::pow(0.8, angleDelta / 120.0);
    at = std::clamp(at, min, max);
    return {at - (at - min) * factor, at + (max - at) * factor};
}

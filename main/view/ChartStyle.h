// What the views and their parts share on screen: where a value lies on
// the widget at the range on show, the line's colour, and the colours and
// paddings of the boxes.
#pragma once

#include <QColor>

// Widget x = x0 + pixel * sx, widget y = y0 - count * sy.
struct TChartMapping {
    double x0, sx, y0, sy;
};

inline const QColor kLineColor(0x1f, 0x4e, 0xb4);
inline const QColor kLabelColor(0x40, 0x40, 0x40);
inline const QColor kSaturatedColor(0xd0, 0x10, 0x10);
// Opaque, so that the boxes' pictures are copied rather than blended.
inline const QColor kBoxColor(Qt::white);
inline constexpr int kBoxPadding = 3;  // px

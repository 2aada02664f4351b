// What the views and their parts share on screen: where a value lies on
// the widget at the range on show, the line's colour, the colours and
// paddings of the boxes, and a line with gaps.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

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

// `points` as a polyline broken where a point's y is NaN (a pixel without
// value): each run between gaps drawn on its own, a lone point as a dot,
// so that no NaN reaches the painter.
inline void drawGappedPolyline(QPainter &p, const QPolygonF &points)
{
    const QPointF *data = points.constData();
    const qsizetype n = points.size();
    for (qsizetype from = 0; from < n;) {
        while (from < n && std::isnan(data[from].y()))
            ++from;
        qsizetype to = from;
        while (to < n && !std::isnan(data[to].y()))
            ++to;
        if (to - from == 1)
            p.drawPoint(data[from]);
        else if (to - from > 1)
            p.drawPolyline(data + from, static_cast<int>(to - from));
        from = to;
    }
}

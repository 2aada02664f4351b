// What the views and their parts share on screen: where a value lies on
// the widget at the range on show, the line's colour, the colours and
// paddings of the boxes, and a line with gaps.
#pragma once

#include <QColor>
#include <QPainter>
#include <QLineF>
#include <QList>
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
// value), so that no NaN reaches the painter: as one polyline while there
// is no gap, else the runs' segments in one call and lone points in
// another (a call per run costs a redraw many times over on a noisy line
// with hundreds of gaps).
inline void drawGappedPolyline(QPainter &p, const QPolygonF &points)
{
    const QPointF *data = points.constData();
    const qsizetype n = points.size();
    qsizetype first = 0;
    while (first < n && !std::isnan(data[first].y()))
        ++first;
    if (first == n) {
        p.drawPolyline(points);
        return;
    }
    QList<QLineF> segments;
    QList<QPointF> lone;
    segments.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (std::isnan(data[i].y()))
            continue;
        const bool before = i > 0 && !std::isnan(data[i - 1].y());
        const bool after = i + 1 < n && !std::isnan(data[i + 1].y());
        if (after)
            segments.append(QLineF(data[i], data[i + 1]));
        else if (!before)
            lone.append(data[i]);
    }
    p.drawLines(segments);
    p.drawPoints(lone.constData(), static_cast<int>(lone.size()));
}

// The line chart: one series of NUMBER_OF_PIXELS points over fixed axes.
// A frame only writes Y values in place into a persistent point list; a
// UI-thread timer hands the list to the series at most at display rate, so
// the cost of a frame does not depend on the cost of a redraw.
#pragma once

#include <QChartView>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>

#include <cstdint>

class QLineSeries;
class QValueAxis;

class TLineChart : public QChartView
{
    Q_OBJECT

public:
    explicit TLineChart(QWidget *parent = nullptr);

    // Empties the series and gives it `count` points at X = 0..count-1, Y = 0.
    void ResetPoints(int count);
    // UI thread. Writes counts[0..n-1] as the Y values of points 0..n-1
    // (n is cut to the point count); the other points keep theirs. Marks the
    // points changed and asks for a redraw even when n is 0.
    void SetCounts(const uint16_t *counts, int n);

    QLineSeries *Series() const { return FSeries; }
    QValueAxis *AxisX() const { return FAxisX; }
    QValueAxis *AxisY() const { return FAxisY; }
    // The Y values as they will be drawn next (written by SetCounts).
    const QList<QPointF> &Points() const { return FPoints; }

    // Redraw cap: the minimum time between two hand-overs to the series.
    static constexpr int REDRAW_INTERVAL_MS = 16;
    // How many times the points were handed to the series (one replace each).
    quint64 RedrawCount() const { return FRedraws; }

public slots:
    void ZoomReset();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Flush();

    QLineSeries *FSeries;
    QValueAxis *FAxisX;
    QValueAxis *FAxisY;
    QList<QPointF> FPoints;
    bool FChanged = false;
    QTimer FRedrawTimer;
    QElapsedTimer FSinceFlush;
    quint64 FRedraws = 0;
};

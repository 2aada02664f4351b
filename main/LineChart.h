// The line chart: one series of NUMBER_OF_PIXELS points over fixed axes.
// A frame only copies its counts; they become the Y values of a persistent
// point list when the list is next looked at, and a UI-thread timer hands
// the list to the series at most at display rate, so the cost of a frame
// depends neither on the cost of a redraw nor on the line rate.
#pragma once

#include <QChartView>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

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

    // UI thread. Called by SetCounts with every frame after it was written
    // (counts valid only during the call), for tools that need every frame
    // rather than only the ones drawn. None by default; unset, it costs one
    // test per frame.
    using FrameObserver = std::function<void(const uint16_t *counts, int n)>;
    void SetFrameObserver(FrameObserver observer) { FFrameObserver = std::move(observer); }

    QLineSeries *Series() const { return FSeries; }
    QValueAxis *AxisX() const { return FAxisX; }
    QValueAxis *AxisY() const { return FAxisY; }
    // The Y values as they will be drawn next (those of the last SetCounts).
    const QList<QPointF> &Points() const
    {
        SyncPoints();
        return FPoints;
    }

    // Redraw cap: the minimum time between two hand-overs to the series;
    // 17 ms keeps the rate under a 60 Hz display's.
    static constexpr int REDRAW_INTERVAL_MS = 17;
    // How many times the points were handed to the series (one replace each).
    quint64 RedrawCount() const { return FRedraws; }

public slots:
    void ZoomReset();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Flush();
    void SyncPoints() const;

    QLineSeries *FSeries;
    QValueAxis *FAxisX;
    QValueAxis *FAxisY;
    // The newest counts, one per point. At tens of thousands of frames a
    // second, copying 4 KiB costs a fraction of writing 2048 doubles, and
    // only the frame that is drawn needs its doubles.
    std::vector<uint16_t> FCounts;
    mutable int FStalePoints = 0;   // leading points whose Y lags FCounts
    mutable QList<QPointF> FPoints;  // brought up to FCounts by SyncPoints
    bool FChanged = false;
    QTimer FRedrawTimer;
    QElapsedTimer FSinceFlush;
    quint64 FRedraws = 0;
    FrameObserver FFrameObserver;
};

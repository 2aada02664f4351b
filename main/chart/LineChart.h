// The line chart: one line of NUMBER_OF_PIXELS points over fixed axes,
// drawn with a plain QPainter polyline over a cached picture of the axes.
// It zooms with a rubber band and the wheel, pans, and resets to the fixed
// ranges; its tools (the read-out under the pointer, the rates and the
// saturation corner, the copy to the clipboard) are parts it owns and calls.
// A frame only copies its counts, and a UI-thread timer repaints at most at
// display rate, so the cost of a frame depends neither on the cost of a
// redraw nor on the line rate. Everything here runs on the UI thread.
#pragma once

#include "ChartCorner.h"
#include "ChartRates.h"
#include "ChartReadOut.h"
#include "ChartSaturation.h"
#include "ChartStyle.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QRubberBand;

// One axis: its title and the range on show. Read-only outside the chart.
class TChartAxis
{
public:
    const QString &titleText() const { return FTitle; }
    const QFont &titleFont() const { return FTitleFont; }
    double min() const { return FMin; }
    double max() const { return FMax; }
    // Tick marks sit on multiples of this: the largest power of two up to
    // the axis' own step that still gives a few ticks at the range on show.
    double tickInterval() const;

private:
    friend class TLineChart;
    TChartAxis(const QString &title, double fullMax, double maxTick);

    QString FTitle;
    QFont FTitleFont;
    double FFullMax;  // the fixed range is 0..FFullMax
    double FMaxTick;
    double FMin = 0;
    double FMax;
};

// The chart's one line, X = 0..count-1: the newest counts, one per pixel,
// written in place. A plain line: no point markers, no value marks. What
// it shows is seen through the chart.
class TLineSeries
{
private:
    friend class TLineChart;
    std::vector<uint16_t> FCounts;
};

class TLineChart : public QWidget
{
    Q_OBJECT

public:
    explicit TLineChart(QWidget *parent = nullptr);
    ~TLineChart() override;

    // Gives the line `count` points at X = 0..count-1, Y = 0, and shows the
    // full ranges.
    void ResetPoints(int count);
    // Copies counts[0..n-1] as the Y values of points 0..n-1 (n is cut to
    // the point count); the other points keep theirs. Asks for a redraw even
    // when n is 0.
    void SetCounts(const uint16_t *counts, int n);

    TLineSeries *Series() { return &FSeries; }
    const TChartAxis &AxisX() const { return FAxisX; }
    const TChartAxis &AxisY() const { return FAxisY; }
    // The counts of the line on screen (those of the last redraw).
    const std::vector<uint16_t> &DrawnCounts() const { return FDrawn; }
    // Where the line is drawn, in widget coordinates.
    QRect PlotArea() const { return FPlot; }

    // Redraw cap: the minimum time between two redraws.
    static constexpr int REDRAW_INTERVAL_MS = kRedrawIntervalMs;

signals:
    // Emitted by SetCounts with every frame after it was copied, for tools
    // that need every frame rather than only the ones drawn. `counts` is
    // valid only during the call: connect directly.
    void lineReceived(const uint16_t *counts, int n);
    // Emitted after each paint that drew data newer than the paint before.
    void redrawn();
    // The pixel range on show, or the plot's place, changed: pixels
    // xMin..xMax lie across widget columns left..left+width.
    void pixelAxisChanged(double xMin, double xMax, int left, int width);

public slots:
    void ZoomReset();
    // Shows pixels xMin..xMax (clamped as a zoom is), the counts' range kept.
    void ShowPixelRange(double xMin, double xMax);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Flush();
    void RatesOff();
    void PaintTools(QPainter &p);
    TChartMapping Mapping() const;
    void Layout();
    void PaintAxes();
    void BuildLine();
    void ShowRange(double xMin, double xMax, double yMin, double yMax);
    QPointF ToValue(const QPointF &pos) const;

    TLineSeries FSeries;
    TChartAxis FAxisX;
    TChartAxis FAxisY;

    std::vector<uint16_t> FDrawn;   // the counts of the last redraw
    quint64 FReceived = 0;          // lines copied by SetCounts
    quint64 FDrawnLine = 0;         // FReceived at the last redraw
    quint64 FRedraws = 0;           // paints of new data
    QPolygonF FLine;                // reused: no allocation per redraw
    bool FChanged = false;          // a line came since the last Flush
    QTimer FRedrawTimer;
    QElapsedTimer FSinceFlush;
    QElapsedTimer FClock;  // the rates' time, from construction

    QRect FPlot;
    QPixmap FAxes;  // background, grid, ticks and titles; rebuilt on resize and zoom
    bool FAxesStale = true;

    QRubberBand *FBand = nullptr;
    QPoint FBandOrigin;
    bool FBanding = false;

    // Pan: the pointer and the range where the drag began.
    bool FPanning = false;
    QPoint FPanOrigin;
    double FPanX = 0, FPanY = 0;

    bool FHover = false;  // the pointer is over the plot
    QPoint FPointer;

    TChartReadOut FReadOut;
    TChartRates FRates;
    QTimer FRatesHold;  // the rates go this long after the last line
    TChartSaturation FSaturation;
    TChartCorner FCorner;
};

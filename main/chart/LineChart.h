// The line chart: one line of NUMBER_OF_PIXELS points over fixed axes,
// drawn with a plain QPainter polyline over a cached picture of the axes.
// It zooms with a rubber band and the wheel, pans, and resets to the fixed
// ranges; everything else is its tools' (ChartTool.h), which it lists in
// LineChart.cpp and which paint on it, add to its menu and its corner.
// A frame only copies its counts into the line's way (TLinePipeline), and
// a pacer repaints at most at display rate, so the cost of a frame depends
// neither on the cost of a redraw nor on the line rate. UI thread.
#pragma once

#include "main/chart/ChartAxes.h"
#include "main/chart/ChartCorner.h"
#include "main/chart/ChartMenu.h"
#include "main/chart/ChartTool.h"
#include "main/data/LinePipeline.h"
#include "main/view/BandZoom.h"
#include "main/view/PixelAxisInput.h"
#include "main/view/RedrawPacer.h"

#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;

class TLineChart : public QWidget, private TChartHost
{
    Q_OBJECT

public:
    explicit TLineChart(QWidget *parent = nullptr);
    ~TLineChart() override;

    // Gives the line `count` points at X = 0..count-1, Y = 0, drops what
    // belonged to the line before (a dark), and shows the full ranges.
    void ResetPoints(int count);
    // Copies counts[0..n-1] as the Y values of points 0..n-1 (n is cut to
    // the point count); the other points keep theirs. Asks for a redraw even
    // when n is 0.
    void SetCounts(const uint16_t *counts, int n);
    // The camera closed: what belonged to it (a dark) goes; the line stays.
    void ForgetCamera();

    // The ranges on show.
    const TChartAxis &AxisX() const { return FAxisX; }
    const TChartAxis &AxisY() const { return FAxisY; }
    // The line on screen, as drawn at the last redraw: the mean when
    // averaging, less the dark when subtracting.
    const std::vector<double> &DrawnLine() const { return FPipeline.Drawn(); }
    // The corner box's text as it stands.
    QString CornerText() const;
    // Where the line is drawn, in widget coordinates.
    QRect PlotArea() const { return FPlot; }
    // The context menu, for its owner's window to add its own entries to.
    QMenu *Menu() const { return FMenu.Menu(); }
    // Its sections, for its owner's window to add a group of its own.
    TChartMenu &MenuEntries() { return FMenu; }

signals:
    // Emitted after each paint that drew data newer than the paint before.
    void redrawn();
    // The pixel range on show, or the plot's place, changed.
    void pixelAxisChanged(const TPixelMapping &axis);

public slots:
    // Back to the fixed ranges: 0..2047 pixels, and the counts' (0..65536,
    // or -65536..65536 while the dark is subtracted).
    void ZoomReset();
    // Shows pixels xMin..xMax (clamped as a zoom is), the counts' range kept.
    void ShowPixelRange(double xMin, double xMax);
    // Opens the context menu at `globalPos`, as a right click does.
    void PopupMenu(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What the tools reach.
    TLinePipeline &Line() override { return FPipeline; }
    const TLinePipeline &Line() const override { return FPipeline; }
    TChartView View() const override;
    void Redraw() override { update(); }
    void ShowCounts(double min, double max) override { ShowRange(FAxisX.min(), FAxisX.max(), min, max); }
    void SetCountsFloor(double min) override;
    TLineColumns Columns() const override;

    void Paced();
    TCornerLines CornerLines() const;
    void Layout();
    // The read-out where the pointer is now, when no move or leave could
    // tell: an open menu held the pointer, or the chart moved under it.
    void FollowPointer();
    void BuildLine();
    void ShowRange(double xMin, double xMax, double yMin, double yMax);
    QPointF ToValue(const QPointF &pos) const;
    void Pan(const QPoint &moved);

    TChartAxis FAxisX;
    TChartAxis FAxisY;
    TLinePipeline FPipeline;
    std::vector<std::unique_ptr<TChartTool>> FTools;
    TChartMenu FMenu;
    TChartCorner FCorner;
    TRedrawPacer FPacer;

    QRect FPlot;
    QPixmap FAxes;  // background, grid, ticks and titles; rebuilt on resize and zoom
    bool FAxesStale = true;
    QPolygonF FPolyline;  // reused: no allocation per redraw

    TPixelAxisInput FInput;  // pan, wheel and reset
    TBandZoom FBandZoom;
    double FPanX = 0, FPanY = 0;  // the range's start where a pan began
    bool FHover = false;  // the pointer is over the plot, at FPointer
    QPoint FPointer;
};

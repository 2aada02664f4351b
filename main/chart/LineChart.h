// The line chart: one line of NUMBER_OF_PIXELS points over fixed axes,
// drawn with a plain QPainter polyline over a cached picture of the axes.
// It zooms with a rubber band and the wheel, pans, fits the counts to the
// line, and resets to the fixed ranges; its tools (the read-out under the
// pointer, the rates, statistics and saturation corner, the copy to the
// clipboard, the running mean, the dark reference, the context menu) are
// parts it owns and calls.
// A frame only copies its counts (and, while averaging, enters the running
// mean), and a UI-thread timer repaints at most at display rate, so the
// cost of a frame depends neither on the cost of a redraw nor on the line
// rate: the mean's division, the dark's subtraction and the statistics are
// done per redraw or less. Everything here runs on the UI thread.
#pragma once

#include "ChartCorner.h"
#include "ChartMenu.h"
#include "ChartRates.h"
#include "ChartReadOut.h"
#include "ChartSaturation.h"
#include "ChartStyle.h"
#include "DarkReference.h"
#include "LineAverage.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QMenu;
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
    double FFullMin = 0;  // the fixed range is FFullMin..FFullMax
    double FFullMax;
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
    // The newest line as it came, at the last redraw: the line on screen
    // while neither averaging nor subtraction is on. The saturation marks
    // come from it, not from what is drawn: a saturated pixel is a fact
    // about the camera's last line, which a mean or a dark would hide.
    const std::vector<uint16_t> &DrawnCounts() const { return FNewest; }
    // The line on screen, as drawn at the last redraw: the mean when
    // averaging, less the dark when subtracting. The read-out, the copy,
    // the statistics and the fit take this.
    const std::vector<double> &DrawnLine() const { return FDrawn; }
    // The corner box's text as it stands.
    QString CornerText() const { return TChartCorner::Text(CornerParts()); }
    // Where the line is drawn, in widget coordinates.
    QRect PlotArea() const { return FPlot; }

    // Redraw cap: the minimum time between two redraws.
    static constexpr int REDRAW_INTERVAL_MS = kRedrawIntervalMs;
    // The statistics are computed anew this often while lines come.
    static constexpr int STATISTICS_INTERVAL_MS = 250;
    static constexpr std::array<int, 5> AVERAGING_CHOICES = TLineAverage::CHOICES;

    bool StatisticsShown() const { return FStatisticsShown; }
    // N of the running mean drawn; 1: the newest line itself.
    int Averaging() const { return FAverage.Lines(); }
    bool HasDark() const { return FDark.Has(); }
    bool DarkSubtracted() const { return FDark.Subtracted(); }
    // The context menu, for its owner's window to add its own entries to.
    QMenu *Menu() const { return FMenu.Menu(); }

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
    // Back to the fixed ranges: 0..2047 pixels, and 0..65536 counts, or
    // -65536..65536 while the dark is subtracted.
    void ZoomReset();
    // Shows pixels xMin..xMax (clamped as a zoom is), the counts' range kept.
    void ShowPixelRange(double xMin, double xMax);
    // Zooms the counts to the drawn line's min..max over the pixels on
    // show, with a margin; the line never rescales the chart by itself.
    void FitCounts();
    // The line drawn, to the clipboard.
    void CopyLine();
    // Off at start-up.
    void SetStatisticsShown(bool on);
    // Draws the mean of the last `lines` lines (1..256, one of
    // AVERAGING_CHOICES; 1, the start-up value, draws each line). Takes
    // effect at once: from 1 the mean starts at the newest line, between
    // two others it is rebuilt from the lines already held.
    void SetAveraging(int lines);
    // The dark: the line drawn now, averaged if averaging is on, before any
    // subtraction; it replaces the one held.
    void TakeDark();
    // Only while a dark is held; the count axis goes to its new fixed
    // range, reaching below 0 while on.
    void SetDarkSubtracted(bool on);
    // Drops the dark, and ends subtraction with it.
    void ClearDark();
    // Opens the context menu at `globalPos`, as a right click does.
    void PopupMenu(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Flush();
    void RatesOff();
    void StatisticsTick();
    void MakeDrawn();
    void UpdateStatistics();
    void SyncMenu();
    bool Whole() const { return !FAverage.On() && !FDark.Subtracted(); }
    TCornerText CornerParts() const;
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

    std::vector<uint16_t> FNewest;  // the newest line at the last redraw
    std::vector<double> FMean;      // the line drawn before the dark's subtraction
    std::vector<double> FDrawn;     // the line drawn
    bool FDrawnStale = true;        // the drawn line is to be made anew, new line or not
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

    TLineAverage FAverage;
    TDarkReference FDark;
    bool FStatisticsShown = false;
    bool FStatisticsDue = false;  // the statistics are to be computed at the next paint
    QString FStatisticsText;
    QTimer FStatisticsTick;       // every STATISTICS_INTERVAL_MS while shown
    quint64 FStatisticsLine = 0;  // FDrawnLine when the statistics were computed
    TChartMenu FMenu;
};

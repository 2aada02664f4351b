// A tool of the chart: one class in its own files, listed once in the
// chart's list of tools (LineChart.cpp). A tool may put entries into the
// chart's menu and keep their state itself, take each raw line, see the
// line drawn at each redraw, give lines to the corner box and paint on the
// plot through the chart's mapping. It reaches the chart only through
// TChartHost, and never includes the chart: arrows run one way. Every call
// comes on the UI thread, in the order of the list.
#pragma once

#include "main/chart/ChartCorner.h"
#include "main/view/ChartStyle.h"
#include "main/data/axis/PixelCalibration.h"
#include "main/data/line/LinePipeline.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;
class TChartMenu;

// What a tool sees of the chart on screen at a redraw.
struct TChartView {
    TChartMapping map;  // values to widget coordinates at the range on show
    QRect plot;         // where the line is drawn, in widget coordinates
    double xMin = 0, xMax = 0;  // the pixel range on show
    QFont font;
    qreal ratio = 1;  // the display's pixel ratio
    bool hover = false;  // the pointer is over the plot, at `pointer`
    QPoint pointer;
    // The corner box and the tools' own boxes (a legend): labels keep clear of them.
    std::vector<QRect> taken;
};

// Columns a tool adds to the copied line, after the counts, each a header
// and one value a pixel.
struct TLineColumn {
    QString header;
    std::vector<double> values;
};
using TLineColumns = std::vector<TLineColumn>;

// What the chart offers its tools.
class TChartHost
{
public:
    virtual TLinePipeline &Line() = 0;
    virtual const TLinePipeline &Line() const = 0;
    virtual TChartView View() const = 0;
    // A redraw soon; a changed stage's line is made anew at it.
    virtual void Redraw() = 0;
    // Shows counts min..max over the pixels on show (clamped as a zoom is).
    virtual void ShowCounts(double min, double max) = 0;
    // A setting of the line's way changed what the line is, perhaps: the
    // count axis follows Line().Quantity() (title, range, ticks, labels) and,
    // where its quantity or range changed, shows all of it.
    virtual void FollowQuantity() = 0;
    // The tools' columns on show, in the order of the list.
    virtual TLineColumns Columns() const = 0;
    // The pixel axis' calibration in force (not Valid(): pixels), and a new
    // one, which the axis, the image and every tool then read; the screen
    // mapping stays in pixels.
    virtual const TPixelCalibration &Calibration() const = 0;
    virtual void SetCalibration(const TPixelCalibration &calibration) = 0;
    // The centres (pixels) of the peaks marked on the plot, strongest
    // first; empty while none are shown. Find peaks keeps it.
    virtual const std::vector<double> &PeaksOnShow() const = 0;
    virtual void SetPeaksOnShow(std::vector<double> centres) = 0;
    // While a read-out paints: where its box of `size` goes beside `at`,
    // inside the plot and clear of the corner and the tools' boxes where
    // it can (the chart's frame places every read-out so).
    virtual QRect PlaceReadOut(const QSize &size, const QPoint &at) = 0;

protected:
    ~TChartHost() = default;
};

class TChartTool
{
public:
    virtual ~TChartTool() = default;

    // Once, as the chart is built: its entries into `menu`, its timers.
    // `host` outlives the tool.
    virtual void Attach(TChartHost &, TChartMenu &) {}
    // Every raw line as it came; counts[0..n-1] are valid only during the
    // call. Per line: keep it to one pass at most.
    virtual void LineReceived(TChartHost &, const uint16_t *, int) {}
    // The display-rate tick that asks for a redraw because lines came.
    virtual void Paced(TChartHost &) {}
    // At each redraw, before any tool paints: the line drawn is Line().Drawn().
    virtual void Prepare(TChartHost &, const TLineMade &) {}
    // The range on show changed.
    virtual void ViewChanged(TChartHost &) {}
    // Its part of the corner box, appended; an empty text leaves it out.
    virtual void CornerLines(const TChartHost &, TCornerLines &) const {}
    // Its columns for the copied line, appended; none while nothing is on show.
    virtual void Columns(const TChartHost &, TLineColumns &) const {}
    // The boxes it paints on the plot beside its marks (a legend), appended.
    virtual void Boxes(const TChartHost &, const TChartView &, std::vector<QRect> &) const {}
    // On the plot, clipped to it, over the corner box and under the live line.
    virtual void PaintUnder(TChartHost &, QPainter &, const TChartView &) {}
    // On the plot, clipped to it, over the line and the corner box.
    virtual void Paint(TChartHost &, QPainter &, const TChartView &) {}
    // While the pointer is over the plot, last, over every tool's Paint:
    // what the pointer reads.
    virtual void PaintReadOut(TChartHost &, QPainter &, const TChartView &) {}
    // Drops pictures drawn before, for a new font or display pixel ratio.
    virtual void Forget() {}
    // What belonged to the camera's line before (a dark) goes: a camera
    // closed, or a line of a new length.
    virtual void Restart(TChartHost &) {}
};

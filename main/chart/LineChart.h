// The line chart: one line of NUMBER_OF_PIXELS points over fixed axes, a
// plot frame (its axes, band, wheel, pan, reset and read-out box) that
// draws a plain QPainter polyline and resets to the fixed ranges;
// everything else is its tools' (ChartTool.h), which it lists in
// LineChart.cpp and which paint on it, add to its menu and its corner.
// A frame only copies its counts into the line's way (TLinePipeline), and
// a pacer repaints at most at display rate, so the cost of a frame depends
// neither on the cost of a redraw nor on the line rate. UI thread.
#pragma once

#include "main/chart/ChartCorner.h"
#include "main/chart/ChartMenu.h"
#include "main/chart/ChartTool.h"
#include "main/data/line/LinePipeline.h"
#include "main/view/PlotFrame.h"
#include "main/view/pace/RedrawPacer.h"

#include <QPolygonF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;

class TLineChart : public TPlotFrame, private TChartHost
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

    // The line on screen, as drawn at the last redraw: the mean when
    // averaging, less the dark when subtracting.
    const std::vector<double> &DrawnLine() const { return FPipeline.Drawn(); }
    // The lines the running mean takes (1: none), and the dark held (empty
    // for none), whether subtracted or not.
    int Averaging() const { return FPipeline.Averaging(); }
    const std::vector<double> &Dark() const { return FPipeline.Dark(); }
    // What the line drawn is, as its way's settings stand.
    TLineQuantity Quantity() const { return FPipeline.Quantity(); }
    // One raw line of n counts as the line drawn would show it, but for the
    // mean (TLinePipeline::MakeRow): the image's rows.
    void RowValues(const uint16_t *counts, double *out, int n) const { FPipeline.MakeRow(counts, out, n); }
    // The same for one count of pixel `pixel`: the pixel over time.
    double PixelValue(int pixel, double count) const { return FPipeline.PixelValue(pixel, count); }
    // The corner box's text as it stands.
    QString CornerText() const;
    // The context menu, for its owner's window to add its own entries to.
    QMenu *Menu() const { return FMenu.Menu(); }
    // Its sections, for its owner's window to add a group of its own.
    TChartMenu &MenuEntries() { return FMenu; }
    // The pixel axis' calibration in force; not Valid() for pixels.
    const TPixelCalibration &Calibration() const override { return *FCalibration; }

signals:
    // Emitted after each paint that drew data newer than the paint before.
    void redrawn();
    // The pixel range on show, or the plot's place, changed.
    void pixelAxisChanged(const TPixelMapping &axis);
    // Another calibration is in force (not Valid(): pixels again), for the
    // views that share the pixel axis.
    void calibrationChanged(const TPixelCalibration &calibration);
    // What the line drawn is changed (another quantity, range or decimals).
    void quantityChanged(const TLineQuantity &quantity);

public slots:
    // Back to the fixed ranges: 0..2047 pixels, and the line's quantity's
    // (counts 0..65536, or -65536..65536 while the dark is subtracted).
    void ZoomReset();
    // Shows pixels xMin..xMax (clamped as a zoom is), the counts' range kept.
    void ShowPixelRange(double xMin, double xMax);
    // Opens the context menu at `globalPos`, as a right click does.
    void PopupMenu(const QPoint &globalPos);
    // Puts `calibration` in force on the pixel axis (one not Valid():
    // pixels), then calibrationChanged.
    void SetCalibration(const TPixelCalibration &calibration) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // What the tools reach.
    TLinePipeline &Line() override { return FPipeline; }
    const TLinePipeline &Line() const override { return FPipeline; }
    TChartView View() const override;
    void Redraw() override { update(); }
    void ShowCounts(double min, double max) override { ShowRange(AxisX().min(), AxisX().max(), min, max); }
    void FollowQuantity() override;
    TLineColumns Columns() const override;
    const std::vector<double> &PeaksOnShow() const override { return FPeaksOnShow; }
    void SetPeaksOnShow(std::vector<double> centres) override { FPeaksOnShow = std::move(centres); }
    QRect PlaceReadOut(const QSize &size, const QPoint &at) override { return TPlotFrame::PlaceReadOut(size, at); }

    // The frame's.
    void ResetAsked() override { ZoomReset(); }
    void RangeChanged() override;
    void PlotMoved() override;
    void Prepare() override;
    void PaintPlot(QPainter &p) override;
    void PaintReadOut(QPainter &p, const QPoint &pointer) override;
    void Painted() override;
    void PicturesForgotten() override;

    void Paced();
    TCornerLines CornerLines() const;
    void BuildLine();

    TLinePipeline FPipeline;
    std::vector<std::unique_ptr<TChartTool>> FTools;
    TChartMenu FMenu;
    TChartCorner FCorner;
    TRedrawPacer FPacer;

    // Shared with the axis' copy of it; replaced, never changed.
    std::shared_ptr<const TPixelCalibration> FCalibration = std::make_shared<const TPixelCalibration>();
    std::vector<double> FPeaksOnShow;

    QPolygonF FPolyline;  // reused: no allocation per redraw
    bool FNewLine = false;  // this paint draws a line newer than the paint before's
    TChartView FView;       // as the tools see the plot at this paint
    TLineQuantity FQuantity = TLineQuantity::Counts(0, false);  // what the count axis shows
};

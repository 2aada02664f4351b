/*
 * Carries a line of counts from SetCounts to the screen and calls the tools at each stage. Counts
 * go into FPipeline, then to the tools, and FPacer answers the request with Paced, which asks for
 * a repaint. There Prepare makes the line, PaintPlot draws it between the tools' two layers,
 * PaintReadOut adds what the pointer reads, and Painted reports a new line. FView, set in
 * PaintPlot, is the plot as the painting tools see it; FNewLine takes Prepare's result to Painted.
 */
#include "main/chart/LineChart.h"

#include "camera/CameraCodes.h"
#include "main/calibration/ChartCalibration.h"
#include "main/chart/analysis/ChartHolds.h"
#include "main/chart/analysis/ChartPeaks.h"
#include "main/chart/line/ChartAveraging.h"
#include "main/chart/line/ChartDark.h"
#include "main/chart/line/ChartRatio.h"
#include "main/chart/tools/ChartClipboard.h"
#include "main/chart/tools/ChartFit.h"
#include "main/chart/tools/ChartRates.h"
#include "main/chart/tools/ChartReadOut.h"
#include "main/chart/tools/ChartSaturation.h"
#include "main/chart/tools/ChartStatistics.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using UnitCameraDefs::NUMBER_OF_PIXELS;

// Pixel ticks on round binary steps rather than at fifths of 2047.
constexpr double kPixelTick = 256;
// A zoom stops at this span.
constexpr double kMinPixelSpan = 4;

// The chart's tools. Their order is that of the corner's lines, of their
// paint (the later on top) and of their entries within a menu section.
std::vector<std::unique_ptr<TChartTool>> chartTools()
{
    // Filled by push_back because an initializer list would copy its elements, and a unique_ptr
    // cannot be copied.
    std::vector<std::unique_ptr<TChartTool>> tools;
    tools.push_back(std::make_unique<TChartRates>());
    tools.push_back(std::make_unique<TChartAveraging>());
    tools.push_back(std::make_unique<TChartDark>());
    tools.push_back(std::make_unique<TChartRatio>());
    tools.push_back(std::make_unique<TChartStatistics>());
    tools.push_back(std::make_unique<TChartSaturation>());
    tools.push_back(std::make_unique<TChartReadOut>());
    tools.push_back(std::make_unique<TChartFit>());
    tools.push_back(std::make_unique<TChartPeaks>());
    tools.push_back(std::make_unique<TChartCalibration>());
    tools.push_back(std::make_unique<TChartHolds>());
    tools.push_back(std::make_unique<TChartClipboard>());
    return tools;
}

}  // namespace

TLineChart::TLineChart(QWidget *parent)
    : TPlotFrame(TChartAxis(QStringLiteral("Pixel"), NUMBER_OF_PIXELS - 1, kPixelTick, kMinPixelSpan),
                 ChartAxes::CountsAxis(QStringLiteral("Counts")), parent),
      FTools(chartTools()), FMenu(this), FPacer([this] { Paced(); })
{
    AxisXToSet().SetPlaceLabels(true);
    // Added before the tools attach, so it stands first in the View section.
    QAction *reset = FMenu.AddEntry(TChartMenu::View, QStringLiteral("resetZoom"),
                                    QCoreApplication::translate("TChartMenu", "Reset zoom"), QKeySequence(Qt::Key_Home));
    connect(reset, &QAction::triggered, this, &TLineChart::ZoomReset);
    for (const auto &tool : FTools)
        tool->Attach(*this, FMenu);
    FMenu.Build();
    // The open menu holds the pointer, so no leave or move reaches the chart
    // meanwhile: as it closes, the read-out goes where the pointer is now.
    connect(FMenu.Menu(), &QMenu::aboutToHide, this, &TPlotFrame::FollowPointer);
    Layout();
}

TLineChart::~TLineChart() = default;

void TLineChart::ResetPoints(int count)
{
    // The tools drop what they held before the pipeline changes its length. FollowQuantity then
    // brings the count axis up to date, so that ZoomReset reads the full range of the quantity now
    // in force; it may return early, so the zoom is reset here in any case.
    ForgetCamera();
    FPipeline.Reset(count);
    FollowQuantity();
    ZoomReset();
    update();
}

void TLineChart::SetCounts(const uint16_t *counts, int n)
{
    // The pipeline takes the line first, so a tool that asks Line() during LineReceived finds this
    // line there. The tools get n as it came, not cut to the point count, and must bound it
    // themselves, as TChartHolds does.
    FPipeline.Take(counts, n);
    for (const auto &tool : FTools)
        tool->LineReceived(*this, counts, n);
    FPacer.Request();
}

void TLineChart::Paced()
{
    for (const auto &tool : FTools)
        tool->Paced(*this);
    update();
}

void TLineChart::ForgetCamera()
{
    for (const auto &tool : FTools)
        tool->Restart(*this);
}

TChartView TLineChart::View() const
{
    // The values fill TChartView by position, so their order must match its fields. `taken` is
    // left empty here; PaintPlot fills it, in FView only.
    return {Mapping(), PlotArea(), AxisX().min(), AxisX().max(), font(), devicePixelRatioF(), Hovering(), Pointer(),
            {}};
}

TCornerLines TLineChart::CornerLines() const
{
    TCornerLines lines;
    for (const auto &tool : FTools)
        tool->CornerLines(*this, lines);
    return lines;
}

TLineColumns TLineChart::Columns() const
{
    TLineColumns columns;
    for (const auto &tool : FTools)
        tool->Columns(*this, columns);
    return columns;
}

QString TLineChart::CornerText() const { return TChartCorner::Text(CornerLines()); }

void TLineChart::ZoomReset()
{
    ShowRange(0, AxisX().fullMax(), AxisY().fullMin(), AxisY().fullMax());
}

void TLineChart::RangeChanged()
{
    for (const auto &tool : FTools)
        tool->ViewChanged(*this);
    emit pixelAxisChanged(ChartAxes::PixelMapping(PlotArea(), AxisX()));
}

// The range is the same and only its place on the widget differs, so the tools get no ViewChanged.
void TLineChart::PlotMoved() { emit pixelAxisChanged(ChartAxes::PixelMapping(PlotArea(), AxisX())); }

void TLineChart::ShowPixelRange(double xMin, double xMax) { ShowRange(xMin, xMax, AxisY().min(), AxisY().max()); }

void TLineChart::FollowQuantity()
{
    const TLineQuantity now = FPipeline.Quantity();
    if (now == FQuantity)
        return;
    // Subtracting a dark takes the range from 0..65536 to -65536..65536, so the old zoom no longer
    // fits and the full range is shown.
    const bool rescaled = now.kind != FQuantity.kind || now.min != FQuantity.min || now.max != FQuantity.max;
    // Stored before ShowRange and the signal: a tool or slot that calls back into this method then
    // finds the quantity unchanged and returns at once.
    FQuantity = now;
    // Read before the axis is changed, so that these are the limits of the zoom to keep.
    const double yMin = AxisY().min(), yMax = AxisY().max();
    ChartAxes::SetQuantity(AxisYToSet(), now);
    Layout();
    // More decimals alone keep the zoom: a mean of the same counts.
    ShowRange(AxisX().min(), AxisX().max(), rescaled ? now.min : yMin, rescaled ? now.max : yMax);
    emit quantityChanged(now);
}

void TLineChart::PopupMenu(const QPoint &globalPos) { FMenu.Popup(globalPos); }

void TLineChart::SetCalibration(const TPixelCalibration &calibration)
{
    // A new object each time, as the axis shares the old one until SetAxisX replaces it. The
    // signal below passes the stored copy, since `calibration` may refer to the old object, which
    // can be gone by then.
    FCalibration = std::make_shared<const TPixelCalibration>(calibration);
    TChartAxis x = AxisX();
    x.SetCalibration(FCalibration);
    SetAxisX(x);
    // The tools' pictures (the peaks' labels) may show calibrated values.
    PicturesForgotten();
    update();
    emit calibrationChanged(*FCalibration);
}

// The visible points and one beyond each edge, mapped to the widget.
void TLineChart::BuildLine()
{
    const std::vector<double> &drawn = FPipeline.Drawn();
    const int n = static_cast<int>(drawn.size());
    // With no points the upper bound n - 1 would be -1, below the lower one, which std::clamp does
    // not allow.
    if (n == 0) {
        FPolyline.clear();
        return;
    }
    // With pixels 100..200 on show, points 99..201 are built, so the line runs on past both edges.
    // `last` is clamped from `first` upwards, so there is at least one point.
    const int first = std::clamp(static_cast<int>(std::floor(AxisX().min())) - 1, 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(AxisX().max())) + 1, first, n - 1);
    const auto [x0, sx, y0, sy] = Mapping();
    FPolyline.resize(last - first + 1);
    QPointF *out = FPolyline.data();
    const double *values = drawn.data();
    for (int i = first; i <= last; ++i)
        *out++ = QPointF(x0 + i * sx, y0 - values[i] * sy);
}

// The small pictures follow the display's pixel ratio and the font.
void TLineChart::PicturesForgotten()
{
    for (const auto &tool : FTools)
        tool->Forget();
    FCorner.Forget();
}

void TLineChart::Prepare()
{
    // Make comes first because the tools' Prepare reads the finished line. If it was remade, the
    // count axis follows before they run, so they meet an axis that fits the line.
    const TLineMade made = FPipeline.Make();
    FNewLine = made.newLine;
    if (made.remade)
        FollowQuantity();
    for (const auto &tool : FTools)
        tool->Prepare(*this, made);
}

void TLineChart::PaintPlot(QPainter &p)
{
    BuildLine();
    const QRect plot = PlotArea();
    const qreal ratio = devicePixelRatioF();
    const TCornerLines corner = CornerLines();
    // Taken anew at each paint, since range, font or pointer may have changed. PaintReadOut uses
    // the same copy, so it must run after this.
    FView = View();
    if (const QRect box = FCorner.Place(corner, plot, font(), ratio); !box.isEmpty())
        FView.taken.push_back(box);
    // The tools append to the very list they see as view.taken: each finds the corner box and the
    // boxes of the tools before it, and must not keep an iterator into the list while it appends.
    for (const auto &tool : FTools)
        tool->Boxes(*this, FView, FView.taken);
    for (const QRect &box : FView.taken)
        KeepClear(box);
    // The corner lies under the line and the tools' marks: it never hides them.
    FCorner.Paint(p, corner, plot, font(), ratio);
    for (const auto &tool : FTools)
        tool->PaintUnder(*this, p, FView);
    // Set after PaintUnder, where a tool may leave its own pen in the painter.
    p.setPen(QPen(kLineColor, 1));
    drawGappedPolyline(p, FPolyline);
    for (const auto &tool : FTools)
        tool->Paint(*this, p, FView);
}

void TLineChart::PaintReadOut(QPainter &p, const QPoint &)
{
    for (const auto &tool : FTools)
        tool->PaintReadOut(*this, p, FView);
}

void TLineChart::Painted()
{
    // A repaint for a zoom or a moved pointer draws the same line again and is not reported.
    if (FNewLine)
        emit redrawn();
}

void TLineChart::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu(event->globalPos());
    // Accepted, so that the event does not go on to the parent widget.
    event->accept();
}

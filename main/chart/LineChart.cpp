#include "main/chart/LineChart.h"

#include "camera/CameraCodes.h"
#include "main/chart/analysis/ChartHolds.h"
#include "main/chart/analysis/ChartPeaks.h"
#include "main/chart/line/ChartAveraging.h"
#include "main/chart/line/ChartDark.h"
#include "main/chart/tools/ChartClipboard.h"
#include "main/chart/tools/ChartFit.h"
#include "main/chart/tools/ChartRates.h"
#include "main/chart/tools/ChartReadOut.h"
#include "main/chart/tools/ChartSaturation.h"
#include "main/chart/tools/ChartStatistics.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using UnitCameraDefs::COUNTS_AXIS_MAX;
using UnitCameraDefs::NUMBER_OF_PIXELS;

// Pixel ticks on round binary steps rather than at fifths of 2047; counts
// on quarters of the 16-bit range.
constexpr double kPixelTick = 256;
constexpr double kCountsTick = COUNTS_AXIS_MAX / 4;
// A zoom stops at these spans.
constexpr double kMinPixelSpan = 4;
constexpr double kMinCountsSpan = 8;
const QColor kLineColor(0x1f, 0x4e, 0xb4);
constexpr int kFocusFrame = 4;  // px along the edges that the focus frame may take

// The chart's tools. Their order is that of the corner's lines, of their
// paint (the later on top) and of their entries within a menu section.
std::vector<std::unique_ptr<TChartTool>> chartTools()
{
    std::vector<std::unique_ptr<TChartTool>> tools;
    tools.push_back(std::make_unique<TChartRates>());
    tools.push_back(std::make_unique<TChartAveraging>());
    tools.push_back(std::make_unique<TChartDark>());
    tools.push_back(std::make_unique<TChartStatistics>());
    tools.push_back(std::make_unique<TChartSaturation>());
    tools.push_back(std::make_unique<TChartReadOut>());
    tools.push_back(std::make_unique<TChartFit>());
    tools.push_back(std::make_unique<TChartPeaks>());
    tools.push_back(std::make_unique<TChartHolds>());
    tools.push_back(std::make_unique<TChartClipboard>());
    return tools;
}

}  // namespace

TLineChart::TLineChart(QWidget *parent)
    : QWidget(parent), FAxisX(QStringLiteral("Pixel"), NUMBER_OF_PIXELS - 1, kPixelTick, kMinPixelSpan),
      FAxisY(QStringLiteral("Counts"), COUNTS_AXIS_MAX, kCountsTick, kMinCountsSpan), FTools(chartTools()),
      FMenu(this), FPacer([this] { Paced(); }),
      FInput(this, {[this] { FPanX = FAxisX.min(), FPanY = FAxisY.min(); }, [this](QPoint moved) { Pan(moved); },
                    [this](double atX, int delta) {
                        const auto [min, max] =
                            TPixelAxisInput::Zoom(FAxisX.min(), FAxisX.max(), ToValue(QPointF(atX, 0)).x(), delta);
                        ShowRange(min, max, FAxisY.min(), FAxisY.max());
                    },
                    [this] { ZoomReset(); }}),
      FBandZoom(this, [this](const QRect &band) {
          const QPointF a = ToValue(band.topLeft()), b = ToValue(band.bottomRight() + QPoint(1, 1));
          ShowRange(a.x(), b.x(), b.y(), a.y());
      })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
    FAxisY.SetTitleFont(ChartAxes::TitleFont(font()));

    QAction *reset = FMenu.AddEntry(TChartMenu::View, QStringLiteral("resetZoom"),
                                    QCoreApplication::translate("TChartMenu", "Reset zoom"), QKeySequence(Qt::Key_Home));
    connect(reset, &QAction::triggered, this, &TLineChart::ZoomReset);
    for (const auto &tool : FTools)
        tool->Attach(*this, FMenu);
    FMenu.Build();
    // The open menu holds the pointer, so no leave or move reaches the chart
    // meanwhile: as it closes, the read-out goes where the pointer is now.
    connect(FMenu.Menu(), &QMenu::aboutToHide, this, &TLineChart::FollowPointer);
    Layout();
}

TLineChart::~TLineChart() = default;

void TLineChart::ResetPoints(int count)
{
    ForgetCamera();
    FPipeline.Reset(count);
    ZoomReset();
    update();
}

void TLineChart::SetCounts(const uint16_t *counts, int n)
{
    FPipeline.Take(counts, n);
    for (const auto &tool : FTools)
        tool->LineReceived(*this, counts, n);
    emit lineReceived(counts, std::clamp(n, 0, static_cast<int>(FPipeline.Newest().size())));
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
    return {ChartAxes::Mapping(FPlot, FAxisX, FAxisY), FPlot, FAxisX.min(), FAxisX.max(), font(),
            devicePixelRatioF(), FHover, FPointer, {}};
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

void TLineChart::ZoomReset() { ShowRange(0, FAxisX.fullMax(), FAxisY.fullMin(), FAxisY.fullMax()); }

void TLineChart::ShowRange(double xMin, double xMax, double yMin, double yMax)
{
    FAxisX.Show(xMin, xMax);
    FAxisY.Show(yMin, yMax);
    FAxesStale = true;
    for (const auto &tool : FTools)
        tool->ViewChanged(*this);
    update();
    emit pixelAxisChanged(ChartAxes::PixelMapping(FPlot, FAxisX));
}

void TLineChart::ShowPixelRange(double xMin, double xMax) { ShowRange(xMin, xMax, FAxisY.min(), FAxisY.max()); }

void TLineChart::SetCountsFloor(double min)
{
    FAxisY.SetFullMin(min);
    Layout();
    ShowRange(FAxisX.min(), FAxisX.max(), FAxisY.fullMin(), FAxisY.fullMax());
}

void TLineChart::PopupMenu(const QPoint &globalPos) { FMenu.Popup(globalPos); }

QPointF TLineChart::ToValue(const QPointF &pos) const
{
    const auto [x0, sx, y0, sy] = ChartAxes::Mapping(FPlot, FAxisX, FAxisY);
    return {(pos.x() - x0) / sx, (y0 - pos.y()) / sy};
}

void TLineChart::Layout()
{
    FPlot = ChartAxes::PlotArea(size(), font(), FAxisY);
    FAxesStale = true;
    emit pixelAxisChanged(ChartAxes::PixelMapping(FPlot, FAxisX));
}

void TLineChart::resizeEvent(QResizeEvent *event)
{
    Layout();
    if (FHover)
        FollowPointer();
    QWidget::resizeEvent(event);
}

void TLineChart::moveEvent(QMoveEvent *event)
{
    if (FHover)
        FollowPointer();
    QWidget::moveEvent(event);
}

void TLineChart::FollowPointer()
{
    FPointer = mapFromGlobal(QCursor::pos());
    FHover = FPlot.contains(FPointer);
    update();
}

void TLineChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
        FAxisY.SetTitleFont(ChartAxes::TitleFont(font()));
        Layout();
        update();
    }
    QWidget::changeEvent(event);
}

// The visible points and one beyond each edge, mapped to the widget.
void TLineChart::BuildLine()
{
    const std::vector<double> &drawn = FPipeline.Drawn();
    const int n = static_cast<int>(drawn.size());
    if (n == 0) {
        FPolyline.clear();
        return;
    }
    const int first = std::clamp(static_cast<int>(std::floor(FAxisX.min())) - 1, 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(FAxisX.max())) + 1, first, n - 1);
    const auto [x0, sx, y0, sy] = ChartAxes::Mapping(FPlot, FAxisX, FAxisY);
    FPolyline.resize(last - first + 1);
    QPointF *out = FPolyline.data();
    const double *values = drawn.data();
    for (int i = first; i <= last; ++i)
        *out++ = QPointF(x0 + i * sx, y0 - values[i] * sy);
}

void TLineChart::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (FAxesStale || FAxes.size() != size() * ratio) {
        // The small pictures follow the display's pixel ratio and the font.
        for (const auto &tool : FTools)
            tool->Forget();
        FCorner.Forget();
        FAxes = ChartAxes::Picture(size(), ratio, palette().color(QPalette::Window), font(), FPlot, FAxisX, FAxisY);
        FAxesStale = false;
    }
    const TLineMade made = FPipeline.Make();
    for (const auto &tool : FTools)
        tool->Prepare(*this, made);
    BuildLine();

    QPainter p(this);
    p.drawPixmap(0, 0, FAxes);
    // One pixel more at the bottom: a line at 0 lies on the axis.
    p.setClipRect(QRect(FPlot.topLeft(), FPlot.size() + QSize(1, 1)));
    const TCornerLines corner = CornerLines();
    TChartView view = View();
    if (const QRect box = FCorner.Place(corner, FPlot, font(), ratio); !box.isEmpty())
        view.taken.push_back(box);
    for (const auto &tool : FTools)
        tool->Boxes(*this, view, view.taken);
    // The corner lies under the line and the tools' marks: it never hides them.
    FCorner.Paint(p, corner, FPlot, font(), ratio);
    for (const auto &tool : FTools)
        tool->PaintUnder(*this, p, view);
    p.setPen(QPen(kLineColor, 1));
    p.drawPolyline(FPolyline);
    for (const auto &tool : FTools)
        tool->Paint(*this, p, view);
    if (hasFocus()) {
        // The chart's keys work only now: the style's focus frame says so,
        // also when a click rather than Tab gave it the focus. Its edge
        // only: a style that fills the frame must not tint the plot.
        p.setClipRegion(QRegion(rect()) - QRegion(rect().adjusted(kFocusFrame, kFocusFrame, -kFocusFrame, -kFocusFrame)));
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect = rect().adjusted(1, 1, -1, -1);
        focus.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    p.end();
    if (made.newLine)
        emit redrawn();
}

void TLineChart::mousePressEvent(QMouseEvent *event)
{
    if (!FInput.Press(event, FPlot) && !FBandZoom.Press(event, FPlot))
        QWidget::mousePressEvent(event);
}

void TLineChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    FPointer = pos;
    FHover = FPlot.contains(pos);
    if (!FBandZoom.Move(event))
        FInput.Move(event);
    update();
    event->accept();
}

// The values under the pointer follow it; the spans stay.
void TLineChart::Pan(const QPoint &moved)
{
    const auto [x0, sx, y0, sy] = ChartAxes::Mapping(FPlot, FAxisX, FAxisY);
    const double dx = moved.x() / sx, dy = moved.y() / sy;
    const double xSpan = FAxisX.max() - FAxisX.min(), ySpan = FAxisY.max() - FAxisY.min();
    ShowRange(FPanX - dx, FPanX - dx + xSpan, FPanY + dy, FPanY + dy + ySpan);
}

void TLineChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FInput.Release(event) && !FBandZoom.Release(event))
        QWidget::mouseReleaseEvent(event);
}

void TLineChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FBandZoom.Cancel();
    if (!FInput.DoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

void TLineChart::wheelEvent(QWheelEvent *event)
{
    if (!FInput.Wheel(event))
        QWidget::wheelEvent(event);
}

void TLineChart::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu(event->globalPos());
    event->accept();
}

void TLineChart::leaveEvent(QEvent *event)
{
    FHover = false;
    update();
    QWidget::leaveEvent(event);
}

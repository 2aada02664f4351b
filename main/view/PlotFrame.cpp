/*
 * A widget that shows a plot over a cached picture of its axes and turns gestures into new ranges.
 * Wheel, pan and band all go through RangeAsked to ShowRange, which lets the axes clamp the range
 * and then asks for a repaint. paintEvent redraws the cached picture only when it no longer fits,
 * then paints the plot, the read-out and the focus frame over it. Whatever moves the plot's
 * rectangle goes through Layout.
 */
#include "main/view/PlotFrame.h"

#include "main/view/ReadOutBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TPlotFrame::TPlotFrame(const TChartAxis &x, const TChartAxis &y, QWidget *parent)
    : QWidget(parent), FAxisX(x), FAxisY(y), FHover(this),
      FInput(this, {[this] { FPanX = FAxisX.min(), FPanY = FAxisY.min(); }, [this](QPoint moved) { Pan(moved); },
                    [this](double atX, int delta) {
                        // Only x is used of the converted point, so its y of 0 is arbitrary.
                        const auto [min, max] =
                            TAxisInput::Zoom(FAxisX.min(), FAxisX.max(), ToValue(QPointF(atX, 0)).x(), delta);
                        RangeAsked(TGesture::Wheel, min, max, FAxisY.min(), FAxisY.max());
                    },
                    [this] { ResetAsked(); }}),
      FBandZoom(this, [this](const QRect &band) {
          // bottomRight() is the last pixel inside the band, and one more reaches its far edge.
          // Widget y grows downwards, so the lower corner gives the least y value.
          const QPointF a = ToValue(band.topLeft()), b = ToValue(band.bottomRight() + QPoint(1, 1));
          RangeAsked(TGesture::Band, a.x(), b.x(), b.y(), a.y());
      })
{
    // Qt then does not clear the widget before painting; the axes' picture covers all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Title fonts go in before PlotArea, which measures the y axis' one.
    FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
    FAxisY.SetTitleFont(ChartAxes::TitleFont(font()));
    FPlot = ChartAxes::PlotArea(size(), font(), FAxisY);
}

TPlotFrame::~TPlotFrame() = default;

QPointF TPlotFrame::ToScreen(const QPointF &value) const
{
    const auto [x0, sx, y0, sy] = Mapping();
    return {x0 + value.x() * sx, y0 - value.y() * sy};
}

QPointF TPlotFrame::ToValue(const QPointF &pos) const
{
    const auto [x0, sx, y0, sy] = Mapping();
    return {(pos.x() - x0) / sx, (y0 - pos.y()) / sy};
}

void TPlotFrame::RangeAsked(TGesture, double xMin, double xMax, double yMin, double yMax)
{
    ShowRange(xMin, xMax, yMin, yMax);
}

void TPlotFrame::ShowRange(double xMin, double xMax, double yMin, double yMax)
{
    FAxisX.Show(xMin, xMax);
    FAxisY.Show(yMin, yMax);
    RangeChanged();
    update();
}

// The values under the pointer follow it; the spans stay.
void TPlotFrame::Pan(const QPoint &moved)
{
    const auto [x0, sx, y0, sy] = Mapping();
    // `moved` counts from the press, as do FPanX and FPanY, so clamping at an end adds up no
    // error. At 2 px a unit, 10 px to the right lowers the x range by 5.
    const double dx = moved.x() / sx, dy = moved.y() / sy;
    const double xSpan = FAxisX.max() - FAxisX.min(), ySpan = FAxisY.max() - FAxisY.min();
    RangeAsked(TGesture::Pan, FPanX - dx, FPanX - dx + xSpan, FPanY + dy, FPanY + dy + ySpan);
}

void TPlotFrame::SetAxisX(const TChartAxis &x)
{
    FAxisX = x;
    FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
    // Needed even if the new axis has the same range, as paintEvent compares ranges but not titles
    // or labels.
    FAxesStale = true;
}

void TPlotFrame::Layout()
{
    FPlot = ChartAxes::PlotArea(size(), font(), FAxisY);
    FAxesStale = true;
    PlotMoved();
}

QRect TPlotFrame::PlaceReadOut(const QSize &size, const QPoint &at)
{
    FReadOutBox = ReadOutBox::Place(size, at, FPlot, FKeepClear);
    return FReadOutBox;
}

void TPlotFrame::PaintReadOutText(QPainter &p, const QPoint &at, const QString &text)
{
    const QFontMetrics metrics(font());
    const QRect box = PlaceReadOut(QSize(metrics.horizontalAdvance(text) + 2 * kBoxPadding, metrics.height() + 2), at);
    p.fillRect(box, kBoxColor);
    p.setPen(kLabelColor);
    p.setFont(font());
    p.drawText(box, Qt::AlignCenter, text);
}

// The pan's press first: Shift and the left button pan rather than band.
bool TPlotFrame::event(QEvent *event)
{
    const auto mouse = [event] { return static_cast<QMouseEvent *>(event); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The first to take the press ends the chain, so a press never starts both a pan and a
        // band.
        return FInput.Press(mouse(), FPlot) || FBandZoom.Press(mouse(), FPlot) || QWidget::event(event);
    case QEvent::MouseMove:
        if (!FBandZoom.Move(mouse()))
            FInput.Move(mouse());
        event->accept();  // the hover took it too
        return true;
    case QEvent::MouseButtonRelease:
        return FInput.Release(mouse()) || FBandZoom.Release(mouse()) || QWidget::event(event);
    case QEvent::MouseButtonDblClick:
        // The press before the double click may have begun a band; the event itself then goes on
        // to FInput.
        if (mouse()->button() == Qt::LeftButton)
            FBandZoom.Cancel();
        break;
    default:
        break;
    }
    return FInput.Take(event, FPlot) || QWidget::event(event);
}

void TPlotFrame::paintEvent(QPaintEvent *)
{
    // Comes before the ranges are compared, so that a change made there shows in this same paint.
    Prepare();
    const qreal ratio = devicePixelRatioF();
    if (FAxesStale || FAxes.size() != size() * ratio || FAxisX.min() != FDrawnXMin || FAxisX.max() != FDrawnXMax ||
        FAxisY.min() != FDrawnYMin || FAxisY.max() != FDrawnYMax) {
        PicturesForgotten();
        FAxes = ChartAxes::Picture(size(), ratio, palette().color(QPalette::Window), font(), FPlot, FAxisX, FAxisY);
        FAxesStale = false;
        FDrawnXMin = FAxisX.min(), FDrawnXMax = FAxisX.max(), FDrawnYMin = FAxisY.min(), FDrawnYMax = FAxisY.max();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, FAxes);
    // One pixel more at the bottom: a line at 0 lies on the axis.
    p.setClipRect(QRect(FPlot.topLeft(), FPlot.size() + QSize(1, 1)));
    // Boxes of the last paint must not push this one's read-out aside: PlaceReadOut reads the
    // list.
    FKeepClear.clear();
    FReadOutBox = QRect();
    PaintPlot(p);
    // What the user points at: over everything else on the plot.
    if (Hovering())
        PaintReadOut(p, Pointer());
    // The focus frame belongs to the whole widget, not to the plot's clip.
    p.setClipping(false);
    PaintFocusFrame(p, *this);
    // Ended before Painted(), as a device takes only one active painter at a time.
    p.end();
    Painted();
}

void TPlotFrame::resizeEvent(QResizeEvent *event)
{
    Layout();
    QWidget::resizeEvent(event);
}

void TPlotFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
        FAxisY.SetTitleFont(ChartAxes::TitleFont(font()));
        // The label and title heights set the plot's margins, so a new font moves the plot.
        Layout();
        update();
    }
    QWidget::changeEvent(event);
}

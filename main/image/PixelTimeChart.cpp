#include "main/image/PixelTimeChart.h"

#include "camera/CameraCodes.h"
#include "main/chart/ChartStyle.h"
#include "main/view/ReadOutBox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using UnitCameraDefs::COUNTS_AXIS_MAX;

constexpr double kLinesTick = 1024;
constexpr double kSecondsTick = 1;
constexpr double kMinLines = 4;       // a zoom stops at this span of lines
constexpr double kMinSeconds = 1e-3;  // or of seconds
constexpr double kMinCounts = 8;
constexpr double kCountsMargin = 0.05;  // of the span, above and below the values on show
const QColor kTraceColor(0x1f, 0x4e, 0xb4);

TChartAxis timeAxis(bool seconds)
{
    return seconds ? TChartAxis(QCoreApplication::translate("TPixelTimeChart", "Seconds ago"), 0, kSecondsTick,
                                kMinSeconds)
                   : TChartAxis(QCoreApplication::translate("TPixelTimeChart", "Lines ago"), 0, kLinesTick, kMinLines);
}

}  // namespace

TPixelTimeChart::TPixelTimeChart(const TLineHistory &history, QWidget *parent)
    : QWidget(parent), FHistory(history), FAxisX(timeAxis(false)),
      FAxisY(QCoreApplication::translate("TPixelTimeChart", "Counts"), COUNTS_AXIS_MAX, COUNTS_AXIS_MAX / 4,
             kMinCounts),
      FPacer([this] { update(); }),
      FInput(this, {[this] { FPanMin = FAxisX.min(); },
                    [this](QPoint moved) {
                        const double span = FAxisX.max() - FAxisX.min();
                        const double dx = moved.x() * span / std::max(1, FPlot.width());
                        FWhole = false;
                        FAxisX.Show(FPanMin - dx, FPanMin - dx + span);
                        FitCounts();
                        update();
                    },
                    [this](double atX, int delta) {
                        const double at =
                            FAxisX.min() + (atX - FPlot.left()) * (FAxisX.max() - FAxisX.min()) / std::max(1, FPlot.width());
                        const auto [min, max] = TPixelAxisInput::Zoom(FAxisX.min(), FAxisX.max(), at, delta);
                        FWhole = false;
                        FAxisX.Show(min, max);
                        FitCounts();
                        update();
                    },
                    [this] { ResetView(); }}),
      FBandZoom(this, [this](const QRect &band) {
          const auto [x0, sx, y0, sy] = ChartAxes::Mapping(FPlot, FAxisX, FAxisY);
          const QPoint far = band.bottomRight() + QPoint(1, 1);
          FWhole = false;
          FCountsChosen = true;
          FAxisX.Show((band.left() - x0) / sx, (far.x() - x0) / sx);
          FAxisY.Show((y0 - far.y()) / sy, (y0 - band.top()) / sy);
          FitCounts();
          update();
      })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
    FAxisY.SetTitleFont(ChartAxes::TitleFont(font()));
    Layout();
}

TPixelTimeChart::~TPixelTimeChart() = default;

void TPixelTimeChart::SetPixel(int pixel)
{
    FPixel = std::clamp(pixel, 0, TLineHistory::LINE - 1);
    FCountsChosen = false;  // another pixel's counts may lie anywhere
    TakeColumn();
    FitCounts();
    update();
}

void TPixelTimeChart::TakeColumn()
{
    const TLineHistory &h = Shown();
    FColumnSize = std::max(1, h.Capacity());
    FColumn.assign(static_cast<size_t>(FColumnSize), 0);
    const int n = h.Count();
    // Newest at the slot n-1, oldest at 0.
    for (int ago = 0; ago < n; ++ago)
        FColumn[static_cast<size_t>(n - 1 - ago)] = h.Line(ago)[FPixel];
    FColumnNewest = std::max(0, n - 1);
    FColumnTotal = h.Total();
}

void TPixelTimeChart::SetSeconds(bool on)
{
    if (on == FSeconds)
        return;
    FSeconds = on;
    FAxisX = timeAxis(on);
    FAxisX.SetTitleFont(ChartAxes::TitleFont(font()));
    FAxesStale = true;  // a new title
    ResetView();
}

void TPixelTimeChart::SetFrozen(bool frozen)
{
    FFreeze = frozen;
    Hold(frozen && isVisible());
}

// The copy is taken only while the view is shown: a freeze with the view
// hidden costs nothing, and showing it then holds the history from there.
void TPixelTimeChart::Hold(bool on)
{
    if (on == (FFrozen != nullptr))
        return;
    if (on)
        FFrozen = std::make_unique<TLineHistory>(FHistory);
    else
        FFrozen.reset();
    TakeColumn();
    FitCounts();
    update();
}

void TPixelTimeChart::showEvent(QShowEvent *event)
{
    Hold(FFreeze);
    QWidget::showEvent(event);
}

void TPixelTimeChart::hideEvent(QHideEvent *event)
{
    Hold(false);
    QWidget::hideEvent(event);
}

void TPixelTimeChart::LineAdded()
{
    if (FFrozen)
        return;
    if (FHistory.Total() == FColumnTotal + 1 && FHistory.Capacity() == FColumnSize) {
        FColumnNewest = (FColumnNewest + 1) % FColumnSize;
        FColumn[static_cast<size_t>(FColumnNewest)] = FHistory.Line(0)[FPixel];
        FColumnTotal = FHistory.Total();
    } else {
        TakeColumn();
    }
    if (isVisible())
        FPacer.Request();
}

void TPixelTimeChart::PickFrom(QWidget *source, std::function<int(const QPoint &)> pixelAt)
{
    FSources.push_back({source, std::move(pixelAt), QPoint(), false});
    source->installEventFilter(this);
}

// Watches only: the source still takes its own clicks (the chart's band,
// the image's pan).
bool TPixelTimeChart::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    for (TSource &source : FSources) {
        if (source.widget != watched || mouse->button() != Qt::LeftButton)
            continue;
        const QPoint pos = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress) {
            source.down = mouse->modifiers() == Qt::NoModifier;
            source.pressed = pos;
        } else if (source.down) {
            source.down = false;
            constexpr int kClick = 3;  // px: moved less than this, a click
            if (isVisible() && (pos - source.pressed).manhattanLength() < kClick) {
                const int pixel = source.pixelAt(pos);
                if (pixel >= 0)
                    SetPixel(pixel);
            }
        }
    }
    return false;
}

double TPixelTimeChart::XOf(int ago) const
{
    if (!FSeconds)
        return -ago;
    const TLineHistory &h = Shown();
    return -static_cast<double>(h.Time(0) - h.Time(ago)) * 1e-9;
}

// Every line held, and on from there as lines come.
void TPixelTimeChart::ResetView()
{
    FWhole = true;
    FCountsChosen = false;
    FitCounts();
    update();
}

// The time axis' fixed range is the lines held; the counts' range is that
// of the values on show, or the one a band chose.
void TPixelTimeChart::FitCounts()
{
    const TLineHistory &h = Shown();
    const int n = h.Count();
    const double oldest = n > 1 ? XOf(n - 1) : -1;
    FAxisX.SetFullMin(std::min(oldest, -(FSeconds ? kMinSeconds : kMinLines)));
    if (FWhole)
        FAxisX.Show(FAxisX.fullMin(), 0);
    else
        FAxisX.Show(FAxisX.min(), FAxisX.max());
    const double xMin = FAxisX.min(), xMax = FAxisX.max();
    if (!FCountsChosen)
        FitCountsToValues(n);
    if (xMin != FOldXMin || xMax != FOldXMax || FAxisY.min() != FOldYMin || FAxisY.max() != FOldYMax) {
        FOldXMin = xMin, FOldXMax = xMax, FOldYMin = FAxisY.min(), FOldYMax = FAxisY.max();
        FAxesStale = true;
    }
}

void TPixelTimeChart::FitCountsToValues(int n)
{
    double lo = COUNTS_AXIS_MAX, hi = 0;
    for (int ago = 0; ago < n; ++ago) {
        const double x = XOf(ago);
        if (x < FAxisX.min() - 1e-12)
            break;
        if (x > FAxisX.max() + 1e-12)
            continue;
        const double v = ValueAt(ago);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (hi < lo)
        lo = 0, hi = COUNTS_AXIS_MAX;
    // Out to round counts, so that the range (and the axes' picture) stays
    // put while the values wander within it.
    double step = kMinCounts;
    while (step < (hi - lo) * kCountsMargin * 2)
        step *= 2;
    const double yMin = std::max(0.0, std::floor((lo - step / 2) / step) * step);
    const double yMax = std::min(double(COUNTS_AXIS_MAX), std::ceil((hi + step / 2) / step) * step);
    FAxisY.Show(yMin, yMax);
}

void TPixelTimeChart::Layout()
{
    FPlot = ChartAxes::PlotArea(size(), font(), FAxisY);
    FAxesStale = true;
}

TPixelTimeChart::TReadOut TPixelTimeChart::ReadOutAt(const QPoint &pos) const
{
    TReadOut at;
    const TLineHistory &h = Shown();
    if (!FPlot.contains(pos) || h.Count() == 0)
        return at;
    const double x = FAxisX.min() + (pos.x() - FPlot.left()) * (FAxisX.max() - FAxisX.min()) / std::max(1, FPlot.width());
    // The line nearest the pointer's time.
    int best = 0;
    double bestDistance = std::abs(XOf(0) - x);
    for (int ago = 1; ago < h.Count(); ++ago) {
        const double d = std::abs(XOf(ago) - x);
        if (d < bestDistance)
            best = ago, bestDistance = d;
        else if (XOf(ago) < x)
            break;
    }
    at.ago = best;
    at.secondsAgo = static_cast<double>(h.Time(0) - h.Time(best)) * 1e-9;
    at.count = ValueAt(best);
    return at;
}

QString TPixelTimeChart::ReadOutText(const TReadOut &at)
{
    const QLocale locale;
    return tr("%1 lines ago   %2 s ago   count %3")
        .arg(locale.toString(at.ago), locale.toString(at.secondsAgo, 'f', 3), locale.toString(at.count));
}

QString TPixelTimeChart::Table() const
{
    const TLineHistory &h = Shown();
    QString text;
    text.reserve(static_cast<qsizetype>(h.Count()) * 24 + 32);
    text += QStringLiteral("Lines ago\tSeconds ago\tCounts\n");
    for (int ago = 0; ago < h.Count(); ++ago) {
        text += QString::number(ago);
        text += QLatin1Char('\t');
        text += QString::number(static_cast<double>(h.Time(0) - h.Time(ago)) * 1e-9, 'f', 6);
        text += QLatin1Char('\t');
        text += QString::number(ValueAt(ago));
        text += QLatin1Char('\n');
    }
    return text;
}

void TPixelTimeChart::Copy() const { QGuiApplication::clipboard()->setText(Table()); }

void TPixelTimeChart::paintEvent(QPaintEvent *)
{
    const TLineHistory &h = Shown();
    const bool newer = h.Total() != FDrawnTotal;
    if (newer) {
        FDrawnTotal = h.Total();
        FitCounts();
    }
    const qreal ratio = devicePixelRatioF();
    if (FAxesStale || FAxes.size() != size() * ratio) {
        FAxes = ChartAxes::Picture(size(), ratio, palette().color(QPalette::Window), font(), FPlot, FAxisX, FAxisY);
        FAxesStale = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, FAxes);
    const QRect plotClip(FPlot.topLeft(), FPlot.size() + QSize(1, 1));
    p.setClipRect(plotClip);
    const auto [x0, sx, y0, sy] = ChartAxes::Mapping(FPlot, FAxisX, FAxisY);
    // The lines on show and one beyond each edge, newest first; where more
    // lines than columns share a column, its least and its largest count.
    FPolyline.clear();
    const double span = FAxisX.max() - FAxisX.min();
    const double linesShown = FSeconds ? h.Count() * span / std::max(kMinSeconds, -FAxisX.fullMin()) : span;
    const bool dense = linesShown > 2.0 * FPlot.width();
    int column = INT_MIN, lo = 0, hi = 0;
    for (int ago = 0; ago < h.Count(); ++ago) {
        const double x = XOf(ago);
        if (x > FAxisX.max() && ago + 1 < h.Count() && XOf(ago + 1) > FAxisX.max())
            continue;
        const int v = ValueAt(ago);
        const double wx = x0 + x * sx;
        if (dense) {
            const int c = static_cast<int>(std::floor(wx));
            if (c != column) {
                if (column != INT_MIN) {
                    FPolyline.append(QPointF(column, y0 - hi * sy));
                    FPolyline.append(QPointF(column, y0 - lo * sy));
                }
                column = c, lo = hi = v;
            } else {
                lo = std::min(lo, v), hi = std::max(hi, v);
            }
        } else {
            FPolyline.append(QPointF(wx, y0 - v * sy));
        }
        if (x < FAxisX.min())
            break;
    }
    if (dense && column != INT_MIN) {
        FPolyline.append(QPointF(column, y0 - hi * sy));
        FPolyline.append(QPointF(column, y0 - lo * sy));
    }
    p.setPen(QPen(kTraceColor, 1));
    p.drawPolyline(FPolyline);
    p.setClipping(false);

    // Which pixel, at the top left.
    const QFontMetrics metrics(font());
    const QString title = tr("pixel %1").arg(FPixel);
    const QRect titleBox(FPlot.left() + 2, FPlot.top() + 2, metrics.horizontalAdvance(title) + 2 * kBoxPadding,
                         metrics.height() + 2);
    p.fillRect(titleBox, kBoxColor);
    p.setPen(kLabelColor);
    p.setFont(font());
    p.drawText(titleBox, Qt::AlignCenter, title);
    if (FHover) {
        const TReadOut at = ReadOutAt(FPointer);
        if (at.ago >= 0) {
            const QString text = ReadOutText(at);
            const QRect box = ReadOutBox::Place(
                QSize(metrics.horizontalAdvance(text) + 2 * kBoxPadding, metrics.height() + 2), FPointer, rect());
            p.fillRect(box, kBoxColor);
            p.drawText(box, Qt::AlignCenter, text);
            // A count outside the range on show (a band chose it) has its ring off the plot: not drawn.
            p.setClipRect(plotClip);
            const QPointF dot(x0 + XOf(at.ago) * sx, y0 - at.count * sy);
            p.setPen(QPen(kLabelColor, 1));
            p.drawEllipse(dot, 3, 3);
        }
    }
    p.end();
    if (newer)
        emit redrawn();
}

void TPixelTimeChart::resizeEvent(QResizeEvent *event)
{
    Layout();
    if (FHover)
        FollowPointer();
    QWidget::resizeEvent(event);
}

void TPixelTimeChart::moveEvent(QMoveEvent *event)
{
    if (FHover)
        FollowPointer();
    QWidget::moveEvent(event);
}

void TPixelTimeChart::mousePressEvent(QMouseEvent *event)
{
    if (!FInput.Press(event, FPlot) && !FBandZoom.Press(event, FPlot))
        QWidget::mousePressEvent(event);
}

void TPixelTimeChart::mouseMoveEvent(QMouseEvent *event)
{
    FPointer = event->position().toPoint();
    FHover = FPlot.contains(FPointer);
    if (!FBandZoom.Move(event))
        FInput.Move(event);
    update();
    event->accept();
}

void TPixelTimeChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FInput.Release(event) && !FBandZoom.Release(event))
        QWidget::mouseReleaseEvent(event);
}

void TPixelTimeChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FBandZoom.Cancel();
    if (!FInput.DoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

void TPixelTimeChart::wheelEvent(QWheelEvent *event)
{
    if (!FInput.Wheel(event))
        QWidget::wheelEvent(event);
}

void TPixelTimeChart::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}

void TPixelTimeChart::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) ||
        QKeySequence(event->keyCombination()) == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)) {
        Copy();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPixelTimeChart::FollowPointer()
{
    FPointer = mapFromGlobal(QCursor::pos());
    FHover = isVisible() && FPlot.contains(FPointer);
    update();
}

void TPixelTimeChart::leaveEvent(QEvent *event)
{
    FHover = false;
    update();
    QWidget::leaveEvent(event);
}

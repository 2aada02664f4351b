/*
 * Draws a line of counts in a widget with zoom, pan, averaging, dark subtraction, statistics and a
 * read-out at the pointer. SetCounts stores a line, feeds the average and arms a timer; Flush then
 * asks for a paint, so lines may come faster than they are drawn. paintEvent copies the last line
 * to FNewest, and MakeDrawn derives FMean and then FDrawn, which the polyline, fit, copy and
 * statistics read. Zoom and pan end in ShowRange. FAxesStale, FDrawnStale and FStatisticsDue leave
 * work to the next paint.
 */
#include "LineChart.h"

#include "ChartClipboard.h"
#include "ChartStatistics.h"
#include "UnitCameraDefs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using UnitCameraDefs::COUNTS_AXIS_MAX;
using UnitCameraDefs::NUMBER_OF_PIXELS;

constexpr double kPixelMax = NUMBER_OF_PIXELS - 1;
// Pixel ticks on round binary steps rather than at fifths of 2047; counts
// on quarters of the 16-bit range.
constexpr double kPixelTick = 256;
constexpr double kCountsTick = COUNTS_AXIS_MAX / 4;
constexpr double kMinTicks = 4;
// A zoom stops at this span, so that a slip of the hand cannot make the
// range a point.
constexpr double kMinPixelSpan = 4;
constexpr double kMinCountsSpan = 8;
// While the dark is subtracted: any difference of two 16-bit lines shows.
constexpr double kSubtractedCountsMin = -COUNTS_AXIS_MAX;
constexpr double kFitMargin = 0.05;  // of the line's span, to either side
constexpr int kMinBand = 3;  // a drag smaller than this (px) is a click
constexpr int kRatesHoldMs = 1000;

constexpr int kMargin = 4;   // between the widget's edge and the chart's panel
constexpr int kPadding = 8;  // inside the panel
constexpr int kTickLength = 4;
constexpr int kGap = 4;      // between tick labels and titles

const QColor kPanelColor(Qt::white);
const QColor kGridColor(0xdc, 0xdc, 0xdc);
const QColor kAxisColor(0x8c, 0x8c, 0x8c);
const QColor kLineColor(0x1f, 0x4e, 0xb4);

QFont titleFontOf(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    font.setPixelSize(12);
    return font;
}

QString tickLabel(double value) { return QString::number(static_cast<qint64>(std::llround(value))); }

}  // namespace

// ---- axis --------------------------------------------------------------------

TChartAxis::TChartAxis(const QString &title, double fullMax, double maxTick)
    : FTitle(title), FFullMax(fullMax), FMaxTick(maxTick), FMax(fullMax)
{
}

// Halves the widest step until at least four steps fit the span, but not once it is down to 1.
// From 256, a span of 500 pixels goes past 128 (3.9 steps) to 64 (7.8 steps).
double TChartAxis::tickInterval() const
{
    double step = FMaxTick;
    while (step > 1 && (FMax - FMin) / step < kMinTicks)
        step /= 2;
    return step;
}

// ---- chart -------------------------------------------------------------------

TLineChart::TLineChart(QWidget *parent)
    : QWidget(parent), FAxisX(QStringLiteral("Pixel"), kPixelMax, kPixelTick),
      FAxisY(QStringLiteral("Counts"), COUNTS_AXIS_MAX, kCountsTick), FRedrawTimer(this),
      FBand(new QRubberBand(QRubberBand::Rectangle, this)), FMenu(this, AVERAGING_CHOICES)
{
    // Qt then does not clear the widget before a paint, so the axes' picture has to cover all of
    // it; PaintAxes fills it whole.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Moves have to arrive with no button held, for the read-out under the pointer.
    setMouseTracking(true);
    // Before Layout below, which measures the titles in this font.
    FAxisX.FTitleFont = FAxisY.FTitleFont = titleFontOf(font());

    // Single shot: SetCounts starts it again only when it is not running, so at most one redraw is
    // pending.
    FRedrawTimer.setSingleShot(true);
    FRedrawTimer.setTimerType(Qt::PreciseTimer);
    connect(&FRedrawTimer, &QTimer::timeout, this, &TLineChart::Flush);
    FSinceFlush.start();
    FClock.start();
    FRatesHold.setSingleShot(true);
    FRatesHold.setInterval(kRatesHoldMs);
    connect(&FRatesHold, &QTimer::timeout, this, &TLineChart::RatesOff);
    FStatisticsTick.setInterval(STATISTICS_INTERVAL_MS);
    connect(&FStatisticsTick, &QTimer::timeout, this, &TLineChart::StatisticsTick);

    connect(FMenu.FResetZoom, &QAction::triggered, this, &TLineChart::ZoomReset);
    connect(FMenu.FFitCounts, &QAction::triggered, this, &TLineChart::FitCounts);
    connect(FMenu.FCopyLine, &QAction::triggered, this, &TLineChart::CopyLine);
    connect(FMenu.FStatistics, &QAction::triggered, this, &TLineChart::SetStatisticsShown);
    for (size_t i = 0; i < AVERAGING_CHOICES.size(); ++i)
        connect(FMenu.FAveragingEntries[i], &QAction::triggered, this,
                [this, i] { SetAveraging(AVERAGING_CHOICES[i]); });
    connect(FMenu.FTakeDark, &QAction::triggered, this, &TLineChart::TakeDark);
    connect(FMenu.FSubtractDark, &QAction::triggered, this, &TLineChart::SetDarkSubtracted);
    SyncMenu();
    Layout();
}

TLineChart::~TLineChart() = default;

void TLineChart::ResetPoints(int count)
{
    // Both copies get the new length here, so paintEvent can go on copying between buffers of one
    // size.
    FSeries.FCounts.assign(count, 0);
    FNewest = FSeries.FCounts;
    // The zeros do not count as a line received: the next paint sees no new data, and a Flush
    // still pending finds FChanged off and does nothing.
    FDrawnLine = FReceived;
    FChanged = false;
    FAverage.Restart(FNewest);
    ClearDark();  // a dark of another line means nothing
    MakeDrawn();  // before any paint: what the copy and the fit take
    ZoomReset();
    update();
}

void TLineChart::SetCounts(const uint16_t *counts, int n)
{
    // A line longer than the series is cut; after a shorter one the remaining pixels keep their
    // earlier counts.
    n = std::clamp(n, 0, static_cast<int>(FSeries.FCounts.size()));
    if (n > 0)
        std::memcpy(FSeries.FCounts.data(), counts, static_cast<size_t>(n) * sizeof(uint16_t));
    // Here and not in paintEvent, so that lines which are never drawn still enter the mean. The
    // whole series is passed, since Add reads a full line whatever `n` is.
    if (FAverage.On())
        FAverage.Add(FSeries.FCounts.data());
    ++FReceived;
    emit lineReceived(counts, n);
    FChanged = true;
    if (!FRedrawTimer.isActive()) {
        // The wait is what remains of the interval since the last flush: 10 ms after it, the
        // interval less 10. When the interval has already passed the wait is 0, and the line is
        // drawn on the next turn of the event loop.
        const qint64 wait = REDRAW_INTERVAL_MS - FSinceFlush.elapsed();
        FRedrawTimer.start(static_cast<int>(std::clamp<qint64>(wait, 0, REDRAW_INTERVAL_MS)));
    }
}

void TLineChart::Flush()
{
    if (!FChanged)
        return;
    FChanged = false;
    FSinceFlush.restart();
    FRates.Update(FReceived, FRedraws, FClock.nsecsElapsed());
    // Started anew by each flush, so RatesOff runs only once no flush has come for kRatesHoldMs.
    FRatesHold.start();
    update();
}

void TLineChart::RatesOff()
{
    FRates.Stop();
    update();
}

// While shown: the lines that came since the last computation, the last
// one included, are counted at the next tick.
void TLineChart::StatisticsTick()
{
    // With no line since the last computation the text still holds, and no repaint is asked for.
    if (FStatisticsLine == FReceived)
        return;
    FStatisticsDue = true;
    update();
}

// Widget x = x0 + pixel * sx, widget y = y0 - count * sy, at the range on show.
TChartMapping TLineChart::Mapping() const
{
    // The divisions rely on ShowRange, which keeps both spans above zero. The offset is the widget
    // place of value 0, which may lie outside the plot: with the plot's left at 50, width 400 and
    // pixels 50..150 on show, sx is 4 and x0 is -150, so pixel 50 falls on 50.
    const QRectF plot(FPlot);
    const double sx = plot.width() / (FAxisX.FMax - FAxisX.FMin);
    const double sy = plot.height() / (FAxisY.FMax - FAxisY.FMin);
    return {plot.left() - FAxisX.FMin * sx, sx, plot.top() + plot.height() + FAxisY.FMin * sy, sy};
}

void TLineChart::ZoomReset() { ShowRange(0, FAxisX.FFullMax, FAxisY.FFullMin, FAxisY.FFullMax); }

// Clamped to the fixed ranges: a zoom shows part of them, never more.
void TLineChart::ShowRange(double xMin, double xMax, double yMin, double yMax)
{
    // A span too small is widened around its middle, one too large is cut to the full range, and
    // the result is then shifted inside. Shifting keeps the span: a pan to -100..400 on the pixel
    // axis shows 0..500, so it stops at the edge and does not turn into a zoom.
    const auto clampSpan = [](TChartAxis &axis, double lo, double hi, double minSpan) {
        if (hi - lo < minSpan) {
            const double mid = (lo + hi) / 2;
            lo = mid - minSpan / 2;
            hi = mid + minSpan / 2;
        }
        const double span = std::min(hi - lo, axis.FFullMax - axis.FFullMin);
        lo = std::clamp(lo, axis.FFullMin, axis.FFullMax - span);
        axis.FMin = lo;
        axis.FMax = lo + span;
    };
    clampSpan(FAxisX, xMin, xMax, kMinPixelSpan);
    clampSpan(FAxisY, yMin, yMax, kMinCountsSpan);
    FAxesStale = true;
    // The statistics cover only the pixels on show, so a new range makes them due, without waiting
    // for the tick.
    FStatisticsDue = FStatisticsShown;
    update();
    // Sent on each call, even if the range came out as it was; listeners get the plot's place
    // along with the range.
    emit pixelAxisChanged(FAxisX.FMin, FAxisX.FMax, FPlot.left(), FPlot.width());
}

void TLineChart::ShowPixelRange(double xMin, double xMax) { ShowRange(xMin, xMax, FAxisY.FMin, FAxisY.FMax); }

// A flat line gets the smallest span a zoom allows, around it.
void TLineChart::FitCounts()
{
    // Taken from the line as drawn, averaged and less the dark, and only over the pixels on show.
    const TLineStatistics s = TChartStatistics::Of(FDrawn, FAxisX.FMin, FAxisX.FMax);
    if (s.pixels == 0)
        return;
    // With counts from 1000 to 3000 the margin is 100, and the axis runs from 900 to 3100 where
    // the full range allows it.
    const double margin = kFitMargin * (s.max - s.min);
    ShowRange(FAxisX.FMin, FAxisX.FMax, s.min - margin, s.max + margin);
}

void TLineChart::CopyLine() { TChartClipboard::Copy(FDrawn); }

void TLineChart::SetStatisticsShown(bool on)
{
    FStatisticsShown = on;
    // Due at once, so the first text comes with the paint asked for below and not a tick later.
    // Switched off, the emptied text takes the old numbers out of the corner.
    FStatisticsDue = on;
    if (on) {
        FStatisticsTick.start();
    } else {
        FStatisticsTick.stop();
        FStatisticsText.clear();
    }
    SyncMenu();
    update();
}

void TLineChart::SetAveraging(int lines)
{
    lines = std::clamp(lines, 1, TLineAverage::MAX_LINES);
    // Choosing the N already in force leaves the mean as it is; only the menu is synced.
    if (lines != FAverage.Lines()) {
        // Starts from the last line received, which may be newer than the one on screen.
        FAverage.SetLines(lines, FSeries.FCounts);
        FDrawnStale = true;
        update();
    }
    SyncMenu();
}

void TLineChart::TakeDark()
{
    // FMean may still belong to an earlier setting of the averaging until the next paint; it is
    // brought up to date before it is taken.
    if (FDrawnStale)
        MakeDrawn();
    // The line before subtraction, not FDrawn: a second dark taken while subtracting replaces the
    // first, where FDrawn would give only the difference between the two.
    FDark.Take(FMean);
    FDrawnStale = true;
    SyncMenu();
    update();
}

// The counts' fixed range follows, and the count axis shows all of it.
void TLineChart::SetDarkSubtracted(bool on)
{
    if (FDark.SetSubtracted(on)) {
        // Differences can be negative, so the range then reaches as far below zero as above it.
        FAxisY.FFullMin = FDark.Subtracted() ? kSubtractedCountsMin : 0;
        FDrawnStale = true;
        // Before ShowRange: the label of the new low end may change the plot's left edge, which
        // ShowRange passes on in its signal.
        Layout();
        ShowRange(FAxisX.FMin, FAxisX.FMax, FAxisY.FFullMin, FAxisY.FFullMax);
    }
    SyncMenu();
}

void TLineChart::ClearDark()
{
    // Goes first and by this route, so the count axis gets its range back; FDark.Clear alone would
    // end the subtraction but leave the axis reaching below zero.
    SetDarkSubtracted(false);
    FDark.Clear();
    SyncMenu();
}

void TLineChart::PopupMenu(const QPoint &globalPos) { FMenu.Popup(globalPos); }

void TLineChart::SyncMenu() { FMenu.Sync(FStatisticsShown, FAverage.Lines(), FDark.Has(), FDark.Subtracted()); }

TCornerText TLineChart::CornerParts() const
{
    return {FRates.Text(), FAverage.Lines(), FDark.Subtracted(), FStatisticsText, FSaturation.Pixels()};
}

void TLineChart::MakeDrawn()
{
    // FMean is filled in either case, as both TakeDark and the subtraction start from it.
    if (FAverage.On())
        FAverage.Mean(FMean);
    else
        FMean.assign(FNewest.begin(), FNewest.end());
    FDark.Apply(FMean, FDrawn);
}

// Computed at once for a new view, and at each tick while lines come: so
// the corner's picture is not drawn anew with every redraw.
void TLineChart::UpdateStatistics()
{
    if (!FStatisticsShown || !FStatisticsDue)
        return;
    // Cleared only when the text is really computed; FStatisticsLine then lets StatisticsTick tell
    // whether lines came afterwards.
    FStatisticsDue = false;
    FStatisticsLine = FDrawnLine;
    FStatisticsText = TChartStatistics::Text(TChartStatistics::Of(FDrawn, FAxisX.FMin, FAxisX.FMax), Whole());
}

QPointF TLineChart::ToValue(const QPointF &pos) const
{
    // The inverse of Mapping. It does not clamp, so a place outside the plot gives a value outside
    // the range on show.
    const auto [x0, sx, y0, sy] = Mapping();
    return {(pos.x() - x0) / sx, (y0 - pos.y()) / sy};
}

// The plot leaves room for the widest count label and the titles.
void TLineChart::Layout()
{
    const QFontMetrics labels(font());
    const QFontMetrics titles(FAxisX.FTitleFont);
    // Measured on the full range and not the part on show, so that zooming does not move the plot.
    const int widestCount = std::max(labels.horizontalAdvance(tickLabel(FAxisY.FFullMin)),
                                     labels.horizontalAdvance(tickLabel(FAxisY.FFullMax)));
    const int left = kMargin + kPadding + titles.height() + kGap + widestCount + kTickLength + 2;
    // Half a label's width, since a label at the plot's right edge is centred on its tick.
    const int right = kMargin + kPadding + labels.horizontalAdvance(QString::number(NUMBER_OF_PIXELS)) / 2;
    const int top = kMargin + kPadding + labels.height() / 2;
    const int bottom = kMargin + kPadding + titles.height() + kGap + labels.height() + kTickLength;
    // At least two pixels each way however small the widget gets, so the scales in Mapping stay
    // above zero.
    FPlot = QRect(QPoint(left, top), QPoint(std::max(left + 1, width() - 1 - right), std::max(top + 1, height() - 1 - bottom)));
    FAxesStale = true;
    emit pixelAxisChanged(FAxisX.FMin, FAxisX.FMax, FPlot.left(), FPlot.width());
}

void TLineChart::resizeEvent(QResizeEvent *event)
{
    Layout();
    QWidget::resizeEvent(event);
}

void TLineChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The title font is derived from the widget's, so it has to be made anew before Layout
        // measures it.
        FAxisX.FTitleFont = FAxisY.FTitleFont = titleFontOf(font());
        Layout();
        update();
    }
    QWidget::changeEvent(event);
}

void TLineChart::PaintAxes()
{
    const qreal ratio = devicePixelRatioF();
    // The small pictures follow the display's pixel ratio and the font.
    FReadOut.Forget();
    FCorner.Forget();
    // Sized in device pixels; with the ratio set on it, the painter below still works in widget
    // coordinates.
    FAxes = QPixmap(size() * ratio);
    FAxes.setDevicePixelRatio(ratio);
    FAxes.fill(palette().color(QPalette::Window));
    QPainter p(&FAxes);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanelColor);
    p.drawRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), 5, 5);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QFontMetrics labels(font());
    const auto [x0, sx, y0, sy] = Mapping();
    const int bottom = FPlot.top() + FPlot.height();  // the Pixel axis, where count 0 of the full range lies
    p.setFont(font());

    const double xStep = FAxisX.tickInterval();
    // Starts at the first multiple of the step inside the range, so ticks keep their round values
    // while panning: from 100 with step 64 the first is 128.
    for (double v = std::ceil(FAxisX.FMin / xStep) * xStep; v <= FAxisX.FMax; v += xStep) {
        const int x = static_cast<int>(std::lround(x0 + v * sx));
        p.setPen(kGridColor);
        p.drawLine(x, FPlot.top(), x, bottom);
        p.setPen(kAxisColor);
        p.drawLine(x, bottom, x, bottom + kTickLength);
        p.setPen(kLabelColor);
        const QString text = tickLabel(v);
        const int w = labels.horizontalAdvance(text);
        // Twice the text's width around x, which centres the label on its tick.
        p.drawText(QRect(x - w, bottom + kTickLength + 1, 2 * w, labels.height()), Qt::AlignCenter, text);
    }
    const double yStep = FAxisY.tickInterval();
    for (double v = std::ceil(FAxisY.FMin / yStep) * yStep; v <= FAxisY.FMax; v += yStep) {
        const int y = static_cast<int>(std::lround(y0 - v * sy));
        p.setPen(kGridColor);
        p.drawLine(FPlot.left(), y, FPlot.right(), y);
        p.setPen(kAxisColor);
        p.drawLine(FPlot.left() - kTickLength, y, FPlot.left(), y);
        p.setPen(kLabelColor);
        const QString text = tickLabel(v);
        p.drawText(QRect(0, y - labels.height() / 2, FPlot.left() - kTickLength - 2, labels.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    p.setPen(kAxisColor);
    p.drawLine(FPlot.left(), FPlot.top(), FPlot.left(), bottom);
    p.drawLine(FPlot.left(), bottom, FPlot.right(), bottom);

    const QFontMetrics titles(FAxisX.FTitleFont);
    p.setFont(FAxisX.FTitleFont);
    p.setPen(Qt::black);
    p.drawText(QRect(FPlot.left(), height() - kMargin - kPadding - titles.height(), FPlot.width(), titles.height()),
               Qt::AlignCenter, FAxisX.FTitle);
    // After the turn, x runs up the widget from the plot's middle, so a box from minus half the
    // height to plus half centres the title along the axis.
    p.save();
    p.translate(kMargin + kPadding, FPlot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-FPlot.height() / 2, 0, FPlot.height(), titles.height()), Qt::AlignCenter, FAxisY.FTitle);
    p.restore();
    FAxesStale = false;
}

// The visible points and one beyond each edge, mapped to the widget.
void TLineChart::BuildLine()
{
    const int n = static_cast<int>(FDrawn.size());
    if (n == 0) {
        FLine.clear();
        return;
    }
    // The points beyond the edges carry the line right up to the plot's border, where the clip
    // cuts it. A range of 10.5 to 20.5 takes pixels 9 to 22, within the line's ends.
    const int first = std::clamp(static_cast<int>(std::floor(FAxisX.FMin)) - 1, 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(FAxisX.FMax)) + 1, first, n - 1);
    const auto [x0, sx, y0, sy] = Mapping();
    FLine.resize(last - first + 1);
    QPointF *out = FLine.data();
    const double *values = FDrawn.data();
    for (int i = first; i <= last; ++i)
        *out++ = QPointF(x0 + i * sx, y0 - values[i] * sy);
}

void TLineChart::paintEvent(QPaintEvent *)
{
    // Compared in device pixels, so a move to a display with another ratio also draws the axes
    // anew.
    if (FAxesStale || FAxes.size() != size() * devicePixelRatioF())
        PaintAxes();
    // Several lines may have come since the last paint; only the latest is copied. A repaint for
    // the pointer or a zoom finds no new line and keeps FNewest.
    const bool newData = FDrawnLine != FReceived;
    if (newData) {
        FNewest = FSeries.FCounts;  // same size: a copy without allocation
        FDrawnLine = FReceived;
        FSaturation.Count(FNewest);
        ++FRedraws;
    }
    if (newData || FDrawnStale) {
        MakeDrawn();
        // New data alone does not make the statistics due, that is left to the tick; a change of
        // averaging or dark does. FDrawnStale is read here, so it is reset only afterwards.
        FStatisticsDue = FStatisticsShown && (FStatisticsDue || FDrawnStale);
        FDrawnStale = false;
    }
    // After MakeDrawn, because both the statistics and the polyline read FDrawn.
    UpdateStatistics();
    BuildLine();

    QPainter p(this);
    p.drawPixmap(0, 0, FAxes);
    // One pixel more at the bottom: a line at 0 lies on the axis.
    p.setClipRect(QRect(FPlot.topLeft(), FPlot.size() + QSize(1, 1)));
    p.setPen(QPen(kLineColor, 1));
    p.drawPolyline(FLine);
    PaintTools(p);
    p.end();
    // Only for a new line, as with FRedraws, so repaints caused by the pointer are not reported as
    // redraws. The painter has ended by then.
    if (newData)
        emit redrawn();
}

void TLineChart::PaintTools(QPainter &p)
{
    const TChartMapping map = Mapping();
    const qreal ratio = devicePixelRatioF();
    // Gets the raw counts and not FDrawn: in a mean or a difference, a pixel at the largest count
    // no longer stands out.
    FSaturation.Paint(p, FNewest, FAxisX.FMin, FAxisX.FMax, map);
    if (FHover) {
        const TChartReadOut::TPoint at = TChartReadOut::Find(FDrawn, map, FAxisX.FMin, FAxisX.FMax, FPointer);
        // A negative pixel means that no point was found for the pointer, and no read-out is
        // painted.
        if (at.pixel >= 0)
            FReadOut.Paint(p, at, Whole(), map, FPlot, font(), ratio);
    }
    FCorner.Paint(p, CornerParts(), FPlot, font(), ratio);
}

void TLineChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (pan && FPlot.contains(pos)) {
        FPanning = true;
        FPanOrigin = pos;
        // The range at the press is kept, and each move is reckoned from it, so rounding and the
        // stops at the edges do not add up over a drag.
        FPanX = FAxisX.FMin;
        FPanY = FAxisY.FMin;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && FPlot.contains(pos)) {
        FBanding = true;
        FBandOrigin = pos;
        FBand->setGeometry(QRect(FBandOrigin, QSize()));
        FBand->show();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TLineChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    FPointer = pos;
    FHover = FPlot.contains(pos);
    if (FBanding) {
        // Normalized because the drag may go up or left; cut to the plot as the pointer may leave
        // it.
        FBand->setGeometry(QRect(FBandOrigin, pos).normalized() & FPlot);
    } else if (FPanning) {
        // The values under the pointer follow it; the spans stay.
        const auto [x0, sx, y0, sy] = Mapping();
        // At 2 widget pixels per pixel, a drag of 50 to the right is 25, and a range that began at
        // 100 begins at 75. The count axis takes the opposite sign, since widget y grows
        // downwards.
        const double dx = (pos.x() - FPanOrigin.x()) / sx, dy = (pos.y() - FPanOrigin.y()) / sy;
        const double xSpan = FAxisX.FMax - FAxisX.FMin, ySpan = FAxisY.FMax - FAxisY.FMin;
        ShowRange(FPanX - dx, FPanX - dx + xSpan, FPanY + dy, FPanY + dy + ySpan);
    }
    update();
    event->accept();
}

void TLineChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (FPanning && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        FPanning = false;
        unsetCursor();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && FBanding) {
        FBanding = false;
        FBand->hide();
        const QRect band = QRect(FBandOrigin, event->position().toPoint()).normalized() & FPlot;
        // A smaller band counts as a click and leaves the range alone.
        if (band.width() >= kMinBand && band.height() >= kMinBand) {
            // QRect's bottomRight is the last point inside, hence one more to reach the far edge.
            // The band's lower edge has the smaller count, so b.y() is passed as the minimum.
            const QPointF a = ToValue(band.topLeft()), b = ToValue(band.bottomRight() + QPoint(1, 1));
            ShowRange(a.x(), b.x(), b.y(), a.y());
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TLineChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends one more release after a double click; with the band off, it cannot zoom.
        FBanding = false;
        FBand->hide();
        ZoomReset();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// The pixel axis zooms around the value under the pointer, which stays put.
void TLineChart::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely sideways turn has no vertical part and is left to the base class.
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // The range returned may pass the ends of the axis or be too narrow; ShowRange corrects both.
    // The count range is passed unchanged.
    const auto [min, max] = wheelZoom(FAxisX.FMin, FAxisX.FMax, ToValue(event->position()).x(), delta);
    ShowRange(min, max, FAxisY.FMin, FAxisY.FMax);
    event->accept();
}

void TLineChart::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu(event->globalPos());
    event->accept();
}

void TLineChart::leaveEvent(QEvent *event)
{
    // No move event comes from outside the widget, so without this the read-out would stay at the
    // last place.
    FHover = false;
    update();
    QWidget::leaveEvent(event);
}

/*
 * Draws one line of counts against a pixel axis and a count axis, and lets the user zoom, pan and
 * read values off it. A new line goes into FSeries, Received announces it and arms a single-shot
 * timer, and Flush then asks Qt for a repaint; paintEvent copies the newest counts into FDrawn.
 * The painted line, the read-out, the saturation marks and the copied text are taken from FDrawn,
 * so they agree with each other even when newer counts are waiting. The visible range lives in the
 * two axes and changes through ShowRange, which marks the cached axes picture stale. Mapping turns
 * that range and FPlot into the scale shared by painting and mouse handling, so Layout has to set
 * FPlot first.
 */
#include "LineChart.h"

#include "UnitCameraDefs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPixelMax = UnitCameraDefs::NUMBER_OF_PIXELS - 1;
// One above the largest 16-bit count, so that the top of the range falls on a tick.
constexpr double kCountsMax = 65536;
// Pixel ticks on round binary steps rather than at fifths of 2047; counts
// on quarters of the 16-bit range.
constexpr double kPixelTick = 256;
constexpr double kCountsTick = 16384;
// Counted in intervals: tickInterval halves the step until at least this many fit into the range
// on show.
constexpr double kMinTicks = 4;
// A zoom stops at this span, so that a slip of the hand cannot make the
// range a point.
constexpr double kMinPixelSpan = 4;
constexpr double kMinCountsSpan = 8;
constexpr int kMinBand = 3;  // a drag smaller than this (px) is a click
// One wheel step shows this share of the pixel range.
constexpr double kWheelZoom = 0.8;
constexpr int kWheelStep = 120;  // angle delta of one step of a common wheel
// The read-out picks the nearest point within this many screen pixels to
// either side of the pointer, so a narrow peak is easy to hit.
constexpr int kPickRadius = 8;
constexpr int kMarkerRadius = 4;
constexpr double kSaturationBar = 5;  // px
constexpr int kRateWindowMs = 500;
constexpr int kBoxPadding = 3;

constexpr int kMargin = 4;   // between the widget's edge and the chart's panel
constexpr int kPadding = 8;  // inside the panel
constexpr int kTickLength = 4;
constexpr int kGap = 4;      // between tick labels and titles

const QColor kPanelColor(Qt::white);
const QColor kGridColor(0xdc, 0xdc, 0xdc);
const QColor kAxisColor(0x8c, 0x8c, 0x8c);
const QColor kLabelColor(0x40, 0x40, 0x40);
const QColor kLineColor(0x1f, 0x4e, 0xb4);
const QColor kSaturatedColor(0xd0, 0x10, 0x10);
const QColor kMarkerColor(0xe0, 0x70, 0x00);
// Opaque, so that the boxes' pictures are copied rather than blended.
const QColor kBoxColor(Qt::white);

// The pixel size replaces whatever size the base font has, so titles keep their height when the
// widget's font changes; family and style still follow it.
QFont titleFontOf(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    font.setPixelSize(12);
    return font;
}

// Tick steps are whole numbers, so rounding only removes floating-point noise and loses no digits.
QString tickLabel(double value) { return QString::number(static_cast<qint64>(std::llround(value))); }


}  // namespace

// ---- axis --------------------------------------------------------------------

TChartAxis::TChartAxis(const QString &title, double fullMax, double maxTick)
    : FTitle(title), FFullMax(fullMax), FMaxTick(maxTick), FMax(fullMax)
{
}

// Starts at the axis' own step and halves it while fewer than kMinTicks intervals fit. With a span
// of 100 pixels the step goes 256, 128, 64, 32 (about 3 intervals) and stops at 16 (about 6). It
// never goes below 1, since labels are whole numbers.
double TChartAxis::tickInterval() const
{
    double step = FMaxTick;
    while (step > 1 && (FMax - FMin) / step < kMinTicks)
        step /= 2;
    return step;
}

// ---- series ------------------------------------------------------------------

void TLineSeries::Reset(int count)
{
    FCounts.assign(count, 0);
    // Nothing is stale here: the points made below have Y = 0, which matches the zeroed counts.
    FStalePoints = 0;
    FPoints.clear();
    FPoints.reserve(count);
    for (int i = 0; i < count; ++i)
        FPoints.append(QPointF(i, 0));
}

// Needs n within 0..FCounts.size(); there is no check here, SetCounts cuts n before calling.
void TLineSeries::Write(const uint16_t *counts, int n)
{
    std::memcpy(FCounts.data(), counts, static_cast<size_t>(n) * sizeof(uint16_t));
    // The larger value is kept because an earlier, longer write may not have been synced yet:
    // after 2048 counts and then 10, the first 2048 points still lag.
    FStalePoints = std::max(FStalePoints, n);
}

// Exchanges the buffers without copying. Both must have the same length, because Sync later writes
// one point per count; TakeCounts checks this first.
void TLineSeries::Take(std::vector<uint16_t> &line)
{
    FCounts.swap(line);
    FStalePoints = static_cast<int>(FCounts.size());
}

// Const so that the read accessors can call it; the points and the stale count are mutable for
// this reason.
void TLineSeries::Sync() const
{
    if (FStalePoints == 0)
        return;
    QPointF *points = FPoints.data();  // detaches from a caller's copy once per sync, not per point
    const uint16_t *counts = FCounts.data();
    for (int i = 0; i < FStalePoints; ++i)
        points[i].setY(counts[i]);
    FStalePoints = 0;
}

// ---- chart -------------------------------------------------------------------

TLineChart::TLineChart(QWidget *parent)
    : QWidget(parent), FAxisX(QStringLiteral("Pixel"), kPixelMax, kPixelTick),
      FAxisY(QStringLiteral("Counts"), kCountsMax, kCountsTick), FRedrawTimer(this),
      FBand(new QRubberBand(QRubberBand::Rectangle, this))
{
    // Qt need not erase the background before a paint, because the axes picture covers the whole
    // widget. That holds only as long as PaintAxes fills its entire pixmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key events go to the focused widget, so Ctrl+C needs the chart to take focus by click or
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is down, and the read-out would not
    // follow a hovering pointer.
    setMouseTracking(true);
    // Must come before Layout, which measures the title font to size the margins.
    FAxisX.FTitleFont = FAxisY.FTitleFont = titleFontOf(font());

    // Received arms the timer for one shot at a time, so an idle chart causes no wake-ups.
    FRedrawTimer.setSingleShot(true);
    FRedrawTimer.setTimerType(Qt::PreciseTimer);
    connect(&FRedrawTimer, &QTimer::timeout, this, &TLineChart::Flush);
    // Started here so that the first Received can read a valid elapsed time.
    FSinceFlush.start();
    FRatesHold.setSingleShot(true);
    FRatesHold.setInterval(RATES_HOLD_MS);
    connect(&FRatesHold, &QTimer::timeout, this, &TLineChart::RatesOff);
    Layout();
}

TLineChart::~TLineChart() = default;

void TLineChart::ResetPoints(int count)
{
    FSeries.Reset(count);
    // Gives FDrawn the new length at once, so later paints can copy into it without allocating.
    FDrawn = FSeries.FCounts;
    // Marks the zeroed line as already drawn: the coming repaint counts as no new data and does
    // not emit redrawn.
    FDrawnLine = FReceived;
    // A redraw timer that is still running will fire, but Flush then finds nothing to do.
    FChanged = false;
    ZoomReset();
    update();
}

void TLineChart::SetCounts(const uint16_t *counts, int n)
{
    // A negative n becomes 0, and a long one is cut to the number of points.
    n = std::clamp(n, 0, static_cast<int>(FSeries.FCounts.size()));
    // With n at 0, `counts` is not read here, but the line is still announced and counted below.
    if (n > 0)
        FSeries.Write(counts, n);
    Received(counts, n);
}

void TLineChart::TakeCounts(std::vector<uint16_t> &line, int n)
{
    const int points = static_cast<int>(FSeries.FCounts.size());
    // Swapping works only for a full line in a buffer of exactly the chart's length. Anything else
    // is copied, with n also cut to the buffer so that the copy does not read past its end.
    if (n < points || line.size() != FSeries.FCounts.size()) {
        SetCounts(line.data(), std::min(n, static_cast<int>(line.size())));
        return;
    }
    FSeries.Take(line);
    // After the swap `line` holds the previous counts, so the signal has to point into the series
    // instead.
    Received(FSeries.FCounts.data(), points);
}

// Common end of SetCounts and TakeCounts. Lines that come while the timer is running only raise
// the counter and share the redraw already planned.
void TLineChart::Received(const uint16_t *counts, int n)
{
    // paintEvent compares this counter with FDrawnLine to tell whether there is something new to
    // copy.
    ++FReceived;
    emit lineReceived(counts, n);
    FChanged = true;
    if (!FRedrawTimer.isActive()) {
        // Waits only for what is left of the interval. If the last Flush was 5 ms ago the timer
        // gets 12 ms; if it was 300 ms ago the result is negative and becomes 0, so the redraw
        // comes on the next pass of the event loop.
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
    // The first flush after a pause only opens a measuring window. Rates appear once a window has
    // run its full length.
    if (!FLinesCome) {
        FLinesCome = true;
        FRateClock.restart();
        FRateLines = FReceived;
        FRateRedraws = FRedraws;
    } else if (FRateClock.elapsed() >= kRateWindowMs) {
        // The true length of the window is used, since a flush rarely lands exactly on its end.
        // For example, 5100 lines and 30 redraws in 0.51 s give 10000 lines/s and about 59
        // redraws/s.
        const double seconds = static_cast<double>(FRateClock.nsecsElapsed()) * 1e-9;
        FLineRate = static_cast<double>(FReceived - FRateLines) / seconds;
        FRedrawRate = static_cast<double>(FRedraws - FRateRedraws) / seconds;
        FRateClock.restart();
        FRateLines = FReceived;
        FRateRedraws = FRedraws;
        FRatesKnown = true;
        const QLocale locale;
        FRatesText = tr("%1 lines/s   %2 redraws/s")
                         .arg(locale.toString(std::llround(FLineRate)), locale.toString(std::llround(FRedrawRate)));
    }
    // Each flush with new data starts the hold time anew, so RatesOff runs only after the lines
    // have stopped.
    FRatesHold.start();
    update();
}

void TLineChart::RatesOff()
{
    // Makes the next line open a fresh window; otherwise the pause would be averaged into the
    // rates.
    FLinesCome = false;
    FRatesKnown = false;
    FRatesText.clear();
    update();
}

// PaintCorner splits this text at the line breaks and colours the last line as the saturation
// line, so that line must stay last.
QString TLineChart::CornerText() const
{
    QStringList lines;
    if (FRatesKnown)
        lines << FRatesText;
    if (FSaturated > 0)
        lines << SaturationText();
    return lines.join(QLatin1Char('\n'));
}

QString TLineChart::SaturationText() const
{
    return FSaturated == 1 ? tr("1 pixel saturated") : tr("%1 pixels saturated").arg(FSaturated);
}

// Widget x = x0 + pixel * sx, widget y = y0 - count * sy, at the range on show.
TLineChart::TMapping TLineChart::Mapping() const
{
    // With the plot's left edge at 70, a width of 1000 and pixels 500..1000 on show, sx is 2 and
    // x0 is 70 - 500 * 2 = -930, so pixel 500 maps back to 70. The divisions are sound because
    // ShowRange keeps a minimum span on both axes.
    const QRectF plot(FPlot);
    const double sx = plot.width() / (FAxisX.FMax - FAxisX.FMin);
    const double sy = plot.height() / (FAxisY.FMax - FAxisY.FMin);
    return {plot.left() - FAxisX.FMin * sx, sx, plot.top() + plot.height() + FAxisY.FMin * sy, sy};
}

QString TLineChart::LineAsText() const
{
    QString text;
    // A row such as 2047, tab, 65535, line break takes 11 characters, so 12 per row avoids growing
    // the string on the way.
    text.reserve(static_cast<qsizetype>(FDrawn.size()) * 12 + 16);
    text += QStringLiteral("Pixel\tCounts\n");
    for (size_t i = 0; i < FDrawn.size(); ++i) {
        text += QString::number(i);
        text += QLatin1Char('\t');
        text += QString::number(FDrawn[i]);
        text += QLatin1Char('\n');
    }
    return text;
}

bool TLineChart::IsZoomed() const
{
    // Exact comparison works on these doubles because a reset stores exactly 0 and the full
    // maximum, with no rounding in between.
    return FAxisX.FMin != 0 || FAxisX.FMax != FAxisX.FFullMax || FAxisY.FMin != 0 || FAxisY.FMax != FAxisY.FFullMax;
}

void TLineChart::ZoomReset() { ShowRange(0, FAxisX.FFullMax, 0, FAxisY.FFullMax); }

// Clamped to the fixed ranges: a zoom shows part of them, never more.
void TLineChart::ShowRange(double xMin, double xMax, double yMin, double yMax)
{
    const auto clampSpan = [](TChartAxis &axis, double lo, double hi, double minSpan) {
        // A span that is too small is widened around its middle: pixels 100..101 become
        // 98.5..102.5.
        if (hi - lo < minSpan) {
            const double mid = (lo + hi) / 2;
            lo = mid - minSpan / 2;
            hi = mid + minSpan / 2;
        }
        const double span = std::min(hi - lo, axis.FFullMax);
        // A range that reaches past an end is shifted rather than cut, so its span survives:
        // 1900..2100 on an axis up to 2047 becomes 1847..2047. Panning against an edge relies on
        // this to keep the zoom.
        lo = std::clamp(lo, 0.0, axis.FFullMax - span);
        axis.FMin = lo;
        axis.FMax = lo + span;
    };
    clampSpan(FAxisX, xMin, xMax, kMinPixelSpan);
    clampSpan(FAxisY, yMin, yMax, kMinCountsSpan);
    // Grid and tick labels depend on the range, so the cached picture has to be drawn again.
    FAxesStale = true;
    update();
}

// The inverse of Mapping. Positions outside the plot give values outside the range on show, so
// callers clamp where that matters.
QPointF TLineChart::ToValue(const QPointF &pos) const
{
    const auto [x0, sx, y0, sy] = Mapping();
    return {(pos.x() - x0) / sx, (y0 - pos.y()) / sy};
}

// The plot leaves room for the widest count label and the titles.
void TLineChart::Layout()
{
    // Must run again whenever the widget's size or fonts change, since the margins are measured
    // from the fonts.
    const QFontMetrics labels(font());
    const QFontMetrics titles(FAxisX.FTitleFont);
    const int left = kMargin + kPadding + titles.height() + kGap + labels.horizontalAdvance(QStringLiteral("65536")) +
                     kTickLength + 2;
    // Tick labels are centred on their ticks, so a label at the right end reaches half its width
    // past the plot.
    const int right = kMargin + kPadding + labels.horizontalAdvance(QStringLiteral("2048")) / 2;
    const int top = kMargin + kPadding + labels.height() / 2;
    const int bottom = kMargin + kPadding + titles.height() + kGap + labels.height() + kTickLength;
    // On a very small widget the plot keeps at least 2 by 2 pixels, so the scales from Mapping
    // never become zero and ToValue can divide by them.
    FPlot = QRect(QPoint(left, top), QPoint(std::max(left + 1, width() - 1 - right), std::max(top + 1, height() - 1 - bottom)));
    FAxesStale = true;
}

void TLineChart::resizeEvent(QResizeEvent *event)
{
    Layout();
    QWidget::resizeEvent(event);
}

void TLineChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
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
    FMarker = QPixmap();
    // The number of saturated pixels is never negative, so -1 always differs from it and makes
    // PaintTools renew the corner.
    FCornerSaturated = -1;
    // Null pictures make PaintReadOutText draw the words again, and the digits along with them.
    FReadOutWords = {};
    // The pixmap is sized in device pixels and then given the ratio, so the code below can draw in
    // widget coordinates and stay sharp on scaled displays.
    FAxes = QPixmap(size() * ratio);
    FAxes.setDevicePixelRatio(ratio);
    FAxes.fill(palette().color(QPalette::Window));
    QPainter p(&FAxes);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanelColor);
    p.drawRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), 5, 5);
    // Only the rounded panel needs smoothing; grid lines and ticks stay crisp without it.
    p.setRenderHint(QPainter::Antialiasing, false);

    const QFontMetrics labels(font());
    const auto [x0, sx, y0, sy] = Mapping();
    // QRect::bottom() would be one pixel higher; top plus height agrees with the edge used by
    // Mapping.
    const int bottom = FPlot.top() + FPlot.height();  // the Pixel axis, where count 0 of the full range lies
    p.setFont(font());

    const double xStep = FAxisX.tickInterval();
    // Begins at the first multiple of the step inside the range: from 300 with a step of 64 that
    // is 320. The steps are powers of two, so repeated adding does not drift.
    for (double v = std::ceil(FAxisX.FMin / xStep) * xStep; v <= FAxisX.FMax; v += xStep) {
        const int x = static_cast<int>(std::lround(x0 + v * sx));
        p.setPen(kGridColor);
        p.drawLine(x, FPlot.top(), x, bottom);
        p.setPen(kAxisColor);
        p.drawLine(x, bottom, x, bottom + kTickLength);
        p.setPen(kLabelColor);
        const QString text = tickLabel(v);
        const int w = labels.horizontalAdvance(text);
        // A box twice the label's width, centred on the tick, leaves the text room on both sides.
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
    p.save();
    // After the turn by -90 degrees, the painter's x runs up the widget and its y runs to the
    // right. The rectangle below is therefore as long as the plot is high, and its thickness grows
    // from the panel's padding towards the labels.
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
    // The extra point on either side lets the line run on to the plot's edge, where the clip in
    // paintEvent cuts it. For a range of 100.5..200.5 the points are 99..202; the clamps keep both
    // ends inside the data.
    const int first = std::clamp(static_cast<int>(std::floor(FAxisX.FMin)) - 1, 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(FAxisX.FMax)) + 1, first, n - 1);
    const auto [x0, sx, y0, sy] = Mapping();
    FLine.resize(last - first + 1);
    QPointF *out = FLine.data();
    const uint16_t *counts = FDrawn.data();
    for (int i = first; i <= last; ++i)
        *out++ = QPointF(x0 + i * sx, y0 - counts[i] * sy);
}

void TLineChart::paintEvent(QPaintEvent *)
{
    // Pixmap sizes are in device pixels, so this also notices a changed pixel ratio, for example
    // after a move to another display.
    if (FAxesStale || FAxes.size() != size() * devicePixelRatioF())
        PaintAxes();
    // Hovering, zooming and panning also cause paints. Those copy counts only if a line has come
    // since the last paint, and only then count as a redraw.
    const bool newData = FDrawnLine != FReceived;
    if (newData) {
        FDrawn = FSeries.FCounts;  // same size: a copy without allocation
        FDrawnLine = FReceived;
        // Counted over the whole line, so the number in the corner includes saturated pixels
        // outside the zoomed range.
        FSaturated = static_cast<int>(std::count(FDrawn.begin(), FDrawn.end(), SATURATED_COUNT));
        ++FRedraws;
    }
    BuildLine();

    QPainter p(this);
    p.drawPixmap(0, 0, FAxes);
    // One pixel more at the bottom: a line at 0 lies on the axis.
    p.setClipRect(QRect(FPlot.topLeft(), FPlot.size() + QSize(1, 1)));
    p.setPen(QPen(kLineColor, 1));
    p.drawPolyline(FLine);
    PaintTools(p);
    // The painter is closed before the signal, so slots of redrawn run with no painter active on
    // the widget.
    p.end();
    if (newData)
        emit redrawn();
}

void TLineChart::FindReadOut()
{
    // Cleared first, so each early return, and a search that finds nothing, leaves pixel at -1.
    FReadOut = TReadOut{};
    const int n = static_cast<int>(FDrawn.size());
    if (!FHover || n == 0)
        return;
    const auto [x0, sx, y0, sy] = Mapping();
    // Only points on show, within the pick radius to either side.
    const int lo = std::max({0, static_cast<int>(std::ceil(FAxisX.FMin)),
                             static_cast<int>(std::floor((FPointer.x() - kPickRadius - x0) / sx))});
    const int hi = std::min({n - 1, static_cast<int>(std::floor(FAxisX.FMax)),
                             static_cast<int>(std::ceil((FPointer.x() + kPickRadius - x0) / sx))});
    double best = -1;
    for (int i = lo; i <= hi; ++i) {
        // Distance is measured on screen, so pixels and counts weigh alike whatever the zoom.
        // Squares are enough for comparing, and of two equally near points the lower pixel wins.
        const double dx = x0 + i * sx - FPointer.x(), dy = y0 - FDrawn[i] * sy - FPointer.y();
        const double d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
            best = d;
            FReadOut = TReadOut{i, FDrawn[i]};
        }
    }
}

// y is where the top count lies in the widget. When the zoom leaves that count out, y falls above
// the plot and the clip hides the bars.
void TLineChart::PaintSaturation(QPainter &p, double x0, double sx, double y)
{
    // Runs of saturated pixels as red bars hanging from the top count.
    p.setPen(Qt::NoPen);
    p.setBrush(kSaturatedColor);
    const int n = static_cast<int>(FDrawn.size());
    const int first = std::max(0, static_cast<int>(std::floor(FAxisX.FMin)));
    const int last = std::min(n - 1, static_cast<int>(std::ceil(FAxisX.FMax)));
    for (int i = first; i <= last; ++i) {
        if (FDrawn[i] != SATURATED_COUNT)
            continue;
        int j = i;
        // Stopping at `last` keeps the look-ahead inside the data.
        while (j < last && FDrawn[j + 1] == SATURATED_COUNT)
            ++j;
        // Half a bar's width is added at each end, so a lone pixel stays visible even when points
        // are closer than a screen pixel. Pixels 10..12 at sx = 2 give a bar of 4 + 5 = 9 px.
        p.drawRect(QRectF(x0 + i * sx - kSaturationBar / 2, y, (j - i) * sx + kSaturationBar, kSaturationBar));
        // The run is done; the loop's own increment goes on behind it.
        i = j;
    }
}

// A picture drawn once per size of the display and reused, since drawing
// shapes and text costs more than a copy of the pixels.
QPixmap TLineChart::NewPicture(const QSize &size, const QColor &fill) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(fill);
    return picture;
}

// A piece of text on the box colour, with a pixel to either side for glyphs
// that reach past their advance.
TLineChart::TTextPicture TLineChart::NewText(const QString &text) const
{
    const QFontMetrics metrics(font());
    // The advance is stored apart from the picture, which is 2 px wider. Pieces are placed by
    // advance, so their spare edges overlap and the text keeps its normal spacing.
    TTextPicture piece{NewPicture(QSize(metrics.horizontalAdvance(text) + 2, metrics.height()), kBoxColor),
                       metrics.horizontalAdvance(text)};
    QPainter p(&piece.picture);
    p.setFont(font());
    p.setPen(Qt::black);
    // drawText with a point takes the baseline, so the ascent puts the top of the font at the
    // picture's top edge.
    p.drawText(QPointF(1, metrics.ascent()), text);
    return piece;
}

// "pixel N   count M", put together from pictures of its words and digits.
void TLineChart::PaintReadOutText(QPainter &p, const QPoint &marker)
{
    // One null check stands for the whole set, since words and digits are drawn together.
    if (FReadOutWords[0].picture.isNull()) {
        FReadOutWords = {NewText(tr("pixel") + QLatin1Char(' ')), NewText(QStringLiteral("   ") + tr("count") + QLatin1Char(' '))};
        for (int d = 0; d < 10; ++d)
            FDigits[d] = NewText(QString(QChar(u'0' + d)));
    }
    // Each digit indexes FDigits below, so both numbers must not be negative. PaintTools calls
    // this only with a found pixel, and counts come from unsigned 16-bit values.
    char digits[2][12];
    const int lengths[2] = {std::snprintf(digits[0], sizeof digits[0], "%d", FReadOut.pixel),
                            std::snprintf(digits[1], sizeof digits[1], "%d", FReadOut.count)};
    int width = 2 * kBoxPadding;
    for (int part = 0; part < 2; ++part) {
        width += FReadOutWords[part].advance;
        for (int i = 0; i < lengths[part]; ++i)
            width += FDigits[digits[part][i] - '0'].advance;
    }
    const int height = FReadOutWords[0].picture.deviceIndependentSize().toSize().height() + 2;
    QRect box(0, 0, width, height);
    // Beside the marker, on whichever side keeps it inside the plot.
    box.moveBottomLeft(marker + QPoint(kMarkerRadius + 4, -kMarkerRadius - 4));
    // The box starts above and to the right of the marker. It goes to the left side or below only
    // where it would cross the plot's right or top edge, each direction decided on its own.
    if (box.right() > FPlot.right())
        box.moveRight(marker.x() - kMarkerRadius - 4);
    if (box.top() < FPlot.top())
        box.moveTop(marker.y() + kMarkerRadius + 4);
    p.fillRect(box, kBoxColor);
    int x = box.left() + kBoxPadding;
    const auto draw = [&](const TTextPicture &piece) {
        // One pixel back undoes the spare column that NewText leaves before the glyphs.
        p.drawPixmap(x - 1, box.top() + 1, piece.picture);
        x += piece.advance;
    };
    for (int part = 0; part < 2; ++part) {
        draw(FReadOutWords[part]);
        for (int i = 0; i < lengths[part]; ++i)
            draw(FDigits[digits[part][i] - '0']);
    }
}

void TLineChart::PaintCorner(const QString &text)
{
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height() + 2;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line) + 2 * kBoxPadding);
    FCorner = NewPicture(QSize(width, lineHeight * static_cast<int>(lines.size())), kBoxColor);
    QPainter p(&FCorner);
    p.setFont(font());
    int top = 0;
    for (const QString &line : lines) {
        // The saturation line, when there is one, comes last.
        const bool saturation = FSaturated > 0 && &line == &lines.back();
        p.setPen(saturation ? kSaturatedColor : kLabelColor);
        p.drawText(QRect(0, top, width - kBoxPadding, lineHeight), Qt::AlignRight | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

// Runs inside paintEvent's clip and over the finished line. Later parts cover earlier ones, so the
// corner lies on top of the read-out.
void TLineChart::PaintTools(QPainter &p)
{
    const auto [x0, sx, y0, sy] = Mapping();
    if (FSaturated > 0)
        PaintSaturation(p, x0, sx, y0 - SATURATED_COUNT * sy);

    // Searched anew at each paint, so the value under a resting pointer follows the incoming
    // lines.
    FindReadOut();
    if (FReadOut.pixel >= 0) {
        const QPointF at(x0 + FReadOut.pixel * sx, y0 - FReadOut.count * sy);
        if (FMarker.isNull()) {
            // The spare room holds the 2 px pen, which reaches 1 px past the radius: a radius of 4
            // gives a 12 px picture with its centre at 6.
            FMarker = NewPicture(QSize(2 * kMarkerRadius + 4, 2 * kMarkerRadius + 4), Qt::transparent);
            QPainter m(&FMarker);
            m.setRenderHint(QPainter::Antialiasing);
            m.setPen(QPen(kMarkerColor, 2));
            m.drawEllipse(QPointF(kMarkerRadius + 2, kMarkerRadius + 2), kMarkerRadius, kMarkerRadius);
        }
        p.drawPixmap(at - QPointF(kMarkerRadius + 2, kMarkerRadius + 2), FMarker);
        PaintReadOutText(p, at.toPoint());
    }

    // The corner changes a few times a second at most: drawn anew only then.
    if (FCornerRates != FRatesText || FCornerSaturated != FSaturated) {
        FCornerRates = FRatesText;
        FCornerSaturated = FSaturated;
        const QString corner = CornerText();
        // With nothing to say the picture becomes null, and the check below then skips it.
        if (corner.isEmpty())
            FCorner = QPixmap();
        else
            PaintCorner(corner);
    }
    if (!FCorner.isNull())
        p.drawPixmap(QPointF(FPlot.right() - 2 - FCorner.deviceIndependentSize().width(), FPlot.top() + 2), FCorner);
}

void TLineChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Tested before the rubber band, because Shift with the left button would otherwise start a
    // zoom.
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (pan && FPlot.contains(pos)) {
        FPanning = true;
        FPanOrigin = pos;
        // The range at the start is kept, since mouseMoveEvent works out each pan from here and
        // not from the previous move.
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
        // The drag may go in any direction, so the rectangle is normalized, then cut to the plot.
        FBand->setGeometry(QRect(FBandOrigin, pos).normalized() & FPlot);
    } else if (FPanning) {
        // The values under the pointer follow it; the spans stay.
        const auto [x0, sx, y0, sy] = Mapping();
        // Taken from the drag's origin, so rounding does not add up and the pointer meets its old
        // value again after a push against the edge. At sx = 2 a drag of 50 px to the right turns
        // 500..1000 into 475..975. Counts use the opposite sign, because widget y grows downwards.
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
    if (event->button() == Qt::RightButton) {
        ZoomReset();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && FBanding) {
        FBanding = false;
        FBand->hide();
        const QRect band = QRect(FBandOrigin, event->position().toPoint()).normalized() & FPlot;
        // A plain click ends here with the range unchanged.
        if (band.width() >= kMinBand && band.height() >= kMinBand) {
            // QRect's bottomRight is the last pixel inside, so one more in each direction gives
            // the outer edge of the band.
            const QPointF a = ToValue(band.topLeft()), b = ToValue(band.bottomRight() + QPoint(1, 1));
            // The band's bottom edge holds the lower count, hence b.y() before a.y().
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
        // Ends a band that may still be open, so the release that follows a double click cannot
        // zoom again after the reset.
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
    // Purely sideways scrolling is left to the base class.
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // The power makes small deltas add up: four of 30 zoom as much as one of 120. A step back
    // gives 1 / 0.8 = 1.25, which undoes a step forward unless a limit was met.
    const double factor = std::pow(kWheelZoom, static_cast<double>(delta) / kWheelStep);
    // The pointer may be over the margins, where its value lies outside the range; the nearest end
    // is then the fixed point.
    const double at = std::clamp(ToValue(event->position()).x(), FAxisX.FMin, FAxisX.FMax);
    // Both sides shrink by the same factor: from 0..2047 around 1000, one step gives 200..1837.6.
    // The counts range is passed on unchanged.
    ShowRange(at - (at - FAxisX.FMin) * factor, at + (FAxisX.FMax - at) * factor, FAxisY.FMin, FAxisY.FMax);
    event->accept();
}

void TLineChart::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Copies the line as last painted, not a newer one still waiting for its redraw.
        QGuiApplication::clipboard()->setText(LineAsText());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TLineChart::leaveEvent(QEvent *event)
{
    FHover = false;
    // Cleared here as well as in the next paint, so ReadOut answers -1 at once.
    FReadOut = TReadOut{};
    update();
    QWidget::leaveEvent(event);
}

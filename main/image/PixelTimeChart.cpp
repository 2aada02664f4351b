#include "main/image/PixelTimeChart.h"

#include "camera/CameraCodes.h"
#include "main/view/ChartStyle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using UnitCameraDefs::COUNTS_AXIS_MAX;

constexpr double kLinesTick = 1024;
constexpr double kSecondsTick = 1;
constexpr double kMinLines = 4;         // a zoom stops at this span of lines
constexpr double kMinSeconds = 1e-3;    // or of seconds
constexpr double kCountsMargin = 0.05;  // of the span, above and below the values on show

// Its values run from the oldest line's (below 0) up to 0, the newest; its
// labels count back as the read-out does.
TChartAxis timeAxis(bool seconds)
{
    TChartAxis axis = seconds ? TChartAxis(QCoreApplication::translate("TPixelTimeChart", "Seconds ago"), 0,
                                           kSecondsTick, kMinSeconds)
                              : TChartAxis(QCoreApplication::translate("TPixelTimeChart", "Lines ago"), 0, kLinesTick,
                                           kMinLines);
    axis.SetLabelsNegated(true);
    return axis;
}

}  // namespace

TPixelTimeChart::TPixelTimeChart(const TLineHistory &history, QWidget *parent)
    : TPlotFrame(timeAxis(false), ChartAxes::CountsAxis(QCoreApplication::translate("TPixelTimeChart", "Counts")),
                 parent),
      FHistory(history), FPacer([this] { update(); })
{
}

TPixelTimeChart::~TPixelTimeChart() = default;

void TPixelTimeChart::SetPixel(int pixel)
{
    FPixel = std::clamp(pixel, 0, TLineHistory::LINE - 1);
    FCountsChosen = false;  // another pixel's counts may lie anywhere
    TakeColumn(Shown(), FPixel, FColumn);
    FitRanges();
    update();
}

void TPixelTimeChart::SetSeconds(bool on)
{
    if (on == FSeconds)
        return;
    FSeconds = on;
    SetAxisX(timeAxis(on));
    ResetView();
}

void TPixelTimeChart::SetFrozen(bool frozen)
{
    FFreezeAsked = frozen;
    Hold(frozen && isVisible());
}

// The copy is taken only while the view is shown: a freeze with the view
// hidden costs nothing, and showing it then holds the history from there.
void TPixelTimeChart::Hold(bool on)
{
    if (on == (FFrozenHistory != nullptr))
        return;
    if (on)
        FFrozenHistory = std::make_unique<TLineHistory>(FHistory);
    else
        FFrozenHistory.reset();
    TakeColumn(Shown(), FPixel, FColumn);
    FitRanges();
    update();
}

void TPixelTimeChart::showEvent(QShowEvent *event)
{
    Hold(FFreezeAsked);
    QWidget::showEvent(event);
}

void TPixelTimeChart::hideEvent(QHideEvent *event)
{
    Hold(false);
    QWidget::hideEvent(event);
}

void TPixelTimeChart::LineAdded()
{
    if (FFrozenHistory)
        return;
    FollowColumn(FHistory, FPixel, FColumn);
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
            // A press with a modifier is the source's own gesture (Shift pans).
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
    FitRanges();
    update();
}

void TPixelTimeChart::RangeAsked(TGesture gesture, double xMin, double xMax, double yMin, double yMax)
{
    FWhole = false;
    AxisXToSet().Show(xMin, xMax);
    // The counts follow the values on show, unless a band chose them.
    if (gesture == TGesture::Band) {
        FCountsChosen = true;
        AxisYToSet().Show(yMin, yMax);
    }
    FitRanges();
    update();
}

void TPixelTimeChart::SetQuantity(const TLineQuantity &quantity, TPixelValue value)
{
    if (!value && !FValue)
        return;
    FQuantity = quantity;
    FValue = std::move(value);
    ChartAxes::SetQuantity(AxisYToSet(), quantity);
    Layout();
    FCountsChosen = false;
    FitRanges();
    update();
}

double TPixelTimeChart::ValueAgo(int ago) const
{
    const double count = FColumn.Ago(ago);
    return FValue ? FValue(FPixel, count) : count;
}

// The time axis' fixed range is the lines held; the counts' range is that
// of the values on show, or the one a band chose.
void TPixelTimeChart::FitRanges()
{
    const int n = Shown().Count();
    const double oldest = n > 1 ? XOf(n - 1) : -1;
    TChartAxis &x = AxisXToSet();
    x.SetFullMin(std::min(oldest, -(FSeconds ? kMinSeconds : kMinLines)));
    if (FWhole)
        x.Show(x.fullMin(), 0);
    else
        x.Show(x.min(), x.max());
    if (!FCountsChosen)
        FitCountsToValues(n);
}

void TPixelTimeChart::FitCountsToValues(int n)
{
    const bool counts = !FValue;
    const double full0 = counts ? 0 : FQuantity.min, full1 = counts ? double(COUNTS_AXIS_MAX) : FQuantity.max;
    double lo = full1, hi = full0;
    for (int ago = 0; ago < n; ++ago) {
        const double x = XOf(ago);
        if (x < AxisX().min() - 1e-12)
            break;
        if (x > AxisX().max() + 1e-12)
            continue;
        const double v = ValueAgo(ago);
        if (std::isnan(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (hi < lo)
        lo = full0, hi = full1;
    // Out to round values, so that the range (and the axes' picture) stays
    // put while the values wander within it.
    double step = counts ? ChartAxes::COUNTS_MIN_SPAN : ChartAxes::COUNTS_MIN_SPAN * std::pow(10.0, -FQuantity.decimals);
    while (step < (hi - lo) * kCountsMargin * 2)
        step *= 2;
    const double yMin = std::max(full0, std::floor((lo - step / 2) / step) * step);
    const double yMax = std::min(full1, std::ceil((hi + step / 2) / step) * step);
    AxisYToSet().Show(yMin, yMax);
}

TPixelTimeChart::TReadOut TPixelTimeChart::ReadOutAt(const QPoint &pos) const
{
    TReadOut at;
    const TLineHistory &h = Shown();
    if (!PlotArea().contains(pos) || h.Count() == 0)
        return at;
    const double x = ToValue(pos).x();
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
    at.count = FColumn.Ago(best);
    at.value = ValueAgo(best);
    at.name = FValue ? FQuantity.name.toLower() : tr("count");
    at.decimals = FValue ? FQuantity.decimals : 0;
    return at;
}

QString TPixelTimeChart::ReadOutText(const TReadOut &at)
{
    const QLocale locale;
    if (at.name.isEmpty() || at.decimals == 0)
        return tr("%1 lines ago   %2 s ago   count %3")
            .arg(locale.toString(at.ago), locale.toString(at.secondsAgo, 'f', 3), locale.toString(at.count));
    return tr("%1 lines ago   %2 s ago   %3 %4")
        .arg(locale.toString(at.ago), locale.toString(at.secondsAgo, 'f', 3), at.name,
             std::isnan(at.value) ? QStringLiteral("-") : locale.toString(at.value, 'f', at.decimals));
}

void TPixelTimeChart::SetCalibration(const TPixelCalibration &calibration)
{
    FCalibration = calibration;
    update();
}

QString TPixelTimeChart::Table() const
{
    const TLineHistory &h = Shown();
    QString text;
    text.reserve(static_cast<qsizetype>(h.Count()) * 24 + 32);
    text += QStringLiteral("Lines ago\tSeconds ago\t") + (FValue ? FQuantity.header : QStringLiteral("Counts")) +
            QLatin1Char('\n');
    for (int ago = 0; ago < h.Count(); ++ago) {
        text += QString::number(ago);
        text += QLatin1Char('\t');
        text += QString::number(static_cast<double>(h.Time(0) - h.Time(ago)) * 1e-9, 'f', 6);
        text += QLatin1Char('\t');
        if (!FValue)
            text += QString::number(FColumn.Ago(ago));
        else if (const double v = ValueAgo(ago); !std::isnan(v))
            text += QString::number(v, 'f', FQuantity.decimals);
        text += QLatin1Char('\n');
    }
    return text;
}

void TPixelTimeChart::Copy() const { QGuiApplication::clipboard()->setText(Table()); }

void TPixelTimeChart::Prepare()
{
    const quint64 total = Shown().Total();
    FNewer = total != FDrawnTotal;
    if (FNewer) {
        FDrawnTotal = total;
        FitRanges();
    }
}

// The lines on show and one beyond each edge, newest first; where more
// lines than columns share a column, its least and its largest count.
void TPixelTimeChart::BuildTrace()
{
    const TLineHistory &h = Shown();
    const auto [x0, sx, y0, sy] = Mapping();
    const double xMin = AxisX().min(), xMax = AxisX().max();
    FPolyline.clear();
    for (int ago = 0; ago < h.Count(); ++ago) {
        const double x = XOf(ago);
        if (x > xMax && ago + 1 < h.Count() && XOf(ago + 1) > xMax)
            continue;
        // A line without value at the pixel leaves no point.
        if (const double v = ValueAgo(ago); !std::isnan(v))
            FPolyline.append(QPointF(x0 + x * sx, v));
        if (x < xMin)
            break;
    }
    const double span = xMax - xMin;
    const double linesShown = FSeconds ? h.Count() * span / std::max(kMinSeconds, -AxisX().fullMin()) : span;
    if (linesShown > 2.0 * PlotArea().width())
        FPolyline = ThinToColumns(FPolyline);
    for (QPointF &point : FPolyline)
        point.setY(y0 - point.y() * sy);
}

void TPixelTimeChart::PaintPlot(QPainter &p)
{
    BuildTrace();
    p.setPen(QPen(kLineColor, 1));
    p.drawPolyline(FPolyline);

    // Which pixel, at the top left.
    const QFontMetrics metrics(font());
    const QString title = Title();
    const QRect titleBox(PlotArea().left() + 2, PlotArea().top() + 2,
                         metrics.horizontalAdvance(title) + 2 * kBoxPadding, metrics.height() + 2);
    p.fillRect(titleBox, kBoxColor);
    p.setPen(kLabelColor);
    p.setFont(font());
    p.drawText(titleBox, Qt::AlignCenter, title);
    KeepClear(titleBox);
}

void TPixelTimeChart::PaintReadOut(QPainter &p, const QPoint &pointer)
{
    const TReadOut at = ReadOutAt(pointer);
    if (at.ago < 0)
        return;
    // Clipped to the plot: a count outside the range on show (a band chose it) has no ring.
    p.setPen(QPen(kLabelColor, 1));
    if (!std::isnan(at.value))
        p.drawEllipse(ToScreen(QPointF(XOf(at.ago), at.value)), 3, 3);
    const QString text = ReadOutText(at);
    PaintReadOutText(p, pointer, FCalibration.Valid() ? Title() + QStringLiteral("   ") + text : text);
}

void TPixelTimeChart::Painted()
{
    if (FNewer)
        emit redrawn();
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
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

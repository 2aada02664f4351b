/*
 * Turns an axis' range on show into tick values, label texts, a value-to-widget mapping and
 * finally the pixmap that lies under a plot. TChartAxis keeps the range and the rule for its tick
 * steps; the ChartAxes functions hold no state and read it. PlotArea comes first, since the
 * mappings and Picture take its rectangle. Picture places its ticks through Mapping, so a line
 * drawn with that mapping agrees with them. Steps start at tickInterval and widen until labels
 * fit, while a calibrated axis takes its ticks from the calibration, limited by label width.
 */
#include "main/view/ChartAxes.h"

#include "camera/CameraCodes.h"
#include "main/data/figures/NumberText.h"

#include <QColor>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Steps the range on show should hold at least, before Ticks widens them for want of room.
constexpr double kMinTicks = 4;
constexpr int kMargin = 4;   // between the widget's edge and the chart's panel
constexpr int kPadding = 8;  // inside the panel
constexpr int kTickLength = 4;
constexpr int kGap = 4;      // between tick labels and titles

const QColor kPanelColor(Qt::white);
const QColor kGridColor(0xdc, 0xdc, 0xdc);
const QColor kAxisColor(0x8c, 0x8c, 0x8c);

}  // namespace

TChartAxis::TChartAxis(const QString &title, double fullMax, double maxTick, double minSpan)
    : FTitle(title), FOwnTitle(title), FFullMax(fullMax), FMaxTick(maxTick), FMinSpan(minSpan), FMax(fullMax)
{
}

void TChartAxis::SetCalibration(std::shared_ptr<const TPixelCalibration> calibration)
{
    // An invalid calibration is kept as null, so that the other methods need to test only the
    // pointer.
    FCalibration = calibration && calibration->Valid() ? std::move(calibration) : nullptr;
    FTitle = FCalibration ? FCalibration->Title() : FOwnTitle;
}

namespace {

// The largest of 1, 2 and 5 times a power of ten up to `span` / `ticks`.
double decimalStep(double span, double ticks)
{
    // Written as a negation so that NaN ends here too; the logarithm below needs a positive
    // number.
    if (!(span > 0))
        return 1;
    const double raw = span / ticks;
    // For a span of 300 and 4 ticks, raw is 75 and power 10; 5 * 10 = 50 is the first candidate
    // not above 75.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * power <= raw)
            return m * power;
    // Reached when rounding in log10 and pow leaves power a hair above raw.
    return power;
}

}  // namespace

double TChartAxis::widerStep(double step) const
{
    if (!FDecimal)
        return step * 2;
    // The 1e-9 keeps an exact power of ten, whose logarithm may come out just below a whole
    // number, from dropping a decade.
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    // The limits lie between 1, 2 and 5, so rounding in m does not matter: 0.2 has m = 2 and gives
    // 0.5, 50 has m = 5 and gives 100.
    return (m < 1.5 ? 2 : m < 3.5 ? 5 : 10) * power;
}

void TChartAxis::SetScale(const QString &title, double fullMin, double fullMax, double maxTick, bool decimal,
                          double minSpan)
{
    FOwnTitle = title;
    // A calibration set earlier stays and keeps its title; the new one waits in FOwnTitle until
    // the calibration is taken off.
    FTitle = FCalibration ? FCalibration->Title() : title;
    FFullMin = fullMin;
    FFullMax = fullMax;
    FMaxTick = maxTick;
    FDecimal = decimal;
    FMinSpan = minSpan;
    // Any zoom ends here, as the old range may mean nothing on the new scale.
    FMin = fullMin;
    FMax = fullMax;
}

double TChartAxis::tickInterval() const
{
    if (FDecimal)
        return std::min(FMaxTick, decimalStep(FMax - FMin, kMinTicks));
    // From 16384 with 0..1000 on show, halving stops at 128: 256 would give only 3.9 steps. It
    // also stops at 1, so that count ticks stay whole.
    double step = FMaxTick;
    while (step > 1 && (FMax - FMin) / step < kMinTicks)
        step /= 2;
    return step;
}

void TChartAxis::Show(double lo, double hi)
{
    // Widened about its middle: 100..102 with a least span of 8 becomes 97..105. A reversed pair
    // has a negative span and is caught here as well.
    if (hi - lo < FMinSpan) {
        const double mid = (lo + hi) / 2;
        lo = mid - FMinSpan / 2;
        hi = mid + FMinSpan / 2;
    }
    // Cut to the full range before the clamp below, whose upper bound would otherwise fall under
    // its lower one, which std::clamp does not allow.
    const double span = std::min(hi - lo, FFullMax - FFullMin);
    // A range past an end slides back with its span kept: 65000..66000 on 0..65536 becomes
    // 64536..65536.
    FMin = std::clamp(lo, FFullMin, FFullMax - span);
    FMax = FMin + span;
}

TChartAxis ChartAxes::CountsAxis(const QString &title)
{
    using UnitCameraDefs::COUNTS_AXIS_MAX;
    return TChartAxis(title, COUNTS_AXIS_MAX, COUNTS_AXIS_MAX / 4, COUNTS_MIN_SPAN);
}

void ChartAxes::SetQuantity(TChartAxis &axis, const TLineQuantity &q)
{
    using UnitCameraDefs::COUNTS_AXIS_MAX;
    // Counts keep their binary steps; a ratio's axis reads in tens.
    const bool counts = q.kind == TQuantityKind::Counts || q.kind == TQuantityKind::FlatField;
    const double span = q.max - q.min;
    // The step that suits the full span is the cap for a ratio's ticks. Its least span is eight
    // units of its last decimal: with 3 decimals, 8 * 0.001 = 0.008.
    axis.SetScale(q.Title(), q.min, q.max, counts ? COUNTS_AXIS_MAX / 4 : decimalStep(span, kMinTicks), !counts,
                  counts ? COUNTS_MIN_SPAN : COUNTS_MIN_SPAN * std::pow(10.0, -q.decimals));
}

QString ChartAxes::TickLabel(const TChartAxis &axis, double value)
{
    // An interval of 0.05 gives ceil(1.3) = 2 decimals, and one of 1 or more gives none. The 1e-9
    // stops 0.1 from getting a second decimal by rounding. The interval is the one before any
    // widening, so all labels of a range have equally many decimals.
    const int decimals =
        axis.decimalTicks() ? std::max(0, static_cast<int>(std::ceil(-std::log10(axis.tickInterval()) - 1e-9))) : 0;
    const double v = axis.labelsNegated() ? -value : value;
    return axis.placeLabels() ? NumberText::Pixel(v, decimals) : NumberText::Screen(v, decimals);
}

TCalibratedTicks ChartAxes::CalibratedTicks(const TChartAxis &axis, int width, const QFontMetrics &labels)
{
    const TPixelCalibration *calibration = axis.calibration();
    if (!calibration)
        return {};
    // Label width is judged by the values at the two ends of the range on show.
    const double ends[] = {calibration->Value(axis.min()), calibration->Value(axis.max())};
    const auto room = [&](int decimals) {
        int widest = 0;
        for (double v : ends)
            widest = std::max(widest, labels.horizontalAdvance(NumberText::Pixel(v, decimals)));
        // A width of 600 with labels of 32 px gives 600 / (32 + 8) = 15 ticks; at least one is
        // asked for, however narrow the plot.
        return std::max(1, width / (widest + 2 * kGap));
    };
    // Finer steps need decimals, and decimals need room: measured again once.
    TCalibratedTicks ticks = calibration->Ticks(axis.min(), axis.max(), room(0));
    if (ticks.decimals > 0) {
        if (const int fewer = room(ticks.decimals); fewer < static_cast<int>(ticks.ticks.size()))
            ticks = calibration->Ticks(axis.min(), axis.max(), fewer);
    }
    return ticks;
}

QFont ChartAxes::TitleFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    // A fixed size in pixels replaces the base font's own, so titles do not grow with the widget's
    // font.
    font.setPixelSize(12);
    return font;
}

QRect ChartAxes::PlotArea(const QSize &size, const QFont &font, const TChartAxis &y)
{
    const QFontMetrics labels(font);
    const QFontMetrics titles(y.titleFont());
    // The ends of the fixed range are measured, not those on show; the lower one can be the wider
    // because of a minus sign.
    const int widestCount = std::max(labels.horizontalAdvance(TickLabel(y, y.fullMin())),
                                     labels.horizontalAdvance(TickLabel(y, y.fullMax())));
    // The y title is turned on its side, so its height is what it takes from the width; the last 2
    // px part label and tick.
    const int left = kMargin + kPadding + titles.height() + kGap + widestCount + kTickLength + 2;
    // Half a label's width, for one centred on the plot's right end.
    const int right =
        kMargin + kPadding + labels.horizontalAdvance(QString::number(UnitCameraDefs::NUMBER_OF_PIXELS)) / 2;
    const int top = kMargin + kPadding + labels.height() / 2;
    const int bottom = kMargin + kPadding + titles.height() + kGap + labels.height() + kTickLength;
    // QRect's corners are inclusive, hence the - 1. The far corner stays beyond the near one even
    // in a tiny widget, so the mappings never get an empty plot.
    return QRect(QPoint(left, top), QPoint(std::max(left + 1, size.width() - 1 - right),
                                           std::max(top + 1, size.height() - 1 - bottom)));
}

TPixelMapping ChartAxes::PixelMapping(const QRect &plot, const TChartAxis &x)
{
    return {x.min(), x.max(), plot.left(), plot.width()};
}

TChartMapping ChartAxes::Mapping(const QRect &plot, const TChartAxis &x, const TChartAxis &y)
{
    const TPixelMapping pixels = PixelMapping(plot, x);
    const QRectF area(plot);
    const double sy = area.height() / (y.max() - y.min());
    // With the plot's top at 10, height 200 and 100..300 on show, sy is 1 and y0 is 310: count 100
    // lands on 210, the lower edge, and 300 on 10.
    return {pixels.ScreenX(0), pixels.Scale(), area.top() + area.height() + y.min() * sy, sy};
}

std::vector<double> ChartAxes::Ticks(const TChartAxis &axis, double scale, int room)
{
    double step = axis.tickInterval();
    // Bounded: a plot of no height must not spin here.
    for (int doubled = 0; doubled < 64 && step * scale < room; ++doubled)
        step = axis.widerStep(step);
    std::vector<double> ticks;
    // Starts at the first multiple of the step inside the range: from 130 with a step of 100, at
    // 200.
    for (double v = std::ceil(axis.min() / step) * step; v <= axis.max(); v += step)
        ticks.push_back(v);
    return ticks;
}

QPixmap ChartAxes::Picture(const QSize &size, qreal ratio, const QColor &window, const QFont &font, const QRect &plot,
                           const TChartAxis &x, const TChartAxis &y)
{
    QPixmap picture(size * ratio);
    // Set before the painter opens, so that everything below is drawn in logical pixels on a
    // pixmap of device pixels.
    picture.setDevicePixelRatio(ratio);
    picture.fill(window);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanelColor);
    p.drawRoundedRect(QRectF(QRect(QPoint(0, 0), size)).adjusted(kMargin, kMargin, -kMargin, -kMargin), 5, 5);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QFontMetrics labels(font);
    // Plain names, not a structured binding: the lambdas below capture them.
    const TChartMapping map = Mapping(plot, x, y);
    const double x0 = map.x0, sx = map.sx, y0 = map.y0, sy = map.sy;
    const int bottom = plot.top() + plot.height();  // the Pixel axis, where count 0 of the full range lies
    p.setFont(font);
    // Each line one device pixel wide and on one row or column of them, at
    // any pixel ratio: a logical pixel's pen at 150 % would come out 1 and 2
    // device pixels wide by turns.
    const auto onPixel = [ratio](double logical) { return (std::round(logical * ratio) + 0.5) / ratio; };
    const auto vertical = [&p, &onPixel](const QColor &colour, double at, double from, double to) {
        // A pen of width 0 is cosmetic: one device pixel whatever the painter's scale.
        p.setPen(QPen(colour, 0));
        p.drawLine(QLineF(onPixel(at), from, onPixel(at), to));
    };
    const auto horizontal = [&p, &onPixel](const QColor &colour, double at, double from, double to) {
        p.setPen(QPen(colour, 0));
        p.drawLine(QLineF(from, onPixel(at), to, onPixel(at)));
    };

    // A short or narrow plot shows fewer labels rather than labels over each other.
    const int widestX = std::max(labels.horizontalAdvance(TickLabel(x, x.fullMin())),
                                 labels.horizontalAdvance(TickLabel(x, x.fullMax())));
    const auto xTick = [&](double pixel, const QString &text) {
        const int at = static_cast<int>(std::lround(x0 + pixel * sx));
        vertical(kGridColor, x0 + pixel * sx, plot.top(), bottom);
        vertical(kAxisColor, x0 + pixel * sx, bottom, bottom + kTickLength);
        // Set for each label, since the two lines before it left the axis colour in the pen.
        p.setPen(kLabelColor);
        const int w = labels.horizontalAdvance(text);
        // Twice the text's width and centred on the tick, so the text is not cut.
        p.drawText(QRect(at - w, bottom + kTickLength + 1, 2 * w, labels.height()), Qt::AlignCenter, text);
    };
    if (x.calibration()) {
        const TCalibratedTicks ticks = CalibratedTicks(x, plot.width(), labels);
        for (const TCalibratedTick &tick : ticks.ticks)
            xTick(tick.pixel, NumberText::Pixel(tick.value, ticks.decimals));
    } else {
        for (double v : Ticks(x, sx, widestX + 2 * kGap))
            xTick(v, TickLabel(x, v));
    }
    for (double v : Ticks(y, sy, labels.height() + 2)) {
        const int at = static_cast<int>(std::lround(y0 - v * sy));
        horizontal(kGridColor, y0 - v * sy, plot.left(), plot.right());
        horizontal(kAxisColor, y0 - v * sy, plot.left() - kTickLength, plot.left());
        p.setPen(kLabelColor);
        p.drawText(QRect(0, at - labels.height() / 2, plot.left() - kTickLength - 2, labels.height()),
                   Qt::AlignRight | Qt::AlignVCenter, TickLabel(y, v));
    }
    // The axis lines come after the ticks, so that a grid line at the plot's edge does not cover
    // them.
    vertical(kAxisColor, plot.left(), plot.top(), bottom);
    horizontal(kAxisColor, bottom, plot.left(), plot.right());

    const QFontMetrics titles(x.titleFont());
    p.setFont(x.titleFont());
    p.setPen(Qt::black);
    p.drawText(QRect(plot.left(), size.height() - kMargin - kPadding - titles.height(), plot.width(), titles.height()),
               Qt::AlignCenter, x.titleText());
    p.save();
    p.translate(kMargin + kPadding, plot.center().y());
    // After the turn, x runs up the widget and y to the right, so the title's rectangle is centred
    // on the plot's middle and starts at the left padding.
    p.rotate(-90);
    // Whole also beside a plot shorter than itself.
    const int titleLength = std::max(plot.height(), titles.horizontalAdvance(y.titleText()));
    p.drawText(QRect(-titleLength / 2, 0, titleLength, titles.height()), Qt::AlignCenter, y.titleText());
    p.restore();
    return picture;
}

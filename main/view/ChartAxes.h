// A plot's two axes, and their picture: background, grid, ticks, labels
// and titles, drawn once for a size and a range and then copied under each
// line. UI thread.
#pragma once

#include "main/view/ChartStyle.h"
#include "main/data/axis/PixelCalibration.h"
#include "main/data/axis/PixelMapping.h"
#include "main/data/line/LineQuantity.h"

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QColor;
class QFontMetrics;

// One axis: its title, its fixed range and the range on show; a pixel axis
// may carry a calibration, which only its ticks and title read.
class TChartAxis
{
public:
    TChartAxis(const QString &title, double fullMax, double maxTick, double minSpan);

    // The calibration's title while one is set, else the axis' own.
    const QString &titleText() const { return FTitle; }
    const QFont &titleFont() const { return FTitleFont; }
    double min() const { return FMin; }
    double max() const { return FMax; }
    double fullMin() const { return FFullMin; }
    double fullMax() const { return FFullMax; }
    // Tick marks sit on multiples of this: the largest power of two up to
    // the axis' own step that still gives a few ticks at the range on show.
    // On a decimal axis, the largest of 1, 2 and 5 times a power of ten
    // that gives as many.
    double tickInterval() const;
    // The step after `step` when labels would touch: doubled, or on a
    // decimal axis the next of 1, 2, 5 times a power of ten.
    double widerStep(double step) const;
    bool decimalTicks() const { return FDecimal; }

    // Shows lo..hi, clamped to the fixed range and at least the axis' least
    // span, so that a slip of the hand cannot make the range a point.
    void Show(double lo, double hi);
    void SetFullMin(double min) { FFullMin = min; }
    // A new quantity on the axis: its title, its fixed range (shown whole),
    // its ticks (binary steps up to `maxTick`, or decimal ones) and the
    // least span a zoom keeps.
    void SetScale(const QString &title, double fullMin, double fullMax, double maxTick, bool decimal, double minSpan);
    void SetTitleFont(const QFont &font) { FTitleFont = font; }
    // Labels of the values' negatives: an axis of the past, whose values
    // run up to 0 at the right, reads as time ago.
    void SetLabelsNegated(bool on) { FNegated = on; }
    bool labelsNegated() const { return FNegated; }
    // Labels that name places on the axis (pixels), written without the
    // locale's group separator, as a pixel is everywhere; other labels are
    // quantities, written as every number on screen is (NumberText).
    void SetPlaceLabels(bool on) { FPlaces = on; }
    bool placeLabels() const { return FPlaces; }
    // Ticks at round values of the calibration's unit, titled by it; null
    // (or one not Valid()) for pixels. The range stays in pixels.
    void SetCalibration(std::shared_ptr<const TPixelCalibration> calibration);
    const TPixelCalibration *calibration() const { return FCalibration.get(); }

private:
    QString FTitle;
    QString FOwnTitle;
    std::shared_ptr<const TPixelCalibration> FCalibration;  // null: pixels
    QFont FTitleFont;
    double FFullMin = 0;  // the fixed range is FFullMin..FFullMax
    double FFullMax;
    double FMaxTick;
    double FMinSpan;
    double FMin = 0;
    double FMax;
    bool FNegated = false;
    bool FPlaces = false;
    bool FDecimal = false;
};

namespace ChartAxes {

// A count axis titled `title`: 0..65536 (its floor may move below 0), ticks
// on quarters of the 16-bit range, a zoom stopping at COUNTS_MIN_SPAN.
inline constexpr double COUNTS_MIN_SPAN = 8;
TChartAxis CountsAxis(const QString &title);
// The count axis of the line's quantity `q`: its title, its full range,
// binary ticks for counts and decimal ones for a ratio, and its least span.
void SetQuantity(TChartAxis &axis, const TLineQuantity &q);
// The label of `value` on `axis`: a whole number, or on a decimal axis
// with the decimals its tick interval needs; in the locale, with its group
// separator unless the axis' labels are places.
QString TickLabel(const TChartAxis &axis, double value);
// The calibrated axis' ticks in the range on show across `width` px, as
// many as labels measured by `labels` leave room for (each labelled as a
// place on the axis is, NumberText::Pixel); none for an axis without a
// calibration.
TCalibratedTicks CalibratedTicks(const TChartAxis &axis, int width, const QFontMetrics &labels);
// The titles' font, from the widget's.
QFont TitleFont(const QFont &base);
// Where the line is drawn in a widget of `size`: room left for the widest
// count label of `y`'s fixed range and for the titles.
QRect PlotArea(const QSize &size, const QFont &font, const TChartAxis &y);
// The pixel range on show across the plot's columns: the image's too.
TPixelMapping PixelMapping(const QRect &plot, const TChartAxis &x);
// Widget x = x0 + pixel * sx (PixelMapping's), widget y = y0 - count * sy, at the range on show.
TChartMapping Mapping(const QRect &plot, const TChartAxis &x, const TChartAxis &y);
// The ticks of `axis` in the range on show, `scale` px a unit: on multiples
// of its tick interval, doubled until labels `room` px long stay apart.
std::vector<double> Ticks(const TChartAxis &axis, double scale, int room);
// The picture under the line, at the display's `ratio`.
QPixmap Picture(const QSize &size, qreal ratio, const QColor &window, const QFont &font, const QRect &plot,
                const TChartAxis &x, const TChartAxis &y);

}  // namespace ChartAxes

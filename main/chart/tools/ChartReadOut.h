// The read-out under the pointer: the point of the line nearest to it, a
// ring on that point and its pixel and value beside it, named as the
// line's quantity is ("count", "transmittance", ...): a whole count for a
// raw line, two decimals for a mean or a line less its dark, a ratio's
// value with its own decimals; with the pixel axis calibrated, the
// calibrated value comes first. A pixel without value is never picked.
// UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/data/axis/PixelCalibration.h"
#include "main/view/TextPictures.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

class TChartReadOut : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartReadOut)

public:
    struct TPoint {
        int pixel = -1;  // -1: no point
        double value = 0;
    };

    TChartReadOut();

    void PaintReadOut(TChartHost &host, QPainter &p, const TChartView &view) override;

    // The point of `counts` on show (pixels xMin..xMax) nearest to `pointer`,
    // among those with a value within a few screen pixels to either side of
    // it, so that a narrow peak is easy to hit; none when no point is that close.
    static TPoint Find(const std::vector<double> &line, const TChartMapping &map, double xMin, double xMax,
                       const QPoint &pointer);

    // "pixel N   count M", M to `decimals`, or "V unit   pixel N   count M"
    // with a calibration in force, V to its ValueDecimals(); `name` for
    // "count" (the quantity's): what PaintAt shows.
    static QString Text(const TPoint &at, int decimals, const TPixelCalibration &calibration,
                        const QString &name = QStringLiteral("count"));
    // The ring on `at` and its Text beside it, where the host places read-outs.
    void PaintAt(TChartHost &host, QPainter &p, const TPoint &at, int decimals, const TChartView &view);
    // Drops the pictures, for a new font or display pixel ratio.
    void Forget() override;

private:
    void PaintText(TChartHost &host, QPainter &p, const TPoint &at, int decimals, const QPoint &marker);
    // The pictures' words for the value's `name`, drawn anew when it changed.
    void Name(const QString &name);

    QPixmap FMarker;      // null until first needed
    TTextPictures FText;  // the two words, the minus sign, the decimal point, the group separator and the digits
    QChar FPoint, FGroup;  // the locale's, as they come in a number's text
    TTextPictures FUnit;   // the calibration's unit after its value, for FUnitOf
    QString FUnitOf;
    QString FName;         // the value's name in FText
};

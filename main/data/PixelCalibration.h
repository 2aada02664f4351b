// The pixel axis calibrated: a polynomial of order 1..3 from pixel p to a
// named unit, value = c0 + c1·p + c2·p² + c3·p³, strictly monotonic over the
// sensor's pixels 0..LAST_PIXEL, with its slope and its inverse. Made by a
// least-squares fit to 2..MAX_POINTS points (pixel, value) or from the
// coefficients themselves; whatever cannot be a calibration is refused with
// a message for the user, and nothing is made. A value type without
// widgets: the screen mapping stays in pixels and readers convert per
// redraw or per copy, never per line. Any thread (no shared state).
#pragma once

#include "camera/CameraCodes.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <optional>
#include <vector>

struct TCalibrationPoint {
    double pixel = 0;
    double value = 0;  // in the calibration's unit

    bool operator==(const TCalibrationPoint &) const = default;
};

// A tick of the calibrated pixel axis: a round value of the unit, and the
// pixel where it lies.
struct TCalibratedTick {
    double value = 0;
    double pixel = 0;
};

struct TCalibratedTicks {
    std::vector<TCalibratedTick> ticks;  // in ascending pixel
    double step = 0;   // between neighbouring values: 1, 2 or 5 × 10^k of the unit
    int decimals = 0;  // the labels' decimals that show each value of that step exactly
};

struct TCalibrationResult;

class TPixelCalibration
{
    Q_DECLARE_TR_FUNCTIONS(TPixelCalibration)

public:
    static constexpr int LAST_PIXEL = UnitCameraDefs::NUMBER_OF_PIXELS - 1;
    static constexpr int MIN_POINTS = 2;
    static constexpr int MAX_POINTS = 20;
    static constexpr int MIN_ORDER = 1;
    static constexpr int MAX_ORDER = 3;
    static constexpr int MAX_COEFFICIENTS = MAX_ORDER + 1;

    static QString DefaultName() { return QStringLiteral("Wavelength"); }
    static QString DefaultUnit() { return QStringLiteral("nm"); }

    // The highest order `points` points allow: points - 1, at most
    // MAX_ORDER; 0 for fewer than MIN_POINTS (no fit).
    static int HighestOrder(int points);

    // The least-squares fit of `order` (MIN_ORDER..HighestOrder) to `points`
    // (MIN_POINTS..MAX_POINTS, distinct pixels within 0..LAST_PIXEL, finite
    // values). The pixel variable is centred and scaled and the system solved
    // by Householder QR, so that points exactly on a polynomial of that order
    // give it back well within 1e-9 relative (normal equations in raw powers
    // of 2047 would lose most of a cubic's digits).
    static TCalibrationResult Fit(const std::vector<TCalibrationPoint> &points, int order,
                                  const QString &name = DefaultName(), const QString &unit = DefaultUnit());
    // From c0..c(order) directly (2..MAX_COEFFICIENTS finite numbers; a
    // trailing zero is kept and still counts to the order). `points`, if
    // any, are kept with their residuals against these coefficients, not fitted.
    static TCalibrationResult FromCoefficients(const std::vector<double> &coefficients,
                                               const QString &name = DefaultName(),
                                               const QString &unit = DefaultUnit(),
                                               const std::vector<TCalibrationPoint> &points = {});

    // Not in force: pixels. Only the results above are valid.
    TPixelCalibration() = default;
    bool Valid() const { return FOrder > 0; }

    const QString &Name() const { return FName; }
    const QString &Unit() const { return FUnit; }
    // "Wavelength (nm)", or the name alone without a unit: the axis' title
    // and the copied column's header.
    QString Title() const;
    int Order() const { return FOrder; }
    // c0..c(Order()).
    std::vector<double> Coefficients() const;

    // The points it was made from, and each one's residual (its value less
    // the calibration's at its pixel), in the same order.
    const std::vector<TCalibrationPoint> &Points() const { return FPoints; }
    const std::vector<double> &Residuals() const { return FResiduals; }
    // The residuals' root mean square; none without points (made from
    // coefficients alone).
    std::optional<double> Rms() const;

    // At pixel `pixel` (any double, also a sub-pixel centre), in the unit.
    double Value(double pixel) const;
    // d value / d pixel at `pixel`: unit per pixel (negative for a falling
    // calibration); a width in pixels there times it is the width in the unit.
    double Slope(double pixel) const;
    // The pixel in 0..LAST_PIXEL where Value() is `value`, to 1e-9 px;
    // NaN for a value outside Value(0)..Value(LAST_PIXEL).
    double Pixel(double value) const;

    // Ticks at round values for pixels xMin..xMax on show (clamped to the
    // sensor): the smallest step of 1, 2 or 5 × 10^k of the unit that gives
    // at most `target` of them, each with its pixel by Pixel(). The caller
    // chooses `target` from the room its labels need (plot width / label
    // width); none when the calibration is not Valid().
    TCalibratedTicks Ticks(double xMin, double xMax, int target) const;

    // Empty when c0..c3 are strictly monotonic over 0..LAST_PIXEL; otherwise
    // the message that names the pixel where the calibration turns.
    static QString MonotonicError(const std::array<double, MAX_COEFFICIENTS> &c);

private:
    static TCalibrationResult Make(const std::array<double, MAX_COEFFICIENTS> &c, int order, const QString &name,
                                   const QString &unit, const std::vector<TCalibrationPoint> &points);

    std::array<double, MAX_COEFFICIENTS> FC{};  // c0..c3, the orders above FOrder zero
    int FOrder = 0;
    QString FName;
    QString FUnit;
    std::vector<TCalibrationPoint> FPoints;
    std::vector<double> FResiduals;
};

// A calibration, or why there is none.
struct TCalibrationResult {
    TPixelCalibration calibration;  // Valid() only when error is empty
    QString error;                  // for the user; empty on success

    bool Ok() const { return error.isEmpty(); }
};

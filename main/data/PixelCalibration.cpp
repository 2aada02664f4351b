/*
 * Builds and reads polynomial calibrations. Fit solves for the coefficients and FromCoefficients
 * takes them as given; both check their input and end in Make, which refuses a polynomial that
 * turns inside the sensor and otherwise stores coefficients, points and residuals together. The
 * readers rest on that check: Pixel inverts the polynomial by a search that needs a single
 * crossing, and Ticks places round values through Pixel.
 */
#include "main/data/PixelCalibration.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Coeffs = std::array<double, TPixelCalibration::MAX_COEFFICIENTS>;

constexpr int kMaxInverseSteps = 200;      // bisection alone needs about 45 to 1e-10 px
constexpr double kInverseTolerance = 1e-11;  // px, well inside the 1e-9 promised
constexpr double kTickSlack = 1e-6;          // px

double horner(const Coeffs &c, double p) { return ((c[3] * p + c[2]) * p + c[1]) * p + c[0]; }

double slope(const Coeffs &c, double p) { return (3 * c[3] * p + 2 * c[2]) * p + c[1]; }

// The user's decimal separator, but no thousands in a pixel number.
QString pixelText(double pixel)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(pixel, 'g', 10);
}

// Least squares of A·x = b (rows × cols, column-major in `a`, rows >= cols,
// full column rank) by Householder QR: the squared condition number of the
// normal equations would cost a cubic's fit most of its digits.
std::vector<double> solveLeastSquares(std::vector<double> a, std::vector<double> b, int rows, int cols)
{
    auto at = [&](int r, int c) -> double & { return a[static_cast<size_t>(c) * rows + r]; };
    // Pass k zeroes column k below the diagonal by a reflection, applied to the later columns and
    // b as well.
    for (int k = 0; k < cols; ++k) {
        double norm = 0;
        for (int r = k; r < rows; ++r)
            norm = std::hypot(norm, at(r, k));
        // The sign opposite to the diagonal's makes the subtraction below add magnitudes instead
        // of cancelling: a column (3, 4) has norm 5, alpha -5 and v = (8, 4).
        const double alpha = at(k, k) > 0 ? -norm : norm;
        // v = x - alpha e1, kept in column k from row k down.
        at(k, k) -= alpha;
        double vv = 0;
        for (int r = k; r < rows; ++r)
            vv += at(r, k) * at(r, k);
        // vv is zero when the column is already all zero from row k down; dividing by it would
        // give NaN.
        if (vv > 0) {
            for (int c = k + 1; c < cols; ++c) {
                double dot = 0;
                for (int r = k; r < rows; ++r)
                    dot += at(r, k) * at(r, c);
                const double f = 2 * dot / vv;
                for (int r = k; r < rows; ++r)
                    at(r, c) -= f * at(r, k);
            }
            double dot = 0;
            for (int r = k; r < rows; ++r)
                dot += at(r, k) * b[static_cast<size_t>(r)];
            const double f = 2 * dot / vv;
            for (int r = k; r < rows; ++r)
                b[static_cast<size_t>(r)] -= f * at(r, k);
        }
        // Written last, because until here this cell holds the first element of v, which the
        // updates above need.
        at(k, k) = alpha;  // R's diagonal; R above it is in place
    }
    std::vector<double> x(static_cast<size_t>(cols));
    // Back substitution from the last unknown up, since row k needs the x of each later column.
    for (int k = cols - 1; k >= 0; --k) {
        double s = b[static_cast<size_t>(k)];
        for (int c = k + 1; c < cols; ++c)
            s -= at(k, c) * x[static_cast<size_t>(c)];
        x[static_cast<size_t>(k)] = s / at(k, k);
    }
    return x;
}

// Why `points` cannot be kept with a calibration; empty when they can.
QString pointsError(const std::vector<TCalibrationPoint> &points)
{
    // No lower limit here: FromCoefficients may bring no points at all, and Fit checks its own
    // minimum.
    if (static_cast<int>(points.size()) > TPixelCalibration::MAX_POINTS)
        return TPixelCalibration::tr("A calibration takes at most %1 points.").arg(TPixelCalibration::MAX_POINTS);
    for (size_t i = 0; i < points.size(); ++i) {
        const TCalibrationPoint &pt = points[i];
        // Tested before the range, as NaN compares false with both limits and would pass them.
        if (!std::isfinite(pt.pixel) || !std::isfinite(pt.value))
            return TPixelCalibration::tr("Point %1 is not a number.").arg(i + 1);
        if (pt.pixel < 0 || pt.pixel > TPixelCalibration::LAST_PIXEL)
            return TPixelCalibration::tr("Point %1: pixel %2 lies outside 0 to %3.")
                .arg(i + 1)
                .arg(pixelText(pt.pixel))
                .arg(TPixelCalibration::LAST_PIXEL);
        // Equal pixels add no independent row to the fit's matrix, and two points at one pixel
        // would make half zero in Fit.
        for (size_t j = 0; j < i; ++j)
            if (points[j].pixel == pt.pixel)
                return TPixelCalibration::tr("Pixel %1 is given twice (points %2 and %3).")
                    .arg(pixelText(pt.pixel))
                    .arg(j + 1)
                    .arg(i + 1);
    }
    return {};
}

QString orderName(int order)
{
    switch (order) {
    case 1:
        return TPixelCalibration::tr("linear");
    case 2:
        return TPixelCalibration::tr("quadratic");
    default:
        return TPixelCalibration::tr("cubic");
    }
}

}  // namespace

int TPixelCalibration::HighestOrder(int points)
{
    return points < MIN_POINTS ? 0 : std::min(points - 1, MAX_ORDER);
}

TCalibrationResult TPixelCalibration::Fit(const std::vector<TCalibrationPoint> &points, int order,
                                          const QString &name, const QString &unit)
{
    const int n = static_cast<int>(points.size());
    if (n < MIN_POINTS)
        return {{}, tr("A calibration needs at least %1 points.").arg(MIN_POINTS)};
    if (const QString error = pointsError(points); !error.isEmpty())
        return {{}, error};
    if (order < MIN_ORDER || order > MAX_ORDER)
        return {{}, tr("The fit's order must be %1 to %2.").arg(MIN_ORDER).arg(MAX_ORDER)};
    // Tested after the order's own range, so that orderName gets 1 to 3 and its default can mean
    // cubic.
    if (order > HighestOrder(n))
        return {{}, tr("A %1 fit needs at least %2 points.").arg(orderName(order)).arg(order + 1)};

    // t = (p - centre) / half in -1..1: the columns 1, t, t², t³ stay of
    // one size, where raw powers of 2047 span ten decades.
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                              [](const auto &a, const auto &b) { return a.pixel < b.pixel; });
    // End pixels 100 and 1900 give centre 1000 and half 900, and so become t = -1 and t = 1.
    const double centre = (lo->pixel + hi->pixel) / 2;
    const double half = (hi->pixel - lo->pixel) / 2;
    const int cols = order + 1;
    std::vector<double> a(static_cast<size_t>(n * cols));
    std::vector<double> b(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        const double t = (points[static_cast<size_t>(r)].pixel - centre) / half;
        double power = 1;
        for (int c = 0; c < cols; ++c, power *= t)
            a[static_cast<size_t>(c * n + r)] = power;
        b[static_cast<size_t>(r)] = points[static_cast<size_t>(r)].value;
    }
    const std::vector<double> inT = solveLeastSquares(std::move(a), std::move(b), n, cols);

    // Back to powers of p: t = alpha·p + beta, t^j = sum over k of
    // C(j,k) alpha^k beta^(j-k) p^k.
    const double alpha = 1 / half;
    const double beta = -centre / half;
    static constexpr int kBinomial[MAX_COEFFICIENTS][MAX_COEFFICIENTS] = {
        {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    // Starts at zero because each power of t adds to several powers of p. With centre 1000 and
    // half 900, 550 + 150·t gives c1 = 150 / 900 = 0.1667 and c0 = 550 - 150 · 1.1111 = 383.33.
    Coeffs c{};
    for (int j = 0; j < cols; ++j)
        for (int k = 0; k <= j; ++k)
            c[static_cast<size_t>(k)] += inT[static_cast<size_t>(j)] * kBinomial[j][k] * std::pow(alpha, k) *
                                         std::pow(beta, j - k);
    return Make(c, order, name, unit, points);
}

TCalibrationResult TPixelCalibration::FromCoefficients(const std::vector<double> &coefficients, const QString &name,
                                                       const QString &unit,
                                                       const std::vector<TCalibrationPoint> &points)
{
    const int n = static_cast<int>(coefficients.size());
    if (n < MIN_ORDER + 1 || n > MAX_COEFFICIENTS)
        return {{}, tr("A calibration takes %1 to %2 coefficients.").arg(MIN_ORDER + 1).arg(MAX_COEFFICIENTS)};
    Coeffs c{};
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(coefficients[static_cast<size_t>(i)]))
            return {{}, tr("Coefficient c%1 is not a number.").arg(i)};
        c[static_cast<size_t>(i)] = coefficients[static_cast<size_t>(i)];
    }
    if (const QString error = pointsError(points); !error.isEmpty())
        return {{}, error};
    return Make(c, n - 1, name, unit, points);
}

TCalibrationResult TPixelCalibration::Make(const Coeffs &c, int order, const QString &name,
                                           const QString &unit, const std::vector<TCalibrationPoint> &points)
{
    // Checked before anything is stored, so a calibration that turns inside the sensor never gets
    // an FOrder above 0.
    if (const QString error = MonotonicError(c); !error.isEmpty())
        return {{}, error};
    TCalibrationResult made;
    TPixelCalibration &cal = made.calibration;
    cal.FC = c;
    cal.FOrder = order;
    cal.FName = name;
    cal.FUnit = unit;
    cal.FPoints = points;
    cal.FResiduals.reserve(points.size());
    for (const TCalibrationPoint &pt : points)
        cal.FResiduals.push_back(pt.value - horner(c, pt.pixel));
    return made;
}

QString TPixelCalibration::MonotonicError(const Coeffs &c)
{
    // The slope c1 + 2c2·p + 3c3·p² must not change sign inside the sensor;
    // a double root (touching zero) still leaves the values strictly monotonic.
    const double qa = 3 * c[3], qb = 2 * c[2], qc = c[1];
    std::vector<double> roots;
    if (qa == 0 && qb == 0) {
        if (qc == 0)
            return tr("The calibration is the same at every pixel.");
    } else if (qa == 0) {
        roots.push_back(-qc / qb);
    } else {
        // Without two distinct real roots the slope keeps its sign. For a slope (p - 1000)(p -
        // 3000), qb is -4000 and disc 4,000,000, so q is 3000 and the roots are 3000 and 1000.
        const double disc = qb * qb - 4 * qa * qc;
        if (disc > 0) {
            // The stable pair: no cancellation between -b and the root.
            const double q = -(qb + std::copysign(std::sqrt(disc), qb)) / 2;
            roots.push_back(q / qa);
            if (q != 0)
                roots.push_back(qc / q);
        }
    }
    // Ascending, so that the message names the first turn. A root exactly at 0 or LAST_PIXEL
    // passes the test below.
    std::sort(roots.begin(), roots.end());
    for (double r : roots)
        if (r > 0 && r < LAST_PIXEL)
            return tr("The calibration is not monotonic: it turns at pixel %1.").arg(std::lround(r));
    return {};
}

QString TPixelCalibration::Title() const
{
    // Both texts go into one arg call, so a "%2" within the name is not taken for a placeholder.
    return FUnit.isEmpty() ? FName : QStringLiteral("%1 (%2)").arg(FName, FUnit);
}

std::vector<double> TPixelCalibration::Coefficients() const
{
    return std::vector<double>(FC.begin(), FC.begin() + (Valid() ? FOrder + 1 : 0));
}

std::optional<double> TPixelCalibration::Rms() const
{
    if (FResiduals.empty())
        return std::nullopt;
    double sum = 0;
    for (double r : FResiduals)
        sum += r * r;
    return std::sqrt(sum / static_cast<double>(FResiduals.size()));
}

double TPixelCalibration::Value(double pixel) const { return horner(FC, pixel); }

double TPixelCalibration::Slope(double pixel) const { return slope(FC, pixel); }

double TPixelCalibration::Pixel(double value) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!Valid() || !std::isfinite(value))
        return nan;
    const double first = Value(0), last = Value(LAST_PIXEL);
    const double sign = last > first ? 1 : -1;
    // Multiplying by sign treats a falling calibration as a rising one: from 700 down to 400, the
    // value 800 gives -1 · 100 < 0 and so NaN.
    if (sign * (value - first) < 0 || sign * (value - last) > 0)
        return nan;
    // Newton from the chord's guess, kept inside a bracket that bisection
    // narrows whenever a Newton step would leave it.
    double lo = 0, hi = LAST_PIXEL;
    // Exact up to rounding for a linear calibration. The divisor is not zero, because Make accepts
    // strictly monotonic polynomials alone.
    double p = (value - first) / (last - first) * LAST_PIXEL;
    for (int step = 0; step < kMaxInverseSteps; ++step) {
        // Negative f means that p lies below the pixel sought, so p becomes lo, otherwise hi; the
        // solution stays between them.
        const double f = sign * (Value(p) - value);
        if (f == 0)
            return p;
        (f < 0 ? lo : hi) = p;
        const double d = sign * Slope(p);
        // The slope can be zero where the curve flattens without turning; lo then fails the test
        // below and bisection takes over.
        double next = d > 0 ? p - f / d : lo;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        if (std::abs(next - p) < kInverseTolerance || hi - lo < kInverseTolerance)
            return next;
        p = next;
    }
    return p;
}

TCalibratedTicks TPixelCalibration::Ticks(double xMin, double xMax, int target) const
{
    TCalibratedTicks out;
    xMin = std::clamp(xMin, 0.0, double(LAST_PIXEL));
    xMax = std::clamp(xMax, 0.0, double(LAST_PIXEL));
    double lo = Value(xMin), hi = Value(xMax);
    if (lo > hi)
        std::swap(lo, hi);
    // A target below 1 would divide by zero or take a negative number's logarithm below; NaN ends
    // fail hi > lo.
    if (!Valid() || !(hi > lo) || target < 1)
        return out;

    // The smallest of 1, 2, 5 × 10^k that gives no more than `target` ticks;
    // 10^k by an exact power of ten each way, so that labels come out round.
    static constexpr int kMantissas[] = {1, 2, 5};
    // For tenths, 3 / 10 gives the double nearest 0.3, while 3 * 0.1 gives 0.30000000000000004.
    auto valueOf = [](double i, int m, int k) { return k >= 0 ? i * m * std::pow(10.0, k) : i * m / std::pow(10.0, -k); };
    // Starts a decade low, so that no smaller fitting step is passed over. For 400 to 700 and
    // target 6, k starts at 0; step 50 gives 7 ticks, too many, and 100 gives 4.
    int k = static_cast<int>(std::floor(std::log10((hi - lo) / target))) - 1;
    int m = 1;
    // Ends by itself: once the step exceeds hi - lo, at most one multiple fits, and target is at
    // least 1.
    for (;; ++k) {
        bool found = false;
        for (int mantissa : kMantissas) {
            const double step = valueOf(1, mantissa, k);
            if (std::floor(hi / step) - std::ceil(lo / step) + 1 <= target) {
                m = mantissa;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    out.step = valueOf(1, m, k);
    // Step 0.05 has k = -2 and so two decimals; steps of 1 and more have none.
    out.decimals = std::max(0, -k);
    const double first = std::ceil(lo / out.step), last = std::floor(hi / out.step);
    for (double i = first; i <= last; ++i) {
        const double value = valueOf(i, m, k);
        // Pixel gives NaN for a value just past the calibration's ends; NaN fails the comparisons
        // below, so that tick is dropped.
        const double pixel = Pixel(value);
        // A value rounded to its step may fall a hair outside the range on show.
        if (pixel >= xMin - kTickSlack && pixel <= xMax + kTickSlack)
            out.ticks.push_back({value, pixel});
    }
    std::sort(out.ticks.begin(), out.ticks.end(), [](const auto &a, const auto &b) { return a.pixel < b.pixel; });
    return out;
}

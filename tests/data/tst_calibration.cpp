// The pixel axis' calibration without a widget: the fit, its refusals, its
// inverse and ticks, and the clipboard's text both ways.
#include "main/data/CalibrationText.h"
#include "main/data/PixelCalibration.h"

#include <QtTest>

#include <cmath>
#include <vector>

using Points = std::vector<TCalibrationPoint>;
using Values = std::vector<double>;
// Checks a polynomial calibration that maps sensor pixels to values, and the text form that
// carries it through the clipboard. Each table-driven test has a data slot whose rows its partner
// fetches, which is why the two vector types are registered with Qt's metatype system. Expected
// values come from the plain polynomial helpers here rather than from the class under test, so an
// error in the class cannot confirm itself. Calibrations are built either by fitting points or
// from given coefficients, and both ways answer with a result holding a calibration and an error
// text. The text tests then send such calibrations through parsing and formatting and compare what
// comes back.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Values)

namespace {

constexpr int kLast = TPixelCalibration::LAST_PIXEL;

// Horner's scheme from the highest power down, with c[0] the constant term. For 350, 0.25, -2e-5
// at pixel 1000 the running value is -2e-5, then 0.23, then 580. The loop tests the unsigned index
// before lowering it, so it stops after c[0] instead of wrapping round, and an empty list gives 0.
double poly(const Values &c, double p)
{
    double v = 0;
    for (size_t i = c.size(); i-- > 0;)
        v = v * p + c[i];
    return v;
}

// Keeps the pixels in the order given, so an unsorted row reaches the fit unsorted.
Points on(const Values &c, const Values &pixels)
{
    Points points;
    for (double p : pixels)
        points.push_back({p, poly(c, p)});
    return points;
}

// The tolerance is relative to b, so the expected value belongs second. The tiny floor keeps the
// product above zero when b is 0, which then demands practically an exact match. A NaN on either
// side compares false and fails the check.
bool near(double a, double b, double relative) { return std::abs(a - b) <= relative * std::max(std::abs(b), 1e-300); }

// A refusal is logged but does not stop the test: the calibration is handed on as it is, and the
// caller's own checks have to fail on it. The warning then tells why.
TPixelCalibration made(const TCalibrationResult &result)
{
    if (!result.Ok())
        qWarning("refused: %s", qPrintable(result.error));
    return result.calibration;
}

// A grating's slightly curved scale, rising, and a wavenumber-like falling one.
const Values kQuadratic{350, 0.25, -2e-5};
// The slope 0.3 - 6e-5 p + 1.2e-8 p² has its minimum at pixel 2500, beyond the sensor, and is
// still about 0.227 at pixel 2047. The curve therefore rises over the whole sensor; changed
// coefficients must keep that, or the calibration is refused as not monotonic.
const Values kCubic{300, 0.3, -3e-5, 4e-9};
// The slope is steepest at the left end, -4.5, and comes nearest to zero at about pixel 1333 with
// -4.23, so the curve falls throughout, from 25000 to about 16198.
const Values kFallingCubic{25000, -4.5, 2e-4, -5e-8};

}  // namespace

class tst_calibration : public QObject
{
    Q_OBJECT

private slots:
    // Messages name numbers in the user's locale: the rows are written in C's.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The expected order is one less than the number of points, capped at 3; 0 stands for no fit
    // possible.
    void highestOrder_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("order");
        QTest::newRow("one point: no fit") << 1 << 0;
        QTest::newRow("two: linear") << 2 << 1;
        QTest::newRow("three: quadratic") << 3 << 2;
        QTest::newRow("four: cubic") << 4 << 3;
        QTest::newRow("twenty: still cubic") << 20 << 3;
    }
    void highestOrder()
    {
        QFETCH(int, points);
        QFETCH(int, order);
        QCOMPARE(TPixelCalibration::HighestOrder(points), order);
    }

    // Points exactly on a polynomial give it back: coefficients, values at
    // the points and between them, no residual.
    void exactPolynomial_data()
    {
        QTest::addColumn<Values>("coefficients");
        QTest::addColumn<Values>("pixels");
        QTest::newRow("quadratic, 3 points") << kQuadratic << Values{12, 1020.5, 2040};
        // All points lie between 900 and 1200, yet the test also reads the curve at 0 and 2047.
        // Small errors in the coefficients grow over that distance, so this row asks most of the
        // fit's numerics.
        QTest::newRow("quadratic, 9 points, bunched") << kQuadratic << Values{900, 905, 910, 960, 1000, 1001, 1050, 1100, 1200};
        QTest::newRow("cubic, 4 points") << kCubic << Values{0, 700, 1400, 2047};
        QTest::newRow("cubic, 12 points, unsorted")
            << kCubic << Values{2047, 3.25, 150, 400, 650, 1999, 900, 1100, 1300, 1500, 1700, 1800.75};
        QTest::newRow("falling cubic, 6 points") << kFallingCubic << Values{10, 400, 800, 1200, 1600, 2000};
    }
    void exactPolynomial()
    {
        QFETCH(Values, coefficients);
        QFETCH(Values, pixels);
        // The order follows from the row's length: three coefficients make a quadratic, order 2.
        const int order = static_cast<int>(coefficients.size()) - 1;
        const TPixelCalibration cal = made(TPixelCalibration::Fit(on(coefficients, pixels), order));
        QVERIFY(cal.Valid());
        QCOMPARE(cal.Order(), order);
        const Values got = cal.Coefficients();
        for (int i = 0; i <= order; ++i)
            QVERIFY2(near(got[i], coefficients[i], 1e-9), qPrintable(QString("c%1 = %2").arg(i).arg(got[i], 0, 'g', 17)));
        for (double p : {0.0, 1.5, 511.0, 1023.25, 2047.0})
            QVERIFY2(near(cal.Value(p), poly(coefficients, p), 1e-9), qPrintable(QString("at %1").arg(p)));
        // Residuals and points share their index. The bound scales with the point's value, about
        // 6e-7 for a value of 580.
        for (size_t i = 0; i < pixels.size(); ++i)
            QVERIFY(std::abs(cal.Residuals()[i]) <= 1e-9 * std::abs(cal.Points()[i].value));
        // The RMS is an optional; it may be dereferenced here because the calibration has points.
        QVERIFY(*cal.Rms() <= 1e-9 * std::abs(coefficients[0]));
    }

    void residuals_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<Values>("given");  // coefficients, or empty to fit a line
        QTest::addColumn<Values>("residuals");
        QTest::addColumn<double>("rms");
        // Line through (0,0) (1000,2) (2000,2): slope 0.001, c0 = 1/3.
        QTest::newRow("line fitted") << Points{{0, 0}, {1000, 2}, {2000, 2}} << Values{}
                                     << Values{-1.0 / 3, 2.0 / 3, -1.0 / 3} << std::sqrt(2.0 / 9);
        QTest::newRow("coefficients given, points beside") << Points{{0, 1.5}, {2, 1.5}} << Values{1, 0.5}
                                                           << Values{0.5, -0.5} << 0.5;
    }
    void residuals()
    {
        QFETCH(Points, points);
        QFETCH(Values, given);
        QFETCH(Values, residuals);
        QFETCH(double, rms);
        const TPixelCalibration cal =
            made(given.empty() ? TPixelCalibration::Fit(points, 1) : TPixelCalibration::FromCoefficients(given, "x", "", points));
        // Comes before the loop, which indexes both lists by the expected one's length.
        QCOMPARE(cal.Residuals().size(), residuals.size());
        for (size_t i = 0; i < residuals.size(); ++i)
            QVERIFY(std::abs(cal.Residuals()[i] - residuals[i]) < 1e-12);
        // The squares are averaged over the number of points, with no allowance for the
        // coefficients fitted: (1/9 + 4/9 + 1/9) / 3 = 2/9 for the fitted line.
        QVERIFY(std::abs(*cal.Rms() - rms) < 1e-12);
    }

    void noPointsNoRms()
    {
        const TPixelCalibration cal = made(TPixelCalibration::FromCoefficients({400, 0.2}));
        QVERIFY(cal.Valid());
        // Without points there is no RMS at all, which is different from an RMS of 0 for a perfect
        // fit.
        QVERIFY(!cal.Rms());
        // Neither name nor unit was passed, so this pins the default arguments as well as the form
        // of the title.
        QCOMPARE(cal.Title(), QStringLiteral("Wavelength (nm)"));
    }

    void refusals_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<int>("order");      // 0: `given` are the coefficients
        QTest::addColumn<Values>("given");
        QTest::addColumn<QString>("message");
        // Holds 21 points despite its name, since the loop includes its upper bound. Pixels and
        // values are distinct and rise together, leaving the count as the one reason for refusal.
        Points twenty;
        for (int i = 0; i <= TPixelCalibration::MAX_POINTS; ++i)
            twenty.push_back({i * 10.0, 400.0 + i});
        QTest::newRow("no points") << Points{} << 1 << Values{} << "A calibration needs at least 2 points.";
        QTest::newRow("one point") << Points{{10, 500}} << 1 << Values{} << "A calibration needs at least 2 points.";
        QTest::newRow("21 points") << twenty << 3 << Values{} << "A calibration takes at most 20 points.";
        // Messages count points from 1, so the equal pixels at indices 0 and 2 are named as points
        // 1 and 3.
        QTest::newRow("duplicate pixel") << Points{{10, 500}, {20, 510}, {10, 505}} << 1 << Values{}
                                         << "Pixel 10 is given twice (points 1 and 3).";
        QTest::newRow("pixel off the sensor") << Points{{10, 500}, {2048, 510}} << 1 << Values{}
                                              << "Point 2: pixel 2048 lies outside 0 to 2047.";
        QTest::newRow("not a number") << Points{{10, qQNaN()}, {20, 510}} << 1 << Values{} << "Point 1 is not a number.";
        // Too few points for the order asked is refused, not answered with a lower order.
        QTest::newRow("cubic from three") << Points{{0, 400}, {1000, 600}, {2000, 700}} << 3 << Values{}
                                          << "A cubic fit needs at least 4 points.";
        // v = 2p - 0.001p², at its top at pixel 1000.
        QTest::newRow("fit turns") << Points{{0, 0}, {1000, 1000}, {2000, 0}} << 2 << Values{}
                                   << "The calibration is not monotonic: it turns at pixel 1000.";
        // The slope 1 - 0.002 p reaches zero at pixel 500.
        QTest::newRow("coefficients turn") << Points{} << 0 << Values{0, 1, -0.001}
                                           << "The calibration is not monotonic: it turns at pixel 500.";
        // The slope is p² - 2000 p + 750000 = (p - 500)(p - 1500), so the curve turns at 500 and
        // again at 1500, both on the sensor.
        QTest::newRow("cubic turns twice, the first named") << Points{} << 0 << Values{0, 750000, -1000, 1.0 / 3}
                                                            << "The calibration is not monotonic: it turns at pixel 500.";
        // A slope of zero everywhere has no turning point to name, hence a message of its own.
        QTest::newRow("constant") << Points{} << 0 << Values{5, 0} << "The calibration is the same at every pixel.";
        QTest::newRow("equal values fitted") << Points{{0, 5}, {100, 5}} << 1 << Values{}
                                             << "The calibration is the same at every pixel.";
        QTest::newRow("one coefficient") << Points{} << 0 << Values{5} << "A calibration takes 2 to 4 coefficients.";
        // The count is what matters here: the trailing zeros leave a plain line, 1 + 2p, and it is
        // refused all the same.
        QTest::newRow("five coefficients") << Points{} << 0 << Values{1, 2, 0, 0, 0}
                                           << "A calibration takes 2 to 4 coefficients.";
        // Coefficients are named from c0, unlike points, which count from 1.
        QTest::newRow("infinite coefficient") << Points{} << 0 << Values{1, qInf()} << "Coefficient c1 is not a number.";
    }
    void refusals()
    {
        QFETCH(Points, points);
        QFETCH(int, order);
        QFETCH(Values, given);
        QFETCH(QString, message);
        // An order of 0 selects the coefficients, so a row meant for the fit must carry at least
        // 1.
        const TCalibrationResult r =
            order ? TPixelCalibration::Fit(points, order) : TPixelCalibration::FromCoefficients(given);
        QCOMPARE(r.error, message);
        QVERIFY(!r.calibration.Valid());
    }

    // Strictly monotonic although its slope touches zero: (p - 1000)³.
    void touchingSlopeAccepted()
    {
        // These are the coefficients of (p - 1000)³ multiplied out. The slope 3(p - 1000)² is zero
        // at pixel 1000 but has the same sign on both sides, so a test for turning must look for a
        // change of sign and not merely for a zero.
        const TPixelCalibration cal = made(TPixelCalibration::FromCoefficients({-1e9, 3e6, -3000, 1}, "x", "u"));
        QVERIFY(cal.Valid());
        // The value here is 0.125, left over from terms near 1e9, where neighbouring doubles lie
        // about 1e-7 apart. With a slope of just 0.75 such an error passes almost undiminished
        // into the pixel, so the bound is wider than the 1e-9 used for the other curves.
        QVERIFY(std::abs(cal.Pixel(cal.Value(1000.5)) - 1000.5) < 1e-6);  // flat there: the value carries little
    }

    void inverseAndSlope_data()
    {
        QTest::addColumn<Values>("coefficients");
        QTest::newRow("linear") << Values{400, 0.17};
        QTest::newRow("quadratic") << kQuadratic;
        QTest::newRow("cubic") << kCubic;
        QTest::newRow("falling cubic") << kFallingCubic;
    }
    void inverseAndSlope()
    {
        QFETCH(Values, coefficients);
        const TPixelCalibration cal = made(TPixelCalibration::FromCoefficients(coefficients));
        // Both ends of the sensor are included: rounding at 0 or 2047 must not push the inverse
        // out of range and turn it into NaN.
        for (double p : {0.0, 1e-7, 0.5, 123.456, 1023.75, 2046.999, 2047.0}) {
            QVERIFY2(std::abs(cal.Pixel(cal.Value(p)) - p) <= 1e-9, qPrintable(QString("at %1").arg(p)));
            const double h = 1e-3;
            // A central difference, independent of the class's own derivative. At the sensor's
            // ends it reads the value 0.001 pixel outside, so the polynomial has to continue there
            // even though the inverse does not. Its error for a cubic is c3 h², far below the
            // bound.
            const double difference = (cal.Value(p + h) - cal.Value(p - h)) / (2 * h);
            QVERIFY(near(cal.Slope(p), difference, 1e-6));
        }
        // One further full span past the last pixel's value, which lies outside for rising and
        // falling curves alike. For 400 + 0.17 p the end is 747.99 and this is 1095.98; the
        // inverse must answer NaN, not the nearest end.
        const double beyond = cal.Value(kLast) + (cal.Value(kLast) - cal.Value(0));
        QVERIFY(std::isnan(cal.Pixel(beyond)));
        QVERIFY(std::isnan(cal.Pixel(qQNaN())));
    }

    void ticks_data()
    {
        QTest::addColumn<Values>("coefficients");
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<int>("target");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        // 300 .. 788.8 nm over the sensor: 8 ticks at most, 50 nm apart gives 9, 100 gives 5.
        QTest::newRow("cubic, whole sensor") << kCubic << 0.0 << 2047.0 << 8 << 100.0 << 0;
        // The scale runs from 300 to about 822.7, so multiples of 50 from 300 to 800 make 11
        // ticks, which a target of 12 allows and one of 8 does not.
        QTest::newRow("cubic, whole sensor, many") << kCubic << 0.0 << 2047.0 << 12 << 50.0 << 0;
        // The values run from 574 to about 576.52, giving six multiples of 0.5 if the one right on
        // the left edge counts. That edge case is why the range check below allows 1e-6 pixel of
        // rounding.
        QTest::newRow("cubic, zoomed to ten pixels") << kCubic << 1000.0 << 1010.0 << 6 << 0.5 << 1;
        QTest::newRow("quadratic, a pixel and a bit") << kQuadratic << 512.0 << 513.5 << 5 << 0.1 << 1;
        // Only 0.0089 lies between the ends, 735.2 and 735.2089. A step of 0.005 puts ticks at
        // 735.200 and 735.205, which need three decimals to tell apart.
        QTest::newRow("quadratic, tiny") << kQuadratic << 1800.0 << 1800.05 << 4 << 0.005 << 3;
        // From about 24552 down to 16829, the multiples of 1000 are 24000 to 17000, eight ticks.
        QTest::newRow("falling cubic") << kFallingCubic << 100.0 << 1900.0 << 10 << 1000.0 << 0;
    }
    void ticks()
    {
        QFETCH(Values, coefficients);
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(int, target);
        QFETCH(double, step);
        QFETCH(int, decimals);
        const TPixelCalibration cal = made(TPixelCalibration::FromCoefficients(coefficients));
        const TCalibratedTicks t = cal.Ticks(xMin, xMax, target);
        QCOMPARE(t.step, step);
        QCOMPARE(t.decimals, decimals);
        QVERIFY(!t.ticks.empty());
        QVERIFY(static_cast<int>(t.ticks.size()) <= target);
        // Below any pixel a row can show, so the first tick passes. Ticks must ascend by pixel
        // even where their values descend.
        double lastPixel = -1;
        for (const TCalibratedTick &tick : t.ticks) {
            QVERIFY(tick.pixel > lastPixel);
            lastPixel = tick.pixel;
            QVERIFY(tick.pixel >= xMin - 1e-6 && tick.pixel <= xMax + 1e-6);
            // A round value: the label at its decimals reads back to it.
            QCOMPARE(QString::number(tick.value, 'f', decimals).toDouble(), tick.value);
            // The remainder is taken to the nearest multiple, so a value a hair below one gives a
            // tiny negative number and not almost a whole step. The bound grows with the value
            // because its rounding does.
            QVERIFY(std::abs(std::remainder(tick.value, step)) < 1e-9 * std::max(1.0, std::abs(tick.value)));
            // Against the true inverse, by plain bisection of the polynomial itself.
            double lo = 0, hi = kLast;
            // The direction decides which end moves. A midpoint whose value is too low lies left
            // of the tick on a rising curve, so lo moves up; on a falling curve it lies to the
            // right, so hi moves down.
            const bool rising = poly(coefficients, kLast) > poly(coefficients, 0);
            for (int i = 0; i < 80; ++i) {
                const double mid = (lo + hi) / 2;
                ((poly(coefficients, mid) < tick.value) == rising ? lo : hi) = mid;
            }
            // The tick's place may be off by up to half a pixel; its value, checked above, is held
            // much more tightly.
            QVERIFY2(std::abs(tick.pixel - lo) < 0.5, qPrintable(QString("%1 at %2, not %3").arg(tick.value).arg(tick.pixel).arg(lo)));
        }
    }

    void paste_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Points>("points");
        QTest::addColumn<Values>("coefficients");
        QTest::addColumn<QString>("name");  // "-": none given
        QTest::addColumn<QString>("unit");
        const Points two{{100, 404.66}, {500.5, 546.07}};
        QTest::newRow("tabs") << "100\t404.66\n500.5\t546.07\n" << two << Values{} << "-" << "-";
        QTest::newRow("blanks") << "  100   404.66\n500.5 546.07" << two << Values{} << "-" << "-";
        QTest::newRow("commas") << "100,404.66\n500.5, 546.07" << two << Values{} << "-" << "-";
        // The semicolon ending the last row adds no empty third field, and the blank line is
        // passed over.
        QTest::newRow("semicolons, CRLF, blank line") << "100;404.66\r\n\r\n500.5;546.07;\r\n" << two << Values{} << "-" << "-";
        QTest::newRow("exponents and signs") << "1e2\t+404.66\n5.005E2\t546.07" << two << Values{} << "-" << "-";
        // A header gives name and unit when its value column ends in a unit in brackets; the plain
        // header two rows on gives neither.
        QTest::newRow("header naming the unit") << "Pixel\tRaman shift (cm-1)\n100\t404.66\n500.5\t546.07" << two << Values{}
                                                << "Raman shift" << "cm-1";
        QTest::newRow("plain header") << "px;lambda\n100;404.66\n500.5;546.07" << two << Values{} << "-" << "-";
        QTest::newRow("coefficients") << "Coefficients 300 0.25 -2e-05" << Points{} << Values{300, 0.25, -2e-5} << "-" << "-";
        QTest::newRow("coefficients, any case, commas") << "coefficients, 300, 0.25" << Points{} << Values{300, 0.25} << "-" << "-";
        QTest::newRow("name and unit rows") << "Name\tPosition\nUnit\tmm\n100\t404.66\n500.5\t546.07" << two << Values{}
                                            << "Position" << "mm";
    }
    void paste()
    {
        QFETCH(QString, text);
        QFETCH(Points, points);
        QFETCH(Values, coefficients);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        const TCalibrationPaste p = CalibrationText::Parse(text);
        QVERIFY2(p.Ok(), qPrintable(p.error));
        QCOMPARE(p.points, points);
        QCOMPARE(p.coefficients, coefficients);
        // The dash tells a name that is absent from one that is present but empty.
        QCOMPARE(p.name.value_or("-"), name);
        QCOMPARE(p.unit.value_or("-"), unit);
        const TPixelCalibration cal = made(p.Calibration());
        // Coefficients in the text settle the order; without them the points are fitted at the
        // highest order their number permits, a line for the two used here.
        QCOMPARE(cal.Order(), coefficients.empty() ? TPixelCalibration::HighestOrder(int(points.size()))
                                                   : int(coefficients.size()) - 1);
    }

    void pasteRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The blank line counts, so the number named is the line's place in the pasted text.
        QTest::newRow("a word among numbers") << "100\t404.66\n\n500\tabc" << "Line 3: \"abc\" is not a number.";
        QTest::newRow("a number and a word") << "100 nm\n200 500" << "Line 1: \"nm\" is not a number.";
        QTest::newRow("nan") << "100\tnan" << "Line 1: \"nan\" is not a number.";
        // A comma separates fields, so 404,66 becomes two and the row holds 100, 404 and 66.
        QTest::newRow("decimal comma") << "100\t404,66" << "Line 1: a point is two numbers, pixel and value; this row has 3.";
        QTest::newRow("one number") << "100\t404.66\n200" << "Line 2: a point is two numbers, pixel and value; this row has 1.";
        // Words are accepted as a header just once and ahead of the points; later they are read as
        // a failed number.
        QTest::newRow("header after points") << "100 404\nPixel Wavelength" << "Line 2: \"Pixel\" is not a number.";
        QTest::newRow("two headers") << "Pixel nm\nPixel nm\n1 2" << "Line 2: \"Pixel\" is not a number.";
        QTest::newRow("one coefficient") << "Coefficients\t300" << "Line 1: Coefficients takes 2 to 4 numbers, c0 first; it has 1.";
        QTest::newRow("five coefficients") << "Coefficients 1 2 3 4 5" << "Line 1: Coefficients takes 2 to 4 numbers, c0 first; it has 5.";
        QTest::newRow("coefficient not a number") << "Coefficients 1 2x" << "Line 1: \"2x\" is not a number.";
        QTest::newRow("coefficients twice") << "Coefficients 1 2\nCoefficients 1 3" << "Line 2: a second Coefficients row.";
        QTest::newRow("nothing") << " \n\t\n" << "The text holds no points and no coefficients.";
        QTest::newRow("a header only") << "Pixel\tWavelength (nm)\n" << "The text holds no points and no coefficients.";
        // Read, then refused by the calibration itself.
        QTest::newRow("one point") << "100 404" << "A calibration needs at least 2 points.";
        QTest::newRow("duplicate pixel") << "100 404\n200 500\n100 405" << "Pixel 100 is given twice (points 1 and 3).";
    }
    void pasteRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Errors from reading and from the calibration itself arrive through the same result, so
        // one check serves both kinds of row.
        const TCalibrationResult r = CalibrationText::Parse(text).Calibration();
        QCOMPARE(r.error, message);
        QVERIFY(!r.calibration.Valid());
    }

    // Copy's text, pasted back, is the same calibration to the last bit.
    void copyRoundTrip_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<Values>("given");  // empty: fit the points at their highest order
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        // 101/3 has no finite decimal form and 400.0000000000001 needs 16 digits, so text rounded
        // to fewer digits would show. Five points on a cubic also leave residuals to compare.
        const Points awkward{{101.0 / 3, 404.6565}, {0.1, 400.0000000000001}, {999.123456789012, 576.96},
                             {1500.25, 696.543}, {2047, 811.531}};
        QTest::newRow("cubic fit of awkward numbers") << awkward << Values{} << "Wavelength" << "nm";
        QTest::newRow("linear fit, another unit") << Points{{10, 100}, {2000, 3100}} << Values{} << "Raman shift" << "cm-1";
        // The trailing zero must survive the text, or the order would come back as 1 instead of 2.
        QTest::newRow("coefficients alone, trailing zero") << Points{} << Values{400, 0.2, 0} << "Wavelength" << "nm";
        // Refitting these points would give a constant, which is refused, so the pasted
        // coefficients have to take precedence over the points.
        QTest::newRow("coefficients and points, no unit") << Points{{0, 1.5}, {2, 1.5}} << Values{1, 0.5} << "Index" << "";
    }
    void copyRoundTrip()
    {
        QFETCH(Points, points);
        QFETCH(Values, given);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        const TPixelCalibration cal =
            made(given.empty() ? TPixelCalibration::Fit(points, TPixelCalibration::HighestOrder(int(points.size())), name, unit)
                               : TPixelCalibration::FromCoefficients(given, name, unit, points));
        const QString text = CalibrationText::Format(cal);
        // The fallback name and unit differ from every row's, so a field lost from the text shows
        // up as "other". The row without a unit must come back with an empty one, so emptiness has
        // to be written out too.
        const TPixelCalibration back = made(CalibrationText::Parse(text).Calibration("other", "other"));
        QCOMPARE(back.Name(), name);
        QCOMPARE(back.Unit(), unit);
        QCOMPARE(back.Order(), cal.Order());
        // Vectors are compared by their own equality, with none of the tolerance QCOMPARE grants
        // to single doubles.
        QCOMPARE(back.Coefficients(), cal.Coefficients());
        QCOMPARE(back.Points(), cal.Points());
        QCOMPARE(back.Residuals(), cal.Residuals());
        QCOMPARE(CalibrationText::Format(back), text);
    }

    void copyForm()
    {
        const TPixelCalibration cal =
            made(TPixelCalibration::FromCoefficients({400, 0.25}, "Wavelength", "nm", {{100, 425.5}, {0.1, 400.025}}));
        // Numbers appear in a short form, 0.1 and not its 17 digits, and points keep their given
        // order. The line gives 425 at pixel 100 against the point's 425.5, so the coefficients
        // cannot be recovered from the points and need their own row.
        QCOMPARE(CalibrationText::Format(cal), QStringLiteral("Name\tWavelength\nUnit\tnm\nCoefficients\t400\t0.25\n"
                                                              "Pixel\tWavelength (nm)\n100\t425.5\n0.1\t400.025\n"));
    }
};

// Runs without an application object, so what is tested here must not come to depend on one.
QTEST_APPLESS_MAIN(tst_calibration)
#include "tst_calibration.moc"

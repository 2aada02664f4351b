// Figures made from the line drawn, without a widget: its statistics and
// its peaks, on lines built pixel by pixel to show each rule.
#include "camera/CameraCodes.h"
#include "main/data/figures/LineStatistics.h"
#include "main/data/figures/NumberText.h"
#include "main/data/figures/PeakFinder.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <vector>

using UnitCameraDefs::MAX_COUNT;
using UnitCameraDefs::NUMBER_OF_PIXELS;

namespace {

using Values = std::vector<double>;

// Pixel i holds base + i.
Values rampValues(double base)
{
    Values v(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
        v[i] = base + i;
    return v;
}

// A Gaussian of `height` and `fwhm` at `centre` on a flat `base`, in whole
// counts, with white noise of `noise` counts added.
Values gaussian(double centre, double fwhm, double height, double base, double noise = 0, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    Values line(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
        double v = base + height * std::exp(-0.5 * (i - centre) * (i - centre) / (sigma * sigma));
        if (noise > 0) {
            const double u1 = 1 - random.generateDouble(), u2 = random.generateDouble();
            v += noise * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
        }
        line[static_cast<size_t>(i)] = std::round(v);
    }
    return line;
}

std::vector<TPeak> peaksOf(const Values &line, double xMin = 0, double xMax = NUMBER_OF_PIXELS - 1,
                           double margin = PeakFinder::MARGINS[PeakFinder::DEFAULT_STEP])
{
    return PeakFinder::Find(line, {}, xMin, xMax, margin);
}

}  // namespace

Q_DECLARE_METATYPE(Values)

class tst_linefigures : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data()
    {
        QTest::addColumn<Values>("line");
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");
        const double rampSd = std::sqrt((2048.0 * 2048.0 - 1) / 12);  // of 0..n-1, over n
        Values saturated(NUMBER_OF_PIXELS, 30000);
        saturated[1500] = MAX_COUNT;
        QTest::newRow("flat") << Values(NUMBER_OF_PIXELS, 1234) << 0.0 << 2047.0 << 2048 << 1234.0 << 1234.0
                              << 1234.0 << 0.0;
        QTest::newRow("a high flat line: no cancellation")
            << Values(NUMBER_OF_PIXELS, 65535) << 0.0 << 2047.0 << 2048 << 65535.0 << 65535.0 << 65535.0 << 0.0;
        QTest::newRow("ramp") << rampValues(0) << 0.0 << 2047.0 << 2048 << 0.0 << 2047.0 << 1023.5 << rampSd;
        QTest::newRow("zoomed: the edge pixels half in view left out")
            << rampValues(0) << 99.5 << 199.5 << 100 << 100.0 << 199.0 << 149.5 << std::sqrt((100.0 * 100 - 1) / 12);
        QTest::newRow("a saturated pixel") << saturated << 0.0 << 2047.0 << 2048 << 30000.0 << 65535.0
                                           << 30000 + 35535.0 / 2048 << 35535.0 * std::sqrt(2047.0) / 2048;
        QTest::newRow("below zero") << rampValues(-1000) << 0.0 << 9.0 << 10 << -1000.0 << -991.0 << -995.5
                                    << std::sqrt(99.0 / 12);
        QTest::newRow("no whole pixel on show") << rampValues(0) << 10.2 << 10.8 << 0 << 0.0 << 0.0 << 0.0 << 0.0;
    }

    // The population's figures over the pixels whose index lies in the range.
    void statistics()
    {
        QFETCH(Values, line);
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(int, pixels);
        const TLineStatistics s = TLineStatistics::Of(line, xMin, xMax);
        QCOMPARE(s.pixels, pixels);
        if (pixels == 0)
            return;
        QTEST(s.min, "min");
        QTEST(s.max, "max");
        QTEST(s.mean, "mean");
        QFETCH(double, sd);
        QVERIFY2(qAbs(s.sd - sd) < 1e-9 * std::max(1.0, sd), qPrintable(QString::number(s.sd, 'g', 17)));
    }

    // Where the logarithms' parabola cannot be taken (a neighbour at the
    // base), the plain parabola's vertex leans towards the higher neighbour.
    void plainParabola_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("centre");
        // a = 0, b = 1000, c = 500: the vertex 0.5 (a - c) / (a - 2b + c) = 1/6 to the right.
        QTest::newRow("the higher neighbour right") << 100.0 << 600.0 << 1000 + 1 / 6.0;
        QTest::newRow("the higher neighbour left") << 600.0 << 100.0 << 1000 - 1 / 6.0;
    }
    void plainParabola()
    {
        QFETCH(double, left);
        QFETCH(double, right);
        Values line(NUMBER_OF_PIXELS, 100);
        line[999] = left, line[1000] = 1100, line[1001] = right;
        const std::vector<TPeak> peaks = peaksOf(line);
        QCOMPARE(peaks.size(), size_t(1));
        QFETCH(double, centre);
        QVERIFY2(std::abs(peaks[0].centre - centre) < 1e-9, qPrintable(QString::number(peaks[0].centre, 'f', 4)));
        QCOMPARE(peaks[0].topPixel, 1000.0);
        QCOMPARE(peaks[0].top, 1100.0);
    }

    // The noise read from the steps between neighbours: steps of 10 counts
    // everywhere (a triangle wave, whose second differences are mostly 0)
    // are a noise of 10 / (0.6745 sqrt 2) = 10.5 counts, so that the normal
    // margin of 14 finds a spike of 180 and not one of 120.
    void noiseFromSteps_data()
    {
        QTest::addColumn<double>("spike");
        QTest::addColumn<int>("found");
        QTest::newRow("well over the margin") << 180.0 << 1;
        QTest::newRow("under it") << 120.0 << 0;
    }
    void noiseFromSteps()
    {
        QFETCH(double, spike);
        const int wave[] = {0, 10, 20, 30, 20, 10};
        Values line(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[static_cast<size_t>(i)] = 1000 + wave[i % 6];
        QCOMPARE(line[1002], 1000.0);
        line[1002] += spike;
        QTEST(int(peaksOf(line).size()), "found");
    }

    // A wide band with a rippled top on a clean base: the band is one
    // peak, which its own ripple does not hide, and the ripple makes none.
    void rippledBand()
    {
        Values line(NUMBER_OF_PIXELS, 500);
        for (int i = 900; i < 1100; ++i)
            line[static_cast<size_t>(i)] = 700 + (i % 2 ? 10 : -10);
        line[1001] += 10;
        const std::vector<TPeak> peaks = peaksOf(line);
        QCOMPARE(peaks.size(), size_t(1));
        QCOMPARE(peaks[0].topPixel, 1001.0);
        QCOMPARE(peaks[0].base, 500.0);
    }

    // A wiggle of the noise on a peak's flank or broad top is no peak of
    // its own: its base is the higher of its sides' lowest points. The
    // peak's centre is within its noisy top's few pixels.
    void noPeakOnAFlank_data()
    {
        QTest::addColumn<Values>("line");
        QTest::addColumn<double>("centre");
        QTest::newRow("a broad peak with noise on its top") << gaussian(1000.3, 60, 5000, 800, 30, 3) << 1000.3;
        QTest::newRow("another seed") << gaussian(700.8, 80, 8000, 200, 40, 9) << 700.8;
        Values shoulder(NUMBER_OF_PIXELS, 100);
        for (int i = 0; i < 40; ++i)
            shoulder[static_cast<size_t>(960 + i)] = 100 + 100 * i;  // a rising flank
        shoulder[975] = shoulder[976] + 3;                           // a notch on it, 3 counts deep
        for (int i = 0; i < 40; ++i)
            shoulder[static_cast<size_t>(1000 + i)] = 4000 - 100 * i;
        QTest::newRow("a notch on a flank") << shoulder << 1000.0;
    }
    void noPeakOnAFlank()
    {
        QFETCH(Values, line);
        QFETCH(double, centre);
        const std::vector<TPeak> peaks = peaksOf(line);
        QCOMPARE(peaks.size(), size_t(1));
        QVERIFY2(std::abs(peaks[0].centre - centre) < 4, qPrintable(QString::number(peaks[0].centre, 'f', 2)));
    }

    // One rule for every number: quantities on screen with the locale's
    // group separator, pixels without one, the clipboard in the C locale.
    void numberText_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("count");     // 40584
        QTest::addColumn<QString>("mean");      // 12763.25, two decimals
        QTest::addColumn<QString>("pixel");     // 1000.25
        QTest::addColumn<QString>("nearZero");  // -0.001, two decimals
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "40,584" << "12,763.25"
                                 << "1000.25" << "0.00";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "40.584" << "12.763,25" << "1000,25"
                                << "0,00";
        QTest::newRow("C") << QLocale::c() << "40584" << "12763.25" << "1000.25" << "0.00";
    }
    void numberText()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        QTEST(NumberText::Screen(40584), "count");
        QTEST(NumberText::Screen(12763.25, 2), "mean");
        QTEST(NumberText::Pixel(1000.25, 2), "pixel");
        QTEST(NumberText::Screen(-0.001, 2), "nearZero");
        QCOMPARE(NumberText::Clipboard(40584), QStringLiteral("40584"));
        QCOMPARE(NumberText::Clipboard(-12763.25, 2), QStringLiteral("-12763.25"));
        QCOMPARE(NumberText::Clipboard(-0.001, 2), QStringLiteral("0.00"));
        QLocale::setDefault(QLocale::c());
    }

    // The marker's place: the line's own top, which the fitted top exceeds
    // for a peak between two pixels; the height is the fitted one's.
    void topAsDrawn()
    {
        const Values line = gaussian(1000.5, 3, 40000, 1000);
        const std::vector<TPeak> peaks = peaksOf(line);
        QCOMPARE(peaks.size(), size_t(1));
        const TPeak &p = peaks[0];
        QVERIFY(p.topPixel == 1000 || p.topPixel == 1001 || p.topPixel == 1000.5);
        QCOMPARE(p.top, std::max(line[1000], line[1001]));
        QVERIFY2(p.base + p.height > p.top + 2000, qPrintable(QString::number(p.base + p.height)));
    }
};

QTEST_APPLESS_MAIN(tst_linefigures)
#include "tst_linefigures.moc"

// Fit exposure's steps: how a line's brightest pixel moves the exposure,
// where it ends, and which lines it reads after a set.
#include "camera/CameraCodes.h"
#include "main/data/line/ExposureFit.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(TExposureFit::TEnd)

namespace {

constexpr double kFull = UnitCameraDefs::MAX_COUNT;
using TStep = TExposureFit::TStep;

std::vector<uint16_t> line(uint16_t brightest)
{
    std::vector<uint16_t> counts(8, 100);
    counts[3] = brightest;
    return counts;
}

}  // namespace

class tst_exposurefit : public QObject
{
    Q_OBJECT

private slots:
    // A step either sets a new exposure (0 for an end) or ends, with its reason.
    void next_data()
    {
        QTest::addColumn<uint>("exposure");
        QTest::addColumn<double>("brightest");
        QTest::addColumn<double>("dark");
        QTest::addColumn<uint>("want");  // 0: ends
        QTest::addColumn<TExposureFit::TEnd>("end");
        using E = TExposureFit::TEnd;
        QTest::newRow("fits at 80 %") << 1000u << 0.8 * kFull << 0.0 << 0u << E::Fits;
        QTest::newRow("fits at 70 %") << 1000u << 0.7 * kFull << 0.0 << 0u << E::Fits;
        QTest::newRow("a tenth: ten times longer") << 1000u << 0.08 * kFull << 0.0 << 10000u << E::Fits;
        // Only what lies above the dark grows with the exposure.
        QTest::newRow("above the dark") << 1000u << 1000.0 + 0.2 * (0.8 * kFull - 1000) << 1000.0 << 5000u << E::Fits;
        QTest::newRow("too bright: shorter") << 1000u << 0.95 * kFull << 0.0 << 842u << E::Fits;
        QTest::newRow("saturated: a quarter") << 1000u << kFull << 0.0 << 250u << E::Fits;
        QTest::newRow("at most a hundredfold") << 1000u << 10.0 << 0.0 << 100000u << E::Fits;
        QTest::newRow("nothing above the dark") << 1000u << 500.0 << 600.0 << 100000u << E::Fits;
        QTest::newRow("clamped to the longest") << 500000u << 0.1 * kFull << 0.0 << TExposureFit::MAX_US << E::Fits;
        QTest::newRow("dim at the longest") << TExposureFit::MAX_US << 0.1 * kFull << 0.0 << 0u << E::AtLongest;
        QTest::newRow("saturated at the shortest") << TExposureFit::MIN_US << kFull << 0.0 << 0u << E::SaturatedAtShortest;
        QTest::newRow("bright at the shortest") << TExposureFit::MIN_US << 0.95 * kFull << 0.0 << 0u << E::AtShortest;
    }
    void next()
    {
        QFETCH(uint, exposure);
        QFETCH(double, brightest);
        QFETCH(double, dark);
        QFETCH(uint, want);
        QFETCH(TExposureFit::TEnd, end);
        const TStep step = TExposureFit::Next(exposure, brightest, dark);
        if (want == 0) {
            QCOMPARE(step.what, TStep::End);
            QCOMPARE(step.end, end);
        } else {
            QCOMPARE(step.what, TStep::Set);
            QCOMPARE(step.exposure, uint32_t(want));
        }
    }

    // After a set, the lines that may have been under way are skipped, by
    // count and by arrival within the old exposure; while averaging, the
    // mean of as many lines is read; the fit ends after its steps.
    void lines()
    {
        TExposureFit fit;
        const std::vector<uint16_t> dim = line(uint16_t(0.08 * kFull));
        fit.Start(1000, 2, {}, 0);
        for (int i = 0; i < TExposureFit::SKIP_LINES; ++i)
            QCOMPARE(fit.Line(dim.data(), 8, 0).what, TStep::Wait);
        QCOMPARE(fit.Line(dim.data(), 8, 0).what, TStep::Wait);  // the first of the mean's two
        const TStep set = fit.Line(dim.data(), 8, 0);
        QCOMPARE(set.what, TStep::Set);
        QVERIFY(qAbs(int(set.exposure) - 10000) <= 2);  // the count is whole
        fit.Sent(1'000'000);
        QCOMPARE(fit.Exposure(), set.exposure);
        // Lines in flight, and one that came within the old millisecond.
        const std::vector<uint16_t> fits = line(uint16_t(0.8 * kFull));
        for (int i = 0; i < TExposureFit::SKIP_LINES; ++i)
            QCOMPARE(fit.Line(fits.data(), 8, 1'000'000).what, TStep::Wait);
        QCOMPARE(fit.Line(fits.data(), 8, 1'500'000).what, TStep::Wait);
        QCOMPARE(fit.Line(fits.data(), 8, 2'000'000).what, TStep::Wait);
        const TStep done = fit.Line(fits.data(), 8, 2'100'000);
        QCOMPARE(done.what, TStep::End);
        QCOMPARE(done.end, TExposureFit::TEnd::Fits);
        QVERIFY(!fit.Running());

        // A line that never fits (saturated, then dim by turns) ends after the steps allowed.
        fit.Start(100000, 1, {}, 0);
        int steps = 0;
        TStep step;
        for (int i = 0; i < 1000 && fit.Running(); ++i) {
            const std::vector<uint16_t> &l = steps % 2 ? dim : line(uint16_t(kFull));
            step = fit.Line(l.data(), 8, qint64(i) * 1'000'000'000);
            if (step.what == TStep::Set) {
                fit.Sent(qint64(i) * 1'000'000'000);
                ++steps;
            }
        }
        QCOMPARE(step.what, TStep::End);
        QCOMPARE(step.end, TExposureFit::TEnd::TooManySteps);
        QCOMPARE(steps, TExposureFit::MAX_STEPS);
    }
};

QTEST_GUILESS_MAIN(tst_exposurefit)
#include "tst_exposurefit.moc"

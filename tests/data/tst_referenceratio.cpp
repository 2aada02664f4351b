// The line drawn as a ratio to a reference, and the description it
// carries: the formulas, the pixels without value, and bad input.
#include "main/data/WidePasses.h"
#include "main/data/image/ImageScale.h"
#include "main/data/line/LinePipeline.h"
#include "main/data/line/LineQuantity.h"
#include "main/data/line/ReferenceRatio.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <vector>

using Values = std::vector<double>;
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(TQuantityKind)
Q_DECLARE_METATYPE(TLineQuantity)

namespace {

constexpr int kPixels = 4;

// The SSE2 passes while it lives, as on a processor without AVX2.
struct TNarrow {
    explicit TNarrow(bool on) { WidePasses::NarrowOnly() = on; }
    ~TNarrow() { WidePasses::NarrowOnly() = false; }
};

// Both builds of the passes (WidePasses), where the processor has both.
void passes()
{
    QTest::addColumn<bool>("narrow");
    QTest::newRow("widest") << false;
    QTest::newRow("SSE2") << true;
}
const double kNone = qQNaN();

// Equal to 1e-12 relative, NaN only where NaN is expected.
bool same(const Values &got, const Values &want)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i]) != std::isnan(got[i]))
            return false;
        if (!std::isnan(want[i]) && std::abs(got[i] - want[i]) > 1e-12 * std::max(1.0, std::abs(want[i])))
            return false;
    }
    return true;
}

QByteArray text(const Values &v)
{
    QStringList s;
    for (double x : v)
        s << QString::number(x, 'g', 17);
    return s.join(' ').toLatin1();
}

}  // namespace

class tst_referenceratio : public QObject
{
    Q_OBJECT

private slots:
    // R = 200 100 50 10, S = 100 100 100 0; with the dark D = 10 each,
    // S - D = 90 90 90 -10 and R - D = 190 90 40 0: the last pixel lacks a
    // value, and mean(R - D) over the others is 320 / 3.
    void formulas_data()
    {
        QTest::addColumn<TQuantityKind>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Values>("want");
        QTest::addColumn<int>("gaps");
        const double mean = 320.0 / 3;
        QTest::newRow("transmittance") << TQuantityKind::Transmittance << false << Values{50, 100, 200, 0} << 0;
        QTest::newRow("transmittance less a dark")
            << TQuantityKind::Transmittance << true << Values{100 * 90.0 / 190, 100, 225, kNone} << 1;
        QTest::newRow("absorbance: S - D = 0 has none")
            << TQuantityKind::Absorbance << false << Values{std::log10(2.0), 0, -std::log10(2.0), kNone} << 1;
        QTest::newRow("absorbance less a dark")
            << TQuantityKind::Absorbance << true << Values{std::log10(190.0 / 90), 0, -std::log10(2.25), kNone} << 1;
        QTest::newRow("flat field: times the mean reference, 90")
            << TQuantityKind::FlatField << false << Values{45, 90, 180, 0} << 0;
        QTest::newRow("flat field less a dark")
            << TQuantityKind::FlatField << true << Values{90.0 / 190 * mean, mean, 2.25 * mean, kNone} << 1;
        QTest::newRow("counts: unchanged") << TQuantityKind::Counts << true << Values{90, 90, 90, -10} << 0;
    }
    void formulas()
    {
        QFETCH(TQuantityKind, kind);
        QFETCH(bool, dark);
        QFETCH(Values, want);
        QFETCH(int, gaps);
        const Values d(kPixels, 10);
        TReferenceRatio ratio(kPixels);
        QCOMPARE(ratio.SetReference({200, 100, 50, 10}), TReferenceTaken::Taken);
        if (dark)
            ratio.SetDark(d);
        ratio.SetKind(kind);
        Values line{100, 100, 100, 0};
        if (dark)
            for (double &v : line)
                v -= 10;  // the line's way hands the stage S - D
        ratio.Apply(line);
        QVERIFY2(same(line, want), text(line));
        QCOMPARE(ratio.Gaps(), gaps);
    }

    // The stage in the line's way, after its dark: what a redraw draws.
    void inTheLinesWay()
    {
        TLinePipeline pipeline;
        pipeline.Reset(kPixels);
        TReferenceRatio ratio(kPixels);
        pipeline.AddStage(&ratio);
        const uint16_t darkLine[kPixels] = {10, 10, 10, 10};
        pipeline.Take(darkLine, kPixels);
        pipeline.Make();
        pipeline.TakeDark();
        QVERIFY(pipeline.SetDarkSubtracted(true));
        ratio.SetDark(Values(kPixels, 10));
        ratio.SetReference({200, 100, 50, 10});
        ratio.SetKind(TQuantityKind::Transmittance);
        pipeline.Invalidate();
        const uint16_t line[kPixels] = {100, 100, 100, 0};
        pipeline.Take(line, kPixels);
        pipeline.Make();
        QVERIFY2(same(pipeline.Drawn(), {100 * 90.0 / 190, 100, 225, kNone}), text(pipeline.Drawn()));
        QCOMPARE(ratio.Gaps(), 1);
    }

    void allZeroReference()
    {
        TReferenceRatio ratio(kPixels);
        QCOMPARE(ratio.SetReference(Values(kPixels, 0)), TReferenceTaken::NoneAbove);
        QVERIFY(ratio.HasReference());
        QCOMPARE(ratio.Usable(), 0);
        QCOMPARE(ratio.ReferenceMean(), 0.0);
        ratio.SetKind(TQuantityKind::FlatField);
        Values line{1, 2, 3, 4};
        ratio.Apply(line);
        QVERIFY(same(line, Values(kPixels, kNone)));
        QCOMPARE(ratio.Gaps(), kPixels);
    }

    // A dark above the reference leaves it no usable pixel, after the fact.
    void darkAboveReference()
    {
        TReferenceRatio ratio(kPixels);
        QCOMPARE(ratio.SetReference({5, 5, 50, 5}), TReferenceTaken::Taken);
        ratio.SetDark({10, 10, 10, 10});
        QCOMPARE(ratio.Usable(), 1);
        QCOMPARE(ratio.ReferenceMean(), 40.0);
    }

    void wrongLengthRefused()
    {
        TReferenceRatio ratio(kPixels);
        ratio.SetReference({200, 100, 50, 10});
        ratio.SetKind(TQuantityKind::Transmittance);
        QCOMPARE(ratio.SetReference({1, 1, 1}), TReferenceTaken::WrongLength);
        QCOMPARE(ratio.SetReference(Values(kPixels + 1, 1)), TReferenceTaken::WrongLength);
        Values line{100, 100, 100, 0};
        ratio.Apply(line);
        QVERIFY2(same(line, {50, 100, 200, 0}), text(line));  // the one held before
    }

    // A camera of another line length: the reference goes, as the dark does.
    void resetDropsAnotherLength()
    {
        TReferenceRatio ratio(kPixels);
        ratio.SetReference({200, 100, 50, 10});
        ratio.SetKind(TQuantityKind::Absorbance);
        QVERIFY(!ratio.Reset(kPixels));
        QVERIFY(ratio.Active());
        QVERIFY(ratio.Reset(kPixels * 2));
        QVERIFY(!ratio.HasReference());
        QCOMPARE(ratio.Kind(), TQuantityKind::Counts);
        Values line{1, 2, 3, 4, 5, 6, 7, 8};
        ratio.Apply(line);
        QCOMPARE(line, (Values{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(ratio.Gaps(), 0);
    }

    void lineShorterOrLonger_data()
    {
        QTest::addColumn<Values>("line");
        QTest::addColumn<Values>("want");
        QTest::addColumn<int>("gaps");
        // The reference is 200 100 0 10: none at its third pixel.
        QTest::newRow("shorter: its own pixels") << Values{100, 50} << Values{50, 50} << 0;
        QTest::newRow("shorter, over the reference's gap") << Values{100, 50, 7} << Values{50, 50, kNone} << 1;
        QTest::newRow("longer: none past the reference") << Values{100, 50, 100, 10, 7} << Values{50, 50, kNone, 100, kNone} << 2;
        QTest::newRow("empty") << Values{} << Values{} << 0;
    }
    void lineShorterOrLonger()
    {
        QFETCH(Values, line);
        QFETCH(Values, want);
        QFETCH(int, gaps);
        TReferenceRatio ratio(kPixels);
        ratio.SetReference({200, 100, 0, 10});
        ratio.SetKind(TQuantityKind::Transmittance);
        ratio.Apply(line);
        QVERIFY2(same(line, want), text(line));
        QCOMPARE(ratio.Gaps(), gaps);
    }

    // An image's row of absorbance: the exact one to a ninth of a
    // code's step (6 / 65534), over every decade a 16-bit line gives, the
    // same pixels without value; another quantity's row is the exact one.
    void rowOfAbsorbance_data() { passes(); }
    void rowOfAbsorbance()
    {
        QFETCH(bool, narrow);
        const TNarrow only(narrow);
        constexpr int n = 4096;
        TReferenceRatio ratio(n);
        Values reference(n), line(n);
        for (int i = 0; i < n; ++i) {
            reference[size_t(i)] = i % 97 == 0 ? 0 : 65535.0 * std::pow(0.997, i % 1500);
            line[size_t(i)] = i % 89 == 0 ? 0 : i % 83 == 0 ? -5 : 1 + (i * 7919) % 65535;
        }
        ratio.SetReference(reference);
        for (TQuantityKind kind : {TQuantityKind::Absorbance, TQuantityKind::FlatField}) {
            ratio.SetKind(kind);
            Values exact(n), row(n);
            ratio.ApplyTo(line.data(), exact.data(), n);
            ratio.ApplyToRow(line.data(), row.data(), n);
            for (int i = 0; i < n; ++i) {
                QCOMPARE(std::isnan(row[size_t(i)]), std::isnan(exact[size_t(i)]));
                if (!std::isnan(exact[size_t(i)]))
                    QVERIFY2(std::abs(row[size_t(i)] - exact[size_t(i)]) < 1e-5,
                             qPrintable(QStringLiteral("%1: %2 %3").arg(i).arg(row[size_t(i)]).arg(exact[size_t(i)])));
            }
        }
    }

    // The image's codes of a row of values, pixel by pixel as Code() makes
    // them: clamped to the quantity's range, a gap to NO_VALUE_CODE, a pixel
    // saturated in the raw row to SATURATED_CODE whatever its value.
    void rowCodes_data() { passes(); }
    void rowCodes()
    {
        QFETCH(bool, narrow);
        const TNarrow only(narrow);
        constexpr int n = 1000;
        const TImageScale scale(TLineQuantity::Absorbance());
        std::vector<uint16_t> raw(n), codes(n);
        Values values(n);
        for (int i = 0; i < n; ++i) {
            raw[size_t(i)] = i % 37 == 0 ? UnitCameraDefs::MAX_COUNT : uint16_t(i * 61);
            values[size_t(i)] = i % 11 == 0 ? kNone : -1.5 + 7.0 * ((i * 7919) % 1000) / 1000.0;
        }
        scale.Codes(raw.data(), values.data(), codes.data(), n);
        for (int i = 0; i < n; ++i) {
            const int want = raw[size_t(i)] == UnitCameraDefs::MAX_COUNT ? TImageScale::SATURATED_CODE
                                                                          : scale.Code(values[size_t(i)]);
            QVERIFY2(codes[size_t(i)] == want, qPrintable(QStringLiteral("%1: %2, not %3 (value %4)")
                                                              .arg(i).arg(codes[size_t(i)]).arg(want)
                                                              .arg(values[size_t(i)])));
        }
    }

    // Without a reference a ratio cannot be on; dropping it ends the ratio.
    void noReferenceIsCounts()
    {
        TReferenceRatio ratio(kPixels);
        ratio.SetKind(TQuantityKind::Transmittance);
        QVERIFY(!ratio.Active());
        const TLineQuantity counts = TLineQuantity::Counts(2, true);
        QCOMPARE(ratio.Quantity(counts), counts);
        ratio.SetReference({1, 1, 1, 1});
        ratio.SetKind(TQuantityKind::FlatField);
        QCOMPARE(ratio.Quantity(counts), TLineQuantity::FlatField(true));
        ratio.ClearReference();
        QCOMPARE(ratio.Kind(), TQuantityKind::Counts);
    }

    void quantities_data()
    {
        QTest::addColumn<TLineQuantity>("quantity");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("min");
        QTest::newRow("raw counts") << TLineQuantity::Counts(0, false) << "Counts" << "Counts" << 0 << 0.0;
        QTest::newRow("counts less a dark") << TLineQuantity::Counts(2, true) << "Counts" << "Counts" << 2 << -65536.0;
        QTest::newRow("flat field") << TLineQuantity::FlatField(false) << "Flat field (counts)" << "Flat field" << 2 << 0.0;
        QTest::newRow("transmittance") << TLineQuantity::Transmittance() << "Transmittance (%)" << "Transmittance (%)" << 2
                                       << TLineQuantity::TRANSMITTANCE_MIN;
        QTest::newRow("absorbance") << TLineQuantity::Absorbance() << "Absorbance" << "Absorbance" << 4
                                    << TLineQuantity::ABSORBANCE_MIN;
    }
    void quantities()
    {
        QFETCH(TLineQuantity, quantity);
        QFETCH(QString, title);
        QFETCH(QString, header);
        QFETCH(int, decimals);
        QFETCH(double, min);
        QCOMPARE(quantity.Title(), title);
        QCOMPARE(quantity.header, header);
        QCOMPARE(quantity.decimals, decimals);
        QCOMPARE(quantity.min, min);
        QVERIFY(quantity.max > quantity.min);
    }
};

QTEST_APPLESS_MAIN(tst_referenceratio)
#include "tst_referenceratio.moc"

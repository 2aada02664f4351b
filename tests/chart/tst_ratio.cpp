// The line as a ratio to a reference, in the main window on the fake
// driver: a known reference (a ramp) and then a known line, handed over as
// the frame reader hands them; the copied columns, the count axis, the
// holds, the image and the corner follow the quantity; bad input loses
// nothing.
#include "camera/UnitCameraDefs.h"
#include "FakeDriver.h"
#include "main/chart/LineChart.h"
#include "main/chart/analysis/ChartPeaks.h"
#include "main/chart/tools/ChartReadOut.h"
#include "main/data/axis/PixelCalibration.h"
#include "main/UnitMain.h"
#include "main/view/ChartStyle.h"
#include "MainForm.h"
#include "TestSupport.h"

#include <QAction>
#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;
using Formula = std::function<double(double s, double r, double d, double mean)>;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kDark = 500;
constexpr int kDarkAboveFrom = 0, kDarkAboveTo = 10;  // the dark above the reference here
constexpr int kZeroFrom = 10, kZeroTo = 15;           // the reference is 0 here
constexpr int kDimFrom = 20, kDimTo = 25;             // the line at or below the dark here

// R: a ramp, 0 at a few pixels.
Line reference()
{
    Line r(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
        r[size_t(i)] = uint16_t(i >= kZeroFrom && i < kZeroTo ? 0 : 1000 + 10 * i);
    return r;
}

// S: another ramp, low at a few pixels.
Line sample(int offset = 0)
{
    Line s(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
        s[size_t(i)] = uint16_t(i >= kDimFrom && i < kDimTo ? 300 : 800 + 3 * i + offset);
    return s;
}

// D: flat, but above the reference at a few pixels.
Line dark()
{
    Line d(NUMBER_OF_PIXELS, kDark);
    for (int i = kDarkAboveFrom; i < kDarkAboveTo; ++i)
        d[size_t(i)] = 30000;
    return d;
}

// The expected column: `formula` of S - D over R - D, none where R - D <= 0.
std::vector<double> expected(const Line &s, const Line &r, const Line *d, const Formula &formula)
{
    double sum = 0;
    int usable = 0;
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
        const double below = r[size_t(i)] - (d ? (*d)[size_t(i)] : 0);
        if (below > 0)
            sum += below, ++usable;
    }
    const double mean = usable ? sum / usable : 0;
    std::vector<double> v(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
        const double dd = d ? (*d)[size_t(i)] : 0;
        v[size_t(i)] = r[size_t(i)] - dd > 0 ? formula(s[size_t(i)] - dd, r[size_t(i)] - dd, dd, mean) : kNone;
    }
    return v;
}

void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

}  // namespace

Q_DECLARE_METATYPE(Formula)

class tst_ratio : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfmMain> window;
    TLineChart *chart = nullptr;

    QAction *action(const char *name) const { return chart->findChild<QAction *>(QString::fromLatin1(name)); }
    // Handed over as the frame reader does, then drawn.
    void show(const Line &line, int n = NUMBER_OF_PIXELS)
    {
        QSignalSpy drawn(chart, &TLineChart::redrawn);
        window->UpDateChart(line.data(), n);
        QTRY_VERIFY(drawn.count() > 0);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        chart->setFocus();
        QTest::keyClick(chart, k, modifiers);
    }
    QStringList copied() { return copiedText(chart).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    static QStringList column(const QStringList &rows, int c)
    {
        QStringList cells;
        for (qsizetype r = 1; r < rows.size(); ++r)
            cells << rows[r].split(QLatin1Char('\t')).value(c);
        return cells;
    }
    // The cells against the values: empty where a value is none, and
    // otherwise the value to the decimals shown (half the last digit, and
    // a hair for a tie that the program's order of operations rounds the
    // other way).
    static bool matches(const QStringList &got, const std::vector<double> &want, int decimals)
    {
        if (got.size() != qsizetype(want.size()))
            return false;
        const double half = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
        for (size_t i = 0; i < want.size(); ++i) {
            const QString &c = got[qsizetype(i)];
            if (std::isnan(want[i]) != c.isEmpty())
                return false;
            const int point = int(c.indexOf(QLatin1Char('.')));
            if (!c.isEmpty() && ((decimals == 0) != (point < 0) || (point >= 0 && c.size() - point - 1 != decimals) ||
                                 std::abs(c.toDouble() - want[i]) > half))
                return false;
        }
        return true;
    }
    void takeDark()
    {
        show(dark());
        key(Qt::Key_D);
        key(Qt::Key_D, Qt::ShiftModifier);
        QVERIFY(action("subtractDark")->isChecked());
    }

private slots:
    void initTestCase() { QVERIFY(bindFakeDriver()); }
    void init()
    {
        fakeDriver().reset();
        window = std::make_unique<TfmMain>();
        chart = form(*window).Chart1();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        chart = nullptr;
    }

    // The copied column and its header, the axis' title and range, for each
    // quantity, with and without a dark, to the decimals shown; a dark
    // taken after the reference divides both.
    void copiedColumns_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("withDark");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("axisMin");
        QTest::addColumn<double>("axisMax");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Formula>("formula");
        const Formula flat = [](double s, double r, double, double mean) { return s / r * mean; };
        const Formula percent = [](double s, double r, double, double) { return 100 * s / r; };
        const Formula absorbance = [](double s, double r, double, double) {
            return s / r > 0 ? -std::log10(s / r) : kNone;
        };
        const Formula counts = [](double s, double, double, double) { return s; };
        for (bool d : {false, true}) {
            const char *with = d ? ", dark" : "";
            QTest::addRow("counts%s", with) << "showCounts" << d << "Counts" << "Counts" << (d ? -65536.0 : 0.0)
                                            << 65536.0 << 0 << counts;
            QTest::addRow("flat field%s", with) << "showFlatField" << d << "Flat field" << "Flat field (counts)"
                                                << (d ? -65536.0 : 0.0) << 65536.0 << 2 << flat;
            QTest::addRow("transmittance%s", with) << "showTransmittance" << d << "Transmittance (%)"
                                                   << "Transmittance (%)" << -20.0 << 200.0 << 2 << percent;
            QTest::addRow("absorbance%s", with) << "showAbsorbance" << d << "Absorbance" << "Absorbance" << -1.0
                                                << 5.0 << 4 << absorbance;
        }
    }
    void copiedColumns()
    {
        QFETCH(QString, entry);
        QFETCH(bool, withDark);
        QFETCH(QString, header);
        QFETCH(QString, title);
        QFETCH(double, axisMin);
        QFETCH(double, axisMax);
        QFETCH(int, decimals);
        QFETCH(Formula, formula);
        QVERIFY(!action("showFlatField")->isEnabled());
        show(reference());
        key(Qt::Key_R);
        QVERIFY(action("showFlatField")->isEnabled());
        if (withDark)
            takeDark();
        chart->findChild<QAction *>(entry)->trigger();
        const Line s = sample();
        show(s);

        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\t") + header);
        QCOMPARE(rows.size(), NUMBER_OF_PIXELS + 1);
        const Line d = dark();
        const Line r = reference();
        std::vector<double> want = expected(s, r, withDark ? &d : nullptr, formula);
        if (entry == QLatin1String("showCounts"))
            for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
                want[size_t(i)] = s[size_t(i)] - (withDark ? d[size_t(i)] : 0);
        QVERIFY(matches(column(rows, 1), want, decimals));
        int gaps = 0;
        for (double v : want)
            gaps += std::isnan(v);
        if (gaps > 0)
            QVERIFY2(chart->CornerText().contains(QStringLiteral("%1 pixels without value").arg(gaps)),
                     qPrintable(chart->CornerText()));

        QCOMPARE(chart->AxisY().titleText(), title);
        QCOMPARE(chart->AxisY().fullMin(), axisMin);
        QCOMPARE(chart->AxisY().fullMax(), axisMax);
        QCOMPARE(chart->AxisY().min(), axisMin);
        QCOMPARE(chart->AxisY().max(), axisMax);
    }

    // A hold taken in % is in %; for absorbance the largest is that of the
    // least light. A change of quantity drops the held traces.
    void holdInTheQuantity_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Formula>("formula");
        QTest::addColumn<bool>("fromLeast");
        QTest::newRow("transmittance") << "showTransmittance" << 2
                                       << Formula([](double s, double r, double, double) { return 100 * s / r; })
                                       << false;
        QTest::newRow("absorbance") << "showAbsorbance" << 4 << Formula([](double s, double r, double, double) {
            return s / r > 0 ? -std::log10(s / r) : kNone;
        }) << true;
    }
    void holdInTheQuantity()
    {
        QFETCH(QString, entry);
        QFETCH(int, decimals);
        QFETCH(Formula, formula);
        QFETCH(bool, fromLeast);
        show(reference());
        key(Qt::Key_R);
        takeDark();
        chart->findChild<QAction *>(entry)->trigger();
        show(sample());
        key(Qt::Key_M);
        show(sample(40));
        show(sample(-40));
        const QStringList rows = copied();
        QCOMPARE(rows.value(0).split(QLatin1Char('\t')).value(2), QStringLiteral("Max hold"));
        const Line d = dark();
        QVERIFY(matches(column(rows, 2), expected(sample(fromLeast ? -40 : 40), reference(), &d, formula), decimals));

        // Dropped at the line made anew in counts; started again from the next.
        action("showCounts")->trigger();
        show(sample());
        QCOMPARE(copied().value(0), QStringLiteral("Pixel\tCounts"));
        show(sample(40));
        const QStringList again = copied();
        QCOMPARE(again.value(0), QStringLiteral("Pixel\tCounts\tMax hold"));
        QCOMPARE(column(again, 2), column(again, 1));
    }

    // The image shows the chart's quantity, made anew from its raw history
    // at once when the ratio goes on or off.
    void imageFollows()
    {
        clickBox(form(*window).chk_image());
        QTRY_VERIFY(form(*window).Image1()->isVisible());
        show(reference());
        key(Qt::Key_R);
        const Line s = sample();
        show(s);
        TLineScanImage *image = form(*window).Image1();
        const QPoint top = image->ImageArea().topLeft() + QPoint(image->ImageArea().width() / 2, 0);
        QTRY_VERIFY(image->ReadOutAt(top).pixel >= 0);
        QCOMPARE(image->ReadOutAt(top).count, int(s[size_t(image->ReadOutAt(top).pixel)]));
        action("showTransmittance")->trigger();
        // The count axis' labels widen: the image's columns move with the chart's plot.
        const auto percentAt = [&](const QPoint &at) {
            const int p = image->ReadOutAt(at).pixel;
            return 100.0 * s[size_t(p)] / reference()[size_t(p)];
        };
        QTRY_VERIFY(std::abs(image->ReadOutAt(top).value - percentAt(top)) < 0.01);
        QCOMPARE(image->ReadOutAt(top).name, QStringLiteral("transmittance"));
        // A pixel without value reads as none.
        QPoint gap = top;
        for (int x = image->ImageArea().left(); x < image->ImageArea().right(); ++x) {
            const int p = image->ReadOutAt(QPoint(x, top.y())).pixel;
            if (p >= kZeroFrom && p < kZeroTo) {
                gap = QPoint(x, top.y());
                break;
            }
        }
        QVERIFY(gap != top);
        QVERIFY(std::isnan(image->ReadOutAt(gap).value));
        QVERIFY(TLineScanImage::ReadOutText(image->ReadOutAt(gap)).endsWith(QStringLiteral("transmittance -")));
        // The line before, from the history, in % too.
        const QPoint second = top + QPoint(0, 1);
        QVERIFY(std::abs(image->ReadOutAt(second).value - 100.0) < 0.01);
        action("showCounts")->trigger();
        QTRY_COMPARE(image->ReadOutAt(top).count, int(s[size_t(image->ReadOutAt(top).pixel)]));
        QCOMPARE(image->ReadOutAt(top).name, QStringLiteral("count"));
    }

    // A calibrated pixel axis and a ratio at once: each axis says its own,
    // the copied line has the wavelength's column and then the quantity's,
    // gaps still empty; the read-out and Copy peaks give both.
    void calibratedRatio()
    {
        const TPixelCalibration nm = TPixelCalibration::Fit({{0, 400}, {2047, 809.4}}, 1).calibration;
        QVERIFY(nm.Valid());
        chart->SetCalibration(nm);
        show(reference());
        key(Qt::Key_R);
        action("showTransmittance")->trigger();
        const Line s = sample();
        show(s);

        QCOMPARE(chart->AxisX().titleText(), QStringLiteral("Wavelength (nm)"));
        QCOMPARE(chart->AxisY().titleText(), QStringLiteral("Transmittance (%)"));
        QCOMPARE(chart->AxisY().fullMax(), 200.0);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tWavelength (nm)\tTransmittance (%)"));
        QCOMPARE(rows.value(1 + 1000), QStringLiteral("1000\t600.000\t%1").arg(100.0 * s[1000] / reference()[1000], 0, 'f', 2));
        QCOMPARE(rows.value(1 + kZeroFrom), QStringLiteral("%1\t%2\t").arg(kZeroFrom).arg(nm.Value(kZeroFrom), 0, 'f', 3));
        const Formula percent = [](double sv, double rv, double, double) { return 100 * sv / rv; };
        QVERIFY(matches(column(rows, 2), expected(s, reference(), nullptr, percent), 2));

        QCOMPARE(TChartReadOut::Text({1000, 82.5}, 2, nm, QStringLiteral("transmittance")),
                 QStringLiteral("600.00 nm   pixel 1000   transmittance 82.50"));
        TPeak peak;
        peak.centre = 1000, peak.fwhm = 4, peak.height = 12.3456, peak.area = 61.2345;
        QCOMPARE(TChartPeaks::Table({peak}, nm, 2),
                 QStringLiteral("Pixel\tWavelength (nm)\tFWHM (nm)\tFWHM\tHeight\tArea\n"
                                "1000.00\t600.000\t0.800\t4.00\t12.35\t61.23\n"));
    }

    // Bad input gets a clear answer and loses nothing.
    // A pixel without value is a break in the line drawn, not a point at
    // either end of the axis nor a line across it.
    void gapIsABreak()
    {
        show(reference());
        key(Qt::Key_R);
        key(Qt::Key_T);
        show(sample());
        chart->ShowPixelRange(0, 40);
        const QImage image = chart->grab().toImage();
        const auto [x0, sx, y0, sy] = chart->Mapping();
        const QRect plot = chart->PlotArea();
        const auto lineIn = [&](double fromPixel, double toPixel) {
            for (int x = int(std::ceil(x0 + fromPixel * sx)); x <= int(std::floor(x0 + toPixel * sx)); ++x)
                for (int y = plot.top() + 1; y < plot.bottom(); ++y)
                    if (image.pixelColor(x, y) == kLineColor)
                        return true;
            return false;
        };
        QVERIFY(lineIn(2, kZeroFrom - 2));
        QVERIFY(lineIn(kZeroTo + 1, kDimFrom - 1));
        // The last pixel with a value before the gap to the first after it.
        QVERIFY(!lineIn(kZeroFrom - 1 + 0.3, kZeroTo - 0.3));
    }
    void allZeroReference()
    {
        show(Line(NUMBER_OF_PIXELS, 0));
        key(Qt::Key_R);
        key(Qt::Key_T);
        show(sample());
        QVERIFY(chart->CornerText().contains(QStringLiteral("no pixel of the reference above the dark")));
        QVERIFY(chart->CornerText().contains(QStringLiteral("2,048 pixels without value")) ||
                chart->CornerText().contains(QStringLiteral("2048 pixels without value")));
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tTransmittance (%)"));
        QCOMPARE(column(rows, 1), QStringList(NUMBER_OF_PIXELS, QString()));
        // A good reference mends it.
        show(reference());
        key(Qt::Key_R);
        QVERIFY(!chart->CornerText().contains(QStringLiteral("no pixel")));
    }
    void otherLength()
    {
        show(reference());
        key(Qt::Key_R);
        key(Qt::Key_F, Qt::ShiftModifier);
        QCOMPARE(chart->Quantity().kind, TQuantityKind::FlatField);
        chart->ResetPoints(NUMBER_OF_PIXELS / 2);
        QCOMPARE(chart->Quantity().kind, TQuantityKind::Counts);
        QVERIFY(!action("showFlatField")->isEnabled());
        QVERIFY(action("showCounts")->isChecked());
        QCOMPARE(chart->AxisY().titleText(), QStringLiteral("Counts"));
    }
    // A shorter line changes its own pixels; the rest keep the line before's.
    void shorterLine()
    {
        show(reference());
        key(Qt::Key_R);
        key(Qt::Key_T);
        const Line s = sample();
        show(s);
        const Line shorter(1000, 2000);
        show(shorter, int(shorter.size()));
        const QStringList got = column(copied(), 1);
        const Formula percent = [](double a, double b, double, double) { return 100 * a / b; };
        Line mixed = s;
        std::copy(shorter.begin(), shorter.end(), mixed.begin());
        QVERIFY(matches(got, expected(mixed, reference(), nullptr, percent), 2));
    }
    // Closing the camera drops the reference, as it drops the dark.
    void closeDrops()
    {
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QVERIFY(CCDThreadReader);
        show(reference());
        key(Qt::Key_R);
        key(Qt::Key_A);
        QCOMPARE(chart->Quantity().kind, TQuantityKind::Absorbance);
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QVERIFY(!CCDThreadReader);
        QCOMPARE(chart->Quantity().kind, TQuantityKind::Counts);
        QVERIFY(!action("showAbsorbance")->isEnabled());
        QCOMPARE(chart->AxisY().titleText(), QStringLiteral("Counts"));
    }
};

QTEST_MAIN(tst_ratio)
#include "tst_ratio.moc"

// Finding peaks on the real chart: synthetic lines handed over as a camera
// would, the entries picked as a user picks them, and the figures read back
// from the corner and from the copied table.
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/chart/analysis/ChartPeaks.h"
#include "main/view/LabelPlacement.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;

struct TShape {
    double centre, fwhm, height;
};

// Sampled Gaussians on a flat base, rounded to whole counts and clipped as
// the camera clips; `noise` is the standard deviation of white noise added.
Line lineOf(const QList<TShape> &shapes, double base, double noise = 0, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    Line line(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
        double v = base;
        for (const TShape &s : shapes) {
            const double sigma = s.fwhm / (2 * std::sqrt(2 * std::log(2.0)));
            v += s.height * std::exp(-0.5 * (i - s.centre) * (i - s.centre) / (sigma * sigma));
        }
        if (noise > 0) {
            // Box-Muller: the generator gives uniform numbers only.
            const double u1 = 1 - random.generateDouble(), u2 = random.generateDouble();
            v += noise * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
        }
        line[static_cast<size_t>(i)] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, long(MAX_COUNT)));
    }
    return line;
}

struct TRow {
    double centre, fwhm, height, area;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<uint16_t>)

class tst_peaks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineChart> chart;

    QAction *action(const QString &name) const { return chart->findChild<QAction *>(name); }
    void show(const Line &line) { QVERIFY(drawLine(*chart, line)); }
    void findPeaks(bool on)
    {
        if (action(QStringLiteral("findPeaks"))->isChecked() != on) {
            chart->setFocus();
            QTest::keyClick(chart.get(), Qt::Key_P);
        }
        QCOMPARE(action(QStringLiteral("findPeaks"))->isChecked(), on);
    }
    QString copiedTable() { return copiedText(chart.get(), Qt::CTRL | Qt::SHIFT | Qt::Key_P); }
    // The table's rows as numbers, header checked.
    QList<TRow> copied()
    {
        const QStringList rows = copiedTable().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        [&] { QCOMPARE(rows.value(0), QStringLiteral("Pixel\tFWHM\tHeight\tArea")); }();
        QList<TRow> peaks;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QStringList f = rows[r].split(QLatin1Char('\t'));
            peaks.append({f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toDouble(), f.value(3).toDouble()});
        }
        return peaks;
    }
    // The corner's count of peaks, once the tick has found them on the line shown.
    QString cornerPeaks() const
    {
        const QStringList lines = chart->CornerText().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            if (line.endsWith(QStringLiteral("peaks")) || line.endsWith(QStringLiteral("peak")))
                return line;
        return {};
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void init() { QVERIFY(openChart(chart)); }
    void cleanup() { chart.reset(); }

    // One Gaussian, at fractional centres and several widths: the centre
    // within 0.05 px, the FWHM within 2 % from 4 px on, the height above the
    // base and the area above it; the table's numbers in the C locale even
    // where the user's decimal separator is a comma.
    void gaussian_data()
    {
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("fwhm");
        QTest::addColumn<double>("noise");
        const double fractions[] = {0, 0.13, 0.25, 0.5, 0.71, 0.9};
        for (double fwhm : {3.0, 4.0, 6.0, 12.0, 40.0})
            for (double f : fractions)
                QTest::addRow("fwhm %g at +%g", fwhm, f) << 1024 + f << fwhm << 0.0;
        QTest::newRow("fwhm 5 with noise") << 700.37 << 5.0 << 20.0;
    }
    void gaussian()
    {
        QFETCH(double, centre);
        QFETCH(double, fwhm);
        QFETCH(double, noise);
        const double height = 40000, base = 1200;
        show(lineOf({{centre, fwhm, height}}, base, noise));
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("1 peak"));
        const QList<TRow> peaks = copied();
        QCOMPARE(peaks.size(), 1);
        const TRow p = peaks[0];
        const double centreTolerance = noise > 0 ? 0.1 : 0.05;
        QVERIFY2(std::abs(p.centre - centre) <= centreTolerance, qPrintable(QString::number(p.centre, 'f', 3)));
        if (fwhm >= 4)
            QVERIFY2(std::abs(p.fwhm - fwhm) <= 0.02 * fwhm, qPrintable(QString::number(p.fwhm, 'f', 3)));
        else
            QVERIFY2(std::abs(p.fwhm - fwhm) <= 0.05 * fwhm, qPrintable(QString::number(p.fwhm, 'f', 3)));
        const double heightTolerance = noise > 0 ? 5 * noise : 0.01 * height;
        QVERIFY2(std::abs(p.height - height) <= heightTolerance, qPrintable(QString::number(p.height)));
        const double area = height * fwhm / (2 * std::sqrt(2 * std::log(2.0))) * std::sqrt(2 * M_PI);
        QVERIFY2(std::abs(p.area - area) <= 0.01 * area + 3 * fwhm * noise, qPrintable(QString::number(p.area)));
    }

    // How many peaks the line has, strongest first, and where.
    void lines_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<QList<double>>("centres");  // strongest first; within 0.1 px
        QTest::addColumn<QString>("corner");
        const double all = NUMBER_OF_PIXELS - 1;
        QTest::newRow("flat") << Line(NUMBER_OF_PIXELS, 3000) << 0.0 << all << QList<double>{} << "no peaks";
        QTest::newRow("zero") << Line(NUMBER_OF_PIXELS, 0) << 0.0 << all << QList<double>{} << "no peaks";
        QTest::newRow("noise alone") << lineOf({}, 2000, 30, 7) << 0.0 << all << QList<double>{} << "no peaks";
        QTest::newRow("noise alone, another seed")
            << lineOf({}, 9000, 95, 11) << 0.0 << all << QList<double>{} << "no peaks";
        QTest::newRow("two clean peaks") << lineOf({{400.3, 6, 20000}, {1300.6, 8, 30000}}, 1000) << 0.0 << all
                                         << QList<double>{1300.6, 400.3} << "2 peaks";
        QTest::newRow("two clean peaks in noise")
            << lineOf({{400.3, 6, 20000}, {1300.6, 8, 30000}}, 1000, 40, 3) << 0.0 << all
            << QList<double>{1300.6, 400.3} << "2 peaks";
        QTest::newRow("two close peaks") << lineOf({{1000.2, 4, 30000}, {1008.7, 4, 18000}}, 500) << 0.0 << all
                                         << QList<double>{1000.2, 1008.7} << "2 peaks";
        QTest::newRow("a bright peak with shot noise on its top")
            << lineOf({{1000.4, 12, 50000}}, 500, 50, 5) << 0.0 << all << QList<double>{1000.4} << "1 peak";
        QTest::newRow("near the left edge") << lineOf({{2.6, 4, 30000}}, 800) << 0.0 << all << QList<double>{2.6}
                                            << "1 peak";
        QTest::newRow("near the right edge")
            << lineOf({{2044.4, 4, 30000}}, 800) << 0.0 << all << QList<double>{2044.4} << "1 peak";
        QTest::newRow("its top on the edge: no peak")
            << lineOf({{0, 4, 30000}}, 800) << 0.0 << all << QList<double>{} << "no peaks";
        QTest::newRow("zoomed onto one of two")
            << lineOf({{500.5, 6, 20000}, {1500.25, 6, 30000}}, 1000) << 1000.0 << 2000.0 << QList<double>{1500.25}
            << "1 peak";
        QTest::newRow("zoomed: a peak cut by the range's edge is none")
            << lineOf({{1000.0, 20, 20000}, {1500.25, 6, 10000}}, 1000) << 1001.0 << 2000.0
            << QList<double>{1500.25} << "1 peak";
        QList<TShape> many;
        QList<double> strongest;
        for (int k = 0; k < 30; ++k)
            many.append({50.0 + 65 * k, 5, 1000.0 + 1000 * k});
        for (int k = 29; k >= 10; --k)
            strongest.append(50.0 + 65 * k);
        QTest::newRow("thirty: the twenty strongest") << lineOf(many, 200) << 0.0 << all << strongest << "20 peaks";
    }
    void lines()
    {
        QFETCH(Line, line);
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(QList<double>, centres);
        QFETCH(QString, corner);
        show(line);
        chart->ShowPixelRange(xMin, xMax);
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), corner);
        const QList<TRow> peaks = copied();
        QCOMPARE(peaks.size(), centres.size());
        for (qsizetype k = 0; k < centres.size(); ++k)
            QVERIFY2(std::abs(peaks[k].centre - centres[k]) <= 0.1,
                     qPrintable(QStringLiteral("%1: %2").arg(k).arg(peaks[k].centre)));
    }

    // A saturated top is flagged, and its label says so; the centre of its
    // flat top is its middle.
    void saturated()
    {
        const Line line = lineOf({{800.5, 10, 120000}, {1200.3, 5, 20000}}, 1000);
        const std::vector<double> values(line.begin(), line.end());
        const std::vector<TPeak> peaks = PeakFinder::Find(values, line, 0, NUMBER_OF_PIXELS - 1,
                                                           PeakFinder::MARGINS[PeakFinder::DEFAULT_STEP]);
        QCOMPARE(peaks.size(), size_t(2));
        QVERIFY(peaks[0].saturated);
        QVERIFY(std::abs(peaks[0].centre - 800.5) <= 0.5);
        QVERIFY(TChartPeaks::Label(peaks[0]).contains(QStringLiteral("saturated")));
        QVERIFY(!peaks[1].saturated);
        QVERIFY(!TChartPeaks::Label(peaks[1]).contains(QStringLiteral("saturated")));
        // A mean below the top count is still flagged by the raw line's.
        std::vector<double> mean = values;
        for (double &v : mean)
            v *= 0.99;
        QVERIFY(PeakFinder::Find(mean, line, 0, NUMBER_OF_PIXELS - 1, PeakFinder::MARGINS[1])[0].saturated);
    }

    // Each step finds the weaker peaks the step before left out.
    void sensitivity_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("corner");
        QTest::newRow("low") << 0 << "1 peak";
        QTest::newRow("normal") << 1 << "2 peaks";
        QTest::newRow("high") << 2 << "3 peaks";
        QTest::newRow("highest") << 3 << "4 peaks";
    }
    void sensitivity()
    {
        QFETCH(int, step);
        QFETCH(QString, corner);
        // Clean lines: the noise's floor is half a count, so each margin
        // stands between two of these heights.
        show(lineOf({{300, 6, 4}, {700, 6, 6}, {1100, 6, 10}, {1500, 6, 16}}, 100));
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("2 peaks"));  // normal at first
        QMenu *steps = chart->findChild<QMenu *>(QStringLiteral("peakSensitivity"));
        QVERIFY(steps);
        QCOMPARE(steps->actions().size(), qsizetype(PeakFinder::MARGINS.size()));
        steps->actions()[step]->trigger();
        QTRY_COMPARE(cornerPeaks(), corner);
        for (qsizetype s = 0; s < steps->actions().size(); ++s)
            QCOMPARE(steps->actions()[s]->isChecked(), s == step);
    }

    // The table as it is copied, byte for byte.
    void copyText()
    {
        Line line(NUMBER_OF_PIXELS, 100);
        line[999] = 1100, line[1000] = 2100, line[1001] = 1100;
        line[1499] = 600, line[1500] = 1100, line[1501] = 600;
        show(line);
        QAction *copy = action(QStringLiteral("copyPeaks"));
        QVERIFY(!copy->isEnabled());
        findPeaks(true);
        QVERIFY(copy->isEnabled());
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("2 peaks"));
        QCOMPARE(copiedTable(), QStringLiteral("Pixel\tFWHM\tHeight\tArea\n"
                                               "1000.00\t2.00\t2000.0\t4000.0\n"
                                               "1500.00\t2.00\t1000.0\t2000.0\n"));
        findPeaks(false);
        QVERIFY(!copy->isEnabled());
        QVERIFY(cornerPeaks().isEmpty());
    }

    // Labels, placed strongest first, keep clear of each other, of the
    // corner box, of a legend, of every mark and of the plot's edges; no
    // leader crosses another label; one with no room is left out.
    void labels_data()
    {
        QTest::addColumn<QList<QPointF>>("anchors");
        QTest::addColumn<int>("placed");  // at least; -1: some, not all
        const QList<QPointF> crowd{{200, 100}, {205, 100}, {210, 100}, {215, 100}, {220, 100}};
        QTest::newRow("apart") << QList<QPointF>{{100, 200}, {300, 200}} << 2;
        QTest::newRow("on one spot: stacked") << crowd << 5;
        QTest::newRow("under the corner") << QList<QPointF>{{440, 60}, {445, 80}} << 2;
        QTest::newRow("under the legend") << QList<QPointF>{{60, 40}, {90, 45}} << 2;
        QTest::newRow("at the plot's edges") << QList<QPointF>{{52, 300}, {498, 300}, {300, 12}} << 3;
        QList<QPointF> row, tooMany;
        for (int k = 0; k < 8; ++k)
            row.append({150.0 + 12 * k, 250.0 - 3 * k});
        QTest::newRow("a row of close peaks") << row << 6;
        for (int k = 0; k < 40; ++k)
            tooMany.append({300, 30});
        QTest::newRow("more than there is room for") << tooMany << -1;
    }
    void labels()
    {
        QFETCH(QList<QPointF>, anchors);
        QFETCH(int, placed);
        const QRect plot(50, 10, 450, 330), corner(380, 12, 118, 60), legend(52, 12, 90, 30);
        const std::vector<QSize> sizes(static_cast<size_t>(anchors.size()), QSize(60, 14));
        const std::vector<LabelPlacement::TPlaced> labels = LabelPlacement::Place(
            sizes, std::vector<QPointF>(anchors.begin(), anchors.end()), 8, plot, {corner, legend});
        QCOMPARE(labels.size(), sizes.size());
        int shown = 0;
        for (size_t a = 0; a < labels.size(); ++a) {
            const QRect box = labels[a].box;
            if (box.isNull())
                continue;
            ++shown;
            QVERIFY(plot.contains(box));
            QVERIFY(!box.intersects(corner));
            QVERIFY(!box.intersects(legend));
            for (const QPointF &mark : anchors)
                QVERIFY(!box.intersects(QRect(mark.toPoint() - QPoint(4, 8), QSize(8, 8))));
            for (size_t b = 0; b < labels.size(); ++b) {
                if (b == a || labels[b].box.isNull())
                    continue;
                QVERIFY(!box.intersects(labels[b].box));
                if (!labels[b].leader.isNull())
                    QVERIFY2(!LabelPlacement::Crosses(labels[b].leader, box),
                             qPrintable(QStringLiteral("leader %1 through label %2").arg(b).arg(a)));
            }
        }
        if (placed >= 0)
            QVERIFY2(shown >= placed, qPrintable(QString::number(shown)));
        else
            QVERIFY(shown > 0 && shown < anchors.size());
    }

    // On the chart, twenty peaks close together are marked and labelled in
    // the peaks' green.
    void labelsOnScreen()
    {
        QList<TShape> close;
        for (int k = 0; k < 20; ++k)
            close.append({1700.0 + 15 * k, 5, 50000.0 - 300 * k});
        show(lineOf(close, 500));
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("20 peaks"));
        const QImage picture = chart->grab().toImage();
        const QRect plot = chart->PlotArea();
        int green = 0;
        for (int y = plot.top(); y < plot.bottom(); ++y)
            for (int x = plot.left(); x < plot.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                green += c.green() > 100 && c.red() < 60 && c.blue() < 90;
            }
        QVERIFY(green > 0);
    }

    // A peak's marker sits on the line as drawn, its highest sample, where
    // the fitted top of a peak between two pixels would float above it; the
    // table keeps the fitted height.
    void markerOnTheLine()
    {
        const Line line = lineOf({{1000.5, 3, 40000}}, 1000);
        show(line);
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("1 peak"));
        const TRow fitted = copied().value(0);
        const double sample = std::max(line[1000], line[1001]);
        QVERIFY(fitted.height + 1000 > sample + 2000);
        const QRectF plot(chart->PlotArea());
        const TChartAxis &ax = chart->AxisX(), &ay = chart->AxisY();
        const auto yOf = [&](double count) {
            return plot.top() + plot.height() - (count - ay.min()) / (ay.max() - ay.min()) * plot.height();
        };
        const int x = static_cast<int>(plot.left() + (1000.5 - ax.min()) / (ax.max() - ax.min()) * plot.width());
        // The marker's tip: its lowest green pixel in its column.
        const QImage picture = chart->grab().toImage();
        int tip = -1;
        for (int y = static_cast<int>(plot.top()); y < plot.bottom(); ++y)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = picture.pixelColor(x + dx, y);
                if (c.green() > 100 && c.red() < 60 && c.blue() < 90)
                    tip = std::max(tip, y);
            }
        QVERIFY2(std::abs(tip - yOf(sample)) <= 2,
                 qPrintable(QStringLiteral("tip %1, the sample's top %2, the fitted %3")
                                .arg(tip)
                                .arg(yOf(sample))
                                .arg(yOf(fitted.height + 1000))));
    }

    // A peak whose label would sit where the held traces' legend is, at
    // the plot's top left, which is painted over the labels: the label goes
    // elsewhere, in sight.
    void labelClearOfLegend()
    {
        const QRect plot = chart->PlotArea();
        const QFontMetrics metrics(chart->font());
        // The label's own spot above its marker is the legend's first row:
        // the peak's top this far down the fixed range of 0 to 65536 counts.
        const int anchorY = plot.top() + 2 + metrics.height() + 2 + 8 + 2;
        const double top = 65536.0 * (plot.bottom() - anchorY) / plot.height();
        const Line line = lineOf({{60, 6, top - 500}}, 500);
        action(QStringLiteral("maxHold"))->trigger();
        show(line);
        show(line);
        findPeaks(true);
        QTRY_COMPARE(cornerPeaks(), QStringLiteral("1 peak"));
        // The label's green text, away from the marker over the peak's top.
        const QRect marker(QPoint(plot.left(), anchorY - 12), QPoint(plot.left() + 30, anchorY + 1));
        const QImage picture = chart->grab().toImage();
        int green = 0;
        for (int y = plot.top(); y < plot.bottom(); ++y)
            for (int x = plot.left(); x < plot.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                green += !marker.contains(x, y) && c.green() > 100 && c.red() < 60 && c.blue() < 90;
            }
        QVERIFY2(green > 10, qPrintable(QString::number(green)));
    }
};

QTEST_MAIN(tst_peaks)
#include "tst_peaks.moc"

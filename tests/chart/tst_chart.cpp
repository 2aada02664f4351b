// The chart's tools on the real widget, driven by pointer, wheel and key
// events and checked on its picture: the read-out, the rates, the
// saturation marks, copying the line, and zoom and pan; and the parts that
// find the read-out's point, count saturated pixels and make the corner's
// text, each with its own inputs.
#include "camera/UnitCameraDefs.h"
#include "main/chart/ChartCorner.h"
#include "main/chart/LineChart.h"
#include "main/chart/line/ChartAveraging.h"
#include "main/chart/line/ChartDark.h"
#include "main/chart/tools/ChartRates.h"
#include "main/chart/tools/ChartReadOut.h"
#include "main/chart/tools/ChartSaturation.h"
#include "main/chart/tools/ChartClipboard.h"
#include "main/chart/tools/ChartStatistics.h"
#include "main/view/ChartAxes.h"
#include "main/view/ReadOutBox.h"
#include "main/view/pace/RedrawPacer.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;

Line flatLine(uint16_t count) { return Line(NUMBER_OF_PIXELS, count); }

using Values = std::vector<double>;
Values valuesOf(const Line &line) { return Values(line.begin(), line.end()); }
// Pixel i holds base + i.
Values rampValues(double base)
{
    Values v(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
        v[i] = base + i;
    return v;
}

// A wheel turned by `steps` notches at `pos`.
void turnWheel(QWidget *widget, const QPoint &pos, int steps)
{
    const QPointF local(pos);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

using ColourTest = std::function<bool(const QColor &)>;
bool isRed(const QColor &c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }
bool isRing(const QColor &c) { return c.red() > 200 && c.green() > 80 && c.green() < 150 && c.blue() < 60; }
bool isGreyText(const QColor &c)
{
    return c.red() < 0x90 && qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8;
}
bool isLine(const QColor &c)
{
    return qAbs(c.red() - 0x1f) < 16 && qAbs(c.green() - 0x4e) < 16 && qAbs(c.blue() - 0xb4) < 16;
}

// The line's rates text as the rates part writes it.
QString ratesText(qint64 lines, qint64 redraws)
{
    const QLocale locale;
    return QStringLiteral("%1 lines/s   %2 redraws/s").arg(locale.toString(lines), locale.toString(redraws));
}

// Counts the paints of the object it filters.
class TPaintCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

class tst_chart : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineChart> chart;

    // Where a point of the line lies on the widget at the range on show.
    QPoint screenOf(double pixel, double count) const
    {
        const QRectF plot(chart->PlotArea());
        const TChartAxis &x = chart->AxisX(), &y = chart->AxisY();
        return QPointF(plot.left() + (pixel - x.min()) / (x.max() - x.min()) * plot.width(),
                       plot.top() + plot.height() - (count - y.min()) / (y.max() - y.min()) * plot.height())
            .toPoint();
    }
    // The pixel under a widget x at the range on show.
    double pixelAt(int x) const
    {
        const QRectF plot(chart->PlotArea());
        return chart->AxisX().min() + (x - plot.left()) / plot.width() * (chart->AxisX().max() - chart->AxisX().min());
    }

    // `line` handed over and drawn.
    void show(const Line &line) { QVERIFY(drawLine(*chart, line)); }

    // Lines handed over one after another, no redraw between them.
    void feed(const QList<int> &bases)
    {
        for (int base : bases) {
            const Line line = ramp(base);
            chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        }
    }
    QAction *action(const char *name) const { return chart->findChild<QAction *>(QString::fromLatin1(name)); }
    // The tools' state and settings, through their menu entries as a user sees and picks them.
    QAction *averagingEntry(int lines) const { return action(qPrintable(QStringLiteral("averaging%1").arg(lines))); }
    int averagingLines() const
    {
        for (int n : TLineAverage::CHOICES)
            if (averagingEntry(n)->isChecked())
                return n;
        return 0;
    }
    void setAveraging(int lines) const { averagingEntry(lines)->trigger(); }
    bool statisticsShown() const { return action("statistics")->isChecked(); }
    void setStatisticsShown(bool on) const
    {
        if (statisticsShown() != on)
            action("statistics")->trigger();
    }
    bool hasDark() const { return action("subtractDark")->isEnabled(); }
    bool darkSubtracted() const { return action("subtractDark")->isChecked(); }
    void takeDark() const { action("takeDark")->trigger(); }
    void setDarkSubtracted(bool on) const
    {
        QAction *entry = action("subtractDark");
        if (entry->isEnabled() && entry->isChecked() != on)
            entry->trigger();
    }
    // The corner's lines after the rates, which come and go with the lines.
    QString cornerAfterRates() const
    {
        QStringList lines = chart->CornerText().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.front().contains(QStringLiteral("lines/s")))
            lines.removeFirst();
        return lines.join(QLatin1Char('\n'));
    }
    QStringList copied() { return copiedText(chart.get()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QImage picture() const { return chart->grab().toImage(); }
    // A pixel of `colour` within `radius` of `at` on the chart's picture.
    bool seenNear(const QImage &image, const QPoint &at, int radius, const ColourTest &colour) const
    {
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy)
                if (image.rect().contains(at + QPoint(dx, dy)) && colour(image.pixelColor(at + QPoint(dx, dy))))
                    return true;
        return false;
    }
    bool ringAt(const QPoint &at) const { return seenNear(picture(), at, 6, isRing); }
    bool ringShown() const
    {
        const QRect plot = chart->PlotArea();
        return seenNear(picture(), plot.center(), std::max(plot.width(), plot.height()) / 2 + 1, isRing);
    }
    // The columns the corner box's text of `colour` spans on the picture, in
    // the plot's top right; an empty span when there is none.
    std::pair<int, int> cornerText(const QImage &image, const ColourTest &colour) const
    {
        const QRect plot = chart->PlotArea();
        int left = plot.right(), right = left - 1;
        for (int y = plot.top() + 1; y <= plot.top() + plot.height() / 4; ++y) {
            for (int x = plot.left() + plot.width() / 4; x <= plot.right() - 3; ++x) {
                if (colour(image.pixelColor(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return {left, right};
    }
    bool cornerShown(const QImage &image, const ColourTest &colour) const
    {
        const auto [left, right] = cornerText(image, colour);
        return right >= left;
    }

private slots:
    // The statistics' figures in a locale with a group separator.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init() { QVERIFY(openChart(chart)); }
    void cleanup() { chart.reset(); }

    // The ring sits on the nearest point of the line as drawn: a narrow
    // peak's top when the pointer is near it, the ground below it elsewhere;
    // it follows the line while lines come, and goes off the plot.
    void readOut()
    {
        Line line = flatLine(1000);
        line[700] = 40000;
        show(line);
        QVERIFY(!ringShown());

        QTest::mouseMove(chart.get(), screenOf(700, 40000) + QPoint(3, 2));
        QTRY_VERIFY(ringAt(screenOf(700, 40000)));

        const QPoint ground = screenOf(300, 1000) + QPoint(0, -3);
        QTest::mouseMove(chart.get(), ground);
        QTRY_VERIFY(ringAt(screenOf(pixelAt(ground.x()), 1000)));
        QVERIFY(!ringAt(screenOf(700, 40000)));

        // Live: the next line under the same pointer.
        line = flatLine(5000);
        line[700] = 40000;
        chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(ringAt(screenOf(pixelAt(ground.x()), 5000)));
        QVERIFY(!ringAt(screenOf(pixelAt(ground.x()), 1000)));

        QTest::mouseMove(chart.get(), QPoint(2, 2));  // off the plot
        QTRY_VERIFY(!ringShown());
        QTest::mouseMove(chart.get(), ground);
        QTRY_VERIFY(ringShown());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chart.get(), &leave);
        QVERIFY(!ringShown());
    }

    // The read-out writes its count as every number on screen is written,
    // with the locale's group separator: its text is as wide as that.
    void readOutGrouped()
    {
        Line line = flatLine(1000);
        line[700] = 40584;
        show(line);
        const QPoint marker = screenOf(700, 40584);
        QTest::mouseMove(chart.get(), marker + QPoint(2, 1));
        QTRY_VERIFY(ringAt(marker));
        const QImage image = picture();
        const QFontMetrics metrics(chart->font());
        const auto widthOf = [&](const QString &count) {
            return metrics.horizontalAdvance(QStringLiteral("pixel 700   count ") + count);
        };
        const int grouped = widthOf(QStringLiteral("40,584")), plain = widthOf(QStringLiteral("40584"));
        // The box's text, above and to the right of the point, in the labels' grey.
        int left = image.width(), right = -1;
        for (int y = marker.y() - ReadOutBox::GAP - metrics.height() - 2; y <= marker.y() - ReadOutBox::GAP; ++y)
            for (int x = marker.x() + ReadOutBox::GAP; x < marker.x() + ReadOutBox::GAP + grouped + 2 * kBoxPadding; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() < 0x90 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        const int width = right - left + 1;
        QVERIFY2(std::abs(width - grouped) < std::abs(width - plain),
                 qPrintable(QStringLiteral("%1 px: grouped %2, plain %3").arg(width).arg(grouped).arg(plain)));
    }

    // The focus, which the chart's keys need, shows as the style's focus
    // frame along the chart's edges, clear of the plot; it goes with the focus.
    void focusMark()
    {
        show(flatLine(30000));
        chart->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chart.get()));
        chart->clearFocus();
        QTRY_VERIFY(!chart->hasFocus());
        const QImage without = picture();
        chart->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(chart->hasFocus());
        const QImage with = picture();
        QRect changed;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        QVERIFY(!changed.isEmpty());
        // A frame: the edges change, the plot does not.
        QVERIFY(changed.left() <= 4 && changed.top() <= 4);
        QVERIFY(changed.right() >= with.width() - 5 && changed.bottom() >= with.height() - 5);
        const QRect plot = chart->PlotArea();
        QCOMPARE(with.copy(plot), without.copy(plot));
        // On screen, not only when grabbed: a focus change repaints (as a
        // widget does unless its focus events are overridden).
        TPaintCount paints;
        chart->installEventFilter(&paints);
        chart->clearFocus();
        QTRY_VERIFY(paints.count > 0);
        QCOMPARE(picture(), without);
        paints.count = 0;
        chart->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(paints.count > 0);
    }

    void readOutAfterMenu_data()
    {
        QTest::addColumn<QPoint>("closedAt");  // where the pointer is as the menu closes, on the chart
        QTest::addColumn<bool>("stays");
        QTest::newRow("outside the window") << QPoint(-40, 100) << false;
        QTest::newRow("on the chart, off the plot") << QPoint(3, 3) << false;
        QTest::newRow("on the plot") << QPoint(250, 150) << true;
    }

    // The menu takes the pointer while open, so the chart hears nothing of
    // where it went: as the menu closes, the read-out is where the pointer
    // is, and gone when that is not the plot.
    void readOutAfterMenu()
    {
        QFETCH(QPoint, closedAt);
        QFETCH(bool, stays);
        show(flatLine(30000));
        const QPoint ground = screenOf(1000, 30000) + QPoint(0, 3);
        QTest::mouseMove(chart.get(), ground);
        QTRY_VERIFY(ringAt(screenOf(pixelAt(ground.x()), 30000)));
        {
            // As on an X display, where the open menu holds the pointer:
            // the chart hears of neither its moves nor its leaving.
            TPointerHeld held;
            chart->installEventFilter(&held);
            chart->PopupMenu(chart->mapToGlobal(ground));
            QTRY_VERIFY(chart->Menu()->isVisible());
            QVERIFY(ringShown());
            QCursor::setPos(chart->mapToGlobal(closedAt));
            QCoreApplication::processEvents();
            chart->Menu()->hide();
            QTRY_VERIFY(!chart->Menu()->isVisible());
        }
        if (stays) {
            QTRY_VERIFY(ringAt(screenOf(pixelAt(closedAt.x()), 30000)));
            QVERIFY(!ringAt(screenOf(pixelAt(ground.x()), 30000)));
        } else {
            QTRY_VERIFY(!ringShown());
        }
    }

    void readOutPoint_data()
    {
        // Two screen pixels a pixel; count 40000 at y 600, the ground's 1000 at y 990.
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<double>("xMin");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<int>("count");
        QTest::newRow("near the peak's top") << QPoint(203, 602) << 0.0 << 100 << 40000;
        QTest::newRow("the ground beside the peak") << QPoint(190, 987) << 0.0 << 95 << 1000;
        QTest::newRow("nearer points left of the range shown") << QPoint(195, 990) << 100.0 << 101 << 1000;
        QTest::newRow("the first pixel") << QPoint(-5, 990) << 0.0 << 0 << 1000;
        QTest::newRow("the last pixel") << QPoint(2 * 2047 + 5, 990) << 0.0 << 2047 << 1000;
        QTest::newRow("beyond the last pixel") << QPoint(2 * 2047 + 11, 990) << 0.0 << -1 << 0;
    }

    // The read-out's point: the nearest on screen among the pixels shown
    // within the pick radius to either side of the pointer.
    void readOutPoint()
    {
        QFETCH(QPoint, pointer);
        QFETCH(double, xMin);
        QFETCH(int, pixel);
        QFETCH(int, count);
        std::vector<double> line(NUMBER_OF_PIXELS, 1000);
        line[100] = 40000;
        const TChartReadOut::TPoint at = TChartReadOut::Find(line, TChartMapping{0, 2, 1000, 0.01}, xMin, 2047, pointer);
        QCOMPARE(at.pixel, pixel);
        QCOMPARE(at.value, double(count));
    }

    void readOutBox_data()
    {
        // A 100 x 20 box in a 400 x 300 area at (50, 40).
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("box");
        QTest::newRow("room above and right") << QPoint(200, 200) << QRect(208, 173, 100, 20);
        QTest::newRow("at the right edge: to the left") << QPoint(400, 200) << QRect(293, 173, 100, 20);
        QTest::newRow("just fits on the right") << QPoint(342, 200) << QRect(350, 173, 100, 20);
        QTest::newRow("one too far right") << QPoint(343, 200) << QRect(236, 173, 100, 20);
        QTest::newRow("at the top: below") << QPoint(200, 60) << QRect(208, 68, 100, 20);
        QTest::newRow("just fits above") << QPoint(200, 67) << QRect(208, 40, 100, 20);
        QTest::newRow("top right corner: left and below") << QPoint(420, 45) << QRect(313, 53, 100, 20);
    }

    // The chart's and the image's read-outs are placed by this one rule.
    void readOutBox()
    {
        QFETCH(QPoint, at);
        QFETCH(QRect, box);
        QCOMPARE(ReadOutBox::Place(QSize(100, 20), at, QRect(50, 40, 400, 300)), box);
    }

    // Beside a corner box (150 x 60 at the area's top right) the box takes
    // the first of its four places that leaves the corner clear, and only
    // where none does, the place it takes with no corner.
    void readOutBoxClearOfCorner_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("box");
        QTest::newRow("away from the corner: as ever") << QPoint(100, 200) << QRect(108, 173, 100, 20);
        QTest::newRow("below the corner's left end: to the left") << QPoint(250, 110) << QRect(143, 83, 100, 20);
        QTest::newRow("below the corner: below") << QPoint(320, 105) << QRect(328, 113, 100, 20);
        QTest::newRow("no place clear: as with no corner") << QPoint(400, 60) << QRect(293, 68, 100, 20);
    }

    void readOutBoxClearOfCorner()
    {
        QFETCH(QPoint, at);
        QFETCH(QRect, box);
        const QRect corner(300, 40, 150, 60);
        QCOMPARE(ReadOutBox::Place(QSize(100, 20), at, QRect(50, 40, 400, 300), {corner}), box);
    }

    // The read-out is drawn over everything on the plot, the peaks' marks
    // and labels included: its box holds nothing but its own text.
    void readOutOverPeaks()
    {
        chart->resize(360, 260);  // the smallest window: the labels crowd the plot
        Line line = flatLine(1000);
        for (int centre = 200; centre < 2000; centre += 150)
            for (int d = -3; d <= 3; ++d)
                line[static_cast<size_t>(centre + d)] = static_cast<uint16_t>(30000 - 2000 * d * d);
        action("findPeaks")->trigger();
        show(line);
        QTest::mouseMove(chart.get(), screenOf(650, 28000) + QPoint(2, -2));
        QTRY_VERIFY(!chart->ReadOutBoxArea().isEmpty());
        const QRect box = chart->ReadOutBoxArea();
        const QImage withPeaks = picture().copy(box);
        // The same box with the peaks off: nothing of them showed through it.
        // (Compared with itself, as text may be drawn in colour fringes.)
        action("findPeaks")->trigger();
        const QImage withoutPeaks = picture().copy(box);
        QCOMPARE(chart->ReadOutBoxArea(), box);
        QVERIFY(withPeaks == withoutPeaks);
    }

    // While lines come the corner shows both rates; a second after the
    // last line they go.
    void rates()
    {
        const Line line = flatLine(2000);
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] { chart->SetCounts(line.data(), NUMBER_OF_PIXELS); });
        feed.start(2);
        QTRY_VERIFY(cornerShown(picture(), isGreyText));
        feed.stop();
        QTRY_VERIFY(!cornerShown(picture(), isGreyText));
    }

    // Many lines between two redraws: the corner's first figure counts the
    // lines, at least ten thousand a second here, not the redraws (60 a
    // second at most). Told apart by the text's width on screen.
    void lineRateOnScreen()
    {
        const Line line = flatLine(2000);
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] {
            for (int k = 0; k < 1000; ++k)
                chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        });
        feed.start(1);
        const QFontMetrics metrics(chart->font());
        const int redrawsOnly = metrics.horizontalAdvance(ratesText(99, 99));
        const int tenThousand = metrics.horizontalAdvance(ratesText(10000, 1));
        QVERIFY(tenThousand > redrawsOnly + 8);
        const auto width = [&] {
            const auto [left, right] = cornerText(picture(), isGreyText);
            return right - left + 1;
        };
        QTRY_VERIFY2(width() > (redrawsOnly + tenThousand) / 2,
                     qPrintable(QStringLiteral("%1 px, %2 px for both rates under 100").arg(width()).arg(redrawsOnly)));
    }

    void ratesPart_data()
    {
        QTest::addColumn<quint64>("lines");
        QTest::addColumn<quint64>("redraws");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("lines far above redraws") << quint64(5000) << quint64(30) << qint64(500) << ratesText(10000, 60);
        QTest::newRow("fewer lines than redraws") << quint64(10) << quint64(30) << qint64(1000) << ratesText(10, 30);
        QTest::newRow("before half a second") << quint64(5000) << quint64(30) << qint64(499) << QString();
    }

    // The rates over a window from the running totals; none once lines stop,
    // until a new window has passed.
    void ratesPart()
    {
        QFETCH(quint64, lines);
        QFETCH(quint64, redraws);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        constexpr qint64 ms = 1'000'000;
        const qint64 start = 7000 * ms;
        TChartRates rates;
        rates.Update(100, 3, start);
        QCOMPARE(rates.Text(), QString());
        rates.Update(100 + lines, 3 + redraws, start + elapsedMs * ms);
        QCOMPARE(rates.Text(), text);

        rates.Stop();
        QCOMPARE(rates.Text(), QString());
        rates.Update(200 + lines, 6 + redraws, start + 2 * elapsedMs * ms);
        QCOMPARE(rates.Text(), QString());
    }

    void saturationPart_data()
    {
        QTest::addColumn<QList<int>>("saturated");
        QTest::addColumn<QList<int>>("oneShort");  // at one count less
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << QList<int>{1200} << QString();
        QTest::newRow("the first pixel") << QList<int>{0} << QList<int>{1200} << QStringLiteral("1 pixel saturated");
        QTest::newRow("the last pixel") << QList<int>{2047} << QList<int>{1200} << QStringLiteral("1 pixel saturated");
        QTest::newRow("a run and a pixel") << QList<int>{100, 101, 102, 103, 400} << QList<int>{1200}
                                           << QStringLiteral("5 pixels saturated");
        QTest::newRow("one count short at both ends") << QList<int>{} << QList<int>{0, 2047, 1200} << QString();
    }

    static Line saturationLine(const QList<int> &saturated, const QList<int> &oneShort)
    {
        Line line = flatLine(30000);
        for (int px : oneShort)
            line[px] = MAX_COUNT - 1;
        for (int px : saturated)
            line[px] = MAX_COUNT;
        return line;
    }

    // Pixels at the largest count, and only those, are saturated, the last
    // one too; the corner says how many.
    void saturationPart()
    {
        QFETCH(QList<int>, saturated);
        QFETCH(QList<int>, oneShort);
        QFETCH(QString, text);
        TChartSaturation saturation;
        saturation.Count(saturationLine(saturated, oneShort));
        QCOMPARE(saturation.Pixels(), saturated.size());
        QCOMPARE(TChartSaturation::Text(saturation.Pixels()), text);
        QCOMPARE(TChartCorner::Text({{TChartSaturation::Text(saturation.Pixels()), true}}), text);
    }

    void saturation_data() { saturationPart_data(); }

    // Saturated pixels are marked with red bars along the top count, and the
    // corner tells of them in red.
    void saturation()
    {
        QFETCH(QList<int>, saturated);
        QFETCH(QList<int>, oneShort);
        show(saturationLine(saturated, oneShort));
        const QImage image = picture();
        for (int px : saturated)
            QVERIFY2(seenNear(image, screenOf(px, MAX_COUNT), 1, isRed), qPrintable(QString::number(px)));
        for (int px : oneShort)
            QVERIFY2(!seenNear(image, screenOf(px, MAX_COUNT), 1, isRed), qPrintable(QString::number(px)));
        QCOMPARE(cornerShown(image, isRed), !saturated.isEmpty());
    }

    void cornerText_data()
    {
        QTest::addColumn<QString>("rates");
        QTest::addColumn<int>("averaged");
        QTest::addColumn<bool>("subtracted");
        QTest::addColumn<QString>("statistics");
        QTest::addColumn<int>("saturated");
        QTest::addColumn<QString>("text");
        const QString rates = ratesText(4800, 59), stats = QStringLiteral("min 1   max 2\nmean 1.5   sd 0.5\n2 pixels");
        QTest::newRow("nothing") << QString() << 1 << false << QString() << 0 << QString();
        QTest::newRow("rates") << rates << 1 << false << QString() << 0 << rates;
        QTest::newRow("saturation") << QString() << 1 << false << QString() << 3 << QStringLiteral("3 pixels saturated");
        QTest::newRow("rates first, saturation last")
            << rates << 1 << false << QString() << 1 << rates + QStringLiteral("\n1 pixel saturated");
        QTest::newRow("a mean alone") << QString() << 4 << false << QString() << 0 << QStringLiteral("mean of 4 lines");
        QTest::newRow("dark alone") << QString() << 1 << true << QString() << 0 << QStringLiteral("dark subtracted");
        QTest::newRow("statistics alone") << QString() << 1 << false << stats << 0 << stats;
        QTest::newRow("everything, in order")
            << rates << 256 << true << stats << 2
            << rates + QStringLiteral("\nmean of 256 lines\ndark subtracted\n") + stats +
                   QStringLiteral("\n2 pixels saturated");
    }

    void cornerText()
    {
        QFETCH(QString, rates);
        QFETCH(int, averaged);
        QFETCH(bool, subtracted);
        QFETCH(QString, statistics);
        QFETCH(int, saturated);
        QFETCH(QString, text);
        // The tools' parts, in the order of the chart's list.
        const TCornerLines lines{{rates},
                                 {TChartAveraging::Text(averaged)},
                                 {TChartDark::Text(subtracted)},
                                 {statistics},
                                 {TChartSaturation::Text(saturated), true}};
        QCOMPARE(TChartCorner::Text(lines), text);
    }

    void cornerFitsItsText_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("ratio");
        for (const QString &family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")})
            for (qreal ratio : {1.0, 1.5, 2.0})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(family).arg(ratio))) << family << ratio;
    }

    // The corner's box is as wide and as high as its longest texts need in
    // whatever font the chart has, at the display's pixel ratio: every
    // letter lies inside the box, clear of its edges.
    void cornerFitsItsText()
    {
        QFETCH(QString, family);
        QFETCH(qreal, ratio);
        QFont font(family);
        font.setPixelSize(11);
        if (QFontInfo(font).family() != family)
            QSKIP("font not installed");
        const TCornerLines lines{{QStringLiteral("99,999 lines/s   999 redraws/s")},
                                 {TChartAveraging::Text(256)},
                                 {TChartDark::Text(true)},
                                 {QStringLiteral("min -65,535.00   max 65,535.00\nmean -65,535.00   sd 65,535.00\n"
                                                 "2,048 pixels")},
                                 {TChartSaturation::Text(2048), true}};
        // A plot with room to spare, and one too low for the rows' usual
        // spacing: the box then stays within it, its rows closer together.
        const int rowHeight = QFontMetrics(font).height();
        for (const int plotHeight : {200, 7 * rowHeight + 6}) {
            const QColor outside(0, 255, 0);
            QImage canvas(QSize(600, plotHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(outside);
            TChartCorner corner;
            {
                QPainter p(&canvas);
                corner.Paint(p, lines, QRect(0, 0, 600, plotHeight), font, ratio);
            }
            QRect box, ink;
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x) {
                    const QColor c = canvas.pixelColor(x, y);
                    if (c == outside)
                        continue;
                    box |= QRect(x, y, 1, 1);
                    if (c != kBoxColor)
                        ink |= QRect(x, y, 1, 1);
                }
            QVERIFY(!ink.isEmpty());
            QVERIFY2(box.bottom() < canvas.height() - 1, qPrintable(QStringLiteral("box to row %1 of %2")
                                                                        .arg(box.bottom()).arg(canvas.height())));
            const QRect inside = box.adjusted(1, 1, -1, -1);
            QVERIFY2(inside.contains(ink), qPrintable(QStringLiteral("box %1,%2 %3x%4, letters %5,%6 %7x%8")
                                                            .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                            .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
            // Seven rows of letters: none cut at the bottom.
            int rows = 0;
            bool inRow = false;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                bool any = false;
                for (int x = box.left(); x <= box.right() && !any; ++x)
                    any = canvas.pixelColor(x, y) != kBoxColor;
                rows += any && !inRow;
                inRow = any;
            }
            QCOMPARE(rows, 7);
        }
    }

    // A plain line: one screen pixel thick on a flat line, no point markers,
    // on the screen row whose span holds its count. The plot's height, and
    // with it the fraction of a row where the count lies, follows the font's
    // metrics: a range of heights stands for the fonts one may have.
    void plainLine()
    {
        show(flatLine(30000));
        for (int height = 360; height < 380; ++height) {
            chart->resize(chart->width(), height);
            QTRY_COMPARE(chart->height(), height);
            const QImage image = picture();
            const QRect plot = chart->PlotArea();
            for (int x = plot.left() + 2; x < plot.right() - 2; ++x) {
                int rows = 0;
                for (int y = plot.top(); y <= plot.bottom(); ++y)
                    rows += isLine(image.pixelColor(x, y));
                QVERIFY2(rows == 1, qPrintable(QStringLiteral("column %1: %2 rows").arg(x).arg(rows)));
            }
            const QRectF exact(plot);
            const double y = exact.top() + exact.height() * (1 - 30000 / (chart->AxisY().max() - chart->AxisY().min()));
            const int x = screenOf(1000, 30000).x();
            int row = -1;
            for (int r = plot.top(); r <= plot.bottom(); ++r)
                if (isLine(image.pixelColor(x, r)))
                    row = r;
            QVERIFY2(row <= y + 1e-9 && y < row + 1 + 1e-9,
                     qPrintable(QStringLiteral("height %1: row %2 for y %3").arg(height).arg(row).arg(y)));
        }
    }

    // Ctrl+C puts the line on screen on the clipboard, ready for a spreadsheet.
    void copy()
    {
        Line line(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[i] = static_cast<uint16_t>(i * 31);
        show(line);
        const QStringList rows = copiedText(chart.get()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), NUMBER_OF_PIXELS + 1);
        QCOMPARE(rows[0], QStringLiteral("Pixel\tCounts"));
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            QCOMPARE(rows[i + 1], QStringLiteral("%1\t%2").arg(i).arg(i * 31));
    }

    // The copied text byte for byte: every row has a cell for every column,
    // an empty one past a shorter column's end, and every value one number
    // of decimals.
    void copyColumns_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 0 << QStringLiteral("Pixel\tCounts\tA\tB\n0\t1\t5\t8\n1\t-2\t6\t\n2\t3\t7\t\n");
        QTest::newRow("quarters") << 2
                                  << QStringLiteral("Pixel\tCounts\tA\tB\n0\t1.00\t5.00\t8.00\n1\t-2.00\t6.00\t\n"
                                                    "2\t3.00\t7.00\t\n");
    }
    void copyColumns()
    {
        QFETCH(int, decimals);
        const TLineColumns columns{{QStringLiteral("A"), {5, 6, 7}}, {QStringLiteral("B"), {8}}};
        QTEST(TChartClipboard::LineAsText({1, -2, 3}, columns, decimals), "text");
    }

    void wheelZoom_data()
    {
        QTest::addColumn<double>("share");  // of the plot's width, where the pointer is
        QTest::newRow("left edge") << 0.0;
        QTest::newRow("a third") << 1.0 / 3;
        QTest::newRow("right edge") << 1.0;
    }

    // The wheel zooms the pixel axis around the pointer; the counts stay.
    void wheelZoom()
    {
        QFETCH(double, share);
        const QRect plot = chart->PlotArea();
        const QPoint at(plot.left() + static_cast<int>(share * (plot.width() - 1)), plot.center().y());
        const double under = pixelAt(at.x());
        turnWheel(chart.get(), at, 3);
        const double span = chart->AxisX().max() - chart->AxisX().min();
        QVERIFY2(span < 0.6 * 2047 && span > 0.4 * 2047, qPrintable(QString::number(span)));
        QVERIFY2(qAbs(pixelAt(at.x()) - under) < 0.5, qPrintable(QString::number(pixelAt(at.x()))));
        QCOMPARE(chart->AxisY().min(), 0.0);
        QCOMPARE(chart->AxisY().max(), 65536.0);

        turnWheel(chart.get(), at, -10);  // out past the full range: stops there
        QCOMPARE(chart->AxisX().min(), 0.0);
        QCOMPARE(chart->AxisX().max(), 2047.0);
    }

    void pan_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("middle button") << Qt::MiddleButton << Qt::KeyboardModifiers();
        QTest::newRow("Shift and left button") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    // A drag moves the range with the pointer and keeps its span; it stops
    // at the fixed range's ends, and the reset returns to the full range.
    void pan()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const QRect plot = chart->PlotArea();
        turnWheel(chart.get(), plot.center(), 4);
        const double min = chart->AxisX().min(), span = chart->AxisX().max() - min;
        const double perPixel = span / plot.width();

        const QPoint from = plot.center(), to = from + QPoint(-40, 0);
        QTest::mousePress(chart.get(), button, modifiers, from);
        QTest::mouseMove(chart.get(), from + QPoint(-20, 0));
        QTest::mouseMove(chart.get(), to);
        QTest::mouseRelease(chart.get(), button, modifiers, to);
        QVERIFY2(qAbs(chart->AxisX().min() - (min + 40 * perPixel)) < 1e-6, qPrintable(QString::number(chart->AxisX().min())));
        QCOMPARE(chart->AxisX().max() - chart->AxisX().min(), span);
        QCOMPARE(chart->AxisY().max(), 65536.0);  // at the full count range there is nowhere to go

        // Far to the right: stops at the end.
        QTest::mousePress(chart.get(), button, modifiers, from);
        QTest::mouseMove(chart.get(), QPoint(plot.left(), from.y()));
        for (int i = 0; i < 8; ++i) {
            QTest::mouseRelease(chart.get(), button, modifiers, QPoint(plot.left(), from.y()));
            QTest::mousePress(chart.get(), button, modifiers, QPoint(plot.right(), from.y()));
            QTest::mouseMove(chart.get(), QPoint(plot.left(), from.y()));
        }
        QTest::mouseRelease(chart.get(), button, modifiers, QPoint(plot.left(), from.y()));
        QCOMPARE(chart->AxisX().max(), 2047.0);
        QCOMPARE(chart->AxisX().max() - chart->AxisX().min(), span);

        doubleClick(chart.get(), plot.center());
        QCOMPARE(chart->AxisX().min(), 0.0);
        QCOMPARE(chart->AxisX().max(), 2047.0);
    }

    void wheelOutsidePlot_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<int>("steps");
        QTest::newRow("left of the plot, in") << true << 1;
        QTest::newRow("left of the plot, out") << true << -1;
        QTest::newRow("right of the plot, in") << false << 1;
        QTest::newRow("right of the plot, out") << false << -1;
    }

    // The pointer beside the plot zooms around the range's edge on its side:
    // that edge stays, and the range stays within the fixed one.
    void wheelOutsidePlot()
    {
        QFETCH(bool, left);
        QFETCH(int, steps);
        const QRect plot = chart->PlotArea();
        turnWheel(chart.get(), plot.center(), 3);
        const double min = chart->AxisX().min(), max = chart->AxisX().max();
        const QPoint beside(left ? plot.left() / 2 : (plot.right() + chart->width()) / 2, plot.center().y());
        turnWheel(chart.get(), beside, steps);
        const double span = (max - min) * std::pow(0.8, steps);
        QVERIFY2(qAbs(chart->AxisX().max() - chart->AxisX().min() - span) < 1e-6,
                 qPrintable(QString::number(chart->AxisX().max() - chart->AxisX().min())));
        QVERIFY2(qAbs((left ? chart->AxisX().min() : chart->AxisX().max()) - (left ? min : max)) < 1e-6,
                 qPrintable(QStringLiteral("%1..%2").arg(chart->AxisX().min()).arg(chart->AxisX().max())));
        QVERIFY(chart->AxisX().min() >= 0 && chart->AxisX().max() <= 2047);
    }

    // A short or narrow plot labels fewer ticks rather than labels over
    // each other: each step doubled until they are `room` px apart. Ticks
    // lie within the range on show, from the first multiple of the step in it.
    void ticksApart_data()
    {
        QTest::addColumn<bool>("counts");
        QTest::addColumn<double>("lo");  // the range on show; below 0: a dark's
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("length");  // the plot's, px
        QTest::addColumn<QList<double>>("ticks");
        QTest::newRow("counts, tall") << true << 0.0 << 65536.0 << 300 << QList<double>{0, 16384, 32768, 49152, 65536};
        QTest::newRow("counts, 40 px") << true << 0.0 << 65536.0 << 40 << QList<double>{0, 32768, 65536};
        QTest::newRow("counts, 20 px") << true << 0.0 << 65536.0 << 20 << QList<double>{0, 65536};
        QTest::newRow("counts, 10 px") << true << 0.0 << 65536.0 << 10 << QList<double>{0};
        QTest::newRow("dark, 60 px") << true << -65536.0 << 65536.0 << 60 << QList<double>{-65536, 0, 65536};
        QTest::newRow("pixels, wide") << false << 0.0 << 2047.0 << 400
                                      << QList<double>{0, 256, 512, 768, 1024, 1280, 1536, 1792};
        QTest::newRow("pixels, narrow") << false << 0.0 << 2047.0 << 200 << QList<double>{0, 512, 1024, 1536};
        QTest::newRow("pixels zoomed between ticks") << false << 100.0 << 1100.0 << 400
                                                     << QList<double>{128, 256, 384, 512, 640, 768, 896, 1024};
        QTest::newRow("counts zoomed between ticks") << true << 1000.0 << 9000.0 << 300
                                                     << QList<double>{1024, 2048, 3072, 4096, 5120, 6144, 7168, 8192};
        QTest::newRow("dark zoomed between ticks") << true << -9000.0 << -1000.0 << 300
                                                   << QList<double>{-8192, -7168, -6144, -5120, -4096, -3072, -2048, -1024};
        QTest::newRow("no room at all") << true << 0.0 << 65536.0 << 0 << QList<double>{0};
    }
    void ticksApart()
    {
        QFETCH(bool, counts);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, length);
        QFETCH(QList<double>, ticks);
        TChartAxis axis = counts ? chart->AxisY() : chart->AxisX();
        if (lo < 0)
            axis.SetFullMin(-65536);
        axis.Show(lo, hi);
        QCOMPARE(axis.min(), lo);
        QCOMPARE(axis.max(), hi);
        const int room = counts ? 16 : 40;
        const std::vector<double> got = ChartAxes::Ticks(axis, length / (axis.max() - axis.min()), room);
        QCOMPARE(QList<double>(got.begin(), got.end()), ticks);
    }

    // Tick labels follow the one rule for numbers on screen: a quantity in
    // the locale, with its group separator and decimal sign; a pixel, a
    // place on the axis, without a separator.
    void tickLabels_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
        QTest::newRow("counts") << english << "counts" << 65536.0 << "65,536";
        QTest::newRow("counts, German") << german << "counts" << 49152.0 << "49.152";
        QTest::newRow("pixels") << english << "pixels" << 1792.0 << "1792";
        QTest::newRow("pixels, German") << german << "pixels" << 1024.0 << "1024";
        QTest::newRow("absorbance, German") << german << "absorbance" << 0.5 << "0,5";
        QTest::newRow("lines ago") << english << "lines ago" << -7168.0 << "7,168";
        QTest::newRow("lines ago, newest") << english << "lines ago" << -0.0 << "0";
    }
    void tickLabels()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, axis);
        QFETCH(double, value);
        QFETCH(QString, label);
        QLocale::setDefault(locale);
        TChartAxis shown = axis == "pixels" ? chart->AxisX() : chart->AxisY();
        if (axis == "absorbance") {
            ChartAxes::SetQuantity(shown, TLineQuantity::Absorbance());
            shown.Show(0, 1);
        } else if (axis == "lines ago") {
            shown = TChartAxis(QStringLiteral("Lines ago"), 0, 1024, 8);
            shown.SetFullMin(-8192);
            shown.Show(-8192, 0);
            shown.SetLabelsNegated(true);
        }
        const QString got = ChartAxes::TickLabel(shown, value);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(got, label);
    }

    // Every grid line one device pixel wide at any scale factor: at 150 %
    // a logical pixel's pen came out 1 and 2 device pixels wide by turns.
    void gridOnDevicePixels_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << qreal(1);
        QTest::newRow("125 %") << qreal(1.25);
        QTest::newRow("150 %") << qreal(1.5);
        QTest::newRow("175 %") << qreal(1.75);
        QTest::newRow("200 %") << qreal(2);
    }
    void gridOnDevicePixels()
    {
        QFETCH(qreal, ratio);
        const QRect plot(60, 20, 523, 331);
        const QImage picture = ChartAxes::Picture(QSize(620, 400), ratio, Qt::white, chart->font(), plot,
                                                  chart->AxisX(), chart->AxisY())
                                   .toImage();
        // The plot's inside in device pixels; its own edges are lines too.
        const int left = int(std::ceil((plot.left() + 2) * ratio)), right = int((plot.right() - 2) * ratio);
        const int top = int(std::ceil((plot.top() + 2) * ratio)), bottom = int((plot.bottom() - 2) * ratio);
        const auto inked = [&picture](int x, int y) { return picture.pixel(x, y) != qRgb(255, 255, 255); };
        // Across a row between the horizontal lines, and down a column
        // between the vertical ones: runs of ink, each one pixel long.
        const auto runs = [](const std::function<bool(int)> &ink, int from, int to) {
            QList<int> lengths;
            for (int i = from, n = 0; i <= to + 1; ++i) {
                if (i <= to && ink(i)) {
                    ++n;
                } else if (n > 0) {
                    lengths.append(n);
                    n = 0;
                }
            }
            return lengths;
        };
        const auto isLine = [&](int y) { return inked(left, y) && inked(right, y); };
        int row = top;
        while (row <= bottom && isLine(row))
            ++row;
        QVERIFY(row <= bottom);
        const QList<int> columns = runs([&](int x) { return inked(x, row); }, left, right);
        const QList<int> rows = runs(isLine, top, bottom);
        QVERIFY2(columns.size() >= 3 && rows.size() >= 3,
                 qPrintable(QStringLiteral("%1 vertical, %2 horizontal lines").arg(columns.size()).arg(rows.size())));
        QCOMPARE(columns, QList<int>(columns.size(), 1));
        QCOMPARE(rows, QList<int>(rows.size(), 1));
    }

    // Requests merge into the redraw that is due, and those made as a
    // redraw runs (lines that keep coming) wait out the interval since it:
    // however fast requests come, redraws stay an interval apart. Measured
    // from redraw to redraw, which a busy machine can only move further apart.
    void redrawPacer()
    {
        constexpr int kRedraws = 4;
        int redraws = 0;
        qint64 closestMs = TRedrawPacer::INTERVAL_MS * 100;
        QElapsedTimer sinceRedraw;
        TRedrawPacer *paced = nullptr;
        TRedrawPacer pacer([&] {
            if (redraws++ > 0)
                closestMs = std::min(closestMs, sinceRedraw.elapsed());
            sinceRedraw.start();
            if (redraws < kRedraws) {
                paced->Request();
                paced->Request();
            }
        });
        paced = &pacer;
        pacer.Request();
        pacer.Request();
        QTRY_COMPARE(redraws, kRedraws);
        QCoreApplication::processEvents();
        QCOMPARE(redraws, kRedraws);
        // The timer's whole milliseconds, read against this clock's.
        QVERIFY2(closestMs >= TRedrawPacer::INTERVAL_MS - 1, qPrintable(QStringLiteral("%1 ms apart").arg(closestMs)));
    }

    void bandZoom_data()
    {
        QTest::addColumn<QPoint>("from");  // from the plot's top left
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("a band") << QPoint(100, 50) << QPoint(200, 150) << true;
        QTest::newRow("dragged up and left") << QPoint(200, 150) << QPoint(100, 50) << true;
        QTest::newRow("a click") << QPoint(100, 50) << QPoint(100, 50) << false;
        QTest::newRow("thin across") << QPoint(100, 50) << QPoint(300, 51) << false;
        QTest::newRow("thin down") << QPoint(100, 50) << QPoint(101, 250) << false;
        QTest::newRow("pressed left of the plot") << QPoint(-20, 50) << QPoint(200, 150) << false;
        QTest::newRow("pressed below the plot") << QPoint(100, -1) << QPoint(200, 150) << false;
    }

    // A left drag over the plot zooms both axes into its band; a drag of a
    // few pixels either way is a click, and a press beside the plot starts
    // no band.
    void bandZoom()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(bool, zooms);
        const QRect plot = chart->PlotArea();
        // Rows below 0 in y count from the plot's bottom: beside it, under it.
        const auto at = [&](QPoint p) {
            return QPoint(plot.left() + p.x(), p.y() < 0 ? plot.bottom() + 1 - p.y() : plot.top() + p.y());
        };
        QVERIFY(plot.contains(at(to)));
        QVERIFY(plot.contains(at(from)) == (from.x() >= 0 && from.y() >= 0));
        const QRect band = QRect(at(from), at(to)).normalized();
        const double left = pixelAt(band.left()), right = pixelAt(band.right());
        const double slack = 2 * 2047.0 / plot.width();  // two columns of the screen
        QTest::mousePress(chart.get(), Qt::LeftButton, {}, at(from));
        QTest::mouseMove(chart.get(), (at(from) + at(to)) / 2);
        QTest::mouseMove(chart.get(), at(to));
        QTest::mouseRelease(chart.get(), Qt::LeftButton, {}, at(to));
        const bool zoomed = chart->AxisX().min() > 0 || chart->AxisX().max() < 2047 || chart->AxisY().min() > 0 ||
                            chart->AxisY().max() < 65536;
        QCOMPARE(zoomed, zooms);
        if (zooms) {
            QVERIFY2(qAbs(chart->AxisX().min() - left) < slack && qAbs(chart->AxisX().max() - right) < slack,
                     qPrintable(QStringLiteral("%1..%2 against %3..%4")
                                    .arg(chart->AxisX().min()).arg(chart->AxisX().max()).arg(left).arg(right)));
            QVERIFY(chart->AxisY().max() < 65536);
        }
    }

    // A zoomed range stays while lines come; the tools work on it too.
    void readOutWhenZoomed()
    {
        Line line(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[i] = static_cast<uint16_t>(10 * i);
        show(line);
        turnWheel(chart.get(), chart->PlotArea().center(), 10);
        const double min = chart->AxisX().min();
        QTest::mouseMove(chart.get(), screenOf(1030, 10300));
        QTRY_VERIFY(ringAt(screenOf(1030, 10300)));
        line[1030] = 10340;
        show(line);
        QVERIFY(ringAt(screenOf(1030, 10340)));
        QCOMPARE(chart->AxisX().min(), min);
    }

    // The figures themselves are the data's (tst_linefigures); with no whole
    // pixel on show there is nothing to say.
    void statisticsOfNoPixel()
    {
        QCOMPARE(TChartStatistics::Text(TLineStatistics::Of(rampValues(0), 10.2, 10.8), TLineQuantity::Counts(0, false)),
                 QString());
    }

    void statistics_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<double>("xMin");  // the pixel range shown
        QTest::addColumn<double>("xMax");
        QTest::addColumn<QString>("text");
        Line saturated = flatLine(30000);
        saturated[1500] = MAX_COUNT;
        QTest::newRow("flat") << flatLine(1234) << 0.0 << 2047.0
                              << QStringLiteral("min 1,234   max 1,234\nmean 1,234.0   sd 0.0\n2,048 pixels");
        QTest::newRow("ramp") << ramp(0) << 0.0 << 2047.0
                              << QStringLiteral("min 0   max 2,047\nmean 1,023.5   sd 591.2\n2,048 pixels");
        QTest::newRow("zoomed") << ramp(0) << 99.5 << 199.5
                                << QStringLiteral("min 100   max 199\nmean 149.5   sd 28.9\n100 pixels");
        QTest::newRow("a saturated pixel, and the saturation after")
            << saturated << 0.0 << 2047.0
            << QStringLiteral("min 30,000   max 65,535\nmean 30,017.4   sd 785.0\n2,048 pixels\n1 pixel saturated");
    }

    // Hidden at start-up; S shows them in the corner, over the range on
    // show, in the user's locale; they follow the lines; S hides them.
    void statistics()
    {
        QFETCH(Line, line);
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(QString, text);
        QVERIFY(!statisticsShown());
        chart->ShowPixelRange(xMin, xMax);
        show(line);
        QVERIFY(!cornerAfterRates().contains(QStringLiteral("min")));
        chart->setFocus();
        QTest::keyClick(chart.get(), Qt::Key_S);
        QVERIFY(statisticsShown());
        QTRY_COMPARE(cornerAfterRates(), text);
        const Line next = flatLine(7);
        show(next);
        QTRY_COMPARE(cornerAfterRates(),
                     QStringLiteral("min 7   max 7\nmean 7.0   sd 0.0\n%1 pixels").arg(QLocale().toString(
                         static_cast<int>(std::floor(xMax) - std::ceil(xMin) + 1))));
        QTest::keyClick(chart.get(), Qt::Key_S);
        QVERIFY(!statisticsShown());
        QTRY_COMPARE(cornerAfterRates(), QString());
    }

    void averaging_data()
    {
        QTest::addColumn<int>("lines");      // N
        QTest::addColumn<int>("before");     // the base of the line shown before N is set
        QTest::addColumn<QList<int>>("fed"); // the bases of the ramps fed after, no redraw between
        QTest::addColumn<double>("mean");    // the drawn line's base
        QTest::addColumn<QString>("copiedFirst");
        QList<int> upTo300;
        for (int k = 1; k <= 300; ++k)
            upTo300 << k;
        QTest::newRow("1: the newest line") << 1 << 100 << QList<int>{200, 300} << 300.0 << QStringLiteral("0\t300");
        QTest::newRow("4: the last four of six") << 4 << 100 << QList<int>{200, 300, 400, 500, 601} << 450.25
                                                 << QStringLiteral("0\t450.25");
        QTest::newRow("4: the two lines there are") << 4 << 100 << QList<int>{301} << 200.5
                                                    << QStringLiteral("0\t200.50");
        QTest::newRow("256: past the ring's end") << 256 << 0 << upTo300 << 172.5 << QStringLiteral("0\t172.5000");
    }

    // The running mean of the last N lines, every line entering it, also
    // those that no redraw shows; the copy gives what is drawn, the corner
    // says how many lines the mean is over.
    void averaging()
    {
        QFETCH(int, lines);
        QFETCH(int, before);
        QFETCH(QList<int>, fed);
        QFETCH(double, mean);
        QFETCH(QString, copiedFirst);
        QCOMPARE(averagingLines(), 1);
        show(ramp(before));
        setAveraging(lines);
        QCOMPARE(averagingLines(), lines);
        feed(fed);
        QTRY_COMPARE(chart->DrawnLine(), rampValues(mean));
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts"));
        QCOMPARE(rows.value(1), copiedFirst);
        QCOMPARE(chart->CornerText().contains(QStringLiteral("mean of %1 lines").arg(lines)), lines > 1);
    }

    // A new N takes effect at once, the mean rebuilt from the lines held;
    // back from 1 it starts at the newest line.
    void averagingChange()
    {
        show(ramp(0));
        setAveraging(16);
        QList<int> bases;
        for (int k = 1; k <= 20; ++k)
            bases << k;
        feed(bases);  // held: 0..20
        QTRY_COMPARE(chart->DrawnLine(), rampValues(12.5));  // 5..20
        const struct {
            int lines;
            double mean;
        } steps[] = {{4, 18.5}, {64, 10}, {16, 12.5}, {1, 20}, {4, 20}};
        for (const auto &step : steps) {
            setAveraging(step.lines);
            QTRY_COMPARE(chart->DrawnLine(), rampValues(step.mean));
        }
        feed({24});
        QTRY_COMPARE(chart->DrawnLine(), rampValues(22));
    }

    void dark_data()
    {
        QTest::addColumn<int>("lines");  // averaging
        QTest::addColumn<QList<int>>("darks");  // the flat lines fed before the dark is taken
        QTest::addColumn<double>("dark");
        QTest::newRow("a line") << 1 << QList<int>{900, 1000} << 1000.0;
        QTest::newRow("the mean of four") << 4 << QList<int>{900, 1000, 1100, 1200} << 1050.0;
    }

    // The dark is the line drawn when it is taken; subtracted, a value below
    // zero shows on screen, in the read-out's range and in the copy; the count
    // axis then reaches below 0, and back when subtraction ends.
    void dark()
    {
        QFETCH(int, lines);
        QFETCH(QList<int>, darks);
        QFETCH(double, dark);
        setAveraging(lines);
        for (int count : darks) {
            const Line line = flatLine(static_cast<uint16_t>(count));
            chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        }
        QTRY_COMPARE(chart->DrawnLine(), Values(NUMBER_OF_PIXELS, dark));
        chart->setFocus();
        QTest::keyClick(chart.get(), Qt::Key_D, Qt::ShiftModifier);  // no dark yet: nothing to subtract
        QVERIFY(!darkSubtracted());
        QTest::keyClick(chart.get(), Qt::Key_D);
        QVERIFY(hasDark());
        setAveraging(1);

        Line line = flatLine(static_cast<uint16_t>(dark + 300));
        line[700] = 200;
        show(line);
        QTest::keyClick(chart.get(), Qt::Key_D, Qt::ShiftModifier);
        QVERIFY(darkSubtracted());
        Values expected(NUMBER_OF_PIXELS, 300);
        expected[700] = 200 - dark;
        QTRY_COMPARE(chart->DrawnLine(), expected);
        QCOMPARE(chart->AxisY().min(), -65536.0);
        QCOMPARE(chart->AxisY().max(), 65536.0);
        QVERIFY(chart->CornerText().contains(QStringLiteral("dark subtracted")));
        QTRY_VERIFY(seenNear(picture(), screenOf(700, 200 - dark), 1, isLine));
        QVERIFY(seenNear(picture(), screenOf(300, 300), 1, isLine));
        // A dark that was a mean of four: its quarters' two decimals.
        QCOMPARE(copied().value(701), QStringLiteral("700\t%1").arg(200 - dark, 0, 'f', lines == 4 ? 2 : 0));

        // A zoom stays within the new fixed range; Home shows all of it.
        chart->ShowPixelRange(600, 800);
        QTest::keyClick(chart.get(), Qt::Key_Home);
        QCOMPARE(chart->AxisY().min(), -65536.0);

        QTest::keyClick(chart.get(), Qt::Key_D, Qt::ShiftModifier);
        QVERIFY(!darkSubtracted());
        QVERIFY(hasDark());
        QTRY_COMPARE(chart->DrawnLine(), valuesOf(line));
        QCOMPARE(chart->AxisY().min(), 0.0);
        QVERIFY(!chart->CornerText().contains(QStringLiteral("dark subtracted")));

        // A new dark replaces the old one.
        QTest::keyClick(chart.get(), Qt::Key_D);
        QTest::keyClick(chart.get(), Qt::Key_D, Qt::ShiftModifier);
        QTRY_COMPARE(chart->DrawnLine(), Values(NUMBER_OF_PIXELS, 0));

        chart->ForgetCamera();
        QVERIFY(!hasDark());
        QVERIFY(!darkSubtracted());
        QCOMPARE(chart->AxisY().min(), 0.0);
        QVERIFY(!action("subtractDark")->isEnabled());
        QTRY_COMPARE(chart->DrawnLine(), valuesOf(line));
    }

    void fit_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<double>("xMin");  // the pixel range shown
        QTest::addColumn<double>("xMax");
        QTest::addColumn<bool>("subtracted");  // less a dark of 2,000
        QTest::addColumn<double>("yMin");
        QTest::addColumn<double>("yMax");
        Line peak = flatLine(1000);
        peak[1500] = 41000;
        QTest::newRow("flat: the smallest span around it") << flatLine(1000) << 0.0 << 2047.0 << false << 996.0
                                                           << 1004.0;
        QTest::newRow("a peak, 5 % to either side, kept above 0") << peak << 0.0 << 2047.0 << false << 0.0 << 44000.0;
        QTest::newRow("the peak outside the range shown") << peak << 0.0 << 1000.0 << false << 996.0 << 1004.0;
        QTest::newRow("a ramp zoomed") << ramp(100) << 100.0 << 300.0 << false << 190.0 << 410.0;
        QTest::newRow("below zero, less the dark") << ramp(0) << 0.0 << 1000.0 << true << -2050.0 << -950.0;
        Line high = flatLine(MAX_COUNT);
        high[0] = 60000;
        QTest::newRow("kept below the top") << high << 0.0 << 2047.0 << false << 59447.5 << 65536.0;
    }

    // F fits the counts to the line on show, as a zoom: lines that come
    // keep the range, and Home goes back to the fixed ranges.
    void fit()
    {
        QFETCH(Line, line);
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(bool, subtracted);
        QFETCH(double, yMin);
        QFETCH(double, yMax);
        if (subtracted) {
            show(flatLine(2000));
            takeDark();
            setDarkSubtracted(true);
        }
        chart->ShowPixelRange(xMin, xMax);
        show(line);
        QCOMPARE(chart->DrawnLine().size(), line.size());
        chart->setFocus();
        QTest::keyClick(chart.get(), Qt::Key_F);
        QVERIFY2(qAbs(chart->AxisY().min() - yMin) < 1e-6, qPrintable(QString::number(chart->AxisY().min())));
        QVERIFY2(qAbs(chart->AxisY().max() - yMax) < 1e-6, qPrintable(QString::number(chart->AxisY().max())));
        QCOMPARE(chart->AxisX().min(), xMin);
        QCOMPARE(chart->AxisX().max(), xMax);

        show(flatLine(30000));
        QVERIFY2(qAbs(chart->AxisY().min() - yMin) < 1e-6, qPrintable(QString::number(chart->AxisY().min())));

        QTest::keyClick(chart.get(), Qt::Key_Home);
        QCOMPARE(chart->AxisX().min(), 0.0);
        QCOMPARE(chart->AxisX().max(), 2047.0);
        QCOMPARE(chart->AxisY().min(), subtracted ? -65536.0 : 0.0);
        QCOMPARE(chart->AxisY().max(), 65536.0);
    }

    void menu_data()
    {
        QTest::addColumn<QKeySequence>("keys");       // pressed on the focused chart
        QTest::addColumn<QStringList>("entries");     // or these entries chosen in the menu instead
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<int>("averaging");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("subtracted");
        const auto both = [](const char *name, const QKeySequence &keys, const QStringList &entries, bool statistics,
                             int averaging, bool dark, bool subtracted) {
            QTest::newRow(qPrintable(QStringLiteral("%1, keys").arg(QLatin1String(name))))
                << keys << QStringList() << statistics << averaging << dark << subtracted;
            QTest::newRow(qPrintable(QStringLiteral("%1, menu").arg(QLatin1String(name))))
                << QKeySequence() << entries << statistics << averaging << dark << subtracted;
        };
        both("statistics", QKeySequence(Qt::Key_S), {QStringLiteral("Statistics")}, true, 1, false, false);
        both("statistics twice", QKeySequence(QKeyCombination(Qt::Key_S), QKeyCombination(Qt::Key_S)),
             {QStringLiteral("Statistics"), QStringLiteral("Statistics")}, false, 1, false, false);
        both("4 lines", QKeySequence(Qt::CTRL | Qt::Key_2), {QStringLiteral("4 lines")}, false, 4, false, false);
        both("256 lines, then 16", QKeySequence(Qt::CTRL | Qt::Key_5, Qt::CTRL | Qt::Key_3),
             {QStringLiteral("256 lines"), QStringLiteral("16 lines")}, false, 16, false, false);
        both("64 lines, then 1", QKeySequence(Qt::CTRL | Qt::Key_4, Qt::CTRL | Qt::Key_1),
             {QStringLiteral("64 lines"), QStringLiteral("1 line")}, false, 1, false, false);
        both("take dark", QKeySequence(Qt::Key_D), {QStringLiteral("Take dark")}, false, 1, true, false);
        both("take and subtract", QKeySequence(QKeyCombination(Qt::Key_D), Qt::SHIFT | Qt::Key_D),
             {QStringLiteral("Take dark"), QStringLiteral("Subtract dark")}, false, 1, true, true);
        both("subtract without a dark", QKeySequence(Qt::SHIFT | Qt::Key_D), {QStringLiteral("Subtract dark")},
             false, 1, false, false);
    }

    // Each entry's key and the entry itself do the same, and the menu's
    // checks follow the chart's state whichever was used.
    void menu()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QStringList, entries);
        QFETCH(bool, statistics);
        QFETCH(int, averaging);
        QFETCH(bool, dark);
        QFETCH(bool, subtracted);
        show(flatLine(1000));
        chart->setFocus();
        QTest::keySequence(chart.get(), keys);
        for (const QString &entry : entries) {
            QList<QAction *> found;
            for (QAction *a : chart->findChildren<QAction *>())
                if (a->text() == entry && a->isEnabled())
                    found << a;
            QVERIFY2(found.size() <= 1, qPrintable(entry));
            if (!found.isEmpty())
                found.front()->trigger();
        }
        QCOMPARE(statisticsShown(), statistics);
        QCOMPARE(averagingLines(), averaging);
        QCOMPARE(hasDark(), dark);
        QCOMPARE(darkSubtracted(), subtracted);
        QCOMPARE(action("statistics")->isChecked(), statistics);
        for (int n : TLineAverage::CHOICES)
            QCOMPARE(action(qPrintable(QStringLiteral("averaging%1").arg(n)))->isChecked(), n == averaging);
        QCOMPARE(action("subtractDark")->isEnabled(), dark);
        QCOMPARE(action("subtractDark")->isChecked(), subtracted);
    }

    // A right click opens the menu with every entry and its key, a line
    // between the groups (view, analysis and averaging, dark, calibration); a double
    // click still resets, and opens nothing.
    void menuOpens()
    {
        QMenu *menu = chart->Menu();
        QStringList shown;
        for (QAction *a : menu->actions()) {
            if (a->menu())
                for (QAction *sub : a->menu()->actions())
                    shown << QStringLiteral("  ") + sub->text() + QLatin1Char('\t') + sub->shortcut().toString();
            else if (a->isSeparator())
                shown << QStringLiteral("----");
            else
                shown << a->text() + QLatin1Char('\t') + a->shortcut().toString();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Reset zoom\tHome"), QStringLiteral("Fit counts to line\tF"),
                                     QStringLiteral("Copy line\tCtrl+C"), QStringLiteral("----"), QStringLiteral("Statistics\tS"),
                                     QStringLiteral("Find peaks\tP"), QStringLiteral("  Low\t"),
                                     QStringLiteral("  Normal\t"), QStringLiteral("  High\t"),
                                     QStringLiteral("  Highest\t"), QStringLiteral("Copy peaks\tCtrl+Shift+P"),
                                     QStringLiteral("Max hold\tM"), QStringLiteral("Min hold\tN"),
                                     QStringLiteral("Keep trace\tK"), QStringLiteral("Clear held traces\tDel"),
                                     QStringLiteral("  1 line\tCtrl+1"), QStringLiteral("  4 lines\tCtrl+2"),
                                     QStringLiteral("  16 lines\tCtrl+3"), QStringLiteral("  64 lines\tCtrl+4"),
                                     QStringLiteral("  256 lines\tCtrl+5"), QStringLiteral("----"), QStringLiteral("Take dark\tD"),
                                     QStringLiteral("Subtract dark\tShift+D"),
                                     QStringLiteral("Take reference\tR"), QStringLiteral("  Counts\tC"),
                                     QStringLiteral("  Flat field\tShift+F"), QStringLiteral("  Transmittance\tT"),
                                     QStringLiteral("  Absorbance\tA"), QStringLiteral("----"),
                                     QStringLiteral("Calibrate pixel axis...\t")}));

        chart->ShowPixelRange(100, 200);
        const QPoint at = chart->PlotArea().center();
        QTest::mouseClick(chart->windowHandle(), Qt::RightButton, {}, chart->mapTo(chart->window(), at));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(chart->AxisX().min(), 100.0);  // no longer a reset
        menu->hide();
        doubleClick(chart.get(), at);
        QCOMPARE(chart->AxisX().min(), 0.0);
        QVERIFY(!menu->isVisible());
    }
};

QTEST_MAIN(tst_chart)
#include "tst_chart.moc"

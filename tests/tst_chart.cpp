// The chart's tools on the real widget, driven by pointer, wheel and key
// events: the read-out, the rates, the saturation marks, copying the line,
// and zoom and pan.
#include "LineChart.h"
#include "UnitCameraDefs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QtTest>

#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;

Line flatLine(uint16_t count) { return Line(NUMBER_OF_PIXELS, count); }

// A wheel turned by `steps` notches at `pos`.
void turnWheel(QWidget *widget, const QPoint &pos, int steps)
{
    const QPointF local(pos);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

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

    void show(const Line &line)
    {
        chart->SetCounts(line.data(), static_cast<int>(line.size()));
        QTRY_VERIFY(chart->DrawnCounts() == line);
    }

private slots:
    void init()
    {
        chart = std::make_unique<TLineChart>();
        chart->resize(506, 370);  // the main window's chart at its default size
        chart->ResetPoints(NUMBER_OF_PIXELS);
        chart->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
    }
    void cleanup() { chart.reset(); }

    // The nearest point of the line as drawn: a narrow peak is picked when
    // the pointer is near its top, the ground below it elsewhere.
    void readOut()
    {
        Line line = flatLine(1000);
        line[700] = 40000;
        show(line);
        QCOMPARE(chart->ReadOut().pixel, -1);

        QTest::mouseMove(chart.get(), screenOf(700, 40000) + QPoint(3, 2));
        QTRY_COMPARE(chart->ReadOut().pixel, 700);
        QCOMPARE(chart->ReadOut().count, 40000);

        // On the ground a screen pixel holds several points: the one nearest the pointer.
        const QPoint ground = screenOf(300, 1000) + QPoint(0, -3);
        const int under = qRound(pixelAt(ground.x()));
        QTest::mouseMove(chart.get(), ground);
        QTRY_COMPARE(chart->ReadOut().pixel, under);
        QCOMPARE(chart->ReadOut().count, 1000);

        // Live: the next line under the same pointer.
        line[under] = 1500;
        chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        QTRY_COMPARE(chart->ReadOut().count, 1500);
        QCOMPARE(chart->ReadOut().pixel, under);

        QTest::mouseMove(chart.get(), QPoint(2, 2));  // off the plot
        QTRY_COMPARE(chart->ReadOut().pixel, -1);
        QTest::mouseMove(chart.get(), ground);
        QTRY_COMPARE(chart->ReadOut().pixel, under);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chart.get(), &leave);
        QCOMPARE(chart->ReadOut().pixel, -1);
    }

    // While lines come the corner shows both rates; a second after the
    // last line they go.
    void rates()
    {
        const Line line = flatLine(2000);
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] { chart->SetCounts(line.data(), NUMBER_OF_PIXELS); });
        feed.start(2);
        QTRY_VERIFY(chart->CornerText().contains(QStringLiteral("lines/s")));
        QVERIFY(chart->CornerText().contains(QStringLiteral("redraws/s")));
        QVERIFY2(!chart->CornerText().startsWith(QStringLiteral("0 lines/s")), qPrintable(chart->CornerText()));
        feed.stop();
        QTRY_COMPARE(chart->CornerText(), QString());
    }

    void saturation_data()
    {
        QTest::addColumn<QList<int>>("saturated");
        QTest::addColumn<QString>("corner");
        QTest::newRow("none") << QList<int>{} << QString();
        QTest::newRow("one pixel") << QList<int>{5} << QStringLiteral("1 pixel saturated");
        QTest::newRow("a run and a pixel") << QList<int>{1000, 1001, 1002, 1003, 1500}
                                           << QStringLiteral("5 pixels saturated");
    }

    // Saturated pixels are marked on the line and counted in the corner.
    void saturation()
    {
        QFETCH(QList<int>, saturated);
        QFETCH(QString, corner);
        Line line = flatLine(30000);
        line[1200] = TLineChart::SATURATED_COUNT - 1;  // one count short is no saturation
        for (int px : saturated)
            line[px] = TLineChart::SATURATED_COUNT;
        show(line);
        QCOMPARE(chart->SaturatedPixels(), saturated.size());
        QCOMPARE(chart->CornerText(), corner);

        const QImage picture = chart->grab().toImage();
        const auto redNear = [&](const QPoint &at) {
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const QColor c = picture.pixelColor(at + QPoint(dx, dy));
                    if (c.red() > 180 && c.green() < 60 && c.blue() < 60)
                        return true;
                }
            }
            return false;
        };
        for (int px : saturated)
            QVERIFY2(redNear(screenOf(px, TLineChart::SATURATED_COUNT)), qPrintable(QString::number(px)));
        QVERIFY(!redNear(screenOf(1200, TLineChart::SATURATED_COUNT)));
    }

    // Ctrl+C puts the line on screen on the clipboard, ready for a spreadsheet.
    void copy()
    {
        Line line(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[i] = static_cast<uint16_t>(i * 31);
        show(line);
        QGuiApplication::clipboard()->clear();
        chart->setFocus();
        QTest::keyClick(chart.get(), Qt::Key_C, Qt::ControlModifier);
        const QStringList rows = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), NUMBER_OF_PIXELS + 1);
        QCOMPARE(rows[0], QStringLiteral("Pixel\tCounts"));
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            QCOMPARE(rows[i + 1], QStringLiteral("%1\t%2").arg(i).arg(i * 31));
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
        QVERIFY(chart->IsZoomed());
        const double span = chart->AxisX().max() - chart->AxisX().min();
        QVERIFY2(span < 0.6 * 2047 && span > 0.4 * 2047, qPrintable(QString::number(span)));
        QVERIFY2(qAbs(pixelAt(at.x()) - under) < 0.5, qPrintable(QString::number(pixelAt(at.x()))));
        QCOMPARE(chart->AxisY().min(), 0.0);
        QCOMPARE(chart->AxisY().max(), 65536.0);

        turnWheel(chart.get(), at, -10);  // out past the full range: stops there
        QVERIFY(!chart->IsZoomed());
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

        QTest::mouseClick(chart.get(), Qt::RightButton, {}, plot.center());
        QVERIFY(!chart->IsZoomed());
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
        QTRY_COMPARE(chart->ReadOut().pixel, 1030);
        QCOMPARE(chart->ReadOut().count, 10300);
        line[1030] = 10340;
        show(line);
        QCOMPARE(chart->ReadOut().count, 10340);
        QCOMPARE(chart->AxisX().min(), min);
    }
};

QTEST_MAIN(tst_chart)
#include "tst_chart.moc"

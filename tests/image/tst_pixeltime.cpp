// One pixel over time on the real view: lines that carry their own number
// enter a history as the image's do, and the view's table, read-out, keys
// and clicks are checked against what came.
#include "FakeDriver.h"
#include "main/UnitMain.h"
#include "main/chart/LineChart.h"
#include "main/data/image/LineHistory.h"
#include "main/image/LineScanImage.h"
#include "main/image/PixelTimeChart.h"
#include "main/view/ChartAxes.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QtTest>

#include <vector>

namespace {

constexpr int kLine = TLineHistory::LINE;

// Line k: pixel i counts k + i, so that each count tells its line.
std::vector<uint16_t> numbered(int k)
{
    std::vector<uint16_t> line(kLine);
    for (int i = 0; i < kLine; ++i)
        line[static_cast<size_t>(i)] = static_cast<uint16_t>((k + i) % 65536);
    return line;
}

// A window at its start-up size with the image on, lines in it, and the
// pixel over time opened from the image's menu, as a user does it.
struct TWindowWithPixelTime {
    TfmMain window;
    TLineChart *chart = nullptr;
    TLineScanImage *image = nullptr;
    TPixelTimeChart *pixelTime = nullptr;

    bool Open()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        chart = form(window).Chart1();
        image = form(window).Image1();
        pixelTime = window.findChild<TPixelTimeChart *>(QStringLiteral("PixelTime1"));
        form(window).chk_image()->click();
        for (int k = 0; k < 30; ++k) {
            const std::vector<uint16_t> line = numbered(k);
            window.UpDateChart(line.data(), kLine);
        }
        if (!QTest::qWaitFor([&] { return image->isVisible() && image->RowsShown() > 0; }))
            return qWarning("no rows"), false;
        const QPoint at = image->ImageArea().topLeft() + QPoint(image->ImageArea().width() / 2, 5);
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, image->mapToGlobal(at));
        QCoreApplication::sendEvent(image, &right);
        QMenu *menu = chart->Menu();
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }))
            return qWarning("no menu"), false;
        window.findChild<QAction *>(QStringLiteral("pixelOverTime"))->trigger();
        menu->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return pixelTime->isVisible();
    }
    QWidget *View(const QString &name) const
    {
        return name == QLatin1String("chart") ? static_cast<QWidget *>(chart)
               : name == QLatin1String("image") ? static_cast<QWidget *>(image)
                                                : static_cast<QWidget *>(pixelTime);
    }
};

}  // namespace

class tst_pixeltime : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineHistory> history;
    std::unique_ptr<TPixelTimeChart> view;
    int pushed = 0;

    // Lines pushed as the window pushes them: into the history, then told.
    void push(int lines, qint64 (*timeNs)(int) = [](int k) { return qint64(k) * 1000000; })
    {
        for (int n = 0; n < lines; ++n, ++pushed) {
            const std::vector<uint16_t> line = numbered(pushed);
            history->Push(line.data(), kLine, timeNs(pushed));
            view->LineAdded();
        }
    }
    // Pushed, and drawn: the axes are those of the lines held.
    void pushDrawn(int lines)
    {
        QSignalSpy drawn(view.get(), &TPixelTimeChart::redrawn);
        push(lines);
        QTRY_VERIFY(drawn.count() > 0);
    }
    QStringList rows() const { return view->Table().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // The rows expected for lines first..last (last the newest) at `pixel`.
    static QStringList expected(int first, int last, int pixel, qint64 (*timeNs)(int))
    {
        QStringList r{QStringLiteral("Lines ago\tSeconds ago\tCounts")};
        for (int k = last; k >= first; --k)
            r << QStringLiteral("%1\t%2\t%3")
                     .arg(last - k)
                     .arg(QString::number(double(timeNs(last) - timeNs(k)) * 1e-9, 'f', 6))
                     .arg((k + pixel) % 65536);
        return r;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(bindFakeDriver());
    }
    void init()
    {
        pushed = 0;
        history = std::make_unique<TLineHistory>(256);
        view = std::make_unique<TPixelTimeChart>(*history);
        view->resize(500, 200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        view.reset();
        history.reset();
    }

    // Every line held, newest first, none skipped, the times from the
    // arrival times, in the C locale whatever the user's.
    void table_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<bool>("irregular");
        QTest::newRow("one line") << 1 << 0 << false;
        QTest::newRow("some lines") << 100 << 7 << false;
        QTest::newRow("the history full") << 256 << 2047 << false;
        QTest::newRow("wrapped round, the oldest dropped") << 700 << 1000 << false;
        QTest::newRow("lines at uneven times") << 300 << 5 << true;
    }
    void table()
    {
        QFETCH(int, lines);
        QFETCH(int, pixel);
        QFETCH(bool, irregular);
        qint64 (*timeNs)(int) = irregular ? [](int k) { return qint64(k) * k * 1537 + 11; }
                                          : [](int k) { return qint64(k) * 1000000; };
        view->SetPixel(pixel);
        push(lines, timeNs);
        const int held = std::min(lines, history->Capacity());
        QCOMPARE(rows(), expected(lines - held, lines - 1, pixel, timeNs));
    }

    // Live: new lines show as they come, and the copy has them; frozen, the
    // view holds what it had, for any pixel chosen then; live again, the newest.
    void liveAndFrozen()
    {
        const auto timeNs = [](int k) { return qint64(k) * 1000000; };
        view->SetPixel(3);
        push(10);
        QSignalSpy drawn(view.get(), &TPixelTimeChart::redrawn);
        push(5);
        QTRY_VERIFY(drawn.count() > 0);
        QCOMPARE(rows(), expected(0, 14, 3, timeNs));
        view->SetFrozen(true);
        push(400);
        QCOMPARE(rows(), expected(0, 14, 3, timeNs));
        view->SetPixel(9);
        QCOMPARE(rows(), expected(0, 14, 9, timeNs));
        view->SetFrozen(false);
        QCOMPARE(rows(), expected(414 - 255, 414, 9, timeNs));

        // Frozen while hidden: shown, it holds the lines from then on.
        view->hide();
        view->SetFrozen(true);
        push(10);
        view->show();
        push(10);
        QCOMPARE(rows(), expected(424 - 255, 424, 9, timeNs));
    }

    // The keys: Ctrl+C copies the table (Ctrl+Shift+T is the menu's), Escape asks to close.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        view->SetPixel(11);
        push(20);
        QCOMPARE(copiedText(view.get(), QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))), view->Table());
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Lines ago\tSeconds ago\tCounts\n0\t")));
        QSignalSpy close(view.get(), &TPixelTimeChart::closeRequested);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QCOMPARE(close.count(), 1);
    }

    // The read-out under the pointer: the newest line at the right edge,
    // the oldest at the left, in lines ago or in seconds ago alike.
    void readOut_data()
    {
        QTest::addColumn<bool>("seconds");
        QTest::newRow("lines ago") << false;
        QTest::newRow("seconds ago") << true;
    }
    void readOut()
    {
        QFETCH(bool, seconds);
        view->SetPixel(100);
        pushDrawn(50);
        view->SetSeconds(seconds);
        const QRect plot = view->PlotArea();
        const TPixelTimeChart::TReadOut newest = view->ReadOutAt(QPoint(plot.right() - 1, plot.center().y()));
        QCOMPARE(newest.ago, 0);
        QCOMPARE(newest.count, 49 + 100);
        QCOMPARE(newest.secondsAgo, 0.0);
        const TPixelTimeChart::TReadOut oldest = view->ReadOutAt(QPoint(plot.left() + 1, plot.center().y()));
        QCOMPARE(oldest.ago, 49);
        QCOMPARE(oldest.count, 100);
        QVERIFY(qAbs(oldest.secondsAgo - 0.049) < 1e-9);
        const TPixelTimeChart::TReadOut middle = view->ReadOutAt(plot.center());
        QVERIFY(middle.ago > 20 && middle.ago < 30);
        QCOMPARE(TPixelTimeChart::ReadOutText(oldest), QStringLiteral("49 lines ago   0,049 s ago   count 100"));
        QCOMPARE(view->ReadOutAt(QPoint(plot.left() - 5, plot.center().y())).ago, -1);
    }

    // The wheel zooms around the pointer, as on the line chart, and a
    // double click shows every line again.
    void zoom()
    {
        pushDrawn(200);
        const QRect plot = view->PlotArea();
        const QPoint at(plot.right() - 40, plot.center().y());
        const int under = view->ReadOutAt(at).ago;
        QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * 5), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
        const int zoomedOldest = view->ReadOutAt(QPoint(plot.left() + 1, plot.center().y())).ago;
        QVERIFY2(zoomedOldest < 100, qPrintable(QString::number(zoomedOldest)));
        QCOMPARE(view->ReadOutAt(at).ago, under);  // the line under the pointer stays put
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, plot.center());
        QCOMPARE(view->ReadOutAt(QPoint(plot.left(), plot.center().y())).ago, 199);
    }

    // A rubber band zooms into both axes, as on the line chart: the time
    // range and the counts under it, which then stay while lines come; a
    // click zooms nothing, and a double click or another pixel lets the
    // counts follow the values again.
    void bandZoom()
    {
        pushDrawn(200);
        const QRect plot = view->PlotArea();
        const auto valueAt = [&](QPoint p) {
            const TChartAxis &x = view->AxisX(), &y = view->AxisY();
            return QPointF(x.min() + (p.x() - plot.left()) * (x.max() - x.min()) / plot.width(),
                           y.max() - (p.y() - plot.top()) * (y.max() - y.min()) / plot.height());
        };
        const QPoint from(plot.left() + plot.width() / 4, plot.top() + plot.height() / 4);
        const QPoint to(plot.left() + plot.width() / 2, plot.top() + plot.height() / 2);
        const QPointF a = valueAt(from), b = valueAt(to);
        const double linePx = (view->AxisX().max() - view->AxisX().min()) / plot.width();
        const double countPx = (view->AxisY().max() - view->AxisY().min()) / plot.height();
        const double fittedMin = view->AxisY().min(), fittedMax = view->AxisY().max();

        QTest::mouseClick(view.get(), Qt::LeftButton, {}, from);
        QCOMPARE(view->AxisY().min(), fittedMin);
        QCOMPARE(view->AxisY().max(), fittedMax);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.get(), (from + to) / 2);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
        QVERIFY2(qAbs(view->AxisX().min() - a.x()) < 2 * linePx, qPrintable(QString::number(view->AxisX().min())));
        QVERIFY2(qAbs(view->AxisX().max() - b.x()) < 2 * linePx, qPrintable(QString::number(view->AxisX().max())));
        QVERIFY2(qAbs(view->AxisY().min() - b.y()) < 2 * countPx, qPrintable(QString::number(view->AxisY().min())));
        QVERIFY2(qAbs(view->AxisY().max() - a.y()) < 2 * countPx, qPrintable(QString::number(view->AxisY().max())));
        const double yMin = view->AxisY().min(), yMax = view->AxisY().max();
        pushDrawn(300);  // values far above the band's
        QCOMPARE(view->AxisY().min(), yMin);
        QCOMPARE(view->AxisY().max(), yMax);

        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, plot.center());
        QVERIFY(view->ReadOutAt(QPoint(plot.left() + 1, plot.center().y())).ago >= 254);  // every line held
        QVERIFY(view->AxisY().max() >= 499);

        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
        QVERIFY(view->AxisY().max() < 499);
        view->SetPixel(1000);  // counts 1,244 to 1,499
        QVERIFY(view->AxisY().min() > 1000);
    }

    // A click on a watched widget chooses the pixel there while the view
    // is shown; a drag does not, nor a click while it is hidden.
    void pick()
    {
        QWidget source;
        source.resize(300, 100);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        view->PickFrom(&source, [](const QPoint &pos) { return pos.x() < 10 ? -1 : pos.x(); });
        push(5);
        QTest::mouseClick(&source, Qt::LeftButton, {}, QPoint(123, 50));
        QCOMPARE(view->Pixel(), 123);
        QCOMPARE(rows().value(1), QStringLiteral("0\t0.000000\t%1").arg(4 + 123));
        QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseRelease(&source, Qt::LeftButton, {}, QPoint(90, 50));
        QCOMPARE(view->Pixel(), 123);
        QTest::mouseClick(&source, Qt::LeftButton, {}, QPoint(5, 50));
        QCOMPARE(view->Pixel(), 123);
        view->hide();
        QTest::mouseClick(&source, Qt::LeftButton, {}, QPoint(200, 50));
        QCOMPARE(view->Pixel(), 123);
    }

    // A press with a modifier is the source's own gesture (Shift and a drag
    // pan the image): a click so does not choose the pixel.
    void pickNotWithModifier_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << int(Qt::ControlModifier);
        QTest::newRow("Alt") << int(Qt::AltModifier);
    }

    void pickNotWithModifier()
    {
        QFETCH(int, modifiers);
        QWidget source;
        source.resize(300, 100);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        view->PickFrom(&source, [](const QPoint &pos) { return pos.x(); });
        push(5);
        QTest::mouseClick(&source, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), QPoint(123, 50));
        QCOMPARE(view->Pixel(), 0);
        QTest::mouseClick(&source, Qt::LeftButton, {}, QPoint(123, 50));
        QCOMPARE(view->Pixel(), 123);
    }

    // The time axis counts back as the read-out does: its labels are lines
    // (or seconds) ago, none negative, 0 at the right.
    void timeLabels_data()
    {
        QTest::addColumn<bool>("seconds");
        QTest::newRow("lines ago") << false;
        QTest::newRow("seconds ago") << true;
    }

    void timeLabels()
    {
        QFETCH(bool, seconds);
        view->SetSeconds(seconds);
        push(200, [](int k) { return qint64(k) * 20000000; });  // 4 s of lines
        QTRY_VERIFY(view->AxisX().min() < -3);
        const TChartAxis &x = view->AxisX();
        QCOMPARE(x.max(), 0.0);
        QCOMPARE(ChartAxes::TickLabel(x, x.max()), QStringLiteral("0"));
        const std::vector<double> ticks = ChartAxes::Ticks(x, view->PlotArea().width() / (x.max() - x.min()), 20);
        QVERIFY(ticks.size() >= 3);
        for (double tick : ticks)
            QCOMPARE(ChartAxes::TickLabel(x, tick), QString::number(std::llround(-tick)));
        const QPoint left(view->PlotArea().left(), view->PlotArea().center().y());
        const TPixelTimeChart::TReadOut oldest = view->ReadOutAt(left);
        QCOMPARE(ChartAxes::TickLabel(x, x.min()).toLongLong(),
                 seconds ? std::llround(oldest.secondsAgo) : qint64(oldest.ago));
    }

    // The read-out's box, over the plot, keeps clear of the pixel's title
    // at the top left where it can.
    void readOutClearOfTitle()
    {
        push(100);
        const QRect plot = view->PlotArea();
        const QPoint nearTitle = plot.topLeft() + QPoint(20, 30);
        QTest::mouseMove(view.get(), nearTitle);
        QTRY_VERIFY(!view->ReadOutBoxArea().isEmpty());
        const QRect box = view->ReadOutBoxArea();
        QVERIFY(plot.contains(box));
        const QFontMetrics metrics(view->font());
        const QRect title(plot.topLeft(), QSize(metrics.horizontalAdvance(QStringLiteral("pixel 0")) + 10, metrics.height() + 4));
        QVERIFY(!box.intersects(title));
    }

    void focusFrame() { QVERIFY(focusFrameShown(view.get(), view->PlotArea())); }

    // A click on the image chooses the pixel its read-out shows there, the
    // one the chart's mapping puts on that column, at every zoom.
    void clickPicksTheReadOut_data()
    {
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::newRow("every pixel") << 0.0 << 2047.0;
        QTest::newRow("300 pixels") << 1000.0 << 1300.0;
        QTest::newRow("15 pixels, off their middles") << 1130.4 << 1145.4;
    }

    void clickPicksTheReadOut()
    {
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        TLineChart chart;
        TLineScanImage image;
        chart.resize(800, 300);
        image.resize(800, 60);
        connect(&chart, &TLineChart::pixelAxisChanged, &image, &TLineScanImage::SetPixelAxis);
        chart.ResetPoints(kLine);
        chart.ShowPixelRange(xMin, xMax);
        view->PickFrom(&image, [&image](const QPoint &pos) { return image.ReadOutAt(pos).pixel; });
        image.show();
        QVERIFY(QTest::qWaitForWindowExposed(&image));
        const std::vector<uint16_t> line = numbered(0);
        image.AddLine(line.data(), kLine);
        QTRY_VERIFY(image.RowsShown() > 0);
        const QRect area = image.ImageArea();
        for (int x = area.left(); x <= area.right(); x += 7) {
            const QPoint at(x, area.top());
            const int onChart = static_cast<int>(std::lround(chart.ToValue(QPointF(x, 0)).x()));
            QTest::mouseClick(&image, Qt::LeftButton, {}, at);
            QCOMPARE(view->Pixel(), image.ReadOutAt(at).pixel);
            QCOMPARE(view->Pixel(), onChart);
        }
    }

    // In the main window: the image's menu offers the pixel under the
    // pointer; the view comes beside the image with that pixel's lines; a
    // click on the image or on the chart chooses another; the freeze holds
    // it; the same entry, or Escape, closes it.
    void inTheWindow()
    {
        fakeDriver().reset();
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        TLineScanImage *image = form(window).Image1();
        auto *pixelTime = window.findChild<TPixelTimeChart *>(QStringLiteral("PixelTime1"));
        QVERIFY(pixelTime);
        QVERIFY(!pixelTime->isVisible());
        QTest::mouseClick(form(window).chk_image(), Qt::LeftButton, {}, QPoint(8, form(window).chk_image()->height() / 2));
        QTRY_VERIFY(image->isVisible());
        for (int k = 0; k < 30; ++k) {
            const std::vector<uint16_t> line = numbered(k);
            window.UpDateChart(line.data(), kLine);
        }
        QTRY_VERIFY(image->RowsShown() > 0);

        const QPoint at = image->ImageArea().topLeft() + QPoint(image->ImageArea().width() / 2, 5);
        const int pixel = image->ReadOutAt(at).pixel;
        QVERIFY(pixel > 0);
        QMenu *menu = chart->Menu();
        QAction *entry = window.findChild<QAction *>(QStringLiteral("pixelOverTime"));
        QVERIFY(entry);
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, image->mapTo(&window, at));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(entry->isEnabled());
        QVERIFY(entry->text().contains(QString::number(pixel)));
        entry->trigger();
        menu->hide();
        QTRY_VERIFY(pixelTime->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the image's new height
        QVERIFY(image->isVisible());
        QVERIFY(entry->isChecked());
        QCOMPARE(pixelTime->Pixel(), pixel);
        QStringList r = pixelTime->Table().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(r.size(), 31);
        for (int ago = 0; ago < 30; ++ago)
            QCOMPARE(r[ago + 1].split(QLatin1Char('\t')).value(2), QString::number(29 - ago + pixel));

        // Chosen again: on the image, then on the chart.
        const QPoint other = image->ImageArea().topLeft() + QPoint(40, 2);
        QTest::mouseClick(image, Qt::LeftButton, {}, other);
        QCOMPARE(pixelTime->Pixel(), image->ReadOutAt(other).pixel);
        const QRect plot = chart->PlotArea();
        QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(plot.left(), plot.center().y()));
        QCOMPARE(pixelTime->Pixel(), 0);

        // The menu holds the pointer while open: as it closes somewhere else,
        // neither view keeps its read-out.
        const std::pair<QWidget *, QPoint> views[] = {{image, at}, {pixelTime, pixelTime->PlotArea().center()}};
        for (const auto &[view, inside] : views) {
            const QImage bare = view->grab().toImage();
            QTest::mouseMove(view, inside);
            QTRY_VERIFY(view->grab().toImage() != bare);
            TPointerHeld held;
            view->installEventFilter(&held);
            QContextMenuEvent right(QContextMenuEvent::Mouse, inside, view->mapToGlobal(inside));
            QCoreApplication::sendEvent(view, &right);
            QTRY_VERIFY(menu->isVisible());
            QCursor::setPos(window.mapToGlobal(QPoint(-40, 100)));
            QCoreApplication::processEvents();
            menu->hide();
            QTRY_VERIFY2(view->grab().toImage() == bare, qPrintable(view->objectName()));
        }

        // Frozen, the view holds; lines still come.
        QTest::mouseClick(form(window).chk_freeze(), Qt::LeftButton, {}, QPoint(8, form(window).chk_freeze()->height() / 2));
        QVERIFY(form(window).chk_freeze()->isChecked());
        const QString held = pixelTime->Table();
        for (int k = 30; k < 40; ++k) {
            const std::vector<uint16_t> line = numbered(k);
            window.UpDateChart(line.data(), kLine);
        }
        QCOMPARE(pixelTime->Table(), held);
        QTest::mouseClick(form(window).chk_freeze(), Qt::LeftButton, {}, QPoint(8, form(window).chk_freeze()->height() / 2));
        QCOMPARE(pixelTime->Table().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 41);

        pixelTime->setFocus();
        QTest::keyClick(pixelTime, Qt::Key_Escape);
        QTRY_VERIFY(!pixelTime->isVisible());
        QVERIFY(!entry->isChecked());
        QVERIFY(image->isVisible());
    }
    // Both on at the start-up size: the line chart keeps a third of the
    // plots' height, and the image some rows under its controls.
    void lineChartKeepsItsHeight()
    {
        TWindowWithPixelTime w;
        QVERIFY(w.Open());
        const int plots = w.pixelTime->mapTo(&w.window, QPoint(0, w.pixelTime->height())).y() -
                          w.chart->mapTo(&w.window, QPoint()).y();
        QVERIFY2(3 * w.chart->height() >= plots - 3,
                 qPrintable(QStringLiteral("chart %1 of %2 px").arg(w.chart->height()).arg(plots)));
        QVERIFY2(w.image->height() >= 40, qPrintable(QStringLiteral("image %1 px").arg(w.image->height())));
        QCOMPARE(w.window.size(), QSize(w.window.minimumWidth(), 430));
    }

    // Escape closes the pixel over time from each view that opens its menu,
    // the focus where the menu left it or where a click put it.
    void escapeClosesFromEveryView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("afterMenu");
        QTest::newRow("after the image's menu") << QString() << true;
        QTest::newRow("chart") << QStringLiteral("chart") << false;
        QTest::newRow("image") << QStringLiteral("image") << false;
        QTest::newRow("pixel over time") << QStringLiteral("pixelTime") << false;
    }
    void escapeClosesFromEveryView()
    {
        QFETCH(QString, view);
        QFETCH(bool, afterMenu);
        TWindowWithPixelTime w;
        QVERIFY(w.Open());
        QWidget *focus = afterMenu ? QApplication::focusWidget() : w.View(view);
        QVERIFY(focus);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!w.pixelTime->isVisible());
        QVERIFY(!w.window.findChild<QAction *>(QStringLiteral("pixelOverTime"))->isChecked());
    }

    // Ctrl+Shift+T, shown in the menu, copies the table from each view that
    // opens the menu; with the pixel over time closed the entry is greyed
    // and the key copies nothing.
    void copyKeyFromEveryView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("chart") << QStringLiteral("chart");
        QTest::newRow("image") << QStringLiteral("image");
        QTest::newRow("pixel over time") << QStringLiteral("pixelTime");
    }
    void copyKeyFromEveryView()
    {
        QFETCH(QString, view);
        TWindowWithPixelTime w;
        QVERIFY(w.Open());
        QAction *entry = w.window.findChild<QAction *>(QStringLiteral("copyPixelTime"));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
        const auto copied = [&] {
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            w.View(view)->setFocus();
            QTest::keyClick(w.View(view), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
            return QGuiApplication::clipboard()->text();
        };
        QVERIFY(entry->isEnabled());
        QCOMPARE(copied(), w.pixelTime->Table());

        w.pixelTime->setFocus();
        QTest::keyClick(w.pixelTime, Qt::Key_Escape);
        QTRY_VERIFY(!w.pixelTime->isVisible());
        QVERIFY(!entry->isEnabled());
        if (view != QLatin1String("pixelTime"))
            QCOMPARE(copied(), QStringLiteral("before"));
    }
};

QTEST_MAIN(tst_pixeltime)
#include "tst_pixeltime.moc"

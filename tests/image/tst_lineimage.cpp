// The line-scan image on the real widget: lines in and rows out (order,
// the combine rules, a history that wraps), levels, freeze, the read-out
// and the copy, checked on the picture it shows; and in the main window:
// off at start-up, its controls, and the pixel axis it shares with the
// line chart.
#include "FakeDriver.h"
#include "forms/FormFont.h"
#include "main/image/ImagePanel.h"
#include "main/chart/LineChart.h"
#include "main/data/image/LineHistory.h"
#include "main/image/ColourBar.h"
#include "main/image/LineScanImage.h"
#include "main/UnitMain.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QCursor>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;
using Rows = QList<QList<int>>;

constexpr int kShownPixels = 3;  // the pixels a case sets; the others are 0

// A line whose first pixels are `first`, the others 0.
Line lineOf(const QList<int> &first)
{
    Line line(NUMBER_OF_PIXELS, 0);
    for (int i = 0; i < first.size(); ++i)
        line[static_cast<size_t>(i)] = static_cast<uint16_t>(first[i]);
    return line;
}

// Counts rising by one a pixel from 1000, the first 5 pixels at 0 and the
// last 5 at full scale.
Line levelsRamp()
{
    Line line = ramp(1000);
    std::fill_n(line.begin(), 5, uint16_t(0));
    std::fill_n(line.end() - 5, 5, MAX_COUNT);
    return line;
}

void feed(TLineScanImage &image, const Line &line) { image.AddLine(line.data(), static_cast<int>(line.size())); }

// A click on a check box's box, as a user aims.
void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// A wheel turned by `steps` notches at `pos`.
void turnWheel(QWidget *widget, const QPoint &pos, int steps)
{
    const QPointF local(pos);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

class tst_lineimage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineScanImage> image;

    // An image `rows` rows high with one screen column a pixel, column c on
    // pixel c, in grey levels 0..255, so a count up to 255 is its grey.
    void makeImage(int rows)
    {
        image = std::make_unique<TLineScanImage>();
        image->resize(NUMBER_OF_PIXELS + 80, rows + 8);
        image->SetPixelAxis({0, NUMBER_OF_PIXELS - 1, 60, NUMBER_OF_PIXELS - 1});
        image->SetAutoLevels(false);
        image->SetLevels({0, 255});
    }
    void showImage()
    {
        image->show();
        QVERIFY(QTest::qWaitForWindowExposed(image.get()));
    }

    // The first pixels of each row the picture holds, top first, as greys.
    Rows shownRows() const
    {
        Rows rows;
        const QImage &picture = image->Picture();
        for (int r = 0; r < image->RowsShown() && r < picture.height(); ++r) {
            QList<int> row;
            for (int c = 0; c < kShownPixels; ++c)
                row << qRed(picture.pixel(c, r));
            rows << row;
        }
        return rows;
    }
    QPoint at(int pixel, int row) const { return image->ImageArea().topLeft() + QPoint(pixel, row); }

    // Every column of the window's image shows the pixel whose point the
    // chart draws on that screen column, from the first to the last.
    static void columnsUnderPoints(TfmMain &window)
    {
        TLineChart *chart = form(window).Chart1();
        TLineScanImage *view = form(window).Image1();
        const std::vector<uint16_t> line(NUMBER_OF_PIXELS, 100);
        window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(view->RowsShown() > 0);
        const QRect plot = chart->PlotArea(), area = view->ImageArea();
        const double min = chart->AxisX().min(), span = chart->AxisX().max() - min;
        QCOMPARE(view->mapTo(&window, area.topLeft()).x(), chart->mapTo(&window, plot.topLeft()).x());
        for (int c = 0; c < area.width(); ++c) {
            const int onChart = static_cast<int>(std::lround(min + c * span / plot.width()));
            QCOMPARE(view->ReadOutAt(area.topLeft() + QPoint(c, 0)).pixel, onChart);
        }
        QCOMPARE(view->ReadOutAt(area.topLeft() + QPoint(area.width(), 0)).pixel, -1);
    }

private slots:
    void initTestCase() { QVERIFY(bindFakeDriver()); }
    void init() { fakeDriver().reset(); }
    void cleanup() { image.reset(); }

    void rows_data()
    {
        QTest::addColumn<int>("perRow");
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("live");  // lines while shown, or taken from the history when shown
        QTest::addColumn<Rows>("lines");
        QTest::addColumn<Rows>("rows");  // top first
        const int max = int(TCombine::Brightest), mean = int(TCombine::Mean);
        for (bool live : {true, false}) {
            const char *how = live ? "live" : "from history";
            QTest::addRow("one a row, newest on top, %s", how)
                << 1 << max << live << Rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}} << Rows{{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
            QTest::addRow("brightest of two, pixel by pixel, %s", how)
                << 2 << max << live << Rows{{10, 200, 0}, {100, 20, 0}} << Rows{{100, 200, 0}};
            QTest::addRow("brightest of three, %s", how)
                << 3 << max << live << Rows{{1, 9, 3}, {7, 2, 3}, {4, 5, 6}} << Rows{{7, 9, 6}};
            QTest::addRow("mean of two, to the nearest count, %s", how)
                << 2 << mean << live << Rows{{10, 21, 0}, {11, 20, 255}} << Rows{{11, 21, 128}};
            QTest::addRow("mean of three, %s", how)
                << 3 << mean << live << Rows{{1, 0, 100}, {2, 0, 100}, {4, 1, 101}} << Rows{{2, 0, 100}};
            QTest::addRow("two rows of two, %s", how) << 2 << mean << live
                                                      << Rows{{0, 0, 0}, {2, 4, 6}, {10, 10, 10}, {20, 30, 40}}
                                                      << Rows{{15, 20, 25}, {1, 2, 3}};
        }
        // Live, a row is shown once it is complete; from the history, the
        // rows end at the newest line.
        QTest::newRow("a row being filled is not shown, live")
            << 2 << max << true << Rows{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}} << Rows{{2, 2, 2}};
        QTest::newRow("the newest lines make the top row, from history")
            << 2 << max << false << Rows{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}} << Rows{{3, 3, 3}};
        QTest::newRow("an odd number a row, live")
            << 3 << max << true << Rows{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}
            << Rows{{6, 0, 0}, {3, 0, 0}};
    }

    // Lines in, rows out: `perRow` lines a row of an image 4 rows high.
    void rows()
    {
        QFETCH(int, perRow);
        QFETCH(int, rule);
        QFETCH(bool, live);
        QFETCH(Rows, lines);
        QFETCH(Rows, rows);
        constexpr int kRows = 4;
        makeImage(kRows);
        image->SetCombine(TCombine(rule));
        image->SetLinesShown(kRows * perRow);
        if (live)
            showImage();
        for (const QList<int> &line : lines)
            feed(*image, lineOf(line));
        if (!live)
            showImage();
        QTRY_COMPARE(shownRows(), rows);
        QCOMPARE(image->LinesPerRow(), perRow);
        // The rows below the lines stay empty: no read-out there.
        QCOMPARE(image->ReadOutAt(at(0, int(rows.size()))).pixel, -1);
    }

    // More lines than the history holds: the oldest drop off, and the image
    // of the whole history ends with the oldest line kept.
    void historyWraps_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("newestRow");
        QTest::addColumn<int>("oldestRow");
        // Line k has count k at pixel 0; 100 lines more than the history
        // holds, 1,024 lines a row.
        QTest::newRow("brightest") << int(TCombine::Brightest) << 8291 << 1123;
        QTest::newRow("mean") << int(TCombine::Mean) << 7780 << 612;
    }

    void historyWraps()
    {
        QFETCH(int, rule);
        QFETCH(int, newestRow);
        QFETCH(int, oldestRow);
        constexpr int kRows = 8, kExtra = 100;
        makeImage(kRows);
        image->SetLevels({0, 65535});
        image->SetCombine(TCombine(rule));
        image->SetLinesShown(TLineScanImage::HISTORY_LINES);
        Line line(NUMBER_OF_PIXELS, 0);
        for (int k = 0; k < TLineScanImage::HISTORY_LINES + kExtra; ++k) {
            line[0] = static_cast<uint16_t>(k);
            feed(*image, line);
        }
        const TLineHistory &history = image->History();
        QCOMPARE(history.Count(), TLineScanImage::HISTORY_LINES);
        QCOMPARE(history.Line(0)[0], uint16_t(TLineScanImage::HISTORY_LINES + kExtra - 1));
        QCOMPARE(history.Line(TLineScanImage::HISTORY_LINES - 1)[0], uint16_t(kExtra));
        QVERIFY(history.Time(0) >= history.Time(TLineScanImage::HISTORY_LINES - 1));
        showImage();
        QTRY_COMPARE(image->RowsShown(), kRows);
        QCOMPARE(image->LinesPerRow(), TLineScanImage::HISTORY_LINES / kRows);
        QCOMPARE(image->ReadOutAt(at(0, 0)).count, newestRow);
        QCOMPARE(image->ReadOutAt(at(0, kRows - 1)).count, oldestRow);
        QCOMPARE(image->ReadOutAt(at(0, kRows - 1)).linesAgo, TLineScanImage::HISTORY_LINES - 1024);
    }

    // At every lines setting, with the history full, the rows fill the
    // image to its bottom: no empty strip below them.
    void fillsItsArea_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("perRow");
        QTest::newRow("the whole history, 300 rows") << 300 << TLineScanImage::HISTORY_LINES << 27;
        QTest::newRow("the whole history, 299 rows") << 299 << TLineScanImage::HISTORY_LINES << 27;
        QTest::newRow("the whole history, 1000 rows") << 1000 << TLineScanImage::HISTORY_LINES << 8;
        QTest::newRow("just below the whole history") << 300 << 8150 << 27;
        QTest::newRow("4,096 lines, 300 rows") << 300 << 4096 << 14;
        QTest::newRow("one line a row") << 300 << 0 << 1;
    }

    void fillsItsArea()
    {
        QFETCH(int, rows);
        QFETCH(int, lines);
        QFETCH(int, perRow);
        makeImage(rows);
        image->SetLinesShown(lines);
        const Line line = lineOf({200});
        for (int k = 0; k < TLineScanImage::HISTORY_LINES; ++k)
            feed(*image, line);
        showImage();
        QCOMPARE(image->ImageArea().height(), rows);
        QTRY_COMPARE(image->RowsShown(), rows);
        QCOMPARE(image->LinesPerRow(), perRow);
        // The bottom row holds lines, and its colour is theirs.
        QCOMPARE(image->ReadOutAt(at(0, rows - 1)).count, 200);
        QCOMPARE(qRed(image->Picture().pixel(0, rows - 1)), 200);
    }

    void historyReset_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("pushed");
        QTest::addColumn<int>("newCapacity");
        QTest::newRow("part filled, same room") << 8 << 3 << 8;
        QTest::newRow("wrapped, less room") << 8 << 20 << 4;
        QTest::newRow("wrapped, more room") << 4 << 9 << 16;
    }

    // A reset starts the history anew: nothing held, the total of lines
    // pushed back at 0, and the next line the only one, whole.
    void historyReset()
    {
        QFETCH(int, capacity);
        QFETCH(int, pushed);
        QFETCH(int, newCapacity);
        TLineHistory history(capacity);
        for (int k = 0; k < pushed; ++k) {
            const Line line = lineOf({k + 1, k + 2});
            history.Push(line.data(), NUMBER_OF_PIXELS, k);
        }
        QCOMPARE(history.Total(), quint64(pushed));
        history.Reset(newCapacity);
        QCOMPARE(history.Capacity(), newCapacity);
        QCOMPARE(history.Count(), 0);
        QCOMPARE(history.Total(), quint64(0));
        const Line line = lineOf({500, 600, 700});
        history.Push(line.data(), 2, 1000);  // short: the rest comes from no line before
        QCOMPARE(history.Total(), quint64(1));
        QCOMPARE(history.Count(), 1);
        QCOMPARE(history.Time(0), qint64(1000));
        QCOMPARE(Line(history.Line(0), history.Line(0) + NUMBER_OF_PIXELS), lineOf({500, 600}));
    }

    // A line shorter than the pixel count keeps the line before's other pixels, as the chart does.
    void shortLine()
    {
        makeImage(4);
        showImage();
        feed(*image, lineOf({5, 6, 7}));
        const Line two = lineOf({9});
        image->AddLine(two.data(), 1);
        QTRY_COMPARE(shownRows(), (Rows{{9, 6, 7}, {5, 6, 7}}));
    }

    void levels_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // The line: counts 1000 up to 3047, with 5 dead pixels (0) and 5 hot
        // ones (65535), each fewer than 0.5 % of those shown.
        QTest::newRow("automatic: 0.5 % from each end") << true << 1010 << 3037;
        QTest::newRow("fixed") << false << 2000 << 2500;
    }

    // Counts at or below the low level are the palette's first colour, at or
    // above the high level its last.
    void levels()
    {
        QFETCH(bool, automatic);
        QFETCH(int, low);
        QFETCH(int, high);
        makeImage(4);
        image->SetAutoLevels(automatic);
        if (!automatic)
            image->SetLevels({low, high});
        showImage();
        const Line line = levelsRamp();
        for (int i = 0; i < 4; ++i)
            feed(*image, line);
        QTRY_COMPARE(image->RowsShown(), 4);
        QTRY_COMPARE(image->Levels(), (TLevels{low, high}));
        const auto greyAt = [this](int pixel) { return qRed(image->Picture().pixel(pixel, 0)); };
        QTRY_COMPARE(greyAt(low - 1000), 0);
        QCOMPARE(greyAt(low - 1000 - 1), 0);
        QCOMPARE(greyAt(high - 1000), 255);
        QCOMPARE(greyAt(NUMBER_OF_PIXELS - 1), 255);
        const int middle = (low + high) / 2 - 1000;
        QVERIFY(qAbs(greyAt(middle) - 128) <= 1);
    }

    // Turned on, the automatic levels are those of the rows shown at once,
    // not at the next tick.
    void autoLevelsAtOnce()
    {
        makeImage(4);
        showImage();
        const Line line = levelsRamp();
        for (int i = 0; i < 4; ++i)
            feed(*image, line);
        QCOMPARE(image->RowsShown(), 4);
        QCOMPARE(image->Levels(), (TLevels{0, 255}));
        QSignalSpy moved(image.get(), &TLineScanImage::levelsChanged);
        image->SetAutoLevels(true);
        QCOMPARE(image->Levels(), (TLevels{1010, 3037}));
        QCOMPARE(moved.count(), 1);
    }

    void barTicks_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QList<int>>("ticks");
        QTest::newRow("quarters") << 1000 << 3000 << QList<int>{1000, 1500, 2000, 2500, 3000};
        QTest::newRow("the whole range, to the nearest count")
            << 0 << 65535 << QList<int>{0, 16384, 32768, 49151, 65535};
        QTest::newRow("one count apart") << 7 << 8 << QList<int>{7, 7, 8, 8, 8};
    }

    // The colour bar's labelled ticks: the low level, its quarters up to the
    // high level, which is the top one.
    void barTicks()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QList<int>, ticks);
        const auto got = TColourBar::Ticks({low, high});
        QCOMPARE(QList<int>(got.begin(), got.end()), ticks);
    }

    // The bar's labels are numbers as every other on screen: "12,763" as
    // the level field writes it, not "12763".
    void barLabelsGrouped()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TColourMap map;
        map.Set(TPalette::Grey, {0, 12763}, false);
        const QFont font;
        const QFontMetrics metrics(font);
        const QSize room(120, 200);
        QImage picture(room, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            QPainter p(&picture);
            TColourBar().Paint(p, map, TImageScale(), QRect(QPoint(), room), font, 1);
        }
        QLocale::setDefault(QLocale::c());
        // The top label, right-aligned beside the bar's tick.
        const int labelsRight = room.width() - TColourBar::BAR_WIDTH - 4;
        int left = labelsRight;
        for (int y = 0; y < metrics.height(); ++y)
            for (int x = 0; x < labelsRight - 2; ++x)
                if (qGray(picture.pixel(x, y)) < 160)
                    left = std::min(left, x);
        const int width = labelsRight - left;
        const int grouped = metrics.horizontalAdvance(QStringLiteral("12,763"));
        const int plain = metrics.horizontalAdvance(QStringLiteral("12763"));
        QVERIFY2(std::abs(width - grouped) < std::abs(width - plain),
                 qPrintable(QStringLiteral("%1 px: grouped %2, plain %3").arg(width).arg(grouped).arg(plain)));
    }

    // The bar, drawn once and then copied, is drawn anew with new levels.
    void barFollowsLevels()
    {
        makeImage(120);
        showImage();
        const QRect bar(0, image->ImageArea().top(), image->ImageArea().left(), image->ImageArea().height());
        const auto barShown = [&] { return image->grab(bar).toImage(); };
        QTRY_VERIFY(!barShown().isNull());
        const QImage before = barShown();
        image->SetLevels({0, 40000});
        QTRY_VERIFY(barShown() != before);
        image->SetLevels({0, 255});
        QTRY_COMPARE(barShown(), before);
    }

    // Marked, the largest count has a colour of its own in either palette.
    void saturationMark_data()
    {
        QTest::addColumn<int>("palette");
        QTest::newRow("grey") << int(TPalette::Grey);
        QTest::newRow("colour") << int(TPalette::Oklab);
    }

    void saturationMark()
    {
        QFETCH(int, palette);
        makeImage(4);
        image->SetPalette(TPalette(palette));
        showImage();
        feed(*image, lineOf({MAX_COUNT, MAX_COUNT - 1, 0}));
        QTRY_COMPARE(image->RowsShown(), 1);
        const auto colourAt = [this](int pixel) { return image->Picture().pixel(pixel, 0); };
        QTRY_COMPARE(colourAt(0), colourAt(1));
        image->SetMarkSaturated(true);
        QTRY_COMPARE(colourAt(0), TColourMap::SATURATED_MARK.rgb());
        QVERIFY(colourAt(1) != TColourMap::SATURATED_MARK.rgb());
        for (QRgb c : TColourMap::Colours(TPalette(palette)))
            QVERIFY(c != TColourMap::SATURATED_MARK.rgb());
    }

    // The false colours: darkest to lightest in even steps, as Oklab's
    // lightness is made to rise; grey and white at the ends' places.
    void palette()
    {
        const auto &colours = TColourMap::Colours(TPalette::Oklab);
        const auto luminance = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
        for (size_t i = 1; i < colours.size(); ++i)
            QVERIFY2(luminance(colours[i]) >= luminance(colours[i - 1]) - 1.5, qPrintable(QString::number(i)));
        QVERIFY(luminance(colours.front()) < 40);
        QVERIFY(luminance(colours.back()) > 220);
        QVERIFY(qBlue(colours[32]) > qRed(colours[32]));     // blue below
        QVERIFY(qRed(colours[224]) > qBlue(colours[224]));   // yellow above
        QRgb white = 0;
        QVERIFY(TColourMap::OklabToSrgb(1, 0, 0, white));
        QCOMPARE(white, qRgb(255, 255, 255));
        QRgb black = 0;
        QVERIFY(TColourMap::OklabToSrgb(0, 0, 0, black));
        QCOMPARE(black, qRgb(0, 0, 0));
    }

    // Frozen, the picture stays as it was however many lines come, more than
    // the history holds; live again, it shows the newest.
    void freeze()
    {
        makeImage(4);
        showImage();
        for (int v : {10, 20, 30, 40})
            feed(*image, lineOf({v, v, v}));
        QTRY_COMPARE(shownRows(), (Rows{{40, 40, 40}, {30, 30, 30}, {20, 20, 20}, {10, 10, 10}}));
        image->SetFrozen(true);
        const QImage held = image->Picture().copy();
        for (int i = 0; i < TLineScanImage::HISTORY_LINES + 10; ++i)
            feed(*image, lineOf({i % 200, 1, 2}));
        QCOMPARE(image->History().Line(0)[0], uint16_t((TLineScanImage::HISTORY_LINES + 9) % 200));
        image->repaint();
        QCOMPARE(image->Picture(), held);
        QCOMPARE(image->ReadOutAt(at(0, 0)).count, 40);
        image->SetFrozen(false);
        const int newest = (TLineScanImage::HISTORY_LINES + 9) % 200;
        QTRY_COMPARE(shownRows().value(0), (QList<int>{newest, 1, 2}));
    }

    // Under the pointer: the pixel, how many lines ago its row's newest line
    // came, how long ago, and its count; a box with that text is drawn.
    void readOut()
    {
        constexpr int kRows = 40;
        makeImage(kRows);
        image->SetCombine(TCombine::Mean);
        image->SetLinesShown(2 * kRows);
        showImage();
        for (int v : {10, 20, 30, 40, 50, 60}) {
            Line line = lineOf({v});
            line[700] = static_cast<uint16_t>(v + 1);
            feed(*image, line);
        }
        QTRY_COMPARE(image->RowsShown(), 3);
        const TLineScanImage::TReadOut top = image->ReadOutAt(at(700, 0)), third = image->ReadOutAt(at(700, 2));
        QCOMPARE(top.pixel, 700);
        QCOMPARE(top.linesAgo, 0);
        QCOMPARE(top.count, 56);  // (51 + 61) / 2
        QCOMPARE(top.secondsAgo, 0.0);
        QCOMPARE(third.linesAgo, 4);
        QCOMPARE(third.count, 16);
        QVERIFY(third.secondsAgo >= 0);
        QCOMPARE(image->ReadOutAt(at(700, 3)).pixel, -1);
        QCOMPARE(image->ReadOutAt(image->ImageArea().topLeft() - QPoint(1, 0)).pixel, -1);
        QCOMPARE(TLineScanImage::ReadOutText({700, 1234, 0.25, 56, 56, QStringLiteral("count"), 0}),
                 QStringLiteral("pixel 700   %1 lines ago (%2 s)   count 56")
                     .arg(QLocale().toString(1234), QLocale().toString(0.25, 'f', 3)));
        // Its numbers as every other on screen: the pixel a name, the rest grouped.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString text = TLineScanImage::ReadOutText({1700, 1234, 0.25, 40584, 40584, QStringLiteral("count"), 0});
        QLocale::setDefault(QLocale::c());
        QCOMPARE(text, QStringLiteral("pixel 1700   1,234 lines ago (0.250 s)   count 40,584"));

        // The box beside the pointer, white over the rows.
        const QPoint pointer = at(400, 2);
        QVERIFY(image->ReadOutAt(pointer).pixel >= 0);
        const auto boxPixels = [this, pointer] {
            const QImage shot = image->grab().toImage();
            int white = 0;
            for (int x = pointer.x() + 10; x < pointer.x() + 60; ++x)
                white += shot.pixel(x, pointer.y() + 9) == qRgb(255, 255, 255);
            return white;
        };
        QCOMPARE(boxPixels(), 0);
        QTest::mouseMove(image.get(), pointer);
        QTRY_VERIFY(boxPixels() > 30);
    }

    void focusFrame()
    {
        makeImage(40);
        showImage();
        feed(*image, lineOf({100}));
        QVERIFY(focusFrameShown(image.get(), image->ImageArea()));
    }

    // The view moves under a pointer that stays still, as when the pixel
    // view opens below it: no move or leave comes, yet the read-out goes
    // once the pointer is off the view.
    void readOutWhenMovedAway()
    {
        constexpr int kRows = 40;
        QWidget window;
        window.resize(NUMBER_OF_PIXELS + 80, 3 * kRows);
        auto *view = new TLineScanImage(&window);
        view->setGeometry(0, 0, NUMBER_OF_PIXELS + 80, kRows + 8);
        view->SetPixelAxis({0, NUMBER_OF_PIXELS - 1, 60, NUMBER_OF_PIXELS - 1});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int k = 0; k < kRows; ++k)
            feed(*view, lineOf({100}));
        QTRY_COMPARE(view->RowsShown(), kRows);
        const QImage bare = view->grab().toImage();

        const QPoint pointer = view->ImageArea().topLeft() + QPoint(300, 5);
        QCursor::setPos(view->mapToGlobal(pointer));
        QTest::mouseMove(view, pointer);
        QTRY_VERIFY(view->grab().toImage() != bare);
        view->move(0, kRows + 8);  // the pointer now above it
        QTRY_VERIFY(view->grab().toImage() == bare);
    }

    // Ctrl+C: the picture as shown, as an image, on the clipboard.
    void copy()
    {
        makeImage(4);
        showImage();
        for (int v : {10, 200, 90})
            feed(*image, lineOf({v, 255 - v, v / 2}));
        QTRY_COMPARE(image->RowsShown(), 3);
        QGuiApplication::clipboard()->clear();
        image->setFocus();
        QTest::keyClick(image.get(), Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), image->ImageArea().size());
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), image->Picture());
    }

    // ---- in the main window ----

    // Off at start-up: the window as it was, the chart filling the area.
    void offAtStartUp()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!form(window).chk_image()->isChecked());
        QVERIFY(!form(window).Image1()->isVisible());
        QVERIFY(!form(window).Panel3()->isVisible());
        QCOMPARE(form(window).Chart1()->height() + form(window).Panel1()->height() + form(window).StatusBar1()->height(), 430);
        QCOMPARE(form(window).chk_image()->text(), QStringLiteral("&Image"));
        QVERIFY(form(window).chk_image()->isVisible());
        QVERIFY(form(window).chk_image()->geometry().top() > form(window).cb_fullscale()->geometry().bottom());

        clickBox(form(window).chk_image());
        QTRY_VERIFY(form(window).Image1()->isVisible());
        QVERIFY(form(window).Panel3()->isVisible());
        QVERIFY(form(window).Chart1()->height() < 430 - 41 - 19);
        QCOMPARE(form(window).Image1()->geometry().top(), form(window).Panel3()->geometry().bottom() + 1);
        QCOMPARE(window.size(), QSize(kStartWidth, 430));
        clickBox(form(window).chk_image());
        QTRY_VERIFY(!form(window).Image1()->isVisible());
        QTRY_COMPARE(form(window).Chart1()->height(), 430 - 41 - 19);

        // From the keyboard: Alt+I, as the box's caption underlines.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(form(window).Image1()->isVisible());
        QVERIFY(form(window).chk_image()->isChecked());
    }

    // Lines handed to the chart reach the image, also while it is off.
    void linesFromTheChart()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Line a = ramp(100), b = ramp(5000);
        window.UpDateChart(a.data(), NUMBER_OF_PIXELS);
        clickBox(form(window).chk_image());
        window.UpDateChart(b.data(), NUMBER_OF_PIXELS);
        QTRY_COMPARE(form(window).Image1()->RowsShown(), 2);
        QCOMPARE(form(window).Image1()->History().Total(), quint64(2));
        const TLineScanImage::TReadOut newest = form(window).Image1()->ReadOutAt(form(window).Image1()->ImageArea().topLeft());
        QCOMPARE(newest.count, 5000 + newest.pixel);
        const QPoint second = form(window).Image1()->ImageArea().topLeft() + QPoint(0, 1);
        QCOMPARE(form(window).Image1()->ReadOutAt(second).count, 100 + newest.pixel);
    }

    // The image's controls come after every other control in the tab order.
    void keyboardOrder()
    {
        TfmMain window;
        form(window).chk_image()->setChecked(true);
        emit form(window).chk_image()->clicked(form(window).chk_image()->isChecked());
        const QList<QWidget *> order = {form(window).Chart1(),          form(window).chk_image(),       form(window).chk_freeze(),
                                        form(window).cb_imagelines(),   form(window).cb_imagecombine(), form(window).cb_imagecolours(),
                                        form(window).chk_autolevels(),  form(window).ed_levellow(),     form(window).ed_levelhigh(),
                                        form(window).chk_saturated(),   form(window).Image1()};
        for (int i = 0; i + 1 < order.size(); ++i)
            QCOMPARE(nextTabStop(order[i])->objectName(), order[i + 1]->objectName());
    }

    // The window's controls reach the image.
    void controls()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickBox(form(window).chk_image());
        QTRY_VERIFY(form(window).Image1()->isVisible());
        QVERIFY(!form(window).ed_levellow()->isEnabled());

        clickBox(form(window).chk_autolevels());
        QVERIFY(form(window).ed_levellow()->isEnabled());
        form(window).ed_levellow()->setText(QStringLiteral("300"));
        form(window).ed_levelhigh()->setText(QLocale().toString(40000));
        QMetaObject::invokeMethod(form(window).ed_levelhigh(), "editingFinished");
        QCOMPARE(form(window).Image1()->Levels(), (TLevels{300, 40000}));
        form(window).ed_levellow()->setText(QStringLiteral("50000"));  // above the high level
        QMetaObject::invokeMethod(form(window).ed_levellow(), "editingFinished");
        QCOMPARE(form(window).Image1()->Levels(), (TLevels{50000, 50001}));
        QCOMPARE(form(window).ed_levelhigh()->text(), QLocale().toString(50001));

        pickFromList(form(window).cb_imagelines(), 4);
        pickFromList(form(window).cb_imagecombine(), 1);
        const Line line = ramp(0);
        for (int i = 0; i < TLineScanImage::HISTORY_LINES; ++i)
            window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        // The whole history: as many lines a row as fill every row.
        const int rows = form(window).Image1()->ImageArea().height();
        QTRY_COMPARE(form(window).Image1()->RowsShown(), rows);
        QCOMPARE(form(window).Image1()->LinesPerRow(), TLineScanImage::HISTORY_LINES / rows);

        // Frozen, the newest row holds still while other lines come.
        TLineScanImage *image = form(window).Image1();
        const QPoint newest = image->ImageArea().topLeft();
        QCOMPARE(image->ReadOutAt(newest).count, 0);
        clickBox(form(window).chk_freeze());
        const Line other = ramp(1000);
        for (int i = 0; i < TLineScanImage::HISTORY_LINES; ++i)
            window.UpDateChart(other.data(), NUMBER_OF_PIXELS);
        image->repaint();
        QCOMPARE(image->ReadOutAt(newest).count, 0);
        // A change of the rows ends the freeze, and the box says so.
        pickFromList(form(window).cb_imagelines(), 0);
        QVERIFY(!form(window).chk_freeze()->isChecked());
        QTRY_COMPARE(image->LinesPerRow(), 1);
        QCOMPARE(image->ReadOutAt(newest).count, 1000);
    }

    // Automatic levels turned off: the fixed levels start where the automatic
    // ones stood, also when rows came since they were last worked out, and
    // the fields show the levels in force. On again, they are worked out anew.
    void autoLevelsOff()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickBox(form(window).chk_image());
        QTRY_VERIFY(form(window).Image1()->isVisible());
        TLineScanImage *image = form(window).Image1();
        const auto feedMany = [&](int base) {
            const Line line = ramp(base);
            for (int i = 0; i < image->ImageArea().height(); ++i)
                window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        };
        const auto fields = [&] {
            return TLevels{QLocale().toInt(form(window).ed_levellow()->text()),
                           QLocale().toInt(form(window).ed_levelhigh()->text())};
        };
        feedMany(1000);
        QTRY_COMPARE(image->Levels(), (TLevels{1010, 3037}));
        QCOMPARE(fields(), image->Levels());

        // Rows of other counts, and the box turned off before a tick works them out.
        feedMany(20000);
        QCheckBox *box = form(window).chk_autolevels();
        box->setChecked(false);
        emit box->clicked(false);
        QCOMPARE(image->Levels(), (TLevels{1010, 3037}));
        QCOMPARE(fields(), image->Levels());
        QVERIFY(form(window).ed_levellow()->isEnabled());

        box->setChecked(true);
        emit box->clicked(true);
        QCOMPARE(image->Levels(), (TLevels{20010, 22037}));
        QCOMPARE(fields(), image->Levels());
    }

    void sharedAxis_data()
    {
        QTest::addColumn<bool>("zoomOnImage");
        QTest::addColumn<bool>("resetOnImage");
        QTest::newRow("zoom on the chart, reset on the image") << false << true;
        QTest::newRow("zoom on the image, reset on the chart") << true << false;
        QTest::newRow("zoom and reset on the image") << true << true;
    }

    // One pixel axis: a zoom on either shows the same range on both, on the
    // same screen columns; a reset on either resets both.
    void sharedAxis()
    {
        QFETCH(bool, zoomOnImage);
        QFETCH(bool, resetOnImage);
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickBox(form(window).chk_image());
        QTRY_VERIFY(form(window).Image1()->isVisible());
        TLineChart *chart = form(window).Chart1();
        TLineScanImage *view = form(window).Image1();
        QCOMPARE(view->ImageArea().left(), chart->PlotArea().left());
        QCOMPARE(view->ImageArea().width(), chart->PlotArea().width() + 1);

        if (zoomOnImage)
            turnWheel(view, view->ImageArea().center(), 3);
        else
            turnWheel(chart, chart->PlotArea().center(), 3);
        QVERIFY(chart->AxisX().max() - chart->AxisX().min() < 2047 * 0.6);
        columnsUnderPoints(window);

        // Shift and drag on the image pans both.
        const double before = chart->AxisX().min();
        const QPoint from = view->ImageArea().center();
        QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, from);
        QTest::mouseMove(view, from + QPoint(-40, 0));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(-40, 0));
        QVERIFY(chart->AxisX().min() > before);
        columnsUnderPoints(window);

        if (resetOnImage)
            doubleClick(view, view->ImageArea().center());
        else
            doubleClick(chart, chart->PlotArea().center());
        QCOMPARE(chart->AxisX().min(), 0.0);
        QCOMPARE(chart->AxisX().max(), 2047.0);
        columnsUnderPoints(window);
    }

    // The saturated count on its box is written as every number on screen.
    void saturatedBoxGrouped()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QWidget host;
        TLineChart chart(&host);
        QCheckBox shown(&host);
        const TImagePanel panel(&chart, &shown, &host);
        QLocale::setDefault(QLocale::c());
        const QCheckBox *box = panel.findChild<QCheckBox *>(QStringLiteral("chk_saturated"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("65,535"));
        QVERIFY2(box->toolTip().contains(QStringLiteral("count 65,535")), qPrintable(box->toolTip()));
    }

    // Where counts carry a group separator, the level fields are wide enough
    // for the widest count as the locale writes it: "65.535" in German.
    void levelFieldsFitTheLocalesWidestCount()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QWidget host;
        Ui::TImagePanel plain;
        plain.setupUi(&host);
        QFont font = formFont();
        font.setPixelSize(15);  // letters wide enough that the form's fields must grow
        host.setFont(font);
        fitRowToText(plain.Panel3);
        QLocale::setDefault(before);
        for (QLineEdit *edit : {plain.ed_levellow, plain.ed_levelhigh}) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width();
            constexpr int kInnerMargins = 2 * 2 + 1;  // QLineEdit's own margins and the cursor
            const int needs = edit->fontMetrics().horizontalAdvance(QStringLiteral("65.535")) + kInnerMargins;
            QVERIFY2(needs <= room, qPrintable(QStringLiteral("%1: %2 px for %3").arg(edit->objectName()).arg(room).arg(needs)));
        }
    }

    void rowFitsItsText_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("grows");
        QTest::newRow("the form's font") << 11 << (kRowGrowth > 0);
        QTest::newRow("wider letters") << 15 << true;
    }

    // The image's row shows every text whole whatever the font's letters
    // take: the form's order and gaps kept, no control narrower than the
    // form made it, and the window wider by what the row grew.
    void rowFitsItsText()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, grows);
        TfmMain window;
        // The form as drawn, with the window's entries, in the font of the row.
        QWidget host;
        Ui::TImagePanel plain;
        plain.setupUi(&host);
        QFont font = formFont();
        font.setPixelSize(pixelSize);
        host.setFont(font);
        const std::pair<QComboBox *, QComboBox *> lists[] = {{plain.cb_imagelines, form(window).cb_imagelines()},
                                                             {plain.cb_imagecombine, form(window).cb_imagecombine()},
                                                             {plain.cb_imagecolours, form(window).cb_imagecolours()}};
        for (const auto &[mine, theirs] : lists)
            for (int i = 0; i < theirs->count(); ++i)
                mine->addItem(theirs->itemText(i));
        const QList<QWidget *> controls = {plain.chk_freeze,     plain.cb_imagelines, plain.cb_imagecombine,
                                           plain.cb_imagecolours, plain.chk_autolevels, plain.ed_levellow,
                                           plain.ed_levelhigh,    plain.chk_saturated};
        QList<QRect> drawn;
        for (const QWidget *w : controls)
            drawn << w->geometry();
        const bool cut = std::any_of(controls.begin(), controls.end(), [](QWidget *w) { return textShortfall(w) > 0; });
        QCOMPARE(cut, grows);

        const int grown = fitRowToText(plain.Panel3);
        QCOMPARE(grown > 0, grows);
        for (int i = 0; i < controls.size(); ++i) {
            const QWidget *w = controls[i];
            QVERIFY2(textShortfall(controls[i]) == 0, qPrintable(w->objectName()));
            QVERIFY2(w->width() >= drawn[i].width(), qPrintable(w->objectName()));
            QCOMPARE(w->y(), drawn[i].y());
            if (i > 0)
                QCOMPARE(w->x() - controls[i - 1]->geometry().right(), drawn[i].x() - drawn[i - 1].right());
        }
        QCOMPARE(controls.back()->geometry().right(), drawn.back().right() + grown);

        // The window itself, in the form's font: every text whole, and as wide as its plain.
        for (QWidget *w : form(window).Panel3()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(textShortfall(w) == 0, qPrintable(w->objectName()));
        QCOMPARE(window.minimumWidth(), kStartWidth);
    }
};

QTEST_MAIN(tst_lineimage)
#include "tst_lineimage.moc"

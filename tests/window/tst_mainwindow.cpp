/*
 * Exercises the main window against a fake driver, reading back the driver calls it records, the
 * status texts, the widgets' state and the pixels painted. The driver is bound once and reset
 * before each run; a test then builds its own TfmMain on the stack, or a TProgram for the start-up
 * test. Lines are handed straight to UpDateChart, except in darkClearedOnClose, where they come
 * through the driver's queue and the reader. Drawing follows later in the event loop, so the
 * checks on what is drawn poll with QTRY_ macros. Tests that depend on layout, focus or painting
 * first show the window and wait until it is exposed.
 */
#include "FakeDriver.h"
#include "info/UnitInfo.h"
#include "main/chart/LineChart.h"
#include "main/image/LineScanImage.h"
#include "main/Program.h"
#include "main/UnitMain.h"
#include "RunState.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

using namespace UnitCameraDefs;

// The chart's menu entry `text`, or whose text begins with it and a tab.
QAction *menuEntry(const TfmMain &window, const QString &text)
{
    // Walks the menu's top level, not its submenus. The tab in the prefix keeps names apart:
    // "Image" finds "Image\tAlt+I" but would not find a longer name that begins with "Image".
    for (QAction *a : form(window).Chart1()->Menu()->actions())
        if (a->text() == text || a->text().startsWith(text + QLatin1Char('\t')))
            return a;
    // Some callers use the result without a check, so renaming a menu entry crashes those tests
    // instead of failing them.
    return nullptr;
}

// One main window lives at a time, because its constructor puts itself in the global fmMain. Qt
// Test runs the slots in the order declared, and a slot named with _data supplies the rows for the
// slot of the same name.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before the first window: constructing TfmMain already calls ls_initialize.
    void initTestCase() { QVERIFY(bindFakeDriver()); }
    // Runs before each test and again before each data row, so the exact call lists expected below
    // hold whatever ran earlier.
    void init() { fakeDriver().reset(); }

    void startUp()
    {
        TfmMain window;
        QCOMPARE(fmMain, &window);

        // Only the initialisation reaches the driver: the default selections are shown, not sent.
        const auto calls = fakeDriver().calls();
        // A copy of the record, taken before the Start click at the end of this test can add to
        // it.
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].op, std::string("ls_initialize"));
        QCOMPARE(calls[0].args, (std::vector<int64_t>{33554432, 4096, 32, 1}));
        QCOMPARE(calls[0].text, std::string("QZ_QUILLET"));
        QCOMPARE(dwPrivateMsg, 1u);
        QCOMPARE(statusText(form(window).StatusBar1()), QStringLiteral("APPLICATION INITIALIZED"));

        // The chart starts with a full line of zeros, so code that reads the drawn line needs no
        // special case for a camera that has sent nothing yet.
        QCOMPARE(form(window).Chart1()->DrawnLine(), std::vector<double>(NUMBER_OF_PIXELS, 0));  // before any paint

        QCOMPARE(form(window).cb_mode()->currentText(), QStringLiteral("FREE_RUNNING"));
        QCOMPARE(form(window).cb_mode()->count(), 3);
        QCOMPARE(form(window).cb_fullscale()->currentText(), QStringLiteral("2V"));
        QCOMPARE(form(window).cb_fullscale()->count(), 2);
        // In the program's own format from the start, not the form's "1,0000".
        QCOMPARE(form(window).lb_gain()->text(), QStringLiteral("1.0000 V/V"));
        QCOMPARE(form(window).lb_offset()->text(), QStringLiteral("0.0 mV"));
        QCOMPARE(form(window).ed_exptime()->text(), QStringLiteral("10000"));
        QCOMPARE(form(window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(form(window).cb_devices()->count(), 0);
        // An empty QComboBox has index -1; 0 would mean that a device is listed.
        QCOMPARE(form(window).cb_devices()->currentIndex(), -1);
        QCOMPARE(sentByStartClick(window), 1);
    }

    // The program's start-up: the driver bound before the main window exists
    // (its initialisation must reach the driver), and the information window
    // made for "Info" to open.
    void programStartUp()
    {
        static bool windowBeforeDriver;
        // Starts as true so that a start-up that never calls the binding function fails too. The
        // variable is static because the lambda captures nothing and can still write to it.
        windowBeforeDriver = true;
        {
            // The function given to TProgram notes whether the main window already exists at the
            // moment the driver is bound. Had the window come first, its ls_initialize would have
            // missed the fake driver.
            TProgram program([] {
                windowBeforeDriver = fmMain != nullptr;
                return bindFakeDriver();
            });
            QVERIFY(!windowBeforeDriver);
            QCOMPARE(fmMain, &program.MainWindow());
            QCOMPARE(fakeDriver().ops(), std::vector<std::string>{"ls_initialize"});
            QCOMPARE(statusText(form(program.MainWindow()).StatusBar1()), QStringLiteral("APPLICATION INITIALIZED"));
            QVERIFY(fmInfo);
            QCOMPARE(fmInfo->parent(), &program.MainWindow());
            QVERIFY(!fmInfo->isVisible());

            bool opened = false;
            // Queued before the click, because the click does not return while the information
            // window is open. The timer fires in the event loop running meanwhile, notes that the
            // window is visible, and reject() closes it so that the click can return.
            QTimer::singleShot(0, fmInfo, [&opened] {
                opened = fmInfo->isVisible();
                fmInfo->reject();
            });
            QTest::mouseClick(form(program.MainWindow()).btn_info(), Qt::LeftButton);
            QVERIFY(opened);
        }
        // Leaving the block destroyed the program. Both globals have to be null by then, or later
        // code could follow a pointer to a window that is gone.
        QVERIFY(!fmInfo);
        QVERIFY(!fmMain);
    }

    void failedInitialisation()
    {
        // Set before the window is made, since the constructor is what calls the initialisation.
        fakeDriver().setInitResult(0);
        TfmMain window;
        QCOMPARE(dwPrivateMsg, 0u);
        // A failed initialisation leaves the status line empty, where a successful one writes
        // APPLICATION INITIALIZED.
        QCOMPARE(statusText(form(window).StatusBar1()), QString());
        // Still usable: later calls report their own outcome.
        QTest::mouseClick(form(window).btn_enum(), Qt::LeftButton);
        QCOMPARE(statusText(form(window).StatusBar1()), QStringLiteral("OK"));
        // The enumeration also opened the camera and started CCDThreadReader, as
        // darkClearedOnClose shows, so the camera is closed before the window goes out of scope.
        window.closeusbdevice();
    }

    void windowFrame()
    {
        TfmMain window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillet - Vandro Example"));
        QCOMPARE(window.size(), QSize(kStartWidth, 430));
        QCOMPARE(window.font().pixelSize(), 11);
        QCOMPARE(form(window).Panel1()->height(), 41);
        QCOMPARE(form(window).Panel2()->width(), 153);
        QCOMPARE(form(window).StatusBar1()->height(), 19);
        // Top panel, left panel and status bar leave the rest to the chart.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QRect::right() is the last column inside the rectangle, hence the 1: a panel 153 wide
        // starting at 0 has its right edge at 152, and the chart begins at 153.
        QCOMPARE(form(window).Chart1()->geometry().left(), form(window).Panel2()->geometry().right() + 1);
        // The heights add up with no gap: 41 for the top panel, 19 for the status bar and 370 for
        // the chart make 430.
        QCOMPARE(form(window).Chart1()->height() + form(window).Panel1()->height() + form(window).StatusBar1()->height(), 430);
        // Never smaller than that, where controls would cover each other.
        window.resize(400, 300);
        // Both sides are below the minimum here, so both are raised to it.
        QCOMPARE(window.size(), QSize(kStartWidth, 430));
        window.resize(500, 600);
        // The two sides are limited separately: 500 is raised to the minimum width, while 600 is
        // above the minimum height and stays.
        QCOMPARE(window.size(), QSize(kStartWidth, 600));
    }

    void controls_data()
    {
        // A row names a widget by its object name, with its place inside its parent and the text
        // it shows at start-up. Renaming a widget in the form breaks its row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("btn_enum") << "btn_enum" << QRect(7, 8, 75, 25) << "EnumDevice";
        QTest::newRow("cb_devices") << "cb_devices" << QRect(88, 10, 201, 21) << "";
        QTest::newRow("btn_opendevice") << "btn_opendevice" << QRect(296, 8, 75, 25) << "Open Device";
        QTest::newRow("btn_start") << "btn_start" << QRect(376, 8, 75, 25) << "Start";
        QTest::newRow("btn_info") << "btn_info" << QRect(584, 8, 65, 25) << "Info";
        // A size of -1 by -1 marks a label whose extent is not compared; controls() checks the
        // size only when the width is positive.
        QTest::newRow("Label1") << "Label1" << QRect(16, 8, -1, -1) << "Mode";
        QTest::newRow("cb_mode") << "cb_mode" << QRect(16, 24, 121, 21) << "FREE_RUNNING";
        QTest::newRow("Label2") << "Label2" << QRect(16, 56, -1, -1) << "Exposure Time [µs]";
        QTest::newRow("ed_exptime") << "ed_exptime" << QRect(16, 72, 121, 21) << "10000";
        QTest::newRow("btn_exptime") << "btn_exptime" << QRect(16, 96, 75, 25) << "Set ExpTime";
        QTest::newRow("Label3") << "Label3" << QRect(24, 136, -1, -1) << "Gain:";
        QTest::newRow("lb_gain") << "lb_gain" << QRect(56, 136, -1, -1) << "1.0000 V/V";
        QTest::newRow("tb_gain") << "tb_gain" << QRect(16, 152, 129, 33) << "";
        QTest::newRow("Label5") << "Label5" << QRect(24, 200, -1, -1) << "Offset:";
        QTest::newRow("lb_offset") << "lb_offset" << QRect(64, 200, -1, -1) << "0.0 mV";
        QTest::newRow("tb_offset") << "tb_offset" << QRect(16, 216, 129, 33) << "";
        QTest::newRow("Label4") << "Label4" << QRect(24, 264, -1, -1) << "Full Scale:";
        QTest::newRow("cb_fullscale") << "cb_fullscale" << QRect(80, 262, 57, 21) << "2V";
        QTest::newRow("chk_image") << "chk_image" << QRect(16, 296, 121, 20) << "&Image";
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        TfmMain window;
        auto *w = window.findChild<QWidget *>(name);
        QVERIFY(w);
        // pos() is relative to the parent widget, so controls on different panels can have similar
        // coordinates without overlapping.
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() > 0)
            QCOMPARE(w->size(), geometry.size());
        // The check box is covered by QAbstractButton. The sliders match none of the casts, so
        // their text stays empty and equals the empty caption in their rows.
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            text = c->currentText();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        QCOMPARE(text, caption);
    }

    void sliders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("gain") << "tb_gain" << 0 << 63;
        QTest::newRow("offset") << "tb_offset" << -255 << 255;
    }

    void sliders()
    {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        TfmMain window;
        auto *s = window.findChild<QSlider *>(name);
        QVERIFY(s);
        QCOMPARE(s->minimum(), minimum);
        QCOMPARE(s->maximum(), maximum);
        // The same start value means different places: the gain begins at its lower end, the
        // offset in the middle of -255 to 255.
        QCOMPARE(s->value(), 0);
        QCOMPARE(s->pageStep(), 1);
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->tickPosition(), QSlider::TicksAbove);
        // A step as long as the whole range leaves no mark between the ends: 63 for the gain, 255
        // - -255 = 510 for the offset.
        QCOMPARE(s->tickInterval(), maximum - minimum);  // marks at the two ends only
    }

    void keyboardOrder()
    {
        TfmMain window;
        // The order is not simply left to right: Info comes before Start, although Start lies at x
        // = 376 and Info at 584. The loop compares neighbours, so what follows the chart is left
        // open.
        const QList<QWidget *> order = {form(window).btn_enum(), form(window).cb_devices(), form(window).btn_opendevice(), form(window).btn_info(),
                                        form(window).btn_start(), form(window).cb_mode(), form(window).ed_exptime(), form(window).btn_exptime(),
                                        form(window).tb_gain(), form(window).tb_offset(), form(window).cb_fullscale(), form(window).Chart1()};
        // Names are compared instead of pointers, so a failure says which widget came in place of
        // which.
        for (int i = 0; i + 1 < order.size(); ++i)
            QCOMPARE(nextTabStop(order[i])->objectName(), order[i + 1]->objectName());
    }

    void chart()
    {
        TfmMain window;
        const TChartAxis &x = form(window).Chart1()->AxisX();
        const TChartAxis &y = form(window).Chart1()->AxisY();
        QCOMPARE(x.titleText(), QStringLiteral("Pixel"));
        QCOMPARE(y.titleText(), QStringLiteral("Counts"));
        for (const TChartAxis *axis : {&x, &y}) {
            QVERIFY(axis->titleFont().bold());
            QCOMPARE(axis->titleFont().pixelSize(), 12);
        }
        // The pixel axis ends at the last index, 2047 for 2048 pixels, while the count axis ends
        // one above the highest 16-bit count, 65535.
        QCOMPARE(x.min(), 0.0);
        QCOMPARE(x.max(), 2047.0);
        QCOMPARE(x.tickInterval(), 256.0);
        QCOMPARE(y.min(), 0.0);
        QCOMPARE(y.max(), 65536.0);
    }

    // A frame only writes in place; a burst of frames costs one redraw, and
    // the one drawn is the newest.
    void chartUpdateInPlace()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        // Created once the window is exposed, so redraws that belong to showing it are not
        // counted.
        QSignalSpy redrawn(chart, &TLineChart::redrawn);
        std::vector<uint16_t> frame(NUMBER_OF_PIXELS);
        for (int f = 1; f <= 50; ++f) {
            for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
                frame[i] = static_cast<uint16_t>(f * 100 + i);
            // The last call hands over 50 values instead of a full line and may overwrite just
            // those. Pixel 49 then holds 5000 + 49 = 5049 from frame 50, while pixel 50 keeps 4900
            // + 50 = 4950 from frame 49. No event is processed inside the loop, so the 50 frames
            // arrive as one burst.
            window.UpDateChart(frame.data(), f == 50 ? 50 : NUMBER_OF_PIXELS);
        }
        std::vector<uint16_t> newest(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            newest[i] = static_cast<uint16_t>(i < 50 ? 5000 + i : 4900 + i);  // the rest from the frame before

        QTRY_VERIFY(drawnCounts(*chart) == newest);
        QCOMPARE(redrawn.count(), 1);
        // Three pacing intervals leave time for a late second redraw to show up before the count
        // is checked again.
        QTest::qWait(3 * TRedrawPacer::INTERVAL_MS);
        QCOMPARE(redrawn.count(), 1);
    }

    void zoomAndReset_data()
    {
        QTest::addColumn<bool>("doubleClicked");
        QTest::newRow("Home") << false;
        QTest::newRow("double click") << true;
    }

    // A rubber band shows the values under it; new lines never change the
    // range, and Home or a double click returns to the full range.
    void zoomAndReset()
    {
        QFETCH(bool, doubleClicked);
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        const QRect plot = chart->PlotArea();
        // The band runs from a quarter to half of the plot in both directions. Counts grow upwards
        // while screen rows grow downwards, so its top edge stands for 3/4 of the count range,
        // 49152, and its bottom edge for 32768; across, it covers pixels 511.75 to 1023.5.
        const QPoint from(plot.left() + plot.width() / 4, plot.top() + plot.height() / 4);
        const QPoint to(plot.left() + plot.width() / 2, plot.top() + plot.height() / 2);
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        // The move in between makes this a drag with a path, as from a real mouse, and not a jump
        // from press to release.
        QTest::mouseMove(chart, (from + to) / 2);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        // Within a screen pixel of the values under the band's edges.
        const double pixel = 2047.0 / plot.width(), count = 65536.0 / plot.height();
        QVERIFY2(qAbs(chart->AxisX().min() - 2047.0 / 4) < 2 * pixel, qPrintable(QString::number(chart->AxisX().min())));
        QVERIFY2(qAbs(chart->AxisX().max() - 2047.0 / 2) < 2 * pixel, qPrintable(QString::number(chart->AxisX().max())));
        QVERIFY2(qAbs(chart->AxisY().min() - 65536.0 / 2) < 2 * count, qPrintable(QString::number(chart->AxisY().min())));
        QVERIFY2(qAbs(chart->AxisY().max() - 65536.0 * 3 / 4) < 2 * count, qPrintable(QString::number(chart->AxisY().max())));

        const double xMin = chart->AxisX().min(), yMax = chart->AxisY().max();
        // 65535 lies above the zoomed count range, which ends near 49152, so a chart that fitted
        // its axis to new data would be caught here.
        std::vector<uint16_t> frame(NUMBER_OF_PIXELS, 65535);
        window.UpDateChart(frame.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(drawnCounts(*chart) == frame);
        QCOMPARE(chart->AxisX().min(), xMin);
        QCOMPARE(chart->AxisY().max(), yMax);

        if (doubleClicked) {
            doubleClick(chart, plot.center());
        } else {
            // Home reaches the chart only while it has the focus.
            chart->setFocus();
            QTest::keyClick(chart, Qt::Key_Home);
        }
        QCOMPARE(chart->AxisX().min(), 0.0);
        QCOMPARE(chart->AxisX().max(), 2047.0);
        QCOMPARE(chart->AxisY().min(), 0.0);
        QCOMPARE(chart->AxisY().max(), 65536.0);
    }

    // A click without a drag is no zoom.
    void clickIsNoZoom()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Press and release fall on the same point; a band of no size must not become an axis
        // range of no length.
        QTest::mouseClick(form(window).Chart1(), Qt::LeftButton, {}, form(window).Chart1()->PlotArea().center());
        QCOMPARE(form(window).Chart1()->AxisX().min(), 0.0);
        QCOMPARE(form(window).Chart1()->AxisX().max(), 2047.0);
        QCOMPARE(form(window).Chart1()->AxisY().min(), 0.0);
        QCOMPARE(form(window).Chart1()->AxisY().max(), 65536.0);
    }

    void widening()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int chartWidth = form(window).Chart1()->width();
        // The space to the right of Info: 659 - (584 + 65) = 10.
        const int gap = form(window).Panel1()->width() - (form(window).btn_info()->x() + form(window).btn_info()->width());
        QCOMPARE(gap, 10);
        window.resize(900, 430);
        // The layout follows the resize through events, so the new width is waited for before the
        // other positions are read.
        QTRY_COMPARE(form(window).Panel1()->width(), 900);
        QCOMPARE(form(window).Panel1()->width() - (form(window).btn_info()->x() + form(window).btn_info()->width()), gap);
        QCOMPARE(form(window).btn_info()->y(), 8);
        // The chart takes all of the added width, 900 - 659 = 241, and the left panel keeps its
        // 153.
        QCOMPARE(form(window).Chart1()->width(), chartWidth + 900 - kStartWidth);
        QCOMPARE(form(window).Panel2()->width(), 153);
    }

    void menuImageEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");  // the box's own, shown in the entry
        QTest::newRow("Image") << QStringLiteral("Image") << QStringLiteral("chk_image") << QStringLiteral("Alt+I");
        QTest::newRow("Freeze image") << QStringLiteral("Freeze image") << QStringLiteral("chk_freeze")
                                      << QStringLiteral("Alt+F");
    }

    // The image's entries in the chart's menu stand for their check boxes:
    // the entry clicks the box, a click on the box checks the entry; the
    // key stays the box's alone.
    void menuImageEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, box);
        QFETCH(QString, key);
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *check = window.findChild<QCheckBox *>(box);
        QAction *action = menuEntry(window, entry);
        QVERIFY(action);
        QCOMPARE(action->text(), entry + QLatin1Char('\t') + key);
        QVERIFY2(check->toolTip().endsWith(QStringLiteral(" (") + key + QLatin1Char(')')), qPrintable(check->toolTip()));
        // The key stands in the entry's text after the tab and is not set as its shortcut. Two
        // holders of one key in the same window would make it ambiguous, and Qt would then trigger
        // neither.
        QVERIFY(action->shortcut().isEmpty());
        TLineScanImage *image = form(window).Image1();
        const bool freeze = box == QLatin1String("chk_freeze");
        // Freezing has something to act on only while the image is shown, so the image is switched
        // on first.
        if (freeze) {
            form(window).chk_image()->click();
            QTRY_VERIFY(image->isVisible());
        }
        // Frozen, a new line leaves the newest row as it was.
        int fed = 0;
        // Tells whether the box has its effect. For freezing, a new line is fed whose first count
        // is the number of the feed, and the top left of the image is read back. Unfrozen, feed 1
        // reads 1; frozen, feed 2 still reads 1, which differs. The number rises with each call,
        // so QTRY_ repeats cannot mistake an old row for a new one.
        const auto shows = [&] {
            if (!freeze)
                return image->isVisible();
            const std::vector<uint16_t> line = ramp(++fed);
            window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
            image->repaint();
            return image->ReadOutAt(image->ImageArea().topLeft()).count != fed;
        };
        QVERIFY(!shows());
        QVERIFY(!action->isChecked());

        // First from the entry to the box, then back from the box to the entry, so a link that
        // works in one direction only fails.
        action->trigger();
        QVERIFY(check->isChecked());
        QVERIFY(action->isChecked());
        QTRY_VERIFY(shows());
        check->click();
        QVERIFY(!action->isChecked());
        QTRY_VERIFY(!shows());
    }

    // While the image is off, its freeze and copy entries are greyed; Image is not.
    void menuImageEntriesFollowTheImage()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Brings the image to the wanted state, clicking only if it differs, and returns one digit
        // per entry, in the order listed: "100" means Image enabled, the other two greyed.
        const auto enabled = [&](bool imageOn) {
            if (form(window).chk_image()->isChecked() != imageOn)
                form(window).chk_image()->click();
            QMenu *menu = form(window).Chart1()->Menu();
            // popup() returns at once, where exec() would wait for a choice, so the states can be
            // read with the menu open.
            menu->popup(form(window).Chart1()->mapToGlobal(form(window).Chart1()->rect().center()));
            QString states;
            for (const char *entry : {"Image", "Freeze image", "Copy image"})
                states += menuEntry(window, QString::fromLatin1(entry))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            menu->close();
            return states;
        };
        // Off, on and off again: the last step shows that the entries are greyed anew and not just
        // at the start.
        QCOMPARE(enabled(false), QStringLiteral("100"));
        QCOMPARE(enabled(true), QStringLiteral("111"));
        QCOMPARE(enabled(false), QStringLiteral("100"));
    }

    // Copy image in the chart's menu copies the image as shown; a right
    // click on the image opens the chart's menu, and resets nothing.
    void menuFromImage()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        form(window).chk_image()->click();
        QTRY_VERIFY(form(window).Image1()->isVisible());
        const std::vector<uint16_t> line = ramp(1000);
        window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        // Waits for a row in the image, so that there is a picture to copy.
        QTRY_VERIFY(form(window).Image1()->RowsShown() > 0);
        // Emptied first, so an image left by something else cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        menuEntry(window, QStringLiteral("Copy image"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), form(window).Image1()->Picture().size());

        // A zoomed range serves as the witness: had the right click reset the view, the axis would
        // start at 0 and not at 100.
        form(window).Chart1()->ShowPixelRange(100, 200);
        const QPoint at = form(window).Image1()->mapTo(&window, form(window).Image1()->ImageArea().center());
        // The click goes to the native window, not to the widget: Qt then finds the widget under
        // the point and makes the context menu event from the right button. A mouse event sent
        // straight to the widget would bring no such event.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
        QTRY_VERIFY(form(window).Chart1()->Menu()->isVisible());
        QCOMPARE(form(window).Chart1()->AxisX().min(), 100.0);
        form(window).Chart1()->Menu()->hide();
    }

    // With every tool on and the image under the chart, at the window's
    // start-up size, the corner holds most of the plot's height; the line
    // crossing it stays in sight on the picture, and so does the corner.
    // In the forms' font, and in DejaVu Sans, which Qt falls back to
    // where that is missing; every row of the corner whole within the plot.
    void cornerKeepsTheLine_data()
    {
        QTest::addColumn<QString>("family");
        // An empty family leaves the window's own font in place.
        QTest::newRow("the forms' font") << QString();
        QTest::newRow("DejaVu Sans") << QStringLiteral("DejaVu Sans");
    }

    void cornerKeepsTheLine()
    {
        QFETCH(QString, family);
        TfmMain window;
        if (!family.isEmpty()) {
            QFont font(family);
            font.setPixelSize(11);
            // QFontInfo gives the font really used. Where the family is missing, Qt substitutes
            // another, and the row would test the wrong font, so it is skipped.
            if (QFontInfo(font).family() != family)
                QSKIP("font not installed");
            window.setFont(font);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        form(window).chk_image()->click();
        QTRY_VERIFY(form(window).Image1()->isVisible());
        TLineChart *chart = form(window).Chart1();
        // A dark of zeros: subtracting it turns the subtraction display on but leaves the counts
        // as they are, so the drawn line can be compared with count() directly.
        const std::vector<uint16_t> zeros(NUMBER_OF_PIXELS, 0);
        window.UpDateChart(zeros.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(drawnCounts(*chart) == zeros);
        // The order matters: subtraction can be switched on only once a dark has been taken, and
        // the dark comes from the zero line that the wait above saw drawn.
        chartEntry(chart, "takeDark")->trigger();
        chartEntry(chart, "subtractDark")->trigger();
        chartEntry(chart, "statistics")->trigger();
        chartEntry(chart, "averaging16")->trigger();
        // Flat on the left, with a few saturated pixels; from pixel 1100 a
        // slope from near the top down to 0 that crosses the corner.
        const auto count = [](int pixel) {
            if (pixel < 1100)
                return pixel >= 100 && pixel < 110 ? 65535.0 : 1000.0;
            return std::round(64000.0 * (NUMBER_OF_PIXELS - 1 - pixel) / (NUMBER_OF_PIXELS - 1 - 1100));
        };
        std::vector<uint16_t> line(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[static_cast<size_t>(i)] = static_cast<uint16_t>(count(i));
        // Sixteen equal lines fill the averaging over 16, so the zeros drawn before no longer pull
        // the mean down.
        for (int i = 0; i < 16; ++i)
            window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        QTRY_COMPARE(chart->DrawnLine()[1500], count(1500));
        // Lines keep coming until the rates are there too: 7 rows.
        QTimer camera;
        connect(&camera, &QTimer::timeout, chart, [&] { window.UpDateChart(line.data(), NUMBER_OF_PIXELS); });
        camera.start(5);
        QTRY_COMPARE(chart->CornerText().count(QLatin1Char('\n')), 6);
        camera.stop();
        QTRY_COMPARE(chart->DrawnLine()[1500], count(1500));
        // The corner must not have widened the window, or the test would no longer be about the
        // start-up size.
        QCOMPARE(window.size(), QSize(kStartWidth, 430));

        const QImage image = chart->grab().toImage();
        const QRect plot = chart->PlotArea();
        // The line's colour with some room per channel for smoothed edges. Its red, green and blue
        // lie far apart, so it cannot count as text, which has to be a dark, nearly neutral grey.
        const auto isLine = [](const QColor &c) {
            return qAbs(c.red() - 0x1f) < 16 && qAbs(c.green() - 0x4e) < 16 && qAbs(c.blue() - 0xb4) < 16;
        };
        const auto isText = [](const QColor &c) {
            return c.red() < 0x90 && qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8;
        };
        const TChartAxis &x = chart->AxisX(), &y = chart->AxisY();
        QStringList hidden;
        for (int pixel = 1100; pixel < NUMBER_OF_PIXELS; pixel += 4) {
            // Turns pixel and count into a point on the picture. Both ranges are read from the
            // axes, since with the dark subtracted the count axis starts at -65536 and not at 0.
            const QPoint at = QPointF(plot.left() + (pixel - x.min()) / (x.max() - x.min()) * plot.width(),
                                      plot.top() + plot.height() - (count(pixel) - y.min()) / (y.max() - y.min()) * plot.height())
                                  .toPoint();
            // Looks at the point and its eight neighbours, which allows for rounding to whole
            // screen pixels.
            bool seen = false;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    seen = seen || (image.rect().contains(at + QPoint(dx, dy)) && isLine(image.pixelColor(at + QPoint(dx, dy))));
            // The misses are collected rather than failed on one by one, so the message shows how
            // much of the line is covered.
            if (!seen)
                hidden << QString::number(pixel);
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("the line is hidden at pixels ") + hidden.join(QLatin1Char(' '))));
        // The corner's text is there, over the slope's half of the plot.
        int text = 0;
        for (int row = plot.top(); row < plot.top() + plot.height() / 2; ++row)
            for (int column = plot.left() + plot.width() / 2; column < plot.right(); ++column)
                text += isText(image.pixelColor(column, row));
        QVERIFY2(text > 200, qPrintable(QString::number(text)));
        // The last row, the saturation's in red, lies whole above the plot's bottom.
        const auto isRed = [](const QColor &c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; };
        int redBottom = -1;
        // Goes one row past the plot's bottom, so that text running over the edge is found and not
        // cut off by the search.
        for (int row = plot.top() + 4; row <= plot.bottom() + 1; ++row)
            for (int column = plot.left() + plot.width() / 2; column < plot.right(); ++column)
                if (isRed(image.pixelColor(column, row)))
                    redBottom = row;
        // Without any red the variable would still be -1 and pass the check below, so finding the
        // row at all is checked first.
        QVERIFY(redBottom > plot.top());
        QVERIFY2(redBottom < plot.bottom() - 1,
                 qPrintable(QStringLiteral("red to row %1, plot %2..%3").arg(redBottom).arg(plot.top()).arg(plot.bottom())));
    }

    // Each key in the chart's menu does one thing: Ctrl+C copies the line,
    // Ctrl+Shift+C the image, on the focused chart, and only while the
    // image is on.
    void copyKeys()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        QStringList keys;
        for (QAction *a : chart->Menu()->actions()) {
            // An entry with a submenu is replaced by the submenu's entries; others stand for
            // themselves. The key is the entry's shortcut or, if it has none, what follows the tab
            // in its text, so keys owned by check boxes are compared as well.
            for (QAction *entry : a->menu() ? a->menu()->actions() : QList<QAction *>{a}) {
                const QString key = entry->shortcut().isEmpty() ? entry->text().section(QLatin1Char('\t'), 1)
                                                                : entry->shortcut().toString();
                if (!key.isEmpty()) {
                    QVERIFY2(!keys.contains(key), qPrintable(key + QStringLiteral(" twice")));
                    keys << key;
                }
            }
        }
        QCOMPARE(menuEntry(window, QStringLiteral("Copy image"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
        QVERIFY(menuEntry(window, QStringLiteral("Copy image"))->isShortcutVisibleInContextMenu());

        const std::vector<uint16_t> line = ramp(1000);
        window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(drawnCounts(*chart) == line);
        // Presses C with the given modifiers on the focused chart and describes what arrived:
        // nothing for an empty clipboard, the size for an image, the first line for text. Clearing
        // first makes a key that does nothing give an empty string instead of the previous copy.
        const auto copied = [&](Qt::KeyboardModifiers modifiers) {
            QGuiApplication::clipboard()->clear();
            chart->setFocus();
            QTest::keyClick(chart, Qt::Key_C, modifiers);
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            if (!data)
                return QString();
            return data->hasImage() ? QStringLiteral("image %1x%2").arg(QGuiApplication::clipboard()->image().width())
                                                                 .arg(QGuiApplication::clipboard()->image().height())
                                    : data->text().section(QLatin1Char('\n'), 0, 0);
        };
        QCOMPARE(copied(Qt::ControlModifier | Qt::ShiftModifier), QString());  // the image is off
        form(window).chk_image()->click();
        QTRY_VERIFY(form(window).Image1()->RowsShown() > 0);
        window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        const QSize picture = form(window).Image1()->Picture().size();
        QCOMPARE(copied(Qt::ControlModifier | Qt::ShiftModifier),
                 QStringLiteral("image %1x%2").arg(picture.width()).arg(picture.height()));
        // With the image on, Ctrl+C must still copy the line, as text with a heading row and a tab
        // between the columns.
        QCOMPARE(copied(Qt::ControlModifier), QStringLiteral("Pixel\tCounts"));
        form(window).chk_image()->click();
        // Checked again after the image was on, since the key has to stop working when it is
        // switched off.
        QCOMPARE(copied(Qt::ControlModifier | Qt::ShiftModifier), QString());
    }

    void chartKeysNeedTheChart_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("S") << int(Qt::Key_S);
        QTest::newRow("D") << int(Qt::Key_D);
        QTest::newRow("F") << int(Qt::Key_F);
        QTest::newRow("Home") << int(Qt::Key_Home);
    }

    // The chart's keys work while it has the focus and never take a key
    // from the exposure field.
    void chartKeysNeedTheChart()
    {
        QFETCH(int, key);
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        const std::vector<uint16_t> line(NUMBER_OF_PIXELS, 1000);
        window.UpDateChart(line.data(), NUMBER_OF_PIXELS);
        QTRY_VERIFY(drawnCounts(*chart) == line);
        // Gives Home something to undo: at full range the key would change nothing, and the last
        // check would fail.
        chart->ShowPixelRange(100, 200);
        // What the keys can change, gathered into one list: each key tested has to alter at least
        // one value, and Home does so by moving the start of the pixel axis from 100 back to 0.
        const auto state = [chart] {
            return QList<double>{double(chartEntry(chart, "statistics")->isChecked()), double(chartEntry(chart, "subtractDark")->isEnabled()), chart->AxisX().min(),
                                 chart->AxisY().min(), chart->AxisY().max()};
        };
        const QList<double> before = state();
        form(window).ed_exptime()->setFocus();
        QTest::keyClick(form(window).ed_exptime(), Qt::Key(key));
        // The field had the focus, so the chart must be exactly as before; then the same key on
        // the chart must change something, which shows that it works at all.
        QCOMPARE(state(), before);
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key(key));
        QVERIFY(state() != before);
    }

    // Closing the camera drops its dark: subtraction ends, and the count
    // axis returns to 0..65536.
    void darkClearedOnClose()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        // With the fake driver, enumerating also opens the camera and starts the reader, which the
        // next check confirms.
        form(window).btn_enum()->click();
        QVERIFY(CCDThreadReader);
        const std::vector<uint16_t> line(NUMBER_OF_PIXELS, 1500);
        // The line goes through the driver and the reader here, not straight to UpDateChart, so
        // the camera being closed is the one the dark came from.
        fakeDriver().queueFrame({4096, line});
        QTRY_VERIFY(drawnCounts(*chart) == line);
        chartEntry(chart, "takeDark")->trigger();
        chartEntry(chart, "subtractDark")->trigger();
        QVERIFY(chartEntry(chart, "subtractDark")->isChecked());
        // Differences can be negative, down to 0 - 65535, so the axis reaches below zero while the
        // dark is subtracted.
        QCOMPARE(chart->AxisY().min(), -65536.0);

        // With a camera open this button closes it, and its caption returns to Open Device.
        form(window).btn_opendevice()->click();
        QCOMPARE(form(window).btn_opendevice()->text(), QStringLiteral("Open Device"));
        QVERIFY(!chartEntry(chart, "subtractDark")->isEnabled());
        QVERIFY(!chartEntry(chart, "subtractDark")->isChecked());
        QCOMPARE(chart->AxisY().min(), 0.0);
        // The dark equals the line, so the subtracted line would be 1500 - 1500 = 0. Seeing 1500
        // again shows that the last line is redrawn as it was received, without a new one from the
        // camera.
        QTRY_COMPARE(chart->DrawnLine(), std::vector<double>(NUMBER_OF_PIXELS, 1500));
    }
};

// Supplies main() with the application object that widgets need. The generated moc code is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"

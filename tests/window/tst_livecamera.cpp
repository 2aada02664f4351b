// The window on the simulated camera, through the real library loading, as a
// user drives it: lines reach the chart, the line follows the settings, and
// an unplugged camera ends the reader by itself.
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "main/data/line/ExposureFit.h"
#include "sim_control.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QtTest>

#include <QAction>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace UnitCameraDefs;

namespace {

double mean(const std::vector<uint16_t> &counts)
{
    return counts.empty() ? 0 : std::accumulate(counts.begin(), counts.end(), 0.0) / counts.size();
}

// The mean of the line on screen.
double drawnMean(const TLineChart *chart) { return mean(drawnCounts(*chart)); }

}  // namespace

class tst_livecamera : public QObject
{
    Q_OBJECT

    Watchdog watchdog{Watchdog::kRunLimit, "tst_livecamera"};
    std::unique_ptr<TfmMain> window;
    std::unique_ptr<TLinesSeen> seen;  // the lines the window hands its chart

    // The mean of the newest line the chart was handed.
    double meanCounts() const { return mean(seen->Newest()); }

    QString status() const { return statusText(form(*window).StatusBar1()); }

    // The user's pick in a list, without showing the window: a shown window
    // starts Qt's pooled threads, whose uninstrumented locks ThreadSanitizer
    // cannot see.
    void pick(QComboBox *list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // Waits for `n` more lines to have been handed to the chart.
    bool linesArrive(int n)
    {
        QSignalSpy lines(window.get(), &TfmMain::lineTaken);
        return runEventsUntil([&] { return lines.count() >= n; });
    }

    void setExposure(const QString &text)
    {
        form(*window).ed_exptime()->setText(text);
        QTest::mouseClick(form(*window).btn_exptime(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("SET INT TIME: OK"));
    }

private slots:
    void initTestCase() { QVERIFY2(bindSimulatedDriver(), qPrintable(driverLoadError())); }

    void init()
    {
        sim_reset(7);
        window = std::make_unique<TfmMain>();
        seen = std::make_unique<TLinesSeen>(window.get());
        QCOMPARE(status(), QStringLiteral("APPLICATION INITIALIZED"));
    }

    void cleanup()
    {
        seen.reset();
        window.reset();
        QVERIFY(!CCDThreadReader);
    }

    void streamThenClose()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("OK"));
        QCOMPARE(form(*window).cb_devices()->count(), SIM_DEFAULT_DEVICE_COUNT);
        QCOMPARE(form(*window).cb_devices()->itemText(0), QStringLiteral("LineCam-2048 SIM SIM-000001"));
        pick(form(*window).cb_mode(), MODE_FREE_RUNNING);
        QCOMPARE(status(), QStringLiteral("SET MODE: OK"));
        setExposure(QStringLiteral("1000"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        QVERIFY(linesArrive(20));
        QTRY_VERIFY(meanCounts() > 0);
        QTRY_VERIFY(drawnMean(form(*window).Chart1()) > 0);

        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QVERIFY(!CCDThreadReader);
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        sim_stats stats{};
        QCOMPARE(sim_get_stats(&stats), SIM_OK);
        QVERIFY(stats.lines_delivered >= 20);
        // Nothing runs with the camera closed, and the button says so.
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("SET STATE: NO DEVICE OPEN"));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
    }

    void oneShotDeliversOneLine()
    {
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        pick(form(*window).cb_mode(), MODE_ONE_SHOT);
        setExposure(QStringLiteral("2000"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(linesArrive(1));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QTest::qWait(50);
        sim_stats stats{};
        sim_get_stats(&stats);
        QCOMPARE(stats.lines_delivered, uint64_t(1));
        // Stopped after its line: the next click takes another shot.
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(linesArrive(1));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        sim_get_stats(&stats);
        QCOMPARE(stats.lines_delivered, uint64_t(2));
    }

    // The line follows exposure, gain, offset and full scale. Lines made
    // before a change may still be queued: each step waits for the line
    // that shows the change, however long the queue takes to drain.
    void lineFollowsSettings()
    {
        QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        setExposure(QStringLiteral("2000"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(linesArrive(3));
        const double base = meanCounts();
        QVERIFY(base > 0);
        // The mean when the line first shows the change.
        const auto meanOnceShown = [&](auto shown) {
            const bool ok = runEventsUntil([&] { return shown(meanCounts()); });
            return ok ? meanCounts() : -1.0;
        };

        setExposure(QStringLiteral("8000"));
        const double longer = meanOnceShown([&](double mean) { return mean > 2.5 * base; });
        QVERIFY2(longer > 0, qPrintable(QStringLiteral("%1 -> %2").arg(base).arg(meanCounts())));

        form(*window).tb_gain()->setFocus();
        QTest::keyClick(form(*window).tb_gain(), Qt::Key_End);
        QCOMPARE(form(*window).tb_gain()->value(), GAIN_CODE_MAX);
        QCOMPARE(status(), QStringLiteral("SET GAIN: OK"));
        const double gained = meanOnceShown([&](double mean) { return mean > 4 * longer; });
        QVERIFY2(gained > 0, qPrintable(QStringLiteral("%1 -> %2").arg(longer).arg(meanCounts())));

        pick(form(*window).cb_fullscale(), 1);
        QCOMPARE(status(), QStringLiteral("SET FULL SCALE: OK"));
        const double halved = meanOnceShown([&](double mean) { return qAbs(mean - gained / 2) < gained * 0.1; });
        QVERIFY2(halved > 0, qPrintable(QStringLiteral("%1 -> %2").arg(gained).arg(meanCounts())));

        form(*window).tb_offset()->setFocus();
        QTest::keyClick(form(*window).tb_offset(), Qt::Key_End);
        QCOMPARE(status(), QStringLiteral("SET OFFSET: OK"));
        QVERIFY(meanOnceShown([&](double mean) { return mean > halved; }) > 0);
    }

    // Fit exposure (E on the chart) steps the exposure through the field
    // until the brightest pixel lies at 70 to 90 % of full scale, and says
    // so; where it cannot, the status line names why.
    void fitExposure_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("end");
        QTest::newRow("spectrum from 1 ms") << SIM_SCENE_SPECTRUM << "1000" << "brightest pixel at";
        QTest::newRow("spectrum from 100 ms") << SIM_SCENE_SPECTRUM << "100000" << "brightest pixel at";
        QTest::newRow("flat from 1 ms") << SIM_SCENE_FLAT << "1000" << "brightest pixel at";
        QTest::newRow("dark: too dim") << SIM_SCENE_DARK << "100000" << "too dim at the longest exposure";
    }
    void fitExposure()
    {
        QFETCH(int, scene);
        QFETCH(QString, from);
        QFETCH(QString, end);
        QCOMPARE(sim_set_scene(scene), SIM_OK);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        setExposure(from);
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(linesArrive(3));
        QAction *fit = window->findChild<QAction *>(QStringLiteral("fitExposure"));
        QVERIFY(fit);
        fit->trigger();
        QVERIFY(status().startsWith(QStringLiteral("FIT EXPOSURE: ")));
        QVERIFY(runEventsUntil([&] { return status().contains(end); }));
        const uint32_t exposure = exposureFromText(form(*window).ed_exptime()->text());
        uint32_t sent = 0;
        QCOMPARE(ls_getinttime(&sent, DEVICE_ARG), RET_OK);
        QCOMPARE(sent, exposure);
        if (scene == SIM_SCENE_DARK) {
            QCOMPARE(exposure, TExposureFit::MAX_US);
            return;
        }
        // The lines at the exposure found, once those under way have come.
        QVERIFY(linesArrive(3));
        const auto brightest = [&] { return *std::max_element(seen->Newest().begin(), seen->Newest().end()); };
        QVERIFY2(brightest() >= 0.7 * MAX_COUNT && brightest() <= 0.9 * MAX_COUNT,
                 qPrintable(QStringLiteral("%1 at %2 us: %3").arg(brightest()).arg(exposure).arg(status())));
    }

    // Stop, or closing the camera, ends a fit under way, and says so.
    void fitExposureEnds_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("stop") << false;
        QTest::newRow("close") << true;
    }
    void fitExposureEnds()
    {
        QFETCH(bool, close);
        QCOMPARE(sim_set_scene(SIM_SCENE_DARK), SIM_OK);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        setExposure(QStringLiteral("100000"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(linesArrive(1));
        window->findChild<QAction *>(QStringLiteral("fitExposure"))->trigger();
        // Under way: the dark scene takes it to the longest exposure, a second a line.
        QVERIFY(runEventsUntil([&] { return status().startsWith(QStringLiteral("SET INT TIME")); }));
        if (close) {
            QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
            QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
            // Lines again: no fit steps on them.
            QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
            setExposure(QStringLiteral("1000"));
            QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
            QVERIFY(linesArrive(5));
            QCOMPARE(status(), QStringLiteral("SET STATE: OK"));
            return;
        }
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QVERIFY(status().startsWith(QStringLiteral("FIT EXPOSURE: stopped at ")));
    }

    // The reader ends by itself when the camera goes, and the window says
    // so: stopped, in the driver's words; close and reopen work.
    void unplugWhileStreaming()
    {
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(sim_set_min_line_period_us(0), SIM_OK);
        setExposure(QStringLiteral("0"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        QVERIFY(linesArrive(100));
        QCOMPARE(sim_unplug(), SIM_OK);
        QTRY_COMPARE(status(), errorText(WAIT_DEVICE_GONE));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QTRY_VERIFY(!CCDThreadReader);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Close Device"));

        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);  // still reported open: closes
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QVERIFY(!CCDThreadReader);
        QCOMPARE(sim_replug(), SIM_OK);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("OK"));
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("SET STATE: OK"));
        QVERIFY(linesArrive(5));
    }
};

QTEST_MAIN(tst_livecamera)
#include "tst_livecamera.moc"
